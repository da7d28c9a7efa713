#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <ctime>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

#include "platform/AppError.h"

struct archive;
struct archive_entry;

namespace sorvandel {

// The write(2) of archive work, replaceable so that tests can fill the volume or cut a write short.
using ZipWriteCall = std::function<ssize_t(int fd, const void* data, size_t length)>;

// Writes all `length` bytes through `write`, again after EINTR and after a partial write. A write that
// makes no progress counts as a full volume. Returns 0, or the errno of the write that failed.
int writeFully(const ZipWriteCall& write, int fd, const char* data, size_t length);

struct ZipHandleFree {
    void operator()(archive* handle) const;
    void operator()(archive_entry* entry) const;
};

// Writes a ZIP archive to a descriptor through libarchive, one entry at a time: a header, then (for a
// file) its data in blocks, then the next header. Names and link targets are stored as the given bytes;
// a name is marked as UTF-8 exactly when it is valid UTF-8 and not plain ASCII, so other tools show the
// rest in their own way and reading it here gives the bytes back. Files are deflated; sizes over 4 GiB
// are written as ZIP64. The descriptor is not owned. One thread at a time.
class ZipWriter {
public:
    struct Entry {
        QByteArray name; // relative, "/" separated, no trailing "/"
        mode_t mode = 0; // file type and permission bits
        timespec modified{};
        uid_t owner = 0;
        gid_t group = 0;
        std::int64_t size = 0; // a file's byte count
        QByteArray linkTarget; // a symbolic link's target
    };

    // `errorPath` names the archive in errors of the write call.
    static Result<ZipWriter> open(int fd, ZipWriteCall write, const QString& errorPath);

    Result<void> addHeader(const Entry& entry);
    Result<void> addData(QByteArrayView block);
    // Completes the archive (its central directory); the writer is done afterwards.
    Result<void> finish();

    // Where libarchive's output goes (internal).
    struct Sink {
        int fd = -1;
        ZipWriteCall write;
        int error = 0; // the errno of the write that failed, kept apart from libarchive's own errors
    };

private:
    ZipWriter(std::unique_ptr<Sink> sink, std::unique_ptr<archive, ZipHandleFree> handle);
    AppError failure() const;
    Result<void> checked(bool succeeded) const;

    std::unique_ptr<Sink> m_sink; // declared first: the handle's last flush may still write to it
    std::unique_ptr<archive, ZipHandleFree> m_handle;
    QString m_errorPath;
};

// Reads a ZIP archive from a descriptor through libarchive, entries in the order of their data in the
// file (which is the order of their local headers, whatever order the central directory lists them in),
// each one's contents in blocks, checked against its CRC at the end. Entry names are left to the
// caller's own reading of the central directory: libarchive converts them to the locale's character
// set, which loses bytes that are not UTF-8 and recomposes accents. Link targets are taken byte for byte.
// The descriptor is not owned. One thread at a time.
class ZipReader {
public:
    enum class Kind { file, folder, link };
    struct Header {
        Kind kind = Kind::file;
        std::optional<std::int64_t> size; // of a file or folder, when the archive states it
        QByteArray linkTarget;
        timespec modified{};
        std::optional<timespec> accessed;
    };

    // A failure is the reason, a short text for the user (Japanese where the case is known).
    template <class T>
    using Outcome = std::expected<T, QString>;

    static Outcome<ZipReader> open(int fd);

    // The next entry, or nothing at the end of the archive.
    Outcome<std::optional<Header>> next();
    // The next block of the current entry's contents; empty at its end. The block stays valid until the
    // next call. Fails when the data does not inflate, ends early or does not match its CRC.
    Outcome<QByteArrayView> readBlock();

private:
    explicit ZipReader(std::unique_ptr<archive, ZipHandleFree> handle);
    QString reason() const;

    std::unique_ptr<archive, ZipHandleFree> m_handle;
};

} // namespace sorvandel
