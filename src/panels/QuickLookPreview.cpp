/*
 * Builds the preview of one path, falling back step by step: a decoded image, then the start of a
 * text file, then an icon with the file's details. load() fills in type, size and date before it
 * picks a branch, so each result carries what could be found out. A path that cannot be read still
 * yields a preview, typed by its name. iconFor() restyles a plain icon for a given item.
 */
#include "QuickLookPreview.h"

#include "files/FileIconLoader.h"
#include "files/ScaledImageDecoder.h"
#include "platform/FileSystemCalls.h"
#include "platform/IconTheme.h"
#include "platform/PathCodec.h"
#include "views/FileItemStyling.h"

#include <QMimeDatabase>
#include <QStringDecoder>
#include <cerrno>
#include <sys/stat.h>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

constexpr int largeIconPixels = 256;

bool isText(const QMimeType& type) {
    return type.inherits(u"text/plain"_s);
}

} // namespace

// Cuts each overlong line and keeps all line breaks: if the limit were 5, "abcdefg" and "hi" on
// two lines would become "abcde…" and "hi".
QString QuickLookPreview::shortenedLines(const QString& text) {
    QString result;
    result.reserve(text.size());
    const QStringView all(text);
    qsizetype start = 0;
    while (true) {
        const qsizetype feed = text.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? text.size() : feed;
        if (end - start > lineLimitCharacters) {
            qsizetype cut = start + lineLimitCharacters;
            // The character at cut is the first one dropped. If it is the second half of a
            // surrogate pair, the first half would be left alone, so the cut moves back by one.
            if (text.at(cut).isLowSurrogate())
                --cut;
            result.append(all.sliced(start, cut - start));
            result.append(u'…');
        } else {
            result.append(all.sliced(start, end - start));
        }
        if (feed < 0)
            return result;
        result.append(u'\n');
        start = feed + 1;
    }
}

QuickLookPreview QuickLookPreview::load(const QString& path, QSize imageBox) {
    QuickLookPreview preview;
    preview.path = path;
    preview.name = PathCodec::fileName(path);
    struct stat info {};
    // stat follows symbolic links: a link to a folder counts as a folder, a dangling link as
    // missing.
    const bool exists = ::stat(PathCodec::encode(path).constData(), &info) == 0;
    const bool isFolder = exists && S_ISDIR(info.st_mode);
    static const QMimeDatabase database;
    QMimeType type;
    if (!isFolder) {
        // The content is read from the name's own bytes; the database would open a re-encoded path.
        constexpr qint64 sniffBytes = 16 * 1024;
        const Result<QByteArray> head = exists ? FileSystemCalls::readFileStart(path, sniffBytes)
                                               : Result<QByteArray>(fail(AppError::posix(ENOENT, path)));
        type = head ? database.mimeTypeForFileNameAndData(preview.name, *head)
                    : database.mimeTypeForFile(preview.name, QMimeDatabase::MatchExtension);
    }
    preview.kindDescription = isFolder ? u"フォルダ"_s : type.comment();
    if (exists && !isFolder)
        preview.size = qint64(info.st_size);
    // Nanoseconds are reduced to whole milliseconds: 987654321 adds 987.
    if (exists)
        preview.modificationDate = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC)
                                       .addMSecs(info.st_mtim.tv_nsec / 1000000);

    if (exists && !isFolder && FileIconLoader::isImageFile(path)) {
        // An image that does not decode goes on to the text check and then to the icon.
        if (std::optional<QImage> image = ScaledImageDecoder::decode(path, imageBox, ImageDecodeLimits())) {
            preview.kind = Kind::Image;
            preview.image = *image;
            return preview;
        }
    }
    if (exists && !isFolder && isText(type)) {
        if (const Result<QByteArray> read = FileSystemCalls::readFileStart(path, textLimitBytes)) {
            const QByteArray& bytes = *read;
            QStringDecoder decoder(QStringDecoder::Utf8);
            preview.kind = Kind::Text;
            // A character cut at the limit stays in the decoder.
            preview.text = shortenedLines(decoder.decode(bytes));
            // A file of exactly textLimitBytes is not marked, and neither are lines cut by
            // shortenedLines.
            preview.isTruncated = preview.size && *preview.size > textLimitBytes;
            return preview;
        }
    }
    preview.kind = Kind::Information;
    preview.image = IconTheme::image(FileIconLoader::iconNames(path), largeIconPixels);
    // On failure item stays empty, and iconFor given that returns the icon unchanged.
    if (Result<FileItem> item = FileItem::make(path))
        preview.item = std::move(*item);
    return preview;
}

QImage QuickLookPreview::iconFor(const QImage& plain, const std::optional<FileItem>& item,
                                 OneDriveDefaultFolderAppearance appearance) {
    if (!item || plain.isNull())
        return plain;
    return FileItemStyling::styledIcon(*item, plain, appearance);
}

} // namespace sorvandel
