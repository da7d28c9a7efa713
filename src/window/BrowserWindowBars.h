#pragma once

#include "window/BrowserToolbar.h"

#include <QObject>
#include <QPointer>

namespace sorvandel {

class AppPreferences;
class BrowserWindow;
class FileOperationManager;
class PaneBars;
class BrowserPaneController;
class BrowserWorkspaceModel;
class DefaultsStore;

// Binds the browser window's bars to the workspace: the toolbar shows and acts on the active pane's
// selected tab and is brought up to date on every workspace relay and settings change (its primary
// group is rebuilt when the active pane or the stored toolbar items change); each pane attached gets
// its address bar and status bar, bound to the pane's selected tab. It answers the workspace's focus
// requests (the path field of every pane, the search field of the pane named). What the bars ask of the
// application (another window, the operation list) they report through signals. Main thread only; lives
// as long as the window (a child of it).
class BrowserWindowBars final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Where the preview-pane switch is kept; default the standard defaults.
        DefaultsStore* standardDefaults = nullptr;
        // The workspace's operation queue, when it has one; it outlives the bars.
        FileOperationManager* operationManager = nullptr;
        // The startup volume's name for the breadcrumb's first chip.
        QString rootVolumeDisplayName = QStringLiteral("/");
        // What the command table rows of the toolbar and the address bars act on; its workspace is the
        // bars' own. Hooks left unset make their commands do nothing (emptying the Trash asks first
        // through its hook, the organise menu's sheets open through theirs).
        BrowserCommandTarget commandTarget;
    };

    static QString showsPreviewPaneKey() { return QStringLiteral("BrowserWindow.showsPreviewPane"); }
    // The preview-pane switch that both panes share (on when never set), and turning it over.
    static bool showsPreviewPane(const DefaultsStore& defaults);
    static void toggleShowsPreviewPane(DefaultsStore& defaults);

    BrowserWindowBars(BrowserWindow* window, BrowserWorkspaceModel& workspace, AppPreferences& preferences,
                      Environment environment);

    // Brings the toolbar and every pane's bars in step with the workspace now.
    void refresh();

    // Gives the pane its address bar and status bar (once per pane view).
    void attach(BrowserPaneController* view);
    // The bars of a visible pane, else nullptr.
    PaneBars* paneBars(const BrowserPaneID& paneID) const;

    BrowserWorkspaceModel& workspace() const { return m_workspace; }
    AppPreferences& preferences() const { return m_preferences; }
    const Environment& environment() const { return m_environment; }
    FileOperationManager* operationManager() const { return m_environment.operationManager; }

    // The toolbar's state for the workspace as it is.
    ToolbarState toolbarState() const;

Q_SIGNALS:
    // Open the application window with the identifier (AppWindowIdentifiers: the transfer progress from
    // a status bar).
    void windowRequested(const QString& identifier);

private:
    QList<PaneBars*> allPaneBars() const;

    QPointer<BrowserWindow> m_window;
    BrowserWorkspaceModel& m_workspace;
    AppPreferences& m_preferences;
    Environment m_environment;
    QList<QPointer<PaneBars>> m_panes;
};

} // namespace sorvandel
