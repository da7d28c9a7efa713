#include "operations/MovedSourceRemoval.h"

#include "operations/FileReplacementTransaction.h"
#include "operations/OperationPaths.h"
#include "platform/PathCodec.h"

namespace sorvandel {

Result<void> MovedSourceRemoval::remove(const QString& source, const QStringList& kept,
                                        bool* sourceStandsWhole, const QString& workPath) const {
    *sourceStandsWhole = true;
    const QString work = workPath.isEmpty() ? OperationPaths::partialPathFor(source) : workPath;
    if (const Result<void> hidden = moveItem(source, work); !hidden)
        return fail(OperationPaths::namingUserItem(hidden.error(), {work}, source));
    QStringList keptInWork;
    for (const QString& entry : kept)
        keptInWork.append(work + entry.mid(source.size()));
    const std::optional<qint64> entries = OperationPaths::treeEntryCount(work);
    const Result<void> removed = removeItem(work, keptInWork);
    if (removed) {
        // The special files that stay are the user's: their folder keeps its name.
        if (!keptInWork.isEmpty() && OperationPaths::existsNoFollow(work))
            (void)moveItem(work, source);
        return {};
    }
    const bool wasWhole = OperationPaths::isStillComplete(work, entries);
    // What could not be removed is the user's, whole or not: it goes back under its name rather than
    // stay hidden for a listing to remove.
    *sourceStandsWhole = moveItem(work, source) && wasWhole;
    return fail(OperationPaths::namingUserItem(removed.error(), {work}, source));
}

} // namespace sorvandel
