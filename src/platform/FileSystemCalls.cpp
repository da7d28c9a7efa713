#include "FileSystemCalls.h"

#include <QUuid>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/PathCodec.h"
#include "platform/UniqueDir.h"
#include "platform/UniqueFd.h"

namespace sorvandel::FileSystemCalls {

namespace {

int renameat2Call(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags) {
    return static_cast<int>(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
}

AppError writeError(const QString& path) {
    return AppError::fromErrno(errno, FileAccess::Writing, path);
}

// Removes the entry `name` of the open folder `dirfd`, descending into folders through O_NOFOLLOW
// descriptors so a link planted below never leads outside the tree.
bool removeAt(int dirfd, const char* name, int depth) {
    if (::unlinkat(dirfd, name, 0) == 0)
        return true;
    if (errno != EISDIR)
        return false;
    if (depth > 4096) {
        errno = ELOOP;
        return false;
    }
    UniqueFd child(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.isValid())
        return false;
    UniqueFd listing(::dup(child.get()));
    if (!listing.isValid())
        return false;
    UniqueDir dir(::fdopendir(listing.get()));
    if (!dir)
        return false;
    listing.release();
    bool ok = true;
    while (dirent* entry = ::readdir(dir.get())) {
        const char* entryName = entry->d_name;
        if (entryName[0] == '.' && (entryName[1] == 0 || (entryName[1] == '.' && entryName[2] == 0)))
            continue;
        if (!removeAt(child.get(), entryName, depth + 1)) {
            ok = false;
            break;
        }
    }
    const int savedErrno = errno;
    dir.reset();
    if (!ok) {
        errno = savedErrno;
        return false;
    }
    return ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0;
}

} // namespace

Result<void> renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = PathCodec::encode(from);
    const QByteArray target = PathCodec::encode(to);
    if (renameat2Call(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return fail(writeError(errno == EEXIST ? to : from));
    // No RENAME_NOREPLACE here: a hard link never replaces, then the old name goes. A folder cannot be
    // linked, and a check-then-rename could replace a folder that appears meanwhile: refuse instead.
    struct stat st {};
    if (::lstat(source.constData(), &st) != 0)
        return fail(writeError(from));
    if (S_ISDIR(st.st_mode)) {
        errno = ENOTSUP;
        return fail(writeError(from));
    }
    if (::link(source.constData(), target.constData()) != 0)
        return fail(writeError(errno == EEXIST ? to : from));
    if (::unlink(source.constData()) != 0) {
        const AppError error = writeError(from);
        ::unlink(target.constData());
        return fail(error);
    }
    return {};
}

Result<void> removeItem(const QString& path) {
    const QString standardized = PathCodec::standardize(path);
    const QByteArray parent = PathCodec::encode(PathCodec::parent(standardized));
    const QByteArray name = PathCodec::encode(PathCodec::fileName(standardized));
    UniqueFd parentFd(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.isValid())
        return fail(writeError(path));
    if (!removeAt(parentFd.get(), name.constData(), 0))
        return fail(writeError(path));
    return {};
}

Result<void> syncPath(const QString& path) {
    UniqueFd fd(::open(PathCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.isValid())
        return fail(writeError(path));
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        return fail(writeError(path));
    return {};
}

Result<void> writeFileAtomically(const QString& path, const QByteArray& contents) {
    const QString folder = PathCodec::parent(path);
    const QString temporary = PathCodec::join(
        folder, QStringLiteral(".%1.tmp-%2")
                    .arg(PathCodec::fileName(path), QUuid::createUuid().toString(QUuid::WithoutBraces)));
    const QByteArray temporaryBytes = PathCodec::encode(temporary);
    UniqueFd fd(
        ::open(temporaryBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid())
        return fail(writeError(temporary));
    auto discard = [&](const AppError& error) {
        ::unlink(temporaryBytes.constData());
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
    if (::rename(temporaryBytes.constData(), PathCodec::encode(path).constData()) != 0)
        return discard(writeError(path));
    return syncPath(folder);
}

Result<QByteArray> readSmallFile(const QString& path, qint64 maxSize) {
    UniqueFd fd(::open(PathCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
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
