#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <sys/stat.h>

#include "operations/FileCopyEngine.h"
#include "operations/FileOperationHistoryEntry.h"
#include "operations/FileOperationService.h"
#include "platform/AppError.h"

namespace sorvandel {

// The history's side of the file system: identities and snapshots of the items an entry names, the
// checks that the disk still holds them, and moves and removals of exactly those items. Synchronous;
// every function blocks on the file system and runs off the main thread during an undo or redo.
namespace FileOperationHistoryFileSystem {

HistoryResult<std::optional<FileIdentity>> itemIdentity(const QString& url, const QString& action);
// The lstat (through statx, for the birth time) that identities are read with: 0 or -1 with errno.
// Replaceable so that tests can watch where identities are read (set before the history is used,
// restored afterwards, never while a recording, undo or redo runs).
using IdentityStatCall = int (*)(const char* path, struct statx* status);
IdentityStatCall& identityStatCall();
HistoryResult<void> validateExpectedItem(const QString& url, const FileIdentity& identity,
                                         const QString& action);
HistoryResult<FileTreeSnapshot> treeSnapshot(const QString& url, const QString& action);
HistoryResult<void> validateSnapshots(const QList<FileTreeSnapshot>& snapshots, const QList<QString>& urls,
                                      const QString& action);
HistoryResult<bool> isDirectoryEmpty(const QString& url);
// Moves on one file system, else copies and removes the source (hidden first, see MovedSourceRemoval).
// When the source cannot be removed, the copy goes again only while the source is still whole;
// otherwise the copy is the one complete item and stays at `to`, which `keptCopy` (when given) reports.
// Where `leavesInPlace`, special files inside a folder that no copy can make stay where they are, in
// the source's folder, which then stays.
Result<void> transferItem(const QString& from, const QString& to, bool onSameFileSystem,
                          bool* keptCopy = nullptr, bool leavesInPlace = false);
// Moves the entries of the folder `from` into the existing folder `to` (never replacing anything: a name
// taken there fails before anything moves), then removes `from` once empty: the undo of a move that left
// its source's folder in place.
Result<void> mergeFolderInto(const QString& from, const QString& to, bool onSameFileSystem);
// Copies an item tree to the free location `to` without following links, keeping modes, times,
// extended attributes and ACLs. The copy is written under a hidden partial name beside `to` and renamed
// into place once whole and on the device: nothing incomplete ever stands at `to`. `made`, when given,
// receives the copy's status, by which removeCopy() takes it back; `copied`, when given, every entry copied.
// With `leftOut`, special files inside a folder are left out and listed there instead of failing the copy.
// `madeEntries`, when given, receives the entries the copy made (FileCopyOutputs::made), by which
// MadeItemRemoval takes it back entry by entry. The copy stays owner-only until it stands at `to`.
Result<void> copyItem(const QString& from, const QString& to, struct stat* made = nullptr,
                      CopiedEntries* copied = nullptr, QStringList* leftOut = nullptr,
                      CopiedEntries* madeEntries = nullptr);
// Takes back a copy that copyItem() made at `path` when it still stands there (`made` its status), as far
// as the entries it made go (`madeEntries`), each unchanged (MadeItemRemoval): anyone who may write the
// placed copy can have moved an item into it. Whatever else it holds goes beside it, under its own name
// or a free one, and those places are appended to `releasedTo`; anything else under that name is left
// alone.
Result<void> removeCopy(const QString& path, const struct stat& made, const CopiedEntries& madeEntries,
                        QStringList* releasedTo);
// The copy engine of undo and redo: the default one. Replaceable so that tests can watch or fail its
// calls (set before an undo runs, restored afterwards, never while one runs).
FileCopyEngine& copyEngine();
// Refuses (insideItself) a move of a folder to a place inside that folder.
HistoryResult<void> validateNotInsideItself(const QString& from, const QString& to);
HistoryResult<FileIdentity> moveExpectedItem(const QString& from, const QString& to,
                                             const FileIdentity& identity, const QString& action);
HistoryResult<void> removeEmptyDirectory(const QString& url);
// Takes a file the history created away through the trash chain (never by unlinking it).
HistoryResult<void> removeFile(const QString& url);
// Takes an item the history made (a copy, a new file) away through the trash chain: trash, else
// recoverable deletion, and returns where it went. The item may have been edited since or be the
// last copy of its original, so it is never unlinked.
HistoryResult<FileOperationService::TrashResult> discardCreatedItem(const QString& url,
                                                                    const QString& action);
// Brings an item that discardCreatedItem took away back to `url` (a free place): its trash record
// or its emptied storage folder goes with it.
Result<void> restoreDiscardedItem(const FileOperationService::TrashResult& discarded, const QString& url);
// The trash chain through which created items are taken away: the default service. Replaceable so
// that tests can stand for a volume without a usable trash (set before an undo runs, restored
// afterwards, never while one runs).
FileOperationService& discardService();
// Renames the items of a batch rename as one recorded plan (see RenamePlan) once each still has its
// recorded identity and no new name is taken by another item; on a failure every item goes back.
HistoryResult<QList<FileIdentity>>
renameExpectedItemsAtomically(const QList<FileOperationTransfer>& transfers,
                              const QList<FileIdentity>& identities, const QString& action);
// The no-replace rename that batch renames are undone and redone with. Replaceable so that tests can
// watch or fail its calls (set before an undo runs, restored afterwards, never while one runs).
using RenameCall = Result<void> (*)(const QString& from, const QString& to);
RenameCall& renameCall();
// Deletes the recoverable-deletion storage that the entries' trash operations still hold.
void cleanupRecoveryStorage(const QList<FileOperationHistoryEntry>& entries);
// The transfers with standardized paths; transfers onto themselves are dropped.
HistoryResult<QList<FileOperationTransfer>>
normalizedTransfers(const QList<FileOperationTransfer>& transfers);
// The checks of a group move, before anything moves: every source holds its expected item, every
// destination is free and its folder exists. A destination in `leftInPlace` is a folder that stayed in
// place (see FileOperationHistoryEntry::sourcesLeftInPlace): it stands, and none of the source's entries'
// names is taken in it. Returns, per transfer, whether it stays on one file system.
HistoryResult<QList<bool>> checkGroupMove(const QList<FileOperationTransfer>& transfers,
                                          const QList<FileIdentity>& identities, const QString& action,
                                          const QSet<QString>& leftInPlace = {});
// Moves each item that still has its recorded identity; on a failure the items moved so far go back.
// `leftInPlace` names the folders that stayed in place: a transfer into one merges the moved entries back
// into it (mergeFolderInto()), a transfer out of one leaves in it what no copy can make.
HistoryResult<QList<FileIdentity>> moveExpectedItems(const QList<FileOperationTransfer>& transfers,
                                                     const QList<FileIdentity>& identities,
                                                     const QString& action,
                                                     const QSet<QString>& leftInPlace = {});

} // namespace FileOperationHistoryFileSystem

} // namespace sorvandel
