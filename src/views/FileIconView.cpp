/*
 * Shows a pane's items as a wrapped grid of icons and keeps grid, model and selection binding in
 * step. setInputs stores the inputs in the controller first, since the steps after it read them
 * back through inputs(): the geometry is applied, then the items go to the model and the selection
 * follows. Changes made in the grid travel the other way, from the selection model to the
 * controller's selection keeper. Scrolling, resizing and changed items all hand the range in sight
 * to the model's lazy requests.
 */
#include "views/FileIconView.h"

#include "files/FileLocationFormatter.h"
#include "platform/PathCodec.h"
#include "views/FileIconDelegate.h"
#include "views/FileIconItemText.h"
#include "views/FileIconLayout.h"
#include "views/InlineRenameHost.h"

#include <QApplication>
#include <QFocusEvent>
#include <QItemSelection>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// The grid cell holds the item and the spacing around it; the viewport's margin makes up the rest of the
// inset, so the first item sits `sectionInset` points from the edges.
constexpr int viewportMargin = int(FileIconLayout::sectionInset - FileIconLayout::itemSpacing / 2);

} // namespace

FileIconView::FileIconView(Scheduler& scheduler, QWidget* parent, FileListLazyServices lazyServices)
    : FileItemViewBase(scheduler, parent, std::move(lazyServices))
    , m_delegate(new FileIconDelegate(this)) {
    setObjectName(u"fileIconView"_s);
    m_model->setBatchesMixedChanges(false);
    // The inputs are read when a label is asked for, so a new directory or a switched location
    // line needs no new callback.
    m_model->setAccessibleText([this](const FileItem& item) {
        const std::optional<QString> location = inputs().showsRelativePath
                                                    ? std::optional(FileLocationFormatter::relativeParentPath(
                                                          item.url, inputs().currentDirectory))
                                                    : std::nullopt;
        return FileIconItemText::accessibleLabel(item.name, location, item.tags, item.cloudState);
    });
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    // Lets the view take one item's size for all of them; retainVisibleLazyRequests counts on
    // equal cells as well.
    setUniformItemSizes(true);
    // Lays out 5000 items at a time and lets events through between the batches, so a huge folder
    // does not block the window.
    setLayoutMode(QListView::Batched);
    setBatchSize(5000);
    setSpacing(0);
    // After the static movement, which turns drags and drops off: items are dragged out as files, never
    // moved.
    showItemsThrough(m_delegate);
    setSelectionRectVisible(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setViewportMargins(viewportMargin, viewportMargin, viewportMargin, viewportMargin);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { ++m_fullReloads; });
    // A deselection reaches the binding after the selection changes of the same event.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // A change that selects and deselects at once counts as a selection and is
                // published now; only a pure deselection waits.
                if (!selected.isEmpty())
                    m_controller->selection().viewSelectionChanged(*this);
                else if (!deselected.isEmpty())
                    m_controller->selection().viewSelectionChanged(
                        *this, FileItemSelectionKeeper::Publish::nextTurn);
            });
}

FileIconView::~FileIconView() {}

void FileIconView::setInputs(FileItemViewInputs next) {
    const FileItemViewController::Changes changes = m_controller->setInputs(std::move(next));
    // The first inputs count as already applied, so applyItems does not take a location line that
    // is on from the start for a change.
    if (changes.first)
        m_appliedShowsRelativePath = inputs().showsRelativePath;
    if (changes.becameActive)
        FileItemViewHooks::takeFocusOnceActive(this, *m_controller);
    // Geometry goes first, so the model knows the icon size before it gets the items.
    applyGeometry();
    applyItems();
}

void FileIconView::applyGeometry() {
    // The delegate is told every time, even when the size stays the same: the current directory
    // can change without changing any measure.
    m_delegate->setGeometry(inputs().displayDensity, inputs().icons.iconZoomScale, inputs().fileFontSize,
                            inputs().showsRelativePath, inputs().currentDirectory);
    const QSizeF size = m_delegate->itemSize();
    // The stored size starts out invalid, so the first call gets past this and sets up the grid.
    if (size == m_appliedItemSize)
        return;
    m_appliedItemSize = size;
    const double side = m_delegate->iconSide();
    m_model->setIconSize(QSizeF(side, side));
    const int spacing = int(FileIconLayout::itemSpacing);
    // An item of 100 x 132 points gets a cell of 104 x 136; fractions are rounded first, as the
    // grid takes whole pixels.
    setGridSize(size.toSize() + QSize(spacing, spacing));
    // The item size is uniform: a new size lays the whole grid out again.
    doItemsLayout();
}

void FileIconView::applyItems() {
    const bool locationChanged = inputs().showsRelativePath != m_appliedShowsRelativePath;
    m_appliedShowsRelativePath = inputs().showsRelativePath;
    const OneDriveDefaultFolderAppearance appearance = inputs().commands.oneDriveDefaultFolderAppearance;
    // Compared before the model takes the new look below; afterwards the two would be equal.
    const bool appearanceChanged = appearance != m_model->oneDriveDefaultAppearance();
    FileListModel::Change change = FileListModel::Change::none;
    {
        // While this guard lives, the keeper ignores selection changes, so rows that leave or a
        // model reset are not published as if the user had deselected them. follow() then restores
        // the selection from the binding.
        const auto quiet = m_controller->selection().quietly();
        m_model->setOneDriveDefaultAppearance(appearance);
        m_model->setCurrentDirectory(inputs().currentDirectory);
        change =
            m_model->apply(inputs().items, 0, locationChanged, inputs().listingNumber, inputs().listingStep);
    }
    // The items live in the model. Holding the list here too would make the next patch of the pane's
    // listing copy every item.
    m_controller->releaseItems();
    // A changed look or location line counts even when the model reports no change.
    const bool itemsChanged = change != FileListModel::Change::none || appearanceChanged || locationChanged;
    m_controller->selection().follow(*this, itemsChanged);
    // Waits until the current update is over; with the view as context, the call is dropped if the
    // view is destroyed first.
    QTimer::singleShot(0, this, [this] { m_controller->synchronizeRename(*this); });
    if (itemsChanged)
        retainVisibleLazyRequests();
}

void FileIconView::selectItems(const QList<int>& items) {
    selectionModel()->select(FileItemViewHooks::rowRanges(*m_model, items),
                             QItemSelectionModel::ClearAndSelect);
    // Moves the current item without touching the selection just made. An empty list clears the
    // selection and leaves the current item where it is.
    if (!items.isEmpty())
        selectionModel()->setCurrentIndex(m_model->index(items.first(), 0), QItemSelectionModel::NoUpdate);
}

void FileIconView::beginRename(const QString& path) {
    const QModelIndex index = m_model->index(m_model->row(path), 0);
    // Scrolled into view first, so that the name editor opens where it can be seen.
    scrollTo(index, QAbstractItemView::EnsureVisible);
    edit(index);
}

std::optional<QRectF> FileIconView::itemFrame(int row) const {
    if (row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    const QRect rect = rectForIndex(m_model->index(row, 0));
    if (!rect.isValid())
        return std::nullopt;
    return QRectF(rect);
}

bool FileIconView::moveSelectionAcrossRowEdge(bool forward, bool extendingSelection) {
    const QList<int> selected = selectedItemNumbers();
    const std::optional<int> target = FileIconLayout::rowEdgeTarget(
        selected, forward, m_model->rowCount(), [this](int row) { return itemFrame(row); });
    if (!target)
        return false;
    QList<int> rows = extendingSelection ? selected : QList<int>{};
    rows.append(*target);
    // Going backward, the target is appended last although it is the lowest: 5, 6 and then 4
    // become 4, 5, 6. selectItems makes the first of its rows the current one.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    selectItems(rows);
    // Overrides the current item set by selectItems: when a selection is extended forward, the
    // target is the last row, not the first.
    selectionModel()->setCurrentIndex(m_model->index(*target, 0), QItemSelectionModel::NoUpdate);
    scrollTo(m_model->index(*target, 0), QAbstractItemView::EnsureVisible);
    return true;
}

int FileIconView::itemAt(const QPoint& viewportPoint) const {
    const QModelIndex index = indexAt(viewportPoint);
    return index.isValid() ? index.row() : -1;
}

void FileIconView::retainVisibleLazyRequests() {
    const int rows = m_model->rowCount();
    const QSize grid = gridSize();
    if (rows == 0 || grid.width() <= 0 || grid.height() <= 0)
        return;
    // Items run left to right in rows of equal cells: the shown ones form one contiguous range.
    const int columns = std::max(1, viewport()->width() / grid.width());
    const int firstRow = std::max(0, verticalOffset() / grid.height());
    const int lastRow = (verticalOffset() + viewport()->height()) / grid.height();
    const int first = std::min(rows - 1, firstRow * columns);
    const int last = std::min(rows - 1, (lastRow + 1) * columns - 1);
    m_model->retainLazyRequests(first, last);
}

void FileIconView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // A sideways move leaves the same grid rows in sight.
    if (dy != 0)
        retainVisibleLazyRequests();
}

void FileIconView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A new width changes the number of columns and a new height the number of rows in sight, so
    // the range is taken again.
    retainVisibleLazyRequests();
}

} // namespace sorvandel
