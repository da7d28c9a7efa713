#include "window/BrowserPaneController.h"

#include "platform/Location.h"
#include "platform/NameCollator.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"
#include "views/FileColumnView.h"
#include "views/FileIconView.h"
#include "views/FileTableView.h"
#include "window/SheetPresenter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>

namespace sorvandel {

namespace {

// Selects the folder just left once the parent is listed, within the turn of that listing's commit: a
// key read right after the parent shows (Return, to rename it) already finds it selected.
void selectFolderLeft(const std::shared_ptr<BrowserTab>& tab, QString parent, QString child) {
    std::weak_ptr<BrowserTab> weakTab = tab;
    BrowserPaneController::whenLoaded(tab->browser(), [weakTab, parent, child] {
        const std::shared_ptr<BrowserTab> tab = weakTab.lock();
        if (!tab)
            return;
        const BrowserModel& browser = tab->browser();
        if (browser.currentURL() != parent)
            return;
        for (const FileItem& item : browser.items()) {
            if (item.url == child) {
                tab->setSelectedURLs({item.url});
                return;
            }
        }
    });
}

// The banner of the browser's error, or else of its note.
std::optional<PaneBanner> bannerOf(const BrowserModel& browser) {
    if (browser.errorMessage())
        return PaneBanner{*browser.errorMessage(), PaneBanner::Kind::error,
                          !browser.fileInfoOffer().isEmpty()};
    if (browser.noteMessage())
        return PaneBanner{*browser.noteMessage(), PaneBanner::Kind::note, false};
    return std::nullopt;
}

QCoro::Task<> selectRememberedFocus(std::shared_ptr<BrowserTab> tab, QString target, QSet<QString> focus) {
    QCoro::Task<> loaded = tab->browser().waitUntilLoaded();
    co_await std::move(loaded);
    const BrowserModel& browser = tab->browser();
    if (browser.currentURL() != target || !tab->selectedURLs().isEmpty())
        co_return;
    QSet<QString> found;
    for (const FileItem& item : browser.items()) {
        if (focus.contains(item.url))
            found.insert(item.url);
    }
    if (!found.isEmpty())
        tab->setSelectedURLs(found);
}

} // namespace

BrowserPaneController::BrowserPaneController(BrowserPaneView* pane, AppPreferences& preferences,
                                             BrowserCommandDispatcher& dispatcher,
                                             ItemViewFactory makeItemView)
    : QObject(pane)
    , m_pane(pane)
    , m_preferences(preferences)
    , m_dispatcher(dispatcher)
    , m_makeItemView(std::move(makeItemView)) {
    setObjectName(QStringLiteral("browserPaneController"));
    if (!m_makeItemView)
        m_makeItemView = [this](BrowserViewMode mode) -> QWidget* {
            if (mode == BrowserViewMode::icons)
                return new FileIconView();
            if (mode == BrowserViewMode::columns)
                return new FileColumnView(m_columnWidths);
            return new FileTableView();
        };
    m_monitor = new BrowserKeyboardShortcutMonitor(pane, m_dispatcher);
    connect(&m_preferences, &AppPreferences::changed, this, &BrowserPaneController::scheduleSynchronize);
}

bool BrowserPaneController::isSheetShown() const {
    return SheetPresenter::isShownIn(m_pane);
}

BrowserPaneController::~BrowserPaneController() {
    // The item view may outlive the controller by a moment (the pane, half destroyed by now, deletes its
    // children in order): it asks nothing of it from now on.
    if (FileItemViewController* controller = itemViewController(m_madeItemView))
        controller->setRequests(nullptr);
}

void BrowserPaneController::setTab(std::shared_ptr<BrowserTab> tab) {
    if (tab == m_tab)
        return;
    const bool otherID = !tab || !m_tab || tab->id() != m_tab->id();
    m_tab = std::move(tab);
    if (otherID)
        resetTabScopedEditingState();
    observe();
    synchronize();
}

void BrowserPaneController::setState(const PaneState& state) {
    // The workspace hands the state over on each of its changes; the pane follows its tab's own changes
    // and the settings by itself, so the same state again changes nothing.
    if (state == m_state)
        return;
    const bool becomesActive = state.isActive && !m_state.isActive;
    m_state = state;
    if (!becomesActive) {
        scheduleSynchronize();
        return;
    }
    // The keys typed right after the switch (Tab, then an arrow) are already queued: the list of the pane
    // now active takes the focus before they are read, or they would move the other pane's list.
    synchronize();
    takeFocusForActivePane();
}

void BrowserPaneController::takeFocusForActivePane() {
    QWidget* list = itemView();
    if (!list)
        list = iconView();
    if (!list || list->hasFocus() || qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        return; // a column view focuses its own column; a name being typed keeps the focus
    list->setFocus(Qt::OtherFocusReason);
}

void BrowserPaneController::focusItems() {
    if (FileColumnView* columns = columnView()) {
        columns->focusFocusedColumn();
        return;
    }
    // The view the pane shows now: one that the navigation replaces hands the focus to its successor.
    if (QWidget* view = m_pane ? m_pane->itemView() : nullptr)
        view->setFocus(Qt::OtherFocusReason);
}

CommandContext BrowserPaneController::paneContext() const {
    return {.pane = paneID(), .surface = BrowserCommandSurface::itemMenu};
}

void BrowserPaneController::observe() {
    delete m_tabObservation.data();
    if (!m_tab)
        return;
    // One context object per shown tab: replacing it ends every connection to the previous tab at once.
    auto* observation = new QObject(this);
    m_tabObservation = observation;
    BrowserModel* browser = &m_tab->browser();
    connect(m_tab.get(), &BrowserTab::changed, observation, [this] { scheduleSynchronize(); });
    // A selection reaches the item view at once: a view that still held the previous one would write
    // that back over the newer selection (its deferred pruning of rows no longer listed).
    connect(m_tab.get(), &BrowserTab::selectedURLsChanged, observation, [this] {
        if (m_pane && m_pane->itemView())
            synchronize();
    });
    connect(browser, &BrowserModel::changed, observation, [this] { scheduleSynchronize(); });
    connect(browser, &BrowserModel::currentURLChanged, observation, [this] {
        // The folder changed: an in-place rename of the old folder's item ends.
        m_inlineRenamingURL.reset();
    });
}

void BrowserPaneController::resetTabScopedEditingState() {
    m_inlineRenamingURL.reset();
}

void BrowserPaneController::scheduleSynchronize() {
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_updateScheduled)
            synchronize();
    });
}

void BrowserPaneController::synchronizeNow() {
    synchronize();
}

void BrowserPaneController::synchronize() {
    m_updateScheduled = false;
    if (!m_pane || !m_tab)
        return;
    const BrowserModel& browser = m_tab->browser();
    m_pane->setBanner(bannerOf(browser));
    ensureItemView();
    applyInputs();
    m_pane->setPlaceholders(placeholdersFor(*m_tab, filteredItems().isEmpty()));
    updatePreviewPane();
    updateMonitor();
}

void BrowserPaneController::setShowsPreviewPane(bool shows) {
    m_showsPreviewPane = shows;
    scheduleSynchronize();
}

void BrowserPaneController::setPreviewLoaders(PreviewPaneLoaders loaders) {
    m_previewLoaders = std::move(loaders);
    scheduleSynchronize();
}

PermanentPreviewPane* BrowserPaneController::previewPane() const {
    if (!m_pane || !m_pane->showsPreviewPane())
        return nullptr;
    return qobject_cast<PermanentPreviewPane*>(m_pane->previewPane());
}

QStringList BrowserPaneController::sortedSelection(const BrowserTab& tab) {
    QStringList paths(tab.selectedURLs().begin(), tab.selectedURLs().end());
    NameCollator& collator = NameCollator::shared();
    std::stable_sort(paths.begin(), paths.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return paths;
}

const QStringList& BrowserPaneController::memoizedSortedSelection() {
    // Equal sets that share their data compare at once.
    if (!m_sortedSelectionMemo || m_sortedSelectionMemo->selection != m_tab->selectedURLs())
        m_sortedSelectionMemo = SortedSelectionMemo{m_tab->selectedURLs(), sortedSelection(*m_tab)};
    return m_sortedSelectionMemo->sorted;
}

std::optional<FileItem> BrowserPaneController::previewItem(const BrowserTab& tab) {
    if (tab.selectedURLs().size() != 1)
        return std::nullopt;
    const QString selected = Location::standardized(*tab.selectedURLs().begin());
    // Listed items hold standardized paths already.
    for (const FileItem& item : tab.browser().items()) {
        if (item.url == selected)
            return item;
    }
    return std::nullopt;
}

void BrowserPaneController::updatePreviewPane() {
    const bool shows = m_showsPreviewPane && m_tab->viewMode() != BrowserViewMode::columns;
    if (shows && !m_pane->previewPane()) {
        m_pane->setPreviewPane(new PermanentPreviewPane(
            [dispatcher = &m_dispatcher, context = paneContext()] {
                dispatcher->run(BrowserCommand::editTags, context);
            },
            m_previewLoaders));
    }
    m_pane->setShowsPreviewPane(shows);
    auto* pane = qobject_cast<PermanentPreviewPane*>(m_pane->previewPane());
    if (!shows || !pane)
        return;
    const QSet<QString>& selection = m_tab->selectedURLs();
    const std::optional<QString> single =
        selection.size() == 1 ? std::optional<QString>(*selection.begin()) : std::nullopt;
    pane->setOneDriveDefaultAppearance(m_preferences.oneDriveDefaultFolderAppearance());
    pane->setInputs(selection.size(), single, previewItem(*m_tab));
    // The tag button runs the tag editor's row: pressable only while that row is enabled.
    BrowserCommandState state = m_state.commands;
    state.selectionCount = int(selection.size());
    pane->setCanEditTags(m_dispatcher.isEnabled(BrowserCommand::editTags, {.state = state}));
}

const QList<FileItem>& BrowserPaneController::filteredItems() {
    static const QList<FileItem> none;
    if (!m_tab)
        return none;
    return m_cache.items(*m_tab, m_tab->sortOption(), m_tab->sortsAscending());
}

bool BrowserPaneController::showsSearchResultLocations() const {
    // Detailed criteria alone search the subfolders too: their results come from anywhere below.
    return m_tab && m_tab->searchScope() == BrowserSearchScope::subfolders && m_tab->countsAsSearching();
}

ItemAreaPlaceholders BrowserPaneController::placeholdersFor(const BrowserTab& tab, bool presentsNoItems) {
    const BrowserModel& browser = tab.browser();
    ItemAreaPlaceholders placeholders;
    // Only while nothing at all is listed: a reload over a shown listing keeps the rows.
    placeholders.showsLoadingIndicator = browser.isLoading() && browser.items().isEmpty();
    placeholders.showsDisconnectedVolume = browser.disconnectedVolumeURL().has_value();
    // The search text counts untrimmed here: blanks alone with nothing shown still say "no match".
    placeholders.showsNoMatch = !browser.isLoading() && !tab.recursiveSearchState().isSearching &&
                                (!tab.searchText().isEmpty() || tab.detailedSearchCriteria().isActive()) &&
                                presentsNoItems;
    return placeholders;
}

FileItemViewController* BrowserPaneController::itemViewController(QWidget* view) {
    if (auto* table = qobject_cast<FileTableView*>(view))
        return &table->controller();
    if (auto* icons = qobject_cast<FileIconView*>(view))
        return &icons->controller();
    if (auto* columns = qobject_cast<FileColumnView*>(view))
        return &columns->controller();
    return nullptr;
}

FileTableView* BrowserPaneController::itemView() const {
    return m_pane ? qobject_cast<FileTableView*>(m_pane->itemView()) : nullptr;
}

FileIconView* BrowserPaneController::iconView() const {
    return m_pane ? qobject_cast<FileIconView*>(m_pane->itemView()) : nullptr;
}

FileColumnView* BrowserPaneController::columnView() const {
    return m_pane ? qobject_cast<FileColumnView*>(m_pane->itemView()) : nullptr;
}

void BrowserPaneController::ensureItemView() {
    const QUuid id = m_tab->id();
    const BrowserViewMode mode = m_tab->viewMode();
    if (m_pane->itemView() && m_shownTabID == id && m_shownMode == mode)
        return;
    // A new tab or mode starts a fresh view: its scroll position and in-view state start over.
    m_shownTabID = id;
    m_shownMode = mode;
    QWidget* view = m_makeItemView(mode);
    if (FileItemViewController* controller = itemViewController(view)) {
        controller->setDispatcher(&m_dispatcher);
        controller->setRequests(this);
    }
    m_madeItemView = view;
    m_pane->setItemView(view);
    Q_EMIT itemViewReplaced(view);
}

void BrowserPaneController::applyInputs() {
    QWidget* view = m_pane->itemView();
    if (auto* icons = qobject_cast<FileIconView*>(view)) {
        icons->setInputs(itemViewInputs(BrowserViewMode::icons));
    } else if (auto* columns = qobject_cast<FileColumnView*>(view)) {
        columns->setPreviewMaker([loaders = m_previewLoaders](std::function<void()> onEditTags,
                                                              QWidget* parent) -> SelectionPreview* {
            return new PermanentPreviewPane(std::move(onEditTags), loaders, parent);
        });
        columns->setInputs(itemViewInputs(BrowserViewMode::columns));
    } else if (auto* table = qobject_cast<FileTableView*>(view)) {
        table->setInputs(itemViewInputs(BrowserViewMode::list));
    }
}

FileItemCommandState BrowserPaneController::itemCommandState() const {
    FileItemCommandState commands;
    commands.pane = paneID();
    commands.state = m_state.commands;
    commands.canPaste = m_dispatcher.canPaste();
    commands.allowsOneDriveColorChanges = m_preferences.usesOneDriveSignIn();
    commands.oneDriveDefaultFolderAppearance = m_preferences.oneDriveDefaultFolderAppearance();
    return commands;
}

void BrowserPaneController::updateMonitor() {
    if (!m_monitor)
        return;
    KeyMonitorInputs inputs;
    inputs.isActive = m_state.isActive;
    inputs.renameShortcutChoice = m_preferences.shortcutChoice(ShortcutAction::rename);
    inputs.list = itemView();
    m_monitor->setInputs(std::move(inputs));
}

void BrowserPaneController::answerRenameRequest() {
    if (m_state.isActive) {
        beginRename();
        return;
    }
    m_inlineRenamingURL.reset();
    scheduleSynchronize();
}

void BrowserPaneController::requestRename() {
    m_dispatcher.run(BrowserCommand::rename, {.surface = BrowserCommandSurface::itemMenu});
}

void BrowserPaneController::beginRename() {
    if (!m_tab || m_tab->selectedURLs().isEmpty())
        return;
    m_inlineRenamingURL = Location::standardized(*m_tab->selectedURLs().begin());
    synchronize();
}

void BrowserPaneController::commitInlineRename(const QString& name) {
    const QString trimmed = name.trimmed();
    m_inlineRenamingURL.reset();
    scheduleSynchronize();
    if (trimmed.isEmpty())
        return;
    m_dispatcher.renameSelection(paneContext(), trimmed);
}

void BrowserPaneController::openItem(BrowserTab& tab, const FileItem& item) {
    tab.browser().openItem(item);
}

void BrowserPaneController::navigateListToParent(std::shared_ptr<BrowserTab> tab) {
    BrowserModel& browser = tab->browser();
    // Also while the folder loads: one whose server stopped answering would never let the tab out.
    if (!browser.canGoUp())
        return;
    // The parent of a standardized path is standardized.
    const QString child = browser.currentURL();
    const QString parent = PathCodec::parent(child);
    tab->rememberFocus(tab->selectedURLs(), child);
    browser.navigate(parent);
    selectFolderLeft(tab, parent, child);
}

void BrowserPaneController::whenLoaded(BrowserModel& browser, std::function<void()> then) {
    if (!browser.isLoading()) {
        then();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&browser, &BrowserModel::loadFinished, &browser,
                          [&browser, connection, then = std::move(then)](int generation) {
                              if (generation != browser.loadGeneration())
                                  return;
                              const std::function<void()> run = then;
                              disconnect(*connection);
                              run();
                          });
}

void BrowserPaneController::navigateListIntoDirectory(std::shared_ptr<BrowserTab> tab, const FileItem& item) {
    if (!item.navigationURL) {
        openItem(*tab, item);
        return;
    }
    const QString target = *item.navigationURL;
    const QSet<QString> focus = tab->rememberedFocus(target);
    openItem(*tab, item);
    if (focus.isEmpty())
        return;
    QCoro::Task<> task = selectRememberedFocus(std::move(tab), target, focus);
    Q_UNUSED(task);
}

} // namespace sorvandel
