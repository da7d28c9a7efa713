#include "ManagedFileOperationExecutor.h"

#include <QSet>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <vector>

#include "operations/FileOperationServiceError.h"
#include "operations/FileReplacementTransaction.h"
#include "operations/MadeItemRemoval.h"
#include "operations/MovedSourceRemoval.h"
#include "operations/OperationPaths.h"
#include "operations/WorkItemRecords.h"
#include "platform/FileSystemCalls.h"
#include "platform/FileSystemMagic.h"
#include "platform/Location.h"
#include "platform/NameTruncation.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "preferences/AppDiagnostics.h"

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

namespace ServiceError = FileOperationServiceError;

bool sameFileSystemByLstat(const QString& first, const QString& second) {
    const auto a = OperationPaths::lstatOf(first);
    const auto b = OperationPaths::lstatOf(second);
    return a && b && a->st_dev == b->st_dev;
}

// Volumes that fold letter case: FAT, exFAT, NTFS and SMB shares, and ext4 folders marked casefold.
bool caseSensitiveNames(const QString& folder) {
    const QByteArray native = PathCodec::encode(folder);
    struct statfs fs {};
    if (::statfs(native.constData(), &fs) != 0)
        return false;
    if (FileSystemMagic::isFatExfatOrNtfs(static_cast<unsigned long>(fs.f_type)))
        return false;
    constexpr unsigned long cifsMagic = 0xFF534D42UL;
    constexpr unsigned long smb2Magic = 0xFE534D42UL;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case cifsMagic:
    case smb2Magic:
    case SMB_SUPER_MAGIC:
        return false;
    default:
        break;
    }
    return true;
}

// `base` + `ending`, the base cut at a character boundary as far as needed for the name to fit.
QString fittingName(const QString& base, const QString& ending) {
    return NameTruncation::leadingCharacters(base,
                                             PathCodec::maximumNameBytes - PathCodec::encode(ending).size()) +
           ending;
}

QString resolvedPath(const QString& path) {
    char resolved[PATH_MAX];
    if (::realpath(PathCodec::encode(path).constData(), resolved))
        return PathCodec::decode(resolved);
    return path;
}

// Whether the destination names the source's own directory entry: the same path, or the same name in a
// folder that is the source's folder under another path (a symbolic-link alias).
bool isSameLocation(const QString& source, const QString& destination) {
    if (source == destination)
        return true;
    if (PathCodec::fileName(source) != PathCodec::fileName(destination))
        return false;
    struct stat a {
    }, b{};
    return ::stat(PathCodec::encode(PathCodec::parent(source)).constData(), &a) == 0 &&
           ::stat(PathCodec::encode(PathCodec::parent(destination)).constData(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the item at `destination` is the source itself or a folder holding it, so that replacing it
// would take the source away with the old item. Compares the identities of the source's folders up to
// the root, which also sees through symbolic links and bind mounts.
bool enclosesItem(const QString& destination, const QString& source) {
    const std::optional<struct stat> replaced = OperationPaths::lstatOf(destination);
    if (!replaced)
        return false;
    const auto isReplaced = [&](const QString& path) {
        const std::optional<struct stat> st = OperationPaths::lstatOf(path);
        return st && st->st_dev == replaced->st_dev && st->st_ino == replaced->st_ino;
    };
    if (isReplaced(source))
        return true;
    if (!S_ISDIR(replaced->st_mode))
        return false;
    for (QString folder = PathCodec::standardize(resolvedPath(PathCodec::parent(source)));;
         folder = PathCodec::parent(folder)) {
        if (isReplaced(folder))
            return true;
        if (folder == u"/"_s || folder.isEmpty())
            return false;
    }
}

using OperationPaths::namingUserItem;
using OperationPaths::partialPathFor;

// A move whose source was written to while it was copied ends as a copy: the source stays.
AppError sourceChangedDuringMove(const QString& source, const QString& copy) {
    return ServiceError::operationFailed(
        u"移動"_s, source,
        u"コピー中に内容が変更されたため、元の項目を残しました。変更前の内容は“"_s + copy +
            u"”にコピーされています"_s);
}

// How one item ended, or that its copy waits under its partial name for the batch's flush.
struct ItemOutcome {
    enum class Kind { succeeded, placing, skipped, failed, cancelled };
    Kind kind = Kind::succeeded;
    QString finalPath;
    AppError error;
    QStringList leftOut;        // the special files inside a folder that went, which stay behind
    QString note;               // what the user must know of an item that succeeded all the same
    bool sourceRemains = false; // part of a moved source could not be removed
    QStringList notes;          // further notes: metadata the destination could not keep, entries kept

    static ItemOutcome success(const QString& path) { return {Kind::succeeded, path, {}, {}, {}}; }
    static ItemOutcome placing(const QString& path) { return {Kind::placing, path, {}, {}, {}}; }
    static ItemOutcome skip() { return {Kind::skipped, {}, {}, {}, {}}; }
    static ItemOutcome failure(const AppError& error) {
        return error.isCancelled() ? ItemOutcome{Kind::cancelled, {}, error, {}, {}}
                                   : ItemOutcome{Kind::failed, {}, error, {}, {}};
    }
    static ItemOutcome cancel() { return {Kind::cancelled, {}, AppError::cancelled(), {}, {}}; }
    // The item stands whole at `path`, but part of its source could not be removed and stays.
    static ItemOutcome movedLeavingPart(const QString& source, const QString& path, const AppError& error) {
        return {Kind::succeeded,
                path,
                {},
                {},
                u"“"_s + PathCodec::fileName(source) +
                    u"”を移動しましたが、移動元から削除できなかった項目が残っています（"_s +
                    error.description + u"）"_s,
                true};
    }
};

// One replacement in hand (TransferRun::replace()): its work names, what its copy made and how far it went.
struct Replacement {
    Replacement(const QString& source, const QString& destination)
        : source(source)
        , destination(destination)
        , partial(partialPathFor(destination))
        , transaction(destination) {}

    QString source;
    QString destination;
    QString partial; // where the new item is copied before it moves into place
    FileReplacementTransaction transaction;
    std::optional<struct stat> walked;               // the old item as the user chose it, when walked
    std::optional<MovedSourceRemoval::Source> taken; // a move's source, taken before the copy
    bool sourceIsFolder = false;
    std::optional<QByteArray> copiedState; // a moved file's fingerprint as it was copied
    struct stat made {};                   // the new item as made, its final access and entries
    FileCopyEngine::FinalAccess access;
    CopiedEntries madeEntries;
    bool newItemPlaced = false;
    std::optional<struct stat> placedItem;
};

// Whether the item about to go aside (`now`) is the one walked when the user's choice was taken.
bool isWalkedItem(const std::optional<struct stat>& walked, const struct stat& now) {
    return walked && walked->st_dev == now.st_dev && walked->st_ino == now.st_ino &&
           (walked->st_mode & S_IFMT) == (now.st_mode & S_IFMT);
}

// One transfer call: the running report and the growing result.
class TransferRun {
public:
    TransferRun(const ManagedFileOperationExecutor& executor, FileTransferOperation operation,
                const FileConflictResolutionPlan& plan, const FileOperationCancellationTokenPtr& token,
                const ManagedFileOperationExecutor::ProgressCallback& progress)
        : m_executor(executor)
        , m_operation(operation)
        , m_plan(plan)
        , m_token(token.get())
        , m_progress(progress) {}

    FileOperationBatchResult run(const QStringList& sourceURLs, const QString& destinationURL);

private:
    bool isCancelled() const { return m_token && m_token->isCancelled(); }
    bool waitWhilePausedThenIsCancelled() const {
        return m_token && m_token->waitWhilePausedThenIsCancelled();
    }
    void send() const {
        if (m_progress)
            m_progress(m_report);
    }
    void sendBytes(std::int64_t completedBytes) {
        m_report.completedBytes = completedBytes;
        send();
    }
    // The report for `bytesInItem` of the item in hand, never beyond the larger of the total and the
    // item's end estimate.
    std::int64_t bytesWithinItem(std::int64_t bytesInItem) const {
        return std::min(std::max(m_report.totalBytes, m_completed + m_itemBytes), m_completed + bytesInItem);
    }

    ItemOutcome transferItem(const QString& source);
    ItemOutcome moveToFreeTarget(const QString& source, const QString& target);
    ItemOutcome copyToFreeTarget(const QString& source, const QString& target);
    // Replaces the item at `destination` with a copy of `source` through a journal that crash recovery
    // understands; the steps below, in this order.
    ItemOutcome replace(const QString& source, const QString& destination);
    ItemOutcome replacementFailure(const Replacement& replacement, const AppError& error) const;
    // A move's source: its identity, and a file's fingerprint, taken before the copy.
    Result<void> takeReplacingSource(Replacement& replacement);
    // Copies the new item under its partial name, writes the journal (`prepared`) and moves the old item,
    // still the one walked, to the backup's name.
    Result<void> copyAndSetOldItemAside(Replacement& replacement);
    // Moves the new item into place between the journal's `backedUp` and `transferred`.
    Result<void> placeNewItem(Replacement& replacement);
    // Puts the old item back and discards the new one; sound only while the backup is whole and, for a
    // move, the source is too. Returns the item's failure with `error`.
    ItemOutcome rollBackReplacement(Replacement& replacement, const AppError& error);
    // Removes a replacing move's source once the new item stands. An outcome when the item ends here;
    // none when the replacement goes on to discard the old item (`sourceKept`: why the source stays).
    std::optional<ItemOutcome> removeReplacingSource(Replacement& replacement,
                                                     std::optional<AppError>* sourceKept);
    // Removes the old item as far as it went as walked, then the journal.
    ItemOutcome discardOldItem(Replacement& replacement, const std::optional<AppError>& sourceKept);
    // The copy keeps owner-only access until place() gives it its final access (m_lastMade, m_lastAccess);
    // `copied`, when given, is told every entry copied.
    Result<void> copyToPartial(const QString& source, const QString& partial,
                               FileCopyEngine::Durability durability = FileCopyEngine::Durability::flushed,
                               CopiedEntries* copied = nullptr);
    // Copies under a partial name without flushing and leaves the copy to the batch.
    ItemOutcome copyIntoBatch(const QString& source, const QString& target);
    bool batchIsDue() const;
    // Flushes the destination's file system once, then renames each copy of the batch into place.
    void placeBatch();
    // Releases the records of what this run made that no longer stands under its work name; called
    // whenever no copy waits for the batch's flush.
    void settleMade();
    // Releases the record of the copy just moved from `partial` into place: from here on it is the user's
    // item, whatever stands under the partial name. Returns the copy's status.
    std::optional<struct stat> releasePlaced(const QString& partial);
    // Removes the copy this run just placed at `target` (`placed`: its status) while the source is still
    // whole: it is taken as a work item again, under its name, and removed only while it is that item.
    void removePlacedCopy(const QString& target, const std::optional<struct stat>& placed);
    // The first free keep-both name, counting the names the batch is about to take.
    QString freeConflictDestination(const QString& source) const;
    void addToResult(const QString& source, const ItemOutcome& outcome);
    // Copies under a partial name beside the target, then moves the finished copy into place without
    // replacing anything; on failure no partial is left.
    // `copied` receives the entries the copy walked; `placed` the copy's status once it stands at the target.
    Result<void> copyIntoPlace(const QString& source, const QString& target, CopiedEntries* copied = nullptr,
                               std::optional<struct stat>* placed = nullptr);
    // `status`: the source's lstat, just taken.
    std::optional<AppError> validateDirectoryTransfer(const QString& source, const struct stat& status) const;
    AppError specialFileError(const QString& special) const;
    // Removes a moved source (hidden first, see MovedSourceRemoval), leaving the special files its copy
    // left out and whatever the copy did not walk unchanged (told in a note); `sourceStandsWhole` tells
    // whether the source is back, whole, under its name.
    Result<void> removeMovedSource(const MovedSourceRemoval::Source& source, bool* sourceStandsWhole) {
        const MovedSourceRemoval removal{m_executor.calls.moveItem, m_executor.calls.removeMovedItem};
        QStringList keptAdded;
        QString remnantAt;
        const Result<void> removed =
            removal.remove(source, m_leftOut, sourceStandsWhole, {}, &keptAdded, &remnantAt);
        if (!keptAdded.isEmpty() && (remnantAt.isEmpty() || remnantAt == source.path))
            m_itemNotes.append(u"“"_s + PathCodec::fileName(source.path) +
                               u"”の移動中に追加または変更された項目は、移動元に残しました: "_s +
                               keptAdded.join(u", "_s));
        else if (!keptAdded.isEmpty())
            m_itemNotes.append(u"“"_s + PathCodec::fileName(source.path) +
                               u"”の移動中に追加または変更された項目は、元の名前が使われていたため“"_s +
                               remnantAt + u"”に残しました: "_s + keptAdded.join(u", "_s));
        return removed;
    }
    // Moves the copy at `partial` to `target` without replacing anything, then gives it its final access:
    // only under its final name is it open to anyone else, so nobody can put anything into it while it is
    // a work item. The access goes on the item placed (checked on its descriptor); should that fail, the
    // copy stands all the same, owner-only, and a note says so. The mode is recorded until it is given, so
    // that after a kill between the two the listing of the folder gives it.
    Result<void> place(const QString& partial, const QString& target, const struct stat& made,
                       const FileCopyEngine::FinalAccess& access) {
        std::optional<WorkItemRecords::Placing> placing;
        if (access.isSet)
            placing.emplace(partial, made, target, access.mode);
        if (Result<void> moved = m_executor.calls.moveItem(partial, target); !moved)
            return moved;
        if (const Result<void> opened = FileCopyEngine::applyFinalAccess(target, made, access); !opened)
            m_result.notes.append(
                u"“"_s + PathCodec::fileName(target) +
                u"”はコピーしましたが、アクセス権を設定できなかったため、所有者だけが使える状態です（"_s +
                opened.error().description + u"）"_s);
        return {};
    }
    // Takes back the copy at `path` that this run made (`made`: its entries as made), entry by entry; a note
    // tells where whatever else stood inside went (`item`: the copy's final path, for the note).
    Result<void> removeMade(const QString& path, const CopiedEntries& made, const QString& item) {
        QStringList releasedTo;
        const Result<void> removed = m_executor.calls.removeMadeItem(path, made, &releasedTo);
        if (const QString note = MadeItemRemoval::note(item, releasedTo); !note.isEmpty())
            m_result.notes.append(note);
        return removed;
    }
    // Removes the old item of a replacement, set aside at `backup`, as far as the entries `walked` when the
    // user chose it go, each unchanged; a note tells where whatever else stood inside went (`item`: the
    // replaced item's path, for the note).
    Result<void> removeBackup(const QString& backup, const CopiedEntries& walked, const QString& item) {
        QStringList releasedTo;
        const Result<void> removed = m_executor.calls.removeMadeItem(backup, walked, &releasedTo);
        if (!releasedTo.isEmpty())
            m_result.notes.append(
                u"“"_s + PathCodec::fileName(item) +
                u"”を置き換えたとき、置き換えを選んだ後で古い項目に入れられた項目は、削除せずに次の場所へ移しました: "_s +
                releasedTo.join(u", "_s));
        return removed;
    }
    // An item moved out of a trash's files/ folder takes its record along: the record goes once the item
    // has gone whole, its bytes kept in the result so that an undo can put it back. A record that cannot
    // be removed is only logged (the item has moved).
    void forgetTrashRecordOfMoved(const QString& source, const ItemOutcome& outcome);
    std::optional<FileOperationBatchResult> failAllWhenDuplicateNames() const;
    FileOperationBatchResult failAll(const AppError& error) const;

    const ManagedFileOperationExecutor& m_executor;
    FileTransferOperation m_operation;
    const FileConflictResolutionPlan& m_plan;
    const FileOperationCancellationToken* m_token;
    const ManagedFileOperationExecutor::ProgressCallback& m_progress;

    QStringList m_sources;
    QString m_destinationFolder;
    FileOperationExecutionProgress m_report;
    std::int64_t m_completed = 0; // B: the bytes of the finished items
    std::int64_t m_itemBytes = 0;
    QList<std::int64_t> m_itemEstimates; // per source, measured once before the first item
    QStringList m_leftOut;               // special files inside the item in hand, which no copy can make
    QStringList m_itemNotes;             // notes on the item in hand
    // The last copy made under a partial name: its status, the access it gets once placed, and its entries
    // as made.
    struct stat m_lastMade {};
    FileCopyEngine::FinalAccess m_lastAccess;
    CopiedEntries m_lastMadeEntries;
    FileOperationBatchResult m_result;

    // A copy waiting under its partial name for the batch's flush.
    struct Placement {
        qsizetype index;
        QString partial;
        QString target;
        struct stat made;
        FileCopyEngine::FinalAccess access;
        CopiedEntries madeEntries;
    };
    // Copies batch only where names compare byte for byte: a waiting copy's name is not on disk yet, so
    // a name the volume folds together with it would not be seen taken.
    bool m_batchesCopies = false;
    qsizetype m_index = 0;               // of the item in hand
    std::vector<ItemOutcome> m_outcomes; // per source, in the sources' order
    std::vector<Placement> m_batch;
    QSet<QString> m_batchTargets;
    // What this run made or will remove as its own (partial copies, backups), by the path it was made or
    // moved to and its status: recorded until it is gone or has become the user's item (settleMade()).
    std::vector<std::pair<QString, struct stat>> m_made;
    std::int64_t m_batchBytes = 0;
    std::chrono::steady_clock::time_point m_batchStart;
};

FileOperationBatchResult TransferRun::run(const QStringList& sourceURLs, const QString& destinationURL) {
    for (const QString& url : sourceURLs)
        m_sources.append(Location::standardized(url));
    m_destinationFolder = Location::standardized(destinationURL);
    // Each item's size is measured once: walking a large tree again costs as much as a stat per file.
    for (const QString& source : std::as_const(m_sources)) {
        m_itemEstimates.append(FileCopyEngine::estimatedByteCount(source));
        m_report.totalBytes += m_itemEstimates.last();
    }
    m_report.totalItems = int(m_sources.size());
    send();

    if (!m_destinationFolder.startsWith(u'/') || !OperationPaths::isDirectory(m_destinationFolder))
        return failAll(ServiceError::destinationNotDirectory(m_destinationFolder));
    if (auto duplicate = failAllWhenDuplicateNames())
        return *duplicate;
    m_batchesCopies = m_operation == FileTransferOperation::copy &&
                      m_executor.calls.volumeUsesCaseSensitiveNames(m_destinationFolder);
    m_outcomes.resize(size_t(m_sources.size()));

    qsizetype index = 0;
    for (; index < m_sources.size(); ++index) {
        const QString& source = m_sources.at(index);
        // No copy waits under its partial name while the operation stands paused.
        if (m_token && m_token->isPaused())
            placeBatch();
        if (waitWhilePausedThenIsCancelled())
            break;
        m_report.completedBytes = m_completed;
        m_report.completedItems = int(index);
        m_report.currentItemName = PathCodec::fileName(source);
        send();
        m_itemBytes = m_itemEstimates.at(index);
        m_leftOut.clear();
        m_itemNotes.clear();
        m_index = index;

        ItemOutcome outcome = transferItem(source);
        if (outcome.kind == ItemOutcome::Kind::cancelled)
            break;
        forgetTrashRecordOfMoved(source, outcome);
        outcome.leftOut = m_leftOut;
        outcome.notes.append(m_itemNotes);
        m_outcomes[size_t(index)] = std::move(outcome);
        if (batchIsDue())
            placeBatch();
        if (m_batch.empty())
            settleMade();
        m_completed = std::min(m_completed + m_itemBytes, m_report.totalBytes);
        m_report.completedBytes = m_completed;
        m_report.completedItems = int(index + 1);
        send();
    }
    // The copies finished before a cancellation are complete: they go into place too.
    placeBatch();
    settleMade();
    for (qsizetype done = 0; done < index; ++done)
        addToResult(m_sources.at(done), m_outcomes[size_t(done)]);
    // Cancelled at `index`: that source and every later one stay untouched.
    m_result.skippedURLs.append(m_sources.mid(index));

    m_report.completedBytes = m_completed;
    m_report.completedItems = int(index);
    m_report.currentItemName.reset();
    send();
    m_result.wasCancelled = isCancelled();
    return m_result;
}

void TransferRun::settleMade() {
    for (const auto& [path, made] : m_made) {
        struct stat now {};
        const bool stillThere = ::lstat(PathCodec::encode(path).constData(), &now) == 0 &&
                                now.st_dev == made.st_dev && now.st_ino == made.st_ino;
        // Left under its work name (its removal failed): recorded still, for a later pass to remove.
        if (!stillThere)
            WorkItemRecords::release(made);
    }
    m_made.clear();
}

std::optional<struct stat> TransferRun::releasePlaced(const QString& partial) {
    std::optional<struct stat> placed;
    std::erase_if(m_made, [&](const std::pair<QString, struct stat>& made) {
        if (made.first != partial)
            return false;
        WorkItemRecords::release(made.second);
        placed = made.second;
        return true;
    });
    return placed;
}

void TransferRun::removePlacedCopy(const QString& target, const std::optional<struct stat>& placed) {
    if (placed)
        WorkItemRecords::recordMade(target, *placed);
    if (!removeMade(target, m_lastMadeEntries, target) && placed)
        WorkItemRecords::release(*placed);
}

void TransferRun::forgetTrashRecordOfMoved(const QString& source, const ItemOutcome& outcome) {
    if (m_operation != FileTransferOperation::move || outcome.kind != ItemOutcome::Kind::succeeded ||
        outcome.sourceRemains || outcome.finalPath == source)
        return;
    const Result<std::optional<QByteArray>> record = Trash::takeInfoOf(source);
    if (!record)
        qCWarning(AppDiagnostics::fileOperations())
            << "could not remove the trash record of a moved item"
            << AppDiagnostics::privateValue(record.error().description);
    else if (*record)
        m_result.trashRecords.insert(source, **record);
}

void TransferRun::addToResult(const QString& source, const ItemOutcome& outcome) {
    switch (outcome.kind) {
    case ItemOutcome::Kind::succeeded:
        m_result.succeededURLs.append(outcome.finalPath);
        m_result.successfulTransfers.append({source, outcome.finalPath});
        // The rest of a folder went. A special file inside it stays where it is: a move that leaves it
        // there is complete all the same and says so in a note; a copy lacks it, and it fails on its own.
        if (m_operation == FileTransferOperation::move && !outcome.leftOut.isEmpty()) {
            QStringList names;
            for (const QString& special : outcome.leftOut)
                names.append(special.mid(source.size() + 1));
            m_result.notes.append(
                u"“"_s + PathCodec::fileName(source) +
                u"”の中のFIFO、ソケット、デバイスなどの特殊なファイルは移動できないため、元の場所に残しました: "_s +
                names.join(u", "_s));
        } else {
            for (const QString& special : outcome.leftOut)
                m_result.failures.append({special, specialFileError(special).description});
        }
        if (!outcome.note.isEmpty())
            m_result.notes.append(outcome.note);
        m_result.notes.append(outcome.notes);
        break;
    case ItemOutcome::Kind::skipped:
        m_result.skippedURLs.append(source);
        break;
    case ItemOutcome::Kind::failed:
        m_result.failures.append({source, outcome.error.description});
        break;
    case ItemOutcome::Kind::placing:
    case ItemOutcome::Kind::cancelled:
        // Neither is left once the batch is placed and the loop has stopped before a cancelled item.
        break;
    }
}

bool TransferRun::batchIsDue() const {
    if (m_batch.empty())
        return false;
    const ManagedFileOperationExecutor::PlacementBatch& limits = m_executor.placementBatch;
    return qsizetype(m_batch.size()) >= limits.items || m_batchBytes >= limits.bytes ||
           std::chrono::steady_clock::now() - m_batchStart >= limits.age;
}

void TransferRun::placeBatch() {
    if (m_batch.empty())
        return;
    const Result<void> flushed = m_executor.calls.syncFileSystem(m_destinationFolder);
    for (const Placement& placement : m_batch) {
        Result<void> placed = flushed;
        if (placed)
            placed = place(placement.partial, placement.target, placement.made, placement.access);
        ItemOutcome& outcome = m_outcomes[size_t(placement.index)];
        if (placed) {
            (void)releasePlaced(placement.partial);
            outcome.kind = ItemOutcome::Kind::succeeded;
            outcome.finalPath = placement.target;
            continue;
        }
        if (OperationPaths::existsNoFollow(placement.partial))
            (void)removeMade(placement.partial, placement.madeEntries, placement.target);
        outcome = ItemOutcome{ItemOutcome::Kind::failed,
                              {},
                              namingUserItem(placed.error(), {placement.partial}, placement.target),
                              {}};
    }
    m_batch.clear();
    m_batchTargets.clear();
    m_batchBytes = 0;
}

QString TransferRun::freeConflictDestination(const QString& source) const {
    return ManagedFileOperationExecutor::availableConflictDestination(
        source, m_destinationFolder, [this](const QString& path) { return m_batchTargets.contains(path); });
}

FileOperationBatchResult TransferRun::failAll(const AppError& error) const {
    FileOperationBatchResult result;
    for (const QString& source : m_sources)
        result.failures.append({source, error.description});
    return result;
}

std::optional<FileOperationBatchResult> TransferRun::failAllWhenDuplicateNames() const {
    if (!m_plan.canReplace())
        return std::nullopt;
    const bool caseSensitive = m_executor.calls.volumeUsesCaseSensitiveNames(m_destinationFolder);
    QSet<QString> seen;
    for (const QString& source : m_sources) {
        const QString destination = PathCodec::join(m_destinationFolder, PathCodec::fileName(source));
        QString key = PathCodec::fileName(destination).normalized(QString::NormalizationForm_D);
        if (!caseSensitive)
            key = key.toCaseFolded();
        if (seen.contains(key))
            return failAll(ServiceError::duplicateTransferDestination(destination));
        seen.insert(key);
    }
    return std::nullopt;
}

AppError TransferRun::specialFileError(const QString& special) const {
    return m_operation == FileTransferOperation::copy
               ? ServiceError::operationFailed(
                     u"コピー"_s, special,
                     u"FIFO、ソケット、デバイスなどの特殊なファイルはコピーできません"_s)
               : ServiceError::operationFailed(
                     u"移動"_s, special,
                     u"FIFO、ソケット、デバイスなどの特殊なファイルは移動できないため、元の場所に残しました"_s);
}

std::optional<AppError> TransferRun::validateDirectoryTransfer(const QString& source,
                                                               const struct stat& status) const {
    // A folder, or a link to one: only a link needs a second look to see where it leads.
    if (!S_ISDIR(status.st_mode) && !(S_ISLNK(status.st_mode) && OperationPaths::isDirectory(source)))
        return std::nullopt;
    const QString resolvedSource = PathCodec::standardize(resolvedPath(source));
    const QString resolvedDestination = PathCodec::standardize(resolvedPath(m_destinationFolder));
    if (!OperationPaths::isSameOrInside(resolvedDestination, resolvedSource))
        return std::nullopt;
    return m_operation == FileTransferOperation::copy
               ? ServiceError::cannotCopyIntoDescendant(source, m_destinationFolder)
               : ServiceError::cannotMoveIntoDescendant(source, m_destinationFolder);
}

ItemOutcome TransferRun::transferItem(const QString& source) {
    if (!source.startsWith(u'/'))
        return ItemOutcome::failure(ServiceError::unsupportedURL(source));
    // A link is an item of its own, dangling or not.
    const std::optional<struct stat> status = OperationPaths::lstatOf(source);
    if (!status)
        return ItemOutcome::failure(ServiceError::itemNotFound(source));
    if (auto invalid = validateDirectoryTransfer(source, *status))
        return ItemOutcome::failure(*invalid);
    const FileConflictResolution resolution = m_plan.resolution(source);
    const QString destination = PathCodec::join(m_destinationFolder, PathCodec::fileName(source));
    // A copy of the batch is about to take the name: what stands there is settled on the disk.
    if (m_batchTargets.contains(destination))
        placeBatch();

    if (isSameLocation(source, destination)) {
        if (m_operation == FileTransferOperation::copy)
            return copyToFreeTarget(source, freeConflictDestination(source));
        sendBytes(bytesWithinItem(m_itemBytes));
        return ItemOutcome::success(source);
    }

    QString target = destination;
    // Anything at the name counts, a dangling link too: a free target is one a move cannot clash with.
    if (OperationPaths::existsNoFollow(destination)) {
        switch (resolution) {
        case FileConflictResolution::fail:
            return ItemOutcome::failure(ServiceError::destinationExists(destination));
        case FileConflictResolution::skip:
            return ItemOutcome::skip();
        case FileConflictResolution::replace:
            // The source would go with the old item, and a move would then remove what it just placed.
            if (enclosesItem(destination, source))
                return ItemOutcome::failure(ServiceError::cannotReplaceEnclosingItem(source, destination));
            if (!m_plan.isDecidedReplacement(source, destination))
                return ItemOutcome::failure(ServiceError::replacedItemChanged(destination));
            return replace(source, destination);
        case FileConflictResolution::keepBoth:
            target = freeConflictDestination(source);
            break;
        }
    }
    return m_operation == FileTransferOperation::move ? moveToFreeTarget(source, target)
                                                      : copyToFreeTarget(source, target);
}

Result<void> TransferRun::copyToPartial(const QString& source, const QString& partial,
                                        FileCopyEngine::Durability durability, CopiedEntries* copiedEntries) {
    // Recorded before it is made, so a kill at any point leaves the partial copy recorded or not made.
    WorkItemRecords::Making making(partial);
    m_lastMade = {};
    m_lastAccess = {};
    m_lastMadeEntries = {};
    const auto copied = m_executor.copyEngine.copyRecursively(
        source, partial, m_token, 0,
        [this](std::int64_t bytesInItem) { sendBytes(bytesWithinItem(bytesInItem)); }, &m_leftOut, durability,
        [this, &partial, &making](const struct stat& made) {
            making.made(made);
            m_made.emplace_back(partial, made);
            m_lastMade = made;
        },
        {copiedEntries, &m_lastMadeEntries, &m_itemNotes, &m_lastAccess});
    if (!copied)
        return fail(copied.error());
    if (isCancelled())
        return fail(AppError::cancelled());
    return {};
}

Result<void> TransferRun::copyIntoPlace(const QString& source, const QString& target, CopiedEntries* copied,
                                        std::optional<struct stat>* placedStatus) {
    const QString partial = partialPathFor(target);
    Result<void> placed = copyToPartial(source, partial, FileCopyEngine::Durability::flushed, copied);
    if (placed)
        placed = place(partial, target, m_lastMade, m_lastAccess);
    if (placed) {
        const std::optional<struct stat> made = releasePlaced(partial);
        if (placedStatus)
            *placedStatus = made;
    }
    if (!placed && OperationPaths::existsNoFollow(partial))
        (void)removeMade(partial, m_lastMadeEntries, target);
    if (!placed)
        return fail(namingUserItem(placed.error(), {partial}, target));
    return placed;
}

ItemOutcome TransferRun::copyToFreeTarget(const QString& source, const QString& target) {
    if (m_batchesCopies)
        return copyIntoBatch(source, target);
    if (const Result<void> placed = copyIntoPlace(source, target); !placed)
        return ItemOutcome::failure(placed.error());
    return ItemOutcome::success(target);
}

ItemOutcome TransferRun::copyIntoBatch(const QString& source, const QString& target) {
    const QString partial = partialPathFor(target);
    if (const Result<void> copied = copyToPartial(source, partial, FileCopyEngine::Durability::callerFlushes);
        !copied) {
        if (OperationPaths::existsNoFollow(partial))
            (void)removeMade(partial, m_lastMadeEntries, target);
        return ItemOutcome::failure(namingUserItem(copied.error(), {partial}, target));
    }
    if (m_batch.empty())
        m_batchStart = std::chrono::steady_clock::now();
    m_batch.push_back({m_index, partial, target, m_lastMade, m_lastAccess, m_lastMadeEntries});
    m_batchTargets.insert(target);
    m_batchBytes += m_itemBytes;
    return ItemOutcome::placing(target);
}

ItemOutcome TransferRun::moveToFreeTarget(const QString& source, const QString& target) {
    if (m_executor.calls.sameFileSystem(source, PathCodec::parent(target))) {
        if (isCancelled())
            return ItemOutcome::cancel();
        const Result<void> moved = m_executor.calls.moveItem(source, target);
        if (moved) {
            sendBytes(bytesWithinItem(m_itemBytes));
            return ItemOutcome::success(target);
        }
        // One device number can still span two mounts (bind mounts): those moves copy.
        if (moved.error().posixCode != EXDEV)
            return ItemOutcome::failure(moved.error());
    }

    // Taken before the copy starts: the source's identity, so that only this item is removed, and for an
    // item that is no folder, what it holds (a folder's entries are judged one by one as the copy walked
    // them).
    Result<MovedSourceRemoval::Source> taken = MovedSourceRemoval::takeSource(source);
    if (!taken)
        return ItemOutcome::failure(taken.error());
    const bool isFolder = S_ISDIR(taken->identity.status.st_mode);
    const std::optional<QByteArray> copiedState =
        isFolder ? std::nullopt : OperationPaths::changeFingerprint(source);
    std::optional<struct stat> placedCopy;
    if (const Result<void> placed = copyIntoPlace(source, target, &taken->copied, &placedCopy); !placed)
        return ItemOutcome::failure(placed.error());
    // The copy is our own work until the source is gone: read-only folders inside do not keep it.
    if (isCancelled()) {
        removePlacedCopy(target, placedCopy);
        return ItemOutcome::cancel();
    }
    // The copy's final name must be on the device before the source goes: after a power cut the copy
    // would otherwise lie under its partial name, which the next listing removes as abandoned.
    if (const Result<void> synced = m_executor.calls.syncFolder(PathCodec::parent(target)); !synced) {
        removePlacedCopy(target, placedCopy);
        return ItemOutcome::failure(synced.error());
    }
    // A file written to while it was copied holds what the copy lacks: both stay, and the item is
    // reported as copied rather than moved.
    if (!isFolder && OperationPaths::changeFingerprint(source) != copiedState)
        return ItemOutcome::failure(sourceChangedDuringMove(source, target));
    bool sourceStandsWhole = false;
    const Result<void> removed = removeMovedSource(*taken, &sourceStandsWhole);
    if (!removed && MovedSourceRemoval::isSourceChanged(removed.error())) {
        // Another item stands under the source's name: nothing was removed. The copy goes again while
        // the source's own item still stands whole under another name; otherwise it may be the only one.
        if (sourceStandsWhole)
            removePlacedCopy(target, placedCopy);
        return ItemOutcome::failure(
            ServiceError::operationFailed(u"移動"_s, source, removed.error().description));
    }
    if (!removed) {
        // The copy goes again only while the source is still whole; otherwise it is the one complete copy.
        if (sourceStandsWhole) {
            removePlacedCopy(target, placedCopy);
            return ItemOutcome::failure(
                ServiceError::operationFailed(u"移動"_s, source, removed.error().description));
        }
        return ItemOutcome::movedLeavingPart(source, target, removed.error());
    }
    return ItemOutcome::success(target);
}

ItemOutcome TransferRun::replace(const QString& source, const QString& destination) {
    Replacement replacement(source, destination);
    if (const Result<void> taken = takeReplacingSource(replacement); !taken)
        return replacementFailure(replacement, taken.error());
    // The user chose the old item as it stood when they confirmed the replace: it is walked now, before the
    // copy, and only what it held then goes with it. Whatever reaches it while the new item is copied is not
    // theirs to lose: it comes out beside it, with a note (removeBackup()). The walk records the old item,
    // with that list, as this run's to discard under the backup's name, so the recovery after a kill takes
    // no more than this run would; the record goes with the backup, or once the old item is known to have
    // stayed where it was (settleMade()).
    replacement.walked = replacement.transaction.walkReplacedItem();
    if (replacement.walked)
        m_made.emplace_back(replacement.transaction.backupURL(), *replacement.walked);
    if (const Result<void> aside = copyAndSetOldItemAside(replacement); !aside) {
        // The old item is where it was; a journal already written is left to crash recovery.
        if (OperationPaths::existsNoFollow(replacement.partial))
            (void)removeMade(replacement.partial, replacement.madeEntries, destination);
        return replacementFailure(replacement, aside.error());
    }
    if (const Result<void> placed = placeNewItem(replacement); !placed)
        return rollBackReplacement(replacement, placed.error());
    // The replacement the user chose is made; only the source's removal depends on it being unchanged.
    std::optional<AppError> sourceKept;
    if (m_operation == FileTransferOperation::move) {
        if (std::optional<ItemOutcome> ended = removeReplacingSource(replacement, &sourceKept))
            return std::move(*ended);
    }
    return discardOldItem(replacement, sourceKept);
}

ItemOutcome TransferRun::replacementFailure(const Replacement& replacement, const AppError& error) const {
    const FileReplacementTransaction& transaction = replacement.transaction;
    return ItemOutcome::failure(
        namingUserItem(error, {replacement.partial, transaction.backupURL(), transaction.journalURL()},
                       replacement.destination));
}

Result<void> TransferRun::takeReplacingSource(Replacement& replacement) {
    if (m_operation != FileTransferOperation::move)
        return {};
    // As for a plain move: the source's identity is taken before the copy, and what is saved into a file
    // while it is copied keeps the source.
    Result<MovedSourceRemoval::Source> taken = MovedSourceRemoval::takeSource(replacement.source);
    if (!taken)
        return fail(taken.error());
    replacement.taken = std::move(*taken);
    replacement.sourceIsFolder = S_ISDIR(replacement.taken->identity.status.st_mode);
    if (!replacement.sourceIsFolder)
        replacement.copiedState = OperationPaths::changeFingerprint(replacement.source);
    return {};
}

Result<void> TransferRun::copyAndSetOldItemAside(Replacement& replacement) {
    FileReplacementTransaction& transaction = replacement.transaction;
    Result<void> step =
        copyToPartial(replacement.source, replacement.partial, FileCopyEngine::Durability::flushed,
                      replacement.taken ? &replacement.taken->copied : nullptr);
    replacement.made = m_lastMade;
    replacement.access = m_lastAccess;
    replacement.madeEntries = m_lastMadeEntries;
    if (step)
        step = transaction.writeJournal(FileReplacementTransaction::Phase::prepared);
    // Only the item the user chose goes aside: one that took its name meanwhile stays where it is.
    if (step && !isWalkedItem(replacement.walked, transaction.replacedItemStatus()))
        step = fail(ServiceError::replacedItemChanged(replacement.destination));
    if (step)
        step = m_executor.calls.moveItem(replacement.destination, transaction.backupURL());
    return step;
}

Result<void> TransferRun::placeNewItem(Replacement& replacement) {
    FileReplacementTransaction& transaction = replacement.transaction;
    Result<void> step = transaction.recordPlacedItem(replacement.partial);
    if (step)
        step = transaction.writeJournal(FileReplacementTransaction::Phase::backedUp);
    if (step) {
        step = place(replacement.partial, replacement.destination, replacement.made, replacement.access);
        replacement.newItemPlaced = step.has_value();
        if (replacement.newItemPlaced)
            replacement.placedItem = releasePlaced(replacement.partial);
    }
    if (step)
        step = transaction.writeJournal(FileReplacementTransaction::Phase::transferred);
    return step;
}

ItemOutcome TransferRun::rollBackReplacement(Replacement& replacement, const AppError& error) {
    FileReplacementTransaction& transaction = replacement.transaction;
    const QString& destination = replacement.destination;
    const QString& backup = transaction.backupURL();
    if (OperationPaths::existsNoFollow(replacement.partial))
        (void)removeMade(replacement.partial, replacement.madeEntries, destination);
    if (replacement.newItemPlaced) {
        // Back to the middle phase first: a kill from here on leaves both items to recovery (the new one at
        // its name, the old one beside it), never, as after `transferred`, the old one discarded.
        if (!transaction.writeJournal(FileReplacementTransaction::Phase::backedUp))
            return replacementFailure(replacement, error); // the new item stays whole; recovery settles it
        // Only what this replacement put at the destination is removed, never an item that appeared
        // there. It is hidden under a partial name first, in one step, so a kill during its removal
        // leaves no half item under the user's name; it is our own copy, so read-only folders inside it
        // do not stop its removal.
        const QString hidden = partialPathFor(destination);
        if (replacement.placedItem)
            WorkItemRecords::recordMade(destination, *replacement.placedItem, hidden);
        if (!m_executor.calls.moveItem(destination, hidden)) {
            if (replacement.placedItem)
                WorkItemRecords::release(*replacement.placedItem);
            return replacementFailure(replacement, error); // the journal says what stands where
        }
        (void)removeMade(hidden, replacement.madeEntries, destination);
    }
    // The journal goes only once the old item stands at its name again; until then it tells recovery to
    // bring the backup back.
    if (OperationPaths::existsNoFollow(backup) && m_executor.calls.moveItem(backup, destination))
        (void)transaction.removeJournal();
    return replacementFailure(replacement, error);
}

std::optional<ItemOutcome> TransferRun::removeReplacingSource(Replacement& replacement,
                                                              std::optional<AppError>* sourceKept) {
    const QString& source = replacement.source;
    const QString& destination = replacement.destination;
    // As for a plain move: the new item's name is on the device before the source goes.
    if (const Result<void> synced = m_executor.calls.syncFolder(PathCodec::parent(destination)); !synced)
        return rollBackReplacement(replacement, synced.error());
    if (!replacement.sourceIsFolder && OperationPaths::changeFingerprint(source) != replacement.copiedState) {
        *sourceKept = sourceChangedDuringMove(source, destination);
        return std::nullopt;
    }
    bool sourceStandsWhole = false;
    const Result<void> removed = removeMovedSource(*replacement.taken, &sourceStandsWhole);
    if (removed)
        return std::nullopt;
    const AppError error = ServiceError::operationFailed(u"移動"_s, source, removed.error().description);
    // The source's own item stands whole (elsewhere, when another item took its name): the replacement is
    // taken back.
    if (sourceStandsWhole)
        return rollBackReplacement(replacement, error);
    // Another item stands under the source's name and the source's own may be gone: the new item may be the
    // only copy and stays, with the old one kept under the backup's name.
    if (MovedSourceRemoval::isSourceChanged(removed.error()))
        return replacementFailure(replacement, error);
    // Part of the source is gone: the new item is the one complete copy and stays. The journal (phase
    // transferred) lets recovery discard the backup if removing it fails here.
    FileReplacementTransaction& transaction = replacement.transaction;
    if (removeBackup(transaction.backupURL(), transaction.replacedEntries(), destination))
        (void)transaction.removeJournal();
    return ItemOutcome::movedLeavingPart(source, destination, removed.error());
}

ItemOutcome TransferRun::discardOldItem(Replacement& replacement, const std::optional<AppError>& sourceKept) {
    FileReplacementTransaction& transaction = replacement.transaction;
    const QString& backup = transaction.backupURL();
    const Result<void> backupRemoved =
        removeBackup(backup, transaction.replacedEntries(), replacement.destination);
    if (!backupRemoved) {
        // Something else stands under the backup's name: it is left alone, and so is everything else
        // (the new item stays, and the journal tells recovery what was meant to be where).
        if (FileSystemCalls::isNotOurItem(backupRemoved.error()))
            return replacementFailure(replacement, backupRemoved.error());
        if (m_operation == FileTransferOperation::copy &&
            transaction.replacedEntries().isHeldWholeAt(OperationPaths::native(backup)))
            return rollBackReplacement(replacement, backupRemoved.error());
        // The source of a move is gone, or the backup is no longer whole: the new item stays, and the
        // journal stays for recovery to finish removing the backup.
        return replacementFailure(replacement, backupRemoved.error());
    }
    if (const Result<void> journalRemoved = transaction.removeJournal(); !journalRemoved)
        return replacementFailure(replacement, journalRemoved.error());
    if (sourceKept)
        return ItemOutcome::failure(*sourceKept);
    return ItemOutcome::success(replacement.destination);
}

} // namespace

ManagedFileOperationExecutor::ManagedFileOperationExecutor(FileOperationService service)
    : service(std::move(service))
    , calls{FileSystemCalls::renameNoReplace,
            MovedSourceRemoval::removeRecordedItem,
            sameFileSystemByLstat,
            caseSensitiveNames,
            MadeItemRemoval::remove,
            FileSystemCalls::syncPath,
            FileSystemCalls::syncFileSystem} {}

FileOperationBatchResult ManagedFileOperationExecutor::transfer(
    const QStringList& sourceURLs, const QString& destinationURL, FileTransferOperation operation,
    const FileConflictResolutionPlan& conflictResolution,
    const FileOperationCancellationTokenPtr& cancellationToken, const ProgressCallback& progress) const {
    TransferRun run(*this, operation, conflictResolution, cancellationToken, progress);
    return run.run(sourceURLs, destinationURL);
}

FileOperationBatchResult
ManagedFileOperationExecutor::trash(const QStringList& urls,
                                    const FileOperationCancellationTokenPtr& cancellationToken,
                                    const ProgressCallback& progress) const {
    QStringList sources;
    for (const QString& url : urls)
        sources.append(Location::standardized(url));
    FileOperationExecutionProgress report;
    QList<std::int64_t> itemEstimates;
    for (const QString& source : std::as_const(sources)) {
        itemEstimates.append(FileCopyEngine::estimatedByteCount(source));
        report.totalBytes += itemEstimates.last();
    }
    report.totalItems = int(sources.size());
    auto send = [&] {
        if (progress)
            progress(report);
    };
    send();

    FileOperationBatchResult result;
    qsizetype index = 0;
    for (; index < sources.size(); ++index) {
        if (cancellationToken && cancellationToken->waitWhilePausedThenIsCancelled())
            break;
        const QString& source = sources.at(index);
        report.completedItems = int(index);
        report.currentItemName = PathCodec::fileName(source);
        send();
        const std::int64_t itemBytes = itemEstimates.at(index);
        const FileOperationBatchResult item = service.trashItemsReportingResults({source});
        result.succeededURLs.append(item.succeededURLs);
        result.successfulTransfers.append(item.successfulTransfers);
        result.skippedURLs.append(item.skippedURLs);
        result.failures.append(item.failures);
        result.recoveryURLs.unite(item.recoveryURLs);
        report.completedBytes = std::min(report.completedBytes + itemBytes, report.totalBytes);
        report.completedItems = int(index + 1);
        send();
    }
    result.skippedURLs.append(sources.mid(index));
    report.currentItemName.reset();
    send();
    result.wasCancelled = cancellationToken && cancellationToken->isCancelled();
    return result;
}

QString ManagedFileOperationExecutor::availableConflictDestination(
    const QString& source, const QString& folder, const std::function<bool(const QString&)>& alsoTaken) {
    const QString name = PathCodec::fileName(source);
    QString extension = OperationPaths::pathExtension(name);
    // An extension that leaves no room for the suffix is treated as part of the base name.
    if (PathCodec::encode(extension).size() > PathCodec::maximumNameBytes / 2)
        extension.clear();
    const QString base = extension.isEmpty() ? name : OperationPaths::deletingPathExtension(name);
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? u"のコピー"_s : u"のコピー "_s + QString::number(n);
        const QString ending = extension.isEmpty() ? suffix : suffix + u'.' + extension;
        const QString candidate = PathCodec::join(folder, fittingName(base, ending));
        if (!OperationPaths::existsNoFollow(candidate) && !(alsoTaken && alsoTaken(candidate)))
            return candidate;
    }
}

} // namespace sorvandel
