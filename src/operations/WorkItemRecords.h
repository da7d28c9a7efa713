#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <sys/stat.h>

#include "platform/AppError.h"

namespace sorvandel {

// What the program made beside the user's items, by identity: a name is not one. Anyone who may write a
// folder can rename an item of the user's to a work name (a partial copy's, a work folder's, a backup's)
// or swap one in under it, so a work item is removed only when the identity recorded on making it (the
// volume's key, the inode and the kind) is the opened item's.
//
// Items that can outlive the process (partial copies, archive and extraction work folders, the private
// folders removals make, journals' temporary files) are recorded persistently, in one record file per process
// in the private state folder work-items (PrivateState): a line appended before any of the item's contents is
// written, and a line striking it once it is gone or has become the user's item. A kill keeps what was
// written, so the lines need no flush of their own; a record lost to a power cut only leaves the item
// unrecorded, which is never removed and shows as a hidden item. The user's items the program removes on the
// user's word (a replacement's backup) are recorded the same way, as adopted.
//
// Thread-safe; the calls that take a path block on the file system.
namespace WorkItemRecords {

// Records an item this process has just made (its lstat), persistently and in memory. A record that
// cannot be written is logged: the item is then removed only by this process.
void recordMade(const struct stat& status);
// Records an item of the user's that this process will remove on the user's word (a replaced item,
// kept as the backup), persistently and in memory: removed only while it is that item, and, by this
// process, only while no read-only folder inside it stops the removal.
void recordAdopted(const struct stat& status);
// The same for the item at `path` (lstat); fails when it cannot be examined.
Result<void> recordMadeAt(const QString& path);
// Strikes the record of an item that has become the user's (a copy moved into place) or is gone.
void release(const struct stat& status);
void releaseAt(const QString& path);

// Strikes every record of an item with this status, this process's and those that processes now gone
// left (an item recovery has settled).
void forget(const struct stat& status);

// Whether an item with this status was recorded, by this process or by any earlier one of this user.
bool isRecorded(const struct stat& status);

// Every identity recorded by this process or an earlier one, read once: for a caller that asks about
// many items (a listing).
class Snapshot {
public:
    Snapshot();
    bool contains(const struct stat& status) const;

private:
    QSet<QByteArray> m_keys;
};

// Removes the work item at `path` when it is a recorded one (FileSystemCalls::removeVerifiedWorkItem),
// then strikes its record; an unrecorded item is left alone and the call fails
// (FileSystemCalls::isNotOurItem).
Result<void> remove(const QString& path);

// Removes the work item at `path` when `isOurs` accepts its status (an identity recorded elsewhere, as
// a journal records a backup's), the same way as remove(); folders inside are given owner access first
// when `opensUpFolders`. The entries `kept` (paths relative to the item, each beginning with "/") stay,
// and the item with them goes back under its name (FileSystemCalls::WorkItemCheck::kept).
Result<void> removeIf(const QString& path, const std::function<bool(const struct stat& status)>& isOurs,
                      bool opensUpFolders = true, const QList<QByteArray>& kept = {});

// Whether the item at `path` is a private folder that a removal of this process made and has done
// with, but could not remove: one that no removal is using any more.
bool isIdleRemovalFolderOfThisProcess(const QString& path);

// Settles the private folder at `path` that a killed removal left (FileSystemCalls::settleRemovalFolder)
// when the folder opened is a recorded one; an unrecorded one is left alone and the call fails
// (FileSystemCalls::isNotOurItem). The records of the items it removed are struck.
Result<void> settleRemovalFolder(const QString& path);

} // namespace WorkItemRecords

} // namespace sorvandel
