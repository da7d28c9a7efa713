#pragma once

#include "preferences/ShortcutAction.h"
#include "preferences/ShortcutChoice.h"

#include <QKeySequence>
#include <QString>
#include <functional>
#include <optional>
#include <span>

namespace sorvandel {

class BrowserWorkspaceModel;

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
};

// What the enabled tests read: the workspace at one moment, for the selected tab of the active pane.
// A plain value.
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
    bool hasClosedTabs = false;
    std::optional<QString> fileUndoActionName;
    std::optional<QString> fileRedoActionName;
    bool canGoBack = false;
    bool canGoForward = false;
    bool canGoUp = false;
    bool isLoading = false;
    // The selected tab shows the Trash.
    bool canEmptyTrash = false;

    // The state of the workspace as it is now. Main thread.
    static BrowserCommandState of(const BrowserWorkspaceModel& workspace);

    friend bool operator==(const BrowserCommandState&, const BrowserCommandState&) = default;
};

// What a command acts on: the workspace, and the window's part of the few commands that need another
// window, a question or the item views' navigation. A command whose hook is unset does nothing.
struct BrowserCommandTarget {
    BrowserWorkspaceModel* workspace = nullptr;
    // The folder a folder command (open in terminal) acts on instead of the selection: a breadcrumb
    // chip's folder.
    std::optional<QString> folder;
    std::function<void()> openSelectedDirectoriesInNewWindows;
    std::function<void()> toggleQuickLook;
    std::function<void()> goUpSelectingFolderLeft;
    // Asks before the Trash is emptied, and empties it when the user agrees.
    std::function<void()> confirmEmptyTrash;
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
    bool (*isEnabled)(const BrowserCommandState& state);
    // Starts the command and returns at once; commands that await workspace work start it as a task.
    void (*run)(const BrowserCommandTarget& target);
};

// The one table of the window's commands, in the order of the menus. Main thread.
namespace BrowserCommandTable {
std::span<const BrowserCommandRow> rows();
const BrowserCommandRow& row(BrowserCommand command);
// The row's key for the user's choice of its configurable key (the fixed key for other rows).
QKeySequence key(const BrowserCommandRow& row, ShortcutChoice choice);
bool isEnabled(BrowserCommand command, const BrowserCommandState& state);
void run(BrowserCommand command, const BrowserCommandTarget& target);
// The file name's extension lower-cased is "zip".
bool isZIPPath(const QString& path);
} // namespace BrowserCommandTable

} // namespace sorvandel
