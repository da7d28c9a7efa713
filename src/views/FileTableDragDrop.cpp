// The list view as drag source and drop target: drags carry the selection (or the pressed row) as a
// file URI list; drops onto a folder row go into that folder, anywhere else into the shown folder; Ctrl
// copies; a right-button drag asks copy or move in a menu at the drop.

#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "views/FileListModel.h"
#include "views/FileTableView.h"

namespace sorvandel {

void FileTableView::startDrag(Qt::DropActions) {
    m_controller->startDrag(*this, m_leftPressRow >= 0 ? m_leftPressRow : currentIndex().row());
}

FileDropPlace FileTableView::dropPlace(const QPoint& viewportPoint) const {
    const int row = rowAt(viewportPoint.y());
    const FileItem* item = m_model->item(row);
    if (item && item->canNavigate())
        return {*item->navigationURL,
                QRect(0, rowViewportPosition(row), viewport()->width(), QTableView::rowHeight(row))};
    return {Location::standardized(inputs().currentDirectory), {}};
}

} // namespace sorvandel
