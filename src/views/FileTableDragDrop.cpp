// The list view as drag source and drop target: drags carry the selection (or the pressed row) as a
// file URI list; drops onto a folder row go into that folder, anywhere else into the shown folder; Ctrl
// copies; a right-button drag asks copy or move in a menu at the drop.

#include "operations/FileDragDrop.h"
#include "platform/PathCodec.h"
#include "views/FileDragSelection.h"
#include "views/FileListModel.h"
#include "views/FileTableView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace sorvandel {

QList<QString> FileTableView::draggableURLs(int row) {
    const FileItem* item = m_model->item(row);
    if (!item)
        return {};
    const QString clicked = item->url;
    QList<int> selected = selectedRowNumbers();
    if (!selected.contains(row)) {
        selectRows({row}, false);
        syncSelectionToBinding();
        selected = {row};
    }
    QSet<QString> selection;
    QList<QString> ordered;
    for (int selectedRow : selected) {
        if (const FileItem* selectedItem = m_model->item(selectedRow)) {
            selection.insert(selectedItem->url);
            ordered.append(selectedItem->url);
        }
    }
    return FileDragSelectionResolver::draggedURLs(clicked, selection, ordered);
}

void FileTableView::startDrag(Qt::DropActions) {
    const int row = m_leftPressRow >= 0 ? m_leftPressRow : currentIndex().row();
    const QList<QString> paths = draggableURLs(row);
    if (!paths.isEmpty())
        m_dragRunner(this, paths, false);
}

QString FileTableView::dropDestination(int row, bool ontoRow) const {
    const FileItem* item = m_model->item(row);
    if (ontoRow && item && item->canNavigate())
        return *item->navigationURL;
    return PathCodec::standardize(m_inputs.currentDirectory);
}

std::optional<Qt::DropAction> FileTableView::validateDrop(const QDropEvent* event,
                                                          QString* destination) const {
    const QList<QString> paths = FileDragDrop::URLs(event->mimeData());
    if (paths.isEmpty())
        return std::nullopt;
    const int row = rowAt(event->position().toPoint().y());
    *destination = dropDestination(row, true);
    return FileItemViewHooks::dropAction(paths, *destination, event->possibleActions(), event->modifiers());
}

void FileTableView::dragEnterEvent(QDragEnterEvent* event) {
    if (FileDragDrop::URLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
}

void FileTableView::dragMoveEvent(QDragMoveEvent* event) {
    QString destination;
    if (const std::optional<Qt::DropAction> action = validateDrop(event, &destination)) {
        event->setDropAction(*action);
        event->accept();
    } else {
        event->ignore();
    }
}

void FileTableView::dropEvent(QDropEvent* event) {
    QString destination;
    const std::optional<Qt::DropAction> action = validateDrop(event, &destination);
    if (!action) {
        event->ignore();
        return;
    }
    FileItemViewHooks::deliverDrop(event, *action, destination, event->position().toPoint(), this,
                                   m_dropMenuPresenter, m_inputs.actions);
}

} // namespace sorvandel
