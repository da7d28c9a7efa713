#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace sorvandel {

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
