/*
 * Wires the workspace together: the constructor fills in defaults for what its configuration and
 * environment leave open, then builds the session, tabs, observation, transfers, relocations and
 * commands. Several of these reach the workspace through small host adapters that look up the
 * component they forward to at the time of the call, which lets parts that need each other be
 * built one after the other. The lookups work on the tab that BrowserTabs has selected. Changes
 * come back as signals or through a coalescing relay and leave as changed(). Restoring the session
 * has to wait until the parts exist.
 */
#include "BrowserWorkspaceModel.h"

#include "browser/BrowserPaneNormalization.h"
#include "browser/FileProviderRefresh.h"
#include "browser/FinderTrashEmptying.h"
#include "files/DirectoryService.h"
#include "files/QuickLookController.h"
#include "files/RecursiveFileSearchService.h"
#include "files/SessionFileReferenceResolver.h"
#include "files/WorkspaceActivityStore.h"
#include "operations/DirectorySizeCalculationManager.h"
#include "operations/FileOperationManager.h"
#include "platform/DefaultsStore.h"
#include "platform/Location.h"
#include "platform/NameCollator.h"
#include "platform/ThreadPools.h"
#include "preferences/AppPreferences.h"
#include "preferences/DirectoryViewPreferencesStore.h"
#include "preferences/ListViewColumnConfiguration.h"
#include "sidebar/SidebarModel.h"
#include "sidebar/WorkspacePaths.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QtConcurrentRun>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Tabs are shared with coroutines that may drop the last reference anywhere; a tab is a QObject of the
// main thread, so it is always deleted there.
void deleteOnMainThread(BrowserTab* tab) {
    // Without an application object there is no event loop to hand the tab to, so it is deleted on
    // the spot, just as it is when this already runs on the main thread.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        delete tab;
        return;
    }
    // The deletion happens when the main event loop gets to it, after this function has returned.
    // Naming the application as context is what puts the lambda on its thread.
    QMetaObject::invokeMethod(
        application, [tab] { delete tab; }, Qt::QueuedConnection);
}

ListViewColumnConfiguration defaultListColumns() {
    return {ListViewColumnConfiguration::normalizedColumns(AppPreferences::defaultColumns()),
            ListViewColumnConfiguration::normalizedWidths({})};
}

} // namespace

// What the tabs and panes reach of the workspace.
class BrowserWorkspaceModel::TabsHost final : public BrowserTabsHost {
public:
    // Keeps a bare reference, so the workspace must outlive the host; it does, because it owns the
    // host as a member. The same holds for the other hosts below.
    explicit TabsHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    TabPointer makeTab(const QUuid& id, const QString& location,
                       const BrowserTabSettings& settings) override {
        return m_workspace.makeTab(id, location, settings);
    }
    void observe(const TabPointer& tab, bool applyingStoredDirectorySettings) override {
        m_workspace.m_observation->observe(tab, applyingStoredDirectorySettings);
    }
    void stopObserving(const QUuid& id) override { m_workspace.m_observation->stopObserving(id); }
    QFuture<bool> directoryExists(const QString& path) const override {
        // The pool is chosen here, on the calling thread. The task gets copies of the check and of
        // the path, so it can finish even if the workspace is gone by then.
        return QtConcurrent::run(
            m_workspace.poolFor(ThreadPools::utility(), path),
            [exists = m_workspace.m_environment.directoryExists, path] { return exists(path); });
    }
    FileSortOption defaultSortOption() const override { return m_workspace.m_preferences->fileSortOption(); }
    bool defaultSortsAscending() const override { return m_workspace.m_preferences->sortsAscending(); }
    NewTabViewPreference newTabViewPreference() const override {
        return m_workspace.m_preferences->newTabViewPreference();
    }
    void updateQuickLook() override { m_workspace.updateQuickLook(); }
    void persistSession() override { m_workspace.m_session->persistSession(); }

private:
    BrowserWorkspaceModel& m_workspace;
};

// What the transfers reach of the workspace.
class BrowserWorkspaceModel::TransferHost final : public BrowserTransferHost {
public:
    explicit TransferHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    const QList<TabPointer>& tabs() const override { return m_workspace.m_browserTabs->tabs(); }
    TabPointer selectedTab() const override { return m_workspace.m_browserTabs->selectedTab(); }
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
    // The value returned is what followDirectoryRelocations() takes, so relocations are announced
    // first and the same value is handed back to have them followed.
    AnnouncedRelocations
    announceDirectoryRelocations(const QList<FileOperationTransfer>& transfers) override {
        return m_workspace.m_relocations->announceDirectoryRelocations(transfers);
    }
    QCoro::Task<> followDirectoryRelocations(AnnouncedRelocations relocations) override {
        return m_workspace.m_relocations->followDirectoryRelocations(std::move(relocations));
    }
    void updateQuickLook() override { m_workspace.updateQuickLook(); }
    void scheduleFileProviderRefreshAfterTransfer(const QList<FileOperationTransfer>& transfers) override {
        m_workspace.scheduleFileProviderRefreshAfterTransfer(transfers);
    }

private:
    BrowserWorkspaceModel& m_workspace;
};

// The selection the item commands and the cloud requests act on.
class BrowserWorkspaceModel::SelectionSource final : public BrowserSelectionSource {
public:
    explicit SelectionSource(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    const QList<TabPointer>& tabs() const override { return m_workspace.browserTabs().tabs(); }
    TabPointer selectedTab() const override { return m_workspace.browserTabs().selectedTab(); }
    QList<FileItem> selectedItems() const override { return m_workspace.selectedItems(); }
    QStringList selectedURLList() const override { return m_workspace.selectedURLList(); }

private:
    BrowserWorkspaceModel& m_workspace;
};

// What the item commands reach of the workspace itself.
class BrowserWorkspaceModel::ItemCommandHost final : public BrowserItemCommandHost {
public:
    explicit ItemCommandHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    QCoro::Task<> refreshTab(TabPointer tab) override { return m_workspace.refreshTab(std::move(tab)); }
    AnnouncedRelocations
    announceDirectoryRelocations(const QList<FileOperationTransfer>& transfers) override {
        return m_workspace.m_relocations->announceDirectoryRelocations(transfers);
    }
    QCoro::Task<> followDirectoryRelocations(AnnouncedRelocations relocations) override {
        return m_workspace.m_relocations->followDirectoryRelocations(std::move(relocations));
    }
    void withdrawFileInfoRequest(const std::function<bool(const QString& url)>& affects) override {
        m_workspace.withdrawFileInfoRequest(affects);
    }

private:
    BrowserWorkspaceModel& m_workspace;
};

// What the relocations reach of the workspace.
class BrowserWorkspaceModel::RelocationHost final : public BrowserRelocationHost {
public:
    explicit RelocationHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    const QList<TabPointer>& tabs() const override { return m_workspace.browserTabs().tabs(); }
    void relocateClosedTabs(const std::function<QString(const QString& url)>& carry) override {
        m_workspace.m_browserTabs->relocateClosedTabs(carry);
    }
    // The relocations are built before m_transfers, and the transfers in turn reach the
    // relocations through TransferHost. The lookup at call time resolves this circle, but it means
    // that no call may arrive here before set-up has made m_transfers.
    void carryTransferPayload(const QList<FileOperationTransfer>& relocations) override {
        m_workspace.m_transfers->carryTransferPayload(relocations);
    }
    void withdrawFileInfoRequest(const std::function<bool(const QString& url)>& affects) override {
        m_workspace.withdrawFileInfoRequest(affects);
    }
    QCoro::Task<> awaitListingsAndSearches(QList<TabPointer> listed, QList<TabPointer> searched) override {
        return m_workspace.awaitListingsAndSearches(std::move(listed), std::move(searched));
    }
    void updateQuickLook() override { m_workspace.updateQuickLook(); }
    void persistSession() override { m_workspace.session().persistSession(); }

private:
    BrowserWorkspaceModel& m_workspace;
};

// What the open commands reach of the workspace.
class BrowserWorkspaceModel::OpenHost final : public BrowserOpenHost {
public:
    explicit OpenHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    TabPointer tab(const QUuid& id) const override { return m_workspace.browserTabs().tab(id); }
    // The view mode is the one BrowserTabs gives for new tabs. The id goes back to the caller,
    // which can use it with selectTab() if the tab was added without being selected.
    QUuid addTab(const QString& folder, bool select) override {
        return m_workspace.browserTabs().addTab(folder, m_workspace.browserTabs().newTabViewMode(), select);
    }
    void selectTab(const QUuid& id) override { m_workspace.browserTabs().selectTab(id); }
    QStringList selectedDirectoryURLs() const override { return m_workspace.selectedDirectoryURLs(); }
    void setFileInfoRequest(std::optional<FileInfoSnapshot> request) override {
        m_workspace.setFileInfoRequest(std::move(request));
    }

private:
    BrowserWorkspaceModel& m_workspace;
};

// What the observation of the tabs reaches of the workspace.
class BrowserWorkspaceModel::ObservationHost final : public BrowserTabObservationHost {
public:
    explicit ObservationHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    void relayChange() override { m_workspace.scheduleObjectWillChangeRelay(); }
    void updateQuickLook() override { m_workspace.updateQuickLook(); }
    void openZipArchive(const QString& archive) override {
        // The handler is optional: while none is set, a request to open an archive has no effect.
        if (m_workspace.m_zipOpenHandler)
            m_workspace.m_zipOpenHandler(archive);
    }

private:
    BrowserWorkspaceModel& m_workspace;
};

// What the session reaches of the workspace.
class BrowserWorkspaceModel::SessionHost final : public BrowserSessionHost {
public:
    explicit SessionHost(BrowserWorkspaceModel& workspace)
        : m_workspace(workspace) {}

    const QList<TabPointer>& tabs() const override { return m_workspace.m_browserTabs->tabs(); }
    const QUuid& selectedTabID() const override { return m_workspace.m_browserTabs->selectedTabID(); }
    const BrowserPaneLayout& paneLayout() const override { return m_workspace.m_browserTabs->paneLayout(); }
    const BrowserPaneTabIDs& paneTabIDs() const override { return m_workspace.m_browserTabs->paneTabIDs(); }
    const BrowserPaneSelectedTabIDs& paneSelectedTabIDs() const override {
        return m_workspace.m_browserTabs->paneSelectedTabIDs();
    }
    TabPointer makeTab(const QUuid& id, const QString& location,
                       const BrowserTabSettings& settings) override {
        return m_workspace.makeTab(id, location, settings);
    }
    void replaceTabs(QList<TabPointer> tabs) override {
        // Observation of the old tabs ends before they leave the list. The new ones are not
        // observed yet when this returns; observeTabs() does that, or at launch the loop in the
        // constructor.
        m_workspace.m_observation->stopObservingAll();
        m_workspace.m_browserTabs->setTabs(std::move(tabs));
    }
    void replacePanes(const BrowserPaneLayout& layout, BrowserPaneTabIDs paneTabIDs,
                      BrowserPaneSelectedTabIDs paneSelectedTabIDs) override {
        m_workspace.m_browserTabs->setPaneLayout(layout);
        m_workspace.m_browserTabs->setPaneTabIDs(std::move(paneTabIDs));
        m_workspace.m_browserTabs->setPaneSelectedTabIDs(std::move(paneSelectedTabIDs));
    }
    void setSelectedTabID(const QUuid& id) override { m_workspace.m_browserTabs->setSelectedTabID(id); }
    void observeTabs(const QList<TabPointer>& tabs) override {
        for (const TabPointer& tab : tabs)
            m_workspace.m_observation->observe(tab, true);
    }
    // Puts the replacement at the same place in the list as the tab with its id. Panes and
    // selection refer to tabs by id, so they need no change.
    void replaceTab(const TabPointer& replacement) override {
        BrowserTabs& browserTabs = *m_workspace.m_browserTabs;
        QList<TabPointer> tabs = browserTabs.tabs();
        for (TabPointer& tab : tabs) {
            if (tab->id() != replacement->id())
                continue;
            // Observation is ended by id, and both tabs have the same one, so this must come
            // before the replacement is observed or it would end the new observation. Search and
            // monitoring are stopped explicitly because a coroutine may still hold the old tab and
            // delay its deletion.
            m_workspace.m_observation->stopObserving(tab->id());
            tab->cancelRecursiveSearch();
            tab->browser().stopLoadingAndMonitoring();
            tab = replacement;
        }
        browserTabs.setTabs(std::move(tabs));
        m_workspace.m_observation->observe(replacement, true);
    }
    void startLoading(const TabPointer& tab) override {
        // A tab that makeTab() built with defersLoading has not begun its listing; navigating to
        // its own location starts it. Nothing happens where the configuration does not load
        // browsers immediately.
        if (m_workspace.m_configuration.browserLoadImmediately)
            tab->browser().performNavigation(tab->browser().currentURL(), NavigationTransition::initial);
    }
    void showBanner(const QString& message) override {
        // The message goes to whichever tab is selected at this moment, so there must be a
        // selected tab when this is called.
        m_workspace.m_browserTabs->selectedTab()->browser().setErrorMessage(message);
    }

private:
    BrowserWorkspaceModel& m_workspace;
};

// The steps follow their dependencies: defaults and preferences first, then the components, most
// of them built from references to earlier ones. Before moving a step, check what it dereferences
// and which later step relies on it.
BrowserWorkspaceModel::BrowserWorkspaceModel(Configuration configuration, Environment environment,
                                             QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_environment(std::move(environment))
    , m_relay(this, [this] { Q_EMIT changed(); }) {
    if (!m_configuration.defaults)
        m_configuration.defaults = &DefaultsStore::standard();
    m_configuration.initialURL = Location::standardized(m_configuration.initialURL);
    if (!m_environment.scheduler)
        m_environment.scheduler = &Scheduler::mainThread();
    if (!m_environment.clock)
        m_environment.clock = &Clock::system();
    if (!m_environment.makeDirectoryService)
        m_environment.makeDirectoryService = [] { return std::make_shared<DirectoryService>(); };
    if (!m_environment.directoryExists)
        m_environment.directoryExists = &BrowserTransfers::isDirectory;
    if (!m_environment.poolForPath)
        m_environment.poolForPath = &ThreadPools::forPath;
    if (!m_environment.updateQuickLook) {
        // The selection comes as a function and is asked for while the panel is visible; with the
        // panel closed, the sorting in selectedURLList() is spared.
        m_environment.updateQuickLook = [](const std::function<QStringList()>& selection) {
            QuickLookController* controller = QuickLookController::shared();
            if (controller->isPanelVisible())
                controller->updateIfVisible(selection());
        };
    }

    // The settings object, then the per-folder store: the shared one only when the workspace works on the
    // standard defaults themselves.
    m_preferences = m_configuration.preferences;
    // m_preferences does not own the object it points to. When the configuration supplies none,
    // m_ownPreferences owns the one made here, and the rest of the class uses m_preferences in
    // either case.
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
    // The session gets its host while m_browserTabs is still empty. SessionHost dereferences that
    // member on its calls, so the session may not use the host for tabs or panes until they are
    // made below.
    m_sessionHost = std::make_unique<SessionHost>(*this);
    m_session = std::make_unique<BrowserSession>(
        *m_sessionHost,
        BrowserSessionEnvironment{
            m_configuration.defaults, m_configuration.sessionKey, m_configuration.sessionPersistenceEnabled,
            m_configuration.sessionRestorationEnabled, m_configuration.initialURL, m_preferences, m_resolver,
            m_environment.clock, m_environment.directoryExists, m_environment.poolForPath});
    connect(m_session.get(), &BrowserSession::changed, this, &BrowserWorkspaceModel::changed);
    m_recursiveSearchService = m_configuration.recursiveSearchService;
    if (!m_recursiveSearchService)
        m_recursiveSearchService = std::make_shared<RecursiveFileSearchService>();
    // With the session key "main" the store gets the key "main.activity", so activity is kept per
    // session key and apart from the session's own entry.
    m_activityStore = std::make_unique<WorkspaceActivityStore>(*m_configuration.defaults,
                                                               m_configuration.sessionKey + u".activity"_s);
    m_tabsHost = std::make_unique<TabsHost>(*this);
    m_browserTabs = std::make_unique<BrowserTabs>(*m_tabsHost);
    m_listColumns =
        std::make_unique<BrowserListColumns>(*m_preferences, *m_directoryViewPreferences, *m_browserTabs);
    m_observationHost = std::make_unique<ObservationHost>(*this);
    m_observation = std::make_unique<BrowserTabObservation>(*m_observationHost, *m_browserTabs, *m_session,
                                                            *m_listColumns, *m_directoryViewPreferences,
                                                            *m_activityStore, *m_preferences);
    relayTabsAndPanes();
    m_fileOperationActivity = std::make_unique<FileOperationActivity>();
    m_selectionSource = std::make_unique<SelectionSource>(*this);
    m_relocationHost = std::make_unique<RelocationHost>(*this);
    m_relocations = std::make_unique<BrowserRelocations>(*m_relocationHost, m_configuration.sidebar);
    m_transferHost = std::make_unique<TransferHost>(*this);
    // Makes m_transfers and fills the file services that the item commands dereference below. It
    // needs the transfer host and the activity made above.
    setUpFileCommands();
    setUpSelectionCommands();
    m_itemCommandHost = std::make_unique<ItemCommandHost>(*this);
    // The commands get poolFor() instead of the environment's own function, so their paths are
    // standardized before a pool is looked up.
    const auto poolForPath = [this](QThreadPool* pool, const QString& path) { return poolFor(pool, path); };
    std::shared_ptr<FinderTrashEmptying> trashEmptier = m_configuration.trashEmptier;
    if (!trashEmptier)
        trashEmptier = std::make_shared<SystemFinderTrashEmptier>();
    // The same transfers object fills two of the constructor's parameters. The services are
    // dereferenced here, so each must hold a value by now.
    m_itemCommands = std::make_unique<BrowserItemCommands>(
        *m_itemCommandHost, *m_selectionSource, *m_transfers, *m_transfers, *m_fileOperationActivity,
        BrowserItemCommandsEnvironment{
            *m_environment.batchRenameService, *m_environment.fileTagService, *m_environment.archiveService,
            *m_environment.fileOperationService, *m_environment.managedFileOperationExecutor,
            std::move(trashEmptier),
            [sidebar = m_configuration.sidebar] { return sidebar ? sidebar->trashURL() : QString(); },
            m_environment.isQuickLookVisible, m_environment.setQuickLookKeepsOpenWhenSelectionEmpties,
            m_environment.updateQuickLook, poolForPath});
    m_cloudRequests = std::make_unique<BrowserCloudRequests>(
        *m_selectionSource, *m_fileOperationActivity,
        BrowserCloudRequestsEnvironment{m_environment.scheduler, m_environment.invalidateCloudStatus,
                                        m_environment.requestCloudDownload,
                                        m_environment.requestCloudEviction, poolForPath});
    m_openHost = std::make_unique<OpenHost>(*this);
    m_openCommands = std::make_unique<BrowserOpenCommands>(
        *m_openHost, *m_selectionSource, *m_preferences, *m_directorySizeCalculationManager,
        BrowserOpenCommandsEnvironment{*m_environment.openWithService, m_environment.showItemsInFileManager,
                                       m_environment.showItemPropertiesInFileManager,
                                       m_environment.openTerminal,
                                       [close = m_environment.browser.closePreviewPanel] {
                                           if (close)
                                               close();
                                           else
                                               QuickLookController::shared()->orderOut();
                                       },
                                       poolForPath});

    // Restoring can make tabs, set panes and start observation through SessionHost, so those parts
    // must exist. Afterwards there has to be a selected tab at all times: selectedItems() and
    // selectedURLList() dereference it without a test.
    m_session->restore();

    for (const TabPointer& tab : m_browserTabs->tabs())
        m_observation->observe(tab, true);
    m_observation->observePreferences();
    // Starts the repeating tick once; from then on it renews itself. A workspace that does not
    // load its folders immediately has no tick.
    if (m_configuration.browserLoadImmediately)
        scheduleOneDriveColorRefresh();
    // Comes last, when the restored tabs and the preferences are already observed.
    m_session->finishLaunch();
}

BrowserWorkspaceModel::~BrowserWorkspaceModel() {
    // The body of a destructor runs before the members are destroyed, so observation ends while
    // the tabs, the session and the host it refers to still exist.
    m_observation->stopObservingAll();
}

// ----- Lookups -----

QList<FileItem> BrowserWorkspaceModel::selectedItems() const {
    // The result follows the order of the tab's items, not the arbitrary order of the set.
    // Selected paths that are not among those items are left out: if one of three is missing
    // there, two items come back, while selectedURLList() still lists three paths.
    const TabPointer tab = m_browserTabs->selectedTab();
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
    const TabPointer tab = m_browserTabs->selectedTab();
    const QSet<QString>& selected = tab->selectedURLs();
    // Equal sets that share their data are the same selection; comparing them costs nothing.
    if (m_sortedSelection && m_sortedSelection->tab == tab->id() && m_sortedSelection->selection == selected)
        return m_sortedSelection->sorted;
    // Set order is arbitrary; equal-comparing paths come out in plain order, the same each time.
    QStringList sorted = NameCollator::shared().sortedPaths(QStringList(selected.begin(), selected.end()));
    // The stored set is an implicitly shared copy. When the tab's selection changes, the two
    // separate, the comparison above fails and the next call sorts again.
    m_sortedSelection = SortedSelection{tab->id(), selected, sorted};
    return sorted;
}

// ----- Tabs -----

// The workspace's changed() stays the one signal for any change of the window's state: the tabs' own
// announcements are repeated on it; their published properties are read from the component.
void BrowserWorkspaceModel::relayTabsAndPanes() {
    connect(m_browserTabs.get(), &BrowserTabs::changed, this, &BrowserWorkspaceModel::changed);
}

BrowserWorkspaceModel::TabPointer BrowserWorkspaceModel::makeTab(const QUuid& id, const QString& location,
                                                                 const TabSettings& settings) {
    // The provider belongs to the browser, which a coroutine can keep alive longer than the
    // workspace and its own preferences, hence the guarded pointer and the fallback. It reads the
    // mode on each call, so a changed setting also reaches tabs that are already open.
    QPointer<AppPreferences> preferences(m_preferences);
    BrowserModel::OfficeModeProvider officeMode = [preferences] {
        return preferences ? preferences->officeFileOpeningMode() : OfficeFileOpeningMode::finder;
    };
    // With browserLoadImmediately set, a tab that defers its loading gets false here and is marked
    // as loading below. Without it, the tab neither lists its folder nor appears as loading,
    // whatever its settings say.
    const bool loadsNow = m_configuration.browserLoadImmediately && !settings.defersLoading;
    auto browser =
        std::make_unique<BrowserModel>(location, m_environment.makeDirectoryService(),
                                       m_preferences->showsHiddenFiles(), m_preferences->showsDSStoreFiles(),
                                       loadsNow, true, nullptr, std::move(officeMode), m_environment.browser);
    // Shown as loading while its folder is checked; the listing starts once the check is back.
    if (m_configuration.browserLoadImmediately && settings.defersLoading)
        browser->setIsLoading(true);
    // The deleter is handed over with the pointer and applies whichever holder drops the last
    // reference.
    return TabPointer(new BrowserTab(id, std::move(browser), settings.viewMode, settings.sortOption,
                                     settings.sortsAscending, settings.isPinned,
                                     settings.detailedSearchCriteria, settings.preservedSessionReference,
                                     defaultListColumns(), m_recursiveSearchService, m_environment.tab),
                      deleteOnMainThread);
}

void BrowserWorkspaceModel::updateQuickLook() {
    m_environment.updateQuickLook([this] { return selectedURLList(); });
}

// ----- Coalescing and timers -----

void BrowserWorkspaceModel::scheduleObjectWillChangeRelay() {
    // The request ends in changed(), emitted by the callback that the constructor gave to m_relay.
    m_relay.request();
}

// A repeating tick on the scheduler; it ends with the workspace (the scheduler drops actions whose
// context is gone).
void BrowserWorkspaceModel::scheduleOneDriveColorRefresh() {
    // Each call books one run of the action. The handler is looked up at every tick, so it can be
    // set or replaced while the timer is running, and a tick without a handler merely books the
    // next one.
    m_environment.scheduler->schedule(oneDriveColorRefreshInterval, this, [this] {
        if (m_oneDriveColorRefreshHandler)
            m_oneDriveColorRefreshHandler();
        // Booked after the handler has returned, so the interval counts from the end of that call
        // and two ticks are never pending at once.
        scheduleOneDriveColorRefresh();
    });
}

QThreadPool* BrowserWorkspaceModel::poolFor(QThreadPool* pool, const QString& path) const {
    // The path is standardized first so that the choice of pool does not depend on how the caller
    // spelled it.
    return m_environment.poolForPath(pool, Location::standardized(path));
}

QThreadPool* BrowserWorkspaceModel::poolForEither(QThreadPool* pool, const QString& first,
                                                  const QString& second) const {
    // Getting the given pool back means that the path calls for no other. If the first path leads
    // to a different pool, that one is returned and the second path is not looked at; otherwise
    // the second path decides.
    QThreadPool* const forFirst = poolFor(pool, first);
    return forFirst != pool ? forFirst : poolFor(pool, second);
}

} // namespace sorvandel
