#pragma once

#include "browser/BrowserCommandDispatcher.h"
#include "cloud/OneDriveFolderColor.h"
#include "preferences/BrowserPaneLayout.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/FileSortOption.h"
#include "preferences/ToolbarAction.h"
#include "window/BrowserCommandActions.h"

#include <QButtonGroup>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QUuid>
#include <QWidget>
#include <optional>

class QHBoxLayout;

namespace sorvandel {

// One saved workspace as the toolbar's picker shows it.
struct ToolbarWorkspaceChoice {
    QUuid id;
    QString name;

    friend bool operator==(const ToolbarWorkspaceChoice&, const ToolbarWorkspaceChoice&) = default;
};

// What the toolbar shows, read from the active pane's tab, its browser, the workspace and the settings.
struct ToolbarState {
    // What the command table's enabled tests read.
    BrowserCommandState commands;
    QList<ToolbarAction> items; // the settings' toolbar items in their stored order
    QList<ToolbarWorkspaceChoice> workspaces;
    std::optional<QUuid> activeWorkspaceID;
    bool showsTwoPanes = false;
    bool selectionInOneDrive = false;
    bool usesOneDriveSignIn = false;
    bool canEditOneDriveColors = false;
    BrowserViewMode viewMode = BrowserViewMode::list;
    FileSortOption sortOption = FileSortOption::name;
    bool sortsAscending = true;
    bool showsPreviewPane = true;

    friend bool operator==(const ToolbarState&, const ToolbarState&) = default;
};

// The OneDrive colour submenu of the organise menu, from the state alone: beyond its row, its colours
// need the sign-in setting, folders whose colours can be edited and an idle workspace.
struct ToolbarEnables {
    bool oneDriveColors = false;
    // The colour submenu replaces "タグを編集…" while a selected item is in OneDrive.
    bool showsOneDriveColors = false;

    friend bool operator==(const ToolbarEnables&, const ToolbarEnables&) = default;
};

namespace ToolbarRules {
ToolbarEnables enables(const ToolbarState& state);
// The primary group's controls: the workspace control first, always, then the stored items in order
// without any further workspace entry.
QList<ToolbarAction> primaryControls(const QList<ToolbarAction>& items);
} // namespace ToolbarRules

// The window toolbar's content for the active pane: the navigation group at the leading edge (back,
// forward, up, reload and, in the Trash, empty Trash) and the primary group at the trailing edge. The
// primary group is rebuilt when the stored items or the saved workspaces change; otherwise setState()
// only updates labels, checks and enabled states. The controls of command table rows (navigation, new
// folder and file, trash, the view-mode and workspace pickers, the sort choices) run their rows through
// the window's dispatcher under the toolbar's rules; the popup menus' items of rows that take no argument
// and are worded as their rows (the pane-layout menu's, the organise menu's, the display menu's hidden-files
// switch) are the window's shared actions, which follow the shared state and run through the same
// dispatcher. Without the shared actions the command controls stay off and the menus hold no such items.
// The two controls that are no rows ask for what they show through signals. Main thread only.
class BrowserToolbar final : public QWidget {
    Q_OBJECT
public:
    // `commands` (and its dispatcher) outlive the toolbar.
    explicit BrowserToolbar(BrowserCommandActions* commands = nullptr, QWidget* parent = nullptr);

    void setState(const ToolbarState& state);
    const ToolbarState& state() const { return m_state; }

    // The organise menu as it would open now (tests).
    QMenu* organizeMenu() const { return m_organizeMenu; }
    // The buttons, segments and menu items (the organise menu's as last built) of command table rows,
    // with their commands; the OneDrive colour submenu, which needs more than its row, and the display
    // menu's sort choices, which take an argument, aside.
    QList<std::pair<QObject*, BrowserCommand>> commandControls() const;

Q_SIGNALS:
    // The file-operations button: show the operation list, or close it when it is shown.
    void fileOperationsRequested();
    // The workspace control's settings button.
    void workspaceSettingsRequested();

private:
    void rebuildPrimary();
    void addPrimaryControl(ToolbarAction action);
    void rebuildWorkspacePicker();
    void rebuildOrganizeMenu();
    QMenu* makeDisplayOptionsMenu(QWidget* parent);
    // A button of a command table row: its title is the tooltip, its enabled test the row's.
    QToolButton* commandButton(BrowserCommand command, const QString& symbol, const QString& name,
                               QWidget* parent);
    // Adds the row's shared action to the menu (nothing without the shared actions).
    void addShared(QMenu& menu, BrowserCommand command);
    bool commandEnabled(BrowserCommand command) const;
    // Runs a row under the toolbar's rules with its argument.
    void runCommand(BrowserCommand command, decltype(CommandContext::argument) argument = {}) const;
    void refresh();

    BrowserCommandActions* m_shared;
    BrowserCommandDispatcher* m_dispatcher;
    ToolbarState m_state;
    std::optional<QList<ToolbarAction>> m_builtItems;
    QList<ToolbarWorkspaceChoice> m_builtWorkspaces;
    QHBoxLayout* m_primaryLayout;
    QWidget* m_primary = nullptr;
    QToolButton* m_emptyTrash;
    // The buttons of command table rows (the navigation group's and the primary group's).
    QList<std::pair<QPointer<QToolButton>, BrowserCommand>> m_commandButtons;
    // The shared actions the popup menus hold, with the menu that holds each.
    struct SharedItem {
        QPointer<QMenu> menu;
        QAction* action;
        BrowserCommand command;
    };
    QList<SharedItem> m_sharedItems;
    QPointer<QWidget> m_workspacePicker;
    QPointer<QButtonGroup> m_workspaceButtons;
    QPointer<QToolButton> m_fileOperations;
    QPointer<QToolButton> m_paneLayout;
    QPointer<QButtonGroup> m_viewModeButtons;
    QPointer<QMenu> m_organizeMenu;
    QPointer<QMenu> m_displayMenu;
    QHash<QString, QAction*> m_displayActions;
};

} // namespace sorvandel
