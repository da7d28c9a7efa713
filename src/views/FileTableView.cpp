/*
 * Builds the table and keeps it in step with the pane's inputs. New inputs pass through the
 * controller first; the first set prepares scale, columns and sort indicator, later ones only
 * adjust them, and then the items go to the model, followed by the selection and any rename. In
 * the other direction, header clicks and opened folders leave as requests. Changes made here to
 * the sort indicator also raise the header's signal, so a flag keeps them from being reported as
 * the user's. Scrolling and row changes narrow the lazy loading to the rows in view.
 */
#include "views/FileTableView.h"

#include "platform/PathCodec.h"
#include "views/FileListDelegate.h"
#include "views/FileListModel.h"
#include "views/InlineRenameHost.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

namespace sorvandel {

using namespace Qt::StringLiterals;

FileTableView::FileTableView(Scheduler& scheduler, QWidget* parent, FileListLazyServices lazyServices)
    : FileItemViewBase(scheduler, parent, std::move(lazyServices))
    , m_delegate(new FileListDelegate(this)) {
    setObjectName(u"fileTable"_s);
    showItemsThrough(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Qt's default minimum depends on the style and could hold rows above the wanted height at
    // small scales; the header's minimum below is lowered for column widths in the same way.
    verticalHeader()->setMinimumSectionSize(1);
    QHeaderView* header = horizontalHeader();
    header->setObjectName(u"fileTableHeader"_s);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(1);
    header->setContextMenuPolicy(Qt::CustomContextMenu);

    // The selection model must exist by now. Setting another model on the view later would install
    // a new selection model, which this connection would not follow.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_controller->selection().viewSelectionChanged(*this); });
    connect(header, &QHeaderView::sortIndicatorChanged, this, &FileTableView::onSortIndicatorChanged);
    connect(header, &QHeaderView::sectionMoved, this, [this] { onSectionMoved(); });
    connect(header, &QHeaderView::sectionResized, this, [this](int section) { onSectionResized(section); });
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& point) {
        if (auto menu = makeHeaderColumnMenu())
            menuPresenter()(*menu, header->mapToGlobal(point));
    });
}

FileTableView::~FileTableView() {}

// Text size 18 at zoom 1 gives scale 1; size 27 at zoom 1.5 gives 1.5 * 1.5 = 2.25.
double FileTableView::scale() const {
    return inputs().fileFontSize / 18.0 * inputs().uiZoomScale;
}

void FileTableView::setInputs(FileItemViewInputs next) {
    const FileItemViewController::Changes changes = m_controller->setInputs(std::move(next));
    if (changes.first) {
        // The first inputs become the baseline for later comparisons, so applyItems below finds no
        // sort change on this first run.
        m_sortOption = inputs().sortOption;
        m_sortsAscending = inputs().sortsAscending;
        m_appliedColumnConfiguration = inputs().list.columnConfiguration;
        m_appliedNonNameScale = scale();
        m_appliedContentScale = scale();
        m_delegate->setScale(scale(), inputs().uiZoomScale);
        m_model->setIconSize(QSizeF(24, 24) * inputs().uiZoomScale);
        verticalHeader()->setDefaultSectionSize(rowHeight());
        configureColumns();
        applySortIndicator();
    } else {
        updateCustomization();
    }
    if (changes.becameActive)
        FileItemViewHooks::takeFocusOnceActive(this, *m_controller);
    applyItems();
    // Another folder opens with its names in view, wherever the last one was scrolled sideways.
    if (changes.folderChanged)
        horizontalScrollBar()->setValue(0);
}

// Brings model, selection and rename into line with the inputs, in that order: the selection can
// only be matched to rows the model already has.
void FileTableView::applyItems() {
    const OneDriveDefaultFolderAppearance appearance = inputs().commands.oneDriveDefaultFolderAppearance;
    const bool appearanceChanged = appearance != m_model->oneDriveDefaultAppearance();
    const bool locationChanged = updateLocationColumnVisibility();
    bool sortChanged = false;
    if (inputs().sortOption != m_sortOption || inputs().sortsAscending != m_sortsAscending) {
        m_sortOption = inputs().sortOption;
        m_sortsAscending = inputs().sortsAscending;
        applySortIndicator();
        sortChanged = true;
    }
    FileListModel::Change change = FileListModel::Change::none;
    {
        // Held only while the model changes and gone at the closing brace, so that follow runs
        // without it.
        const auto quiet = m_controller->selection().quietly();
        m_model->setOneDriveDefaultAppearance(appearance);
        m_model->setCurrentDirectory(inputs().currentDirectory);
        change = m_model->apply(inputs().items, inputs().reloadRevision, sortChanged, inputs().listingNumber,
                                inputs().listingStep);
    }
    // The rows live in the model. Holding the list here too would make the next patch of the pane's
    // listing copy every item.
    m_controller->releaseItems();
    const bool rowsChanged = change != FileListModel::Change::none || appearanceChanged || locationChanged;
    // A selection handed in by the window comes into view.
    if (m_controller->selection().follow(*this, rowsChanged) && selectionModel()->hasSelection())
        scrollTo(currentIndex());
    // Runs once control is back in the event loop, after this update has finished. With the view
    // as context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { m_controller->synchronizeRename(*this); });
    if (rowsChanged)
        retainVisibleLazyRequests();
}

// Replaces the whole selection in one step, across all columns. The first row given becomes the
// current one, and NoUpdate keeps that from altering the selection. An empty list clears the
// selection but leaves the current index where it was.
void FileTableView::selectItems(const QList<int>& rows) {
    selectionModel()->select(FileItemViewHooks::rowRanges(*m_model, rows, m_model->columnCount() - 1),
                             QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty())
        selectionModel()->setCurrentIndex(m_model->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}

void FileTableView::applySortIndicator() {
    // setSortIndicator raises sortIndicatorChanged at once, and onSortIndicatorChanged ignores it
    // while this is set. Restoring the earlier value instead of false keeps an enclosing call
    // protected.
    const bool was = std::exchange(m_isApplyingSort, true);
    horizontalHeader()->setSortIndicator(ListColumns::section(m_sortOption),
                                         m_sortsAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_isApplyingSort = was;
}

void FileTableView::onSortIndicatorChanged(int section, Qt::SortOrder order) {
    if (m_isApplyingSort)
        return;
    const std::optional<FileSortOption> option = ListColumns::sortOption(section);
    if (!option) {
        applySortIndicator(); // a column that does not sort keeps the current indicator
        return;
    }
    // Stored before the request goes out, so inputs that come back with this same order do not
    // count as a sort change in applyItems.
    m_sortOption = *option;
    m_sortsAscending = order == Qt::AscendingOrder;
    if (FileItemViewRequests* requests = m_controller->requests())
        requests->changeSort(m_sortOption, m_sortsAscending);
}

// Acts only on a selection of exactly one item that can be navigated into. False lets
// keyPressEvent try its other uses of the key; true uses the key up, even if there is nobody to
// take the request.
bool FileTableView::openSelectedDirectory() {
    const FileItemSubset items = selectedItems();
    if (items.size() != 1 || !items.first().canNavigate())
        return false;
    if (FileItemViewRequests* requests = m_controller->requests())
        requests->openDirectory(items.first());
    return true;
}

void FileTableView::beginRename(const QString& path) {
    const QModelIndex index = m_model->index(m_model->row(path), ListColumns::section(FileListColumn::name));
    // The row has to be in view before editing starts, since the name field is placed on the row's
    // visible rectangle.
    scrollTo(index);
    edit(index);
}

// rowAt gives -1 where no row lies. With 5 rows of height 24 in a viewport 400 high, the bottom
// edge hits nothing, so the last row becomes 4. An empty model has no range to keep.
void FileTableView::retainVisibleLazyRequests() {
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    if (first < 0)
        first = 0;
    if (last < 0)
        last = rows - 1;
    m_model->retainLazyRequests(first, last);
}

void FileTableView::scrollContentsBy(int dx, int dy) {
    // The base class scrolls first, so the rows are looked up at their new positions. Sideways
    // scrolling leaves the same rows in view and needs no update.
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        retainVisibleLazyRequests();
}

} // namespace sorvandel
