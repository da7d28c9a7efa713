#pragma once

#include "views/FileContextMenuContext.h"

#include <QMenu>
#include <QStringList>
#include <functional>
#include <memory>

namespace sorvandel {

// The one context menu of the list, icon and column views, built anew for each request: open, open in a
// new tab or window, open with (a submenu filled once its applications, found off the main thread, arrive;
// icons arrive later), Quick Look, information, size, rename, labels (or OneDrive folder colours), copy,
// cut, paste, compress, Trash, reveal, open online, terminal, favourites, the OneDrive block (keep on
// device, free up space, share) and new folder or file. Every entry (a submenu's too) is a row of the
// command table: it takes its enabled state from the row's item-menu rule over the pane's command state
// with the menu's items as the selection (commandState below), narrowed where the menu has its own
// condition, and carries the row's command in its "browserCommand" property. Each runs its row through the
// window's dispatcher (the column view's first selects the menu's items in their folder). Actions carry
// stable English objectNames ("openAction", …). Main thread.
namespace FileContextMenu {

std::unique_ptr<QMenu> make(const FileContextMenuContext& context);

// The pane's command state with the context's items standing for the selection: the menu acts on the
// items clicked, which a column's menu has not selected yet.
BrowserCommandState commandState(const FileContextMenuContext& context);

} // namespace FileContextMenu

} // namespace sorvandel
