/*
 * Turns a path into PNG data for its icon. When the extension maps to an image type, the decoder
 * is asked for a thumbnail; other names, and images whose thumbnail comes back empty, go on to the
 * theme icon. Both routes take their pixel size from bitmapSize and end in pngData, with nullopt
 * standing for failure. Padding removal is a separate step from encoded data to encoded data that
 * neither route calls. The loader's own state is just the decoder, while the MIME database is
 * shared by the whole process.
 */
#include "FileIconLoader.h"

#include "files/FileItemReader.h"
#include "platform/IconTheme.h"
#include "platform/PathCodec.h"

#include <QBuffer>
#include <QMimeDatabase>
#include <QPainter>
#include <sys/stat.h>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// Created on the first call; the language guarantees a single initialisation even when several
// threads arrive together.
const QMimeDatabase& mimeDatabase() {
    static const QMimeDatabase database;
    return database;
}

// The fill is needed because QImage allocates its pixels uninitialised, and the drawing that
// follows may not cover all of them.
QImage transparentBitmap(QSize size) {
    QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    return bitmap;
}

// Stretches the source to the rectangle whatever its proportions, so keeping the aspect ratio is
// up to the caller.
void drawSmoothly(QImage& target, const QRectF& rect, const QImage& source) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(rect, source);
}

} // namespace

FileIconLoader::FileIconLoader(ScaledImageDecoder decoder)
    : m_decoder(std::move(decoder)) {}

std::optional<QByteArray> FileIconLoader::operator()(const QString& path, int width, int height) const {
    if (isImageFile(path)) {
        if (std::optional<QByteArray> thumbnail = imageThumbnailData(path, width, height))
            return thumbnail;
    }
    return workspaceIconData(path, width, height);
}

// Zero and negative sides count as one point: 0 by 16 gives 2 by 32 pixels, never an empty bitmap.
QSize FileIconLoader::bitmapSize(int width, int height) {
    return {2 * std::max(width, 1), 2 * std::max(height, 1)};
}

std::optional<QByteArray> FileIconLoader::pngData(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 stores without compression: these bitmaps are small and only live in memory.
    if (image.isNull() || !image.save(&buffer, "PNG", 100))
        return std::nullopt;
    return data;
}

bool FileIconLoader::isImageFile(const QString& path) {
    const QString name = PathCodec::fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "photo" and "photo." stop here, while ".png", whose dot comes first, goes on to the look-up.
    if (dot < 0 || dot == name.size() - 1)
        return false;
    // Looks at the name alone, so the file need not exist or be readable.
    const QList<QMimeType> types = mimeDatabase().mimeTypesForFileName(name);
    if (types.isEmpty())
        return false;
    const QMimeType& type = types.first();
    if (type.name().startsWith(u"image/"_s))
        return true;
    // Catches types that are not named "image/..." themselves but derive from one that is.
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& ancestor) { return ancestor.startsWith(u"image/"_s); });
}

std::optional<QByteArray> FileIconLoader::imageThumbnailData(const QString& path, int width,
                                                             int height) const {
    const std::optional<QImage> thumbnail = m_decoder.decodeWithinTimeLimit(path, bitmapSize(width, height));
    if (!thumbnail)
        return std::nullopt;
    return pngData(*thumbnail);
}

QStringList FileIconLoader::iconNames(const QString& path) {
    // stat follows symbolic links, so a link to a folder gets the folder icon. If it fails, the
    // icon is still chosen from the name.
    struct stat info {};
    const bool exists = ::stat(PathCodec::encode(path).constData(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        return FileItemReader::isPackageName(PathCodec::fileName(path))
                   ? QStringList{u"package-x-generic"_s, u"folder"_s}
                   : QStringList{u"folder"_s};
    // Matching by extension reads no content. An unrecognised name gives application/octet-stream,
    // which the executable test below relies on.
    const QMimeType type = mimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QStringList names{type.iconName(), type.genericIconName()};
    // Any one of the three execute bits is enough, but a file whose extension is recognised keeps
    // the icon of its type.
    if (exists && (info.st_mode & 0111) && type.name() == u"application/octet-stream"_s)
        names.prepend(u"application-x-executable"_s);
    names.append(u"text-x-generic"_s);
    // A type may lack an icon name or repeat one. Removing duplicates keeps the first occurrence,
    // so the order of preference stands.
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

std::optional<QByteArray> FileIconLoader::workspaceIconData(const QString& path, int width, int height) {
    const QSize size = bitmapSize(width, height);
    const QImage icon = IconTheme::image(iconNames(path), std::max(size.width(), size.height()));
    if (icon.isNull())
        return std::nullopt;
    QImage bitmap = transparentBitmap(size);
    drawSmoothly(bitmap, QRectF(QPointF(0, 0), QSizeF(size)), icon);
    return pngData(bitmap);
}

std::optional<QByteArray> FileIconLoader::removingTransparentPadding(const QByteArray& data, int width,
                                                                     int height) {
    const QImage decoded = QImage::fromData(data);
    if (decoded.isNull())
        return std::nullopt;
    // Gives 32-bit pixels with plain alpha whatever the data held, which reading the scan lines as
    // QRgb requires.
    const QImage image = decoded.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    // The box starts inside out, so the first visible pixel sets all four edges, and maxX still at
    // -1 means there was none.
    int minX = w, maxX = -1, minY = h, maxY = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) <= 8)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0)
        return data;
    // Both edges are inclusive, hence the + 1: columns 3 to 10 are 8 wide.
    const QImage cropped = image.copy(minX, minY, maxX - minX + 1, maxY - minY + 1);
    const QSize size = bitmapSize(width, height);
    // Two pixels are kept free on each side. For 16 by 16 points the bitmap is 32 by 32 and the
    // area 28 by 28; a 14 by 7 crop scales by min(2, 4) = 2 to 28 by 14 and is drawn at (2, 9).
    const double areaWidth = std::max(size.width() - 4, 1), areaHeight = std::max(size.height() - 4, 1);
    const double scale = std::min(areaWidth / cropped.width(), areaHeight / cropped.height());
    const QSizeF drawn(scale * cropped.width(), scale * cropped.height());
    QImage bitmap = transparentBitmap(size);
    drawSmoothly(
        bitmap,
        QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn),
        cropped);
    return pngData(bitmap);
}

} // namespace sorvandel
