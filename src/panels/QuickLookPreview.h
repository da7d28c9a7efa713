#pragma once

#include "files/FileItem.h"
#include "preferences/OneDriveDefaultFolderAppearance.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace sorvandel {

// What the preview window shows for one item, prepared off the main thread: the image itself for image
// files, the beginning of text files, otherwise the large icon with the item's information.
struct QuickLookPreview {
    enum class Kind { Image, Text, Information };

    static constexpr qint64 textLimitBytes = 256 * 1024;
    // A longer line is cut there and ends in "…": a text view lays out one long line as a whole, on the
    // main thread, and a quarter megabyte on one line (minified data, a log without line breaks) would
    // hold it for seconds.
    static constexpr qsizetype lineLimitCharacters = 1000;

    Kind kind = Kind::Information;
    QString path;
    QString name;
    QString kindDescription; // the MIME type's Japanese description, "フォルダ" for folders
    std::optional<qint64> size;
    std::optional<QDateTime> modificationDate;
    QImage image; // the picture (Image) or the plain large icon (Information)
    // Information only: the item as a listing reads it (its tags, its OneDrive colour), when it could be
    // read, for iconFor().
    std::optional<FileItem> item;
    // The first textLimitBytes of a text file, decoded as UTF-8, each line cut at lineLimitCharacters.
    QString text;
    bool isTruncated = false;

    // Reads the item; images are decoded to fit `imageBox` pixels within the decoder's limits. Blocking:
    // call off the main thread.
    static QuickLookPreview load(const QString& path, QSize imageBox);
    // The large icon as the item views draw `item`'s (FileItemStyling): `plain` tinted by its tag or
    // OneDrive folder colour and badged, or `plain` itself without an item. Main thread.
    static QImage iconFor(const QImage& plain, const std::optional<FileItem>& item,
                          OneDriveDefaultFolderAppearance appearance);
    // `text` with every line longer than lineLimitCharacters cut there (never inside a surrogate pair)
    // and ended with "…"; line feeds and shorter lines unchanged.
    static QString shortenedLines(const QString& text);
};

} // namespace sorvandel
