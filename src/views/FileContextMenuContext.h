#pragma once

#include "files/SharedFileIconCache.h"
#include "views/FileContextMenuRules.h"
#include "views/FileItemCommandState.h"
#include "views/FileItemSubset.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

class QAction;
class QObject;

namespace sorvandel {

class FileColumnView;

// What a menu looks up beyond its items, overridable for tests: OneDrive metadata, the cloud-content
// question and the "オンラインで開く" item. A view keeps one set for all its menus.
struct FileContextMenuLookups {
    FileContextMenuRules::MetadataLookup metadataLookup = FileContextMenuRules::standardMetadataLookup();
    FileContextMenuRules::CloudContentQuestion cloudContentQuestion =
        FileContextMenuRules::standardCloudContentQuestion();
    std::function<QAction*(const QStringList& paths, QObject* parent)> makeOnlineItem;
    // The 16-point icon of an open-with application (default: the shared icon cache).
    std::function<FileIconLoad(const QString& application, SharedFileIconCache::Completion)> applicationIcon;
};

// The items of a column's menu and where they are: the column view (the menu does nothing once it is
// gone), the column's index and its folder.
struct FileColumnMenuTarget {
    QPointer<FileColumnView> view;
    QSet<QString> items;
    QString folder;
    int index = 0;
};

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
    // The column whose menu this is: its entries' commands run on exactly the menu's items in the
    // column's folder (FileColumnView::runOnColumnItems). None: they run at once on the pane's selection.
    std::optional<FileColumnMenuTarget> column;
    FileContextMenuLookups lookups;
};

} // namespace sorvandel
