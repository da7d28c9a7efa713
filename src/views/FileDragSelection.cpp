#include "views/FileDragSelection.h"

#include "platform/PathCodec.h"

namespace sorvandel {

namespace FileDragSelectionResolver {

QList<QString> draggedURLs(const QString& clicked, const QSet<QString>& selection,
                           const QList<QString>& orderedURLs) {
    const QString pressed = PathCodec::standardize(clicked);
    QSet<QString> selected;
    for (const QString& path : selection)
        selected.insert(PathCodec::standardize(path));
    if (!selected.contains(pressed))
        return {pressed};
    QList<QString> dragged;
    for (const QString& path : orderedURLs) {
        const QString standardized = PathCodec::standardize(path);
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
