#pragma once

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <cmath>

namespace sorvandel {

// True once the pointer is far enough (4 px) from where the button went down to start a drag, a marquee
// or to cancel a slow-click rename.
inline bool isBeyondDragThreshold(const QPoint& a, const QPoint& b) {
    const QPoint delta = a - b;
    return std::hypot(delta.x(), delta.y()) >= 4;
}

// What a drag from an item view carries: the whole selection in display order when the pressed item is
// selected, else the pressed item alone. Paths are standardized. Pure.
namespace FileDragSelectionResolver {
QList<QString> draggedURLs(const QString& clicked, const QSet<QString>& selection,
                           const QList<QString>& orderedURLs);
} // namespace FileDragSelectionResolver

// True while a drag started with the right mouse button by any item view is under way: drop targets
// then leave copy or move to a menu at the drop. One flag for the process; main thread only.
namespace FileRightDragSession {
bool isActive();
void setActive(bool active);
} // namespace FileRightDragSession

} // namespace sorvandel
