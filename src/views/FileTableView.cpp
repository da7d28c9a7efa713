#include "views/FileTableView.h"

#include "platform/PathCodec.h"
#include "views/FileListDelegate.h"
#include "views/FileListModel.h"
#include "views/InlineFilenameEditor.h"
#include "views/InlineRenameKeeper.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <algorithm>

namespace sorvandel {

using namespace Qt::StringLiterals;

FileTableView::FileTableView(Scheduler& scheduler, QWidget* parent, FileListLazyServices lazyServices)
    : QTableView(parent)
    , m_model(new FileListModel(std::move(lazyServices), Clock::system(), this))
    , m_delegate(new FileListDelegate(this))
    , m_controller(new FileItemViewController(scheduler, this))
    , m_dropTarget(this, *m_controller, *this) {
    setObjectName(u"fileTable"_s);
    // Before the view and its selection model watch the model: a removal of the edited row must be seen
    // before Qt closes the editor as the current row moves away.
    m_renameKeeper = new InlineRenameKeeper(m_model, this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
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

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { syncSelectionToBinding(); });
    connect(header, &QHeaderView::sortIndicatorChanged, this, &FileTableView::onSortIndicatorChanged);
    connect(header, &QHeaderView::sectionMoved, this, [this] { onSectionMoved(); });
    connect(header, &QHeaderView::sectionResized, this, [this](int section) { onSectionResized(section); });
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& point) {
        if (auto menu = makeHeaderColumnMenu())
            m_menuPresenter(*menu, header->mapToGlobal(point));
    });
    connect(m_delegate, &FileListDelegate::renameEditorCreated, this, [this](QWidget* widget) {
        auto* editor = qobject_cast<InlineFilenameEditor*>(widget);
        if (!editor)
            return;
        m_renameEditor = editor;
        const QString path = m_controller->renamingPath().value_or(QString());
        m_renameKeeper->setEditor(editor, path, m_model->index(m_model->row(path), 0));
        connect(editor, &InlineFilenameEditor::committed, this,
                [this, editor](const QString& text) { finishRename(editor, text); });
        connect(editor, &InlineFilenameEditor::cancelled, this,
                [this, editor] { finishRename(editor, std::nullopt); });
    });

    m_menuPresenter = FileItemViewHooks::standardMenuPresenter();
    m_dropMenuPresenter = FileItemViewHooks::standardDropMenuPresenter();
    m_dragRunner = FileItemViewHooks::standardDragRunner();
}

FileTableView::~FileTableView() {}

double FileTableView::scale() const {
    return inputs().fileFontSize / 18.0 * inputs().uiZoomScale;
}

void FileTableView::setInputs(FileItemViewInputs next) {
    const FileItemViewController::Changes changes = m_controller->setInputs(std::move(next));
    if (changes.first) {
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
}

void FileTableView::applyItems() {
    const OneDriveDefaultFolderAppearance appearance = inputs().actions.oneDriveDefaultFolderAppearance;
    const bool appearanceChanged = appearance != m_model->oneDriveDefaultAppearance();
    const bool locationChanged = updateLocationColumnVisibility();
    bool sortChanged = false;
    if (inputs().sortOption != m_sortOption || inputs().sortsAscending != m_sortsAscending) {
        m_sortOption = inputs().sortOption;
        m_sortsAscending = inputs().sortsAscending;
        applySortIndicator();
        sortChanged = true;
    }
    m_isRestoringSelection = true;
    m_model->setOneDriveDefaultAppearance(appearance);
    m_model->setCurrentDirectory(inputs().currentDirectory);
    const FileListModel::Change change = m_model->apply(inputs().items, inputs().reloadRevision, sortChanged,
                                                        inputs().listingNumber, inputs().listingStep);
    // The rows live in the model. Holding the list here too would make the next patch of the pane's
    // listing copy every item.
    m_controller->releaseItems();
    m_isRestoringSelection = false;
    const bool rowsChanged = change != FileListModel::Change::none || appearanceChanged || locationChanged;
    if (inputs().selection != m_lastRestoredSelection || rowsChanged) {
        restoreSelection(inputs().selection);
        m_bindingHoldsSelection = pruneUnavailableSelection();
        m_lastRestoredSelection = inputs().selection;
    }
    QTimer::singleShot(0, this, [this] { m_controller->synchronizeRename(*this); });
    if (rowsChanged)
        retainVisibleLazyRequests();
}

QList<int> FileTableView::selectedRowNumbers() const {
    return FileItemViewHooks::selectedRows(*selectionModel());
}

QList<FileItem> FileTableView::selectedItems() const {
    return FileItemViewHooks::itemsAt(*m_model, selectedRowNumbers());
}

void FileTableView::selectRows(const QList<int>& rows, bool scroll) {
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.append(
            QItemSelectionRange(m_model->index(rows[i], 0), m_model->index(rows[j], lastColumn)));
        i = j + 1;
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty()) {
        selectionModel()->setCurrentIndex(m_model->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
        if (scroll)
            scrollTo(m_model->index(rows.first(), 0));
    }
}

void FileTableView::restoreSelection(const QSet<QString>& paths) {
    QList<int> rows;
    for (const QString& path : paths) {
        const int row = m_model->row(path);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    if (rows == selectedRowNumbers())
        return;
    const bool wasRestoring = std::exchange(m_isRestoringSelection, true);
    selectRows(rows, true);
    m_isRestoringSelection = wasRestoring;
}

bool FileTableView::pruneUnavailableSelection() {
    const bool allListed = std::all_of(inputs().selection.begin(), inputs().selection.end(),
                                       [this](const QString& path) { return m_model->row(path) >= 0; });
    if (allListed)
        return true;
    // Written one turn later, so that the binding does not change while the window is updating us.
    QTimer::singleShot(0, this, [this] {
        QSet<QString> kept;
        for (const QString& path : inputs().selection) {
            if (m_model->row(path) >= 0)
                kept.insert(path);
        }
        if (kept == inputs().selection)
            return;
        m_lastRestoredSelection = kept;
        m_controller->publishSelection(kept);
    });
    return false;
}

void FileTableView::syncSelectionToBinding() {
    if (m_isRestoringSelection)
        return;
    QSet<QString> paths;
    for (int row : selectedRowNumbers()) {
        if (const FileItem* item = m_model->item(row))
            paths.insert(item->url);
    }
    m_bindingHoldsSelection = true;
    if (paths == inputs().selection)
        return;
    m_lastRestoredSelection = paths;
    m_controller->publishSelection(paths);
}

void FileTableView::applySortIndicator() {
    const bool was = std::exchange(m_isApplyingSort, true);
    horizontalHeader()->setSortIndicator(int(ListColumns::identifier(m_sortOption)),
                                         m_sortsAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_isApplyingSort = was;
}

void FileTableView::onSortIndicatorChanged(int section, Qt::SortOrder order) {
    if (m_isApplyingSort)
        return;
    const std::optional<FileSortOption> option = section >= 0 && section < columnIdentifierCount
                                                     ? ListColumns::sortOption(ColumnIdentifier(section))
                                                     : std::nullopt;
    if (!option) {
        applySortIndicator(); // a column that does not sort keeps the current indicator
        return;
    }
    m_sortOption = *option;
    m_sortsAscending = order == Qt::AscendingOrder;
    FileBrowserActions::call(inputs().list.onSortChange, m_sortOption, m_sortsAscending);
}

void FileTableView::openClickedRow(int row) {
    const FileItem* item = m_model->item(row);
    if (!item)
        return;
    const FileItem opened = *item;
    selectRows({row}, false);
    syncSelectionToBinding();
    m_controller->open(opened);
}

bool FileTableView::openSelectedDirectory() {
    const QList<FileItem> items = selectedItems();
    if (items.size() != 1 || !items.first().canNavigate())
        return false;
    if (inputs().list.onOpenDirectory)
        FileBrowserActions::call(inputs().list.onOpenDirectory, items.first());
    else
        m_controller->open(items.first());
    return true;
}

bool FileTableView::isRenaming() const {
    return m_renameEditor && !m_renameEditor->hasFinished();
}

void FileTableView::beginRename(const QString& path) {
    const QModelIndex index = m_model->index(m_model->row(path), int(ColumnIdentifier::name));
    scrollTo(index);
    edit(index);
}

bool FileTableView::dropRenameDraft() {
    return m_renameKeeper->dropDraft();
}

bool FileTableView::holdsRenameDraft() const {
    return m_renameKeeper->holdsDraft();
}

void FileTableView::finishRename(InlineFilenameEditor* editor, std::optional<QString> committedText) {
    if (m_renameEditor == editor)
        m_renameEditor = nullptr;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    FileItemViewHooks::refocusAfterRename(this, editor);
    m_controller->renameEnded(committedText);
}

void FileTableView::commitData(QWidget*) {
    // The model is read-only: a rename leaves through onRenameCommit.
}

void FileTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (!FileItemViewHooks::endUnfinishedRename(editor, hint))
        QTableView::closeEditor(editor, hint);
}

std::unique_ptr<QMenu> FileTableView::makeContextMenu(int row) {
    const QItemSelection selected = selectionModel()->selection();
    const bool rowIsSelected =
        std::any_of(selected.begin(), selected.end(), [row](const QItemSelectionRange& range) {
            return range.top() <= row && row <= range.bottom();
        });
    // A change of the selection reaches the binding through selectionChanged.
    if (row < 0 || row >= m_model->rowCount())
        selectRows({}, false);
    else if (!rowIsSelected)
        selectRows({row}, false);
    if (!m_bindingHoldsSelection)
        syncSelectionToBinding();
    FileContextMenuContext context;
    context.items = selectedItems();
    context.currentDirectory = inputs().currentDirectory;
    context.actions = inputs().actions;
    if (m_contextMenuCustomizer)
        m_contextMenuCustomizer(context);
    return FileContextMenu::make(context);
}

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
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        retainVisibleLazyRequests();
}

} // namespace sorvandel
