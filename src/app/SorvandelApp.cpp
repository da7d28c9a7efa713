/*
 * Assembles the running program: it owns the preferences, sidebar model, workspace, updater and
 * window registry, and wires their signals to the windows. The constructor prepares what the
 * sidebar needs; buildWindows() then makes the workspace, declares a factory for each window and
 * opens the main one last, since the factories use what was built before. State flows outward: a
 * workspace change reaches workspaceChanged(), which hands tabs and command state to the panes and
 * then refreshes the menus. User actions flow back through the callbacks of commandTarget() and
 * menuCommands(). Sheets and alerts are shown through the browser window, so most paths first
 * check that it exists.
 */
#include "app/SorvandelApp.h"

#include "app/FullDiskAccessChecker.h"
#include "app/MenuController.h"
#include "app/SoftwareUpdater.h"
#include "app/SoftwareUpdaterModel.h"
#include "app/WindowCloseKeys.h"
#include "app/WindowRegistry.h"
#include "app/WorkspaceSavedWorkspaces.h"
#include "app/WorkspaceSettingsView.h"
#include "browser/BrowserCommandTable.h"
#include "browser/BrowserTab.h"
#include "browser/BrowserVolumeRecovery.h"
#include "browser/BrowserWorkspaceModel.h"
#include "browser/GioVolumeSource.h"
#include "cloud/OneDriveOnlineMenu.h"
#include "files/QuickLookController.h"
#include "files/SessionFileReferenceResolver.h"
#include "operations/DirectorySizeCalculationManager.h"
#include "operations/FileOperationManager.h"
#include "operations/ui/DirectorySizeCalculationView.h"
#include "operations/ui/FileTransferProgressView.h"
#include "operations/ui/FileTransferProgressWindowPresenter.h"
#include "platform/DefaultsStore.h"
#include "platform/DesktopWords.h"
#include "platform/MailShare.h"
#include "platform/ShareMounter.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"
#include "preferences/AppDiagnostics.h"
#include "preferences/AppPreferences.h"
#include "preferences/DirectoryViewPreferencesStore.h"
#include "preferences/FileColumnWidthPreferencesStore.h"
#include "sidebar/SidebarModel.h"
#include "sidebar/ui/ShareCredentialsDialog.h"
#include "sidebar/ui/SidebarController.h"
#include "sidebar/ui/SidebarView.h"
#include "views/SorvandelNewWindowLauncher.h"
#include "views/WindowPlacement.h"
#include "window/AppWindowIdentifiers.h"
#include "window/BrowserCommandActions.h"
#include "window/BrowserPaneController.h"
#include "window/BrowserPaneView.h"
#include "window/BrowserToolbar.h"
#include "window/BrowserWindow.h"
#include "window/BrowserWindowBars.h"
#include "window/ContentView.h"
#include "window/FeatureSheets.h"
#include "window/FileConflictSheet.h"
#include "window/FileInfoSheet.h"
#include "window/FileOperationManagerView.h"
#include "window/NewItemNamingSheet.h"
#include "window/SheetPresenter.h"
#include "window/TabDragSession.h"
#include "window/TabStrip.h"

#include <QApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace sorvandel {

SorvandelApp::SorvandelApp(const LaunchConfiguration& configuration, QObject* parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_preferences(std::make_unique<AppPreferences>(*configuration.preferencesDefaults))
    , m_windows(std::make_unique<WindowRegistry>())
    , m_sessionPersistenceEnabled(configuration.sessionPersistenceEnabled) {
    m_windows->rememberFramesIn(configuration.preferencesDefaults);
    // Cascading is asked for only when this process was launched for a new window.
    m_windows->setCascadesMainWindow(configuration.mode == LaunchMode::newWindow);
    // After the settings, before the workspace: the one sidebar model of the process, on the
    // configuration's defaults with a folder-reference resolver of its own.
    m_volumes = std::make_unique<GioVolumeSource>();
    // The mounter and the volume source are made before the sidebar model, which takes references
    // to both. m_window is read when credentials are requested, not now, as no window exists at
    // this point.
    m_shareMounter = std::make_unique<GioShareMounter>(
        [this](const ShareCredentialsRequest& request,
               std::function<void(std::optional<ShareCredentials>)> answer) {
            ShareCredentialsDialog::prompt(m_window)(request, std::move(answer));
        });
    m_sidebarResolver = std::make_shared<SessionFileReferenceResolver>();
    m_sidebar = std::make_unique<SidebarModel>(*configuration.preferencesDefaults, u"SidebarFavorites.v1"_s,
                                               m_sidebarResolver, *m_volumes, *m_shareMounter);
}

// Members are destroyed after this body, so the workspace is still alive while the window and its
// views go. Without a window the delete acts on null and does nothing.
SorvandelApp::~SorvandelApp() {
    // The window's views hold tabs: close the window first so every tab ends with the workspace, here.
    delete m_window.data();
}

// Runs its work once: an existing workspace makes a second call return at once. The order matters,
// because dispatcher(), commandTarget() and the window factories dereference or capture the
// workspace, and the main window's factory also connects to the updater.
void SorvandelApp::buildWindows() {
    if (m_workspace)
        return;
    BrowserWorkspaceConfiguration workspace;
    workspace.initialURL = m_configuration.initialURL;
    workspace.defaults = m_configuration.preferencesDefaults;
    workspace.sessionKey = sessionKey();
    workspace.sessionPersistenceEnabled = m_sessionPersistenceEnabled;
    // Both the launch and the user's preference must allow restoring; either one alone can switch
    // it off. Saving the session is a separate flag, so a session can be saved without having been
    // restored.
    workspace.sessionRestorationEnabled =
        m_configuration.sessionRestorationEnabled && m_preferences->restorePreviousSession();
    workspace.preferences = m_preferences.get();
    workspace.sidebar = m_sidebar.get();
    m_workspace = std::make_unique<BrowserWorkspaceModel>(std::move(workspace));
    m_columnWidths = std::make_unique<FileColumnWidthPreferencesStore>(*m_configuration.preferencesDefaults);
    // The updater reads and writes the standard defaults, whereas the workspace and the column
    // widths use the defaults given by the launch configuration. The last argument decides whether
    // the updater is started at once.
    m_updater = std::make_unique<SoftwareUpdaterModel>(
        std::make_unique<SoftwareUpdater>(SoftwareUpdater::configuredFeedURL(), DefaultsStore::standard(),
                                          AppDiagnostics::bundleVersion(), AppDiagnostics::bundleBuild()),
        m_configuration.softwareUpdatesEnabled);
    // Connected before any window exists; workspaceChanged() returns early until
    // makeBrowserWindow() has set m_window.
    connect(m_workspace.get(), &BrowserWorkspaceModel::changed, this, [this] { workspaceChanged(); });
    // Tabs on a volume that goes away are marked disconnected, and come back with it.
    m_volumeRecoveryResolver = std::make_unique<SessionFileReferenceResolver>();
    connect(m_sidebar.get(), &SidebarModel::unmountedVolume, this, [this](const QString& volume) {
        BrowserVolumeRecovery::handleUnmountedVolume(m_workspace->browserTabs().tabs(), volume,
                                                     *m_volumeRecoveryResolver);
    });
    // The returned task is not awaited. A QCoro task starts running when it is called, and
    // dropping its handle does not cancel it, so the handler returns without blocking the main
    // thread.
    connect(m_sidebar.get(), &SidebarModel::mountedVolume, this, [this](const QString& volume) {
        QCoro::Task<> task = BrowserVolumeRecovery::handleMountedVolume(m_workspace->browserTabs().tabs(),
                                                                        volume, *m_volumeRecoveryResolver);
        Q_UNUSED(task);
    });
    // The request is passed to both panes' controllers when two are open; nothing here selects the
    // pane it concerns.
    connect(m_workspace.get(), &BrowserWorkspaceModel::renameRequestChanged, this, [this] {
        for (BrowserPaneController* view : paneViews())
            view->answerRenameRequest();
    });
    // A tab dragged from this process goes to a new instance, or leaves when another instance took it.
    TabDragSession& drags = TabDragSession::shared();
    connect(&drags, &TabDragSession::detachRequested, this, [this](const QUuid& tab, QWidget* window) {
        TabStrip::moveTabToNewWindow(m_workspace->browserTabs(), tab, window);
    });
    connect(&drags, &TabDragSession::tabTaken, this, [this](const QUuid& tab, QWidget* window) {
        TabStrip::releaseTab(m_workspace->browserTabs(), tab, window);
    });

    // From here on, factories are tied to window identifiers. The lambdas read members such as
    // m_workspace when they run, so they have to stay valid for as long as a window can be opened.
    m_windows->declare(AppWindowIdentifiers::mainWindow(), [this] { return makeBrowserWindow(); });
    m_windows->declare(AppWindowIdentifiers::workspaceSettingsWindow(), [this] {
        // The view needs this object in its constructor, so it is made without a parent and handed
        // to the view afterwards; it is then deleted together with the view.
        auto* savedWorkspaces = new WorkspaceSavedWorkspaces(m_workspace->session());
        auto* view = new WorkspaceSettingsView(savedWorkspaces);
        savedWorkspaces->setParent(view);
        return view;
    });
    m_windows->declare(AppWindowIdentifiers::fileTransferProgressWindow(), [this]() -> QWidget* {
        auto* view = new FileTransferProgressView(&m_workspace->transfers().fileOperationManager(),
                                                  DefaultsStore::standard());
        // Lets eventFilter() see this window being shown, so that it can be kept clear of the
        // operation list. toggleOperationList() installs the same filter on the list.
        view->installEventFilter(this);
        return view;
    });
    // The presenter gets two callbacks, one to open the progress window in the background and one
    // to dismiss it, and so needs no knowledge of the registry.
    m_progressPresenter = new FileTransferProgressWindowPresenter(
        &m_workspace->transfers().fileOperationManager(),
        [this] { m_windows->openInBackground(AppWindowIdentifiers::fileTransferProgress); },
        [this] { m_windows->dismiss(AppWindowIdentifiers::fileTransferProgress); }, this);
    // The signal reports only later changes, so the current preference is applied once by hand.
    m_progressPresenter->setEnabled(m_preferences->showsTransferProgressWindow());
    connect(m_preferences.get(), &AppPreferences::showsTransferProgressWindowChanged, this,
            [this](bool shows) { m_progressPresenter->setEnabled(shows); });
    m_windows->declare(AppWindowIdentifiers::directorySizeCalculationWindow(), [this]() -> QWidget* {
        auto* view = new DirectorySizeCalculationView(&m_workspace->directorySizeCalculationManager());
        closeWithKeys(view);
        return view;
    });
    m_windows->declare(AppWindowIdentifiers::settingsWindow(), [this] { return makeSettingsWindow(); });
    // Opened after the declarations above, and before the two steps below: both show their alerts
    // on the window that browserWindow() finds in the registry.
    m_windows->open(AppWindowIdentifiers::main);
    probeFullDiskAccess();
    warnOfUnsavedSettings();
}

// Shows an alert naming the path of the settings store that could not be saved. With no recorded
// failure, or no browser window to carry the sheet, it does nothing.
void SorvandelApp::warnOfUnsavedSettings() {
    const std::optional<AppError> failure = DefaultsStore::unsavedStoreError();
    BrowserWindow* window = browserWindow();
    if (!failure || !window)
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, DesktopWords::settingsUnsavedTitle,
                                  DesktopWords::settingsUnsavedMessage(failure->path), QMessageBox::NoButton);
    alert->setObjectName(u"settingsUnsavedAlert"_s);
    alert->addButton(u"OK"_s, QMessageBox::AcceptRole);
    window->sheets()->present(alert);
}

// Tries to read the home Trash and the home folder on a utility thread, then returns to the main
// thread through a future watcher and shows an alert for the first refused read. The environment
// can switch the probe off.
void SorvandelApp::probeFullDiskAccess() {
    if (!FullDiskAccessChecker::shouldProbeAccess(processEnvironment()))
        return;
    // Off the main thread: the window never waits on the disk.
    const QStringList folders{Trash::homeTrashPath(), QDir::homePath()};
    using Refusal = std::optional<FullDiskAccessChecker::RefusedRead>;
    auto* watcher = new QFutureWatcher<Refusal>(this);
    // Connected before setFuture() below, so that a probe which ends very quickly cannot finish
    // unnoticed.
    connect(watcher, &QFutureWatcher<Refusal>::finished, this, [this, watcher] {
        // Requested first so that the early return below also frees the watcher. The deletion
        // waits for the event loop, so result() can still be read in this handler.
        watcher->deleteLater();
        // Looked up now rather than captured when the probe began, since the window may have
        // closed in the meantime.
        BrowserWindow* window = browserWindow();
        const Refusal refused = watcher->result();
        if (!refused || !window)
            return;
        auto* alert = new QMessageBox(QMessageBox::Warning, DesktopWords::folderUnreadableTitle,
                                      FullDiskAccessChecker::alertMessage(*refused), QMessageBox::NoButton);
        alert->setObjectName(u"fullDiskAccessAlert"_s);
        alert->addButton(u"後で"_s, QMessageBox::RejectRole);
        window->sheets()->present(alert);
    });
    // The folder list is captured by value, so the worker thread touches neither this object nor a
    // local of the finished call.
    watcher->setFuture(QtConcurrent::run(
        ThreadPools::utility(), [folders] { return FullDiskAccessChecker::firstRefusedRead(folders); }));
}

MenuController* SorvandelApp::menus() const {
    return m_menus;
}

// Finds the window through the registry, so it gives null while makeBrowserWindow() is still
// running, and also when the registered widget is of another type. Code that must work during that
// time uses m_window, which is set earlier.
BrowserWindow* SorvandelApp::browserWindow() const {
    return qobject_cast<BrowserWindow*>(m_windows->window(AppWindowIdentifiers::main));
}

// Made on first use and then shared by the window, the tab strips and the pane controllers. The
// target it is built from captures the workspace pointer, so the first call must come after
// buildWindows() has made the workspace.
BrowserCommandDispatcher& SorvandelApp::dispatcher() {
    if (!m_dispatcher)
        m_dispatcher = std::make_unique<BrowserCommandDispatcher>(commandTarget());
    return *m_dispatcher;
}

// Builds the browser window from the inside out: content, window, bars, sheets, menus, then a
// first fill with the current state. Later steps take the sheets, command actions and menu bar
// from the window, so they cannot move ahead of its creation.
BrowserWindow* SorvandelApp::makeBrowserWindow() {
    auto* content = new ContentView(*this);
    connect(content, &ContentView::splitFractionCommitted, this,
            [this](double fraction) { m_workspace->browserTabs().setSplitFraction(fraction); });
    connect(content, &ContentView::paneActivated, this,
            [this](const BrowserPaneID& paneID) { m_workspace->browserTabs().activatePane(paneID); });
    auto* window = new BrowserWindow(content, dispatcher(), *m_preferences);
    // Set before the registry knows the window, so that workspaceChanged() and refreshMenus(),
    // called at the end of this method, already find it.
    m_window = window;
    returnKeyboardOnClose(window);
    BrowserWindowBars::Environment bars;
    bars.rootVolumeDisplayName = m_sidebar->rootVolumeDisplayName();
    bars.operationManager = &m_workspace->transfers().fileOperationManager();
    bars.commandTarget = commandTarget();
    m_bars = new BrowserWindowBars(window, *m_workspace, *m_preferences, std::move(bars));
    connect(m_bars, &BrowserWindowBars::windowRequested, this,
            [this](const QString& identifier) { m_windows->open(identifier); });
    connect(window->toolbar(), &BrowserToolbar::fileOperationsRequested, this,
            &SorvandelApp::toggleOperationList);
    connect(window->toolbar(), &BrowserToolbar::workspaceSettingsRequested, this,
            [this] { m_windows->open(AppWindowIdentifiers::workspaceSettings); });
    // Panes set up before the bars existed were skipped by setUpPane(), which attaches a view only
    // when m_bars is set. This loop catches up on them; a pane made later attaches itself.
    for (BrowserPaneController* view : paneViews())
        m_bars->attach(view);
    new FileInfoSheet(*m_workspace, *window->sheets(), commandTarget(), window);
    new FileConflictSheet(m_workspace->transfers(), *window->sheets(), window);
    // Kept in a member, unlike the other sheet helpers here, because the callbacks from
    // commandTarget() call its methods. The dispatcher was made earlier, which works because those
    // callbacks read the member when they run.
    m_featureSheets = new FeatureSheets(*m_workspace, *window->sheets(), window);
    // The preview-pane switch is kept in the standard defaults, shared by both panes.
    connect(&DefaultsStore::standard(), &DefaultsStore::valueChanged, window, [this](const QString& key) {
        if (key != BrowserWindowBars::showsPreviewPaneKey())
            return;
        for (BrowserPaneController* view : paneViews())
            view->setShowsPreviewPane(BrowserWindowBars::showsPreviewPane(DefaultsStore::standard()));
    });
    new NewItemNamingSheet(*m_workspace, *window->sheets(), window);
    m_menus = new MenuController(window->menuBar(), *window->commandActions(), menuCommands(), window);
    // Quitting closes an open sheet rather than waiting for it.
    window->sheets()->keepAvailableInSheets(m_menus->action(u"quit"_s));
    // Bound to the menus' lifetime, as there is nothing to refresh once they are gone.
    connect(m_updater.get(), &SoftwareUpdaterModel::changed, m_menus, [this] { refreshMenus(); });
    // Changes signalled before the window existed were dropped, so the first state is pushed here
    // by hand.
    workspaceChanged();
    return window;
}

// Hands the settings view the models and a set of callbacks; the resets themselves stay in this
// class, in resetActions() and resetAll().
SettingsView* SorvandelApp::makeSettingsWindow() {
    SettingsViewInputs inputs;
    inputs.preferences = m_preferences.get();
    inputs.updater = m_updater.get();
    inputs.resets = resetActions();
    inputs.restoreFrequentlyUsedLocations = [this] { m_sidebar->restoreFrequentlyUsedLocations(); };
    return new SettingsView(std::move(inputs));
}

// Gives a pane its tab strip, controller, current tab and state, and a sidebar if the pane shows
// its own. The tab and state are set here directly, so the pane is complete without waiting for
// the next workspace change.
void SorvandelApp::setUpPane(BrowserPaneView* pane) {
    const BrowserPaneID paneID = pane->paneID();
    pane->setTabStrip(new TabStrip(m_workspace->browserTabs(), dispatcher(), paneID));
    auto* view = new BrowserPaneController(pane, *m_preferences, dispatcher());
    // Recorded here so that paneViews() and paneController() can find it; workspaceChanged() and
    // the other updates reach the panes through this list.
    m_paneViews.append(view);
    view->setShowsPreviewPane(BrowserWindowBars::showsPreviewPane(DefaultsStore::standard()));
    view->setColumnWidthStore(m_columnWidths.get());
    view->setTab(m_workspace->browserTabs().selectedTab(paneID));
    view->setState(paneState(paneID, BrowserCommandState::of(*m_workspace)));
    if (pane->showsSidebar())
        pane->setSidebar(makeSidebar(paneID));
    if (m_bars)
        m_bars->attach(view);
}

QWidget* SorvandelApp::makeSharedSidebar() {
    return makeSidebar(std::nullopt);
}

// Makes one sidebar view with its controller. A pane's own sidebar passes that pane's identifier,
// the shared one passes nullopt; both use the same sidebar model.
QWidget* SorvandelApp::makeSidebar(const std::optional<BrowserPaneID>& hostPane) {
    SidebarEnvironment environment;
    environment.commands = commandTarget();
    auto* controller =
        new SidebarController(*m_workspace, *m_preferences, *m_sidebar, hostPane, std::move(environment));
    // The window may not exist yet while its first pane is made.
    QObject::connect(controller, &SidebarController::sheetRequested, controller, [this](QDialog* dialog) {
        if (m_window) {
            m_window->sheets()->present(dialog);
            return;
        }
        // Without a window there is no sheet presenter, so the dialog opens on its own and must
        // delete itself when closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    // The sidebar navigates the active pane; the keys that follow belong to its items.
    QObject::connect(controller, &SidebarController::navigated, controller, [this] {
        // The active pane is looked up at each navigation, as it can change after the sidebar is
        // made.
        if (BrowserPaneController* pane =
                paneController(m_workspace->browserTabs().paneLayout().activePaneID))
            pane->focusItems();
    });
    return new SidebarView(controller);
}

// Drops the entries whose controllers have been deleted, then returns plain pointers. They are
// non-null when returned, but should be used at once and not stored. Because it prunes the list,
// this method is not const.
QList<BrowserPaneController*> SorvandelApp::paneViews() {
    m_paneViews.removeIf([](const QPointer<BrowserPaneController>& view) { return view.isNull(); });
    QList<BrowserPaneController*> views;
    for (const QPointer<BrowserPaneController>& view : std::as_const(m_paneViews))
        views.append(view);
    return views;
}

BrowserPaneController* SorvandelApp::paneController(const BrowserPaneID& paneID) const {
    for (const QPointer<BrowserPaneController>& view : m_paneViews) {
        // This const lookup cannot prune the list, so it has to skip deleted controllers itself.
        if (view && view->paneID() == paneID)
            return view;
    }
    return nullptr;
}

// The command state is passed in rather than computed, so that a caller updating two panes can
// give both the same snapshot. Only the active mark differs between them.
PaneState SorvandelApp::paneState(const BrowserPaneID& paneID, const BrowserCommandState& commands) const {
    const BrowserPaneLayout& layout = m_workspace->browserTabs().paneLayout();
    PaneState state;
    state.isActive = layout.activePaneID == paneID;
    state.visiblePaneCount = int(layout.visiblePanes.size());
    state.commands = commands;
    return state;
}

// Pushes the workspace's present state into the window: layout first, then each pane's tab and
// state, then the window's folder, and the menus last. It rereads everything, so it can be called
// at any time and needs no record of what changed.
void SorvandelApp::workspaceChanged() {
    // The window being made is not yet in the registry.
    BrowserWindow* window = m_window;
    if (!window)
        return;
    const BrowserPaneLayout& layout = m_workspace->browserTabs().paneLayout();
    window->content()->setPaneLayout(layout);
    // One state of the commands for both panes.
    const BrowserCommandState commands = BrowserCommandState::of(*m_workspace);
    for (BrowserPaneController* view : paneViews()) {
        view->setTab(m_workspace->browserTabs().selectedTab(view->paneID()));
        view->setState(paneState(view->paneID(), commands));
    }
    window->setFolder(m_workspace->browserTabs().selectedTab()->browser().currentURL());
    refreshMenus();
}

// Builds a new set of callbacks on each call. They capture this object and the bare workspace
// pointer, so the workspace must already exist here and must outlive whoever holds the target.
// Members such as m_window and m_featureSheets are read when a command runs, which lets a target
// be made before them.
BrowserCommandTarget SorvandelApp::commandTarget() {
    BrowserCommandTarget target;
    BrowserWorkspaceModel* workspace = m_workspace.get();
    target.workspace = workspace;
    target.openSelectedDirectoriesInNewWindows = [this] { openSelectedDirectoriesInNewWindows(); };
    target.toggleQuickLook = [workspace] {
        QuickLookController::shared()->toggle(workspace->selectedURLList());
    };
    target.closeQuickLook = [] { QuickLookController::shared()->orderOut(); };
    target.goUpSelectingFolderLeft = [workspace] {
        BrowserPaneController::navigateListToParent(workspace->browserTabs().selectedTab());
    };
    target.confirmEmptyTrash = [this] { confirmAndEmptyTrash(); };
    target.calculateSizes = [this] { calculateSelectionSizes(); };
    target.share = [](const QStringList& items) { MailShare::share(items); };
    target.openOnline = [](const QStringList& items) { OneDriveOnlineMenu::open(items); };
    // The window's sheets open for the active pane of the moment the command runs.
    const auto featureSheet = [this](void (FeatureSheets::*show)(const BrowserPaneID&)) {
        return [this, show] {
            if (m_featureSheets)
                (m_featureSheets->*show)(m_workspace->browserTabs().paneLayout().activePaneID);
        };
    };
    target.showBatchRename = featureSheet(&FeatureSheets::showBatchRename);
    target.showTagEditor = featureSheet(&FeatureSheets::showTagEditor);
    target.showDetailedSearch = featureSheet(&FeatureSheets::showDetailedSearch);
    target.showActivityHistory = featureSheet(&FeatureSheets::showActivityHistory);
    target.togglePreviewPane = [] { BrowserWindowBars::toggleShowsPreviewPane(DefaultsStore::standard()); };
    // A tab's own "open in a new window" (its strip's menu); the window closes when it was its last tab.
    target.openTabInNewWindow = [this](const QUuid& tab) {
        TabStrip::moveTabToNewWindow(m_workspace->browserTabs(), tab, m_window);
    };
    return target;
}

MenuCommands SorvandelApp::menuCommands() {
    MenuCommands commands;
    commands.quit = [] { QApplication::quit(); };
    commands.showSettings = [this] { m_windows->open(AppWindowIdentifiers::settings); };
    commands.checkForUpdates = [this] { m_updater->checkForUpdates(); };
    return commands;
}

// Copies the updater's and the workspace's state into the menus. It returns early when the menus
// or the window do not exist, as while the window is still being built.
void SorvandelApp::refreshMenus() {
    BrowserWindow* window = m_window;
    if (!m_menus || !window)
        return;
    // The window's shared actions first: the menus' own items read their state.
    window->commandActions()->setState(BrowserCommandState::of(*m_workspace));
    MenuState state;
    state.canCheckForUpdates = m_updater->canCheckForUpdates();
    const BrowserWorkspaceModel::TabPointer tab = m_workspace->browserTabs().selectedTab();
    // Titles are taken from the active pane's tabs, in the order the workspace lists them, and are
    // made from each folder by the same function, whatever the tab strip shows.
    for (const BrowserWorkspaceModel::TabPointer& paneTab :
         m_workspace->browserTabs().tabs(m_workspace->browserTabs().paneLayout().activePaneID))
        state.activePaneTabTitles.append(ContentView::windowTitle(paneTab->browser().currentURL()));
    state.sortOption = tab->sortOption();
    state.sortsAscending = tab->sortsAscending();
    m_menus->setState(state);
}

// Asks before emptying the Trash, and does not ask at all when the workspace says it cannot be
// emptied. The work starts from the dialog's finished signal, so this method returns before the
// user has answered.
void SorvandelApp::confirmAndEmptyTrash() {
    BrowserWindow* window = browserWindow();
    if (!window || !m_workspace->itemCommands().canEmptyTrash())
        return;
    auto* question = new QMessageBox(QMessageBox::Warning, u"ゴミ箱を空にしますか？"_s,
                                     u"ゴミ箱の項目はすべて完全に削除されます。この操作は取り消せません。"_s,
                                     QMessageBox::NoButton, window);
    question->setObjectName(u"emptyTrashConfirmation"_s);
    QPushButton* empty = question->addButton(u"ゴミ箱を空にする"_s, QMessageBox::DestructiveRole);
    empty->setObjectName(u"emptyTrashConfirmButton"_s);
    // Cancel is the default button, so pressing Return at once does not delete anything.
    question->setDefaultButton(question->addButton(u"キャンセル"_s, QMessageBox::RejectRole));
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The answer comes later, when the workspace may be gone; the guarded pointer then reads as
    // null and the handler stops.
    QPointer<BrowserWorkspaceModel> workspace = m_workspace.get();
    // Any other end (the cancel button, Escape, the window closing the sheet) still lists the Trash again.
    connect(question, &QDialog::finished, this, [workspace, question, empty] {
        if (!workspace)
            return;
        if (question->clickedButton() == empty)
            QCoro::Task<> task = workspace->itemCommands().emptyTrash();
        else
            QCoro::Task<> task = workspace->itemCommands().reloadTabsShowingTrash();
    });
    window->sheets()->present(question);
}

// A second request closes the list that is open instead of showing another. A new list is bound to
// the file operation manager and watched by eventFilter() before it is presented, so its first
// show event is seen.
void SorvandelApp::toggleOperationList() {
    if (m_operationList) {
        m_operationList->close();
        return;
    }
    BrowserWindow* window = browserWindow();
    if (!window)
        return;
    auto* list = new FileOperationManagerView;
    list->bind(&m_workspace->transfers().fileOperationManager());
    list->installEventFilter(this);
    m_operationList = list;
    window->sheets()->present(list);
}

// Watches the operation list and the progress window for being shown and moves them apart. It only
// observes: the event is passed on to the base class and is not consumed.
bool SorvandelApp::eventFilter(QObject* watched, QEvent* event) {
    // Once placed by its presenter or registry, before the window manager maps it; and again once the
    // manager has framed it, since a window placed by a frame not yet known can stand with its title bar
    // off the screen, for good.
    if (event->type() == QEvent::Show &&
        (watched == m_operationList ||
         watched == m_windows->window(AppWindowIdentifiers::fileTransferProgress))) {
        keepOperationWindowsApart();
        // The second placement runs later, so it holds a guarded pointer to this object instead of
        // relying on it still being there.
        WindowPlacement::whenFramed(*static_cast<QWidget*>(watched), u"apart"_s,
                                    [self = QPointer<SorvandelApp>(this)] {
                                        if (self)
                                            self->keepOperationWindowsApart();
                                    });
    }
    return QObject::eventFilter(watched, event);
}

// Acts only when both windows are visible and the browser window and its screen are known, so the
// first of the two to appear stays where it is until the other is shown.
void SorvandelApp::keepOperationWindowsApart() {
    QWidget* progress = m_windows->window(AppWindowIdentifiers::fileTransferProgress);
    BrowserWindow* browser = browserWindow();
    if (!m_operationList || !m_operationList->isVisible() || !progress || !progress->isVisible() || !browser)
        return;
    const QScreen* screen = browser->screen();
    if (!screen)
        return;
    // Sizes include the window frames, matching move(), which positions a top-level window by its
    // frame. The pair is placed from the browser window's centre within the usable area of that
    // window's screen.
    const auto [list, window] =
        WindowPlacement::apart(m_operationList->frameGeometry().size(), progress->frameGeometry().size(),
                               browser->frameGeometry().center(), screen->availableGeometry());
    m_operationList->move(list.topLeft());
    progress->move(window.topLeft());
}

void SorvandelApp::openSelectedDirectoriesInNewWindows() {
    const QStringList folders = m_workspace->selectedDirectoryURLs();
    if (folders.isEmpty())
        return;
    // The folders are copied into the lambda, so a selection changed while the question is open
    // does not alter what is opened.
    const auto openAll = [folders] {
        for (const QString& folder : folders)
            SorvandelNewWindowLauncher::open(folder);
    };
    BrowserWindow* window = browserWindow();
    // A count equal to the threshold still opens without a question; one more asks. Without a
    // window to carry the question, the folders open directly.
    if (folders.size() <= SorvandelNewWindowLauncher::confirmationThreshold || !window) {
        openAll();
        return;
    }
    auto* question = new QMessageBox(
        QMessageBox::Question, u"%1個のフォルダを新規ウィンドウで開きますか？"_s.arg(folders.size()),
        u"フォルダごとに新しいウィンドウが開きます。"_s, QMessageBox::NoButton, window);
    question->setObjectName(u"openInNewWindowsConfirmation"_s);
    QPushButton* open = question->addButton(u"開く"_s, QMessageBox::AcceptRole);
    open->setObjectName(u"openInNewWindowsConfirmButton"_s);
    question->setDefaultButton(question->addButton(u"キャンセル"_s, QMessageBox::RejectRole));
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Only the open button has an effect, so buttonClicked is enough here; other ways of closing
    // the question need no follow-up.
    connect(question, &QMessageBox::buttonClicked, this, [open, openAll](QAbstractButton* clicked) {
        if (clicked == open)
            openAll();
    });
    window->sheets()->present(question);
}

void SorvandelApp::calculateSelectionSizes() {
    // The window opens even when there is nothing to measure: it then says so.
    m_workspace->openCommands().requestDirectorySizeCalculation();
    m_windows->open(AppWindowIdentifiers::directorySizeCalculation);
}

// Collects the settings window's reset callbacks. Each one tests its target when it runs, so an
// absent workspace or width store makes that reset do nothing.
ResetActions SorvandelApp::resetActions() {
    ResetActions actions;
    actions.onResetAll = [this] { resetAll(); };
    actions.onResetIconZoom = [this] {
        if (m_workspace)
            m_workspace->resetAllIconZoomScales();
    };
    actions.onResetDirectoryViewModes = [this] {
        if (m_workspace)
            m_workspace->resetAllDirectoryViewModes();
    };
    actions.onResetColumnWidths = [this] {
        if (m_columnWidths)
            m_columnWidths->resetAllWidths();
    };
    actions.onResetListColumnConfiguration = [this] {
        if (m_workspace)
            m_workspace->listColumns().resetAll();
    };
    return actions;
}

// Returns preferences, sidebar, closed tabs, list columns and the saved session to their initial
// state. It also works before buildWindows(), when the workspace steps are skipped.
void SorvandelApp::resetAll() {
    m_preferences->resetToDefaults();
    m_sidebar->clearFavorites();
    m_sidebar->restoreFrequentlyUsedLocations();
    // Read by buildWindows(), so a workspace made after the reset does not save its session
    // either.
    m_sessionPersistenceEnabled = false;
    if (m_workspace) {
        // The running workspace would otherwise write the session back on its next change.
        m_workspace->session().switchOffPersistence();
        m_workspace->browserTabs().clearClosedTabs();
        m_workspace->listColumns().resetAll();
    }
    // Removed last, once the running workspace has stopped saving; otherwise a later save could
    // put the entry back.
    m_configuration.preferencesDefaults->remove(sessionKey());
}

} // namespace sorvandel
