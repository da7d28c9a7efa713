#include "operations/ZipDirectory.h"

#include "operations/ArchiveService.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"

#include <QUtf8StringView>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvandel::ZipDirectory {

namespace {

constexpr qint64 endRecordSize = 22;
constexpr qint64 maximumCommentSize = 0xFFFF;
constexpr qint64 zip64LocatorSize = 20;
constexpr qint64 zip64EndRecordSize = 56;
constexpr qint64 centralHeaderSize = 46;
// The whole directory is read into memory; a larger one is refused rather than read in part.
constexpr qint64 directoryLimit = 256 * 1024 * 1024;
constexpr quint16 unicodePathField = 0x7075;
constexpr quint16 zip64ExtraField = 0x0001;
constexpr quint64 utf8NameFlag = 0x800;

AppError invalid() {
    return makeArchiveServiceError(ArchiveServiceError::invalidArchive);
}

quint64 little(const char* at, int bytes) {
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(at[i]);
    return value;
}

bool readAt(int fd, qint64 offset, qint64 length, QByteArray& into) {
    into.resize(length);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, into.data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

struct DirectoryPlace {
    qint64 offset = 0; // as stored in the end record
    qint64 size = 0;
    quint64 entries = 0;
    qint64 endsAt = 0; // where the directory really ends: the start of the (ZIP64) end record
};

// Reads the ZIP64 end record that the locator at `locatorAt` points to.
std::optional<DirectoryPlace> zip64Place(int fd, qint64 locatorAt) {
    QByteArray locator;
    if (locatorAt < 0 || !readAt(fd, locatorAt, zip64LocatorSize, locator) || !locator.startsWith("PK\6\7"))
        return std::nullopt;
    // The stored offset does not count data placed before the archive; the record normally lies just
    // before the locator.
    const qint64 stored = qint64(little(locator.constData() + 8, 8));
    for (const qint64 at : {locatorAt - zip64EndRecordSize, stored}) {
        QByteArray record;
        if (at < 0 || !readAt(fd, at, zip64EndRecordSize, record) || !record.startsWith("PK\6\6"))
            continue;
        DirectoryPlace place;
        place.entries = little(record.constData() + 32, 8);
        place.size = qint64(little(record.constData() + 40, 8));
        place.offset = qint64(little(record.constData() + 48, 8));
        place.endsAt = at;
        return place;
    }
    return std::nullopt;
}

std::optional<DirectoryPlace> findDirectory(int fd, qint64 fileSize) {
    const qint64 tailSize = std::min(fileSize, endRecordSize + maximumCommentSize);
    QByteArray tail;
    if (tailSize < endRecordSize || !readAt(fd, fileSize - tailSize, tailSize, tail))
        return std::nullopt;
    for (qint64 at = tailSize - endRecordSize; at >= 0; --at) {
        const char* record = tail.constData() + at;
        if (!QByteArrayView(record, 4).startsWith("PK\5\6"))
            continue;
        if (at + endRecordSize + qint64(little(record + 20, 2)) > tailSize)
            continue;
        const qint64 recordAt = fileSize - tailSize + at;
        DirectoryPlace place;
        place.entries = little(record + 10, 2);
        place.size = qint64(little(record + 12, 4));
        place.offset = qint64(little(record + 16, 4));
        place.endsAt = recordAt;
        if (place.entries == 0xFFFF || place.size == 0xFFFFFFFF || place.offset == 0xFFFFFFFF)
            return zip64Place(fd, recordAt - zip64LocatorSize);
        return place;
    }
    return std::nullopt;
}

// The data of the extra field `id` of an entry, when it has one.
std::optional<QByteArrayView> extraField(QByteArrayView extra, quint16 id) {
    while (extra.size() >= 4) {
        const quint16 fieldId = quint16(little(extra.data(), 2));
        const qsizetype length = qsizetype(little(extra.data() + 2, 2));
        if (4 + length > extra.size())
            break;
        if (fieldId == id)
            return extra.sliced(4, length);
        extra = extra.sliced(4 + length);
    }
    return std::nullopt;
}

// The CRC-32 of ZIP (and zlib), bit by bit: it only checks names, which are short.
quint32 nameCrc32(QByteArrayView bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// The UTF-8 name of the entry stored as `storedName`: version (1 byte), CRC of the stored name (4
// bytes), the name. A field whose CRC does not match was left behind by a rename and is not used.
QByteArray unicodeNameIn(QByteArrayView extra, QByteArrayView storedName) {
    const std::optional<QByteArrayView> field = extraField(extra, unicodePathField);
    if (!field || field->size() <= 5 || (*field)[0] != 1 ||
        little(field->data() + 1, 4) != nameCrc32(storedName))
        return {};
    return field->sliced(5).toByteArray();
}

// The ZIP64 extra field holds, in this order, only the values whose 32-bit field is all ones: the
// uncompressed size, the compressed size and the offset of the local header.
void applyZip64(QByteArrayView extra, quint64 compressedSize, ZipDirectoryEntry& entry) {
    const std::optional<QByteArrayView> field = extraField(extra, zip64ExtraField);
    if (!field)
        return;
    qsizetype at = 0;
    const auto next = [&](quint64& value) {
        if (value != 0xFFFFFFFF || at + 8 > field->size())
            return;
        value = little(field->data() + at, 8);
        at += 8;
    };
    next(entry.size);
    next(compressedSize);
    next(entry.localHeaderOffset);
}

struct IconvClose {
    void operator()(iconv_t handle) const { ::iconv_close(handle); }
};

// Reads names written in CP932, the code page of Japanese Windows. One per reading of a directory: a
// conversion keeps state between calls, so it is never shared between threads.
class Cp932Names {
public:
    Cp932Names() {
        const iconv_t opened = ::iconv_open("UTF-8", "CP932");
        if (opened != iconv_t(-1))
            m_handle.reset(opened);
    }

    // The name in UTF-8, or nothing when the bytes are not CP932 throughout (or the system cannot
    // convert it at all).
    std::optional<QByteArray> toUtf8(const QByteArray& name) {
        if (!m_handle)
            return std::nullopt;
        ::iconv(m_handle.get(), nullptr, nullptr, nullptr, nullptr);
        // A CP932 character becomes at most three UTF-8 bytes.
        QByteArray out(name.size() * 3, Qt::Uninitialized);
        char* in = const_cast<char*>(name.constData());
        size_t inLeft = size_t(name.size());
        char* at = out.data();
        size_t outLeft = size_t(out.size());
        if (::iconv(m_handle.get(), &in, &inLeft, &at, &outLeft) == size_t(-1) || inLeft != 0)
            return std::nullopt;
        out.truncate(out.size() - qsizetype(outLeft));
        return out;
    }

private:
    std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose> m_handle;
};

QByteArray decodedNameOf(const ZipDirectoryEntry& entry, bool markedUtf8, Cp932Names& cp932) {
    if (!entry.unicodeName.isEmpty())
        return entry.unicodeName;
    if (markedUtf8 || entry.madeOnUnix || QUtf8StringView(entry.name).isValidUtf8())
        return entry.name;
    return cp932.toUtf8(entry.name).value_or(entry.name);
}

} // namespace

Result<std::vector<ZipDirectoryEntry>> read(const QString& archivePath) {
    const UniqueFd fd(::open(PathCodec::encode(archivePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, archivePath));
    return read(fd.get(), archivePath);
}

Result<std::vector<ZipDirectoryEntry>> read(int fd, const QString& archivePath) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, archivePath));
    if (!S_ISREG(status.st_mode))
        return fail(invalid());
    const std::optional<DirectoryPlace> place = findDirectory(fd, status.st_size);
    if (!place || place->size < 0 || place->size > directoryLimit || place->size > place->endsAt)
        return fail(invalid());
    // Data before the archive (a self-extractor) shifts every stored offset by the same amount.
    const qint64 start = place->endsAt - place->size;
    if (start < place->offset || place->entries > quint64(place->size / centralHeaderSize))
        return fail(invalid());
    QByteArray directory;
    if (!readAt(fd, start, place->size, directory))
        return fail(invalid());

    std::vector<ZipDirectoryEntry> entries;
    entries.reserve(size_t(place->entries));
    Cp932Names cp932;
    qint64 at = 0;
    for (quint64 i = 0; i < place->entries; ++i) {
        if (at + centralHeaderSize > directory.size())
            return fail(invalid());
        const char* header = directory.constData() + at;
        if (!QByteArrayView(header, 4).startsWith("PK\1\2"))
            return fail(invalid());
        const qint64 nameLength = qint64(little(header + 28, 2));
        const qint64 extraLength = qint64(little(header + 30, 2));
        const qint64 commentLength = qint64(little(header + 32, 2));
        const qint64 next = at + centralHeaderSize + nameLength + extraLength + commentLength;
        if (next > directory.size())
            return fail(invalid());
        ZipDirectoryEntry entry;
        entry.name = directory.mid(at + centralHeaderSize, nameLength);
        const QByteArrayView extra =
            QByteArrayView(directory).sliced(at + centralHeaderSize + nameLength, extraLength);
        entry.unicodeName = unicodeNameIn(extra, entry.name);
        entry.size = little(header + 24, 4);
        entry.localHeaderOffset = little(header + 42, 4);
        applyZip64(extra, little(header + 20, 4), entry);
        constexpr quint64 unixSystem = 3;
        entry.madeOnUnix = little(header + 5, 1) == unixSystem;
        if (entry.madeOnUnix)
            entry.unixMode = quint32(little(header + 38, 4) >> 16);
        const quint64 flags = little(header + 8, 2);
        entry.isEncrypted = (flags & 1) != 0;
        entry.decodedName = decodedNameOf(entry, (flags & utf8NameFlag) != 0, cp932);
        entries.push_back(std::move(entry));
        at = next;
    }
    return entries;
}

} // namespace sorvandel::ZipDirectory
