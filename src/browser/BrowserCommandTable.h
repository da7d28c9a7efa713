#pragma once

#include "cloud/NetworkShare.h"
#include "cloud/OneDriveFolderColor.h"
#include "files/FinderTag.h"
#include "files/OpenWithService.h"
#include "files/SavedSearch.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/FileSortOption.h"
#include "preferences/ShortcutAction.h"
#include "preferences/ShortcutChoice.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <functional>
#include <optional>
#include <span>

namespace sorvandel {

class BrowserWorkspaceModel;
struct BrowserCommandTarget;
struct FileItem;

// Every command that a control of the browser window runs on the workspace. The menus, the toolbar and
// the keys reach a command only through its row of the table below.
enum class BrowserCommand {
    newFolder,
    newFile,
    newTab,
    closeTab,
    duplicateTab,
    reopenClosedTab,
    openSelectedDirectoriesInNewTabs,
    openSelectedDirectoriesInNewWindows,
    previousTab,
    nextTab,
    lastTab,
    undo,
    redo,
    copy,
    cut,
    paste,
    pasteAsMove,
    open,
    duplicate,
    quickLook,
    // Takes the preview window off screen: its key while the window shows it, the keyboard being here.
    closeQuickLook,
    showInfo,
    rename,
    moveToTrash,
    revealInFinder,
    openInTerminal,
    searchCurrentFolder,
    searchSubfolders,
    resetZoom,
    goToFolder,
    goBack,
    goForward,
    // The key's and the menu's way up: the folder left is selected once the parent has listed.
    goUp,
    // The toolbar's way up: neither remembers nor restores a selection.
    goUpWithoutSelection,
    reload,
    emptyTrash,
    downloadCloudItems,
    createZIP,
    extractZIP,
    // The selection opened with the target's application.
    openWith,
    calculateSize,
    // Turns the target's label colour on or off for the selection.
    setLabelColor,
    // Gives the selected OneDrive folders the target's colour.
    setOneDriveColor,
    addToFavorites,
    freeUpSpace,
    share,
    // The target's items, else the selection, else the tab's folder, on the OneDrive web site.
    openOnline,
    // The target's folder (a breadcrumb chip's), else the tab's folder: in a new tab, its path copied.
    openFolderInNewTab,
    // The target's folder (a sidebar location's), else the tab's folder, in another instance's window.
    openFolderInNewWindow,
    copyPath,
    selectAll,
    switchPane,
    // The organise menu's sheets, opened for the active pane.
    batchRename,
    editTags,
    detailedSearch,
    activityHistory,
    // Shows or hides the preview pane beside the items of every pane.
    togglePreviewPane,
    // The pane layout: one pane, or two side by side or one above the other.
    showSinglePane,
    showSideBySidePanes,
    showStackedPanes,
    // Switches to the target's saved workspace.
    selectWorkspace,
    // Puts the target's saved search into the selected tab and starts it.
    applySavedSearch,
    // A tab's own commands on the target's tab (a tab button's), else on the selected tab.
    togglePinTab,
    openTabInNewWindow,
    moveTabToOtherPane,
    closeOtherTabs,
    // The tab's list columns made every folder's default, kept for its folder, or the default again.
    setDefaultListColumns,
    saveListColumnsForDirectory,
    resetListColumns,
    // The target's network share: connected (a click on a share that is not), disconnected, forgotten,
    // or opened in a new tab or window (connecting it first when it is not).
    connectNetworkShare,
    disconnectNetworkShare,
    forgetNetworkShare,
    openNetworkShareInNewTab,
    openNetworkShareInNewWindow,
    // The selected tab's view mode (on the next turn, for the pane active now), sort key and order, all
    // from the target's value.
    setViewMode,
    setSortOption,
    setSortsAscending,
    // Shows or hides hidden files in every tab.
    toggleHiddenFiles,
    // Selects the active pane's tab at the target's zero-based position.
    selectTab,
    // One step of the target's tab's zoom (a pane's status bar), else the selected tab's: its icon zoom
    // in the icon view, the interface zoom elsewhere.
    zoomIn,
    zoomOut,
};

// The last command: the table holds one row for each command up to it.
inline constexpr BrowserCommand lastBrowserCommand = BrowserCommand::zoomOut;

// The controls a command is run from. A row's one rule serves them all, except where a control has a rule
// of its own: the toolbar's trash takes an operation whenever the queue can take it, and the item menu
// keeps trashing, compressing, keeping on the device and making new items on while the workspace is busy
// (each command's own guard decides then).
enum class BrowserCommandSurface {
    // The menu bar, the keys and every other control.
    standard,
    toolbar,
    itemMenu,
};

// What the enabled tests read: the workspace at one moment, for the selected tab of the active pane.
// A plain value; the selection's part is counts and flags, never the selected items.
struct BrowserCommandState {
    int selectionCount = 0;
    bool hasSelectedDirectories = false;
    // Exactly one item is selected and its name ends in ".zip" (any case).
    bool selectionIsOneZIP = false;
    bool hasDownloadableCloudSelection = false;
    bool isBusy = false;
    bool canPrepareQueuedFileOperation = true;
    // The operation queue runs or holds an operation.
    bool operationQueueBusy = false;
    bool hasTransferPayload = false;
    bool canCloseSelectedTab = false;
    // The selected tab is pinned; it can go to the other visible pane.
    bool tabIsPinned = false;
    bool canMoveTabToOtherPane = false;
    bool hasClosedTabs = false;
    std::optional<QString> fileUndoActionName;
    std::optional<QString> fileRedoActionName;
    bool canGoBack = false;
    bool canGoForward = false;
    bool canGoUp = false;
    bool isLoading = false;
    // The selected tab shows the Trash.
    bool canEmptyTrash = false;
    // Some selected OneDrive item is on this device (a folder may hold such items).
    bool hasEvictableCloudSelection = false;
    // A mail client can send the selection.
    bool canShareByMail = false;
    // The window shows more than one pane.
    bool hasOtherPane = false;

    // The state of the workspace as it is now. Main thread.
    static BrowserCommandState of(const BrowserWorkspaceModel& workspace);
    // This state with the tab's own values (whether it can be closed, is pinned, can go to the other
    // pane) in place of the selected tab's: what a tab button's menu reads. Main thread.
    BrowserCommandState forTab(const BrowserWorkspaceModel& workspace, const QUuid& tab) const;
    // The state a command run with `target` is tested against: of(), for the target's tab when it has one.
    static BrowserCommandState forTarget(const BrowserCommandTarget& target);

    friend bool operator==(const BrowserCommandState&, const BrowserCommandState&) = default;
};

// What a command acts on: the workspace, the argument of a command that takes one, and the window's part
// of the few commands that need another window, a question, the desktop or the item views' navigation. A
// command whose hook or argument is unset does nothing.
struct BrowserCommandTarget {
    BrowserWorkspaceModel* workspace = nullptr;
    // The control the command is run from: its rule decides whether the command may run.
    BrowserCommandSurface surface = BrowserCommandSurface::standard;
    // The folder a folder command (open in terminal, open in a new tab, copy the path) acts on instead of
    // the tab's: a breadcrumb chip's folder.
    std::optional<QString> folder;
    std::optional<OpenWithApplication> application;
    std::optional<FinderTagColor> labelColor;
    std::optional<OneDriveFolderColor> oneDriveColor;
    std::optional<QUuid> savedWorkspace;
    // The tab a tab command (close, pin, move, …) acts on instead of the selected one: a tab button's.
    std::optional<QUuid> tab;
    // The items an item command (reveal, open online) acts on instead of the selection: a sidebar
    // location, the items of an information panel.
    std::optional<QStringList> items;
    std::optional<SavedSearch> savedSearch;
    std::optional<NetworkShare> networkShare;
    std::optional<BrowserViewMode> viewMode;
    std::optional<FileSortOption> sortOption;
    std::optional<bool> sortsAscending;
    std::optional<int> tabIndex;
    std::function<void()> openSelectedDirectoriesInNewWindows;
    std::function<void()> toggleQuickLook;
    std::function<void()> closeQuickLook;
    std::function<void()> goUpSelectingFolderLeft;
    // Asks before the Trash is emptied, and empties it when the user agrees.
    std::function<void()> confirmEmptyTrash;
    // Measures the selected folders in the folder-size window.
    std::function<void()> calculateSizes;
    // Hand the items to the desktop's mail client, or show them on the OneDrive web site.
    std::function<void(const QStringList& items)> share;
    std::function<void(const QStringList& items)> openOnline;
    // Open the window's sheet for the active pane, which they make active again first.
    std::function<void()> showBatchRename, showTagEditor, showDetailedSearch, showActivityHistory;
    // Turns the window's preview-pane switch over.
    std::function<void()> togglePreviewPane;
    // Moves the tab into a window of its own.
    std::function<void(const QUuid& tab)> openTabInNewWindow;
    // Starts another instance of the program at the folder.
    std::function<void(const QString& folder)> openFolderInNewWindow;
    // The sidebar's requests for a network share; a pending open completes once the share is mounted.
    struct NetworkShareRequests {
        std::function<void(const NetworkShare&share)> connect, disconnect, forget, openInNewTab,
            openInNewWindow;
    } networkShares;

    // A copy with one field changed: the target of one control.
    BrowserCommandTarget withFolder(QString value) const;
    BrowserCommandTarget withApplication(OpenWithApplication value) const;
    BrowserCommandTarget withLabelColor(FinderTagColor value) const;
    BrowserCommandTarget withOneDriveColor(OneDriveFolderColor value) const;
    BrowserCommandTarget withSavedWorkspace(QUuid value) const;
    BrowserCommandTarget withTab(QUuid value) const;
    BrowserCommandTarget withItems(QStringList value) const;
    BrowserCommandTarget withSavedSearch(SavedSearch value) const;
    BrowserCommandTarget withNetworkShare(NetworkShare value) const;
    BrowserCommandTarget withViewMode(BrowserViewMode value) const;
    BrowserCommandTarget withSortOption(FileSortOption value) const;
    BrowserCommandTarget withSortsAscending(bool value) const;
    BrowserCommandTarget withTabIndex(int value) const;
    BrowserCommandTarget withSurface(BrowserCommandSurface value) const;
};

using BrowserCommandEnabledTest = bool (*)(const BrowserCommandState& state);

// A control's own enabled rule for a command.
struct BrowserCommandSurfaceRule {
    BrowserCommandSurface surface = BrowserCommandSurface::standard;
    BrowserCommandEnabledTest isEnabled = nullptr;
};

// One command: its item's objectName, title and keys, when it is enabled and what it does.
struct BrowserCommandRow {
    BrowserCommand command;
    const char16_t* name;
    const char16_t* title;
    // The key when the command has a fixed one.
    QKeySequence key;
    // The settings' choice that gives the key (standard or alternative) when the user may choose it.
    std::optional<ShortcutAction> configurableKey;
    // The rule of every control without one of its own below.
    BrowserCommandEnabledTest isEnabled;
    // Starts the command and returns at once; commands that await workspace work start it as a task.
    void (*run)(const BrowserCommandTarget& target);
    // The controls whose rule differs from isEnabled (unused entries have no test).
    std::array<BrowserCommandSurfaceRule, 2> surfaceRules{};

    // The rule of `surface` over `state`.
    bool isEnabledOn(BrowserCommandSurface surface, const BrowserCommandState& state) const;
};

// Where a key is pressed in a pane: its key monitor (which sees every key of the window before the menus)
// or its focused item view.
enum class BrowserKeyReceiver { keyMonitor, itemView };

// The user's choice for each configurable key (AppPreferences::shortcutChoice).
using ShortcutChoices = std::function<ShortcutChoice(ShortcutAction)>;

// The one table of the window's commands, in the order of the menus. Main thread.
namespace BrowserCommandTable {
std::span<const BrowserCommandRow> rows();
const BrowserCommandRow& row(BrowserCommand command);
// The row's key for the user's choice of its configurable key (the fixed key for other rows).
QKeySequence key(const BrowserCommandRow& row, ShortcutChoice choice);
bool isEnabled(BrowserCommand command, const BrowserCommandState& state,
               BrowserCommandSurface surface = BrowserCommandSurface::standard);
// Runs the command when its row is enabled on the target's surface over the workspace as it is now
// (BrowserCommandState::forTarget); a disabled row, or a target without a workspace, does nothing.
// Returns whether it ran.
bool run(BrowserCommand command, const BrowserCommandTarget& target);
// The command a key runs in a pane, by the table's keys under the user's choices, among those the receiver
// takes: the key monitor selects all, trashes (Ctrl+Backspace or Ctrl+Delete), opens, goes back and
// forward, switches panes and renames; an item view selects all, renames, opens (also Ctrl+Down), goes
// back and forward, shows Quick Look (Space) and the information. With rename on its alternate key, Return
// opens. Keypad Enter counts as Return. Select all, the trash keys, the open key of the monitor and Tab
// match only exactly; Return and F2 in the monitor, and Space in a view, also with Shift held; Return
// and F2 in a view whatever is held; the keys with Ctrl (back, forward, Ctrl+Down, the information) with
// other modifiers held besides. A key pressed exactly as one row's key is that row's: an extra modifier
// falls back to a looser key only when no row of the table has the key as pressed. None for a key the
// receiver leaves to others.
std::optional<BrowserCommand> commandForKey(BrowserKeyReceiver receiver, int pressed,
                                            Qt::KeyboardModifiers modifiers, const ShortcutChoices& choices);
// The file name's extension lower-cased is "zip".
bool isZIPPath(const QString& path);
// A OneDrive item whose content is (or, for a folder, may be) on this device, so space can be freed.
bool isEvictableCloudItem(const FileItem& item);
} // namespace BrowserCommandTable

} // namespace sorvandel
