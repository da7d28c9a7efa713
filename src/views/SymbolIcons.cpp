/*
 * Draws named symbols from vector shapes and hands them out as icons or tinted images. An icon
 * wraps an engine that, at each paint, picks a colour from the palette and asks the image store
 * for the symbol at the needed size and pixel ratio; a miss there builds the shape and fills it.
 * Tinted images enter at the same store with the caller's own colour. An empty shape is the sign
 * of an unknown symbol all the way through. The image store has a lock, while the table of icons
 * has none.
 */
#include "views/SymbolIcons.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPalette>
#include <QPixmap>
#include <QTransform>
#include <mutex>
#include <unordered_map>

namespace sorvandel::SymbolIcons {

using namespace Qt::StringLiterals;

namespace {

// Shapes on a 16 x 16 grid, filled with the pen colour.
QPainterPath cloudPath() {
    QPainterPath path;
    path.addEllipse(QRectF(1, 6, 7, 7));
    path.addEllipse(QRectF(4, 3, 8, 8));
    path.addEllipse(QRectF(8, 6, 7, 7));
    path.addRect(QRectF(4.5, 9, 7, 4));
    // A path fills by the odd-even rule, so places covered twice, such as where the circles
    // overlap, would come out as holes. simplified() merges the parts into one outline.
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

// Joins the points in order and returns the outline of the stroke, not the bare line, so the
// result can be united with or cut from other shapes. Round caps reach half the width past the end
// points: at width 1.8 a line from x 3 to 13 covers 2.1 to 13.9.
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

// `radius` is the outer edge and the width grows inwards: radius 7 and width 1.5 leave a hole of
// radius 5.5.
QPainterPath ring(qreal x, qreal y, qreal radius, qreal width = 1.5) {
    return circle(x, y, radius).subtracted(circle(x, y, radius - width));
}

// The lid ends at y 4.6 and the body starts at 5.2, which leaves a thin gap between them. The
// handle overlaps the lid, hence the simplified() at the end.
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

// `half` is the length of each arm from the centre, before the round caps add half the width.
QPainterPath plusShape(qreal x, qreal y, qreal half, qreal width = 1.8) {
    return polyline({{x - half, y}, {x + half, y}}, width)
        .united(polyline({{x, y - half}, {x, y + half}}, width));
}

QPainterPath clockwiseArrow() {
    QPainterPath arc;
    // Angles count counter-clockwise from three o'clock. The arc runs from 60 degrees through 300
    // more, leaving the upper right open. Without arcMoveTo, arcTo would first draw a line from
    // the origin to the arc's start.
    arc.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 60);
    arc.arcTo(QRectF(2.5, 2.5, 11, 11), 60, 300);
    QPainterPath head;
    // The head sits at the 60 degree end, near (10.75, 3.2), so the arrow reads as turning
    // clockwise.
    head.moveTo(11.5, 0.8);
    head.lineTo(13.6, 5.6);
    head.lineTo(8.6, 5.2);
    head.closeSubpath();
    return strokedLine(arc, 1.8).united(head);
}

// The shapes of the window's own controls; an empty path for other symbols.
QPainterPath controlPath(const QString& symbol) {
    // Stays empty unless a branch below fills it; fallbackPath() relies on that to go on to its
    // own symbols.
    QPainterPath path;
    if (symbol == u"chevron.left")
        return polyline({{10.5, 2.5}, {5, 8}, {10.5, 13.5}}, 2);
    // y grows downwards, so the tip at y 5 lies above the two ends at 10.5.
    if (symbol == u"chevron.up")
        return polyline({{2.5, 10.5}, {8, 5}, {13.5, 10.5}}, 2);
    if (symbol == u"chevron.down")
        return polyline({{2.5, 5.5}, {8, 11}, {13.5, 5.5}}, 2);
    // Shaft and head share the point (13.5, 8), so their round ends merge into one tip.
    if (symbol == u"arrow.right")
        return polyline({{2, 8}, {13.5, 8}}).united(polyline({{8.5, 3}, {13.5, 8}, {8.5, 13}}));
    if (symbol == u"pause.fill") {
        path.addRoundedRect(QRectF(3.5, 2.5, 3, 11), 0.8, 0.8);
        path.addRoundedRect(QRectF(9.5, 2.5, 3, 11), 0.8, 0.8);
        return path;
    }
    if (symbol == u"play.fill") {
        path.moveTo(4, 2);
        path.lineTo(14, 8);
        path.lineTo(4, 14);
        path.closeSubpath();
        return path;
    }
    if (symbol == u"archivebox") {
        path.addRoundedRect(QRectF(1, 2, 14, 3.5), 1, 1);
        path.addRoundedRect(QRectF(2, 6.5, 12, 8), 1, 1);
        // The slot is cut out of the box as a hole; the lid above is separated from the box by the
        // gap between y 5.5 and 6.5.
        QPainterPath handle;
        handle.addRoundedRect(QRectF(5.5, 8.5, 5, 1.6), 0.8, 0.8);
        return path.simplified().subtracted(handle);
    }
    if (symbol == u"tray.and.arrow.up") {
        path.addRoundedRect(QRectF(1, 9, 14, 6), 1.5, 1.5);
        // A stroke of 3.6 is cut from the tray before the 1.8 shaft goes in, which keeps 0.9 clear
        // on each side. In the other order the cut would remove the shaft as well.
        return path.subtracted(polyline({{8, 11.5}, {8, 1.5}}, 3.6))
            .united(polyline({{8, 11}, {8, 2}}))
            .united(polyline({{4.5, 5.5}, {8, 2}, {11.5, 5.5}}));
    }
    if (symbol == u"eye") {
        path.moveTo(0.8, 8);
        // A quadratic curve goes only halfway to its control point: with ends at y 8 and control
        // at -0.5, the upper lid peaks at 3.75. The lower lid mirrors it at 12.25.
        path.quadTo(8, -0.5, 15.2, 8);
        path.quadTo(8, 16.5, 0.8, 8);
        path.closeSubpath();
        // The pupil of radius 2 is put back into a hole of radius 3.4, leaving a clear band of 1.4
        // around it.
        return path.subtracted(circle(8, 8, 3.4)).united(circle(8, 8, 2));
    }
    if (symbol == u"slider.horizontal.3") {
        // Each pair is the height of a line and the x position of the knob on it.
        for (const auto& [y, knob] : {std::pair{3.5, 5.0}, std::pair{8.0, 10.5}, std::pair{12.5, 7.0}})
            path = path.united(polyline({{1.5, y}, {14.5, y}}, 1.3)).united(circle(knob, y, 2));
        return path;
    }
    if (symbol == u"keyboard") {
        path.addRoundedRect(QRectF(0.5, 3.5, 15, 9), 1.5, 1.5);
        QPainterPath keys;
        // x takes 2, 4.4, 6.8, 9.2 and 11.6, so there are two rows of five keys; the last key ends
        // at 13.2, inside the body's edge at 15.5.
        for (const qreal y : {5.2, 7.6})
            for (qreal x = 2; x < 13.5; x += 2.4)
                keys.addRect(QRectF(x, y, 1.6, 1.5));
        keys.addRect(QRectF(4.5, 10, 7, 1.3));
        return path.subtracted(keys);
    }
    if (symbol == u"pencil") {
        path.moveTo(10.5, 2);
        path.lineTo(14, 5.5);
        path.lineTo(5, 14.5);
        path.lineTo(1.5, 14.5);
        path.lineTo(1.5, 11);
        path.closeSubpath();
        return path;
    }
    if (symbol == u"chevron.right")
        return polyline({{5.5, 2.5}, {11, 8}, {5.5, 13.5}}, 2);
    if (symbol == u"arrow.up")
        return polyline({{8, 14}, {8, 2.5}}).united(polyline({{3, 7.5}, {8, 2.5}, {13, 7.5}}));
    if (symbol == u"arrow.clockwise" || symbol == u"arrow.trianglehead.2.clockwise.rotate.90")
        return clockwiseArrow();
    if (symbol == u"trash")
        return binShape();
    // The wide cut goes first and the thin slash is laid into it, leaving 0.85 clear on each side,
    // so the slash stays visible against the bin in the same colour.
    if (symbol == u"trash.slash")
        return binShape()
            .subtracted(polyline({{1.5, 1.5}, {14.5, 14.5}}, 3.2))
            .united(polyline({{1.5, 1.5}, {14.5, 14.5}}, 1.5));
    // Matches by prefix, so the plain and the filled tray share this branch. Only a name ending in
    // ".fill" keeps the tray without its slot.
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
            // Later calls act on the shape first: the tooth is turned around the origin and then
            // moved to the centre of the grid. At i = 2 the turn is 90 degrees and the tooth
            // points right, from x 12.5 to 15.5.
            turn.translate(8, 8);
            turn.rotate(i * 45);
            QPainterPath tooth;
            // Reaches inwards to 4.5 from the centre while the disc has radius 5.2, so the overlap
            // joins each tooth to it.
            tooth.addRect(QRectF(-1.3, -7.5, 2.6, 3));
            teeth.addPath(turn.map(tooth));
        }
        return circle(8, 8, 5.2).united(teeth).subtracted(circle(8, 8, 2.2));
    }
    if (symbol == u"folder.badge.plus") {
        path.addRoundedRect(QRectF(1, 4, 12, 9), 1.5, 1.5);
        path.addRoundedRect(QRectF(1, 2.5, 5, 3), 1, 1);
        // The corner is cleared with a circle of radius 4 before the plus is added. The plus
        // reaches 2.8 + 0.8 = 3.6 from the centre, so 0.4 stays clear of the folder at the tips.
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
        // Squares of 5.5 at 1.5 and 9 end at 7 and 14.5, which leaves a gap of 2 between them.
        for (qreal x : {1.5, 9.0})
            for (qreal y : {1.5, 9.0})
                path.addRoundedRect(QRectF(x, y, 5.5, 5.5), 1, 1);
        return path;
    }
    if (symbol == u"rectangle.split.3x1") {
        path.addRoundedRect(QRectF(1, 3, 14, 10), 2, 2);
        QPainterPath inner;
        // Three panes 2.9 wide, with dividers of 1.25 between them: 5.3 to 6.55 and 9.45 to 10.7.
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
    // The handle starts just outside the ring, but its round cap reaches back over it, so the two
    // join.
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
        // The negative sweep goes clockwise from 150 degrees, over the top and right, to 210,
        // leaving the gap on the left.
        arc.arcMoveTo(QRectF(1.5, 1.5, 13, 13), 150);
        arc.arcTo(QRectF(1.5, 1.5, 13, 13), 150, -300);
        // Set at the start of the arc with its point downwards, so on the left side it reads as
        // turning counter-clockwise.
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
        // A smaller copy of the outline, cut out so that only a border remains.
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
        // The page is hollowed to a frame first, and the picture block and text lines are then
        // added inside it.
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

// Looks among the control shapes first, then among the ones below. A new branch must return a
// shape that is not empty, or the symbol counts as unknown.
QPainterPath fallbackPath(const QString& symbol) {
    QPainterPath path = controlPath(symbol);
    if (!path.isEmpty())
        return path;
    if (symbol == u"building.fill") {
        path.addRect(QRectF(3, 2, 10, 13));
        QPainterPath windows;
        // Rows start at y 4, 7.2 and 10.4. The door takes x 7 to 9, between the two columns, so no
        // cut overlaps another.
        for (int row = 0; row < 3; ++row) {
            windows.addRect(QRectF(5, 4 + row * 3.2, 2, 2));
            windows.addRect(QRectF(9, 4 + row * 3.2, 2, 2));
        }
        windows.addRect(QRectF(7, 12, 2, 3));
        return path.subtracted(windows);
    }
    // Matches by prefix; just the exact name "person.2" gets the holes in the heads, and other
    // names with this prefix stay solid.
    if (symbol.startsWith(u"person.2")) {
        path.addEllipse(QRectF(2, 3, 5, 5));
        path.addEllipse(QRectF(9, 3, 5, 5));
        path.addRoundedRect(QRectF(0.5, 9, 8, 6), 3, 3);
        path.addRoundedRect(QRectF(7.5, 9, 8, 6), 3, 3);
        // The two bodies overlap from x 7.5 to 8.5, which would be a hole under the odd-even rule
        // if they were not merged.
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
        // Both variants leave the same divider from x 7.3 to 8.7: the filled one cuts it out
        // between solid panes, the other cuts the panes and keeps the divider.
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
        // One unit larger than the front sheet on every side, so cutting it from the back sheet
        // leaves a clear edge between the two.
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

// A null image for an unknown symbol.
QImage renderFallback(const QString& symbol, int side, const QColor& colour, qreal ratio) {
    const QPainterPath path = fallbackPath(symbol);
    if (path.isEmpty())
        return {};
    // `side` is in logical units: 16 at a ratio of 2 makes an image of 32 x 32 pixels. Setting the
    // ratio before the painter is opened lets the drawing go on in logical units.
    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so the background must be cleared before anything is
    // drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid to the requested side: 24 scales by 1.5.
    painter.scale(side / 16.0, side / 16.0);
    painter.fillPath(path, colour);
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
        // The 64-bit form keeps 16 bits for each channel including alpha, so colours that differ
        // only in opacity get separate images.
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
    // Drawn outside the lock, so a slow shape does not hold up other callers. Two threads may then
    // draw the same image; emplace keeps the first one stored, and both return equal pictures.
    QImage image = renderFallback(symbol, side, colour, ratio);
    const std::lock_guard guard(lock);
    // Images already handed out share their data by reference count and survive the clearing.
    if (drawn.size() >= bound)
        drawn.clear();
    drawn.emplace(std::move(key), image);
    return image;
}

// Builds the whole shape just to see whether it is empty. icon() asks once for a known symbol, but
// again at every request for an unknown one.
bool isKnown(const QString& symbol) {
    return !fallbackPath(symbol).isEmpty();
}

// Draws the symbol at the size asked for, in the colour of the application's palette for the icon's
// mode: the palette is read at every paint, so the symbols follow a change of it.
class SymbolIconEngine final : public QIconEngine {
public:
    explicit SymbolIconEngine(QString symbol)
        : m_symbol(std::move(symbol)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The symbol is drawn as a centred square: a rect of 24 x 16 gives side 16, shifted right
        // by 4.
        const int side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        // Taken from the device being painted on, so the stored image has the pixels that screen
        // needs and is not scaled up.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
        const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side,
                           side);
        painter->drawImage(square,
                           drawnFallback(m_symbol, side, colourFor(mode, QGuiApplication::palette()), ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Has a pixel ratio of 1, so `size` counts pixels here. Its content starts undefined and
        // is cleared before painting.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // QIcon calls this when a shared icon has to detach; the symbol's name is all the state there
    // is to copy.
    QIconEngine* clone() const override { return new SymbolIconEngine(m_symbol); }
    QString key() const override { return QStringLiteral("SorvandelSymbol"); }

private:
    QString m_symbol;
};

} // namespace

// Selected icons take the highlighted text colour to stand out on the selection. Modes other than
// Selected and Disabled get the normal button text, always from the active group, so an inactive
// window does not change them.
QColor colourFor(QIcon::Mode mode, const QPalette& palette) {
    if (mode == QIcon::Selected)
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    const QColor normal = palette.color(QPalette::Active, QPalette::ButtonText);
    if (mode != QIcon::Disabled)
        return normal;
    // The comparison below uses rgb(), which ignores alpha. When the two match, an opaque normal
    // colour gives a disabled one with alpha 0.38.
    QColor disabled = palette.color(QPalette::Disabled, QPalette::ButtonText);
    // A palette whose disabled text is its normal text would leave a disabled control looking enabled.
    if (disabled.rgb() == normal.rgb())
        disabled.setAlphaF(normal.alphaF() * 0.38f);
    return disabled;
}

QIcon icon(const QString& symbol) {
    // One icon per symbol, made once: the toolbar asks again for all of its icons on every change of the
    // window. Main thread, like every QIcon; kept until the process ends (an icon must not outlive the
    // application object's destruction).
    static auto* made = new QHash<QString, QIcon>;
    if (const auto found = made->constFind(symbol); found != made->cend())
        return *found;
    // Unknown symbols get a null icon and are not entered in the table.
    if (!isKnown(symbol))
        return {};
    const QIcon result(new SymbolIconEngine(symbol));
    made->insert(symbol, result);
    return result;
}

// The colour is fixed by the caller and does not follow the palette. A side of zero or less gives
// a null image, as does an unknown symbol.
QImage tintedImage(const QString& symbol, int side, const QColor& colour, qreal devicePixelRatio) {
    return side > 0 ? drawnFallback(symbol, side, colour, devicePixelRatio) : QImage();
}

} // namespace sorvandel::SymbolIcons
