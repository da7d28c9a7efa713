#include "views/FileColumnResizeHandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace sorvandel {

FileColumnResizeHandle::FileColumnResizeHandle(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("fileColumnResizeHandle"));
    setAccessibleName(QStringLiteral(u"カラム幅を変更"));
    setCursor(Qt::SizeHorCursor);
    setFixedWidth(handleWidth);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FileColumnResizeHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tertiary = palette().color(QPalette::Text);
    tertiary.setAlphaF(0.3f);
    // Two bars 1 point wide and 13 high, 2 points apart, 5 points above the bottom.
    const double middle = width() / 2.0;
    const double bottom = height() - 5.0;
    for (const double x : {middle - 1.5, middle + 1.5}) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(x - 0.5, bottom - 13, 1, 13), 0.5, 0.5);
        painter.fillPath(bar, tertiary);
    }
}

void FileColumnResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    m_dragging = true;
    m_startX = event->globalPosition().x();
    Q_EMIT dragChanged(0, event->modifiers());
}

void FileColumnResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    Q_EMIT dragChanged(event->globalPosition().x() - m_startX, event->modifiers());
}

void FileColumnResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    // The release ends the drag where it is: a busy event loop may have folded every move into it.
    Q_EMIT dragChanged(event->globalPosition().x() - m_startX, event->modifiers());
    Q_EMIT dragEnded();
}

void FileColumnResizeHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The second press of a double click is a press of its own, too.
    mousePressEvent(event);
    Q_EMIT doubleClicked(event->modifiers());
}

} // namespace sorvandel
