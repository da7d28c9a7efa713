#pragma once

#include "browser/BrowserCommandTable.h"
#include "cloud/OneDriveFolderColor.h"
#include "files/FinderTag.h"
#include "files/OpenWithService.h"
#include "operations/FileTransferOperation.h"
#include "platform/StoredCallback.h"
#include "preferences/OneDriveDefaultFolderAppearance.h"

#include <QList>
#include <QString>
#include <functional>

namespace sorvandel {

// The file commands of one pane, as the item views call them. The window fills it for each pane (every
// callback first makes that pane active, then calls the workspace); the views never change files
// themselves. The commands without arguments act on the pane's selection, which the view publishes
// through its selection binding before it calls one. An unset callback does nothing. A plain value.
struct FileBrowserActions {
    bool canPaste = false;
    // The workspace's state when the bundle was made: the item menus take the enabled state of their
    // window commands from the command table's rows over it, with the menu's items as the selection.
    BrowserCommandState commandState;
    std::function<void()> open;
    // Selects every item of the pane (the view's select-all key); unset: the view selects its rows itself.
    std::function<void()> selectAll;
    std::function<void()> openInNewTab;
    std::function<void()> openInNewWindow;
    // Finds the applications that open every one of these items (the items a menu acts on, which need not
    // be the selection yet) off the main thread; `done` gets them in the order to show, on the main
    // thread, unless `receiver` is gone by then.
    std::function<void(const QStringList& items, QObject* receiver,
                       std::function<void(QList<OpenWithApplication>)> done)>
        openWithApplications;
    std::function<void(const OpenWithApplication&)> openWith;
    std::function<void()> quickLook;
    std::function<void()> showInfo;
    std::function<void()> calculateSize;
    std::function<void()> rename;
    std::function<void()> copy;
    std::function<void()> cut;
    std::function<void()> paste;
    std::function<void()> compress;
    std::function<void()> moveToTrash;
    std::function<void()> revealInFinder;
    std::function<void()> openInTerminal;
    std::function<void()> newFolder;
    std::function<void()> newFile;
    std::function<void()> addToFavorites;
    std::function<void(FinderTagColor)> setLabelColor;
    std::function<void()> keepOnDevice;
    std::function<void()> freeUpSpace;
    std::function<void()> share;
    std::function<void()> openOnline;
    // Dropped file paths, the destination folder and whether to copy or move them there.
    std::function<void(const QList<QString>&, const QString&, FileTransferOperation)> dropItems;
    std::function<void(OneDriveFolderColor)> setOneDriveColor;
    bool allowsOneDriveColorChanges = false;
    OneDriveDefaultFolderAppearance oneDriveDefaultFolderAppearance =
        OneDriveDefaultFolderAppearance::oneDrive;

    // Calls `action` when it is set, from a copy (callStored): the window may rebuild the actions, and
    // with them `action`, while it runs.
    template <class F, class... Args>
    static auto call(const F& action, Args&&... args) {
        return callStored(action, std::forward<Args>(args)...);
    }
};

} // namespace sorvandel
