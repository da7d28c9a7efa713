#pragma once

#include "views/FileItemViewController.h"
#include "views/FileItemViewHooks.h"

#include <QRect>
#include <QString>

class QAbstractItemView;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QPainter;

namespace sorvandel {

// The drop-target half of every item view (the list, the icon grid, each column's list) on the Qt side:
// accepts drags that carry file URLs, answers each move with what the controller decides a drop there would
// do, keeps the hovered folder item outlined until the drag leaves, is refused or drops, and hands the drop
// to the workspace through the inputs' `dropItems`. Owned by its view and used from the view's drag
// handlers and paint event. Main thread.
class FileDropTarget {
public:
    // The view's controller and surface outlive this object.
    FileDropTarget(QAbstractItemView* view, const FileItemViewController& controller,
                   const FileItemViewSurface& surface);

    void enter(QDragEnterEvent* event);
    void move(QDragMoveEvent* event);
    void leave();
    void drop(QDropEvent* event, const FileDropMenuPresenter& dropMenu);

    // The outlined item, in viewport coordinates; empty when none.
    QRect outline() const { return m_outline; }
    // Draws the outline on the viewport (after the items).
    void paint(QPainter& painter) const;

private:
    std::optional<Qt::DropAction> decide(const QDropEvent* event, FileDropPlace* place) const;
    void setOutline(const QRect& outline);

    QAbstractItemView* m_view;
    const FileItemViewController& m_controller;
    const FileItemViewSurface& m_surface;
    QRect m_outline;
};

} // namespace sorvandel
