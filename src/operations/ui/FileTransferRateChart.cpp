/*
 * Draws a list of rate values as a line over a fading area. setHistory stores the values and asks
 * for a repaint only when they or the paused state differ; paintEvent then has ratePath turn them
 * into points for the current size. No geometry is kept between paints, so a resize needs no extra
 * work.
 */
#include "operations/ui/FileTransferRateChart.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace sorvandel {

FileTransferRateChart::FileTransferRateChart(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(72);
    setMinimumWidth(120);
    setAccessibleName(QString());
}

void FileTransferRateChart::setHistory(const QList<double>& history, bool isPaused) {
    if (history == m_history && isPaused == m_isPaused)
        return;
    m_history = history;
    m_isPaused = isPaused;
    update();
}

QPainterPath FileTransferRateChart::ratePath(const QList<double>& history, const QSizeF& size) {
    QPainterPath path;
    if (history.size() < 2)
        return path;
    // Up to 120 values keep a fixed step of 1/119 of the width, so the line grows rightwards
    // without stretching: at width 238 the step is 2, and 60 values end at x = 118.
    const double step = size.width() / (history.size() <= 120 ? 119.0 : double(history.size() - 1));
    const double largest = *std::max_element(history.begin(), history.end());
    // The 15 % headroom keeps the peak off the top edge: a largest value of 200 gives a scale of
    // 230, so the peak stands at 87 % of the height. The floor of 1.15 avoids a division by zero
    // when all values are 0.
    const double scale = largest <= 1 ? 1.15 : largest * 1.15;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const double ratio = std::clamp(history.at(i) / scale, 0.0, 1.0);
        const QPointF point(double(i) * step, size.height() - size.height() * ratio);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    return path;
}

void FileTransferRateChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the border stroke, 1 wide, stays inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor background = palette().color(QPalette::Base);
    background.setAlphaF(0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(bounds, 8, 8);

    QColor separator = palette().color(QPalette::Mid);
    separator.setAlphaF(0.5);
    painter.setPen(QPen(separator, 0.5));
    for (const double fraction : {0.25, 0.5, 0.75})
        painter.drawLine(QPointF(0, height() * fraction), QPointF(width(), height() * fraction));

    const QPainterPath line = ratePath(m_history, size());
    if (!line.isEmpty()) {
        const QColor color =
            m_isPaused ? palette().color(QPalette::PlaceholderText) : palette().color(QPalette::Highlight);
        // A copy is closed along the bottom edge for the fill; the stroke uses the open line and
        // so draws no sides.
        QPainterPath area = line;
        area.lineTo(line.currentPosition().x(), height());
        area.lineTo(0, height());
        area.closeSubpath();
        QLinearGradient gradient(0, 0, 0, height());
        QColor top = color, bottom = color;
        top.setAlphaF(0.35);
        bottom.setAlphaF(0.05);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawPath(area);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, 1.5));
        painter.drawPath(line);
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(bounds, 8, 8);
}

} // namespace sorvandel
