#include "views/SymbolIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QTransform>
#include <mutex>
#include <unordered_map>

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
        {u"doc.on.doc"_s, u"edit-copy"_s},
        {u"rectangle.split.2x1"_s, u"view-split-left-right"_s},
        {u"rectangle.split.2x1.fill"_s, u"view-split-left-right"_s},
        {u"folder.fill"_s, u"folder"_s},
        {u"pin.fill"_s, u"window-pin"_s},
        {u"plus"_s, u"list-add"_s},
        {u"xmark"_s, u"window-close"_s},
        // The window's toolbar, address bar, status bar and sheets.
        {u"chevron.left"_s, u"go-previous"_s},
        {u"chevron.right"_s, u"go-next"_s},
        {u"arrow.up"_s, u"go-up"_s},
        {u"arrow.clockwise"_s, u"view-refresh"_s},
        {u"trash"_s, u"user-trash"_s},
        {u"trash.slash"_s, u"trash-empty"_s},
        {u"tray.full"_s, u"mail-folder-inbox"_s},
        {u"tray.full.fill"_s, u"mail-folder-inbox"_s},
        {u"ellipsis.circle"_s, u"view-more"_s},
        {u"gearshape"_s, u"preferences-system"_s},
        {u"folder.badge.plus"_s, u"folder-new"_s},
        {u"doc.badge.plus"_s, u"document-new"_s},
        {u"list.bullet"_s, u"view-list-details"_s},
        {u"square.grid.2x2"_s, u"view-grid"_s},
        {u"rectangle.split.3x1"_s, u"view-file-columns"_s},
        {u"arrow.up.arrow.down"_s, u"view-sort"_s},
        {u"location.fill"_s, u"mark-location"_s},
        {u"magnifyingglass"_s, u"edit-find"_s},
        {u"xmark.circle.fill"_s, u"edit-clear"_s},
        {u"internaldrive"_s, u"drive-harddisk"_s},
        {u"exclamationmark.triangle.fill"_s, u"dialog-warning"_s},
        {u"minus"_s, u"zoom-out"_s},
        {u"clock"_s, u"chronometer"_s},
        {u"arrow.trianglehead.2.clockwise.rotate.90"_s, u"emblem-synchronizing"_s},
        {u"checkmark.circle.fill"_s, u"emblem-default"_s},
        {u"checkmark.circle"_s, u"emblem-ok-symbolic"_s},
        // The feature sheets and the preview pane.
        {u"clock.arrow.circlepath"_s, u"document-open-recent"_s},
        {u"bookmark"_s, u"bookmark-new"_s},
        {u"doc.richtext"_s, u"x-office-document"_s},
        {u"exclamationmark.circle.fill"_s, u"emblem-important"_s},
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

// A line drawn `width` wide, as a shape to fill.
QPainterPath strokedLine(const QPainterPath& line, qreal width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

QPainterPath polyline(std::initializer_list<QPointF> points, qreal width = 1.8) {
    QPainterPath line;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            line.moveTo(point);
        else
            line.lineTo(point);
        first = false;
    }
    return strokedLine(line, width);
}

QPainterPath circle(qreal x, qreal y, qreal radius) {
    QPainterPath path;
    path.addEllipse(QPointF(x, y), radius, radius);
    return path;
}

QPainterPath ring(qreal x, qreal y, qreal radius, qreal width = 1.5) {
    return circle(x, y, radius).subtracted(circle(x, y, radius - width));
}

QPainterPath binShape() {
    QPainterPath path;
    path.addRect(QRectF(2, 3, 12, 1.6));
    path.addRect(QRectF(6, 1.5, 4, 2));
    path.moveTo(3.5, 5.2);
    path.lineTo(12.5, 5.2);
    path.lineTo(11.5, 15);
    path.lineTo(4.5, 15);
    path.closeSubpath();
    return path.simplified();
}

QPainterPath plusShape(qreal x, qreal y, qreal half, qreal width = 1.8) {
    return polyline({{x - half, y}, {x + half, y}}, width)
        .united(polyline({{x, y - half}, {x, y + half}}, width));
}

QPainterPath clockwiseArrow() {
    QPainterPath arc;
    arc.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 60);
    arc.arcTo(QRectF(2.5, 2.5, 11, 11), 60, 300);
    QPainterPath head;
    head.moveTo(11.5, 0.8);
    head.lineTo(13.6, 5.6);
    head.lineTo(8.6, 5.2);
    head.closeSubpath();
    return strokedLine(arc, 1.8).united(head);
}

// The shapes of the window's own controls; an empty path for other symbols.
QPainterPath controlPath(const QString& symbol) {
    QPainterPath path;
    if (symbol == u"chevron.left")
        return polyline({{10.5, 2.5}, {5, 8}, {10.5, 13.5}}, 2);
    if (symbol == u"chevron.right")
        return polyline({{5.5, 2.5}, {11, 8}, {5.5, 13.5}}, 2);
    if (symbol == u"arrow.up")
        return polyline({{8, 14}, {8, 2.5}}).united(polyline({{3, 7.5}, {8, 2.5}, {13, 7.5}}));
    if (symbol == u"arrow.clockwise" || symbol == u"arrow.trianglehead.2.clockwise.rotate.90")
        return clockwiseArrow();
    if (symbol == u"trash")
        return binShape();
    if (symbol == u"trash.slash")
        return binShape()
            .subtracted(polyline({{1.5, 1.5}, {14.5, 14.5}}, 3.2))
            .united(polyline({{1.5, 1.5}, {14.5, 14.5}}, 1.5));
    if (symbol.startsWith(u"tray.full")) {
        path.addRoundedRect(QRectF(1, 8, 14, 7), 1.5, 1.5);
        if (!symbol.endsWith(u".fill"))
            path = path.subtracted(QPainterPath().united(polyline({{4, 10.5}, {12, 10.5}}, 1.2)));
        path.addRect(QRectF(3, 2, 10, 1.4));
        path.addRect(QRectF(3, 4.5, 10, 1.4));
        return path;
    }
    if (symbol == u"ellipsis.circle")
        return ring(8, 8, 7)
            .united(circle(4.8, 8, 1.1))
            .united(circle(8, 8, 1.1))
            .united(circle(11.2, 8, 1.1));
    if (symbol == u"gearshape") {
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            QTransform turn;
            turn.translate(8, 8);
            turn.rotate(i * 45);
            QPainterPath tooth;
            tooth.addRect(QRectF(-1.3, -7.5, 2.6, 3));
            teeth.addPath(turn.map(tooth));
        }
        return circle(8, 8, 5.2).united(teeth).subtracted(circle(8, 8, 2.2));
    }
    if (symbol == u"folder.badge.plus") {
        path.addRoundedRect(QRectF(1, 4, 12, 9), 1.5, 1.5);
        path.addRoundedRect(QRectF(1, 2.5, 5, 3), 1, 1);
        return path.simplified().subtracted(circle(12, 12, 4)).united(plusShape(12, 12, 2.8, 1.6));
    }
    if (symbol == u"doc.badge.plus") {
        path.moveTo(2, 1);
        path.lineTo(8.5, 1);
        path.lineTo(11, 3.5);
        path.lineTo(11, 14);
        path.lineTo(2, 14);
        path.closeSubpath();
        return path.subtracted(circle(12, 12, 4)).united(plusShape(12, 12, 2.8, 1.6));
    }
    if (symbol == u"list.bullet") {
        for (qreal y : {3.5, 8.0, 12.5})
            path = path.united(circle(2.5, y, 1.3)).united(polyline({{6, y}, {14.5, y}}, 1.6));
        return path;
    }
    if (symbol == u"square.grid.2x2") {
        for (qreal x : {1.5, 9.0})
            for (qreal y : {1.5, 9.0})
                path.addRoundedRect(QRectF(x, y, 5.5, 5.5), 1, 1);
        return path;
    }
    if (symbol == u"rectangle.split.3x1") {
        path.addRoundedRect(QRectF(1, 3, 14, 10), 2, 2);
        QPainterPath inner;
        inner.addRect(QRectF(2.4, 4.4, 2.9, 7.2));
        inner.addRect(QRectF(6.55, 4.4, 2.9, 7.2));
        inner.addRect(QRectF(10.7, 4.4, 2.9, 7.2));
        return path.subtracted(inner);
    }
    if (symbol == u"arrow.up.arrow.down")
        return polyline({{5, 14}, {5, 2.5}})
            .united(polyline({{2, 5.5}, {5, 2.5}, {8, 5.5}}))
            .united(polyline({{11, 2}, {11, 13.5}}))
            .united(polyline({{8, 10.5}, {11, 13.5}, {14, 10.5}}));
    if (symbol == u"location.fill") {
        path.moveTo(14.5, 1.5);
        path.lineTo(1.5, 7.5);
        path.lineTo(7.5, 8.5);
        path.lineTo(8.5, 14.5);
        path.closeSubpath();
        return path;
    }
    if (symbol == u"magnifyingglass")
        return ring(6.5, 6.5, 5, 1.7).united(polyline({{10.3, 10.3}, {14.5, 14.5}}, 2));
    if (symbol == u"xmark.circle.fill")
        return circle(8, 8, 7)
            .subtracted(polyline({{5.2, 5.2}, {10.8, 10.8}}, 1.7))
            .subtracted(polyline({{10.8, 5.2}, {5.2, 10.8}}, 1.7));
    if (symbol == u"xmark")
        return polyline({{3.5, 3.5}, {12.5, 12.5}}).united(polyline({{12.5, 3.5}, {3.5, 12.5}}));
    if (symbol == u"internaldrive") {
        path.addRoundedRect(QRectF(1, 4, 14, 8), 2, 2);
        return path.subtracted(circle(12, 8, 1.1));
    }
    if (symbol == u"exclamationmark.triangle.fill") {
        path.moveTo(8, 1);
        path.lineTo(15.5, 14.5);
        path.lineTo(0.5, 14.5);
        path.closeSubpath();
        QPainterPath mark;
        mark.addRect(QRectF(7.2, 5.5, 1.6, 5));
        mark.addRect(QRectF(7.2, 11.5, 1.6, 1.6));
        return path.subtracted(mark);
    }
    if (symbol == u"minus")
        return polyline({{3, 8}, {13, 8}}, 1.8);
    if (symbol == u"plus")
        return plusShape(8, 8, 5);
    if (symbol == u"clock")
        return ring(8, 8, 7).united(polyline({{8, 4}, {8, 8}, {11, 10}}, 1.5));
    if (symbol == u"checkmark.circle")
        return ring(8, 8, 7).united(polyline({{4.5, 8.3}, {7, 10.8}, {11.5, 5.3}}, 1.6));
    if (symbol == u"clock.arrow.circlepath") {
        QPainterPath arc;
        arc.arcMoveTo(QRectF(1.5, 1.5, 13, 13), 150);
        arc.arcTo(QRectF(1.5, 1.5, 13, 13), 150, -300);
        QPainterPath head;
        head.moveTo(0.2, 5.2);
        head.lineTo(5.2, 5.6);
        head.lineTo(2.2, 9.6);
        head.closeSubpath();
        return strokedLine(arc, 1.5).united(head).united(polyline({{8, 4.5}, {8, 8}, {10.5, 9.8}}, 1.4));
    }
    if (symbol == u"bookmark") {
        path.moveTo(3.5, 1);
        path.lineTo(12.5, 1);
        path.lineTo(12.5, 15);
        path.lineTo(8, 11);
        path.lineTo(3.5, 15);
        path.closeSubpath();
        QPainterPath inner;
        inner.moveTo(5, 2.5);
        inner.lineTo(11, 2.5);
        inner.lineTo(11, 11.8);
        inner.lineTo(8, 9.2);
        inner.lineTo(5, 11.8);
        inner.closeSubpath();
        return path.subtracted(inner);
    }
    if (symbol == u"doc.richtext") {
        path.moveTo(2.5, 1);
        path.lineTo(10, 1);
        path.lineTo(13.5, 4.5);
        path.lineTo(13.5, 15);
        path.lineTo(2.5, 15);
        path.closeSubpath();
        QPainterPath inner;
        inner.addRect(QRectF(4, 2.5, 8, 11));
        QPainterPath lines;
        lines.addRect(QRectF(5, 4, 3, 3));
        lines.addRect(QRectF(9, 5, 2, 1));
        lines.addRect(QRectF(5, 8.5, 6, 1));
        lines.addRect(QRectF(5, 10.5, 6, 1));
        return path.subtracted(inner).united(lines);
    }
    if (symbol == u"checkmark.circle.fill")
        return circle(8, 8, 7).subtracted(polyline({{4.5, 8.3}, {7, 10.8}, {11.5, 5.3}}, 1.8));
    if (symbol == u"exclamationmark.circle.fill") {
        QPainterPath mark;
        mark.addRect(QRectF(7.2, 3.5, 1.6, 6));
        mark.addRect(QRectF(7.2, 11, 1.6, 1.6));
        return circle(8, 8, 7).subtracted(mark);
    }
    return path;
}

QPainterPath fallbackPath(const QString& symbol) {
    QPainterPath path = controlPath(symbol);
    if (!path.isEmpty())
        return path;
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
    if (symbol == u"doc.on.doc") {
        // Two sheets, the front one over the lower right of the back one.
        QPainterPath back;
        back.addRect(QRectF(2, 1, 8, 10));
        QPainterPath front;
        front.addRect(QRectF(6, 5, 8, 10));
        QPainterPath gap;
        gap.addRect(QRectF(5, 4, 10, 12));
        return back.subtracted(gap).united(front);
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

QImage renderFallback(const QString& symbol, int side, const QColor& colour, qreal ratio) {
    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 16.0, side / 16.0);
    painter.fillPath(fallbackPath(symbol), colour);
    return image;
}

// A drawn fallback depends on nothing but its arguments, and the shapes' path operations are slow: every
// tab paints its folder symbol, and each tab and toolbar button asks for its icon when it is made. The
// images are kept, shared (QImage is implicitly shared); the few symbols, sizes and palette colours in use
// keep the store small, and it starts over should it ever grow past its bound. The lock guards only
// the map.
QImage drawnFallback(const QString& symbol, int side, const QColor& colour, qreal ratio) {
    struct Key {
        QString symbol;
        int side;
        quint64 colour;
        qreal ratio;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return qHashMulti(0, key.symbol, key.side, key.colour, key.ratio);
        }
    };
    static std::unordered_map<Key, QImage, KeyHash> drawn;
    static std::mutex lock;
    constexpr size_t bound = 512;
    Key key{symbol, side, quint64(colour.rgba64()), ratio};
    {
        const std::lock_guard guard(lock);
        if (const auto found = drawn.find(key); found != drawn.end())
            return found->second;
    }
    QImage image = renderFallback(symbol, side, colour, ratio);
    const std::lock_guard guard(lock);
    if (drawn.size() >= bound)
        drawn.clear();
    drawn.emplace(std::move(key), image);
    return image;
}

} // namespace

QString themeName(const QString& symbol) {
    return table().value(symbol);
}

QIcon icon(const QString& symbol) {
    // Made once per symbol: the toolbar asks again for all of its icons on every change of the window,
    // and each theme lookup searches the theme afresh. A theme icon follows a change of the theme itself.
    // Main thread, like every QIcon; kept until the process ends (an icon must not outlive the application
    // object's destruction).
    static auto* made = new QHash<QString, QIcon>;
    if (const auto found = made->constFind(symbol); found != made->cend())
        return *found;
    const QString name = themeName(symbol);
    if (name.isEmpty())
        return {};
    QIcon result;
    if (QIcon::hasThemeIcon(name)) {
        result = QIcon::fromTheme(name);
    } else {
        for (int side : {16, 32, 64})
            result.addPixmap(QPixmap::fromImage(drawnFallback(symbol, side, Qt::black, 1)));
    }
    made->insert(symbol, result);
    return result;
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
