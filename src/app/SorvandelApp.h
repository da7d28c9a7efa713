#pragma once

#include "app/LaunchConfiguration.h"
#include "app/SettingsView.h"
#include "preferences/BrowserPaneLayout.h"
#include "window/ContentView.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace sorvandel {

class AppPreferences;
class BrowserPaneView;
class BrowserWindow;
class BrowserWindowBars;
class BrowserPaneController;
class BrowserCommandDispatcher;
class BrowserWorkspaceModel;
class FeatureSheets;
class FileOperationManagerView;
struct PaneState;
struct BrowserCommandState;
class MenuController;
struct MenuCommands;
struct BrowserCommandTarget;
class FileColumnWidthPreferencesStore;
class GioShareMounter;
class SessionFileReferenceResolver;
class SidebarModel;
class FileTransferProgressWindowPresenter;
class SoftwareUpdaterModel;
class VolumeSource;
class WindowRegistry;

// The application object: the per-process models, created in start-up order, and the windows by
// identifier. Construction creates the settings object on the configuration's defaults; buildWindows()
// creates the rest the first time and opens the browser window. Nothing is written at quit. It fills the
// browser window's panes (their bars, sidebars and views) as the window's content arranges them.
// Main thread.
class SorvandelApp final : public QObject, private ContentView::Factory {
    Q_OBJECT
public:
    static QString sessionKey() { return QStringLiteral("BrowserSession.v1"); }

    explicit SorvandelApp(const LaunchConfiguration& configuration, QObject* parent = nullptr);
    ~SorvandelApp() override;

    // Creates the column-width store and the updater, declares the windows and opens "main" (once).
    void buildWindows();

    const LaunchConfiguration& configuration() const { return m_configuration; }
    AppPreferences& preferences() const { return *m_preferences; }
    SidebarModel& sidebar() const { return *m_sidebar; }
    FileColumnWidthPreferencesStore* columnWidthPreferences() const { return m_columnWidths.get(); }
    SoftwareUpdaterModel* updater() const { return m_updater.get(); }
    WindowRegistry& windows() const { return *m_windows; }
    BrowserWindow* browserWindow() const;
    MenuController* menus() const;
    ResetActions resetActions();
    // The workspace, once the windows are built.
    BrowserWorkspaceModel* workspace() const { return m_workspace.get(); }
    // Asks in the window whether to empty the Trash and empties it on confirmation; a cancel empties
    // nothing and lists the tabs showing the Trash again.
    void confirmAndEmptyTrash();
    // Shows the queue's operation list as a sheet of the browser window, or closes it when shown.
    void toggleOperationList();
    // One new process per selected folder; more than SorvandelNewWindowLauncher::confirmationThreshold
    // folders are asked about first.
    void openSelectedDirectoriesInNewWindows();
    void calculateSelectionSizes();
    // The view of a visible pane, else nullptr.
    BrowserPaneController* paneController(const BrowserPaneID& paneID) const;
    // The browser window's command dispatcher.
    BrowserCommandDispatcher& dispatcher();

    // Whether this process still writes its session (switched off for good by the full reset).
    bool sessionPersistenceEnabled() const { return m_sessionPersistenceEnabled; }

protected:
    // Watches the operation list and the progress window show (keepOperationWindowsApart).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The operation list and the progress window, when both are shown, side by side over the browser
    // window rather than one over the other (WindowPlacement::apart); a window shown alone stays where
    // it opened.
    void keepOperationWindowsApart();
    BrowserWindow* makeBrowserWindow();
    SettingsView* makeSettingsWindow();
    void resetAll();
    void setUpPane(BrowserPaneView* pane) override;
    QWidget* makeSharedSidebar() override;
    // The sidebar beside a pane (hosted by it), or the shared one beside two stacked panes (none).
    QWidget* makeSidebar(const std::optional<BrowserPaneID>& hostPane);
    void probeFullDiskAccess();
    // Tells the user when the settings database could not be opened and nothing of this run is saved.
    void warnOfUnsavedSettings();
    QList<BrowserPaneController*> paneViews();
    // The pane's state over the commands' state, which the caller takes once for every pane.
    PaneState paneState(const BrowserPaneID& paneID, const BrowserCommandState& commands) const;
    // Brings the window in step with the workspace: panes, their tabs, the active pane, title, menus.
    void workspaceChanged();
    MenuCommands menuCommands();
    // What the command table's rows act on: the workspace and this window's questions and windows.
    BrowserCommandTarget commandTarget();
    void refreshMenus();

    LaunchConfiguration m_configuration;
    std::unique_ptr<AppPreferences> m_preferences;
    // The sidebar model and what it reads the volumes and mounts the shares with.
    std::unique_ptr<VolumeSource> m_volumes;
    std::unique_ptr<GioShareMounter> m_shareMounter;
    std::shared_ptr<SessionFileReferenceResolver> m_sidebarResolver;
    std::unique_ptr<SidebarModel> m_sidebar;
    // The workspace side of a volume's loss and return resolves tab locations with its own resolver.
    std::unique_ptr<SessionFileReferenceResolver> m_volumeRecoveryResolver;
    std::unique_ptr<BrowserWorkspaceModel> m_workspace;
    // The window's one way to its commands, made with the first window; the windows' views keep a
    // reference to it, so it outlives them.
    std::unique_ptr<BrowserCommandDispatcher> m_dispatcher;
    std::unique_ptr<FileColumnWidthPreferencesStore> m_columnWidths;
    std::unique_ptr<SoftwareUpdaterModel> m_updater;
    std::unique_ptr<WindowRegistry> m_windows;
    bool m_sessionPersistenceEnabled;
    QPointer<BrowserWindow> m_window;
    QPointer<MenuController> m_menus;
    QPointer<FileTransferProgressWindowPresenter> m_progressPresenter;
    QPointer<BrowserWindowBars> m_bars;
    QPointer<FeatureSheets> m_featureSheets;
    QPointer<FileOperationManagerView> m_operationList;
    QList<QPointer<BrowserPaneController>> m_paneViews;
};

} // namespace sorvandel
