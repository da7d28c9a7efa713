#pragma once

#include <QByteArray>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystemCalls.h"

namespace sorvandel::test {

// Makes every removal of an entry `name` fail with `error` for the life of the object: of a folder's
// own entry (after its contents went) when `folder` is true, else of a file's entry. A name with a "/"
// is a whole path and matches that entry only. Stands for the immutable file or read-only folder that
// stops a removal part-way (root ignores permissions).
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
    }
    // Fails the removals for which `refuses` holds, given the entry's whole path and whether it is a
    // folder's own entry.
    FailingRemoval(std::function<bool(const QByteArray& path, bool folder)> refuses, int error)
        : m_saved(FileSystemCalls::systemCalls()) {
        FileSystemCalls::systemCalls().unlinkAt = [refuses, error](int dirfd, const char* entry, int flags) {
            if (refuses(folderPath(dirfd) + '/' + entry, (flags & AT_REMOVEDIR) != 0)) {
                errno = error;
                return -1;
            }
            return ::unlinkat(dirfd, entry, flags);
        };
    }
    ~FailingRemoval() { FileSystemCalls::systemCalls() = m_saved; }
    FailingRemoval(const FailingRemoval&) = delete;
    FailingRemoval& operator=(const FailingRemoval&) = delete;

private:
    static QByteArray folderPath(int dirfd) {
        char folder[4096];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(dirfd);
        const ssize_t length = ::readlink(link.constData(), folder, sizeof folder);
        return length > 0 ? QByteArray(folder, length) : QByteArray();
    }

    static bool matches(const QByteArray& name, int dirfd, const char* entry) {
        if (!name.contains('/'))
            return name == entry;
        return folderPath(dirfd) + '/' + entry == name;
    }

    FileSystemCalls::SystemCalls m_saved;
};

// Makes removals obey folder permissions for the life of the object, as they do for users other than
// root (tests run as root): an entry of a folder without the owner's write permission cannot be removed.
class OwnerPermissionsEnforced {
public:
    OwnerPermissionsEnforced()
        : m_saved(FileSystemCalls::systemCalls()) {
        FileSystemCalls::systemCalls().unlinkAt = [](int dirfd, const char* entry, int flags) {
            struct stat folder {};
            if (::fstat(dirfd, &folder) == 0 && !(folder.st_mode & S_IWUSR)) {
                errno = EACCES;
                return -1;
            }
            return ::unlinkat(dirfd, entry, flags);
        };
    }
    ~OwnerPermissionsEnforced() { FileSystemCalls::systemCalls() = m_saved; }
    OwnerPermissionsEnforced(const OwnerPermissionsEnforced&) = delete;
    OwnerPermissionsEnforced& operator=(const OwnerPermissionsEnforced&) = delete;

private:
    FileSystemCalls::SystemCalls m_saved;
};

} // namespace sorvandel::test
