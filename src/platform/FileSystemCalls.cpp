#include "FileSystemCalls.h"

#include <QSet>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "platform/DirectoryEntries.h"
#include "platform/FileSystemMagic.h"
#include "platform/FolderDescent.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/PosixErrorReason.h"
#include "platform/UniqueFd.h"

namespace sorvandel::FileSystemCalls {

namespace {

int renameat2Call(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags) {
    return systemCalls().renameAt2(olddirfd, oldpath, newdirfd, newpath, flags);
}

AppError writeError(const QString& path) {
    return AppError::fromErrno(errno, FileAccess::Writing, path);
}

// A removal that failed: the code of a write error, so callers still tell permission errors apart, but
// a text that says the item could not be removed.
AppError removalError(int error, const QString& path) {
    AppError result = AppError::fromErrno(error, FileAccess::Writing, path);
    if (result.isCancelled())
        return result;
    result.description = QStringLiteral("“%1”を削除できませんでした。（%2）")
                             .arg(PathCodec::fileName(path), PosixErrorReason::text(error));
    return result;
}

// A removal that stopped at another volume mounted inside the tree; that volume was left untouched.
AppError mountPointError(const QString& mountPoint) {
    AppError result = AppError::posix(EBUSY, mountPoint);
    result.description =
        QStringLiteral("“%1”には別のボリュームがマウントされているため、その中身は削除しませんでした。")
            .arg(mountPoint);
    return result;
}

// One tree removal: the file system it stays on, the first mount point found inside it, and the folders
// being emptied.
struct Removal {
    explicit Removal(int top)
        : descent(top) {}

    dev_t device = 0;
    QByteArray mountPoint;     // relative to the removed item; empty when none was met
    bool makeWritable = false; // a work item of our own: read-only folders inside are opened up first
    QSet<QByteArray> kept;     // entries to leave, relative like `mountPoint`; their folders stay too
    // Entries that may go, judged by their status (see WorkItemCheck::mayRemoveEntry); every entry when
    // unset. `topLength`: the length of the removed item's own name in the relative paths.
    const std::function<bool(int folder, const QByteArray& name, const QByteArray& relative,
                             const struct stat& status)>* mayRemove = nullptr;
    qsizetype topLength = 0;
    FolderDescent descent; // below the folder holding the removed item: the folders being emptied
};

// The names in an open folder, without "." and "..", read through a descriptor of their own that is
// closed again before the names are used. nullopt with errno set.
std::optional<std::vector<QByteArray>> entryNames(int folder) {
    auto names = DirectoryEntries::namesAt(folder);
    if (!names) {
        errno = names.error().posixCode;
        return std::nullopt;
    }
    return std::move(*names);
}

// Whether the open folder is the root of a mount, or lies on another file system than the removal:
// such a folder is never entered, so a removal never empties another volume.
bool isOtherMount(int fd, const Removal& removal) {
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) != 0)
        return false;
    if ((status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
        (status.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return true;
    return makedev(status.stx_dev_major, status.stx_dev_minor) != removal.device;
}

enum class Removed { all, kept, failed };

int unlinkAt(int dirfd, const char* name, int flags) {
    return systemCalls().unlinkAt(dirfd, name, flags);
}

// Removes the entry `name` of the folder at level `parent` of the removal (see Removal::folder),
// descending into folders through O_NOFOLLOW descriptors so a link planted below never leads outside
// the tree. A folder's names are read before its entries go, and at most FolderDescent::kOpenLevels folders
// stay open, so any depth fits in a fixed number of descriptors. A mount point below (remembered in
// `removal`) and an entry to keep are skipped and the rest goes on; the folders holding them then stay.
// `failed` leaves errno set.
Removed removeAt(qsizetype parent, const QByteArray& name, const QByteArray& relative, Removal& removal,
                 int depth) {
    if (removal.kept.contains(relative))
        return Removed::kept;
    int dirfd = removal.descent.folder(parent);
    if (dirfd < 0)
        return Removed::failed;
    if (removal.mayRemove && *removal.mayRemove && depth > 0) {
        struct stat entry {};
        if (::fstatat(dirfd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return Removed::failed;
        if (!(*removal.mayRemove)(dirfd, name, relative.mid(removal.topLength), entry))
            return Removed::kept;
    }
    if (unlinkAt(dirfd, name.constData(), 0) == 0)
        return Removed::all;
    if (errno != EISDIR)
        return Removed::failed;
    if (depth > 4096) {
        errno = ELOOP;
        return Removed::failed;
    }
    struct stat status {};
    UniqueFd fd = removal.descent.open(name, status);
    if (!fd.isValid())
        return Removed::failed;
    if (isOtherMount(fd.get(), removal)) {
        if (removal.mountPoint.isEmpty())
            removal.mountPoint = relative;
        return Removed::kept;
    }
    // The folder opened is judged too: another may have been swapped in after the look above.
    if (removal.mayRemove && *removal.mayRemove && depth > 0 &&
        !(*removal.mayRemove)(fd.get(), {}, relative.mid(removal.topLength), status))
        return Removed::kept;
    if (removal.makeWritable && (status.st_mode & S_IRWXU) != S_IRWXU)
        (void)::fchmod(fd.get(), (status.st_mode & 07777) | S_IRWXU);
    const std::optional<std::vector<QByteArray>> names = entryNames(fd.get());
    if (!names)
        return Removed::failed;
    removal.descent.enter(std::move(fd), name, status);
    const qsizetype index = removal.descent.depth() - 1;
    Removed outcome = Removed::all;
    for (const QByteArray& entryName : *names) {
        const Removed below = removeAt(index, entryName, relative + '/' + entryName, removal, depth + 1);
        if (below == Removed::failed) {
            outcome = Removed::failed;
            break;
        }
        if (below == Removed::kept)
            outcome = Removed::kept; // the rest of this folder still goes
    }
    const int savedErrno = errno;
    removal.descent.leave();
    if (outcome != Removed::all) {
        errno = savedErrno;
        return outcome;
    }
    dirfd = removal.descent.folder(parent);
    if (dirfd < 0)
        return Removed::failed;
    return unlinkAt(dirfd, name.constData(), AT_REMOVEDIR) == 0 ? Removed::all : Removed::failed;
}

Result<void> removeTree(const QString& path, bool makeWritable) {
    const QString standardized = PathCodec::standardize(path);
    const QByteArray parent = PathCodec::encode(PathCodec::parent(standardized));
    const QByteArray name = PathCodec::encode(PathCodec::fileName(standardized));
    UniqueFd parentFd(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.isValid())
        return fail(removalError(errno, standardized));
    struct stat parentStatus {};
    if (::fstat(parentFd.get(), &parentStatus) != 0)
        return fail(removalError(errno, standardized));
    Removal removal(parentFd.get());
    removal.device = parentStatus.st_dev;
    removal.makeWritable = makeWritable;
    const Removed outcome = removeAt(-1, name, name, removal, 0);
    if (outcome == Removed::all)
        return {};
    const int error = errno;
    if (outcome == Removed::kept && removal.mountPoint.isEmpty())
        return {};
    if (outcome == Removed::kept)
        return fail(mountPointError(
            PathCodec::join(PathCodec::parent(standardized), PathCodec::decode(removal.mountPoint))));
    return fail(removalError(error, standardized));
}

const QString kNotOurItemService = QStringLiteral("WorkItemRemovalError");

// A work item's removal that met an item the program did not make: it was left alone, at `path`, or,
// when its name was taken meanwhile, in the removal folder at `keptAt`.
AppError notOurItemError(const QString& path, const QString& keptAt = {}) {
    const QString description =
        keptAt.isEmpty()
            ? QStringLiteral("“%1”はこのプログラムが作った作業項目ではないため、削除しませんでした。")
                  .arg(PathCodec::fileName(path))
            : QStringLiteral("“%1”はこのプログラムが作った作業項目ではないため、削除せずに“%2”に残しました。")
                  .arg(PathCodec::fileName(path), keptAt);
    AppError error = AppError::service(kNotOurItemService, 1, description, keptAt.isEmpty() ? path : keptAt);
    error.posixCode = ESTALE;
    return error;
}

// Whether an answer of renameat2 means the file system lacks the flag asked for (RENAME_NOREPLACE,
// RENAME_EXCHANGE).
bool lacksRenameFlag(int error) {
    return error == EINVAL || error == ENOSYS;
}

// Whether an answer of link means the file system has no hard links (FAT and exFAT, many FUSE file
// systems): EPERM is what link(2) documents for that, EINVAL and EOPNOTSUPP what some FUSE file systems
// give. A plain permission refusal comes back as EACCES, or again from the rename that follows.
bool lacksHardLinks(int error) {
    return error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Renames `from` to `to` (each below its open folder, or AT_FDCWD) once lstat found nothing at `to`.
// rename(2) itself refuses to replace a folder that is not empty, so at worst an item made at `to`
// between the look and the rename is replaced. errno set on failure (EEXIST when something stands there).
int renameAfterLook(int fromFolder, const char* from, int toFolder, const char* to) {
    struct stat occupant {};
    if (::fstatat(toFolder, to, &occupant, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    return ::renameat(fromFolder, from, toFolder, to);
}

// Renames without replacing where the file system lacks RENAME_NOREPLACE: a file is linked to the new
// name (a hard link never replaces) and its old name unlinked; a folder, or a file on a file system
// without hard links, is renamed after an empty look (renameAfterLook). errno set on failure; a link
// made whose old name cannot go is taken back.
int renameNoReplaceFallback(int fromFolder, const char* from, int toFolder, const char* to) {
    struct stat status {};
    if (::fstatat(fromFolder, from, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (S_ISDIR(status.st_mode))
        return renameAfterLook(fromFolder, from, toFolder, to);
    if (systemCalls().linkAt(fromFolder, from, toFolder, to, 0) != 0)
        return lacksHardLinks(errno) ? renameAfterLook(fromFolder, from, toFolder, to) : -1;
    const auto isLinked = [&status](int folder, const char* name) {
        struct stat now {};
        return ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == status.st_dev &&
               now.st_ino == status.st_ino;
    };
    // The old name goes only while it is still the file just linked. Another item someone put under it
    // meanwhile stays; the file then stands under its new name alone, which is where the rename meant it.
    if (!isLinked(fromFolder, from))
        return 0;
    if (unlinkAt(fromFolder, from, 0) != 0) {
        const int error = errno;
        if (isLinked(toFolder, to))
            (void)unlinkAt(toFolder, to, 0);
        errno = error;
        return -1;
    }
    return 0;
}

// Where a move goes: beside the user's items, where nothing may be replaced, or into a removal folder
// this removal has just made (mode 0700, empty, this user's alone), where there is nothing to replace.
enum class MoveTarget { shared, freshRemovalFolder };

// Moves `name` from one open folder to another under the same name: renameat2 with RENAME_NOREPLACE,
// or where the file system lacks it, the fallback of renameNoReplace; into a fresh removal folder a
// plain rename, as nothing can stand there. errno set on failure.
int moveNoReplaceAt(int fromFolder, const QByteArray& name, int toFolder,
                    MoveTarget target = MoveTarget::shared) {
    if (renameat2Call(fromFolder, name.constData(), toFolder, name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!lacksRenameFlag(errno))
        return -1;
    if (target == MoveTarget::freshRemovalFolder)
        return ::renameat(fromFolder, name.constData(), toFolder, name.constData());
    return renameNoReplaceFallback(fromFolder, name.constData(), toFolder, name.constData());
}

// The removal folder a removal makes beside the item: this user's, mode 0700, recorded before use.
struct RemovalFolder {
    UniqueFd fd;
    QByteArray name;
    QString path;
    struct stat status {};
    bool modesFixed = false; // the mount keeps it open to others: nothing moved into it may replace
};

// Whether the volume holding the open `fd` (at `path`) shows the modes its mount gives, whatever is asked:
// FAT, exFAT and NTFS, in the kernel or through FUSE (fuseblk: ntfs-3g, exfat-fuse).
bool volumeFixesModes(int fd, const QString& path) {
    struct statfs fs {};
    if (systemCalls().statFileSystem(fd, &fs) != 0)
        return false;
    constexpr unsigned long fuseMagic = 0x65735546UL;
    const auto magic = static_cast<unsigned long>(fs.f_type);
    if (FileSystemMagic::isFatExfatOrNtfs(magic))
        return true;
    if (magic != fuseMagic)
        return false;
    const Result<MountTable> table = MountTable::current();
    const MountEntry* entry = table ? table->entryContaining(path) : nullptr;
    if (!entry)
        return false;
    const QString& type = entry->fsType;
    return type == QStringLiteral("fuseblk") || type.contains(QStringLiteral("exfat")) ||
           type.contains(QStringLiteral("ntfs")) || type.contains(QStringLiteral("fat"));
}

// The owner the mount holding `path` gives every item (its uid= option), if it names one.
std::optional<uid_t> mountOwnerOf(const QString& path) {
    const Result<MountTable> table = MountTable::current();
    const MountEntry* entry = table ? table->entryContaining(path) : nullptr;
    if (!entry)
        return std::nullopt;
    for (const QString& options : {entry->options, entry->superOptions}) {
        for (const QString& option : options.split(u',')) {
            if (!option.startsWith(QStringLiteral("uid=")))
                continue;
            bool ok = false;
            const uint uid = option.mid(4).toUInt(&ok);
            if (ok)
                return uid_t(uid);
        }
    }
    return std::nullopt;
}

Result<RemovalFolder> makeRemovalFolder(int parent, const QString& parentPath, const WorkItemCheck& check) {
    RemovalFolder folder;
    folder.name = PathCodec::encode(removalFolderPrefix() + QString::number(::getpid()) + u'-' +
                                    QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    folder.path = PathCodec::join(parentPath, PathCodec::decode(folder.name));
    if (check.makingRemovalFolder)
        check.makingRemovalFolder(parent, folder.name);
    if (::mkdirat(parent, folder.name.constData(), 0700) != 0)
        return fail(writeError(folder.path));
    folder.fd =
        UniqueFd(::openat(parent, folder.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.fd.isValid() || systemCalls().statDescriptor(folder.fd.get(), &folder.status) != 0)
        return fail(writeError(folder.path));
    // Only write access lets anyone else change what is inside. FAT, exFAT and NTFS show the mode their
    // mount options give (often 0755, with umask=000 or ntfs-3g's defaults 0777), whatever was asked. A
    // folder shown open to others is closed once more. Only where that change took and the folder still
    // shows write access for others, or where the volume's type fixes modes, is it taken for a mount that
    // fixes them; it then stays open, and the removal relies on the identity checked inside it, below its
    // descriptor, as it does anyway. A change refused elsewhere means the folder is not ours to close.
    bool modeChanged = true;
    if ((folder.status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        modeChanged = systemCalls().changeMode(folder.fd.get(), 0700) == 0;
        if (systemCalls().statDescriptor(folder.fd.get(), &folder.status) != 0)
            return fail(writeError(folder.path));
    }
    const bool showsWriteForOthers = (folder.status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool isOwn = folder.status.st_uid == ::geteuid();
    const bool typeFixesModes =
        (showsWriteForOthers || !isOwn) && volumeFixesModes(folder.fd.get(), parentPath);
    folder.modesFixed = showsWriteForOthers && (modeChanged || typeFixesModes);
    // The folder is the user's, whatever the mount: this user's, or on a volume that fixes modes the
    // owner its mount gives every item (uid=).
    const bool ownerHolds =
        isOwn || (typeFixesModes && mountOwnerOf(parentPath) == std::optional<uid_t>(folder.status.st_uid));
    if (!ownerHolds || (showsWriteForOthers && !folder.modesFixed)) {
        errno = EACCES;
        return fail(writeError(folder.path));
    }
    if (check.madeRemovalFolder)
        check.madeRemovalFolder(folder.status);
    return folder;
}

// Removes the empty removal folder `name` of `parent` while the folder under that name is the one
// `status` describes: another folder swapped in under its name stays. (Linux removes a folder by name
// only; between this look and the removal only an empty folder could go.) errno set on failure.
int removeEmptyRemovalFolder(int parent, const QByteArray& name, const struct stat& status) {
    struct stat now {};
    if (::fstatat(parent, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (now.st_dev != status.st_dev || now.st_ino != status.st_ino || !S_ISDIR(now.st_mode)) {
        errno = ESTALE;
        return -1;
    }
    return unlinkAt(parent, name.constData(), AT_REMOVEDIR);
}

// Removes the removal folder once it is empty; a folder that is not empty (something the
// removal folder still holds) stays.
void dropRemovalFolder(int parent, const RemovalFolder& folder, const WorkItemCheck& check) {
    if (removeEmptyRemovalFolder(parent, folder.name, folder.status) == 0 && check.removedRemovalFolder)
        check.removedRemovalFolder(folder.status);
}

// Whether the open folder `fd` (in `parentPath`), which shows `status`, is a removal folder as
// makeRemovalFolder() makes them: this user's, and no one else may write it; or, on a volume whose type
// fixes modes, where it cannot be closed to others, the user's as makeRemovalFolder() judges it there (this
// user's, or owned by the owner the mount gives every item).
bool isRemovalFolderStatus(int fd, const QString& parentPath, const struct stat& status) {
    if (!S_ISDIR(status.st_mode))
        return false;
    const bool isOwn = status.st_uid == ::geteuid();
    if (isOwn && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return volumeFixesModes(fd, parentPath) &&
           (isOwn || mountOwnerOf(parentPath) == std::optional<uid_t>(status.st_uid));
}

// Removes the entry `name` of the removal folder when the check accepts it, with owner access given
// inside; otherwise puts it back into `parent` under the same name. `original` is its path beside the
// folder, for errors.
Result<void> settleEntry(int parent, const RemovalFolder& folder, const QByteArray& name,
                         const QString& original, const WorkItemCheck& check) {
    struct stat status {};
    if (::fstatat(folder.fd.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(removalError(errno, original));
    if (check.vouchesFor(folder.fd.get(), name, status)) {
        Removal removal(folder.fd.get());
        removal.device = folder.status.st_dev;
        removal.makeWritable = check.opensUpFolders;
        removal.mayRemove = &check.mayRemoveEntry;
        removal.topLength = name.size();
        for (const QByteArray& entry : check.kept)
            removal.kept.insert(name + entry);
        const Removed outcome = removeAt(-1, name, name, removal, 0);
        if (outcome == Removed::all)
            return {};
        // Only the entries to keep are left: they go back under the item's name with their folders.
        if (outcome == Removed::kept && removal.mountPoint.isEmpty()) {
            if (moveNoReplaceAt(folder.fd.get(), name, parent) == 0)
                return {};
            return fail(removalError(errno, original));
        }
        const AppError error = outcome == Removed::kept && !removal.mountPoint.isEmpty()
                                   ? mountPointError(PathCodec::join(PathCodec::parent(original),
                                                                     PathCodec::decode(removal.mountPoint)))
                                   : removalError(errno, original);
        // What could not be removed goes back under its name, where its owner finds it.
        (void)moveNoReplaceAt(folder.fd.get(), name, parent);
        return fail(error);
    }
    if (moveNoReplaceAt(folder.fd.get(), name, parent) == 0)
        return fail(notOurItemError(original));
    return fail(notOurItemError(original, PathCodec::join(folder.path, PathCodec::decode(name))));
}

// Puts the file at `temporary` in place of `path` over nothing or over an item that `mayReplace` accepts
// (see writeFileAtomically). The two are exchanged in one step and the item that came out under the
// temporary name is judged there: accepted, it stays there; refused, it is exchanged back under its name.
// Where the file system cannot exchange, the item is judged first and then replaced.
Result<void> placeOver(const QString& temporary, const QString& path,
                       const std::function<bool(const struct stat& status)>& mayReplace) {
    const QByteArray from = PathCodec::encode(temporary);
    const QByteArray to = PathCodec::encode(path);
    if (renameat2Call(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT)
            return renameNoReplace(temporary, path);
        if (!lacksRenameFlag(errno))
            return fail(writeError(path));
        struct stat occupant {};
        if (::lstat(to.constData(), &occupant) == 0 && !mayReplace(occupant))
            return fail(notOurItemError(path));
        if (::rename(from.constData(), to.constData()) != 0)
            return fail(writeError(path));
        return {};
    }
    // An accepted item stays under the temporary name: the caller knows what it is and removes it.
    struct stat replaced {};
    if (::lstat(from.constData(), &replaced) == 0 && mayReplace(replaced))
        return {};
    // Someone else's item: it goes back under its name, and the new file with it under the temporary one.
    (void)renameat2Call(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE);
    return fail(notOurItemError(path));
}

} // namespace

QString removalFolderPrefix() {
    return QStringLiteral(".sorvandel-removal-");
}

// The single-entry removals make the system call itself, not the replaceable one: tests that watch the
// removals of trees and work items through systemCalls() see those alone.
Result<void> removeEmptyFolder(const QString& path) {
    if (::unlinkat(AT_FDCWD, PathCodec::encode(path).constData(), AT_REMOVEDIR) != 0)
        return fail(removalError(errno, path));
    return {};
}

int unlinkEntry(int folder, const char* path, int flags) {
    return ::unlinkat(folder, path, flags);
}

AppError notOurItem(const QString& path) {
    return notOurItemError(path);
}

bool isNotOurItem(const AppError& error) {
    return error.domain == ErrorDomain::Service && error.serviceName == kNotOurItemService;
}

Result<void> removeVerifiedWorkItem(const QString& path, const WorkItemCheck& check) {
    const QString standardized = PathCodec::standardize(path);
    const QString parentPath = PathCodec::parent(standardized);
    const UniqueFd parent(
        ::open(PathCodec::encode(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid())
        return fail(removalError(errno, standardized));
    return removeVerifiedWorkItemAt(parent, parentPath, PathCodec::encode(PathCodec::fileName(standardized)),
                                    check);
}

Result<void> removeVerifiedWorkItemAt(const UniqueFd& parent, const QString& parentPath,
                                      const QByteArray& name, const WorkItemCheck& check) {
    const QString standardized = PathCodec::join(parentPath, PathCodec::decode(name));
    struct stat status {};
    if (::fstatat(parent.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(removalError(errno, standardized));
    // What is plainly not ours is not even moved.
    if (!check.vouchesFor(parent.get(), name, status))
        return fail(notOurItemError(standardized));
    Result<RemovalFolder> folder = makeRemovalFolder(parent.get(), parentPath, check);
    if (!folder)
        return fail(removalError(folder.error().posixCode, standardized));
    if (moveNoReplaceAt(parent.get(), name, folder->fd.get(),
                        folder->modesFixed ? MoveTarget::shared : MoveTarget::freshRemovalFolder) != 0) {
        const int error = errno;
        dropRemovalFolder(parent.get(), *folder, check);
        return fail(removalError(error, standardized));
    }
    // From here on the item is out of everyone else's reach: what the check sees is what goes.
    const Result<void> settled = settleEntry(parent.get(), *folder, name, standardized, check);
    dropRemovalFolder(parent.get(), *folder, check);
    return settled;
}

Result<void> settleRemovalFolder(const UniqueFd& parent, const QString& parentPath, const QByteArray& name,
                                 const WorkItemCheck& check,
                                 const std::function<bool(int parent, const QByteArray& name,
                                                          const struct stat& status)>& vouchesForFolder) {
    const QString standardized = PathCodec::join(parentPath, PathCodec::decode(name));
    RemovalFolder folder;
    folder.name = name;
    folder.path = standardized;
    // Opened once: everything below acts on this descriptor, whatever stands under the name meanwhile.
    folder.fd = UniqueFd(::openat(parent.get(), folder.name.constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!folder.fd.isValid()) {
        // A link or an item that is no folder is not a removal folder of ours.
        if (errno == ELOOP || errno == ENOTDIR)
            return fail(notOurItemError(standardized));
        return fail(removalError(errno, standardized));
    }
    if (systemCalls().statDescriptor(folder.fd.get(), &folder.status) != 0)
        return fail(removalError(errno, standardized));
    if (!isRemovalFolderStatus(folder.fd.get(), parentPath, folder.status) ||
        !vouchesForFolder(parent.get(), folder.name, folder.status))
        return fail(notOurItemError(standardized));
    const std::optional<std::vector<QByteArray>> names = entryNames(folder.fd.get());
    if (!names)
        return fail(removalError(errno, standardized));
    std::optional<AppError> firstError;
    for (const QByteArray& name : *names) {
        const QString original = PathCodec::join(parentPath, PathCodec::decode(name));
        if (const Result<void> settled = settleEntry(parent.get(), folder, name, original, check);
            !settled && !isNotOurItem(settled.error()) && !firstError)
            firstError = settled.error();
    }
    if (removeEmptyRemovalFolder(parent.get(), folder.name, folder.status) != 0)
        return fail(firstError.value_or(removalError(errno, standardized)));
    if (check.removedRemovalFolder)
        check.removedRemovalFolder(folder.status);
    return {};
}

int renameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to) {
    if (renameat2Call(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!lacksRenameFlag(errno))
        return -1;
    return renameNoReplaceFallback(fromFolder, from, toFolder, to);
}

int renameToSameItem(const char* from, const char* to) {
    struct stat fromStatus {};
    struct stat toStatus {};
    if (::lstat(from, &fromStatus) != 0 || ::lstat(to, &toStatus) != 0)
        return -1;
    if (fromStatus.st_dev != toStatus.st_dev || fromStatus.st_ino != toStatus.st_ino) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

int replaceInStateFolder(int folder, const char* from, const char* to) {
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return -1;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        errno = EPERM;
        return -1;
    }
    return ::renameat(folder, from, folder, to);
}

Result<void> renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = PathCodec::encode(from);
    const QByteArray target = PathCodec::encode(to);
    if (renameat2Call(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (!lacksRenameFlag(errno))
        return fail(writeError(errno == EEXIST ? to : from));
    if (renameNoReplaceFallback(AT_FDCWD, source.constData(), AT_FDCWD, target.constData()) != 0)
        return fail(writeError(errno == EEXIST || errno == ENOTEMPTY ? to : from));
    return {};
}

SystemCalls& systemCalls() {
    static SystemCalls calls{
        &::unlinkat,
        [](int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags) {
            return static_cast<int>(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
        },
        [](const char* path, struct statvfs* buffer) { return ::statvfs(path, buffer); },
        &::linkat,
        [](int fd, struct stat* status) { return ::fstat(fd, status); },
        [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
        [](int fd, struct statfs* status) { return ::fstatfs(fd, status); }};
    return calls;
}

bool isOnReadOnlyVolume(const QString& path) {
    struct statvfs volume {};
    if (systemCalls().statVfs(PathCodec::encode(path).constData(), &volume) != 0)
        return false;
    return (volume.f_flag & ST_RDONLY) != 0;
}

TreeRemovalPermit::TreeRemovalPermit() = default;

TreeRemovalPermit::TreeRemovalPermit(TreeRemovalPermit&&) noexcept = default;

TreeRemovalPermit TreeRemovalPermit::issue() {
    return TreeRemovalPermit();
}

Result<void> removeItem(const QString& path, TreeRemovalPermit) {
    return removeTree(path, false);
}

Result<void> removeRecoveryStorageItem(const QString& path, TreeRemovalPermit) {
    return removeTree(path, true);
}

Result<void> syncPath(const QString& path) {
    UniqueFd fd(::open(PathCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.isValid())
        return fail(writeError(path));
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        return fail(writeError(path));
    return {};
}

Result<void> syncFileSystem(const QString& folder) {
    UniqueFd fd(::open(PathCodec::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid() || ::syncfs(fd.get()) != 0)
        return fail(writeError(folder));
    return {};
}

QString temporaryPathFor(const QString& path) {
    return PathCodec::join(
        PathCodec::parent(path),
        PathCodec::boundedName(QStringLiteral("."), PathCodec::fileName(path),
                               QStringLiteral(".tmp-") + QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

Result<void> writeFileAtomically(const QString& path, const QByteArray& contents,
                                 const QString& temporaryPath,
                                 const std::function<void(const struct stat& status)>& madeTemporary,
                                 const std::function<bool(const struct stat& status)>& mayReplace) {
    const QString folder = PathCodec::parent(path);
    const QString temporary = !temporaryPath.isEmpty() ? temporaryPath : temporaryPathFor(path);
    const QByteArray temporaryBytes = PathCodec::encode(temporary);
    UniqueFd fd(
        ::open(temporaryBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid())
        return fail(writeError(temporary));
    struct stat made {};
    const bool known = ::fstat(fd.get(), &made) == 0;
    if (known && madeTemporary)
        madeTemporary(made);
    // Only the file made here goes: anything someone put under its name meanwhile stays.
    auto discard = [&](const AppError& error) {
        fd.reset();
        WorkItemCheck check;
        check.vouchesFor = [&made](int, const QByteArray&, const struct stat& status) {
            return status.st_dev == made.st_dev && status.st_ino == made.st_ino;
        };
        if (known)
            (void)removeVerifiedWorkItem(temporary, check);
        return fail(error);
    };
    qsizetype written = 0;
    while (written < contents.size()) {
        const ssize_t n =
            ::write(fd.get(), contents.constData() + written, size_t(contents.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return discard(writeError(temporary));
        }
        written += n;
    }
    if (::fsync(fd.get()) != 0)
        return discard(writeError(temporary));
    fd.reset();
    if (mayReplace) {
        if (Result<void> placed = placeOver(temporary, path, mayReplace); !placed)
            return discard(placed.error());
    } else if (::rename(temporaryBytes.constData(), PathCodec::encode(path).constData()) != 0) {
        return discard(writeError(path));
    }
    return syncPath(folder);
}

Result<void> makePath(const QString& path, mode_t mode) {
    const QByteArray native = PathCodec::encode(PathCodec::standardize(path));
    for (qsizetype end = 1; end <= native.size(); ++end) {
        if (end < native.size() && native.at(end) != '/')
            continue;
        const QByteArray prefix = native.left(end);
        if (::mkdir(prefix.constData(), mode) == 0)
            continue;
        const int error = errno;
        struct stat status {};
        if (::stat(prefix.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        return fail(AppError::fromErrno(error == EEXIST ? ENOTDIR : error, FileAccess::Writing,
                                        PathCodec::decode(prefix)));
    }
    return {};
}

bool isFolder(const QString& path) {
    struct stat st {};
    return ::stat(PathCodec::encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<UniqueFd> openRegularFile(const QString& path) {
    UniqueFd fd(::open(PathCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    if (!S_ISREG(st.st_mode))
        return fail(AppError::fromErrno(EINVAL, FileAccess::Reading, path));
    return fd;
}

Result<QByteArray> readFileStart(const QString& path, qint64 maxBytes) {
    Result<UniqueFd> fd = openRegularFile(path);
    if (!fd)
        return fail(fd.error());
    QByteArray data(qsizetype(std::max<qint64>(maxBytes, 0)), Qt::Uninitialized);
    qsizetype total = 0;
    while (total < data.size()) {
        const ssize_t n = ::read(fd->get(), data.data() + total, size_t(data.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
        }
        if (n == 0)
            break;
        total += n;
    }
    data.truncate(total);
    return data;
}

Result<QByteArray> readSmallFile(const QString& path, qint64 maxSize) {
    return readSmallFileAt(AT_FDCWD, PathCodec::encode(path), maxSize, path);
}

Result<QByteArray> readSmallFileAt(int folder, const QByteArray& name, qint64 maxSize, const QString& path) {
    UniqueFd fd(::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    if (!S_ISREG(st.st_mode))
        return fail(AppError::fromErrno(EINVAL, FileAccess::Reading, path));
    if (st.st_size > maxSize)
        return fail(AppError::fromErrno(EFBIG, FileAccess::Reading, path));
    QByteArray data;
    data.resize(qsizetype(st.st_size) + 1);
    qsizetype total = 0;
    while (total < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + total, size_t(data.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total > maxSize)
        return fail(AppError::fromErrno(EFBIG, FileAccess::Reading, path));
    data.truncate(total);
    return data;
}

} // namespace sorvandel::FileSystemCalls
