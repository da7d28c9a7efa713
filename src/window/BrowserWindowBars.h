#pragma once

#include "window/BrowserToolbar.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace sorvandel {

class AppPreferences;
class BrowserWindow;
class BrowserWindowView;
class BrowserWorkspaceModel;
class DefaultsStore;

// Binds the browser window's bars to the workspace: the toolbar shows and acts on the active pane's
// selected tab and is brought up to date on every workspace relay and settings change (its primary
// group is rebuilt when the active pane or the stored toolbar items change). Main thread only; lives
// as long as the window (a child of it).
class BrowserWindowBars final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Opens an application window by identifier ("workspace-settings", …).
        std::function<void(const QString& identifier)> openWindow;
        // Where the preview-pane switch is kept; default the standard defaults.
        DefaultsStore* standardDefaults = nullptr;
    };

    static QString showsPreviewPaneKey() { return QStringLiteral("BrowserWindow.showsPreviewPane"); }

    BrowserWindowBars(BrowserWindow* window, BrowserWorkspaceModel& workspace, AppPreferences& preferences,
                      Environment environment);

    // Brings the toolbar in step with the workspace now.
    void refresh();

    // The toolbar's state for the workspace as it is.
    ToolbarState toolbarState() const;

private:
    ToolbarCommands toolbarCommands();
    bool showsPreviewPane() const;

    QPointer<BrowserWindow> m_window;
    BrowserWorkspaceModel& m_workspace;
    AppPreferences& m_preferences;
    Environment m_environment;
};

} // namespace sorvandel
