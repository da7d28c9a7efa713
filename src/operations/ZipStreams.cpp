#include "operations/ZipStreams.h"

#include "operations/ArchiveService.h"
#include "platform/PosixErrorReason.h"

#include <QUtf8StringView>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <clocale>
#include <locale.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

constexpr int libarchiveBlockSize = 256 * 1024;

// libarchive reads the character set of names from the calling thread's locale: "C" stores and reads
// bytes as they are, a UTF-8 locale marks a name as UTF-8. Each call picks the one it needs for as long
// as it lasts, without touching the process's locale.
locale_t plainLocale() {
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return plain;
}

locale_t utf8Locale() {
    static const locale_t utf8 = [] {
        const locale_t made = ::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
        return made ? made : plainLocale();
    }();
    return utf8;
}

class ThreadLocale {
public:
    explicit ThreadLocale(locale_t locale)
        : m_previous(locale ? ::uselocale(locale) : locale_t(nullptr)) {}
    ~ThreadLocale() {
        if (m_previous)
            ::uselocale(m_previous);
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    locale_t m_previous;
};

QString libarchiveText(archive* handle) {
    const char* text = archive_error_string(handle);
    return text ? QString::fromUtf8(text) : QString();
}

timespec timeOf(time_t seconds, long nanoseconds) {
    timespec time{};
    time.tv_sec = seconds;
    time.tv_nsec = nanoseconds;
    return time;
}

} // namespace

int writeFully(const ZipWriteCall& write, int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        data += written;
        length -= size_t(written);
    }
    return 0;
}

void ZipHandleFree::operator()(archive* handle) const {
    // Both kinds are freed by the one call that knows which it is.
    archive_free(handle);
}

void ZipHandleFree::operator()(archive_entry* entry) const {
    archive_entry_free(entry);
}

namespace {

// A failed write is kept in the sink and everything after it discarded, while libarchive is told all
// went well: an archive it marks as failed is freed without ending its compressor, whose memory is then
// lost. Every call of the writer checks the sink before it reports anything.
la_ssize_t writeToSink(archive*, void* client, const void* data, size_t length) {
    auto* sink = static_cast<ZipWriter::Sink*>(client);
    if (sink->error == 0)
        sink->error = writeFully(sink->write, sink->fd, static_cast<const char*>(data), length);
    return la_ssize_t(length);
}

} // namespace

ZipWriter::ZipWriter(std::unique_ptr<Sink> sink, std::unique_ptr<archive, ZipHandleFree> handle)
    : m_sink(std::move(sink))
    , m_handle(std::move(handle)) {}

Result<ZipWriter> ZipWriter::open(int fd, ZipWriteCall write, const QString& errorPath) {
    auto sink = std::make_unique<Sink>();
    sink->fd = fd;
    sink->write = std::move(write);
    std::unique_ptr<archive, ZipHandleFree> handle(archive_write_new());
    if (!handle)
        return fail(AppError::fromErrno(ENOMEM, FileAccess::Writing, errorPath));
    // Blocks of our size, and the last one not padded out (as a tape would want).
    if (archive_write_set_format_zip(handle.get()) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(handle.get(), libarchiveBlockSize) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(handle.get(), 1) != ARCHIVE_OK ||
        archive_write_open2(handle.get(), sink.get(), nullptr, writeToSink, nullptr, nullptr) != ARCHIVE_OK)
        return fail(
            makeArchiveServiceError(ArchiveServiceError::processFailed, libarchiveText(handle.get())));
    ZipWriter writer(std::move(sink), std::move(handle));
    writer.m_errorPath = errorPath;
    return writer;
}

AppError ZipWriter::failure() const {
    if (m_sink->error != 0)
        return AppError::fromErrno(m_sink->error, FileAccess::Writing, m_errorPath);
    return makeArchiveServiceError(ArchiveServiceError::processFailed, libarchiveText(m_handle.get()));
}

Result<void> ZipWriter::checked(bool succeeded) const {
    if (!succeeded || m_sink->error != 0)
        return fail(failure());
    return {};
}

Result<void> ZipWriter::addHeader(const Entry& entry) {
    const std::unique_ptr<archive_entry, ZipHandleFree> header(archive_entry_new());
    if (!header)
        return fail(AppError::fromErrno(ENOMEM, FileAccess::Writing, m_errorPath));
    archive_entry_copy_pathname(header.get(), entry.name.constData());
    archive_entry_set_mode(header.get(), entry.mode);
    archive_entry_set_mtime(header.get(), entry.modified.tv_sec, entry.modified.tv_nsec);
    archive_entry_set_uid(header.get(), entry.owner);
    archive_entry_set_gid(header.get(), entry.group);
    if (S_ISREG(entry.mode))
        archive_entry_set_size(header.get(), entry.size);
    if (S_ISLNK(entry.mode))
        archive_entry_copy_symlink(header.get(), entry.linkTarget.constData());
    const bool markAsUtf8 = QUtf8StringView(entry.name).isValidUtf8();
    const ThreadLocale locale(markAsUtf8 ? utf8Locale() : plainLocale());
    return checked(archive_write_header(m_handle.get(), header.get()) == ARCHIVE_OK);
}

Result<void> ZipWriter::addData(QByteArrayView block) {
    return checked(archive_write_data(m_handle.get(), block.data(), size_t(block.size())) == block.size());
}

Result<void> ZipWriter::finish() {
    return checked(archive_write_close(m_handle.get()) == ARCHIVE_OK);
}

ZipReader::ZipReader(std::unique_ptr<archive, ZipHandleFree> handle)
    : m_handle(std::move(handle)) {}

ZipReader::Outcome<ZipReader> ZipReader::open(int fd) {
    std::unique_ptr<archive, ZipHandleFree> handle(archive_read_new());
    if (!handle)
        return std::unexpected(PosixErrorReason::text(ENOMEM));
    // The seekable reader goes by the central directory, as the listing made here does.
    if (archive_read_support_format_zip_seekable(handle.get()) != ARCHIVE_OK ||
        archive_read_open_fd(handle.get(), fd, libarchiveBlockSize) != ARCHIVE_OK)
        return std::unexpected(ZipReader(std::move(handle)).reason());
    return ZipReader(std::move(handle));
}

QString ZipReader::reason() const {
    const QString text = libarchiveText(m_handle.get());
    if (text.contains(u"CRC"_s))
        return u"内容が壊れています（CRCが一致しません）"_s;
    if (text.contains(u"Truncated"_s, Qt::CaseInsensitive))
        return u"ZIPファイルが途中で切れています"_s;
    if (text.contains(u"compression"_s, Qt::CaseInsensitive))
        return u"対応していない圧縮方式です"_s;
    if (!text.isEmpty())
        return text;
    const int error = archive_errno(m_handle.get());
    return PosixErrorReason::text(error > 0 ? error : EIO);
}

ZipReader::Outcome<std::optional<ZipReader::Header>> ZipReader::next() {
    archive_entry* entry = nullptr;
    // Under "C" a link target stays the bytes it is; a warning is only about converting the name,
    // which is not used.
    const ThreadLocale locale(plainLocale());
    const int status = archive_read_next_header(m_handle.get(), &entry);
    if (status == ARCHIVE_EOF)
        return std::optional<Header>();
    if (status < ARCHIVE_WARN)
        return std::unexpected(reason());
    Header header;
    switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
        header.kind = Kind::folder;
        break;
    case AE_IFLNK:
        header.kind = Kind::link;
        break;
    default:
        header.kind = Kind::file;
        break;
    }
    if (header.kind != Kind::link && archive_entry_size_is_set(entry))
        header.size = archive_entry_size(entry);
    if (const char* target = archive_entry_symlink(entry))
        header.linkTarget = QByteArray(target);
    header.modified = timeOf(archive_entry_mtime(entry), archive_entry_mtime_nsec(entry));
    if (archive_entry_atime_is_set(entry))
        header.accessed = timeOf(archive_entry_atime(entry), archive_entry_atime_nsec(entry));
    return header;
}

ZipReader::Outcome<QByteArrayView> ZipReader::readBlock() {
    const void* data = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    // An empty block is not the end: compressed data that straddles libarchive's own read blocks can
    // yield nothing until the next one is read. A warning here is the data failing its own check (its
    // CRC or its size), never to be passed over.
    for (;;) {
        const int status = archive_read_data_block(m_handle.get(), &data, &size, &offset);
        if (status == ARCHIVE_EOF)
            return QByteArrayView();
        if (status != ARCHIVE_OK)
            return std::unexpected(reason());
        if (size > 0)
            return QByteArrayView(static_cast<const char*>(data), qsizetype(size));
    }
}

} // namespace sorvandel
