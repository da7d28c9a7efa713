#include "app/SorvandelApp.h"

#include "app/AppWindowIdentifiers.h"
#include "app/FullDiskAccessChecker.h"
#include "app/MenuController.h"
#include "app/SoftwareUpdater.h"
#include "app/SoftwareUpdaterModel.h"
#include "app/WindowRegistry.h"
#include "platform/DefaultsStore.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"
#include "preferences/AppDiagnostics.h"
#include "preferences/AppPreferences.h"
#include "preferences/FileColumnWidthPreferencesStore.h"
#include "window/BrowserKeyboardShortcutMonitor.h"
#include "window/BrowserPaneView.h"
#include "window/BrowserWindow.h"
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

SorvandelApp::~SorvandelApp() = default;

void SorvandelApp::buildWindows() {
    if (m_columnWidths)
        return;
    m_columnWidths = std::make_unique<FileColumnWidthPreferencesStore>(*m_configuration.preferencesDefaults);
    m_updater = std::make_unique<SoftwareUpdaterModel>(
        std::make_unique<SoftwareUpdater>(SoftwareUpdater::configuredFeedURL(), DefaultsStore::standard(),
                                          AppDiagnostics::bundleVersion(), AppDiagnostics::bundleBuild()),
        m_configuration.softwareUpdatesEnabled);

    m_windows->declare(AppWindowIdentifiers::mainWindow(), [this] { return makeBrowserWindow(); });
    m_windows->declare(AppWindowIdentifiers::workspaceSettingsWindow(), {});
    m_windows->declare(AppWindowIdentifiers::fileTransferProgressWindow(), {});
    m_windows->declare(AppWindowIdentifiers::directorySizeCalculationWindow(), {});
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
    callbacks.activatePane = [this](const BrowserPaneID& paneID) {
        if (m_paneLayout.activePaneID == paneID || !m_paneLayout.visiblePanes.contains(paneID))
            return;
        BrowserPaneLayout layout = m_paneLayout;
        layout.activePaneID = paneID;
        setPaneLayout(layout);
    };
    callbacks.setUpPane = [this](BrowserPaneView* pane) { setUpPane(pane); };
    auto* content = new ContentView(std::move(callbacks));
    auto* window = new BrowserWindow(content);
    m_window = window;
    content->setPaneLayout(m_paneLayout);
    m_menus = new MenuController(window->menuBar(), *m_preferences, menuCommands(), window);
    connect(m_updater.get(), &SoftwareUpdaterModel::changed, m_menus, [this] { refreshMenus(); });
    refreshMenus();
    window->setFolder(m_configuration.initialURL);
    return window;
}

void SorvandelApp::setUpPane(BrowserPaneView* pane) {
    auto* monitor =
        new BrowserKeyboardShortcutMonitor(pane, [this] { return m_window && m_window->sheets()->isBusy(); });
    m_monitors.append(monitor);
    updateMonitor(monitor, pane->paneID());
}

void SorvandelApp::updateMonitor(BrowserKeyboardShortcutMonitor* monitor, const BrowserPaneID& paneID) {
    KeyMonitorInputs inputs;
    inputs.isActive = m_paneLayout.activePaneID == paneID;
    inputs.renameShortcutChoice = m_preferences->shortcutChoice(ShortcutAction::rename);
    inputs.canSwitchPane = m_paneLayout.visiblePanes.size() > 1;
    inputs.onSwitchPane = [this] {
        BrowserPaneLayout layout = m_paneLayout;
        layout.activePaneID = layout.activePaneID == BrowserPaneID::primary() ? BrowserPaneID::secondary()
                                                                              : BrowserPaneID::primary();
        setPaneLayout(layout);
    };
    monitor->setInputs(std::move(inputs));
}

MenuCommands SorvandelApp::menuCommands() {
    MenuCommands commands;
    commands.quit = [] { QApplication::quit(); };
    commands.checkForUpdates = [this] { m_updater->checkForUpdates(); };
    return commands;
}

void SorvandelApp::refreshMenus() {
    if (!m_menus)
        return;
    MenuState state;
    state.canCheckForUpdates = m_updater->canCheckForUpdates();
    m_menus->setState(state);
}

void SorvandelApp::setPaneLayout(const BrowserPaneLayout& layout) {
    m_paneLayout = layout;
    if (BrowserWindow* window = browserWindow())
        window->content()->setPaneLayout(layout);
    m_monitors.removeIf([](const QPointer<BrowserKeyboardShortcutMonitor>& m) { return m.isNull(); });
    for (BrowserKeyboardShortcutMonitor* monitor : std::as_const(m_monitors)) {
        if (auto* pane = qobject_cast<BrowserPaneView*>(monitor->parent()))
            updateMonitor(monitor, pane->paneID());
    }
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
