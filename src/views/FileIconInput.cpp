// The icon view's keyboard, mouse and wheel model (keys, row ends, slow-click rename, the right button's
// drag-or-menu decision, the side buttons, Ctrl-wheel zoom) and its drags and drops.

#include "operations/FileDragDrop.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "views/FileDragSelection.h"
#include "views/FileIconDelegate.h"
#include "views/FileIconLayout.h"
#include "views/FileIconView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace sorvandel {

using namespace std::chrono_literals;

namespace {

constexpr Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

void FileIconView::keyPressEvent(QKeyEvent* event) {
    m_controller->cancelSlowRename();
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // "Plain" allows Shift only.
    const bool plain = !(modifiers & commandModifiers);
    if (m_controller->runKeyCommand(*this, event))
        return;
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && plain &&
        moveSelectionAcrossRowEdge(key == Qt::Key_Right, modifiers.testFlag(Qt::ShiftModifier)))
        return;
    QListView::keyPressEvent(event);
}

void FileIconView::leftButtonPress(QMouseEvent* event, const QPoint& point) {
    m_controller->leftPress(point);
    const int item = itemAt(point);
    m_leftPressItem = item;
    if (item < 0) {
        // No rubber band: a press on empty space only clears the selection and takes the focus.
        selectItems({});
        setFocus(Qt::MouseFocusReason);
        return;
    }
    pressItemAsUsual(event, item);
}

void FileIconView::leftDoubleClick(const QPoint& point) {
    const int item = itemAt(point);
    if (item >= 0)
        m_controller->selection().open(*this, item);
}

void FileIconView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The right button's decision comes first; a move past the drag distance is no slow second click.
    if (m_controller->pointerMove(point, event->buttons()))
        return;
    if (m_leftPressItem < 0 && (event->buttons() & Qt::LeftButton))
        return; // a press on empty space draws no band
    const bool pressedItemIsSelected =
        selectionModel() && selectionModel()->isSelected(model()->index(m_leftPressItem, 0));
    if (m_controller->startsDragOnMove(*this, m_leftPressItem, pressedItemIsSelected, point,
                                       event->buttons()))
        return;
    QListView::mouseMoveEvent(event);
}

void FileIconView::buttonRelease(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_leftPressItem < 0)
        return;
    QListView::mouseReleaseEvent(event);
}

void FileIconView::wheelEvent(QWheelEvent* event) {
    FileItemViewRequests* requests = m_controller->requests();
    if (!(event->modifiers() & Qt::ControlModifier) || !requests) {
        QListView::wheelEvent(event);
        return;
    }
    // Consumed either way: Ctrl and the wheel never scroll.
    event->accept();
    const double delta = FileIconLayout::zoomDelta(event->angleDelta(), event->pixelDelta());
    if (delta == 0)
        return;
    if (const std::optional<double> scale =
            FileIconLayout::zoomedScale(inputs().icons.iconZoomScale, FileIconLayout::zoomFactor(delta)))
        requests->changeIconZoomScale(*scale);
}

void FileIconView::contextMenuEvent(QContextMenuEvent* event) {
    // Mouse presses open the menu themselves (after the drag-or-menu decision); this is the menu key.
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse)
        return;
    const QList<int> selected = selectedItemNumbers();
    const int item = selected.isEmpty() ? -1 : selected.first();
    const QRect rect = item >= 0 ? visualRect(m_model->index(item, 0)) : QRect(QPoint(0, 0), QSize(1, 1));
    showContextMenu(item, viewport()->mapToGlobal(rect.center()));
}

void FileIconView::startDrag(Qt::DropActions) {
    m_controller->startDrag(*this, m_leftPressItem >= 0 ? m_leftPressItem : currentIndex().row());
}

FileDropPlace FileIconView::dropPlace(const QPoint& viewportPoint) const {
    const int row = itemAt(viewportPoint);
    const FileItem* item = m_model->item(row);
    if (item && item->canNavigate())
        return {*item->navigationURL, m_delegate->itemRect(visualRect(m_model->index(row, 0)))};
    return {Location::standardized(inputs().currentDirectory), {}};
}

void FileIconView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    QPainter painter(viewport());
    paintDropOutline(painter);
}

} // namespace sorvandel
