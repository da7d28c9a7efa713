/*
 * Paints scroll bars in two passes and leaves the other complex controls to the wrapped style. The
 * first pass lets that style draw just the arrow buttons; the second fills the groove and draws a
 * rounded thumb in the palette's colours. Both rectangles come from subControlRect, which is not
 * overridden here, so the thumb stays inside the slider area the wrapped style lays out.
 */
#include "views/ScrollBarStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

ScrollBarStyle::ScrollBarStyle(const QString& baseStyle)
    : QProxyStyle(baseStyle) {}

void ScrollBarStyle::installOverBuiltInStyle() {
    const QString current = QApplication::style()->name();
    if (current.compare(u"fusion"_s, Qt::CaseInsensitive) != 0)
        return;
    // QApplication owns the new style and deletes the old one, so the base is made afresh from its
    // name instead of wrapping the current object.
    QApplication::setStyle(new ScrollBarStyle(current));
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The arrows as the wrapped style draws them.
    QStyleOptionSlider arrows(*bar);
    arrows.subControls = bar->subControls & (SC_ScrollBarAddLine | SC_ScrollBarSubLine);
    QProxyStyle::drawComplexControl(control, &arrows, painter, widget);

    painter->save();
    const QRect track = subControlRect(CC_ScrollBar, bar, SC_ScrollBarGroove, widget);
    painter->fillRect(track, bar->palette.base());
    // With maximum equal to minimum there is nothing to scroll, and the track stays empty.
    if ((bar->subControls & SC_ScrollBarSlider) && bar->maximum > bar->minimum) {
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        // Inset by 3 across the bar and 1 along it: a vertical slider 14 wide gives a thumb 8 wide
        // with a corner radius of 4.
        const QRectF thumb = QRectF(slider).adjusted(horizontal ? 1 : 3, horizontal ? 3 : 1,
                                                     horizontal ? -1 : -3, horizontal ? -3 : -1);
        const bool onThumb = bar->activeSubControls & SC_ScrollBarSlider;
        QColor colour = bar->palette.color(QPalette::Dark);
        // Tested before hovering, since a pressed thumb usually has the mouse over it too.
        if (onThumb && (bar->state & State_Sunken))
            colour = colour.darker(130);
        else if (onThumb && (bar->state & State_MouseOver))
            colour = colour.darker(115);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        const qreal radius = std::min(thumb.width(), thumb.height()) / 2;
        painter->drawRoundedRect(thumb, radius, radius);
    }
    painter->restore();
}

} // namespace sorvandel
