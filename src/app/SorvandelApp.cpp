#include "app/SorvandelApp.h"

#include "app/AppWindowIdentifiers.h"
#include "app/FullDiskAccessChecker.h"
#include "app/MenuController.h"
#include "app/SoftwareUpdater.h"
#include "app/SoftwareUpdaterModel.h"
#include "app/WindowRegistry.h"
#include "browser/BrowserTab.h"
#include "files/DirectoryService.h"
#include "files/RecursiveFileSearchService.h"
#include "platform/DefaultsStore.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"
#include "preferences/AppDiagnostics.h"
#include "preferences/AppPreferences.h"
#include "preferences/FileColumnWidthPreferencesStore.h"
#include "window/BrowserPaneView.h"
#include "window/BrowserWindow.h"
#include "window/BrowserWindowView.h"
#include "window/ContentView.h"
#include "window/SheetPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QMenuBar>
#include <QMessageBox>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace sorvandel {

SorvandelApp::SorvandelApp(const LaunchConfiguration& configuration, QObject* parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_preferences(std::make_unique<AppPreferences>(*configuration.preferencesDefaults))
    , m_windows(std::make_unique<WindowRegistry>())
    , m_sessionPersistenceEnabled(configuration.sessionPersistenceEnabled) {}

SorvandelApp::~SorvandelApp() {
    // The window's views hold the tab: close them first so the tab ends here, on the main thread.
    delete m_window.data();
}

void SorvandelApp::buildWindows() {
    if (m_columnWidths)
        return;
    m_columnWidths = std::make_unique<FileColumnWidthPreferencesStore>(*m_configuration.preferencesDefaults);
    m_updater = std::make_unique<SoftwareUpdaterModel>(
        std::make_unique<SoftwareUpdater>(SoftwareUpdater::configuredFeedURL(), DefaultsStore::standard(),
                                          AppDiagnostics::bundleVersion(), AppDiagnostics::bundleBuild()),
        m_configuration.softwareUpdatesEnabled);
    m_tab = makeTab(m_configuration.initialURL);
    connect(m_tab.get(), &BrowserTab::changed, this, [this] { tabChanged(); });
    connect(&m_tab->browser(), &BrowserModel::changed, this, [this] { tabChanged(); });
    connect(m_preferences.get(), &AppPreferences::showsHiddenFilesChanged, this, [this](bool shows) {
        BrowserModel& browser = m_tab->browser();
        browser.setShowsHiddenFiles(shows);
        browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
    });

    m_windows->declare(AppWindowIdentifiers::mainWindow(), [this] { return makeBrowserWindow(); });
    m_windows->declare(AppWindowIdentifiers::workspaceSettingsWindow(), {});
    m_windows->declare(AppWindowIdentifiers::fileTransferProgressWindow(), {});
    m_windows->declare(AppWindowIdentifiers::directorySizeCalculationWindow(), {});
    m_windows->declare(AppWindowIdentifiers::settingsWindow(), [this] { return makeSettingsWindow(); });
    m_windows->open(AppWindowIdentifiers::main);
    probeFullDiskAccess();
}

void SorvandelApp::probeFullDiskAccess() {
    if (!FullDiskAccessChecker::shouldProbeAccess(processEnvironment()))
        return;
    // Off the main thread: the window never waits on the disk.
    const QStringList folders{Trash::homeTrashPath(), QDir::homePath()};
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        BrowserWindow* window = browserWindow();
        if (!watcher->result() || !window)
            return;
        auto* alert = new QMessageBox(QMessageBox::Warning, FullDiskAccessChecker::alertTitle,
                                      FullDiskAccessChecker::alertMessage, QMessageBox::NoButton);
        alert->setObjectName(u"fullDiskAccessAlert"_s);
        alert->addButton(u"後で"_s, QMessageBox::RejectRole);
        window->sheets()->present(alert);
    });
    watcher->setFuture(QtConcurrent::run(
        ThreadPools::utility(), [folders] { return FullDiskAccessChecker::accessIsRefused(folders); }));
}

MenuController* SorvandelApp::menus() const {
    return m_menus;
}

BrowserWindow* SorvandelApp::browserWindow() const {
    return qobject_cast<BrowserWindow*>(m_windows->window(AppWindowIdentifiers::main));
}

BrowserWindow* SorvandelApp::makeBrowserWindow() {
    ContentView::Callbacks callbacks;
    callbacks.commitSplitFraction = [this](double fraction) {
        BrowserPaneLayout layout = m_paneLayout;
        layout.splitFraction = fraction;
        setPaneLayout(layout);
    };
    callbacks.activatePane = [this](const BrowserPaneID& paneID) { activatePane(paneID); };
    callbacks.setUpPane = [this](BrowserPaneView* pane) { setUpPane(pane); };
    auto* content = new ContentView(std::move(callbacks));
    auto* window = new BrowserWindow(content);
    m_window = window;
    content->setPaneLayout(m_paneLayout);
    m_menus = new MenuController(window->menuBar(), *m_preferences, menuCommands(), window);
    connect(m_updater.get(), &SoftwareUpdaterModel::changed, m_menus, [this] { refreshMenus(); });
    refreshMenus();
    window->setFolder(m_tab->browser().currentURL());
    return window;
}

SettingsView* SorvandelApp::makeSettingsWindow() {
    SettingsViewInputs inputs;
    inputs.preferences = m_preferences.get();
    inputs.updater = m_updater.get();
    inputs.resets = resetActions();
    return new SettingsView(std::move(inputs));
}

std::shared_ptr<BrowserTab> SorvandelApp::makeTab(const QString& folder) {
    AppPreferences* preferences = m_preferences.get();
    auto browser = std::make_unique<BrowserModel>(
        folder, std::make_shared<DirectoryService>(), preferences->showsHiddenFiles(),
        preferences->showsDSStoreFiles(), true, true, nullptr,
        [preferences] { return preferences->officeFileOpeningMode(); });
    return std::make_shared<BrowserTab>(
        QUuid::createUuid(), std::move(browser), BrowserViewMode::list, preferences->fileSortOption(),
        preferences->sortsAscending(), false, DetailedSearchCriteria{}, std::nullopt,
        ListViewColumnConfiguration{preferences->visibleColumns(),
                                    preferences->listColumnWidthsAtEighteenPoints()},
        std::make_shared<RecursiveFileSearchService>());
}

void SorvandelApp::setUpPane(BrowserPaneView* pane) {
    const BrowserPaneID paneID = pane->paneID();
    PaneCommands commands;
    commands.activatePane = [this, paneID] { activatePane(paneID); };
    commands.activateOtherPane = [this] {
        if (m_paneLayout.visiblePanes.size() < 2)
            return;
        activatePane(m_paneLayout.activePaneID == BrowserPaneID::primary() ? BrowserPaneID::secondary()
                                                                           : BrowserPaneID::primary());
    };
    commands.selectAllItems = [this, paneID] {
        BrowserWindowView* view = paneView(paneID);
        if (!view)
            return;
        QSet<QString> all;
        for (const FileItem& item : view->filteredItems())
            all.insert(item.url);
        m_tab->setSelectedURLs(all);
    };
    auto* view = new BrowserWindowView(pane, *m_preferences, std::move(commands), {},
                                       [this] { return m_window && m_window->sheets()->isBusy(); });
    m_paneViews.append(view);
    view->setTab(m_tab);
    updatePaneStates();
}

BrowserWindowView* SorvandelApp::paneView(const BrowserPaneID& paneID) const {
    for (const QPointer<BrowserWindowView>& view : m_paneViews) {
        if (view && view->paneID() == paneID)
            return view;
    }
    return nullptr;
}

void SorvandelApp::activatePane(const BrowserPaneID& paneID) {
    if (m_paneLayout.activePaneID == paneID || !m_paneLayout.visiblePanes.contains(paneID))
        return;
    BrowserPaneLayout layout = m_paneLayout;
    layout.activePaneID = paneID;
    setPaneLayout(layout);
}

void SorvandelApp::updatePaneStates() {
    m_paneViews.removeIf([](const QPointer<BrowserWindowView>& view) { return view.isNull(); });
    for (BrowserWindowView* view : std::as_const(m_paneViews)) {
        PaneState state;
        state.isActive = m_paneLayout.activePaneID == view->paneID();
        state.visiblePaneCount = int(m_paneLayout.visiblePanes.size());
        view->setState(state);
    }
}

void SorvandelApp::tabChanged() {
    if (BrowserWindow* window = browserWindow())
        window->setFolder(m_tab->browser().currentURL());
    refreshMenus();
}

MenuCommands SorvandelApp::menuCommands() {
    MenuCommands commands;
    commands.quit = [] { QApplication::quit(); };
    commands.showSettings = [this] { m_windows->open(AppWindowIdentifiers::settings); };
    commands.checkForUpdates = [this] { m_updater->checkForUpdates(); };
    commands.goBack = [this] { m_tab->browser().goBack(); };
    commands.goForward = [this] { m_tab->browser().goForward(); };
    commands.goUp = [this] { BrowserWindowView::navigateListToParent(m_tab); };
    commands.setSortOption = [this](FileSortOption option) { m_tab->setSortOption(option); };
    commands.setSortsAscending = [this](bool ascending) { m_tab->setSortsAscending(ascending); };
    return commands;
}

void SorvandelApp::refreshMenus() {
    if (!m_menus)
        return;
    MenuState state;
    state.canCheckForUpdates = m_updater->canCheckForUpdates();
    if (m_tab) {
        const BrowserModel& browser = m_tab->browser();
        state.selectionCount = int(m_tab->selectedURLs().size());
        state.sortOption = m_tab->sortOption();
        state.sortsAscending = m_tab->sortsAscending();
        state.canGoBack = !browser.backStack().isEmpty();
        state.canGoForward = !browser.forwardStack().isEmpty();
        state.canGoUp = browser.canGoUp();
        state.isLoading = browser.isLoading();
    }
    m_menus->setState(state);
}

void SorvandelApp::setPaneLayout(const BrowserPaneLayout& layout) {
    m_paneLayout = layout;
    if (BrowserWindow* window = browserWindow())
        window->content()->setPaneLayout(layout);
    updatePaneStates();
}

ResetActions SorvandelApp::resetActions() {
    ResetActions actions;
    actions.onResetAll = [this] { resetAll(); };
    actions.onResetColumnWidths = [this] {
        if (m_columnWidths)
            m_columnWidths->resetAllWidths();
    };
    return actions;
}

void SorvandelApp::resetAll() {
    m_preferences->resetToDefaults();
    m_sessionPersistenceEnabled = false;
    m_configuration.preferencesDefaults->remove(sessionKey());
}

} // namespace sorvandel
