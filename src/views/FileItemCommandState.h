#pragma once

#include "browser/BrowserCommandDispatcher.h"
#include "preferences/OneDriveDefaultFolderAppearance.h"

#include <optional>

namespace sorvandel {

// The window's part of an item view's commands, handed over on every update: plain values. The view runs
// its commands through the window's dispatcher (given to it once); the commands without arguments act on
// the pane's selection, which the view publishes to its pane (FileItemViewRequests::select) before it runs
// one.
struct FileItemCommandState {
    // The view's pane: its controls make it the active pane before their command runs. None: the command
    // runs on the active pane as it is.
    std::optional<BrowserPaneID> pane;
    // The workspace's state at the update: the item menus take the enabled state of their entries from
    // the command table's rows over it, with the menu's items as the selection.
    BrowserCommandState state;
    // Something on the pasteboard can be pasted now.
    bool canPaste = false;
    bool allowsOneDriveColorChanges = false;
    OneDriveDefaultFolderAppearance oneDriveDefaultFolderAppearance =
        OneDriveDefaultFolderAppearance::oneDrive;

    // The context of a command from the view's controls: its pane first, under the item menu's rules.
    CommandContext context() const { return {.pane = pane, .surface = BrowserCommandSurface::itemMenu}; }

    friend bool operator==(const FileItemCommandState&, const FileItemCommandState&) = default;
};

} // namespace sorvandel
