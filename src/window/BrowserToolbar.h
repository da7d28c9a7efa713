#pragma once

#include "browser/BrowserCommandDispatcher.h"
#include "cloud/OneDriveFolderColor.h"
#include "files/FileItem.h"
#include "preferences/BrowserPaneLayout.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/FileSortOption.h"
#include "preferences/ToolbarAction.h"

#include <QButtonGroup>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QUuid>
#include <QWidget>
#include <functional>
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
    bool showsHiddenFiles = false;
    bool showsPreviewPane = true;

    friend bool operator==(const ToolbarState&, const ToolbarState&) = default;
};

// What the toolbar's controls do beyond the command table's rows, which they run through the window's
// dispatcher. An unset command leaves its control disabled.
struct ToolbarCommands {
    std::function<void()> toggleFileOperations;
    std::function<void()> openWorkspaceSettings;
    // The selected items the OneDrive colour submenu marks; read when the menu opens.
    std::function<QList<FileItem>()> selectedItems;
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
// folder and file, trash, the pane-layout menu, the view-mode and workspace pickers, the organise and
// display menus) run their rows through the window's dispatcher under the toolbar's rules; without a
// dispatcher they stay off. Main thread only.
class BrowserToolbar final : public QWidget {
    Q_OBJECT
public:
    // `dispatcher` outlives the toolbar.
    explicit BrowserToolbar(BrowserCommandDispatcher* dispatcher = nullptr, QWidget* parent = nullptr);

    void setState(const ToolbarState& state);
    void setCommands(ToolbarCommands commands);
    const ToolbarState& state() const { return m_state; }

    // The organise menu as it would open now (tests).
    QMenu* organizeMenu() const { return m_organizeMenu; }
    // The buttons, segments and menu items (the organise menu's as last built) of command table rows,
    // with their commands; the OneDrive colour submenu, which needs more than its row, aside.
    QList<std::pair<QObject*, BrowserCommand>> commandControls() const;

private:
    void rebuildPrimary();
    void addPrimaryControl(ToolbarAction action);
    void rebuildWorkspacePicker();
    void rebuildOrganizeMenu();
    QMenu* makeDisplayOptionsMenu(QWidget* parent);
    // A button of a command table row: its title is the tooltip, its enabled test the row's.
    QToolButton* commandButton(BrowserCommand command, const QString& symbol, const QString& name,
                               QWidget* parent);
    // A menu item of a command table row, enabled by the row's test as the state is now.
    QAction* commandItem(QMenu& menu, const QString& name, BrowserCommand command);
    bool commandEnabled(BrowserCommand command) const;
    // Runs a row under the toolbar's rules with its argument.
    void runCommand(BrowserCommand command, decltype(CommandContext::argument) argument = {}) const;
    void refresh();
    void run(const std::function<void()>& command) const;

    BrowserCommandDispatcher* m_dispatcher;
    ToolbarState m_state;
    ToolbarCommands m_commands;
    std::optional<QList<ToolbarAction>> m_builtItems;
    QList<ToolbarWorkspaceChoice> m_builtWorkspaces;
    QHBoxLayout* m_primaryLayout;
    QWidget* m_primary = nullptr;
    QToolButton* m_emptyTrash;
    // The buttons of command table rows (the navigation group's and the primary group's).
    QList<std::pair<QPointer<QToolButton>, BrowserCommand>> m_commandButtons;
    // The pane-layout menu's items.
    QList<std::pair<QPointer<QAction>, BrowserCommand>> m_commandItems;
    QList<std::pair<QPointer<QAction>, BrowserCommand>> m_organizeCommandItems;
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
