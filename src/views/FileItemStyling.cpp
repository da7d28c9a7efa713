/*
 * Decides how an item's plain icon is coloured and badged, then paints that on a copy of the
 * image, so the caller's icon is not altered. iconLook() turns the item's OneDrive and tag facts
 * into a small comparable value, and styledIcon() applies it: first the tint, as a silhouette or a
 * corner disc, then the badge over the result. The painting helpers hand a null image back as it
 * is. They measure in device-independent points, so a 32-pixel image at ratio 2 counts as 16
 * points wide.
 */
#include "views/FileItemStyling.h"

#include "files/FileIconLoader.h"
#include "views/SymbolIcons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace sorvandel::FileItemStyling {

using namespace Qt::StringLiterals;

QColor tagColor(FinderTagColor color) {
    switch (color) {
    case FinderTagColor::none:
        // Black at alpha 66 of 255, about 26 % opaque, so the background shows through; the other
        // cases are fully opaque.
        return QColor(0, 0, 0, 66);
    case FinderTagColor::gray:
        return QColor(0x8E, 0x8E, 0x93);
    case FinderTagColor::green:
        return QColor(0x34, 0xC7, 0x59);
    case FinderTagColor::purple:
        return QColor(0xAF, 0x52, 0xDE);
    case FinderTagColor::blue:
        return QColor(0x00, 0x7A, 0xFF);
    case FinderTagColor::yellow:
        return QColor(0xFF, 0xCC, 0x00);
    case FinderTagColor::red:
        return QColor(0xFF, 0x3B, 0x30);
    case FinderTagColor::orange:
        return QColor(0xFF, 0x95, 0x00);
    }
    return {};
}

QColor oneDriveColor(OneDriveFolderColor color) {
    // QColor::fromRgb(QRgb) ignores the alpha byte, so a value without one still comes out opaque.
    return QColor::fromRgb(QRgb(OneDriveFolderColors::rgb(color)));
}

QIcon swatch(const QColor& color) {
    // Every item menu shows a row of them: each colour is painted once. Never freed, so that no pixmap
    // is destroyed after the application object.
    static QHash<QRgb, QIcon>& painted = *new QHash<QRgb, QIcon>;
    // The key includes alpha, so the translucent black of FinderTagColor::none and an opaque black
    // get separate entries.
    const QRgb key = color.rgba();
    if (const auto found = painted.constFind(key); found != painted.constEnd())
        return *found;
    QIcon icon;
    // One pixmap of 12 x 12 pixels and one of 24 x 24; with the ratio set before the painter
    // starts, both are drawn in the same 12-point coordinates.
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(12, 12) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, 12, 12));
        painter.end();
        icon.addPixmap(pixmap);
    }
    painted.insert(key, icon);
    return icon;
}

std::optional<QColor> iconTintColor(const FileItem& item, OneDriveDefaultFolderAppearance oneDriveDefault) {
    // Inside OneDrive the folder colour alone decides: Finder tags are not looked at, even when
    // there is no folder colour.
    if (item.isInOneDrive) {
        if (!item.oneDriveFolderColor)
            return std::nullopt;
        if (*item.oneDriveFolderColor == OneDriveFolderColor::yellow &&
            oneDriveDefault == OneDriveDefaultFolderAppearance::finder)
            return std::nullopt;
        return oneDriveColor(*item.oneDriveFolderColor);
    }
    // The first tag with a colour wins: none, red, blue gives red.
    for (const FinderTag& tag : item.tags) {
        if (tag.color != FinderTagColor::none)
            return tagColor(tag.color);
    }
    return std::nullopt;
}

QImage tinted(const QImage& image, const QColor& color) {
    if (image.isNull())
        return image;
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    // SourceIn replaces each pixel's colour with the fill and multiplies the fill's alpha by the
    // pixel's: under an opaque colour a half-transparent edge stays half transparent and empty
    // areas stay empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), result.deviceIndependentSize()), color);
    return result;
}

QImage marked(const QImage& image, const QColor& color) {
    if (image.isNull())
        return image;
    const QSizeF size = image.deviceIndependentSize();
    const qreal shortest = std::min(size.width(), size.height());
    // Large enough to tell the colour at the list's 16-point icons, small enough to leave the picture.
    const qreal side = std::max(7.0, 0.42 * shortest);
    // At 16 x 16 points the side is 7 (0.42 x 16 is only 6.72) and the ring 1; at 64 points they
    // are 26.88 and 3.36.
    const qreal ring = std::max(1.0, side / 8);
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF disc(size.width() - side, size.height() - side, side, side);
    painter.setBrush(Qt::white);
    painter.drawEllipse(disc);
    painter.setBrush(color);
    painter.drawEllipse(disc.adjusted(ring, ring, -ring, -ring));
    return result;
}

QImage badged(const QImage& image, FileIconBadge badge, const std::optional<QColor>& tint) {
    if (image.isNull())
        return image;
    const QSizeF size = image.deviceIndependentSize();
    const qreal shortest = std::min(size.width(), size.height());
    QColor colour = Qt::white;
    QString symbol = u"building.fill"_s;
    qreal centreX = 0.5 * size.width();
    if (badge == FileIconBadge::shared) {
        symbol = u"person.2"_s;
        centreX = 0.58 * size.width();
        // The symbol takes a darker shade of the tint, 40 % of each channel; without a tint the
        // default 0, 122, 255 becomes about 0, 49, 102.
        const QColor base = tint.value_or(QColor(0x00, 0x7A, 0xFF)).toRgb();
        colour = QColor::fromRgbF(base.redF() * 0.4f, base.greenF() * 0.4f, base.blueF() * 0.4f);
    }
    // Whole points, at least 1, so that a tiny image does not ask for an empty symbol: 64 points
    // give 26.88, rounded to 27.
    const int side = std::max(1, int(std::lround(0.42 * shortest)));
    const QImage symbolImage = SymbolIcons::tintedImage(symbol, side, colour, image.devicePixelRatio());
    // Without a symbol the icon keeps whatever tint it already has and just lacks the badge.
    if (symbolImage.isNull())
        return image;
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The badge's centre sits at 43 % of the height measured from the bottom.
    const QRectF target(centreX - side / 2.0, size.height() * (1 - 0.43) - side / 2.0, side, side);
    painter.drawImage(target, symbolImage);
    return result;
}

QString cloudStateText(const CloudItemState& state) {
    switch (state.kind) {
    case CloudItemState::Kind::local:
        return {};
    case CloudItemState::Kind::current:
        return QStringLiteral(u"最新");
    case CloudItemState::Kind::downloaded:
        return QStringLiteral(u"ダウンロード済み");
    case CloudItemState::Kind::downloading:
        return QStringLiteral(u"ダウンロード中");
    case CloudItemState::Kind::notDownloaded:
        return QStringLiteral(u"クラウド上");
    case CloudItemState::Kind::error:
        return QStringLiteral(u"エラー");
    }
    return {};
}

IconLook iconLook(const FileItem& item, OneDriveDefaultFolderAppearance oneDriveDefault) {
    IconLook look{iconTintColor(item, oneDriveDefault), std::nullopt};
    // The tint is tested first, so untinted items and folders do not reach the image-file check.
    look.picture = look.tint && !item.isDirectory && FileIconLoader::isImageFile(item.url);
    // An item with both flags gets the shortcuts badge.
    if (item.isOneDriveShortcutsFolder)
        look.badge = FileIconBadge::shortcuts;
    else if (item.isOneDriveSharedFolder)
        look.badge = FileIconBadge::shared;
    return look;
}

QImage styledIcon(const IconLook& look, const QImage& icon) {
    QImage base = icon;
    if (look.tint)
        base = look.picture ? marked(icon, *look.tint) : tinted(icon, *look.tint);
    // The badge goes on last: a silhouette tint applied afterwards would flood the symbol with its
    // colour as well.
    return look.badge ? badged(base, *look.badge, look.tint) : base;
}

QImage styledIcon(const FileItem& item, const QImage& icon, OneDriveDefaultFolderAppearance oneDriveDefault) {
    return styledIcon(iconLook(item, oneDriveDefault), icon);
}

} // namespace sorvandel::FileItemStyling
