/*
 * Undoes and redoes recorded file operations: renames, creations, moves, trashing, copies and
 * batch renames. applyUndo and applyRedo switch on the operation's kind, check the disk against
 * what the entry recorded or that the place is free, act, and return the folders to reload, the
 * items to select and the folders that changed place. The entry is the state both directions
 * share: a successful move, rename, re-creation or repeated copy stores the identities it
 * produced, and the opposite call checks against those. Trash records are written before items
 * enter a trash and removed after items leave one. Work done in several steps keeps a list of what
 * it has done, so that a failure part-way can be taken back.
 */
#include "operations/FileOperationHistoryApplier.h"

#include "operations/FileOperationHistoryFileSystem.h"

#include "operations/CopiedEntries.h"
#include "operations/MadeItemRemoval.h"

#include "operations/OperationPaths.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/PosixErrorReason.h"
#include "platform/Trash.h"
#include "preferences/AppDiagnostics.h"

#include <algorithm>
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
using Operation = FileOperationHistoryOperation;
using IdentityReplacement = FileOperationHistoryIdentityReplacement;
using OpKind = FileOperationHistoryOperation::Kind;
using namespace FileOperationHistoryFileSystem;

// Swaps the two ends of each transfer but keeps the list order, so index i still belongs to
// identities.at(i). Callers that also need the opposite order add reversed().
QList<FileOperationTransfer> inverted(const QList<FileOperationTransfer>& transfers) {
    QList<FileOperationTransfer> result;
    for (const FileOperationTransfer& transfer : transfers)
        result.append({transfer.destinationURL, transfer.sourceURL});
    return result;
}

// Takes its list by value, so the caller's list, often one held in the entry, keeps its order.
template <class T>
QList<T> reversed(QList<T> list) {
    std::reverse(list.begin(), list.end());
    return list;
}

// Flattens the transfers to source, destination, source, destination. Passing both ends to
// result() makes the folder an item left and the folder it entered both reload.
QList<QString> pairs(const QList<FileOperationTransfer>& transfers) {
    QList<QString> result;
    for (const FileOperationTransfer& transfer : transfers) {
        result.append(transfer.sourceURL);
        result.append(transfer.destinationURL);
    }
    return result;
}

// After an undo the items stand at their sources again, so these are the places to select.
QSet<QString> sourcesOf(const QList<FileOperationTransfer>& transfers) {
    QSet<QString> result;
    for (const FileOperationTransfer& transfer : transfers)
        result.insert(transfer.sourceURL);
    return result;
}

// The counterpart of sourcesOf() for a redo, after which the items stand at their destinations.
QSet<QString> destinationsOf(const QList<FileOperationTransfer>& transfers) {
    QSet<QString> result;
    for (const FileOperationTransfer& transfer : transfers)
        result.insert(transfer.destinationURL);
    return result;
}

// Picks the transfers that moved folders, matching transfers and identities by index and stopping
// at the shorter list. With invert set the pairs are turned round for an undo: a → b (a folder)
// and c → d (a file) give just b → a.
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

// Keeps the Trash's records in step with its items: an item taken out of a trash loses its .trashinfo
// (it is already back, so a record that cannot be removed is only logged).
void forgetTrashInfo(const QList<FileOperationTransfer>& trashed) {
    // The record is looked up by destinationURL, so the transfers passed in must point into the
    // trash. Moves out of a trash have to be turned round first, as recordedInTrash() does.
    for (const FileOperationTransfer& transfer : trashed) {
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
    QList<FileOperationTransfer> written;
    for (const FileOperationTransfer& transfer : transfers) {
        // An empty info path means the destination lies in no trash; the item is skipped and does
        // not appear in the returned list.
        if (Trash::infoPathOf(transfer.destinationURL).isEmpty())
            continue;
        if (const Result<void> made = Trash::writeInfoOf(transfer.destinationURL, transfer.sourceURL);
            !made) {
            forgetTrashInfo(written);
            return historyOperationFailed(action, transfer.sourceURL, made.error().description);
        }
        written.append(transfer);
    }
    // Holds just the transfers whose record was written here, so the caller can hand the list to
    // forgetTrashInfo() if the move then fails.
    return written;
}

// The moves whose source lay in a trash and had a record there, as transfers into that trash.
QList<FileOperationTransfer> recordedInTrash(const QList<FileOperationTransfer>& transfers,
                                             const QHash<QString, QByteArray>& records) {
    QList<FileOperationTransfer> result;
    for (const FileOperationTransfer& transfer : transfers) {
        // Records are keyed by the item's place in the trash, which for a move out of it is the
        // source. A move /T/x → /home/x with a record under /T/x comes out as /home/x → /T/x;
        // without a record it is dropped.
        if (records.contains(transfer.sourceURL))
            result.append({transfer.destinationURL, transfer.sourceURL});
    }
    return result;
}

// Puts back, as they were, the records of the items a move took out of a trash, before the undo moves
// them back; returns them (as transfers into the trash) for forgetTrashInfo() should the move fail. A
// record that cannot be written refuses the undo before anything moves.
HistoryResult<QList<FileOperationTransfer>> putBackTrashRecords(const QList<FileOperationTransfer>& transfers,
                                                                const QHash<QString, QByteArray>& records,
                                                                const QString& action) {
    QList<FileOperationTransfer> written;
    // recordedInTrash() has already swapped the ends, so destinationURL is now the key into
    // records, and the lookup below finds an entry because transfers without one were filtered
    // out.
    for (const FileOperationTransfer& transfer : recordedInTrash(transfers, records)) {
        if (const Result<void> made =
                Trash::putBackInfoOf(transfer.destinationURL, records.value(transfer.destinationURL));
            !made) {
            forgetTrashInfo(written);
            return historyOperationFailed(action, transfer.sourceURL, made.error().description);
        }
        written.append(transfer);
    }
    return written;
}

// The note telling that the copy `copy`, taken away to `discarded`, took along what was put into it after it
// was checked (`recorded`: its tree as the copy made it); empty when it held nothing else. Only the topmost
// of such entries are named, where they now stand.
QString addedEntriesNote(const QString& copy, const FileTreeSnapshot& recorded,
                         const FileOperationService::TrashResult& discarded, const QString& action) {
    // The copy has already been moved, so its present tree is read at the discarded place. The
    // note is only information: if the tree cannot be read, it is left empty and the undo still
    // counts as done.
    const auto now = treeSnapshot(discarded.destinationURL, action);
    if (!now)
        return {};
    // Relative paths let the tree recorded at the copy's old place be compared with the same tree
    // at its new one.
    QSet<QString> made;
    for (const FileTreeNode& node : recorded.nodes)
        made.insert(node.relativePath);
    QStringList added;
    for (const FileTreeNode& node : now->nodes) {
        if (made.contains(node.relativePath))
            continue;
        // Drops entries lying inside one already listed. With /a recorded and /a, /b, /b/c and /bc
        // found, /b and /bc are named: /b/c starts with "/b/", while /bc does not. This works
        // because a folder is expected before its contents in now->nodes.
        const bool insideAdded = std::ranges::any_of(
            added, [&node](const QString& place) { return node.relativePath.startsWith(place + u'/'); });
        if (!insideAdded)
            added.append(node.relativePath);
    }
    if (added.isEmpty())
        return {};
    // No separator is put between the two parts, so relativePath must bring its own leading slash.
    QStringList places;
    for (const QString& relative : std::as_const(added))
        places.append(discarded.destinationURL + relative);
    return u"“"_s + PathCodec::fileName(copy) +
           (discarded.usesRecoveryStorage
                ? u"”のコピーを取り消したとき、後から中に入れられた項目もいっしょに次の場所へ移しました: "_s
                : u"”のコピーを取り消したとき、後から中に入れられた項目もいっしょにゴミ箱へ移しました: "_s) +
           places.join(u", "_s);
}

// Takes the copies away from last to first with discardCreatedItem(), remembering where each one
// went. If one cannot be taken away, those already gone are brought back and the undo fails.
HistoryResult<FileOperationHistoryResult> undoCopy(FileOperationHistoryEntry& entry) {
    const QList<FileOperationTransfer>& transfers = entry.operation.transfers;
    QList<QString> destinations;
    for (const FileOperationTransfer& transfer : transfers)
        destinations.append(transfer.destinationURL);
    const QString action = u"コピーを元に戻す"_s;
    // The whole set is checked before the first copy is touched, so a refusal here leaves all of
    // them in place.
    if (auto valid = validateSnapshots(entry.destinationSnapshots, destinations, action); !valid)
        return std::unexpected(valid.error());
    // What this undo already took away, so that a failure part-way can bring it back: the copies are
    // then where they were, apart from the one that failed, which its error describes.
    QList<std::pair<QString, FileOperationService::TrashResult>> taken;
    QStringList notes;
    // The index has to be signed: it ends the loop by reaching -1, and with no transfers it starts
    // there.
    for (qsizetype i = destinations.size() - 1; i >= 0; --i) {
        auto discarded = discardCreatedItem(destinations.at(i), action);
        if (discarded) {
            taken.append({destinations.at(i), *discarded});
            // Anything put into the copy since it was checked went along with it: the user is told where.
            if (i < entry.destinationSnapshots.size()) {
                // The loop runs backwards, so prepending the notes puts them in the order of the
                // transfers.
                if (const QString note = addedEntriesNote(
                        destinations.at(i), entry.destinationSnapshots.at(i), *discarded, action);
                    !note.isEmpty())
                    notes.prepend(note);
            }
            continue;
        }
        FileOperationHistoryFailure failure = discarded.error();
        failure.discardHistory = true;
        QStringList stranded;
        // Brings the copies back in the opposite order to their removal. With copies A, B and C
        // where A fails, C and then B were taken, so B returns first and C after it.
        for (auto item = taken.crbegin(); item != taken.crend(); ++item) {
            // A copy that cannot be restored does not stop the loop; the others still get their
            // chance, and this one is listed with its old and present place.
            if (!restoreDiscardedItem(item->second, item->first))
                stranded.append(item->first + u" → "_s + item->second.destinationURL);
        }
        if (!stranded.isEmpty()) {
            FileOperationHistoryPartialFailure partial;
            partial.action = action;
            partial.item = destinations.at(i);
            // The partial failure carries its own action and item, so from an operationFailed
            // error just the reason is used; other kinds have their full description put here. The
            // list of stranded copies follows in the same text.
            partial.reason = (failure.error() && failure.error()->kind == Kind::operationFailed
                                  ? failure.error()->reason
                                  : failure.errorDescription()) +
                             u" 次の項目は元の場所へ戻せず、移動先に残っています: "_s +
                             stranded.join(u", "_s);
            return std::unexpected(FileOperationHistoryFailure(partial, true));
        }
        return std::unexpected(failure);
    }
    // The copies are gone from their destinations, so there is nothing to select; the folders that
    // held them are still reloaded.
    FileOperationHistoryResult result = FileOperationHistoryApplier::result(destinations, {}, {});
    result.notes = notes;
    return result;
}

// Makes the empty folder or file again and returns its identity, read back from disk. An occupied
// place is refused, never overwritten.
HistoryResult<FileIdentity> recreate(const QString& url, bool folder, const QString& action) {
    // The lookup answers on two levels: the outer value is missing when the look itself failed,
    // the inner one when nothing stands at the path.
    const auto occupant = itemIdentity(url, action);
    if (!occupant)
        return std::unexpected(occupant.error());
    if (*occupant)
        return historyRefusal(Kind::locationOccupied, url);
    const QByteArray path = PathCodec::encode(url);
    if (folder) {
        // mkdir fails if the name has been taken since the check above. The mode 0777 is narrowed
        // by the process's umask, as 0666 is for a file.
        if (::mkdir(path.constData(), 0777) != 0)
            return std::unexpected(FileOperationHistoryFailure(Error::operationFailed(
                action, url, AppError::fromErrno(errno, FileAccess::Writing, url).description)));
    } else {
        // O_EXCL together with O_CREAT makes the open fail when something has appeared at the path
        // since the check, so an existing file is neither opened nor changed.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return historyOperationFailed(action, url, u"ファイルを作成できませんでした。"_s);
        ::close(fd);
    }
    const auto created = itemIdentity(url, action);
    if (!created)
        return std::unexpected(created.error());
    // The new item can vanish between its creation and this second look; the redo is then refused,
    // as there is no identity to record.
    if (!*created)
        return historyRefusal(Kind::itemMissing, url);
    return **created;
}

// Copies the sources again after checking that they match their snapshots and that the
// destinations are free. The entry is updated at the very end, so a failure leaves its identities
// and snapshots as they were.
HistoryResult<FileOperationHistoryResult> redoCopy(FileOperationHistoryEntry& entry) {
    const QList<FileOperationTransfer>& transfers = entry.operation.transfers;
    const QString action = u"コピーをやり直す"_s;
    QList<QString> sources, destinations;
    for (const FileOperationTransfer& transfer : transfers) {
        sources.append(transfer.sourceURL);
        destinations.append(transfer.destinationURL);
    }
    if (auto valid = validateSnapshots(entry.sourceSnapshots, sources, action); !valid)
        return std::unexpected(valid.error());
    for (const QString& destination : destinations) {
        struct stat status;
        // lstat does not follow links, so a symbolic link at the destination counts as occupying
        // it even when its target is missing.
        if (::lstat(PathCodec::encode(destination).constData(), &status) == 0)
            return historyRefusal(Kind::locationOccupied, destination);
        // ENOENT and ENOTDIR both mean that nothing stands at the path. With another error it is
        // unknown whether the place is free, so the redo stops before copying anything.
        if (errno != ENOENT && errno != ENOTDIR)
            return historyOperationFailed(action, destination, PosixErrorReason::text(errno));
    }
    // What removeCopy() needs in order to take back one copy: its place, plus the status and the
    // entries that copyItem() filled in while making it.
    struct Made {
        QString path;
        struct stat status {};
        CopiedEntries entries;
    };
    QList<Made> made;
    // Takes back the copies made so far, each only as far as its copy made it; returns the note telling
    // where whatever else stood inside went, and which copies could not be taken back and were left where
    // they stand (empty when neither happened).
    const auto undoCopies = [&made] {
        QStringList notes;
        QStringList left;
        for (qsizetype i = made.size() - 1; i >= 0; --i) {
            QStringList releasedTo;
            const Result<void> removed =
                removeCopy(made.at(i).path, made.at(i).status, made.at(i).entries, &releasedTo);
            // The note is asked for before the outcome is looked at, because a removal that fails
            // part-way may already have released entries elsewhere.
            if (const QString note = MadeItemRemoval::note(made.at(i).path, releasedTo); !note.isEmpty())
                notes.append(note);
            if (!removed)
                left.append(made.at(i).path + u"（"_s + removed.error().description + u"）"_s);
        }
        if (!left.isEmpty())
            notes.append(u"作成したコピーを取り消せず、次の場所に残っています: "_s + left.join(u", "_s));
        return notes.join(u' ');
    };
    const auto withNote = [](const QString& reason, const QString& note) {
        return note.isEmpty() ? reason : reason + u' ' + note;
    };
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        // Never onto another file system's rename: a copy is always a fresh tree.
        Made copy{destinations.at(i), {}, {}};
        if (Result<void> copied =
                copyItem(sources.at(i), destinations.at(i), &copy.status, nullptr, nullptr, &copy.entries);
            !copied) {
            const QString note = undoCopies();
            return historyOperationFailed(action, sources.first(),
                                          withNote(copied.error().description, note));
        }
        // Added only once copyItem() has succeeded, so undoCopies() deals with finished copies and
        // not with the one that failed.
        made.append(copy);
    }
    // Collected in local lists first: should a later destination fail its check, the entry must
    // not be left with a mixture of old and new values.
    QList<FileIdentity> identities;
    QList<FileTreeSnapshot> snapshots;
    for (const QString& destination : destinations) {
        const auto identity = itemIdentity(destination, action);
        const auto snapshot = treeSnapshot(destination, u"コピー先の確認"_s);
        // Three things can go wrong: the identity cannot be read, nothing stands there, or the
        // tree cannot be read. In each case all copies are taken back, not just this one.
        if (!identity || !*identity || !snapshot) {
            const QString note = undoCopies();
            const FileOperationHistoryFailure failure =
                !identity    ? identity.error()
                : !*identity ? FileOperationHistoryFailure(Error::make(Kind::itemMissing, destination))
                             : snapshot.error();
            // Without a note the failure is passed on unchanged and keeps its kind. With one, it
            // becomes an operationFailed error whose reason joins the description and the note.
            if (note.isEmpty())
                return std::unexpected(failure);
            return historyOperationFailed(action, destination, withNote(failure.errorDescription(), note));
        }
        identities.append(**identity);
        snapshots.append(*snapshot);
    }
    // The new copies have identities and trees of their own; a later undo validates against these
    // snapshots, and the old ones would describe copies that no longer exist.
    entry.identities = identities;
    entry.destinationSnapshots = snapshots;
    return FileOperationHistoryApplier::result(destinations, destinationsOf(transfers), {});
}

} // namespace

HistoryResult<FileOperationHistoryResult>
FileOperationHistoryApplier::applyUndo(FileOperationHistoryEntry& entry) {
    const Operation& op = entry.operation;
    switch (op.kind) {
    case OpKind::rename: {
        // value(0) yields a default identity when the list is empty, where at(0) would be out of
        // range.
        const auto moved =
            moveExpectedItem(op.to, op.from, entry.identities.value(0), u"名前の変更を元に戻す"_s);
        if (!moved)
            return std::unexpected(moved.error());
        // Read before the next statement replaces the recorded identity.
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
        // Confirms that the item at the path is still the one recorded, before anything is
        // deleted.
        if (auto valid = validateExpectedItem(op.at, identity, action); !valid)
            return std::unexpected(valid.error());
        if (folder) {
            if (!identity.isDirectory)
                return historyRefusal(Kind::notDirectory, op.at);
            const auto empty = isDirectoryEmpty(op.at);
            if (!empty)
                return std::unexpected(empty.error());
            // A folder that has been filled since its creation is kept, so undoing the creation
            // does not delete what was put into it.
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
        // The identity of the removed item stays in the entry on purpose of the redo, which reads
        // it as the previous half of its identity replacement.
        return result({op.at}, {}, {});
    }
    case OpKind::move:
    case OpKind::trash: {
        const bool trash = op.kind == OpKind::trash;
        const QString action = trash ? u"ゴミ箱への移動を元に戻す"_s : u"移動を元に戻す"_s;
        // Items that came out of a trash go back with their records, written before they move.
        QList<FileOperationTransfer> putBack;
        // Applies to moves that took items out of a trash: undoing one puts them back in, so their
        // saved records have to be there first.
        if (!trash && !op.trashRecords.isEmpty()) {
            // The items' identities are checked first, so no record is written for a refused undo.
            if (auto valid = checkGroupMove(reversed(inverted(op.transfers)), reversed(entry.identities),
                                            action, entry.sourcesLeftInPlace);
                !valid)
                return std::unexpected(valid.error());
            auto records = putBackTrashRecords(op.transfers, op.trashRecords, action);
            if (!records)
                return std::unexpected(records.error());
            putBack = *records;
        }
        // The last move is undone first. Transfers and identities are reversed together so that
        // each item is still checked against its own identity: moves 1, 2, 3 are handed over as 3,
        // 2, 1 in both lists.
        const auto moved = moveExpectedItems(reversed(inverted(op.transfers)), reversed(entry.identities),
                                             action, trash ? QSet<QString>{} : entry.sourcesLeftInPlace);
        if (!moved) {
            // Empty unless records were put back above, in which case they would now describe
            // items that never reached the trash.
            forgetTrashInfo(putBack);
            return std::unexpected(moved.error());
        }
        // The items have left the trash, and their records go only now: had the move failed, the
        // items would still lie there and need them.
        if (trash)
            forgetTrashInfo(op.transfers);
        const QList<FileIdentity> recorded = entry.identities;
        // The new identities follow the reversed order of the moves, so they are turned round
        // again to line up with op.transfers for the next redo.
        entry.identities = reversed(*moved);
        return result(pairs(op.transfers), sourcesOf(op.transfers),
                      trash ? QList<FileOperationTransfer>{} : folderTransfers(op.transfers, recorded, true));
    }
    case OpKind::copy:
        return undoCopy(entry);
    case OpKind::batchRename: {
        // The renames are handed over as one atomic group, inverted but not reversed, so the
        // identities keep their order too.
        const auto renamed = renameExpectedItemsAtomically(inverted(op.transfers), entry.identities,
                                                           u"一括名前変更を元に戻す"_s);
        if (!renamed)
            return std::unexpected(renamed.error());
        // Stores the new identities and keeps the old ones in a single step; folderTransfers()
        // still needs the old list to tell folders from files.
        const QList<FileIdentity> recorded = std::exchange(entry.identities, *renamed);
        return result(pairs(op.transfers), sourcesOf(op.transfers),
                      folderTransfers(op.transfers, recorded, true));
    }
    }
    // Reached when the operation's kind matches no case above; there is no item to name, so the
    // URL is empty.
    return historyRefusal(Kind::nothingToUndo, {});
}

// Carries the operation out again. The second half of the pair is filled only for re-created files
// and folders, whose identity is new; the other kinds return nullopt there.
HistoryResult<std::pair<FileOperationHistoryResult, std::optional<FileOperationHistoryIdentityReplacement>>>
FileOperationHistoryApplier::applyRedo(FileOperationHistoryEntry& entry) {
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
        // The recorded identity cannot be checked here, since the undo deleted that item;
        // recreate() requires a free place instead.
        const auto created =
            recreate(op.at, folder, folder ? u"フォルダ作成をやり直す"_s : u"ファイル作成をやり直す"_s);
        if (!created)
            return std::unexpected(created.error());
        // Saved before the entry is overwritten, because the caller is given both the old and the
        // new identity.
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
        // A redo runs in the recorded order, so neither list is reversed, and the identities that
        // come back can be stored as they are.
        const auto moved = moveExpectedItems(op.transfers, entry.identities, action,
                                             trash ? QSet<QString>{} : entry.sourcesLeftInPlace);
        if (!moved) {
            // Takes back the records written above, since the items did not enter the trash; for a
            // plain move the list is empty.
            forgetTrashInfo(written);
            return std::unexpected(moved.error());
        }
        // Repeating a move out of a trash makes its records stale again. recordedInTrash() turns
        // those transfers round so that destinationURL is the trash place forgetTrashInfo() looks
        // under.
        if (!trash)
            forgetTrashInfo(recordedInTrash(op.transfers, op.trashRecords));
        const QList<FileIdentity> recorded = entry.identities;
        entry.identities = *moved;
        // Trashed items are neither selected nor reported as relocated folders; only the folders
        // at both ends are reloaded.
        if (trash)
            return Pair{result(pairs(op.transfers), {}, {}), std::nullopt};
        return Pair{result(pairs(op.transfers), destinationsOf(op.transfers),
                           folderTransfers(op.transfers, recorded, false)),
                    std::nullopt};
    }
    case OpKind::copy: {
        // redoCopy() updates the entry itself, so just its result is passed on.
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
        const QList<FileIdentity> recorded = std::exchange(entry.identities, *renamed);
        return Pair{result(pairs(op.transfers), destinationsOf(op.transfers),
                           folderTransfers(op.transfers, recorded, false)),
                    std::nullopt};
    }
    }
    return historyRefusal(Kind::nothingToRedo, {});
}

// Builds the result both directions return. Paths are standardized first, so that different
// spellings of one path become the same set element; two items in one folder thus ask for a single
// reload of it. Relocations keep their order and run from the old place to the new one.
FileOperationHistoryResult
FileOperationHistoryApplier::result(const QList<QString>& urls, const QSet<QString>& selectedURLs,
                                    const QList<FileOperationTransfer>& directoryRelocations) {
    FileOperationHistoryResult result;
    for (const QString& url : urls)
        result.reloadParentURLs.insert(PathCodec::parent(PathCodec::standardize(url)));
    for (const QString& url : selectedURLs)
        result.selectedURLs.insert(PathCodec::standardize(url));
    for (const FileOperationTransfer& transfer : directoryRelocations)
        result.directoryRelocations.append(
            {PathCodec::standardize(transfer.sourceURL), PathCodec::standardize(transfer.destinationURL)});
    return result;
}

} // namespace sorvandel
