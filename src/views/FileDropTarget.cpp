/*
 * Turns a view's drag events into the controller's decisions and a painted outline. Entering
 * checks only that the drag carries URLs; each move and the drop itself go through decide(), so a
 * drop acts on a fresh answer, not on the last move's. The outline changes only in setOutline(),
 * which schedules the repaint in which paint() draws it.
 */
#include "views/FileDropTarget.h"

#include "operations/FileDragDrop.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPainter>
#include <QPainterPath>

namespace sorvandel {

FileDropTarget::FileDropTarget(QAbstractItemView* view, const FileItemViewController& controller,
                               const FileItemViewSurface& surface)
    : m_view(view)
    , m_controller(controller)
    , m_surface(surface) {}

std::optional<Qt::DropAction> FileDropTarget::decide(const QDropEvent* event, FileDropPlace* place) const {
    return m_controller.dropAction(m_surface, FileDragDrop::URLs(event->mimeData()),
                                   event->position().toPoint(), event->possibleActions(), event->modifiers(),
                                   place);
}

void FileDropTarget::enter(QDragEnterEvent* event) {
    if (FileDragDrop::URLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
}

void FileDropTarget::move(QDragMoveEvent* event) {
    FileDropPlace place;
    if (const std::optional<Qt::DropAction> action = decide(event, &place)) {
        // accept() keeps the action set here; acceptProposedAction() would put the proposed one
        // back.
        event->setDropAction(*action);
        event->accept();
        setOutline(place.outline);
    } else {
        event->ignore();
        setOutline({});
    }
}

void FileDropTarget::leave() {
    setOutline({});
}

void FileDropTarget::drop(QDropEvent* event, const FileDropMenuPresenter& dropMenu) {
    setOutline({});
    FileDropPlace place;
    const std::optional<Qt::DropAction> action = decide(event, &place);
    if (!action) {
        event->ignore();
        return;
    }
    // The drop makes this view's pane the active one: the keyboard focus goes there too, so that the
    // keys act where the window's commands do. No activation of its own: the drop's action activates the
    // pane.
    m_view->setFocus(Qt::OtherFocusReason);
    FileItemViewHooks::deliverDrop(event, *action, place.destination, event->position().toPoint(), m_view,
                                   dropMenu, m_controller);
}

void FileDropTarget::setOutline(const QRect& outline) {
    if (outline == m_outline)
        return;
    // The old and the new rectangle are both repainted, each grown by 2 px for the frame's soft
    // edges. When the new outline is empty, this first update is what erases the old frame.
    m_view->viewport()->update(m_outline.adjusted(-2, -2, 2, 2));
    m_outline = outline;
    m_view->viewport()->update(m_outline.adjusted(-2, -2, 2, 2));
}

void FileDropTarget::paint(QPainter& painter) const {
    if (m_outline.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = m_view->palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.15f);
    QPainterPath path;
    // Inset by 1 because the 2 px pen straddles the path: the stroke then ends at the outline's
    // edge, inside the area setOutline() repaints.
    path.addRoundedRect(QRectF(m_outline).adjusted(1, 1, -1, -1), 5, 5);
    painter.fillPath(path, fill);
    painter.setPen(QPen(accent, 2));
    painter.drawPath(path);
    painter.restore();
}

} // namespace sorvandel
