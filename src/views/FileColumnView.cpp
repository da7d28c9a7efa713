/*
 * Shows a chain of folders as a row of columns, each column listing one folder, with an optional
 * preview column at the end. m_state holds what the columns contain, and render() makes the panes
 * match it, so code that changes the state calls render() afterwards. Changes arrive from the
 * window through setInputs() and from the user through methods such as handleSelection(), which
 * update the state, render, and report to the window through the controller's requests. Child
 * folders are listed by coroutines, each tied to its column by a generation that is checked again
 * before a result is used. Scrolling and focus wait for the next turn of the event loop, when the
 * panes exist and can be laid out.
 */
#include "views/FileColumnView.h"

#include "files/DirectoryService.h"
#include "files/FileItemSort.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "preferences/FileColumnWidthPreferencesStore.h"
#include "preferences/UserFacingErrorFormatter.h"
#include "views/FileColumnList.h"
#include "views/FileColumnResizeHandle.h"
#include "views/FileColumnRowDelegate.h"
#include "views/KeyRouter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <qcoro/qcorofuture.h>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// The action named in the error message when a listing fails: the first for a folder just
// selected, the second for a column listed again after a reload or a move.
const QString loadAction = u"フォルダを読み込み"_s;
const QString reloadAction = u"フォルダを再読み込み"_s;

// True when the folder itself is gone, as opposed to unreadable or slow to answer. ENOTDIR counts
// too: it is what a path gives when one of its parent folders has been replaced by a file. Both
// kinds of code are checked, since an error may carry either one.
bool isMissingFolder(const AppError& error) {
    return error.posixCode == ENOENT || error.posixCode == ENOTDIR ||
           error.isFoundation(FoundationCode::fileReadNoSuchFile) ||
           error.isFoundation(FoundationCode::fileNoSuchFile);
}

} // namespace

// A null loader is replaced by a DirectoryService, so m_loader is set from here on. The width
// store may stay null, and the columns then use the default width. m_row starts without a parent
// and is owned by the scroll area from setWidget() on. It must be declared before m_rowLayout,
// because members are initialised in the order of their declaration.
FileColumnView::FileColumnView(FileColumnWidthPreferencesStore* widths,
                               std::shared_ptr<DirectoryLoading> loader, Scheduler& scheduler,
                               QWidget* parent, FileListLazyServices lazyServices)
    : QScrollArea(parent)
    , m_widths(widths)
    , m_loader(loader ? std::move(loader) : std::make_shared<DirectoryService>())
    , m_lazyServices(std::move(lazyServices))
    , m_controller(new FileItemViewController(scheduler, this))
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
    , m_scrollAnimation(new QPropertyAnimation(horizontalScrollBar(), "value", this)) {
    setObjectName(u"fileColumnView"_s);
    setFrameShape(QFrame::NoFrame);
    // The row is as wide as the viewport or as its columns, whichever is wider, so that columns beyond
    // the viewport scroll. (An explicit minimum width on the row would override the columns' sum and
    // lay them over one another.)
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setObjectName(u"fileColumnRow"_s);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    // Takes the width left over by the fixed-width columns, so that they stay together at the
    // left. It remains the last item of the layout: panes and the preview column are inserted
    // before it.
    m_rowLayout->addStretch(1);
    setWidget(m_row);
    viewport()->installEventFilter(this);
    m_row->installEventFilter(this);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    if (m_widths)
        connect(m_widths, &FileColumnWidthPreferencesStore::changed, this, &FileColumnView::applyWidths);
    m_menuPresenter = FileItemViewHooks::standardMenuPresenter();
    m_dropMenuPresenter = FileItemViewHooks::standardDropMenuPresenter();
    m_dragRunner = FileItemViewHooks::standardDragRunner();
    // The handler holds a guarded pointer, so a key that reaches it after the view has gone is
    // declined. The receiver is checked before handleKey() runs, so that keys meant for another
    // widget have no effect here.
    QPointer<FileColumnView> self(this);
    KeyRouter::instance().addHandler(
        this, KeyRouter::columnMonitor, [self](QKeyEvent* event, QObject* receiver) {
            return self && self->monitorTakesKey(receiver) && self->handleKey(event);
        });
}

// Stops the listings still under way. Their coroutines hold their own token and a share of the
// loader, and test their guarded pointer after each wait, so they can end after the view without
// touching it.
FileColumnView::~FileColumnView() {
    for (const CancellationTokenPtr& token : std::as_const(m_listings))
        token->cancel();
}

// Null for an index outside the panes, which lets callers pass an index that a later render may
// have made stale.
FileColumnList* FileColumnView::columnList(int index) const {
    return index >= 0 && index < m_panes.size() ? m_panes[index]->list() : nullptr;
}

FileColumnPane* FileColumnView::columnPane(int index) const {
    return index >= 0 && index < m_panes.size() ? m_panes[index] : nullptr;
}

// The first call builds the state from scratch and returns early. Later calls apply just what
// changed, in an order that matters: moved folders, then the folder and its items, then reloads,
// selection and sorting, and one render() at the end that shows it all. Focus is asked for last,
// once the pane to receive it exists.
void FileColumnView::setInputs(FileItemViewInputs next) {
    const FileItemViewController::Changes changes = m_controller->setInputs(std::move(next));
    const FileItemViewInputs& current = inputs();
    if (changes.first) {
        m_state = FileColumnBrowserState::root(current.currentDirectory, current.items);
        // No pane exists yet, so the locator answers -2 here whatever it is asked.
        m_state.applyExternalSelection(current.selection, current.currentDirectory, itemLocator());
        render();
        if (changes.becameActive)
            requestFocus(m_state.focusedColumnIndex);
        return;
    }
    // Moved folders first, so that the tab's folder (moved with them) still finds its column.
    if (changes.relocated)
        followRelocations();
    const bool folderChanged = changes.folderChanged;
    if (folderChanged || changes.itemsChanged) {
        m_state.synchronize(inputs().currentDirectory, inputs().items);
        // Columns that synchronize() dropped have taken their generations with them, so their
        // listings are found and stopped here.
        cancelSupersededListings();
    }
    if (changes.reloaded)
        reloadVisibleChildColumns();
    // A folder the tab was taken to by a column's selection: the window selects that again once listed,
    // and the column keeps showing it meanwhile (its rows stay where they are).
    const bool ownArrival = folderChanged && m_ownNavigationFolder &&
                            *m_ownNavigationFolder == Location::standardized(inputs().currentDirectory);
    // The note is good for one change of folder. If it stayed, a later return to the same folder
    // by the back button would be taken for the column's own navigation and keep the old
    // selection. It is cleared only after ownArrival has been worked out from it.
    if (folderChanged)
        m_ownNavigationFolder.reset();
    if (folderChanged && inputs().selection.isEmpty() && !ownArrival) {
        // The tab arrived in a folder by other means (back, forward, up): its column shows the selection
        // that navigation brings, none included, rather than the one it had when last left.
        m_state.columns[m_state.focusedColumnIndex].selection.clear();
    } else if (folderChanged || changes.selectionChanged) {
        m_state.applyExternalSelection(inputs().selection, inputs().currentDirectory, itemLocator());
    }
    if (changes.sortChanged)
        resortColumns();
    // A pane made by this render starts from the current inputs itself.
    if (m_previewPane && changes.previewChanged)
        m_previewPane->setInputs(current.columns.previewURLs, current.columns.previewItem);
    render();
    if (changes.becameActive)
        requestFocus(m_state.focusedColumnIndex);
}

// Lists the open child columns again while they stay on screen. The state hands out a folder and a
// generation for each, listings whose generation no column carries any more are stopped, and then
// the new ones start.
void FileColumnView::reloadVisibleChildColumns() {
    const QList<FileColumnReloadRequest> requests =
        m_state.beginReloadingVisibleChildColumns(inputs().currentDirectory);
    cancelSupersededListings();
    for (const FileColumnReloadRequest& request : requests)
        startChildListing(request.directoryURL, request.generation, reloadAction);
}

// Lets the state follow folders that were moved or renamed, then lists again the columns it names.
// This has to come before synchronize(), which looks for the tab's folder under its new path.
void FileColumnView::followRelocations() {
    const QList<FileColumnReloadRequest> requests =
        m_state.relocate(inputs().columns.relocations, inputs().currentDirectory);
    cancelSupersededListings();
    for (const FileColumnReloadRequest& request : requests)
        startChildListing(request.directoryURL, request.generation, reloadAction);
}

// Sorts what the columns already hold, without listing the folders again. The lists show the new
// order once render() has passed them the columns.
void FileColumnView::resortColumns() {
    for (FileColumnBrowserState::Column& column : m_state.columns)
        column.items =
            FileItemSort::sorted(std::move(column.items), inputs().sortOption, inputs().sortsAscending);
}

// Takes a selection made in the column at index. The state records it and, for an item that can be
// entered, opens a loading column, which render() shows at once. The window is told next, and the
// listing starts last.
void FileColumnView::handleSelection(const QSet<QString>& selection, int index) {
    if (!m_state.isValidIndex(index))
        return;
    // Copied, because the calls below can change the columns that it comes from.
    const QString folder = m_state.columns[index].directoryURL;
    const std::optional<FileItem> item = m_state.setSelection(selection, index, itemLocator());
    std::optional<QUuid> generation;
    if (item && item->navigationURL)
        generation = m_state.beginLoadingChildren(*item, index);
    cancelSupersededListings();
    render();
    activateSelection(selection, folder);
    // A single file shows in the preview column: bring that into view, after the scroll to the last
    // column that this render may have asked for, so that this one wins.
    if (item && !item->canNavigate() && inputs().columns.showsPreviewColumn) {
        ++m_previewRevealRequest;
        scrollToPreview(index);
    }
    // activateSelection() calls out to the window, which may have changed the columns by the time
    // it returns. Asking the state again avoids listing a folder whose column has already gone.
    if (generation && m_state.matchingLoadIndex(Location::standardized(*item->navigationURL), *generation))
        startChildListing(Location::standardized(*item->navigationURL), *generation, loadAction);
}

// Lets the state find an item through a list's path index instead of searching the column's items.
// The answer is the row, or -2 when the list cannot be relied on: it has no pane yet, or still
// shows other items than the state's. The sharing test compares storage, not contents, so it costs
// the same for a large folder. The function captures this and must not outlive the view.
FileColumnBrowserState::ItemLocator FileColumnView::itemLocator() const {
    return [this](int index, const QString& url) -> qsizetype {
        const FileColumnList* list = columnList(index);
        // A column's list holds the column's own items (one shared list) once it has shown them.
        if (!list || !m_state.isValidIndex(index) ||
            !m_state.columns[index].items.isSharedWith(list->listModel()->items()))
            return -2;
        return list->listModel()->row(url);
    };
}

// Makes the column the focused one and reports the selection it already has. Unlike
// handleSelection(), it does not set a selection or start a listing, so the columns to its right
// are left as they are.
void FileColumnView::publishSelectionFromColumn(int index) {
    if (!m_state.isValidIndex(index))
        return;
    m_state.focusedColumnIndex = index;
    const QSet<QString> selection = m_state.columns[index].selection;
    const QString folder = m_state.columns[index].directoryURL;
    render();
    activateSelection(selection, folder);
    requestFocus(index);
}

void FileColumnView::runOnColumnItems(QSet<QString> items, QString folder, int index, BrowserCommand command,
                                      CommandContext context) {
    if (command == BrowserCommand::setOneDriveColor) {
        // The colour goes to the selection directly, once the items are selected in their column.
        handleSelection(items, index);
        if (m_controller->dispatcher())
            m_controller->dispatcher()->run(command, context);
        return;
    }
    // Noted before the request goes out, since the change of folder may come back through
    // setInputs() before the request returns.
    noteOwnNavigation(folder);
    if (FileItemViewRequests* requests = m_controller->requests())
        requests->runOnColumnItems(std::move(items), std::move(folder), command, std::move(context));
}

void FileColumnView::openFromColumn(FileItem item, QString folder) {
    noteOwnNavigation(folder);
    if (FileItemViewRequests* requests = m_controller->requests())
        requests->openFromColumn(std::move(item), std::move(folder));
}

// Reports the selection first by itself and then together with its folder, which may take the tab
// there. Both are taken by value, so they remain valid if the window answers at once and the
// columns change during the calls.
void FileColumnView::activateSelection(QSet<QString> selection, QString folder) {
    FileItemViewRequests* requests = m_controller->requests();
    if (requests)
        requests->select(selection);
    noteOwnNavigation(folder);
    if (requests)
        requests->activateColumnSelection(std::move(selection), std::move(folder));
}

// Remembers a folder that a column is about to take the tab to, so that setInputs() can tell that
// arrival from back, forward or up. With the tab in /a, selecting a file in the column of /a/b
// notes /a/b. Selecting in the column of /a notes nothing, as no change of folder would follow.
void FileColumnView::noteOwnNavigation(const QString& folder) {
    const QString target = Location::standardized(folder);
    if (target != Location::standardized(inputs().currentDirectory))
        m_ownNavigationFolder = target;
}

// Starts a listing and files its token under the generation, which is how
// cancelSupersededListings() finds it. The task object can be dropped: a QCoro coroutine starts at
// once and runs on without it.
void FileColumnView::startChildListing(const QString& folder, const QUuid& generation,
                                       const QString& action) {
    auto cancellation = std::make_shared<CancellationToken>();
    m_listings.insert(generation, cancellation);
    QCoro::Task<> task = runChildListing(folder, generation, action, std::move(cancellation));
    Q_UNUSED(task);
}

// Lists a folder, sorts it and puts it in its column. The parameters are by value because the
// coroutine outlives its caller's variables. The view may be destroyed during any wait, so each
// co_await is followed by a test of self before a member is used, and members are reached through
// self from then on.
QCoro::Task<> FileColumnView::runChildListing(QString folder, QUuid generation, QString action,
                                              CancellationTokenPtr cancellation) {
    const QPointer<FileColumnView> self(this);
    const std::shared_ptr<DirectoryLoading> loader = m_loader;
    const FileSortOption sortOption = inputs().sortOption;
    const bool ascending = inputs().sortsAscending;
    // A large folder's first entries show (sorted among themselves) while the rest is listed.
    DirectoryLoading::FirstBatch showFirstBatch = [self, folder, generation, sortOption,
                                                   ascending](QList<FileItem> batch) {
        // A batch can arrive after its column has closed or been given a new generation; it is
        // then dropped.
        if (!self || !self->m_state.matchingLoadIndex(folder, generation))
            return;
        self->m_state.showFirstBatch(FileItemSort::sorted(std::move(batch), sortOption, ascending), folder,
                                     generation);
        self->render();
    };
    // Named awaitables only: g++ 12 destroys a temporary inside a co_await expression twice.
    QCoro::Task<Result<QList<FileItem>>> listing = loader->contentsInBatches(
        folder, inputs().columns.showsHiddenFiles, cancellation, std::move(showFirstBatch));
    Result<QList<FileItem>> listed = co_await std::move(listing);
    // A cancelled listing leaves m_listings alone: cancelSupersededListings() has already erased
    // its entry.
    if (!self || cancellation->isCancelled())
        co_return;
    if (!listed) {
        self->m_listings.remove(generation);
        if (listed.error().isCancelled())
            co_return;
        // A folder removed or moved away closes with the columns to its right rather than show an error.
        if (isMissingFolder(listed.error()) && self->m_state.closeVanished(folder, generation)) {
            // The columns closed along with the vanished folder may have had listings of their
            // own.
            self->cancelSupersededListings();
            self->render();
            co_return;
        }
        self->m_state.failLoading(UserFacingErrorFormatter::message(listed.error(), action), folder,
                                  generation);
        self->render();
        co_return;
    }
    // Checked before the sort, so that no work is spent on a column that is gone.
    if (!self->m_state.matchingLoadIndex(folder, generation)) {
        self->m_listings.remove(generation);
        co_return;
    }
    // Sorting a large folder takes a while; it runs beside the main thread, and so does the search for
    // entries awaiting details (network mounts whose servers did not answer the listing).
    QFuture<std::pair<QList<FileItem>, QStringList>> sorting = QtConcurrent::run(
        ThreadPools::userInitiated(), [items = std::move(*listed), sortOption, ascending]() mutable {
            // Gathered before the sort, which takes the items over. These are file names, not
            // whole paths.
            QStringList awaiting;
            for (const FileItem& item : std::as_const(items)) {
                if (item.isAwaitingDetails)
                    awaiting.append(PathCodec::fileName(item.url));
            }
            return std::make_pair(FileItemSort::sorted(std::move(items), sortOption, ascending), awaiting);
        });
    auto [sorted, awaiting] = co_await sorting;
    if (!self || cancellation->isCancelled())
        co_return;
    self->m_listings.remove(generation);
    self->m_state.finishLoading(sorted, folder, generation);
    self->render();
    // The list's path index is built now, as the listing lands, rather than within the first click on
    // one of its rows (any look-up builds it).
    const std::optional<int> index = self->m_state.matchingLoadIndex(folder, generation);
    if (const FileColumnList* list = index ? self->columnList(*index) : nullptr)
        list->listModel()->row(folder);
    if (awaiting.isEmpty())
        co_return;
    // Listed again, in place, once those servers answer.
    QCoro::Task<> answering = loader->untilEntriesAnswer(folder, awaiting, cancellation);
    co_await std::move(answering);
    // The token left m_listings when the listing landed, so here it is the generation check that
    // ends the matter for a column that has since closed or been reloaded.
    if (!self || cancellation->isCancelled() || !self->m_state.matchingLoadIndex(folder, generation))
        co_return;
    // Runs the whole listing again under the same generation, so the column keeps its place. If
    // some entries still lack details, it waits for them again.
    self->startChildListing(folder, generation, action);
}

// Stops the listings that no column is waiting for. A column and its listing share a generation:
// with columns at A and B and listings at A and C, C is cancelled and erased while A runs on. Call
// it after any change that removes columns or gives them new generations.
void FileColumnView::cancelSupersededListings() {
    if (m_listings.isEmpty())
        return;
    QSet<QUuid> current;
    for (const FileColumnBrowserState::Column& column : std::as_const(m_state.columns))
        current.insert(column.loadGeneration);
    for (auto it = m_listings.begin(); it != m_listings.end();) {
        if (current.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->cancel();
        it = m_listings.erase(it);
    }
}

// Asks for the keyboard focus on the next turn of the event loop. The rising number lets the same
// column be asked for again, and makes several requests in one turn act once: after requests 1 and
// 2, the first timer applies 2 and the second finds it already applied.
void FileColumnView::requestFocus(int index) {
    const int generation = m_focusRequest ? m_focusRequest->generation + 1 : 1;
    m_focusRequest = FileColumnFocusRequest{index, generation};
    QTimer::singleShot(0, this, [this] { applyFocusRequest(); });
}

void FileColumnView::applyFocusRequest() {
    if (!m_focusRequest || m_focusRequest->generation == m_appliedFocusGeneration)
        return;
    FileColumnList* list = columnList(m_focusRequest->columnIndex);
    if (!list || !window())
        return;
    // Marked as applied only when the list exists, so a request for a column not yet there stays
    // open.
    m_appliedFocusGeneration = m_focusRequest->generation;
    if (!list->hasFocus())
        list->setFocus(Qt::OtherFocusReason);
}

// Makes the panes match m_state. Panes belong to positions, not folders: the pane at index 1 is
// reused when another folder takes that place, and panes are added or removed only at the right
// end. It can run often, for instance for each batch of a listing, so it scrolls only when the
// number of columns or the focused column has changed.
void FileColumnView::render() {
    const int count = int(m_state.columns.size());
    const int previousCount = int(m_panes.size());
    while (m_panes.size() > count)
        delete m_panes.takeLast();
    while (m_panes.size() < count) {
        auto* pane = new FileColumnPane(this, m_lazyServices, m_row);
        pane->list()->viewport()->installEventFilter(this);
        FileColumnResizeHandle* handle = pane->resizeHandle();
        connect(handle, &FileColumnResizeHandle::dragChanged, this,
                [this, pane](double translation, Qt::KeyboardModifiers modifiers) {
                    resizeColumn(int(m_panes.indexOf(pane)), availableWidth(), translation, modifiers);
                });
        connect(handle, &FileColumnResizeHandle::dragEnded, this, [this] { endResize(); });
        connect(handle, &FileColumnResizeHandle::doubleClicked, this,
                [this, pane](Qt::KeyboardModifiers modifiers) {
                    autoFitColumn(int(m_panes.indexOf(pane)), availableWidth(), modifiers);
                });
        // The number of panes is also the layout position just after the last one. With two panes,
        // a preview and the stretch, a third pane goes in at 2 and moves the preview to 3.
        m_rowLayout->insertWidget(int(m_panes.size()), pane);
        m_panes.append(pane);
    }
    const int focused = m_state.focusedColumnIndex;
    for (int index = 0; index < count; ++index) {
        FileColumnPane* pane = m_panes[index];
        pane->list()->rowDelegate()->setMetrics(inputs().fileFontSize, inputs().uiZoomScale,
                                                inputs().displayDensity);
        pane->list()->setRowAppearance(metricScale(), inputs().commands.oneDriveDefaultFolderAppearance);
        pane->showColumn(m_state.columns[index], index, index == focused);
        // The last column's divider separates it from the preview column.
        pane->setShowsDivider(index + 1 < count || inputs().columns.showsPreviewColumn);
        pane->show();
    }
    renderPreview();
    applyWidths();
    // The rename field opens once the rows are laid out.
    if (m_controller->renamingPath())
        QTimer::singleShot(0, this, [this] { m_controller->synchronizeRename(*this); });
    if (count != previousCount && count > 0)
        scrollToLastColumn();
    else if (m_state.isValidIndex(focused) && focused != m_scrolledFocusIndex)
        scrollToFocusedColumn();
    // Recorded after a scroll to the last column too, so that the next render does not scroll
    // again for a focus that has not moved.
    m_scrolledFocusIndex = focused;
    Q_EMIT columnsChanged();
}

bool FileColumnView::showsItem(const QString& path) const {
    return std::any_of(m_panes.begin(), m_panes.end(),
                       [&](const FileColumnPane* pane) { return pane->list()->listModel()->row(path) >= 0; });
}

bool FileColumnView::isRenaming() const {
    return std::any_of(m_panes.begin(), m_panes.end(),
                       [](const FileColumnPane* pane) { return pane->list()->isRenaming(); });
}

// Renames in the leftmost column that holds the path, and does nothing when none does.
void FileColumnView::beginRename(const QString& path) {
    for (FileColumnPane* pane : std::as_const(m_panes)) {
        if (pane->list()->listModel()->row(path) >= 0) {
            pane->list()->beginRename(path);
            return;
        }
    }
}

// Creates the preview column when it is switched on and deletes it when switched off. In between,
// the existing one is kept, and setInputs() passes it new contents.
void FileColumnView::renderPreview() {
    if (!inputs().columns.showsPreviewColumn) {
        delete std::exchange(m_previewColumn, nullptr);
        // The pane is a child of the deleted column and has gone with it.
        m_previewPane = nullptr;
        return;
    }
    if (m_previewColumn)
        return;
    m_previewColumn = new QWidget(m_row);
    m_previewColumn->setObjectName(u"fileColumnPreview"_s);
    auto* layout = new QHBoxLayout(m_previewColumn);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without a maker the column is still there at its width, but empty.
    if (m_makePreview) {
        m_previewPane = m_makePreview(
            [this] {
                if (FileItemViewRequests* requests = m_controller->requests())
                    requests->editPreviewTags();
            },
            m_previewColumn);
        // The pane's own fixed width is the side pane's; here the column width rules.
        m_previewPane->setMinimumWidth(0);
        m_previewPane->setMaximumWidth(QWIDGETSIZE_MAX);
        layout->addWidget(m_previewPane);
        m_previewPane->setInputs(inputs().columns.previewURLs, inputs().columns.previewItem);
    }
    // After the columns, before the trailing stretch; new columns are inserted before it.
    m_rowLayout->insertWidget(int(m_panes.size()), m_previewColumn);
    m_previewColumn->show();
}

double FileColumnView::availableWidth() const {
    return viewport()->width();
}

// A third of the viewport, less the two one-point dividers between three columns, but not below
// the minimum. At 902 points this gives 300, and three columns with two dividers fill 902 exactly.
double FileColumnView::defaultWidth(double availableWidth) const {
    return std::max((availableWidth - 2) / 3, FileColumnWidthPreferencesStore::minimumWidth);
}

// The preview has no folder to look a width up by, so it follows the shared width if one is set.
double FileColumnView::previewWidth(double availableWidth) const {
    if (m_widths) {
        if (const std::optional<double> shared = m_widths->sharedWidth())
            return *shared;
    }
    return defaultWidth(availableWidth);
}

double FileColumnView::columnWidth(int index, double availableWidth) const {
    const double fallback = defaultWidth(availableWidth);
    if (!m_state.isValidIndex(index) || !m_widths)
        return fallback;
    return m_widths->width(m_state.columns[index].directoryURL, fallback);
}

// Fixes the width of each pane, with one point more for a divider: 300.5 rounds to 301 and becomes
// 302. The minimum width is compared as well, because a new pane may happen to have the right
// width without being fixed at it. Skipping the unchanged ones avoids needless layout.
void FileColumnView::applyWidths() {
    const double available = availableWidth();
    for (int index = 0; index < m_panes.size(); ++index) {
        FileColumnPane* pane = m_panes[index];
        const int width = int(std::lround(columnWidth(index, available))) + (pane->showsDivider() ? 1 : 0);
        if (pane->width() != width || pane->minimumWidth() != width)
            pane->setFixedWidth(width);
    }
    if (m_previewColumn) {
        const int width = int(std::lround(previewWidth(available)));
        if (m_previewColumn->width() != width || m_previewColumn->minimumWidth() != width)
            m_previewColumn->setFixedWidth(width);
    }
}

void FileColumnView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Default widths are a share of the viewport, so they change with it.
    applyWidths();
}

// Scrolls to value, limited to the bar's range. The limits are read inside the timer, because the
// range is right only after the layout. Stopping the animation first means that the latest request
// wins, even when the bar already stands at its target.
void FileColumnView::animateScroll(int value, int milliseconds) {
    // The row may not be laid out yet: scroll once the layout has run.
    QTimer::singleShot(0, this, [this, value, milliseconds] {
        QScrollBar* bar = horizontalScrollBar();
        const int target = std::clamp(value, bar->minimum(), bar->maximum());
        m_scrollAnimation->stop();
        if (bar->value() == target)
            return;
        m_scrollAnimation->setDuration(milliseconds);
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(target);
        m_scrollAnimation->start();
    });
}

// The offset that brings the column's right edge to that of the viewport, without pushing its left
// edge out of view. A column at 600, 300 wide, gives 200 in a viewport of 700; in one of 250 it
// gives 600, not 650. The 1 is there because QRect::right() is the last point inside. A negative
// result is left for animateScroll() to limit.
int FileColumnView::revealedOffset(const QRect& column, int viewportWidth) {
    return std::min(column.right() + 1 - viewportWidth, column.left());
}

void FileColumnView::scrollToLastColumn() {
    QTimer::singleShot(0, this, [this] {
        // The panes may have changed since the timer was set, so they are looked at only now.
        if (m_panes.isEmpty())
            return;
        // Runs any pending layout, so that the geometry read next is up to date for panes just
        // added.
        m_row->layout()->activate();
        animateScroll(revealedOffset(m_panes.last()->geometry(), viewport()->width()), 160);
    });
}

void FileColumnView::scrollToPreview(int selectedColumn) {
    QTimer::singleShot(0, this, [this, selectedColumn] {
        if (!m_previewColumn)
            return;
        m_row->layout()->activate();
        const int preview = revealedOffset(m_previewColumn->geometry(), viewport()->width());
        // The names of the selected item's column, and its rename field, read from their start.
        const FileColumnPane* selected = columnPane(selectedColumn);
        // The smaller offset wins. If showing the preview needs 500 but the selected column starts
        // at 300, the view stops at 300.
        animateScroll(selected ? std::min(preview, selected->geometry().left()) : preview, 120);
    });
}

// Centres the focused column, using the focus as it stands when the timer fires. A column at 600,
// 300 wide, has its centre at 749 and gives 249 in a viewport of 1000. In one of 200, centring
// would give 649 and hide the start of the names, so the column's left edge at 600 is used.
void FileColumnView::scrollToFocusedColumn() {
    QTimer::singleShot(0, this, [this] {
        const int index = m_state.focusedColumnIndex;
        if (index < 0 || index >= m_panes.size())
            return;
        m_row->layout()->activate();
        const QRect geometry = m_panes[index]->geometry();
        const int centred = geometry.center().x() - viewport()->width() / 2;
        animateScroll(std::min(centred, geometry.left()), 120);
    });
}

} // namespace sorvandel
