/*
 * Checks items on the disk against the identities the history recorded, then moves, renames,
 * copies or removes them. Moves and group renames prove their items and destinations first, so a
 * refusal at that stage has changed nothing; afterwards they read the identities again and return
 * them for the entry. transferItem does the actual move, by a rename on one file system and by a
 * copy and removal of the source between two. Failures that leave the disk unlike what the history
 * describes carry `discardHistory`. The stat call, the rename call, the copy engine and the
 * discard service are shared statics, handed out by reference.
 */
#include "operations/FileOperationHistoryFileSystem.h"

#include "operations/FileCopyEngine.h"
#include "operations/FileOperationService.h"
#include "operations/MadeItemRemoval.h"
#include "operations/MovedSourceRemoval.h"
#include "operations/OperationPaths.h"
#include "operations/RecoveryStorage.h"
#include "operations/RenamePlan.h"
#include "operations/WorkItemRecords.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/PosixErrorReason.h"
#include "platform/Trash.h"
#include "preferences/AppDiagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

using Error = FileOperationHistoryError;
using Kind = FileOperationHistoryError::Kind;

QString errnoText(int error) {
    return PosixErrorReason::text(error);
}

QByteArray native(const QString& path) {
    return PathCodec::encode(path);
}

// Packs the device as major in the upper 32 bits and minor in the lower, so 8:1 becomes
// 0x800000001. Whatever is compared with this field must be packed the same way, as
// validateNotInsideItself does.
FileIdentity identityOf(const struct statx& status) {
    FileIdentity identity;
    identity.device = (std::uint64_t(status.stx_dev_major) << 32) | status.stx_dev_minor;
    identity.inode = status.stx_ino;
    // Not every file system records a birth time. Without the mask bit the value in `status` means
    // nothing, so the identity keeps its default there.
    if (status.stx_mask & STATX_BTIME) {
        identity.birthTimeSeconds = status.stx_btime.tv_sec;
        identity.birthTimeNanoseconds = status.stx_btime.tv_nsec;
    }
    identity.fileType = std::uint16_t(status.stx_mode & S_IFMT);
    identity.isDirectory = identity.fileType == S_IFDIR;
    identity.size = std::int64_t(status.stx_size);
    identity.modificationTimeSeconds = status.stx_mtime.tv_sec;
    identity.modificationTimeNanoseconds = status.stx_mtime.tv_nsec;
    return identity;
}

// lstat through statx, for the birth time. nullopt with errno set on failure.
std::optional<FileIdentity> readIdentity(const QString& path) {
    struct statx status;
    if (FileOperationHistoryFileSystem::identityStatCall()(native(path).constData(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

// ENOTDIR counts as missing too: when /a/b has become a plain file, nothing can stand at /a/b/c.
// Other errors, such as EACCES, leave open whether the item exists and must not be read as its
// absence.
bool isMissingErrno(int error) {
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

// Returns the static itself, so a call assigned through the reference serves every later
// readIdentity. A replacement has to keep to the contract of statx: 0 on success, otherwise errno
// set. Links are not followed, so a link is identified as itself and not as its target.
FileOperationHistoryFileSystem::IdentityStatCall& FileOperationHistoryFileSystem::identityStatCall() {
    static IdentityStatCall call = [](const char* path, struct statx* status) {
        return ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, status);
    };
    return call;
}

// Device, inode and file type must match `made`; size and times are not compared, so a copy that
// was edited in place still counts as the item made. `madeEntries` then limits the removal to what
// the copy created.
Result<void> FileOperationHistoryFileSystem::removeCopy(const QString& path, const struct stat& made,
                                                        const CopiedEntries& madeEntries,
                                                        QStringList* releasedTo) {
    // Placed, the copy is no work item any more: it is one again for its removal, which the record then
    // vouches for under its name, and only while it is the item made.
    const std::optional<struct stat> now = OperationPaths::lstatOf(path);
    if (!now || now->st_dev != made.st_dev || now->st_ino != made.st_ino ||
        (now->st_mode & S_IFMT) != (made.st_mode & S_IFMT))
        return fail(FileSystemCalls::notOurItem(path));
    WorkItemRecords::recordMade(path, *now);
    const Result<void> removed = MadeItemRemoval::remove(path, madeEntries, releasedTo);
    // What could not be removed stays under the user's name, so it must not remain recorded as a
    // work item that a later pass may remove.
    if (!removed)
        WorkItemRecords::release(*now);
    return removed;
}

// Copies to a partial name, renames that into place, gives the final access and syncs the folder,
// in this order. `made` and `madeEntriesOut` are written on success only, while `copiedEntries`
// and `leftOut` go straight to the engine and may be filled although the copy fails.
Result<void> FileOperationHistoryFileSystem::copyItem(const QString& from, const QString& to,
                                                      struct stat* made, CopiedEntries* copiedEntries,
                                                      QStringList* leftOut, CopiedEntries* madeEntriesOut) {
    // Spares a long copy when the name is already taken. It does not replace the check made by the
    // rename below, as an item can appear at `to` while the copy runs.
    if (OperationPaths::existsNoFollow(to))
        return fail(AppError::fromErrno(EEXIST, FileAccess::Writing, to));
    // Written under a hidden partial name and renamed into place once whole and on the device, so a
    // kill never leaves a truncated item under its final name.
    const QString partial = OperationPaths::partialPathFor(to);
    // The partial is recorded as ours the moment it exists, so a later pass removes it after a kill.
    std::optional<struct stat> madePartial;
    std::optional<WorkItemRecords::Making> making(std::in_place, partial);
    FileCopyEngine::FinalAccess access;
    CopiedEntries madeEntries;
    const Result<std::int64_t> copied = copyEngine().copyRecursively(
        from, partial, nullptr, 0, {}, leftOut, FileCopyEngine::Durability::flushed,
        [&madePartial, &making](const struct stat& status) {
            // Runs once the engine has created the partial. `madePartial` stays empty if the copy
            // fails before that, and the steps below that need the made item test for it.
            making->made(status);
            madePartial = status;
        },
        {copiedEntries, &madeEntries, nullptr, &access});
    making.reset();
    // From here `placed` carries the first error: each later step runs only while it holds
    // success, and the cleanup at the end runs only when it does not.
    Result<void> placed = copied ? Result<void>() : fail(copied.error());
    // The final access is recorded until it is given: a kill in between leaves it for the folder's listing.
    std::optional<WorkItemRecords::Placing> placing;
    if (placed && madePartial && access.isSet)
        placing.emplace(partial, *madePartial, to, access.mode);
    // Fails instead of overwriting when an item has taken the name since the first check; the
    // partial is then still there and is cleaned up below.
    if (placed)
        placed = FileSystemCalls::renameNoReplace(partial, to);
    // In place under the user's name, the copy is no work item any more, whatever follows.
    if (placed && madePartial)
        WorkItemRecords::release(*madePartial);
    // Owner-only until now: nobody else could put anything into it before it stood under its name. The
    // access goes on the item placed; should that fail, the copy stays owner-only, which loses nothing.
    if (placed && madePartial) {
        if (const Result<void> opened = FileCopyEngine::applyFinalAccess(to, *madePartial, access); !opened)
            qCWarning(AppDiagnostics::fileOperations())
                << "the placed copy stays open to its owner only" << AppDiagnostics::privateValue(to);
    }
    // Ended whether or not the access could be given, since that failure is only logged and the
    // copy counts as placed.
    placing.reset();
    // The engine flushed the contents under the partial name; the new name itself is durable only
    // once the folder holding it is synced.
    if (placed)
        placed = FileSystemCalls::syncPath(PathCodec::parent(to));
    if (!placed) {
        // Only what the copy made goes: whatever someone moved into it leaves it under a visible name.
        QStringList releasedTo;
        // After a failed copy or rename the partial may still stand. Whether its removal works is
        // not reported, as the error that stopped the copy is the one the user needs.
        if (OperationPaths::existsNoFollow(partial))
            (void)MadeItemRemoval::remove(partial, madeEntries, &releasedTo);
        AppError error = OperationPaths::namingUserItem(placed.error(), {partial}, to);
        if (const QString note = MadeItemRemoval::note(to, releasedTo); !note.isEmpty())
            error.description += u' ' + note;
        return fail(error);
    }
    if (madePartial && made)
        *made = *madePartial;
    if (madeEntriesOut)
        *madeEntriesOut = madeEntries;
    return {};
}

// Has three outcomes: an identity, an empty optional when nothing stands at `url`, and a failure
// when that cannot be told. Callers therefore test twice, first the result and then the optional
// inside it, before they dereference.
HistoryResult<std::optional<FileIdentity>>
FileOperationHistoryFileSystem::itemIdentity(const QString& url, const QString& action) {
    // Cleared so that an older value cannot pass for the cause of this lookup's failure.
    errno = 0;
    if (const std::optional<FileIdentity> identity = readIdentity(url))
        return identity;
    const int error = errno;
    if (isMissingErrno(error))
        return std::optional<FileIdentity>();
    return historyOperationFailed(action, url, errnoText(error));
}

// Separates an item that is gone from another one that took its place. Nothing holds the item
// after the check, so what it proves is true only for that moment; the moves look at the result
// again afterwards.
HistoryResult<void> FileOperationHistoryFileSystem::validateExpectedItem(const QString& url,
                                                                         const FileIdentity& identity,
                                                                         const QString& action) {
    const auto current = itemIdentity(url, action);
    if (!current)
        return std::unexpected(current.error());
    if (!*current)
        return historyRefusal(Kind::itemMissing, url);
    if (!(*current)->isSameItem(identity))
        return historyRefusal(Kind::itemChanged, url);
    return {};
}

// Lists the item and everything below it, each with its identity. The root has an empty relative
// path, and a single file gives a snapshot of one node. An entry that vanishes or cannot be read
// during the walk fails the whole snapshot, since a partial one would compare as a changed tree.
HistoryResult<FileTreeSnapshot> FileOperationHistoryFileSystem::treeSnapshot(const QString& url,
                                                                             const QString& action) {
    const QString root = PathCodec::standardize(url);
    const auto rootIdentity = itemIdentity(root, action);
    if (!rootIdentity)
        return std::unexpected(rootIdentity.error());
    if (!*rootIdentity)
        return historyRefusal(Kind::itemMissing, root);
    FileTreeSnapshot snapshot;
    snapshot.nodes.append({QString(), **rootIdentity});
    if (!(*rootIdentity)->isDirectory)
        return snapshot;

    // Folders still to be read wait in this list, so the depth of a tree costs no call stack.
    // Links to folders are not entered: their identity is that of the link, which is no directory.
    std::vector<QString> pending{root};
    bool first = true;
    while (!pending.empty()) {
        const QString folder = std::move(pending.back());
        pending.pop_back();
        const auto names = DirectoryEntries::names(folder);
        if (!names) {
            // An unreadable root gets its own wording, while a folder further down gives the
            // system's reason. Both name the root, the item the user acted on.
            const int error = names.error().posixCode;
            if (first)
                return historyOperationFailed(action, root, u"フォルダの内容を確認できませんでした。"_s);
            return historyOperationFailed(action, root, errnoText(error));
        }
        first = false;
        for (const QByteArray& name : *names) {
            const QString path = PathCodec::join(folder, PathCodec::decode(name));
            const auto identity = itemIdentity(path, action);
            if (!identity)
                return std::unexpected(identity.error());
            if (!*identity)
                return historyRefusal(Kind::itemMissing, path);
            // Cuts the root off and keeps the slash: below /home/a, which has 7 characters,
            // /home/a/b/c becomes /b/c. For the root folder nothing is cut, as its one character
            // is the slash that the other paths keep.
            snapshot.nodes.append({path.mid(root == u"/"_s ? 0 : root.size()), **identity});
            if ((*identity)->isDirectory)
                pending.push_back(path);
        }
    }
    // Folders list their entries in no fixed order, but validateSnapshots compares the node lists
    // position by position. Without the sort an untouched tree could look changed.
    std::stable_sort(
        snapshot.nodes.begin(), snapshot.nodes.end(),
        [](const FileTreeNode& a, const FileTreeNode& b) { return a.relativePath < b.relativePath; });
    return snapshot;
}

// Takes a fresh snapshot of each place and compares it with the recorded one, so an entry added or
// removed anywhere in the tree refuses the step. Lists are paired by index, and only as far as the
// shorter one reaches.
HistoryResult<void>
FileOperationHistoryFileSystem::validateSnapshots(const QList<FileTreeSnapshot>& snapshots,
                                                  const QList<QString>& urls, const QString& action) {
    for (qsizetype i = 0; i < snapshots.size() && i < urls.size(); ++i) {
        const auto current = treeSnapshot(urls.at(i), action);
        if (!current)
            return std::unexpected(current.error());
        if (current->nodes != snapshots.at(i).nodes)
            return historyRefusal(Kind::itemChanged, urls.at(i));
    }
    return {};
}

HistoryResult<bool> FileOperationHistoryFileSystem::isDirectoryEmpty(const QString& url) {
    const auto names = DirectoryEntries::names(url);
    if (!names)
        return historyOperationFailed(u"フォルダの確認"_s, url, errnoText(names.error().posixCode));
    return names->empty();
}

// Moves one item without replacing anything at `to`. The caller works out `onSameFileSystem`
// beforehand. `keptCopy` becomes true in one case only: the copy is complete but the source went
// in part, so both places hold something although an error is returned.
Result<void> FileOperationHistoryFileSystem::transferItem(const QString& from, const QString& to,
                                                          bool onSameFileSystem, bool* keptCopy,
                                                          bool leavesInPlace) {
    if (keptCopy)
        *keptCopy = false;
    // A rename keeps the inode, which lets callers demand the same identity at the destination. A
    // copy gets an inode of its own, so they skip that check between file systems.
    if (onSameFileSystem)
        return FileSystemCalls::renameNoReplace(from, to);
    // Only the item whose identity is taken before the copy is removed, and of it only what the copy
    // walked; an item exchanged for it meanwhile stays, and so does the copy unless the item is found
    // whole.
    Result<MovedSourceRemoval::Source> taken = MovedSourceRemoval::takeSource(PathCodec::standardize(from));
    if (!taken)
        return fail(taken.error());
    // `made` and `madeEntries` describe the copy, in case it has to be taken back; `taken->copied`
    // describes the source, so that no more of it is removed than was copied.
    struct stat made {};
    QStringList leftOut;
    CopiedEntries madeEntries;
    if (Result<void> copied =
            copyItem(from, to, &made, &taken->copied, leavesInPlace ? &leftOut : nullptr, &madeEntries);
        !copied)
        return copied;
    const MovedSourceRemoval removal{FileSystemCalls::renameNoReplace};
    // Decides which side survives a failed removal. With the source still whole the copy is
    // superfluous and goes; with the source already incomplete, removing the copy would lose data.
    bool sourceStandsWhole = false;
    if (Result<void> removed = removal.remove(*taken, leftOut, &sourceStandsWhole); !removed) {
        // The copy is ours until the source is gone; once part of the source went, it is the one
        // complete item and stays.
        if (sourceStandsWhole) {
            // Taken back entry by entry: whatever someone moved into the copy meanwhile stays, told.
            WorkItemRecords::recordMade(to, made);
            QStringList releasedTo;
            // A copy that could not be taken back gives up its record, so that it stands as an
            // ordinary item from then on.
            if (!MadeItemRemoval::remove(to, madeEntries, &releasedTo))
                WorkItemRecords::release(made);
            // The original error stays the reason; the note is added only when entries were moved
            // out to visible names, which the user would otherwise not learn.
            if (const QString note = MadeItemRemoval::note(to, releasedTo); !note.isEmpty()) {
                AppError error = removed.error();
                error.description += u' ' + note;
                return fail(error);
            }
        } else if (keptCopy) {
            *keptCopy = true;
        }
        return removed;
    }
    return {};
}

// Moves the entries of `from` one by one into the existing folder `to`, then removes `from`. An
// entry that fails ends the merge at once, and those moved before it stay in `to`.
Result<void> FileOperationHistoryFileSystem::mergeFolderInto(const QString& from, const QString& to,
                                                             bool onSameFileSystem) {
    const Result<std::vector<QByteArray>> names = DirectoryEntries::names(from);
    if (!names)
        return fail(AppError::fromErrno(names.error().posixCode, FileAccess::Reading, from));
    // All names are checked before the first entry moves, so a clash found here leaves both
    // folders as they were. A name taken later is still caught, as transferItem does not replace.
    for (const QByteArray& name : *names) {
        if (OperationPaths::existsNoFollow(PathCodec::join(to, PathCodec::decode(name))))
            return fail(AppError::fromErrno(EEXIST, FileAccess::Writing,
                                            PathCodec::join(to, PathCodec::decode(name))));
    }
    for (const QByteArray& name : *names) {
        const QString entry = PathCodec::decode(name);
        if (Result<void> moved =
                transferItem(PathCodec::join(from, entry), PathCodec::join(to, entry), onSameFileSystem);
            !moved)
            return moved;
    }
    // Only the emptied folder goes; one that gained an entry meanwhile stays.
    if (const Result<void> removed = FileSystemCalls::removeEmptyFolder(from); !removed)
        return removed;
    return {};
}

// Climbs from the destination's parent to the root and refuses when one of the folders is the item
// to be moved. For /a/b to /a/b/c/d it looks at /a/b/c and then at /a/b, which matches. A folder
// that cannot be read is passed over, as callers look at the destination's parent themselves.
HistoryResult<void> FileOperationHistoryFileSystem::validateNotInsideItself(const QString& from,
                                                                            const QString& to) {
    // Compared by identity up the destination's folders, which sees through links and bind mounts.
    const std::optional<FileIdentity> moved = readIdentity(from);
    // Only a folder can contain its own destination. A missing item passes as well, so callers
    // prove the item before they ask.
    if (!moved || !moved->isDirectory)
        return {};
    for (QString folder = PathCodec::parent(PathCodec::standardize(to));;
         folder = PathCodec::parent(folder)) {
        struct stat status;
        if (::stat(native(folder).constData(), &status) == 0) {
            // The raw st_dev arranges its bits differently from FileIdentity::device, so it is
            // taken apart and packed as in identityOf; compared directly, equal devices could look
            // different.
            const std::uint64_t device = (std::uint64_t(major(status.st_dev)) << 32) | minor(status.st_dev);
            if (device == moved->device && status.st_ino == moved->inode)
                return historyRefusal(Kind::insideItself, to);
        }
        if (folder == u"/"_s || folder.isEmpty())
            return {};
    }
}

// Does every check before it touches the disk, then returns the identity read at `to`. The caller
// has to record that one: after a move between file systems the item has a new inode, and the old
// identity would be refused by the next undo or redo.
HistoryResult<FileIdentity> FileOperationHistoryFileSystem::moveExpectedItem(const QString& from,
                                                                             const QString& to,
                                                                             const FileIdentity& identity,
                                                                             const QString& action) {
    if (auto valid = validateExpectedItem(from, identity, action); !valid)
        return std::unexpected(valid.error());
    if (auto outside = validateNotInsideItself(from, to); !outside)
        return std::unexpected(outside.error());
    const QString parent = PathCodec::parent(to);
    const auto parentIdentity = itemIdentity(parent, action);
    if (!parentIdentity)
        return std::unexpected(parentIdentity.error());
    if (!*parentIdentity)
        return historyRefusal(Kind::itemMissing, parent);
    const auto occupant = itemIdentity(to, action);
    if (!occupant)
        return std::unexpected(occupant.error());
    // An occupant that equals the recorded identity is the item itself. In a folder that ignores
    // letter case, renaming a.txt to A.txt finds a.txt under the new name, which must not count as
    // a conflict.
    if (*occupant && !(**occupant == identity))
        return historyRefusal(Kind::locationOccupied, to);
    // The destination need not exist yet, so its parent folder tells which device the item will
    // land on.
    const bool sameFileSystem = identity.device == (*parentIdentity)->device;
    // The same item seen under another letter case needs a plain rename over itself.
    if (*occupant) {
        if (FileSystemCalls::renameToSameItem(native(from).constData(), native(to).constData()) != 0)
            return historyOperationFailed(action, from, errnoText(errno));
    } else {
        bool keptCopy = false;
        if (Result<void> moved = transferItem(from, to, sameFileSystem, &keptCopy); !moved) {
            // Without a kept copy the failure leaves the history standing. With one, the whole
            // item is at `to` and remnants are at `from`, which no entry describes, so the failure
            // below also discards the history.
            if (!keptCopy)
                return historyOperationFailed(action, from, moved.error().description);
            FileOperationHistoryPartialFailure partial{action,
                                                       from,
                                                       moved.error().description + u" 完全な項目は "_s + to +
                                                           u" にあり、"_s + from +
                                                           u" には削除できなかった一部が残っています。"_s,
                                                       {}};
            return std::unexpected(FileOperationHistoryFailure(partial, true));
        }
    }
    const auto moved = itemIdentity(to, action);
    if (!moved)
        return std::unexpected(moved.error());
    if (!*moved)
        return historyRefusal(Kind::itemMissing, to);
    // A rename cannot change which item it is, so another identity here means that something else
    // took the place right after the move.
    if (sameFileSystem && !(*moved)->isSameItem(identity))
        return historyRefusal(Kind::itemChanged, to);
    return **moved;
}

// Leaves the test for emptiness to the removal itself. A separate look beforehand would miss an
// entry that arrives between the two steps.
HistoryResult<void> FileOperationHistoryFileSystem::removeEmptyDirectory(const QString& url) {
    const Result<void> removed = FileSystemCalls::removeEmptyFolder(url);
    if (removed)
        return {};
    const int error = removed.error().posixCode;
    if (error == ENOENT)
        return historyRefusal(Kind::itemMissing, url);
    // POSIX allows either code for a folder that still has entries.
    if (error == EEXIST || error == ENOTEMPTY)
        return historyRefusal(Kind::folderNotEmpty, url);
    return historyOperationFailed(u"フォルダ作成を元に戻す"_s, url, errnoText(error));
}

// Puts the created file away through discardCreatedItem instead of deleting it outright, so
// anything written into it since its creation can still be recovered. A dangling link counts as
// present, because the check does not follow links.
HistoryResult<void> FileOperationHistoryFileSystem::removeFile(const QString& url) {
    if (!OperationPaths::existsNoFollow(url))
        return historyRefusal(Kind::itemMissing, url);
    if (auto discarded = discardCreatedItem(url, u"ファイル作成を元に戻す"_s); !discarded)
        return std::unexpected(discarded.error());
    return {};
}

// One engine serves all copies made here. It is created on first use and returned by reference, so
// a change made to it affects the copies that follow.
FileCopyEngine& FileOperationHistoryFileSystem::copyEngine() {
    static FileCopyEngine engine;
    return engine;
}

FileOperationService& FileOperationHistoryFileSystem::discardService() {
    static FileOperationService service;
    return service;
}

// Returns where the item went and whether recovery storage holds it, which is what
// restoreDiscardedItem needs to bring it back.
HistoryResult<FileOperationService::TrashResult>
FileOperationHistoryFileSystem::discardCreatedItem(const QString& url, const QString& action) {
    const Result<QList<FileOperationService::TrashResult>> trashed = discardService().trashItems({url});
    if (!trashed)
        return historyOperationFailed(action, url, trashed.error().description);
    // One item was handed in, so one result must come back. Any other number is reported as an I/O
    // error, which also keeps first() from being called on an empty list.
    if (trashed->size() != 1)
        return historyOperationFailed(action, url, errnoText(EIO));
    return trashed->first();
}

// Reverses discardCreatedItem. The item goes back first and what described or held it is cleared
// afterwards, so a failed move leaves the discarded item with its record or folder intact.
Result<void>
FileOperationHistoryFileSystem::restoreDiscardedItem(const FileOperationService::TrashResult& discarded,
                                                     const QString& url) {
    const std::optional<FileIdentity> item = readIdentity(discarded.destinationURL);
    if (!item)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, discarded.destinationURL));
    const std::optional<FileIdentity> parent = readIdentity(PathCodec::parent(url));
    if (!parent)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, PathCodec::parent(url)));
    if (Result<void> moved = transferItem(discarded.destinationURL, url, item->device == parent->device);
        !moved)
        return moved;
    if (discarded.usesRecoveryStorage) {
        // The storage keeps one folder per item; the emptied one would otherwise wait for the purge.
        (void)FileSystemCalls::removeEmptyFolder(PathCodec::parent(discarded.destinationURL));
        return {};
    }
    return Trash::removeInfoOf(discarded.destinationURL);
}

// Renames a group whose names may overlap. Swapping a and b works because each item first goes to
// a work name and only then to its destination. `identities` must match `transfers` index by
// index; the result keeps the same order.
HistoryResult<QList<FileIdentity>>
FileOperationHistoryFileSystem::renameExpectedItemsAtomically(const QList<FileOperationTransfer>& transfers,
                                                              const QList<FileIdentity>& identities,
                                                              const QString& action) {
    // Standardized like the destinations below, so that two spellings of one path are recognised
    // as the same place.
    QSet<QString> sources;
    for (const FileOperationTransfer& transfer : transfers)
        sources.insert(PathCodec::standardize(transfer.sourceURL));
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        const FileOperationTransfer& transfer = transfers.at(i);
        const auto current = itemIdentity(transfer.sourceURL, action);
        if (!current)
            return std::unexpected(current.error());
        if (!*current)
            return historyRefusal(Kind::itemMissing, transfer.sourceURL);
        if (!(*current)->isSameItem(identities.at(i)))
            return historyRefusal(Kind::itemChanged, transfer.sourceURL);
        errno = 0;
        const std::optional<FileIdentity> occupant = readIdentity(transfer.destinationURL);
        if (!occupant && !isMissingErrno(errno))
            return historyOperationFailed(action, transfer.destinationURL, errnoText(errno));
        // A destination may be free, may belong to a source of this group that is about to move
        // away, or may be the item itself under another letter case. Anything else there is a
        // foreign item and refuses the whole group before the first rename.
        if (occupant && !sources.contains(PathCodec::standardize(transfer.destinationURL)) &&
            !occupant->isSameItem(identities.at(i)))
            return historyRefusal(Kind::locationOccupied, transfer.destinationURL);
    }

    // One recorded plan: a process that dies half-way leaves nothing under a name recovery does not know.
    QList<RenamePlanStep> steps;
    for (const FileOperationTransfer& transfer : transfers)
        steps.append({transfer.sourceURL, RenamePlan::workPath(transfer.sourceURL, u".sorvandel-history-"_s),
                      transfer.destinationURL});
    RenamePlan plan(steps, renameCall());
    if (const auto done = plan.run(); !done) {
        // The plan can report a negative step, which has no transfer of its own; the first item
        // then stands for the group, so the index stays valid.
        const qsizetype at = std::max<qsizetype>(done.error().step, 0);
        const QString& item = transfers.at(at).sourceURL;
        FileOperationHistoryFailure reported = Error::operationFailed(
            action, item,
            OperationPaths::namingUserItem(done.error().error, {steps.at(at).work}, item).description);
        // Items that could not go back leave the disk other than any entry says.
        reported.discardHistory = !done.error().stranded.isEmpty();
        return std::unexpected(reported);
    }
    QList<FileIdentity> result;
    for (const FileOperationTransfer& transfer : transfers) {
        // readIdentity is called directly here, so errno is reset by hand; its value decides below
        // between a missing item and a failed lookup.
        errno = 0;
        const std::optional<FileIdentity> identity = readIdentity(transfer.destinationURL);
        if (identity) {
            result.append(*identity);
            continue;
        }
        // The renames are done, but the history can no longer follow the item.
        FileOperationHistoryFailure reported =
            isMissingErrno(errno) ? Error::make(Kind::itemMissing, transfer.destinationURL)
                                  : Error::operationFailed(action, transfer.destinationURL, errnoText(errno));
        reported.discardHistory = true;
        return std::unexpected(reported);
    }
    return result;
}

// Used by the rename plan of renameExpectedItemsAtomically only. transferItem calls
// FileSystemCalls::renameNoReplace itself, so assigning another call here does not alter moves.
FileOperationHistoryFileSystem::RenameCall& FileOperationHistoryFileSystem::renameCall() {
    static RenameCall call = &FileSystemCalls::renameNoReplace;
    return call;
}

// Deletes what trash entries keep in recovery storage. Such an entry cannot be undone afterwards,
// so it must be one the history no longer offers. Failures are ignored and the loop goes on with
// the next item.
void FileOperationHistoryFileSystem::cleanupRecoveryStorage(const QList<FileOperationHistoryEntry>& entries) {
    for (const FileOperationHistoryEntry& entry : entries) {
        if (entry.operation.kind != FileOperationHistoryOperation::Kind::trash)
            continue;
        for (const QString& url : entry.operation.recoveryURLs) {
            // Only inside the storage: an entry's place is never another item's.
            if (OperationPaths::existsNoFollow(url))
                (void)RecoveryStorage::removeInside(url);
            // Looked at even when the item was already gone, as its folder may have been left
            // behind. A folder with other contents, or one that cannot be read, stays.
            const QString parent = PathCodec::parent(url);
            const auto names = DirectoryEntries::names(parent);
            if (names && names->empty())
                (void)FileSystemCalls::removeEmptyFolder(parent);
        }
    }
}

// Turns both ends into local paths. One unsupported URL refuses the whole list, while a pair whose
// ends are equal is dropped: /a to /b and /c to /c leave one transfer. Lists matched by index must
// therefore be built from the result, which may also be empty.
HistoryResult<QList<FileOperationTransfer>>
FileOperationHistoryFileSystem::normalizedTransfers(const QList<FileOperationTransfer>& transfers) {
    QList<FileOperationTransfer> result;
    for (const FileOperationTransfer& transfer : transfers) {
        const std::optional<QString> source = Location::localPath(transfer.sourceURL);
        if (!source)
            return historyRefusal(Kind::unsupportedURL, transfer.sourceURL);
        const std::optional<QString> destination = Location::localPath(transfer.destinationURL);
        if (!destination)
            return historyRefusal(Kind::unsupportedURL, transfer.destinationURL);
        if (*source != *destination)
            result.append({*source, *destination});
    }
    return result;
}

// Moves a group and, when one item fails, tries to put back those already moved. `leftInPlace`
// names folders that stayed behind: as a destination such a folder takes its entries back by a
// merge, as a source it may keep what the copy leaves out.
HistoryResult<QList<FileIdentity>>
FileOperationHistoryFileSystem::moveExpectedItems(const QList<FileOperationTransfer>& transfers,
                                                  const QList<FileIdentity>& identities,
                                                  const QString& action, const QSet<QString>& leftInPlace) {
    const auto checked = checkGroupMove(transfers, identities, action, leftInPlace);
    if (!checked)
        return std::unexpected(checked.error());
    const QList<bool>& sameFileSystem = *checked;

    // Starts as the old identities and takes the new one after each successful move, so the result
    // has one identity per transfer in the given order.
    QList<FileIdentity> moved = identities;
    // Transfers 0 to movedCount - 1 are the ones to take back. If the third of three cannot be
    // moved, the count is 2 and the way back visits indexes 1 and 0.
    qsizetype movedCount = 0;
    std::optional<FileOperationHistoryFailure> stop;
    // Items whose source could be removed only in part: the complete item stands at `destinationURL`
    // and what could not be removed stays at `sourceURL`.
    QList<FileOperationTransfer> split;
    for (qsizetype i = 0; i < transfers.size() && !stop; ++i) {
        const FileOperationTransfer& transfer = transfers.at(i);
        bool keptCopy = false;
        const bool mergesBack = leftInPlace.contains(transfer.destinationURL);
        if (Result<void> done =
                mergesBack
                    ? mergeFolderInto(transfer.sourceURL, transfer.destinationURL, sameFileSystem.at(i))
                    : transferItem(transfer.sourceURL, transfer.destinationURL, sameFileSystem.at(i),
                                   &keptCopy, leftInPlace.contains(transfer.sourceURL));
            !done) {
            stop = Error::operationFailed(action, transfer.sourceURL, done.error().description);
            if (keptCopy)
                split.append(transfer);
            break;
        }
        // Counted before the identity is checked: the item has already moved, so it must be taken
        // back even if that check stops the group.
        ++movedCount;
        // The same item is demanded only after a plain rename. A copy has a new inode, and after a
        // merge the destination is the folder that had stayed, with an identity of its own.
        const auto identity = itemIdentity(transfer.destinationURL, action);
        if (!identity)
            stop = identity.error();
        else if (!*identity)
            stop = Error::make(Kind::itemMissing, transfer.destinationURL);
        else if (sameFileSystem.at(i) && !mergesBack && !(*identity)->isSameItem(identities.at(i)))
            stop = Error::make(Kind::itemChanged, transfer.destinationURL);
        else
            moved[i] = **identity;
    }
    if (!stop)
        return moved;

    QList<qsizetype> stranded;
    // The last move is undone first, so each step back finds the disk as its own move left it.
    for (qsizetype i = movedCount - 1; i >= 0; --i) {
        bool keptCopy = false;
        // A merge is not taken back: the entries stand whole in the folder they came from.
        if (leftInPlace.contains(transfers.at(i).destinationURL))
            continue;
        if (!transferItem(transfers.at(i).destinationURL, transfers.at(i).sourceURL, sameFileSystem.at(i),
                          &keptCopy, leftInPlace.contains(transfers.at(i).sourceURL))) {
            // On the way back the roles are reversed: the complete item is at the original source
            // and the remnants are at the destination. The pair is stored turned round, as the
            // message below takes `destinationURL` for the complete one.
            if (keptCopy)
                split.append({transfers.at(i).destinationURL, transfers.at(i).sourceURL});
            else
                stranded.append(i);
        }
    }
    // When the last item moved but failed its identity check, `movedCount` equals the number of
    // transfers. The bound then keeps the index valid: 3 of 3 gives index 2.
    const QString item = transfers.at(std::min(movedCount, transfers.size() - 1)).sourceURL;
    if (!stranded.isEmpty() || !split.isEmpty()) {
        FileOperationHistoryPartialFailure partial;
        partial.action = action;
        partial.item = item;
        QStringList names;
        for (const qsizetype i : stranded)
            names.append(PathCodec::fileName(transfers.at(i).destinationURL));
        // The description of an operationFailed error already contains action and item, which the
        // partial failure adds again, so only the bare reason is taken from it. Other kinds have
        // no reason and give their full sentence.
        const QString stopText = stop->error() && stop->error()->kind == Kind::operationFailed
                                     ? stop->error()->reason
                                     : stop->errorDescription();
        partial.reason = stopText;
        if (!names.isEmpty())
            partial.reason += u" 一部の項目を元の場所へ戻せませんでした: "_s + names.join(u", "_s);
        for (const FileOperationTransfer& parts : std::as_const(split))
            partial.reason += u" 完全な項目は "_s + parts.destinationURL + u" にあり、"_s + parts.sourceURL +
                              u" には削除できなかった一部が残っています。"_s;
        // Open tabs follow these folders, so each must still be the item identified after its
        // move; one that was replaced or cannot be read is left out, and tabs do not follow it to
        // the wrong place.
        for (const qsizetype i : stranded) {
            if (!identities.at(i).isDirectory)
                continue;
            errno = 0;
            const auto now = itemIdentity(transfers.at(i).destinationURL, action);
            if (now && *now && (*now)->isSameItem(moved.at(i)))
                partial.directoryRelocations.append(transfers.at(i));
        }
        return std::unexpected(FileOperationHistoryFailure(partial, true));
    }
    // Discards the history even when nothing is stranded: merged entries are not taken back, and
    // an item copied to another file system and back has a new inode that the recorded identities
    // do not know.
    FileOperationHistoryFailure reported = *stop;
    reported.discardHistory = true;
    return std::unexpected(reported);
}

// Looks at the whole group before anything moves and returns, for each transfer, whether a rename
// will do. An occupied destination is refused even if its occupant is another source of the group,
// unlike in renameExpectedItemsAtomically: a to b together with b to c does not pass.
HistoryResult<QList<bool>>
FileOperationHistoryFileSystem::checkGroupMove(const QList<FileOperationTransfer>& transfers,
                                               const QList<FileIdentity>& identities, const QString& action,
                                               const QSet<QString>& leftInPlace) {
    QList<bool> sameFileSystem;
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        const FileOperationTransfer& transfer = transfers.at(i);
        if (auto valid = validateExpectedItem(transfer.sourceURL, identities.at(i), action); !valid)
            return std::unexpected(valid.error());
        if (auto outside = validateNotInsideItself(transfer.sourceURL, transfer.destinationURL); !outside)
            return std::unexpected(outside.error());
        const auto occupant = itemIdentity(transfer.destinationURL, action);
        if (!occupant)
            return std::unexpected(occupant.error());
        if (leftInPlace.contains(transfer.destinationURL)) {
            // The folder that stayed takes the entries back beside what it kept: it stands, and none of
            // their names is taken there.
            if (!*occupant || !(*occupant)->isDirectory)
                return historyRefusal(Kind::itemMissing, transfer.destinationURL);
            // mergeFolderInto makes the same comparison, but by then earlier transfers of the
            // group may have moved. Found here, a clash costs nothing.
            const auto names = DirectoryEntries::names(transfer.sourceURL);
            if (!names)
                return historyOperationFailed(action, transfer.sourceURL, errnoText(names.error().posixCode));
            for (const QByteArray& name : *names) {
                const QString taken = PathCodec::join(transfer.destinationURL, PathCodec::decode(name));
                if (OperationPaths::existsNoFollow(taken))
                    return historyRefusal(Kind::locationOccupied, taken);
            }
        } else if (*occupant) {
            return historyRefusal(Kind::locationOccupied, transfer.destinationURL);
        }
        const QString parent = PathCodec::parent(transfer.destinationURL);
        const auto parentIdentity = itemIdentity(parent, action);
        if (!parentIdentity)
            return std::unexpected(parentIdentity.error());
        if (!*parentIdentity)
            return historyRefusal(Kind::itemMissing, parent);
        // Appended once per transfer that passed, so the flags line up with `transfers` by index.
        sameFileSystem.append(identities.at(i).device == (*parentIdentity)->device);
    }
    return sameFileSystem;
}

} // namespace sorvandel
