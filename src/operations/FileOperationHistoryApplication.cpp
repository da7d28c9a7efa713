/*
 * Carries out one undo or redo on the disk and puts into the entry the identities that the
 * opposite step will expect. applyUndo and applyRedo choose by kind: renames and moves go through
 * the expected-item moves, copies through undoCopy and redoCopy, and creations through removal or
 * recreate. Conditions are checked before the first change, so a refusal there leaves the items
 * alone. A group of moves or copies that stops part-way takes back what it did. Where undoing a
 * copy or moving a group cannot be taken back fully, the error says where items were left.
 */
#include "operations/FileOperationHistory.h"

#include "operations/OperationPaths.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/PosixErrorReason.h"
#include "platform/Trash.h"
#include "preferences/AppDiagnostics.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

using Error = FileOperationHistoryError;
using Kind = FileOperationHistoryError::Kind;
using OpKind = FileOperationHistory::Operation::Kind;

// Swaps the two ends of each transfer but keeps the order, so transfer i still goes with identity
// i.
QList<FileOperationTransfer> inverted(const QList<FileOperationTransfer>& transfers) {
    QList<FileOperationTransfer> result;
    for (const FileOperationTransfer& transfer : transfers)
        result.append({transfer.destinationURL, transfer.sourceURL});
    return result;
}

template <class T>
QList<T> reversed(QList<T> list) {
    std::reverse(list.begin(), list.end());
    return list;
}

// Lists both ends of each transfer in turn: a to b and c to d give a, b, c, d.
QList<QString> pairs(const QList<FileOperationTransfer>& transfers) {
    QList<QString> result;
    for (const FileOperationTransfer& transfer : transfers) {
        result.append(transfer.sourceURL);
        result.append(transfer.destinationURL);
    }
    return result;
}

QSet<QString> sourcesOf(const QList<FileOperationTransfer>& transfers) {
    QSet<QString> result;
    for (const FileOperationTransfer& transfer : transfers)
        result.insert(transfer.sourceURL);
    return result;
}

QSet<QString> destinationsOf(const QList<FileOperationTransfer>& transfers) {
    QSet<QString> result;
    for (const FileOperationTransfer& transfer : transfers)
        result.insert(transfer.destinationURL);
    return result;
}

// Picks the transfers whose item is a folder and gives them in the direction the items went;
// `invert` is for an undo. Both lists must be in the same order, because the identity at i decides
// about the transfer at i.
QList<FileOperationTransfer> folderTransfers(const QList<FileOperationTransfer>& transfers,
                                             const QList<FileIdentity>& identities, bool invert) {
    QList<FileOperationTransfer> result;
    for (qsizetype i = 0; i < transfers.size() && i < identities.size(); ++i) {
        if (identities.at(i).isDirectory)
            result.append(
                invert ? FileOperationTransfer{transfers.at(i).destinationURL, transfers.at(i).sourceURL}
                       : transfers.at(i));
    }
    return result;
}

// The checks of a group move, before anything moves: every source holds its expected item, every
// destination is free and its folder exists. Returns, per transfer, whether it stays on one file system.
HistoryResult<QList<bool>> checkGroupMove(const QList<FileOperationTransfer>& transfers,
                                          const QList<FileIdentity>& identities, const QString& action) {
    // Both lists are read at the same index, so there must be an identity for each transfer.
    QList<bool> sameFileSystem;
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        const FileOperationTransfer& transfer = transfers.at(i);
        if (auto valid =
                FileOperationHistory::validateExpectedItem(transfer.sourceURL, identities.at(i), action);
            !valid)
            return std::unexpected(valid.error());
        if (auto outside =
                FileOperationHistory::validateNotInsideItself(transfer.sourceURL, transfer.destinationURL);
            !outside)
            return std::unexpected(outside.error());
        // Each destination must be free before the first item moves, even if a later transfer
        // would free it. A swap of two names therefore cannot pass here; batch renames take
        // another route.
        const auto occupant = FileOperationHistory::itemIdentity(transfer.destinationURL, action);
        if (!occupant)
            return std::unexpected(occupant.error());
        if (*occupant)
            return historyRefusal(Kind::locationOccupied, transfer.destinationURL);
        const QString parent = PathCodec::parent(transfer.destinationURL);
        const auto parentIdentity = FileOperationHistory::itemIdentity(parent, action);
        if (!parentIdentity)
            return std::unexpected(parentIdentity.error());
        if (!*parentIdentity)
            return historyRefusal(Kind::itemMissing, parent);
        // The destination does not exist yet, so its parent folder tells the file system. An item
        // on device 5 going into a folder on device 5 gives true; a folder on device 8 gives
        // false. transferItem and the later identity check both depend on this answer.
        sameFileSystem.append(identities.at(i).device == (*parentIdentity)->device);
    }
    return sameFileSystem;
}

// Keeps the Trash's records in step with its items: an item taken out of a trash loses its .trashinfo
// (it is already back, so a record that cannot be removed is only logged).
void forgetTrashInfo(const QList<FileOperationTransfer>& trashed) {
    for (const FileOperationTransfer& transfer : trashed) {
        // The transfers come in the direction in which they were recorded, so the destination is
        // the item's place in the trash, also when an undo has just emptied it.
        if (const Result<void> removed = Trash::removeInfoOf(transfer.destinationURL); !removed)
            qCWarning(AppDiagnostics::fileOperations())
                << "could not remove a trash record"
                << AppDiagnostics::privateValue(removed.error().description);
    }
}

// An item put back into a trash gets a new record, written before the move as the trash expects. Items
// kept in recoverable-deletion storage lie in no trash and get none. A record that cannot be written
// refuses the redo before anything moves (the records already written are removed again).
HistoryResult<QList<FileOperationTransfer>> writeTrashInfo(const QList<FileOperationTransfer>& transfers,
                                                           const QString& action) {
    // Collects only the transfers that got a record in this call. They are what is removed again
    // if a later record fails here, or if the move that follows fails in applyRedo.
    QList<FileOperationTransfer> written;
    for (const FileOperationTransfer& transfer : transfers) {
        if (Trash::infoPathOf(transfer.destinationURL).isEmpty())
            continue;
        if (const Result<void> made = Trash::writeInfoOf(transfer.destinationURL, transfer.sourceURL);
            !made) {
            forgetTrashInfo(written);
            return historyOperationFailed(action, transfer.sourceURL, made.error().description);
        }
        written.append(transfer);
    }
    return written;
}

HistoryResult<FileOperationHistoryResult> undoCopy(FileOperationHistory::Entry& entry) {
    const QList<FileOperationTransfer>& transfers = entry.operation.transfers;
    QList<QString> destinations;
    for (const FileOperationTransfer& transfer : transfers)
        destinations.append(transfer.destinationURL);
    const QString action = u"コピーを元に戻す"_s;
    // All copies are compared with their snapshots before the first one is taken away, so a
    // refusal at this point leaves every copy in place.
    if (auto valid =
            FileOperationHistory::validateSnapshots(entry.destinationSnapshots, destinations, action);
        !valid)
        return std::unexpected(valid.error());
    // What this undo already took away, so that a failure part-way can bring it back: the copies are
    // then where they were, apart from the one that failed, which its error describes.
    QList<std::pair<QString, FileOperationService::TrashResult>> taken;
    // Takes the copies away from last to first and notes where each went. With copies A, B and C
    // and a failure at A, the list holds C and then B.
    for (qsizetype i = destinations.size() - 1; i >= 0; --i) {
        auto discarded = FileOperationHistory::discardCreatedItem(destinations.at(i), action);
        if (discarded) {
            taken.append({destinations.at(i), *discarded});
            continue;
        }
        FileOperationHistoryFailure failure = discarded.error();
        // Set even if every copy can be brought back below, so finish empties the history after
        // any failure in this loop.
        failure.discardHistory = true;
        QStringList stranded;
        // Brings back the copy taken last first: B, then C in the example above. A copy that
        // cannot return is listed with its old place and the place where it now lies.
        for (auto item = taken.crbegin(); item != taken.crend(); ++item) {
            if (!FileOperationHistory::restoreDiscardedItem(item->second, item->first))
                stranded.append(item->first + u" → "_s + item->second.destinationURL);
        }
        if (!stranded.isEmpty()) {
            FileOperationHistoryPartialFailure partial;
            partial.action = action;
            partial.item = destinations.at(i);
            // The partial failure has its own fields for action and item, so an operationFailed
            // error adds only its bare reason. Other kinds add their whole description.
            partial.reason = (failure.error() && failure.error()->kind == Kind::operationFailed
                                  ? failure.error()->reason
                                  : failure.errorDescription()) +
                             u" 次の項目は元の場所へ戻せず、移動先に残っています: "_s +
                             stranded.join(u", "_s);
            return std::unexpected(FileOperationHistoryFailure(partial, true));
        }
        return std::unexpected(failure);
    }
    // The entry stays as it is. A redo compares only the source snapshots, and redoCopy fills in
    // the identities and destination snapshots of the new copies.
    return FileOperationHistory::result(destinations, {}, {});
}

// Makes the empty folder or file of a redone creation and reads back its identity. The item is a
// new one, so the caller must replace the recorded identity with the returned one.
HistoryResult<FileIdentity> recreate(const QString& url, bool folder, const QString& action) {
    const auto occupant = FileOperationHistory::itemIdentity(url, action);
    if (!occupant)
        return std::unexpected(occupant.error());
    if (*occupant)
        return historyRefusal(Kind::locationOccupied, url);
    const QByteArray path = PathCodec::encode(url);
    if (folder) {
        // The process's umask narrows these permissions, as it does for the file below. mkdir
        // fails if the name was taken after the check above, so an existing folder is not mistaken
        // for the new one.
        if (::mkdir(path.constData(), 0777) != 0)
            return std::unexpected(FileOperationHistoryFailure(Error::operationFailed(
                action, url, AppError::fromErrno(errno, FileAccess::Writing, url).description)));
    } else {
        // O_EXCL makes the call fail if anything, even a link, took the name since the check
        // above. Without it an existing file would be opened and recorded as the one created here.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return historyOperationFailed(action, url, u"ファイルを作成できませんでした。"_s);
        ::close(fd);
    }
    const auto created = FileOperationHistory::itemIdentity(url, action);
    if (!created)
        return std::unexpected(created.error());
    if (!*created)
        return historyRefusal(Kind::itemMissing, url);
    return **created;
}

HistoryResult<FileOperationHistoryResult> redoCopy(FileOperationHistory::Entry& entry) {
    const QList<FileOperationTransfer>& transfers = entry.operation.transfers;
    const QString action = u"コピーをやり直す"_s;
    QList<QString> sources, destinations;
    for (const FileOperationTransfer& transfer : transfers) {
        sources.append(transfer.sourceURL);
        destinations.append(transfer.destinationURL);
    }
    // The originals must still match their snapshots; otherwise the redo would produce copies with
    // other content than the ones that were undone.
    if (auto valid = FileOperationHistory::validateSnapshots(entry.sourceSnapshots, sources, action); !valid)
        return std::unexpected(valid.error());
    // All destinations are looked at before the first copy is made, so an occupied one stops the
    // redo with nothing to clean up.
    for (const QString& destination : destinations) {
        struct stat status;
        // lstat does not follow links, so a link whose target is missing also counts as occupying
        // the name.
        if (::lstat(PathCodec::encode(destination).constData(), &status) == 0)
            return historyRefusal(Kind::locationOccupied, destination);
        // These two errors mean that nothing is there. Any other, such as a folder that may not be
        // searched, leaves the question open, so the redo stops.
        if (errno != ENOENT && errno != ENOTDIR)
            return historyOperationFailed(action, destination, PosixErrorReason::text(errno));
    }
    QList<QString> made;
    // Removes the finished copies, last first. A removal that fails is passed over, because the
    // caller already has an error to report.
    const auto undoCopies = [&made] {
        for (qsizetype i = made.size() - 1; i >= 0; --i)
            (void)FileSystemCalls::removeItem(made.at(i));
    };
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        // Never onto another file system's rename: a copy is always a fresh tree.
        if (Result<void> copied = FileOperationHistory::copyItem(sources.at(i), destinations.at(i));
            !copied) {
            undoCopies();
            return historyOperationFailed(action, sources.first(), copied.error().description);
        }
        made.append(destinations.at(i));
    }
    // New copies have new inodes, so their identities and trees are read again. With the old
    // values the next undo would refuse these copies as foreign.
    QList<FileIdentity> identities;
    QList<FileTreeSnapshot> snapshots;
    for (const QString& destination : destinations) {
        const auto identity = FileOperationHistory::itemIdentity(destination, action);
        const auto snapshot = FileOperationHistory::treeSnapshot(destination, u"コピー先の確認"_s);
        // A copy that cannot be identified could not be undone later, so all copies are removed
        // before the error is returned. The tests run in this order because the inner optional can
        // be read only when the lookup itself succeeded.
        if (!identity || !*identity || !snapshot) {
            undoCopies();
            if (!identity)
                return std::unexpected(identity.error());
            if (!*identity)
                return historyRefusal(Kind::itemMissing, destination);
            return std::unexpected(snapshot.error());
        }
        identities.append(**identity);
        snapshots.append(*snapshot);
    }
    // The entry changes only after every copy has been made and read, so a failed redo leaves it
    // as it was. The source snapshots stay, for they were just found to match.
    entry.identities = identities;
    entry.destinationSnapshots = snapshots;
    return FileOperationHistory::result(destinations, destinationsOf(transfers), {});
}

} // namespace

// Undoes one entry and returns the places concerned. The entry is changed only after the disk step
// has succeeded, so after an error it still holds the recorded identities. The identities it then
// holds are the ones a redo will compare.
HistoryResult<FileOperationHistoryResult> FileOperationHistory::applyUndo(Entry& entry) {
    const Operation& op = entry.operation;
    switch (op.kind) {
    case OpKind::rename: {
        const auto moved =
            moveExpectedItem(op.to, op.from, entry.identities.value(0), u"名前の変更を元に戻す"_s);
        if (!moved)
            return std::unexpected(moved.error());
        // Read before the next line replaces the identity. Only a folder's rename is passed on as
        // a folder transfer.
        const bool folder = entry.identities.value(0).isDirectory;
        entry.identities = {*moved};
        return result({op.from, op.to}, {op.from},
                      folder ? QList<FileOperationTransfer>{{op.to, op.from}}
                             : QList<FileOperationTransfer>{});
    }
    case OpKind::createEmptyFolder:
    case OpKind::createEmptyFile: {
        const bool folder = op.kind == OpKind::createEmptyFolder;
        const QString action = folder ? u"フォルダ作成を元に戻す"_s : u"ファイル作成を元に戻す"_s;
        const FileIdentity& identity = entry.identities.value(0);
        // The identity is checked before anything is removed, so another item that has taken the
        // name since is not deleted in place of the created one.
        if (auto valid = validateExpectedItem(op.at, identity, action); !valid)
            return std::unexpected(valid.error());
        if (folder) {
            if (!identity.isDirectory)
                return historyRefusal(Kind::notDirectory, op.at);
            // Looked at again here, because files may have been put into the folder since the
            // creation was recorded.
            const auto empty = isDirectoryEmpty(op.at);
            if (!empty)
                return std::unexpected(empty.error());
            if (!*empty)
                return historyRefusal(Kind::folderNotEmpty, op.at);
            if (auto removed = removeEmptyDirectory(op.at); !removed)
                return std::unexpected(removed.error());
        } else {
            if (identity.isDirectory)
                return historyRefusal(Kind::isDirectory, op.at);
            if (auto removed = removeFile(op.at); !removed)
                return std::unexpected(removed.error());
        }
        // The entry keeps the identity of the removed item. A redo hands it on as the previous
        // one, by which the later redo entries that refer to the same item are found.
        return result({op.at}, {}, {});
    }
    case OpKind::move:
    case OpKind::trash: {
        const bool trash = op.kind == OpKind::trash;
        // Items moved as a, b, c go back as c, b, a. Transfers and identities are reversed
        // together, so each item is still compared with its own identity.
        const auto moved = moveExpectedItems(reversed(inverted(op.transfers)), reversed(entry.identities),
                                             trash ? u"ゴミ箱への移動を元に戻す"_s : u"移動を元に戻す"_s);
        if (!moved)
            return std::unexpected(moved.error());
        // The records go only after all items are back. If the move fails, this line is not
        // reached and they stay with the items.
        if (trash)
            forgetTrashInfo(op.transfers);
        // The old identities are kept for folderTransfers, which needs to know which items are
        // folders. The new ones come back in reversed order and are turned round, so that identity
        // i belongs to transfer i of the entry again.
        const QList<FileIdentity> recorded = entry.identities;
        entry.identities = reversed(*moved);
        return result(pairs(op.transfers), sourcesOf(op.transfers),
                      trash ? QList<FileOperationTransfer>{} : folderTransfers(op.transfers, recorded, true));
    }
    case OpKind::copy:
        return undoCopy(entry);
    case OpKind::batchRename: {
        // Here the transfers are inverted but not reversed, so the identities are passed and
        // stored in the recorded order and need no turning round.
        const auto renamed = renameExpectedItemsAtomically(inverted(op.transfers), entry.identities,
                                                           u"一括名前変更を元に戻す"_s);
        if (!renamed)
            return std::unexpected(renamed.error());
        entry.identities = *renamed;
        return result(pairs(op.transfers), sourcesOf(op.transfers), {});
    }
    }
    return historyRefusal(Kind::nothingToUndo, {});
}

HistoryResult<std::pair<FileOperationHistoryResult, std::optional<FileOperationHistory::IdentityReplacement>>>
FileOperationHistory::applyRedo(Entry& entry) {
    using Pair = std::pair<FileOperationHistoryResult, std::optional<IdentityReplacement>>;
    const Operation& op = entry.operation;
    switch (op.kind) {
    case OpKind::rename: {
        const auto moved =
            moveExpectedItem(op.from, op.to, entry.identities.value(0), u"名前の変更をやり直す"_s);
        if (!moved)
            return std::unexpected(moved.error());
        const bool folder = entry.identities.value(0).isDirectory;
        entry.identities = {*moved};
        return Pair{
            result({op.from, op.to}, {op.to},
                   folder ? QList<FileOperationTransfer>{{op.from, op.to}} : QList<FileOperationTransfer>{}),
            std::nullopt};
    }
    case OpKind::createEmptyFolder:
    case OpKind::createEmptyFile: {
        const bool folder = op.kind == OpKind::createEmptyFolder;
        const auto created =
            recreate(op.at, folder, folder ? u"フォルダ作成をやり直す"_s : u"ファイル作成をやり直す"_s);
        if (!created)
            return std::unexpected(created.error());
        // The old identity is taken out before it is overwritten. finish needs both to correct the
        // entries still waiting in the redo stack; the other kinds return no replacement.
        const FileIdentity previous = entry.identities.value(0);
        entry.identities = {*created};
        return Pair{result({op.at}, {op.at}, {}), IdentityReplacement{previous, *created}};
    }
    case OpKind::move:
    case OpKind::trash: {
        const bool trash = op.kind == OpKind::trash;
        const QString action = trash ? u"ゴミ箱への移動をやり直す"_s : u"移動をやり直す"_s;
        QList<FileOperationTransfer> written;
        if (trash) {
            // The items' identities are checked first, so no record is written for a refused redo.
            if (auto valid = checkGroupMove(op.transfers, entry.identities, action); !valid)
                return std::unexpected(valid.error());
            auto records = writeTrashInfo(op.transfers, action);
            if (!records)
                return std::unexpected(records.error());
            written = *records;
        }
        // The first step of this call is checkGroupMove again, so for a trash operation the checks
        // run once before the records are written and once more directly before the items move.
        const auto moved = moveExpectedItems(op.transfers, entry.identities, action);
        if (!moved) {
            // For a plain move the list is empty and nothing happens. For a trash operation this
            // removes the records written above, which would otherwise describe items that did not
            // arrive.
            forgetTrashInfo(written);
            return std::unexpected(moved.error());
        }
        const QList<FileIdentity> recorded = entry.identities;
        entry.identities = *moved;
        if (trash)
            return Pair{result(pairs(op.transfers), {}, {}), std::nullopt};
        return Pair{result(pairs(op.transfers), destinationsOf(op.transfers),
                           folderTransfers(op.transfers, recorded, false)),
                    std::nullopt};
    }
    case OpKind::copy: {
        // redoCopy updates the entry itself, so only its result is passed on.
        const auto copied = redoCopy(entry);
        if (!copied)
            return std::unexpected(copied.error());
        return Pair{*copied, std::nullopt};
    }
    case OpKind::batchRename: {
        const auto renamed =
            renameExpectedItemsAtomically(op.transfers, entry.identities, u"一括名前変更をやり直す"_s);
        if (!renamed)
            return std::unexpected(renamed.error());
        entry.identities = *renamed;
        return Pair{result(pairs(op.transfers), destinationsOf(op.transfers), {}), std::nullopt};
    }
    }
    return historyRefusal(Kind::nothingToRedo, {});
}

HistoryResult<QList<FileIdentity>>
FileOperationHistory::moveExpectedItems(const QList<FileOperationTransfer>& transfers,
                                        const QList<FileIdentity>& identities, const QString& action) {
    // A refusal from these checks is returned without setting discardHistory, because nothing has
    // moved yet.
    const auto checked = checkGroupMove(transfers, identities, action);
    if (!checked)
        return std::unexpected(checked.error());
    const QList<bool>& sameFileSystem = *checked;

    // Starts with the expected identities and is overwritten item by item, so its order stays that
    // of the transfers. It is returned only if all of them arrived.
    QList<FileIdentity> moved = identities;
    qsizetype movedCount = 0;
    std::optional<FileOperationHistoryFailure> stop;
    // Items whose source could be removed only in part: the complete item stands at `destinationURL`
    // and what could not be removed stays at `sourceURL`.
    QList<FileOperationTransfer> split;
    for (qsizetype i = 0; i < transfers.size() && !stop; ++i) {
        const FileOperationTransfer& transfer = transfers.at(i);
        bool keptCopy = false;
        if (Result<void> done =
                transferItem(transfer.sourceURL, transfer.destinationURL, sameFileSystem.at(i), &keptCopy);
            !done) {
            stop = Error::operationFailed(action, transfer.sourceURL, done.error().description);
            if (keptCopy)
                split.append(transfer);
            break;
        }
        // Counted before the identity check, so an item that arrived but fails that check is taken
        // back too. Items 0 to movedCount - 1 are the ones whose transfer was completed.
        ++movedCount;
        // A rename within one file system keeps device and inode, so the item found must be the
        // one expected; its size and modification time are not compared. Across file systems the
        // item is a new one with another inode, so only its presence can be checked.
        const auto identity = itemIdentity(transfer.destinationURL, action);
        if (!identity)
            stop = identity.error();
        else if (!*identity)
            stop = Error::make(Kind::itemMissing, transfer.destinationURL);
        else if (sameFileSystem.at(i) && !(*identity)->isSameItem(identities.at(i)))
            stop = Error::make(Kind::itemChanged, transfer.destinationURL);
        else
            moved[i] = **identity;
    }
    if (!stop)
        return moved;

    QList<qsizetype> stranded;
    // Takes the completed transfers back, last first. If the third of five transfers fails,
    // movedCount is 2 and the items at index 1 and 0 go back. A failure here does not end the
    // loop, so as many items as possible return.
    for (qsizetype i = movedCount - 1; i >= 0; --i) {
        bool keptCopy = false;
        if (!transferItem(transfers.at(i).destinationURL, transfers.at(i).sourceURL, sameFileSystem.at(i),
                          &keptCopy)) {
            // Here the complete item stands at its original place and the remains at the
            // destination. The ends are swapped so that destinationURL names the complete item, as
            // it does for the other members of `split`.
            if (keptCopy)
                split.append({transfers.at(i).destinationURL, transfers.at(i).sourceURL});
            else
                stranded.append(i);
        }
    }
    const QString item = transfers.at(std::min(movedCount, transfers.size() - 1)).sourceURL;
    // Some items are now neither fully moved nor fully back, so the error must tell where they
    // lie. The names of stranded items and the places of split ones are added to the reason that
    // stopped the move.
    if (!stranded.isEmpty() || !split.isEmpty()) {
        FileOperationHistoryPartialFailure partial;
        partial.action = action;
        partial.item = item;
        QStringList names;
        for (const qsizetype i : stranded)
            names.append(PathCodec::fileName(transfers.at(i).destinationURL));
        const QString stopText = stop->error() && stop->error()->kind == Kind::operationFailed
                                     ? stop->error()->reason
                                     : stop->errorDescription();
        partial.reason = stopText;
        if (!names.isEmpty())
            partial.reason += u" 一部の項目を元の場所へ戻せませんでした: "_s + names.join(u", "_s);
        for (const FileOperationTransfer& parts : std::as_const(split))
            partial.reason += u" 完全な項目は "_s + parts.destinationURL + u" にあり、"_s + parts.sourceURL +
                              u" には削除できなかった一部が残っています。"_s;
        // A folder that stayed at its destination is reported as relocated, in the direction of
        // this move. Files are left out.
        for (const qsizetype i : stranded) {
            if (!identities.at(i).isDirectory)
                continue;
            errno = 0;
            const auto now = itemIdentity(transfers.at(i).destinationURL, action);
            // Compared with the identity read after the move, because a folder that went to
            // another file system no longer has the recorded one. If something else stands there
            // now, no relocation is reported.
            if (now && *now && (*now)->isSameItem(moved.at(i)))
                partial.directoryRelocations.append(transfers.at(i));
        }
        return std::unexpected(FileOperationHistoryFailure(partial, true));
    }
    // All completed transfers are back, yet the history is discarded: an item taken to another
    // file system and back has a new inode, which identities recorded earlier would not match.
    FileOperationHistoryFailure reported = *stop;
    reported.discardHistory = true;
    return std::unexpected(reported);
}

} // namespace sorvandel
