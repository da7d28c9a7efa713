#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <type_traits>

#include "platform/AppError.h"
#include "platform/UniqueFd.h"

namespace sorvandel {

// Safe forms of the file-system changes the program makes. Paths are absolute; names are native bytes
// through PathCodec. Nothing here follows a symbolic link that it did not ask to follow. Thread-safe.
namespace FileSystemCalls {

// Renames `from` to `to` where both name one item: only the letter case differs, on a volume that ignores
// it (rename(2), which RENAME_NOREPLACE would refuse there). Looks right before the call that `to` is the
// very item at `from` (device and inode, never following a link) and fails with EEXIST otherwise: another
// item is never replaced on purpose. 0, or -1 with errno set, as rename(2).
int renameToSameItem(const char* from, const char* to);

// Renames the entry `from` of the open `folder` over its entry `to`, replacing it (renameat(2)): for the
// program's own state folders alone (PrivateState: this user's, writable by no one else), where no one
// can put an item of the user's under either name. A folder of another owner is refused (EPERM). 0, or
// -1 with errno set, as renameat(2).
int replaceInStateFolder(int folder, const char* from, const char* to);

// Renames without ever replacing what stands at `to` (renameat2 RENAME_NOREPLACE). Where the file
// system lacks the flag (NFS, many FUSE mounts), a file is linked and then unlinked; a folder, and a file
// where the file system has no hard links either (FAT and exFAT through FUSE), is renamed with rename(2)
// once lstat found nothing at `to` (an item that appears meanwhile may be replaced: a folder only when
// empty, as rename(2) refuses a non-empty one). Errors map errno for writing, with `to` as the path for
// EEXIST.
Result<void> renameNoReplace(const QString& from, const QString& to);

// As renameNoReplace() for the entry `from` of the open folder `fromFolder` and the name `to` in the open
// folder `toFolder`: for a caller that acts on folders it opened and judged, never by path again. 0, or -1
// with errno set (EEXIST when something stands at `to`).
int renameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to);

// The permission to remove an item tree by its name. A name is not an identity: in a folder others may
// write, anyone can swap an item of the user's in under the name of something the program made. So only
// the units that remove what the user chose may make one: the trash's emptying (TrashEmptying.cpp) and
// the recovery storage of the user's recoverable deletions (RecoveryStorage.cpp). Every other removal goes
// through the identity-checked removal below. What holds them to it is the check over the built objects
// (scripts/check-removals): issue(), the permit's moves and the removals that take one are functions
// defined in this unit, so every other unit that makes, passes on or uses a permit names one of their
// symbols, and the check refuses any symbol naming this type in the program's code outside those two
// units. Tests make theirs through the same issue() (tests/support/TreeRemoval.h). A permit cannot be
// copied, and is not trivially copyable, so that no unit makes one from bytes either.
class TreeRemovalPermit {
public:
    static TreeRemovalPermit issue();
    TreeRemovalPermit(TreeRemovalPermit&& other) noexcept;
    TreeRemovalPermit(const TreeRemovalPermit&) = delete;
    TreeRemovalPermit& operator=(const TreeRemovalPermit&) = delete;
    TreeRemovalPermit& operator=(TreeRemovalPermit&&) = delete;
    ~TreeRemovalPermit() = default;

private:
    TreeRemovalPermit();
};
static_assert(!std::is_trivially_copyable_v<TreeRemovalPermit>);

// Removes an item and, for a folder, everything below it, without following symbolic links (a link is
// removed, never what it points to), and without ever entering another mounted volume: a mount point
// inside the tree is left untouched and reported as the error. A missing item is an error (ENOENT).
// The error's text says that the item could not be removed.
Result<void> removeItem(const QString& path, TreeRemovalPermit permit);

// Removes an item of the recovery storage (never one beside the user's items) like
// removeItem, but first gives the owner full access to each folder inside it, so that folders copied
// read-only into it never keep it from going.
Result<void> removeRecoveryStorageItem(const QString& path, TreeRemovalPermit permit);

// How a removal of a work item tells the program's own item: the item's status (lstat, never
// following a link) and its native name in the open folder that holds it, so a check may open it too.
struct WorkItemCheck {
    // Whether the item is the one the program made (its recorded identity).
    std::function<bool(int folder, const QByteArray& name, const struct stat& status)> vouchesFor;
    // Whether folders inside an accepted item are given owner access before they are emptied: only in
    // what the program itself wrote (copies may hold read-only folders), never in an item of the user's
    // that it removes on the user's word (a replaced item), whose read-only folders stop the removal.
    bool opensUpFolders = true;
    // Records the intent to make the removal folder `name` in the open `folder`, before it is made.
    std::function<void(int folder, const QByteArray& name)> makingRemovalFolder;
    // Records the removal folder a removal makes (called with its status, before anything moves in).
    std::function<void(const struct stat& status)> madeRemovalFolder;
    // Called once the removal folder is gone.
    std::function<void(const struct stat& status)> removedRemovalFolder;
    // Entries inside an accepted item that stay (paths relative to the item, each beginning with "/"):
    // the item goes back under its name holding them and the folders on their way, and the removal
    // succeeds.
    QList<QByteArray> kept;
    // When set, only the entries inside an accepted item (paths relative to it, each beginning with "/")
    // that it accepts, by their status (lstat) as the removal meets them below the opened folders, are
    // removed; every other entry stays, with the folders on its way, as `kept` entries do. A folder it
    // refuses is not entered. The entry is given as the open folder holding it and its native name, so
    // that the check may examine it further (its birth time) on that descriptor; an empty name stands for
    // `folder` itself, a folder just opened to be entered.
    std::function<bool(int folder, const QByteArray& name, const QByteArray& relative,
                       const struct stat& status)>
        mayRemoveEntry;
};

// Removes the empty folder at `path` (never a tree: a folder that holds anything stays, ENOTEMPTY), or
// the file `name` of the open `folder` (never a folder). The only single-entry removals outside this
// unit: every other removal of the program goes through the functions here.
Result<void> removeEmptyFolder(const QString& path);
// Removes one entry as unlinkat(2) does: a file, or with AT_REMOVEDIR an empty folder, never a tree; 0, or
// -1 with errno set. `path` is relative to `folder` (or absolute, or AT_FDCWD's).
int unlinkEntry(int folder, const char* path, int flags = 0);

// The name prefix of the removal folders (".sorvandel-removal-"); the process id, "-"
// and a UUID follow.
QString removalFolderPrefix();

// Removes a work item that stands beside the user's items (a partial copy, a work folder, a backup)
// only when it is the program's own. A name is no identity: anyone who may write the folder can rename
// an item of the user's to a work name, or swap one in under it at any moment. So the item is checked,
// then moved by name (RENAME_NOREPLACE; a plain rename where the file system lacks the flag, as nothing can
// stand there) into a fresh removal folder made beside it (removalFolderPrefix(), mode 0700: no one else
// can enter it or change what is inside), checked again there, and removed below
// that folder's descriptor (folders inside given owner access first, as the check says); then the
// removal folder goes. On a volume whose mount fixes every mode (0777 whatever is asked), the folder
// cannot be closed to others: the removal then relies on the identity checked there, below the opened
// folder, as everywhere. What a check refuses is never changed: before the
// move it stays where it is; after it, it goes back under its name (never replacing anything). Either
// fails with a notOurItem error (a swapped-in item left under the removal folder, when its name was
// taken meanwhile, is named in the error). A kill on the way leaves the removal folder, which
// settleRemovalFolder() clears. No removal crosses into another volume.
Result<void> removeVerifiedWorkItem(const QString& path, const WorkItemCheck& check);
// The same for the item `name` of the open folder `parent` (at `parentPath`, for errors and the removal
// folder's path): every step acts below that descriptor, never by the folder's path, so a folder exchanged
// for another by path meanwhile is never the one acted on.
Result<void> removeVerifiedWorkItemAt(const UniqueFd& parent, const QString& parentPath,
                                      const QByteArray& name, const WorkItemCheck& check);

// Whether a removal refused an item as not the program's own (the item was left alone).
bool isNotOurItem(const AppError& error);
// The error of a removal that left the item at `path` alone as not the program's own.
AppError notOurItem(const QString& path);

// Settles the removal folder a killed removal left as the entry `name` (which begins with
// removalFolderPrefix()) of the open folder `parent` (at `parentPath`, for errors); the recovery that opened
// and judged `parent` acts only below it. The folder is opened once, without following a link, and acted on
// only through that descriptor, and only while it is a removal folder as removals make them (this user's,
// writable by no one else; on a volume whose type fixes modes, where no folder can be closed to others, the
// user's as a removal judges the folder it makes there: owned by this user or by the owner the mount gives
// every item) that `vouchesForFolder` accepts (its recorded identity: the item `name` in the
// open `parent`, with the status of the descriptor opened, so a folder swapped in under the name after the
// opening is refused); otherwise nothing is touched and the call fails with a notOurItem error. Every entry
// the check accepts is removed, every other goes back beside the folder under its own name (never replacing
// anything), then the folder goes, while the folder under its name is still the one opened. Fails, leaving
// what could not be settled, when anything stays.
Result<void> settleRemovalFolder(const UniqueFd& parent, const QString& parentPath, const QByteArray& name,
                                 const WorkItemCheck& check,
                                 const std::function<bool(int parent, const QByteArray& name,
                                                          const struct stat& status)>& vouchesForFolder);

// The system calls the functions above make: the real ones by default; tests replace them to inject
// failures (set before the calls they concern and restored afterwards, never while one runs).
struct SystemCalls {
    std::function<int(int dirfd, const char* name, int flags)> unlinkAt;
    std::function<int(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags)>
        renameAt2;
    std::function<int(const char* path, struct statvfs* buffer)> statVfs;
    std::function<int(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags)>
        linkAt;
    // How a removal folder is examined and closed to others (fstat, fchmod): tests present a
    // volume whose mount fixes every mode at 0777 (exFAT with umask=000, NTFS through ntfs-3g).
    std::function<int(int fd, struct stat* status)> statDescriptor;
    std::function<int(int fd, mode_t mode)> changeMode;
    // How the type of the volume holding a removal folder is examined (fstatfs): tests present a FAT,
    // exFAT or NTFS volume, whose type fixes modes.
    std::function<int(int fd, struct statfs* status)> statFileSystem;
};
SystemCalls& systemCalls();

// Whether the item at `path` lies on a volume mounted read-only (a read-only mount or bind mount):
// nothing can be made, renamed or removed there. False when the volume cannot be asked.
bool isOnReadOnlyVolume(const QString& path);

// Flushes a file or folder to the device (fsync on a read-only descriptor).
Result<void> syncPath(const QString& path);
// Flushes the whole file system holding a folder to the device (syncfs): the data and names of every
// file written there so far, in one call.
Result<void> syncFileSystem(const QString& folder);

// A fresh temporary name beside `path` for writeFileAtomically(): "." + the name + ".tmp-" + a UUID,
// shortened to a legal name.
QString temporaryPathFor(const QString& path);

// Writes `contents` to `path` through a fresh temporary name in the same folder (owner-only, O_EXCL),
// fsyncs it, renames it over `path` and fsyncs the folder: a reader sees the old or the new content.
// The temporary file is `temporary` (an absolute path in that folder) when given, else
// temporaryPathFor(path). `madeTemporary`, when given, is told the temporary file's status the moment it
// exists, before anything is written into it. With `mayReplace`, the file goes in place only over nothing
// or over an item that `mayReplace` accepts (the file a former write made, say), never over another that
// someone swapped in under the name: the two are exchanged in one step (RENAME_EXCHANGE) and the item that
// came out is judged under the temporary name: accepted, it is left there for the caller to remove (through
// the identity-checked removal); refused, it is exchanged back and the write fails (isNotOurItem). Where
// the file system cannot exchange, the item is judged and then replaced (a window of two calls).
Result<void> writeFileAtomically(const QString& path, const QByteArray& contents,
                                 const QString& temporary = {},
                                 const std::function<void(const struct stat& status)>& madeTemporary = {},
                                 const std::function<bool(const struct stat& status)>& mayReplace = {});

// Creates a folder and any missing parent folders (`mode`, 0777 by default, before the umask), like
// `mkdir -p`: an existing folder, or a link to one, is fine; anything else in the way is an error with its
// path.
Result<void> makePath(const QString& path, mode_t mode = 0777);

// Whether the path names a folder, following symbolic links; false when it cannot be examined.
bool isFolder(const QString& path);

// Opens a regular file for reading, following symbolic links, without blocking on a FIFO or a device:
// anything but a regular file is refused (EINVAL). The caller owns the descriptor.
Result<UniqueFd> openRegularFile(const QString& path);

// Reads at most `maxBytes` from the start of a regular file (see openRegularFile).
Result<QByteArray> readFileStart(const QString& path, qint64 maxBytes);

// Reads a whole regular file of at most `maxSize` bytes without following a final symbolic link and
// without waiting on a pipe: anything else is refused (EINVAL), as is a larger file (EFBIG).
Result<QByteArray> readSmallFile(const QString& path, qint64 maxSize);

// As readSmallFile() for the entry `name` of the opened folder `folder`; `path` names the file in errors.
Result<QByteArray> readSmallFileAt(int folder, const QByteArray& name, qint64 maxSize, const QString& path);

} // namespace FileSystemCalls

} // namespace sorvandel
