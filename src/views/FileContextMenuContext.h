#pragma once

#include "files/SharedFileIconCache.h"
#include "views/FileContextMenuRules.h"
#include "views/FileItemCommandState.h"
#include "views/FileItemSubset.h"

#include <QStringList>
#include <functional>
#include <optional>

class QAction;
class QObject;

namespace sorvandel {

// What one item menu is built from: the selected items in display order (the views select the clicked
// item first), the pane's folder, the window's dispatcher and the pane's part of the commands. The items
// are a share of the view's rows, not copies; the menu reads them only while it is built.
struct FileContextMenuContext {
    FileItemSubset items;
    // What the menu reads of `items`, when whoever took them knows it already (a view keeps it for its
    // selection until that changes); none: the menu walks the items itself.
    std::optional<FileContextMenuRules::ItemFacts> itemFacts;
    QString currentDirectory;
    // The window's dispatcher, which outlives the menu; none: every window command of the menu is off.
    BrowserCommandDispatcher* dispatcher = nullptr;
    FileItemCommandState commands;
    // Runs a chosen entry's command (`run`): at once when unset. A column's menu first brings the tab to
    // the column's folder with the menu's items selected.
    std::function<void(BrowserCommand command, std::function<void()> run)> route;
    // Overridable for tests: OneDrive metadata, the cloud-content question and the "オンラインで開く" item.
    FileContextMenuRules::MetadataLookup metadataLookup = FileContextMenuRules::standardMetadataLookup();
    FileContextMenuRules::CloudContentQuestion cloudContentQuestion =
        FileContextMenuRules::standardCloudContentQuestion();
    std::function<QAction*(const QStringList& paths, QObject* parent)> makeOnlineItem;
    // The 16-point icon of an open-with application (default: the shared icon cache).
    std::function<FileIconLoad(const QString& application, SharedFileIconCache::Completion)> applicationIcon;
};

} // namespace sorvandel
