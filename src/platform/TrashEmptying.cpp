/*
 * Finds this user's trash folders and empties one of them. Emptying first works out which mount
 * holds the given folder, lists the user's trashes for that mount and refuses a folder that is not
 * among them. It then goes through files/, the records left in info/, expunged/ and the size
 * cache, in that order. The helpers share one error slot, so the work goes on past a failing entry
 * and the caller gets the first error at the end.
 */
#include "Trash.h"

#include <QSet>
#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"

namespace sorvandel::Trash {

using namespace Qt::StringLiterals;

namespace {

// Describes a link itself, not its target. Any failure gives nullopt, so callers treat a path that
// cannot be examined like a missing one.
std::optional<struct stat> lstatOf(const QString& path) {
    struct stat st {};
    if (::lstat(PathCodec::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// A link to a folder fails the S_ISDIR test, because lstatOf() does not follow it.
bool isOwnFolder(const QString& path) {
    const std::optional<struct stat> st = lstatOf(path);
    return st && S_ISDIR(st->st_mode) && st->st_uid == ::geteuid();
}

void note(std::optional<AppError>& firstError, AppError error) {
    if (!firstError)
        firstError = std::move(error);
}

void unlinkRecord(const QString& record, std::optional<AppError>& firstError) {
    if (FileSystemCalls::unlinkEntry(AT_FDCWD, PathCodec::encode(record).constData()) != 0 && errno != ENOENT)
        note(firstError, AppError::fromErrno(errno, FileAccess::Writing, record));
}

// The entry names of one of the trash's own folders; none when it is missing.
std::vector<QByteArray> entriesOf(const QString& folder, std::optional<AppError>& firstError) {
    // A missing folder is simply empty, while a link, a plain file or another user's folder under
    // that name is an error and is not listed.
    if (!lstatOf(folder))
        return {};
    if (!isOwnFolder(folder)) {
        note(firstError, AppError::fromErrno(ENOTDIR, FileAccess::Writing, folder));
        return {};
    }
    // The names are collected in full before the caller removes anything, so its removals cannot
    // disturb the listing.
    Result<std::vector<QByteArray>> names = DirectoryEntries::names(folder);
    if (!names) {
        note(firstError, names.error());
        return {};
    }
    return std::move(*names);
}

} // namespace

QStringList userTrashFolders(const QStringList& mountPoints) {
    QStringList folders;
    QSet<QString> seen;
    // The path is standardized before the lookup, so two spellings of one folder are listed once.
    const auto add = [&](const QString& folder) {
        const QString standardized = PathCodec::standardize(folder);
        if (!seen.contains(standardized) && isOwnFolder(standardized)) {
            seen.insert(standardized);
            folders.append(standardized);
        }
    };
    add(homeTrashPath());
    const QString uid = QString::number(::geteuid());
    for (const QString& top : mountPoints) {
        const QString shared = PathCodec::join(top, u".Trash"_s);
        // The sticky bit keeps users from renaming or removing one another's folders in the shared
        // .Trash. Failing this test drops only the shared candidate: for uid 1000 and /mnt/usb,
        // /mnt/usb/.Trash/1000 is skipped and /mnt/usb/.Trash-1000 is still tried.
        if (const std::optional<struct stat> st = lstatOf(shared);
            st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX))
            add(PathCodec::join(shared, uid));
        add(PathCodec::join(top, u".Trash-"_s + uid));
    }
    return folders;
}

QStringList localMountPoints(const MountTable& table) {
    // Network mounts are gathered in a pass of their own, since one may come later in the table
    // than a mount lying inside it.
    QStringList remote;
    for (const MountEntry& entry : table.entries()) {
        if (entry.isRemote())
            remote.append(PathCodec::standardize(entry.mountPoint));
    }
    const auto throughNetwork = [&](const QString& mountPoint) {
        return std::ranges::any_of(remote, [&](const QString& top) {
            // The added slash keeps a network mount at /mnt/nas from also covering /mnt/nas2. The
            // root already ends in one.
            return mountPoint == top || mountPoint.startsWith(top == u"/"_s ? top : top + u'/');
        });
    };
    QStringList points;
    for (const MountEntry& entry : table.entries()) {
        // The test uses the standardized path, but the table's own spelling is returned;
        // mountPointHolding() relies on that when it looks up its entry.
        if (!throughNetwork(PathCodec::standardize(entry.mountPoint)))
            points.append(entry.mountPoint);
    }
    return points;
}

QStringList currentUserTrashFolders() {
    const Result<MountTable> table = MountTable::current();
    return userTrashFolders(table ? localMountPoints(*table) : QStringList());
}

namespace {

// The local mount point of the running system's table that holds `trash`, alone; none when the table
// cannot be read, or the mount is a network one or lies inside one. By the table's text alone.
QStringList mountPointHolding(const QString& trash) {
    const Result<MountTable> table = MountTable::current();
    const MountEntry* entry = table && trash.startsWith(u'/') ? table->entryContaining(trash) : nullptr;
    if (!entry || !localMountPoints(*table).contains(entry->mountPoint))
        return {};
    return {entry->mountPoint};
}

} // namespace

Result<void> emptyTrashFolder(const QString& trash) {
    // userTrashFolders() tries the home trash whatever mounts it is given, so that one can be
    // emptied even when the mount table cannot be read.
    if (!userTrashFolders(mountPointHolding(trash)).contains(PathCodec::standardize(trash))) {
        AppError error = AppError::fromErrno(EPERM, FileAccess::Writing, trash);
        error.description = u"“%1”はこのユーザーのゴミ箱ではないため、空にしませんでした。"_s.arg(trash);
        return fail(error);
    }
    std::optional<AppError> firstError;
    const QString files = PathCodec::join(trash, u"files"_s);
    const QString info = PathCodec::join(trash, u"info"_s);
    const QString recordSuffix = u".trashinfo"_s;
    // An item's record goes only with the item, so whatever could not be removed stays restorable.
    for (const QByteArray& name : entriesOf(files, firstError)) {
        const QString decoded = PathCodec::decode(name);
        const Result<void> removed = FileSystemCalls::removeItem(PathCodec::join(files, decoded),
                                                                 FileSystemCalls::TreeRemovalPermit::issue());
        // ENOENT means the item is already gone, so its record goes too: for files/a.txt that is
        // info/a.txt.trashinfo.
        if (removed || removed.error().posixCode == ENOENT)
            unlinkRecord(PathCodec::join(info, decoded + recordSuffix), firstError);
        else
            note(firstError, removed.error());
    }
    // Records left without an item.
    for (const QByteArray& name : entriesOf(info, firstError)) {
        const QString decoded = PathCodec::decode(name);
        // This pass must follow the one over files/: an item that could not be removed is still
        // found there, which saves its record. Chopping the suffix from a.txt.trashinfo gives the
        // item name a.txt.
        if (decoded.endsWith(recordSuffix) &&
            !lstatOf(PathCodec::join(files, decoded.chopped(recordSuffix.size()))))
            unlinkRecord(PathCodec::join(info, decoded), firstError);
    }
    const QString expunged = PathCodec::join(trash, u"expunged"_s);
    for (const QByteArray& name : entriesOf(expunged, firstError)) {
        const Result<void> removed = FileSystemCalls::removeItem(
            PathCodec::join(expunged, PathCodec::decode(name)), FileSystemCalls::TreeRemovalPermit::issue());
        if (!removed && removed.error().posixCode != ENOENT)
            note(firstError, removed.error());
    }
    const QString sizes = PathCodec::join(trash, u"directorysizes"_s);
    // The cache is a plain file, and unlinking does not remove a folder, so a folder of this name
    // is left alone.
    if (const std::optional<struct stat> st = lstatOf(sizes); st && !S_ISDIR(st->st_mode))
        unlinkRecord(sizes, firstError);
    if (firstError)
        return fail(*firstError);
    return {};
}

} // namespace sorvandel::Trash
