// The list view's keyboard and mouse model: list keys, Up and Down, rubber-band selection from the blank
// parts of rows, clicks on blank space, slow-click rename, the right button's drag-or-menu decision and
// the back and forward buttons.

#include "preferences/AppDiagnostics.h"
#include "views/FileDragSelection.h"
#include "views/FileListDelegate.h"
#include "views/FileListModel.h"
#include "views/FileTableView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace sorvandel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Only these four count as modifiers in the list. Masking with them drops others such as
// KeypadModifier, which Qt sets for keypad keys and, on macOS, for the arrow keys, so those arrows
// still pass as unmodified.
constexpr Qt::KeyboardModifiers navigationModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

// Cancels a pending slow rename itself, because it can be called without going through
// keyPressEvent. True means the key is used up, even when the list is empty or the selection
// already sits at the end.
bool FileTableView::handleVerticalNavigation(const QKeyEvent* event) {
    if (event->modifiers() & navigationModifiers)
        return false;
    int delta = 0;
    if (event->key() == Qt::Key_Up)
        delta = -1;
    else if (event->key() == Qt::Key_Down)
        delta = 1;
    else
        return false;
    qCDebug(AppDiagnostics::keyboard(), "リスト上下移動を処理しました key=%d command=%s", event->key(),
            delta < 0 ? "up" : "down");
    m_controller->cancelSlowRename();
    moveSelectionVertically(delta);
    return true;
}

// Leaves one row selected, whatever was selected before. The step counts from the current row if
// it is part of the selection, else from the last selected entry. With 10 rows, Down from row 9
// gives 10, which is clamped to 9. With nothing selected, Down starts at row 0 and Up at the last
// row.
void FileTableView::moveSelectionVertically(int delta) {
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    const QList<int> selected = selectedItemNumbers();
    int target = 0;
    if (selected.isEmpty()) {
        target = delta > 0 ? 0 : rows - 1;
    } else {
        const QModelIndex current = currentIndex();
        const int anchor =
            current.isValid() && selected.contains(current.row()) ? current.row() : selected.last();
        target = std::clamp(anchor + delta, 0, rows - 1);
    }
    selectItems({target});
    scrollTo(m_model->index(target, 0));
}

// The order decides who gets a key: plain Left and Right, then plain Up and Down, then the
// controller's commands, then Home and End, then Qt. Right falls through to the later steps when
// the selection is not exactly one item that can be navigated into.
void FileTableView::keyPressEvent(QKeyEvent* event) {
    m_controller->cancelSlowRename();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & navigationModifiers;
    const int key = event->key();
    if (modifiers == Qt::NoModifier) {
        if (key == Qt::Key_Left) {
            m_controller->run(BrowserCommand::goUp);
            return;
        }
        if (key == Qt::Key_Right && openSelectedDirectory())
            return;
    }
    if (handleVerticalNavigation(event))
        return;
    if (m_controller->runKeyCommand(*this, event))
        return;
    // The list moves by rows only: Qt would move the current cell sideways and select its row alone,
    // dropping a selection of several items.
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        return;
    // These keys scroll without touching the selection or the current row, so the next Up or Down
    // continues from the old row.
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        key == Qt::Key_Home ? scrollToTop() : scrollToBottom();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Every column but the name counts as blank, and within the name column whatever the delegate does
// not report as content. Points outside the rows return false, which leaves them to the caller's
// own handling of empty space.
bool FileTableView::isMarqueeSelectionStart(const QPoint& point) const {
    const int row = rowAt(point.y());
    if (row < 0)
        return false;
    const int column = columnAt(point.x());
    if (column < 0 || column != ListColumns::section(FileListColumn::name))
        return true;
    const QModelIndex index = m_model->index(row, column);
    QStyleOptionViewItem option;
    // This fills in view-wide settings only; the cell's rectangle has to be set separately before
    // the delegate can test the point against its layout.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return !m_delegate->hitsContent(option, index, point);
}

void FileTableView::leftButtonPress(QMouseEvent* event, const QPoint& point) {
    // Read before the controller hears of the press, so it tells whether the pane was active
    // before this click.
    const bool wasActive = inputs().isActive;
    m_controller->leftPress(point);
    const int row = rowAt(point.y());
    m_leftPressRow = row;
    if (row >= 0 && isMarqueeSelectionStart(point)) {
        QSet<int> initial;
        for (int selected : selectedItemNumbers())
            initial.insert(selected);
        // A press on a blank part only records what is needed and leaves the selection alone. The
        // first move past the drag distance turns it into a rubber band; otherwise buttonRelease
        // treats it as a click. The start includes the scroll offsets, so it stays on the same
        // content while the list scrolls.
        m_marquee = PendingMarquee{point + QPoint(horizontalOffset(), verticalOffset()),
                                   initial,
                                   row,
                                   wasActive,
                                   event->modifiers(),
                                   false};
        setFocus(Qt::MouseFocusReason);
        return;
    }
    if (row < 0) {
        // A click that lands in an inactive pane's empty space keeps that pane's selection; only a
        // click in an already active pane clears it.
        if (wasActive)
            selectItems({});
        setFocus(Qt::MouseFocusReason);
        return;
    }
    pressItemAsUsual(event, row);
}

void FileTableView::leftDoubleClick(const QPoint& point) {
    // Drops the state left by a preceding press, so that the release after the double click is not
    // taken for a click on a blank part.
    m_marquee.reset();
    const int row = rowAt(point.y());
    if (row < 0) {
        m_controller->run(BrowserCommand::goUp);
        return;
    }
    m_controller->selection().open(*this, row);
}

void FileTableView::updateMarquee(const QPoint& point) {
    // Autoscroll while the pointer is above or below the rows.
    QScrollBar* bar = verticalScrollBar();
    if (point.y() < 0)
        bar->setValue(bar->value() - rowHeight());
    else if (point.y() >= viewport()->height())
        bar->setValue(bar->value() + rowHeight());
    // Taken after the autoscroll above, so the pointer is converted with the offsets the rows now
    // have.
    const QPoint offset(horizontalOffset(), verticalOffset());
    const QPoint current = point + offset;
    const QPoint start = m_marquee->start;
    // The size is kept at 1 or more so that a purely horizontal or vertical drag still gives a
    // usable band.
    const QRect band(std::min(start.x(), current.x()), std::min(start.y(), current.y()),
                     std::max(1, std::abs(current.x() - start.x())),
                     std::max(1, std::abs(current.y() - start.y())));
    const std::optional<QRect> previous = m_marqueeRect;
    m_marqueeRect = band;
    // Both the old and the new band are repainted, or the old outline would stay behind. The band
    // is kept in content coordinates and must be moved back to the viewport first; the 2 pixel
    // margin covers its edge.
    if (previous)
        viewport()->update(previous->translated(-offset).adjusted(-2, -2, 2, 2));
    viewport()->update(band.translated(-offset).adjusted(-2, -2, 2, 2));

    QSet<int> rows;
    const int height = verticalHeader()->defaultSectionSize();
    const int count = m_model->rowCount();
    if (height > 0 && count > 0) {
        // All rows share one height, so division finds the rows touched. With height 24, a band
        // from y 30 to 99 covers rows 1 to 4. A band reaching past either end of the list is cut
        // to the existing rows.
        const int first = std::max(0, band.top() / height);
        const int last = std::min(count - 1, band.bottom() / height);
        for (int row = first; row <= last; ++row)
            rows.insert(row);
    }
    // The modifiers are those held at the press. The rows are rebuilt from the band on each move,
    // so shrinking it deselects rows again, except those that were selected at the press.
    if (m_marquee->modifiers & (Qt::ShiftModifier | Qt::ControlModifier))
        rows.unite(m_marquee->initialSelection);
    QList<int> sorted(rows.begin(), rows.end());
    std::sort(sorted.begin(), sorted.end());
    selectItems(sorted);
}

void FileTableView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The right button's decision comes first; a move past the drag distance is no slow second click.
    if (m_controller->pointerMove(point, event->buttons()))
        return;
    if (m_marquee) {
        // Both points are in content coordinates. Small moves are swallowed here, and once the
        // distance has been passed the band follows the pointer even back near its start.
        if (!m_marquee->isDragging &&
            !isBeyondDragThreshold(point + QPoint(horizontalOffset(), verticalOffset()), m_marquee->start))
            return;
        m_marquee->isDragging = true;
        updateMarquee(point);
        return;
    }
    const bool pressedRowIsSelected =
        m_leftPressRow >= 0 && selectionModel() && selectionModel()->isRowSelected(m_leftPressRow);
    if (m_controller->startsDragOnMove(*this, m_leftPressRow, pressedRowIsSelected, point, event->buttons()))
        return;
    QTableView::mouseMoveEvent(event);
}

void FileTableView::buttonRelease(QMouseEvent* event) {
    if (m_marquee && event->button() == Qt::LeftButton) {
        // Takes the pending press out of the member before acting on it, so no later move or
        // release can use it again.
        const PendingMarquee marquee = *std::exchange(m_marquee, std::nullopt);
        if (marquee.isDragging) {
            if (m_marqueeRect)
                viewport()->update(
                    m_marqueeRect->translated(-horizontalOffset(), -verticalOffset()).adjusted(-2, -2, 2, 2));
            m_marqueeRect.reset();
        } else {
            applyWhitespaceClick(marquee.row, marquee.wasActive, marquee.modifiers);
        }
        setFocus(Qt::MouseFocusReason);
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

// The row was noted at the press and is checked again because the list may have become shorter by
// the release. Control toggles the row, Shift selects a range, and a plain click selects the row
// alone.
void FileTableView::applyWhitespaceClick(int row, bool wasActive, Qt::KeyboardModifiers modifiers) {
    if (row < 0 || row >= m_model->rowCount()) {
        if (wasActive)
            selectItems({});
        return;
    }
    QList<int> selected = selectedItemNumbers();
    if (modifiers & Qt::ControlModifier) {
        if (selected.contains(row))
            selected.removeAll(row);
        else
            selected.append(row);
        std::sort(selected.begin(), selected.end());
        selectItems(selected);
        // selectItems makes the first selected row current; this moves the current row to the
        // clicked one without changing the selection, so a following Up or Down starts there if it
        // is selected.
        selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        return;
    }
    if ((modifiers & Qt::ShiftModifier) && !selected.isEmpty()) {
        QList<int> range;
        // The range runs between the first selected entry and the clicked row in either direction:
        // with 3 as that entry, a click on 7 gives 3 to 7 and a click on 1 gives 1 to 3.
        for (int r = std::min(row, selected.first()); r <= std::max(row, selected.first()); ++r)
            range.append(r);
        selectItems(range);
        selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        return;
    }
    selectItems({row});
}

int FileTableView::itemIndexAt(const QPoint& viewportPoint) const {
    const int row = rowAt(viewportPoint.y());
    return m_model->item(row) ? row : -1;
}

void FileTableView::contextMenuEvent(QContextMenuEvent* event) {
    // Mouse presses open the menu themselves (after the drag-or-menu decision); this is the menu key.
    if (event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    const QList<int> selected = selectedItemNumbers();
    const int row = selected.isEmpty() ? -1 : selected.first();
    // Without a selection the menu belongs to no row (-1) and opens at the viewport's top left
    // corner.
    const QRect rect = row >= 0 ? visualRect(m_model->index(row, 0)) : QRect(QPoint(0, 0), QSize(1, 1));
    showContextMenu(row, viewport()->mapToGlobal(rect.center()));
    event->accept();
}

std::optional<QRect> FileTableView::marqueeRect() const {
    if (!m_marqueeRect)
        return std::nullopt;
    return m_marqueeRect->translated(-horizontalOffset(), -verticalOffset());
}

void FileTableView::paintEvent(QPaintEvent* event) {
    // The table paints first, so the drop outline and the translucent band lie over the rows.
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    paintDropOutline(painter);
    const std::optional<QRect> band = marqueeRect();
    if (!band)
        return;
    QColor fill = palette().color(QPalette::Highlight);
    QColor stroke = fill;
    fill.setAlphaF(0.14f);
    stroke.setAlphaF(0.9f);
    painter.fillRect(*band, fill);
    painter.setPen(QPen(stroke, 1));
    // Half a pixel inwards puts the 1 pixel pen on pixel centres, so the outline stays sharp and
    // inside the band.
    painter.drawRect(QRectF(*band).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace sorvandel
