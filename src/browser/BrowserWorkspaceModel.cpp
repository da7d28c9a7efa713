#include "BrowserWorkspaceModel.h"

#include "browser/BrowserPaneNormalization.h"
#include "browser/FileProviderRefresh.h"
#include "browser/FinderTrashEmptying.h"
#include "browser/WorkspacePaths.h"
#include "files/DirectoryService.h"
#include "files/QuickLookController.h"
#include "files/RecursiveFileSearchService.h"
#include "files/SessionFileReferenceResolver.h"
#include "files/WorkspaceActivityStore.h"
#include "operations/DirectorySizeCalculationManager.h"
#include "operations/FileOperationManager.h"
#include "platform/DefaultsStore.h"
#include "platform/NameCollator.h"
#include "platform/PublishedProperty.h"
#include "platform/ThreadPools.h"
#include "preferences/AppPreferences.h"
#include "preferences/DirectoryViewPreferencesStore.h"
#include "preferences/ListViewColumnConfiguration.h"
#include "sidebar/SidebarModel.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Tabs are shared with coroutines that may drop the last reference anywhere; a tab is a QObject of the
// main thread, so it is always deleted there.
void deleteOnMainThread(BrowserTab* tab) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        delete tab;
        return;
    }
    QMetaObject::invokeMethod(
        application, [tab] { delete tab; }, Qt::QueuedConnection);
}

BrowserViewMode viewModeOf(NewTabViewPreference preference, BrowserViewMode inherited) {
    switch (preference) {
    case NewTabViewPreference::inheritCurrent:
        return inherited;
    case NewTabViewPreference::list:
        return BrowserViewMode::list;
    case NewTabViewPreference::icons:
        return BrowserViewMode::icons;
    case NewTabViewPreference::columns:
        return BrowserViewMode::columns;
    }
    return BrowserViewMode::list;
}

ListViewColumnConfiguration defaultListColumns() {
    return {ListViewColumnConfiguration::normalizedColumns(AppPreferences::defaultColumns()),
            ListViewColumnConfiguration::normalizedWidths({})};
}

} // namespace

// What the transfers reach of the workspace.
class BrowserWorkspaceModel::TransferHost final : public BrowserTransferHost {
public:
    explicit TransferHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    const QList<TabPointer>& tabs() const override { return m_workspace.m_tabs; }
    TabPointer selectedTab() const override { return m_workspace.selectedTab(); }
    QStringList selectedURLList() const override { return m_workspace.selectedURLList(); }
    FileConflictBehavior fileConflictBehavior() const override {
        return m_workspace.m_preferences->fileConflictBehavior();
    }
    QThreadPool* poolForEither(QThreadPool* pool, const QString& first,
                               const QString& second) const override {
        return m_workspace.poolForEither(pool, first, second);
    }
    QCoro::Task<> refreshTab(TabPointer tab) override { return m_workspace.refreshTab(std::move(tab)); }
    QCoro::Task<> awaitListingsAndSearches(QList<TabPointer> listed, QList<TabPointer> searched) override {
        return m_workspace.awaitListingsAndSearches(std::move(listed), std::move(searched));
    }
    AnnouncedRelocations
    announceDirectoryRelocations(const QList<FileOperationTransfer>& transfers) override {
        return m_workspace.announceDirectoryRelocations(transfers);
    }
    QCoro::Task<> followDirectoryRelocations(AnnouncedRelocations relocations) override {
        return m_workspace.followDirectoryRelocations(std::move(relocations));
    }
    void updateQuickLook() override { m_workspace.updateQuickLook(); }
    void scheduleFileProviderRefreshAfterTransfer(const QList<FileOperationTransfer>& transfers) override {
        m_workspace.scheduleFileProviderRefreshAfterTransfer(transfers);
    }

private:
    BrowserWorkspaceModel& m_workspace;
};

// What the item commands reach of the workspace.
class BrowserWorkspaceModel::ItemCommandHost final : public BrowserItemCommandHost {
public:
    explicit ItemCommandHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    QList<FileItem> selectedItems() const override { return m_workspace.selectedItems(); }
    QStringList selectedURLList() const override { return m_workspace.selectedURLList(); }
    const QList<TabPointer>& tabs() const override { return m_workspace.m_tabs; }
    TabPointer selectedTab() const override { return m_workspace.selectedTab(); }
    QThreadPool* poolFor(QThreadPool* pool, const QString& path) const override {
        return m_workspace.poolFor(pool, path);
    }
    bool isBusy() const override { return m_workspace.isBusy(); }
    void setIsPreparingFileOperation(bool value) override { m_workspace.setIsPreparingFileOperation(value); }
    void beginFileOperation(const QString& statusText) override {
        m_workspace.beginFileOperation(statusText);
    }
    void endFileOperation() override { m_workspace.endFileOperation(); }
    QCoro::Task<> refreshTab(TabPointer tab) override { return m_workspace.refreshTab(std::move(tab)); }
    QCoro::Task<FileOperationBatchResult> enqueueFileOperation(ManagedFileOperationKind kind,
                                                               QStringList sourceURLs,
                                                               std::optional<QString> destination,
                                                               FileOperationManager::Job job) override {
        return m_workspace.fileOperationManager().enqueue(kind, std::move(sourceURLs), std::move(destination),
                                                          std::move(job));
    }
    QCoro::Task<> finishManagedFileOperation(FileOperationBatchResult result, TabPointer tab, QString action,
                                             bool selectsRemainingSources) override {
        return m_workspace.finishManagedFileOperation(std::move(result), std::move(tab), std::move(action),
                                                      selectsRemainingSources);
    }
    AnnouncedRelocations
    announceDirectoryRelocations(const QList<FileOperationTransfer>& transfers) override {
        return m_workspace.announceDirectoryRelocations(transfers);
    }
    QCoro::Task<> followDirectoryRelocations(AnnouncedRelocations relocations) override {
        return m_workspace.followDirectoryRelocations(std::move(relocations));
    }
    void withdrawFileInfoRequest(const std::function<bool(const QString& url)>& affects) override {
        m_workspace.withdrawFileInfoRequest(affects);
    }
    QCoro::Task<> recordHistory(FileOperationHistory::Operation operation) override {
        return m_workspace.recordHistoryAsynchronously(std::move(operation));
    }
    void clearFileHistory() override {
        m_workspace.fileOperationHistory().removeAll();
        m_workspace.refreshFileHistoryActionNames();
    }

private:
    BrowserWorkspaceModel& m_workspace;
};

// What the cloud requests reach of the workspace.
class BrowserWorkspaceModel::CloudRequestHost final : public BrowserCloudRequestHost {
public:
    explicit CloudRequestHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    QList<FileItem> selectedItems() const override { return m_workspace.selectedItems(); }
    TabPointer selectedTab() const override { return m_workspace.selectedTab(); }
    QThreadPool* poolFor(QThreadPool* pool, const QString& path) const override {
        return m_workspace.poolFor(pool, path);
    }
    bool isPerformingFileOperation() const override { return m_workspace.isPerformingFileOperation(); }
    void beginFileOperation(const QString& statusText) override {
        m_workspace.beginFileOperation(statusText);
    }
    void endFileOperation() override { m_workspace.endFileOperation(); }

private:
    BrowserWorkspaceModel& m_workspace;
};

// What the session reaches of the workspace.
class BrowserWorkspaceModel::SessionHost final : public BrowserSessionHost {
public:
    explicit SessionHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    const QList<TabPointer>& tabs() const override { return m_workspace.m_tabs; }
    const QUuid& selectedTabID() const override { return m_workspace.m_selectedTabID; }
    const BrowserPaneLayout& paneLayout() const override { return m_workspace.m_paneLayout; }
    const BrowserPaneTabIDs& paneTabIDs() const override { return m_workspace.m_paneTabIDs; }
    const BrowserPaneSelectedTabIDs& paneSelectedTabIDs() const override {
        return m_workspace.m_paneSelectedTabIDs;
    }
    TabPointer makeTab(const QUuid& id, const QString& location,
                       const BrowserTabSettings& settings) override {
        return m_workspace.makeTab(id, location, settings);
    }
    void replaceTabs(QList<TabPointer> tabs) override {
        for (const QUuid& id : m_workspace.m_tabSubscriptions.keys())
            m_workspace.stopObserving(id);
        m_workspace.setTabs(std::move(tabs));
    }
    void replacePanes(const BrowserPaneLayout& layout, BrowserPaneTabIDs paneTabIDs,
                      BrowserPaneSelectedTabIDs paneSelectedTabIDs) override {
        m_workspace.setPaneLayout(layout);
        m_workspace.setPaneTabIDs(std::move(paneTabIDs));
        m_workspace.setPaneSelectedTabIDs(std::move(paneSelectedTabIDs));
    }
    void setSelectedTabID(const QUuid& id) override { m_workspace.setSelectedTabID(id); }
    void observeTabs(const QList<TabPointer>& tabs) override {
        for (const TabPointer& tab : tabs)
            m_workspace.observe(tab, true);
    }
    void showBanner(const QString& message) override {
        m_workspace.selectedTab()->browser().setErrorMessage(message);
    }

private:
    BrowserWorkspaceModel& m_workspace;
};

BrowserWorkspaceModel::BrowserWorkspaceModel(Configuration configuration, Environment environment,
                                             QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_environment(std::move(environment))
    , m_relay(this, [this] { Q_EMIT changed(); }) {
    if (!m_configuration.defaults)
        m_configuration.defaults = &DefaultsStore::standard();
    m_configuration.initialURL = BrowserModel::standardizedLocation(m_configuration.initialURL);
    if (!m_environment.scheduler)
        m_environment.scheduler = &Scheduler::mainThread();
    if (!m_environment.clock)
        m_environment.clock = &Clock::system();
    if (!m_environment.makeDirectoryService)
        m_environment.makeDirectoryService = [] { return std::make_shared<DirectoryService>(); };
    if (!m_environment.directoryExists)
        m_environment.directoryExists = &BrowserWorkspaceModel::isDirectory;
    if (!m_environment.poolForPath)
        m_environment.poolForPath = &ThreadPools::forPath;
    if (!m_environment.updateQuickLook) {
        m_environment.updateQuickLook = [](const std::function<QStringList()>& selection) {
            QuickLookController* controller = QuickLookController::shared();
            if (controller->isPanelVisible())
                controller->updateIfVisible(selection());
        };
    }

    // The settings object, then the per-folder store: the shared one only when the workspace works on the
    // standard defaults themselves.
    m_preferences = m_configuration.preferences;
    if (!m_preferences) {
        m_ownPreferences = std::make_unique<AppPreferences>(DefaultsStore::standard());
        m_preferences = m_ownPreferences.get();
    }
    m_directoryViewPreferences = m_configuration.directoryViewPreferences;
    if (!m_directoryViewPreferences) {
        if (m_configuration.defaults == &DefaultsStore::standard()) {
            m_directoryViewPreferences = &DirectoryViewPreferencesStore::shared();
        } else {
            m_ownDirectoryViewPreferences =
                std::make_unique<DirectoryViewPreferencesStore>(*m_configuration.defaults);
            m_directoryViewPreferences = m_ownDirectoryViewPreferences.get();
        }
    }
    m_resolver = m_configuration.sessionFileReferenceResolver;
    if (!m_resolver)
        m_resolver = std::make_shared<SessionFileReferenceResolver>();
    m_sessionHost = std::make_unique<SessionHost>(*this);
    m_session = std::make_unique<BrowserSession>(
        *m_sessionHost, BrowserSessionEnvironment{m_configuration.defaults, m_configuration.sessionKey,
                                                  m_configuration.sessionPersistenceEnabled,
                                                  m_configuration.sessionRestorationEnabled,
                                                  m_configuration.initialURL, m_preferences, m_resolver,
                                                  m_environment.clock, m_environment.directoryExists});
    relaySession();
    m_recursiveSearchService = m_configuration.recursiveSearchService;
    if (!m_recursiveSearchService)
        m_recursiveSearchService = std::make_shared<RecursiveFileSearchService>();
    m_activityStore = std::make_unique<WorkspaceActivityStore>(*m_configuration.defaults,
                                                               m_configuration.sessionKey + u".activity"_s);
    m_transferHost = std::make_unique<TransferHost>(*this);
    setUpFileCommands();
    setUpSelectionCommands();
    m_itemCommandHost = std::make_unique<ItemCommandHost>(*this);
    std::shared_ptr<FinderTrashEmptying> trashEmptier = m_configuration.trashEmptier;
    if (!trashEmptier)
        trashEmptier = std::make_shared<SystemFinderTrashEmptier>();
    m_itemCommands = std::make_unique<BrowserItemCommands>(
        *m_itemCommandHost,
        BrowserItemCommandsEnvironment{
            *m_environment.batchRenameService, *m_environment.fileTagService, *m_environment.archiveService,
            *m_environment.fileOperationService, *m_environment.managedFileOperationExecutor,
            std::move(trashEmptier),
            [sidebar = m_configuration.sidebar] { return sidebar ? sidebar->trashURL() : QString(); },
            m_environment.isQuickLookVisible, m_environment.setQuickLookKeepsOpenWhenSelectionEmpties,
            m_environment.updateQuickLook});
    m_cloudRequestHost = std::make_unique<CloudRequestHost>(*this);
    m_cloudRequests = std::make_unique<BrowserCloudRequests>(
        *m_cloudRequestHost, BrowserCloudRequestsEnvironment{
                                 m_environment.scheduler, m_environment.invalidateCloudStatus,
                                 m_environment.requestCloudDownload, m_environment.requestCloudEviction});

    m_session->restore();

    for (const TabPointer& tab : std::as_const(m_tabs))
        observe(tab, true);
    observePreferences();
    if (m_configuration.browserLoadImmediately)
        scheduleOneDriveColorRefresh();
    m_session->finishLaunch();
}

void BrowserWorkspaceModel::relaySession() {
    const BrowserSession* session = m_session.get();
    connect(session, &BrowserSession::savedWorkspacesChanged, this,
            &BrowserWorkspaceModel::savedWorkspacesChanged);
    connect(session, &BrowserSession::activeWorkspaceIDChanged, this,
            &BrowserWorkspaceModel::activeWorkspaceIDChanged);
    connect(session, &BrowserSession::changed, this, &BrowserWorkspaceModel::changed);
}

BrowserWorkspaceModel::~BrowserWorkspaceModel() {
    for (auto it = m_tabSubscriptions.begin(); it != m_tabSubscriptions.end(); ++it) {
        for (const QMetaObject::Connection& connection : std::as_const(it.value()))
            QObject::disconnect(connection);
    }
}

// ----- Published setters -----

void BrowserWorkspaceModel::setTabs(QList<TabPointer> tabs) {
    publish(this, m_tabs, std::move(tabs), &BrowserWorkspaceModel::tabsChanged);
}

void BrowserWorkspaceModel::setSelectedTabID(const QUuid& id) {
    publish(this, m_selectedTabID, id, &BrowserWorkspaceModel::selectedTabIDChanged);
}

void BrowserWorkspaceModel::setPaneLayout(const BrowserPaneLayout& layout) {
    publish(this, m_paneLayout, layout, &BrowserWorkspaceModel::paneLayoutChanged);
}

void BrowserWorkspaceModel::setPaneTabIDs(BrowserPaneTabIDs ids) {
    publish(this, m_paneTabIDs, std::move(ids), &BrowserWorkspaceModel::paneTabIDsChanged);
}

void BrowserWorkspaceModel::setPaneSelectedTabIDs(BrowserPaneSelectedTabIDs ids) {
    publish(this, m_paneSelectedTabIDs, std::move(ids), &BrowserWorkspaceModel::paneSelectedTabIDsChanged);
}

void BrowserWorkspaceModel::setPaneTabList(const BrowserPaneID& pane, QList<QUuid> ids) {
    BrowserPaneTabIDs map = m_paneTabIDs;
    map.insert_or_assign(pane, std::move(ids));
    setPaneTabIDs(std::move(map));
}

void BrowserWorkspaceModel::setPaneSelectedTab(const BrowserPaneID& pane, const QUuid& id) {
    BrowserPaneSelectedTabIDs map = m_paneSelectedTabIDs;
    map.insert_or_assign(pane, id);
    setPaneSelectedTabIDs(std::move(map));
}

// ----- Lookups -----

BrowserWorkspaceModel::TabPointer BrowserWorkspaceModel::tab(const QUuid& id) const {
    for (const TabPointer& tab : m_tabs) {
        if (tab->id() == id)
            return tab;
    }
    return nullptr;
}

BrowserWorkspaceModel::TabPointer BrowserWorkspaceModel::selectedTab() const {
    if (TabPointer found = tab(m_selectedTabID))
        return found;
    return m_tabs.first();
}

BrowserWorkspaceModel::TabPointer BrowserWorkspaceModel::selectedTab(const BrowserPaneID& pane) const {
    const auto entry = m_paneSelectedTabIDs.find(pane);
    const QUuid id = entry != m_paneSelectedTabIDs.end() ? entry->second : m_selectedTabID;
    if (TabPointer found = tab(id))
        return found;
    return selectedTab();
}

QList<BrowserWorkspaceModel::TabPointer> BrowserWorkspaceModel::tabs(const BrowserPaneID& pane) const {
    QHash<QUuid, TabPointer> byID;
    for (const TabPointer& tab : m_tabs)
        byID.insert(tab->id(), tab);
    QList<TabPointer> result;
    const auto entry = m_paneTabIDs.find(pane);
    if (entry == m_paneTabIDs.end()) {
        result = m_tabs;
    } else {
        for (const QUuid& id : entry->second) {
            if (TabPointer found = byID.value(id))
                result.append(found);
        }
    }
    if (result.isEmpty())
        result.append(selectedTab(pane));
    return result;
}

std::optional<BrowserPaneID> BrowserWorkspaceModel::pane(const QUuid& holdingTab) const {
    for (const auto& [pane, ids] : m_paneTabIDs) {
        if (ids.contains(holdingTab))
            return pane;
    }
    return std::nullopt;
}

bool BrowserWorkspaceModel::canCloseSelectedTab() const {
    return tabs(m_paneLayout.activePaneID).size() >= 2 && !selectedTab()->isPinned();
}

QList<FileItem> BrowserWorkspaceModel::selectedItems() const {
    const TabPointer tab = selectedTab();
    const QSet<QString>& selected = tab->selectedURLs();
    QList<FileItem> items;
    if (selected.isEmpty())
        return items;
    for (const FileItem& item : tab->itemsForSearch()) {
        if (selected.contains(item.url))
            items.append(item);
    }
    return items;
}

QStringList BrowserWorkspaceModel::selectedURLList() const {
    const TabPointer tab = selectedTab();
    const QSet<QString>& selected = tab->selectedURLs();
    // Equal sets that share their data are the same selection; comparing them costs nothing.
    if (m_sortedSelection && m_sortedSelection->tab == tab->id() && m_sortedSelection->selection == selected)
        return m_sortedSelection->sorted;
    // Set order is arbitrary; equal-comparing paths come out in plain order, the same each time.
    QStringList sorted = NameCollator::shared().sortedPaths(QStringList(selected.begin(), selected.end()));
    m_sortedSelection = SortedSelection{tab->id(), selected, sorted};
    return sorted;
}

BrowserViewMode BrowserWorkspaceModel::newTabViewMode() const {
    return viewModeOf(m_preferences->newTabViewPreference(), selectedTab()->viewMode());
}

// ----- Tabs -----

BrowserWorkspaceModel::TabPointer BrowserWorkspaceModel::makeTab(const QUuid& id, const QString& location,
                                                                 const TabSettings& settings) {
    QPointer<AppPreferences> preferences(m_preferences);
    BrowserModel::OfficeModeProvider officeMode = [preferences] {
        return preferences ? preferences->officeFileOpeningMode() : OfficeFileOpeningMode::finder;
    };
    auto browser = std::make_unique<BrowserModel>(
        location, m_environment.makeDirectoryService(), m_preferences->showsHiddenFiles(),
        m_preferences->showsDSStoreFiles(), m_configuration.browserLoadImmediately, true, nullptr,
        std::move(officeMode), m_environment.browser);
    return TabPointer(new BrowserTab(id, std::move(browser), settings.viewMode, settings.sortOption,
                                     settings.sortsAscending, settings.isPinned,
                                     settings.detailedSearchCriteria, settings.preservedSessionReference,
                                     defaultListColumns(), m_recursiveSearchService, m_environment.tab),
                      deleteOnMainThread);
}

QList<QUuid> BrowserWorkspaceModel::pinnedTabsFirst(const QList<QUuid>& ids) const {
    QList<BrowserPaneTab> paneTabs;
    paneTabs.reserve(m_tabs.size());
    for (const TabPointer& tab : m_tabs)
        paneTabs.append({tab->id(), tab->isPinned()});
    return sorvandel::pinnedTabsFirst(ids, paneTabs);
}

QUuid BrowserWorkspaceModel::addTab(const std::optional<QString>& url, BrowserViewMode viewMode,
                                    bool select) {
    const TabPointer current = selectedTab();
    TabSettings settings;
    settings.viewMode = viewMode;
    if (current->isPinned()) {
        settings.sortOption = m_preferences->fileSortOption();
        settings.sortsAscending = m_preferences->sortsAscending();
    } else {
        settings.sortOption = current->sortOption();
        settings.sortsAscending = current->sortsAscending();
    }
    const QString location = url ? BrowserModel::standardizedLocation(*url) : current->browser().currentURL();
    TabPointer added = makeTab(QUuid::createUuid(), location, settings);
    const QUuid id = added->id();

    QList<TabPointer> tabs = m_tabs;
    tabs.append(added);
    setTabs(std::move(tabs));
    const BrowserPaneID active = m_paneLayout.activePaneID;
    const auto entry = m_paneTabIDs.find(active);
    QList<QUuid> list = entry != m_paneTabIDs.end() ? entry->second : QList<QUuid>{};
    list.append(id);
    setPaneTabList(active, std::move(list));
    observe(added, true);
    if (select) {
        setSelectedTabID(id);
        setPaneSelectedTab(active, id);
        recordTabActivation(id, active);
        updateQuickLook();
    }
    persistSession();
    return id;
}

QUuid BrowserWorkspaceModel::duplicateSelectedTab() {
    const TabPointer current = selectedTab();
    return addTab(current->browser().currentURL(), current->viewMode(), true);
}

void BrowserWorkspaceModel::selectTab(const QUuid& id) {
    if (!tab(id) || m_selectedTabID == id)
        return;
    const BrowserPaneID active = m_paneLayout.activePaneID;
    setSelectedTabID(id);
    setPaneSelectedTab(active, id);
    recordTabActivation(id, active);
    updateQuickLook();
    persistSession();
}

void BrowserWorkspaceModel::selectTab(qsizetype at) {
    const QList<TabPointer> list = tabs(m_paneLayout.activePaneID);
    if (at >= 0 && at < list.size())
        selectTab(list.at(at)->id());
}

void BrowserWorkspaceModel::selectLastTab() {
    const QList<TabPointer> list = tabs(m_paneLayout.activePaneID);
    if (!list.isEmpty())
        selectTab(list.last()->id());
}

void BrowserWorkspaceModel::selectNextTab() {
    const QList<TabPointer> list = tabs(m_paneLayout.activePaneID);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [this](const TabPointer& tab) { return tab->id() == m_selectedTabID; });
    if (found == list.end())
        return;
    const qsizetype i = found - list.begin();
    selectTab(list.at((i + 1) % list.size())->id());
}

void BrowserWorkspaceModel::selectPreviousTab() {
    const QList<TabPointer> list = tabs(m_paneLayout.activePaneID);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [this](const TabPointer& tab) { return tab->id() == m_selectedTabID; });
    if (found == list.end())
        return;
    const qsizetype n = list.size();
    const qsizetype i = found - list.begin();
    selectTab(list.at((i + n - 1) % n)->id());
}

void BrowserWorkspaceModel::setTabPinned(const QUuid& id, bool pinned) {
    const TabPointer found = tab(id);
    if (!found || found->isPinned() == pinned)
        return;
    found->setIsPinned(pinned);
    if (const std::optional<BrowserPaneID> holder = pane(id))
        setPaneTabList(*holder, pinnedTabsFirst(m_paneTabIDs.at(*holder)));
    persistSession();
}

void BrowserWorkspaceModel::recordTabActivation(const QUuid& id, const BrowserPaneID& pane) {
    QList<QUuid>& history = m_paneTabActivationHistory[pane];
    history.removeAll(id);
    history.append(id);
}

void BrowserWorkspaceModel::forgetTabActivation(const QUuid& id, const BrowserPaneID& pane) {
    const auto entry = m_paneTabActivationHistory.find(pane);
    if (entry != m_paneTabActivationHistory.end())
        entry->second.removeAll(id);
}

std::optional<QUuid> BrowserWorkspaceModel::mostRecentlyActivatedTab(const BrowserPaneID& pane,
                                                                     const QList<QUuid>& among) const {
    const auto entry = m_paneTabActivationHistory.find(pane);
    if (entry == m_paneTabActivationHistory.end())
        return std::nullopt;
    const QList<QUuid>& history = entry->second;
    for (auto it = history.crbegin(); it != history.crend(); ++it) {
        if (among.contains(*it))
            return *it;
    }
    return std::nullopt;
}

void BrowserWorkspaceModel::updateQuickLook() {
    m_environment.updateQuickLook([this] { return selectedURLList(); });
}

// ----- Coalescing and timers -----

void BrowserWorkspaceModel::scheduleObjectWillChangeRelay() {
    m_relay.request();
}

// A repeating tick on the scheduler; it ends with the workspace (the scheduler drops actions whose
// context is gone).
void BrowserWorkspaceModel::scheduleOneDriveColorRefresh() {
    m_environment.scheduler->schedule(oneDriveColorRefreshInterval, this, [this] {
        if (m_oneDriveColorRefreshHandler)
            m_oneDriveColorRefreshHandler();
        scheduleOneDriveColorRefresh();
    });
}

void BrowserWorkspaceModel::beginFileOperation(const QString& statusText) {
    setIsPerformingFileOperation(true);
    setFileOperationStatusText(statusText);
}

void BrowserWorkspaceModel::endFileOperation() {
    setIsPerformingFileOperation(false);
    setFileOperationStatusText(std::nullopt);
}

QThreadPool* BrowserWorkspaceModel::poolFor(QThreadPool* pool, const QString& path) const {
    return m_environment.poolForPath(pool, WorkspacePaths::standardized(path));
}

QThreadPool* BrowserWorkspaceModel::poolForEither(QThreadPool* pool, const QString& first,
                                                  const QString& second) const {
    QThreadPool* const forFirst = poolFor(pool, first);
    return forFirst != pool ? forFirst : poolFor(pool, second);
}

} // namespace sorvandel
