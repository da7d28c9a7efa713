#pragma once

#include <QByteArray>
#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"

namespace sorvandel::test {

// Makes every removal of an entry `name` fail with `error` for the life of the object: of a folder's
// own entry (after its contents went) when `folder` is true, else of a file's entry. A name with a "/"
// is a whole path and matches that entry only. Stands for the immutable file or read-only folder that
// stops a removal part-way (root ignores permissions). An entry a removal took into its removal folder's
// root before removing it is named where it stood inside the item that folder holds.
class FailingRemoval {
public:
    FailingRemoval(const QByteArray& name, int error, bool folder)
        : m_saved(FileSystemCalls::systemCalls()) {
        FileSystemCalls::systemCalls().unlinkAt = [name, error, folder](int dirfd, const char* entry,
                                                                        int flags) {
            if (((flags & AT_REMOVEDIR) != 0) == folder && matches(name, dirfd, entry)) {
                errno = error;
                return -1;
            }
            return ::unlinkat(dirfd, entry, flags);
        };
        refuseTakes([name](int dirfd, const char* entry, bool) { return matches(name, dirfd, entry); },
                    folder, error);
    }
    // Fails the removals for which `refuses` holds, given the entry's whole path and whether it is a
    // folder's own entry.
    FailingRemoval(std::function<bool(const QByteArray& path, bool folder)> refuses, int error)
        : m_saved(FileSystemCalls::systemCalls()) {
        FileSystemCalls::systemCalls().unlinkAt = [refuses, error](int dirfd, const char* entry, int flags) {
            if (refuses(entryPath(dirfd, entry), (flags & AT_REMOVEDIR) != 0)) {
                errno = error;
                return -1;
            }
            return ::unlinkat(dirfd, entry, flags);
        };
        refuseTakes([refuses](int dirfd, const char* entry,
                              bool folder) { return refuses(folderPath(dirfd) + '/' + entry, folder); },
                    std::nullopt, error);
    }
    ~FailingRemoval() { FileSystemCalls::systemCalls() = m_saved; }
    FailingRemoval(const FailingRemoval&) = delete;
    FailingRemoval& operator=(const FailingRemoval&) = delete;

private:
    // A removal takes an entry out of its folder into its removal folder before it removes it: what stops
    // the removal (a read-only folder) stops that take, of a folder's entry only when `folder` is true, of a
    // file's only when it is false, of either when it is unset.
    void refuseTakes(std::function<bool(int dirfd, const char* entry, bool folder)> refuses,
                     std::optional<bool> folder, int error) {
        FileSystemCalls::systemCalls().renameAt2 = [refuses, folder, error, real = m_saved.renameAt2](
                                                       int olddirfd, const char* oldpath, int newdirfd,
                                                       const char* newpath, unsigned flags) {
            struct stat status {};
            if (PathCodec::decode(newpath).startsWith(FileSystemCalls::takenEntryPrefix()) &&
                ::fstatat(olddirfd, oldpath, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                const bool isFolder = S_ISDIR(status.st_mode);
                if ((!folder || *folder == isFolder) && refuses(olddirfd, oldpath, isFolder)) {
                    errno = error;
                    return -1;
                }
            }
            return real(olddirfd, oldpath, newdirfd, newpath, flags);
        };
    }

    static QByteArray folderPath(int dirfd) {
        char folder[4096];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(dirfd);
        const ssize_t length = ::readlink(link.constData(), folder, sizeof folder);
        return length > 0 ? QByteArray(folder, length) : QByteArray();
    }

    // The path of the entry `entry` of the open folder `dirfd` where the removal met it: a taken entry
    // (FileSystemCalls::takenEntryPrefix(), its place in the item after the change time) where it stood
    // inside the item its removal folder holds.
    static QByteArray entryPath(int dirfd, const char* entry) {
        const QByteArray folder = folderPath(dirfd);
        const QByteArray name(entry);
        const QByteArray prefix = PathCodec::encode(FileSystemCalls::takenEntryPrefix());
        if (!name.startsWith(prefix))
            return folder + '/' + name;
        const QByteArray relative = QByteArray::fromPercentEncoding(
            name.mid(name.indexOf('-', name.indexOf('.', prefix.size())) + 1));
        const QStringList items =
            QDir(PathCodec::decode(folder))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& item : items) {
            if (!item.startsWith(FileSystemCalls::takenEntryPrefix()))
                return folder + '/' + PathCodec::encode(item) + relative;
        }
        return folder + '/' + name;
    }

    static bool matches(const QByteArray& name, int dirfd, const char* entry) {
        const QByteArray path = entryPath(dirfd, entry);
        if (!name.contains('/'))
            return path.mid(path.lastIndexOf('/') + 1) == name;
        return path == name;
    }

    FileSystemCalls::SystemCalls m_saved;
};

// Makes removals obey folder permissions for the life of the object, as they do for users other than
// root (tests run as root): an entry of a folder without the owner's write permission can be neither
// removed nor renamed out of it, nor anything renamed into it.
class OwnerPermissionsEnforced {
public:
    OwnerPermissionsEnforced()
        : m_saved(FileSystemCalls::systemCalls()) {
        FileSystemCalls::systemCalls().unlinkAt = [](int dirfd, const char* entry, int flags) {
            if (isReadOnly(dirfd)) {
                errno = EACCES;
                return -1;
            }
            return ::unlinkat(dirfd, entry, flags);
        };
        FileSystemCalls::systemCalls().renameAt2 =
            [real = m_saved.renameAt2](int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                                       unsigned flags) {
                if (isReadOnly(olddirfd) || isReadOnly(newdirfd)) {
                    errno = EACCES;
                    return -1;
                }
                return real(olddirfd, oldpath, newdirfd, newpath, flags);
            };
    }
    ~OwnerPermissionsEnforced() { FileSystemCalls::systemCalls() = m_saved; }
    OwnerPermissionsEnforced(const OwnerPermissionsEnforced&) = delete;
    OwnerPermissionsEnforced& operator=(const OwnerPermissionsEnforced&) = delete;

private:
    // Whether the open folder `dirfd` lacks its owner's write permission (AT_FDCWD's is not examined).
    static bool isReadOnly(int dirfd) {
        struct stat folder {};
        return dirfd >= 0 && ::fstat(dirfd, &folder) == 0 && !(folder.st_mode & S_IWUSR);
    }

    FileSystemCalls::SystemCalls m_saved;
};

} // namespace sorvandel::test
