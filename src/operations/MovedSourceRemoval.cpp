#include "operations/MovedSourceRemoval.h"

#include "operations/FileReplacementTransaction.h"
#include "operations/OperationPaths.h"
#include "operations/WorkItemRecords.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

namespace sorvandel {

Result<void> MovedSourceRemoval::remove(const QString& source, const QStringList& kept,
                                        bool* sourceStandsWhole, const QString& workPath) const {
    *sourceStandsWhole = true;
    const QString work = workPath.isEmpty() ? OperationPaths::partialPathFor(source) : workPath;
    // Under the work name the source is the program's to remove: recorded before it moves there, so
    // that recovery finishes the removal after a kill, and struck once nothing of it is left there.
    const std::optional<struct stat> hiddenItem = OperationPaths::lstatOf(source);
    if (!hiddenItem)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, source));
    WorkItemRecords::recordMade(source, *hiddenItem, work);
    const auto strikeUnlessLeft = [&] {
        const std::optional<struct stat> left = OperationPaths::lstatOf(work);
        if (!(left && left->st_dev == hiddenItem->st_dev && left->st_ino == hiddenItem->st_ino))
            WorkItemRecords::release(*hiddenItem);
    };
    if (const Result<void> hidden = moveItem(source, work); !hidden) {
        strikeUnlessLeft();
        return fail(OperationPaths::namingUserItem(hidden.error(), {work}, source));
    }
    QStringList keptInWork;
    for (const QString& entry : kept)
        keptInWork.append(work + entry.mid(source.size()));
    const std::optional<qint64> entries = OperationPaths::treeEntryCount(work);
    // Only the source itself goes: another item swapped in under the hidden name stays untouched.
    const Result<void> removed = removeItem(work, *hiddenItem, keptInWork);
    if (removed) {
        // The special files that stay are the user's: their folder keeps its name.
        if (!keptInWork.isEmpty() && OperationPaths::existsNoFollow(work))
            (void)moveItem(work, source);
        strikeUnlessLeft();
        return {};
    }
    // Another item was swapped in under the hidden name: it is not the source and was left alone, and
    // where the source went is unknown. Nothing more moves or goes, and the copy stays.
    if (FileSystemCalls::isNotOurItem(removed.error())) {
        *sourceStandsWhole = false;
        strikeUnlessLeft();
        return fail(OperationPaths::namingUserItem(removed.error(), {work}, source));
    }
    const bool wasWhole = OperationPaths::isStillComplete(work, entries);
    // A whole source goes back under its name. A part of one goes back too unless the caller recorded
    // the hidden name beforehand: then recovery knows the remnant and finishes its removal, and no half
    // item stands under the user's name; an unrecorded remnant would only be removed by a listing that
    // tells no one.
    const bool remnantIsRecorded = !workPath.isEmpty();
    *sourceStandsWhole = wasWhole ? moveItem(work, source).has_value() : false;
    if (!wasWhole && !remnantIsRecorded)
        (void)moveItem(work, source);
    strikeUnlessLeft();
    return fail(OperationPaths::namingUserItem(removed.error(), {work}, source));
}

Result<void> MovedSourceRemoval::removeRecordedItem(const QString& path, const struct stat& identity,
                                                    const QStringList& kept) {
    QList<QByteArray> keptInside;
    for (const QString& entry : kept) {
        if (entry.startsWith(path + u'/'))
            keptInside.append(PathCodec::encode(entry.mid(path.size())));
    }
    return WorkItemRecords::removeIf(
        path,
        [&identity](const struct stat& status) {
            return status.st_dev == identity.st_dev && status.st_ino == identity.st_ino &&
                   (status.st_mode & S_IFMT) == (identity.st_mode & S_IFMT);
        },
        false, keptInside);
}

} // namespace sorvandel
