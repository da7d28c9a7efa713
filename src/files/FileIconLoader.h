#pragma once

#include "files/ScaledImageDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvandel {

// The icon cache's standard loader: PNG data of an item's icon at twice the point size. Image files get
// a thumbnail decoded in-process (within the decoder's limits); everything else, and images whose
// thumbnail fails, the icon theme's icon for the item's MIME type. Callable from any thread.
class FileIconLoader {
public:
    explicit FileIconLoader(ScaledImageDecoder decoder = ScaledImageDecoder());

    std::optional<QByteArray> operator()(const QString& path, int width, int height) const;

    // Whether the name's extension names an image type. Names without an extension are never images.
    static bool isImageFile(const QString& path);
    // A thumbnail fitting 2 × max(width, 1) by 2 × max(height, 1) pixels; nullopt when it cannot be made
    // within the limits.
    std::optional<QByteArray> imageThumbnailData(const QString& path, int width, int height) const;
    // The theme icon for the item drawn over a bitmap of 2 × max(width, 1) by 2 × max(height, 1) pixels.
    static std::optional<QByteArray> workspaceIconData(const QString& path, int width, int height);
    // Theme icon names for the item, most specific first.
    static QStringList iconNames(const QString& path);

    // Crops the image to its visible pixels (alpha above 8) and scales that to fill a bitmap of twice the
    // point size up to a 2-pixel margin on its tighter side, centred. An image without visible pixels
    // comes back unchanged; data that does not decode gives nullopt.
    static std::optional<QByteArray> removingTransparentPadding(const QByteArray& data, int width,
                                                                int height);

    static QSize bitmapSize(int width, int height);
    static std::optional<QByteArray> pngData(const QImage& image);

private:
    ScaledImageDecoder m_decoder;
};

} // namespace sorvandel
