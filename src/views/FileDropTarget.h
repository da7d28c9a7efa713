#pragma once

#include "views/FileItemViewHooks.h"

#include <QRect>
#include <QString>
#include <functional>

class QAbstractItemView;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QPainter;

namespace sorvandel {

struct FileBrowserActions;

// Where a drop at a point of an item view goes: into the folder item under it (which is outlined while a
// drag hovers it) or, with an empty outline, into the folder the view shows.
struct FileDropPlace {
    QString destination;
    QRect outline; // viewport coordinates; empty when no item is the target
};

// The drop-target half that every item view shares: accepts drags that carry file URLs, answers each move
// with the action a drop there would take (`FileItemViewHooks::dropAction`), keeps the hovered folder item
// outlined until the drag leaves, is refused or drops, and hands the drop to the workspace. Owned by its
// view and used from the view's drag handlers and paint event. Main thread.
class FileDropTarget {
public:
    using Placer = std::function<FileDropPlace(const QPoint& viewportPoint)>;

    FileDropTarget(QAbstractItemView* view, Placer placer);

    void enter(QDragEnterEvent* event);
    void move(QDragMoveEvent* event);
    void leave();
    void drop(QDropEvent* event, const FileDropMenuPresenter& dropMenu, const FileBrowserActions& actions);

    // The outlined item, in viewport coordinates; empty when none.
    QRect outline() const { return m_outline; }
    // Draws the outline on the viewport (after the items).
    void paint(QPainter& painter) const;

private:
    std::optional<Qt::DropAction> decide(const QDropEvent* event, FileDropPlace* place) const;
    void setOutline(const QRect& outline);

    QAbstractItemView* m_view;
    Placer m_placer;
    QRect m_outline;
};

} // namespace sorvandel
