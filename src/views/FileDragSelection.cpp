/*
 * Settles which paths a drag takes along and holds the process's right-button drag flag. Both
 * sides of each comparison are standardized first, so two spellings that standardize alike count
 * as one path.
 */
#include "views/FileDragSelection.h"

#include "platform/Location.h"
#include "platform/PathCodec.h"

namespace sorvandel {

namespace FileDragSelectionResolver {

QList<QString> draggedURLs(const QString& clicked, const QSet<QString>& selection,
                           const QList<QString>& orderedURLs) {
    const QString pressed = Location::standardized(clicked);
    QSet<QString> selected;
    for (const QString& path : selection)
        selected.insert(Location::standardized(path));
    if (!selected.contains(pressed))
        return {pressed};
    QList<QString> dragged;
    // Walking the ordered list, not the set, gives display order; a selected path missing from it
    // is left out.
    for (const QString& path : orderedURLs) {
        const QString standardized = Location::standardized(path);
        if (selected.contains(standardized))
            dragged.append(standardized);
    }
    return dragged;
}

} // namespace FileDragSelectionResolver

namespace FileRightDragSession {

namespace {
bool active = false;
}

bool isActive() {
    return active;
}

void setActive(bool value) {
    active = value;
}

} // namespace FileRightDragSession

} // namespace sorvandel
