#include "views/SymbolIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

namespace sorvandel::SymbolIcons {

using namespace Qt::StringLiterals;

namespace {

const QHash<QString, QString>& table() {
    static const QHash<QString, QString> names{
        {u"building.fill"_s, u"network-workgroup"_s},
        {u"person.2"_s, u"system-users"_s},
        {u"person.2.fill"_s, u"system-users"_s},
        {u"icloud.and.arrow.down"_s, u"folder-download"_s},
        {u"exclamationmark.icloud"_s, u"dialog-warning"_s},
        {u"folder"_s, u"folder"_s},
        {u"doc"_s, u"text-x-generic"_s},
        {u"rectangle.split.2x1"_s, u"view-split-left-right"_s},
        {u"rectangle.split.2x1.fill"_s, u"view-split-left-right"_s},
        {u"folder.fill"_s, u"folder"_s},
        {u"pin.fill"_s, u"window-pin"_s},
        {u"plus"_s, u"list-add"_s},
        {u"xmark"_s, u"window-close"_s},
    };
    return names;
}

// Shapes on a 16 x 16 grid, filled with the pen colour.
QPainterPath cloudPath() {
    QPainterPath path;
    path.addEllipse(QRectF(1, 6, 7, 7));
    path.addEllipse(QRectF(4, 3, 8, 8));
    path.addEllipse(QRectF(8, 6, 7, 7));
    path.addRect(QRectF(4.5, 9, 7, 4));
    return path.simplified();
}

QPainterPath fallbackPath(const QString& symbol) {
    QPainterPath path;
    if (symbol == u"building.fill") {
        path.addRect(QRectF(3, 2, 10, 13));
        QPainterPath windows;
        for (int row = 0; row < 3; ++row) {
            windows.addRect(QRectF(5, 4 + row * 3.2, 2, 2));
            windows.addRect(QRectF(9, 4 + row * 3.2, 2, 2));
        }
        windows.addRect(QRectF(7, 12, 2, 3));
        return path.subtracted(windows);
    }
    if (symbol.startsWith(u"person.2")) {
        path.addEllipse(QRectF(2, 3, 5, 5));
        path.addEllipse(QRectF(9, 3, 5, 5));
        path.addRoundedRect(QRectF(0.5, 9, 8, 6), 3, 3);
        path.addRoundedRect(QRectF(7.5, 9, 8, 6), 3, 3);
        path = path.simplified();
        if (symbol == u"person.2") {
            QPainterPath inner;
            inner.addEllipse(QRectF(3.5, 4.5, 2, 2));
            inner.addEllipse(QRectF(10.5, 4.5, 2, 2));
            path = path.subtracted(inner);
        }
        return path;
    }
    if (symbol == u"icloud.and.arrow.down") {
        QPainterPath arrow;
        arrow.addRect(QRectF(7.2, 5.5, 1.6, 4));
        arrow.moveTo(5, 9);
        arrow.lineTo(11, 9);
        arrow.lineTo(8, 12.5);
        arrow.closeSubpath();
        return cloudPath().subtracted(arrow);
    }
    if (symbol == u"exclamationmark.icloud") {
        QPainterPath mark;
        mark.addRect(QRectF(7.2, 5, 1.6, 4.5));
        mark.addRect(QRectF(7.2, 10.5, 1.6, 1.6));
        return cloudPath().subtracted(mark);
    }
    if (symbol == u"folder" || symbol == u"folder.fill") {
        path.addRoundedRect(QRectF(1, 4, 14, 10), 1.5, 1.5);
        path.addRoundedRect(QRectF(1, 2.5, 6, 3), 1, 1);
        return path.simplified();
    }
    if (symbol.startsWith(u"rectangle.split.2x1")) {
        path.addRoundedRect(QRectF(1, 3, 14, 10), 2, 2);
        QPainterPath inner;
        if (symbol.endsWith(u".fill")) {
            inner.addRect(QRectF(7.3, 3, 1.4, 10));
        } else {
            inner.addRect(QRectF(2.5, 4.5, 4.8, 7));
            inner.addRect(QRectF(8.7, 4.5, 4.8, 7));
        }
        return path.subtracted(inner);
    }
    if (symbol == u"pin.fill") {
        path.addEllipse(QRectF(4, 1, 8, 8));
        path.addRect(QRectF(3, 7, 10, 2));
        path.addRect(QRectF(7.3, 9, 1.4, 6));
        return path.simplified();
    }
    if (symbol == u"plus") {
        path.addRect(QRectF(7.2, 2, 1.6, 12));
        path.addRect(QRectF(2, 7.2, 12, 1.6));
        return path.simplified();
    }
    if (symbol == u"xmark") {
        QPainterPath bar;
        bar.addRect(QRectF(7.25, 1.5, 1.5, 13));
        QTransform turn;
        turn.translate(8, 8);
        turn.rotate(45);
        turn.translate(-8, -8);
        path.addPath(turn.map(bar));
        turn.translate(8, 8);
        turn.rotate(90);
        turn.translate(-8, -8);
        path.addPath(turn.map(bar));
        return path.simplified();
    }
    if (symbol == u"doc") {
        path.moveTo(3, 1);
        path.lineTo(10, 1);
        path.lineTo(13, 4);
        path.lineTo(13, 15);
        path.lineTo(3, 15);
        path.closeSubpath();
        return path;
    }
    return path;
}

QImage drawnFallback(const QString& symbol, int side, const QColor& colour, qreal ratio) {
    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 16.0, side / 16.0);
    painter.fillPath(fallbackPath(symbol), colour);
    return image;
}

} // namespace

QString themeName(const QString& symbol) {
    return table().value(symbol);
}

QIcon icon(const QString& symbol) {
    const QString name = themeName(symbol);
    if (name.isEmpty())
        return {};
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    QIcon drawn;
    for (int side : {16, 32, 64})
        drawn.addPixmap(QPixmap::fromImage(drawnFallback(symbol, side, Qt::black, 1)));
    return drawn;
}

QImage tintedImage(const QString& symbol, int side, const QColor& colour, qreal devicePixelRatio) {
    const QString name = themeName(symbol);
    if (name.isEmpty() || side <= 0)
        return {};
    if (!QIcon::hasThemeIcon(name))
        return drawnFallback(symbol, side, colour, devicePixelRatio);
    QImage image = QIcon::fromTheme(name)
                       .pixmap(QSize(side, side), devicePixelRatio)
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), image.size() / image.devicePixelRatio()), colour);
    return image;
}

} // namespace sorvandel::SymbolIcons
