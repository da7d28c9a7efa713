#include "operations/MovedSourceRemoval.h"

#include <QSet>
#include <cerrno>

#include "operations/ManagedFileOperationExecutor.h"
#include "operations/OperationPaths.h"
#include "operations/WorkItemRecords.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

const QString kSourceChangedService = u"MovedSourceChanged"_s;

// The error of a removal that found another item under the source's name and removed nothing. `foundAt`
// is where the source's own item stands now, when it was found in its folder.
AppError sourceChanged(const QString& source, const QString& foundAt) {
    QString description = u"“"_s + PathCodec::fileName(source) +
                          u"”は処理中に別の項目と入れ替えられたため、移動元からは何も削除しませんでした。"_s;
    if (!foundAt.isEmpty())
        description += u"元の項目は“"_s + PathCodec::fileName(foundAt) + u"”にあります。"_s;
    AppError error = AppError::service(kSourceChangedService, 1, description, source);
    error.posixCode = ESTALE;
    return error;
}

// Where the item `identity` stands in `folder` under another name, if it does.
QString findInFolder(const QString& folder, const WorkItemRecords::ItemIdentity& identity) {
    const Result<std::vector<QByteArray>> names = DirectoryEntries::names(folder);
    if (!names)
        return {};
    for (const QByteArray& name : *names) {
        const QString path = PathCodec::join(folder, PathCodec::decode(name));
        const std::optional<struct stat> status = OperationPaths::lstatOf(path);
        if (!status || status->st_dev != identity.status.st_dev || status->st_ino != identity.status.st_ino)
            continue;
        if (WorkItemRecords::itemIdentityAt(path) == identity)
            return path;
    }
    return {};
}

} // namespace

QString MovedSourceRemoval::putBack(const QString& work, const QString& path) const {
    if (moveItem(work, path))
        return path;
    // The source's name was taken meanwhile: what is left goes beside it, visible, never replacing.
    const QString folder = PathCodec::parent(path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString place = ManagedFileOperationExecutor::availableConflictDestination(path, folder);
        const Result<void> moved = moveItem(work, place);
        if (moved)
            return place;
        if (moved.error().posixCode != EEXIST)
            break;
    }
    return work;
}

Result<MovedSourceRemoval::Source> MovedSourceRemoval::takeSource(const QString& path) {
    const std::optional<WorkItemRecords::ItemIdentity> identity = WorkItemRecords::itemIdentityAt(path);
    if (!identity)
        return fail(AppError::fromErrno(errno == 0 ? ESTALE : errno, FileAccess::Reading, path));
    return Source{path, *identity, {}};
}

bool MovedSourceRemoval::isSourceChanged(const AppError& error) {
    return error.domain == ErrorDomain::Service && error.serviceName == kSourceChangedService;
}

Result<void> MovedSourceRemoval::remove(const Source& source, const QStringList& kept,
                                        bool* sourceStandsWhole, const QString& workPath,
                                        QStringList* keptAdded, QString* remnantAt) const {
    *sourceStandsWhole = true;
    QString unusedRemnantAt;
    if (!remnantAt)
        remnantAt = &unusedRemnantAt;
    const QString& path = source.path;
    const QString work = workPath.isEmpty() ? OperationPaths::partialPathFor(path) : workPath;
    // Only the item whose identity was taken before the copy goes: another under its name stays, and so
    // does the copy, unless the source's own item still stands whole beside it.
    const std::optional<WorkItemRecords::ItemIdentity> now = WorkItemRecords::itemIdentityAt(path);
    if (!now || !(*now == source.identity)) {
        const QString foundAt = findInFolder(PathCodec::parent(path), source.identity);
        *sourceStandsWhole = !foundAt.isEmpty() && (source.copied.isEmpty() ||
                                                    source.copied.isHeldWholeAt(PathCodec::encode(foundAt)));
        return fail(sourceChanged(path, foundAt));
    }
    // Under the work name the source is the program's to remove: recorded before it moves there, so
    // that recovery finishes the removal after a kill, and released once nothing of it is left there.
    const struct stat& hiddenItem = now->status;
    WorkItemRecords::recordMovedSource(path, hiddenItem, work, source.copied);
    const auto isHiddenItem = [&hiddenItem](const QString& at) {
        const std::optional<struct stat> left = OperationPaths::lstatOf(at);
        return left && left->st_dev == hiddenItem.st_dev && left->st_ino == hiddenItem.st_ino;
    };
    const auto releaseUnlessLeft = [&] {
        if (!isHiddenItem(work))
            WorkItemRecords::release(hiddenItem);
    };
    if (const Result<void> hidden = moveItem(path, work); !hidden) {
        releaseUnlessLeft();
        return fail(OperationPaths::namingUserItem(hidden.error(), {work}, path));
    }
    QStringList keptInWork;
    for (const QString& entry : kept)
        keptInWork.append(work + entry.mid(path.size()));
    const std::optional<qint64> entries = OperationPaths::treeEntryCount(work);
    // Only the source itself goes: another item swapped in under the hidden name stays untouched.
    const Result<void> removed = removeItem(work, Hidden{source, keptInWork, keptAdded});
    if (removed) {
        // What stays is the user's: its folder keeps its name, or stands beside it, visible. Its record
        // stood until then, so that a kill before leaves it to recovery; now it goes, wherever the
        // remnant stands.
        if (isHiddenItem(work))
            *remnantAt = putBack(work, path);
        WorkItemRecords::release(hiddenItem);
        return {};
    }
    // Another item was swapped in under the hidden name: it is not the source and was left alone, and
    // where the source went is unknown. Nothing more moves or goes, and the copy stays.
    if (FileSystemCalls::isNotOurItem(removed.error())) {
        *sourceStandsWhole = false;
        releaseUnlessLeft();
        return fail(OperationPaths::namingUserItem(removed.error(), {work}, path));
    }
    const bool wasWhole = OperationPaths::isStillComplete(work, entries);
    // A whole source goes back under its name. A part of one goes back too unless the caller recorded
    // the hidden name beforehand: then recovery knows the remnant and finishes its removal, and no half
    // item stands under the user's name; an unrecorded remnant would only be removed by a listing that
    // tells no one.
    const bool remnantIsRecorded = !workPath.isEmpty();
    *sourceStandsWhole = wasWhole ? moveItem(work, path).has_value() : false;
    if (!wasWhole && !remnantIsRecorded)
        *remnantAt = putBack(work, path);
    releaseUnlessLeft();
    return fail(OperationPaths::namingUserItem(removed.error(), {work}, path));
}

Result<void> MovedSourceRemoval::removeRecordedItem(const QString& path, const Hidden& hidden) {
    QList<QByteArray> keptInside;
    QSet<QByteArray> keptSet;
    for (const QString& entry : hidden.kept) {
        if (entry.startsWith(path + u'/')) {
            keptInside.append(PathCodec::encode(entry.mid(path.size())));
            keptSet.insert(keptInside.last());
        }
    }
    const Source& source = hidden.source;
    std::function<bool(const QByteArray&, const struct stat&)> mayRemoveEntry;
    if (!source.copied.isEmpty())
        mayRemoveEntry = [&source, &keptSet, &hidden](const QByteArray& relative, const struct stat& status) {
            if (source.copied.holds(relative, status))
                return true;
            if (hidden.keptAdded && !keptSet.contains(relative))
                hidden.keptAdded->append(PathCodec::decode(relative));
            return false;
        };
    return WorkItemRecords::removeIf(
        path,
        [&source](int folder, const QByteArray& name, const struct stat& status) {
            return WorkItemRecords::itemIdentityOf(folder, name, status) == source.identity;
        },
        false, keptInside, mayRemoveEntry);
}

} // namespace sorvandel
