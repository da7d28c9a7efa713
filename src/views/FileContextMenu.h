#pragma once

#include "files/FileItem.h"
#include "files/SharedFileIconCache.h"
#include "views/FileBrowserActions.h"
#include "views/FileContextMenuRules.h"

#include <QMenu>
#include <QStringList>
#include <functional>
#include <memory>

namespace sorvandel {

// What one item menu is built from: the selected items in display order (the views select the clicked
// item first), the pane's folder and its action bundle.
struct FileContextMenuContext {
    QList<FileItem> items;
    QString currentDirectory;
    FileBrowserActions actions;
    // Overridable for tests: OneDrive metadata, the cloud-content question, the "オンラインで開く" item,
    // and whether (and how) sharing by mail works.
    FileContextMenuRules::MetadataLookup metadataLookup = FileContextMenuRules::standardMetadataLookup();
    FileContextMenuRules::CloudContentQuestion cloudContentQuestion =
        FileContextMenuRules::standardCloudContentQuestion();
    std::function<QAction*(const QStringList& paths, QObject* parent)> makeOnlineItem;
    std::function<bool(const QStringList& files)> share;
    // The 16-point icon of an open-with application (default: the shared icon cache).
    std::function<FileIconLoad(const QString& application, SharedFileIconCache::Completion)> applicationIcon;
};

// The one context menu of the list and icon views, built anew for each request: open, open in a new tab
// or window, open with (a submenu; icons arrive later), Quick Look, information, size, rename, labels (or
// OneDrive folder colours), copy, cut, paste, compress, Trash, reveal, open online, terminal, favourites,
// the OneDrive block (keep on device, free up space, share) and new folder or file. An entry that is a
// window command takes its enabled state from the command's row over the bundle's command state with the
// menu's items as the selection (commandState below) and carries the row's command in its "browserCommand"
// property; the menu-only entries are decided here. Each calls one member of the action bundle. Actions carry
// stable English objectNames ("openAction", …). Main thread.
namespace FileContextMenu {

std::unique_ptr<QMenu> make(const FileContextMenuContext& context);

// The bundle's command state with the context's items standing for the selection: the menu acts on the
// items clicked, which a column's menu has not selected yet.
BrowserCommandState commandState(const FileContextMenuContext& context);

// Sharing: "xdg-email" with each file attached, when the program is installed.
bool canShareByMail();
bool shareByMail(const QStringList& files);

} // namespace FileContextMenu

} // namespace sorvandel
