#pragma once

#include "browser/BrowserViewMode.h"
#include "cloud/OneDriveFolderColor.h"
#include "files/FileItem.h"
#include "preferences/BrowserPaneLayout.h"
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
    bool canGoBack = false;
    bool canGoForward = false;
    bool canGoUp = false;
    bool isLoading = false;
    bool canEmptyTrash = false;
    QList<ToolbarAction> items; // the settings' toolbar items in their stored order
    QList<ToolbarWorkspaceChoice> workspaces;
    std::optional<QUuid> activeWorkspaceID;
    bool showsTwoPanes = false;
    bool isBusy = false;
    bool canPrepareQueuedFileOperation = true;
    bool operationQueueBusy = false;
    // The selected tab's selection, sorted.
    QStringList selectedPaths;
    bool selectionInOneDrive = false;
    bool usesOneDriveSignIn = false;
    bool canEditOneDriveColors = false;
    bool hasDownloadableCloudSelection = false;
    BrowserViewMode viewMode = BrowserViewMode::list;
    FileSortOption sortOption = FileSortOption::name;
    bool sortsAscending = true;
    bool showsHiddenFiles = false;
    bool showsPreviewPane = true;

    friend bool operator==(const ToolbarState&, const ToolbarState&) = default;
};

// What the toolbar's controls do. Each acts on the active pane's tab; the commands of the organise menu
// that the menu marks as activating make the pane active themselves. An unset command leaves its control
// disabled.
struct ToolbarCommands {
    std::function<void()> goBack, goForward, goUp, reload, emptyTrash;
    std::function<void()> toggleFileOperations;
    std::function<void(const QUuid&)> selectWorkspace;
    std::function<void()> openWorkspaceSettings;
    std::function<void()> showSinglePane;
    std::function<void(BrowserSplitAxis)> showTwoPanes;
    std::function<void()> newFolder, newFile, moveToTrash;
    std::function<void(BrowserViewMode)> setViewMode;
    std::function<void(FileSortOption)> setSortOption;
    std::function<void(bool)> setSortsAscending;
    std::function<void(bool)> setShowsHiddenFiles;
    std::function<void()> batchRename, editTags, downloadCloudItems, createZIP, extractZIP;
    std::function<void(OneDriveFolderColor)> setOneDriveFolderColor;
    // The selected items the OneDrive colour submenu marks; read when the menu opens.
    std::function<QList<FileItem>()> selectedItems;
    std::function<void()> detailedSearch, activityHistory;
    std::function<void(bool)> setShowsPreviewPane;
};

// Which toolbar controls and organise-menu items are enabled, from the state alone.
struct ToolbarEnables {
    bool back = false, forward = false, up = false, reload = false;
    bool newFolder = false, newFile = false, trash = false;
    bool batchRename = false, oneDriveColors = false, editTags = false, download = false;
    bool createZIP = false, extractZIP = false;
    // The colour submenu replaces "タグを編集…" while a selected item is in OneDrive.
    bool showsOneDriveColors = false;

    friend bool operator==(const ToolbarEnables&, const ToolbarEnables&) = default;
};

namespace ToolbarRules {
ToolbarEnables enables(const ToolbarState& state);
// The primary group's controls: the workspace control first, always, then the stored items in order
// without any further workspace entry.
QList<ToolbarAction> primaryControls(const QList<ToolbarAction>& items);
// The path's extension lower-cased is "zip".
bool isZIPPath(const QString& path);
} // namespace ToolbarRules

// The window toolbar's content for the active pane: the navigation group at the leading edge (back,
// forward, up, reload and, in the Trash, empty Trash) and the primary group at the trailing edge. The
// primary group is rebuilt when the stored items or the saved workspaces change; otherwise setState()
// only updates labels, checks and enabled states. Main thread only.
class BrowserToolbar final : public QWidget {
    Q_OBJECT
public:
    explicit BrowserToolbar(QWidget* parent = nullptr);

    void setState(const ToolbarState& state);
    void setCommands(ToolbarCommands commands);
    const ToolbarState& state() const { return m_state; }

    // The organise menu as it would open now (tests).
    QMenu* organizeMenu() const { return m_organizeMenu; }

private:
    void rebuildPrimary();
    void addPrimaryControl(ToolbarAction action);
    void rebuildWorkspacePicker();
    void rebuildOrganizeMenu();
    QMenu* makeDisplayOptionsMenu(QWidget* parent);
    void refresh();
    void run(const std::function<void()>& command) const;

    ToolbarState m_state;
    ToolbarCommands m_commands;
    std::optional<QList<ToolbarAction>> m_builtItems;
    QList<ToolbarWorkspaceChoice> m_builtWorkspaces;
    QHBoxLayout* m_primaryLayout;
    QWidget* m_primary = nullptr;
    QToolButton* m_back;
    QToolButton* m_forward;
    QToolButton* m_up;
    QToolButton* m_reload;
    QToolButton* m_emptyTrash;
    QPointer<QWidget> m_workspacePicker;
    QPointer<QButtonGroup> m_workspaceButtons;
    QPointer<QToolButton> m_fileOperations;
    QPointer<QToolButton> m_paneLayout;
    QPointer<QToolButton> m_newFolder;
    QPointer<QToolButton> m_newFile;
    QPointer<QToolButton> m_trash;
    QPointer<QButtonGroup> m_viewModeButtons;
    QPointer<QMenu> m_organizeMenu;
    QPointer<QMenu> m_displayMenu;
    QHash<QString, QAction*> m_displayActions;
};

} // namespace sorvandel
