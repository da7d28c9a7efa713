#pragma once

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

    Kind kind = Kind::Information;
    QString path;
    QString name;
    QString kindDescription; // the MIME type's Japanese description, "フォルダ" for folders
    std::optional<qint64> size;
    std::optional<QDateTime> modificationDate;
    QImage image; // the picture (Image) or the large icon (Information)
    QString text; // the first textLimitBytes of a text file, decoded as UTF-8
    bool isTruncated = false;

    // Reads the item; images are decoded to fit `imageBox` pixels within the decoder's limits. Blocking:
    // call off the main thread.
    static QuickLookPreview load(const QString& path, QSize imageBox);
};

} // namespace sorvandel
