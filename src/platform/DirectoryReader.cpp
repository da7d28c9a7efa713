/*
 * Reads a folder through a DIR stream that owns its descriptor. Opening by path and duplicating a
 * descriptor both end in adopt(), the one place where a stream is made. After that next() drives
 * the reading and records a failure in m_error, which callers check once it returns null.
 */
#include "DirectoryReader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/PathCodec.h"

namespace sorvandel {

Result<DirectoryReader> DirectoryReader::open(const QString& path, Links links) {
    auto reader = open(PathCodec::encode(path), links);
    // Builds the error again from its errno so that it names the path exactly as the caller gave
    // it.
    if (!reader)
        return fail(AppError::fromErrno(reader.error().posixCode, FileAccess::Reading, path));
    return reader;
}

Result<DirectoryReader> DirectoryReader::open(const QByteArray& nativePath, Links links) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(nativePath.constData(), flags);
    if (fd < 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, PathCodec::decode(nativePath)));
    return adopt(fd);
}

Result<DirectoryReader> DirectoryReader::adopt(int folderFd) {
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        // Saved first because close() may overwrite errno. On success the stream owns the
        // descriptor, so this is the only path that closes it by hand.
        const int error = errno;
        ::close(folderFd);
        return fail(AppError::fromErrno(error, FileAccess::Reading, {}));
    }
    return DirectoryReader(dir);
}

Result<DirectoryReader> DirectoryReader::duplicate(int folderFd) {
    // A duplicate shares the file offset: rewind so that the reader sees every entry.
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, {}));
    auto reader = adopt(fd);
    if (reader)
        ::rewinddir(reader->m_dir.get());
    return reader;
}

const dirent* DirectoryReader::next() {
    // A failure is final: later calls return null without reading again.
    if (!m_dir || m_error != 0)
        return nullptr;
    for (;;) {
        // readdir() returns null both at the end and on failure and leaves errno alone at the end,
        // so only a cleared errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(m_dir.get());
        if (!entry) {
            m_error = errno;
            return nullptr;
        }
        if (!isDotEntry(entry->d_name))
            return entry;
    }
}

int DirectoryReader::fd() const {
    return m_dir ? ::dirfd(m_dir.get()) : -1;
}

} // namespace sorvandel
