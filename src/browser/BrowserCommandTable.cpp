/*
 * Maps each browser command to one row holding its name, title, key, enabling conditions and
 * action, so that menus, toolbar and key handling can share one definition. A command goes through
 * run, which takes a fresh state from the workspace, checks it under the rule of the surface the
 * command came from, and then calls the row's function with the target. The target carries the
 * workspace, optional arguments and hooks; where an argument is absent, the helpers fall back to
 * the selection or the selected tab, or the row does nothing. Key presses take another path:
 * commandForKey matches them against a table of pane keys under the user's shortcut choices and
 * only names a command, without checking whether it is enabled.
 */
#include "browser/BrowserCommandTable.h"

#include "browser/BrowserTab.h"
#include "browser/BrowserWorkspaceModel.h"
#include "browser/StatusBarZoom.h"
#include "files/FileItem.h"
#include "operations/FileOperationManager.h"
#include "platform/Location.h"
#include "platform/Pasteboard.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"
#include "preferences/KeyTable.h"
#include "sidebar/SidebarModel.h"

#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

using State = BrowserCommandState;
using Target = BrowserCommandTarget;
using C = BrowserCommand;
using S = BrowserCommandSurface;

// As a surface rule this replaces the row's own condition instead of adding to it: newFolder needs
// notBusy elsewhere, yet passes from the item menu while an operation runs.
bool always(const State&) {
    return true;
}
// Looks only at the running operation, not at the selection, which suits commands that create
// something in the current folder.
bool notBusy(const State& s) {
    return !s.isBusy;
}
// Leaves isBusy out, so a row with this condition, such as open or quickLook, stays enabled during
// a file operation.
bool hasSelection(const State& s) {
    return s.selectionCount > 0;
}
// The condition for rows that start file work on the selection at once; moveToTrash has it as its
// base and loosens it for the toolbar and the item menu.
bool hasSelectionAndNotBusy(const State& s) {
    return s.selectionCount > 0 && !s.isBusy;
}
// The toolbar's trash: an operation can be prepared; the queue takes it while another runs.
bool hasSelectionAndCanQueue(const State& s) {
    return s.selectionCount > 0 && s.canPrepareQueuedFileOperation;
}
// Used by reload. Going back and forward test the same flag next to their history, while going up
// leaves it out.
bool navigationIdle(const State& s) {
    return !s.isLoading;
}

// Dereferences without a check. BrowserCommandTable::run turns away a target with no workspace
// before any row is called, and a new caller of a row's function has to do the same.
BrowserWorkspaceModel& ws(const Target& target) {
    return *target.workspace;
}

// Hooks are optional, and calling an empty std::function would throw. With the hook unset the
// command does nothing, although run still returns true.
void call(const std::function<void()>& hook) {
    if (hook)
        hook();
}

// The list is built by the caller before the hook is tested, so the selection is read even when
// nobody listens.
void call(const std::function<void(const QStringList&)>& hook, const QStringList& items) {
    if (hook)
        hook(items);
}

using Shares = BrowserCommandTarget::NetworkShareRequests;

// A view mode chosen in a control takes effect on the next turn, once the control's own click has ended,
// in the pane and tab that were active when it was chosen.
void setViewModeLater(BrowserWorkspaceModel& workspace, BrowserViewMode mode) {
    // Pane and tab are noted now because the user may activate another pane before the timer
    // fires. The tab is held weakly: if it is gone by then, lock returns null and the mode is
    // dropped, though the pane is still activated. Passing the workspace as the timer's context
    // object cancels the call when the workspace is destroyed, which is what makes capturing its
    // raw pointer possible.
    const BrowserPaneID pane = workspace.browserTabs().paneLayout().activePaneID;
    std::weak_ptr<BrowserTab> weakTab = workspace.browserTabs().selectedTab();
    QTimer::singleShot(0, &workspace, [workspace = &workspace, pane, weakTab, mode] {
        workspace->browserTabs().activatePane(pane);
        if (const std::shared_ptr<BrowserTab> tab = weakTab.lock())
            tab->setViewMode(mode);
    });
}

// A network share command: the request for the target's share, when it has one.
void callForShare(const Target& target, std::function<void(const NetworkShare&)> Shares::*request) {
    // The member pointer picks which request to make, so the five share commands differ only in
    // the argument they pass, for example &Shares::connect. Without a share or without that hook
    // nothing happens.
    const std::function<void(const NetworkShare&)>& hook = target.networkShares.*request;
    if (target.networkShare && hook)
        hook(*target.networkShare);
}

// The folder a folder command acts on: the target's, else the selected tab's.
QString folderOf(const Target& target) {
    // Tests whether a folder was given, not whether its text is empty: an empty string in the
    // target is returned as it stands. The fallback needs a selected tab.
    return target.folder ? *target.folder : ws(target).browserTabs().selectedTab()->browser().currentURL();
}

// The tab a tab command acts on: the target's, else the selected tab.
QUuid tabOf(const Target& target) {
    // An id given by the target is passed on unchecked, so it may name a tab that has since
    // closed; stepZoom and togglePinTab look the tab up and stop when there is none.
    return target.tab ? *target.tab : ws(target).browserTabs().selectedTabID();
}

// One zoom step of `delta` percent for the target's tab.
void stepZoom(const Target& target, int delta) {
    // A tab opened from its own menu need not be the selected one, so the view mode that decides
    // between the two zooms is read from the target's tab.
    const BrowserWorkspaceModel::TabPointer tab = ws(target).browserTabs().tab(tabOf(target));
    if (!tab)
        return;
    // Icon zoom belongs to the single tab and is stored as a scale, so the percent step goes
    // through StatusBarZoom to become the next scale.
    if (tab->viewMode() == BrowserViewMode::icons) {
        tab->setIconZoomScale(StatusBarZoom::steppedIconZoomScale(tab->iconZoomScale(), delta));
        return;
    }
    // The interface zoom lives in the preferences, not in the tab, so this step reaches beyond the
    // target's tab. At 100 percent, zoomIn passes 10 and asks for 110, and zoomOut passes -10 and
    // asks for 90.
    AppPreferences& preferences = ws(target).preferences();
    // The setting keeps the interface zoom within its range.
    preferences.setUiZoomPercent(preferences.uiZoomPercent() + delta);
}

// The target's items, else the selection, else the selected tab's folder.
QStringList itemsOf(const Target& target) {
    // A list that was given but is empty counts as given and is returned empty; only an absent
    // list falls back to the selection.
    if (target.items)
        return *target.items;
    // The result is empty only if the target gave an empty list: with nothing selected, the
    // current folder is added as the single item.
    QStringList items = ws(target).selectedURLList();
    if (items.isEmpty())
        items.append(ws(target).browserTabs().selectedTab()->browser().currentURL());
    return items;
}

// Commands that await workspace work start it here; the task runs on by itself.
template <class Task>
void start(Task task) {
    // The task object is dropped when this function returns and its result is not looked at, so
    // run reports true once the work has begun, not once it has succeeded.
    Q_UNUSED(task);
}

// Counts on the enumerators running from zero without gaps and on lastBrowserCommand naming the
// highest one. A new command at the end of the enumeration must move that marker, or the array has
// no room for its row.
constexpr std::size_t rowCount = std::size_t(lastBrowserCommand) + 1;

// Each row lists the command, its text name, its title, a fixed key, a configurable shortcut, the
// base condition, the action and, optionally, surface rules. A row has a fixed key or a
// configurable shortcut, not both. Lookup goes by command, so a row's position need not follow the
// enumeration, but every command needs its row: too many rows fail to compile, while too few leave
// default rows at the end of the array.
std::array<BrowserCommandRow, rowCount> makeRows() {
    const std::nullopt_t none = std::nullopt;
    return {{
        // The item menu offers new items while busy: the naming prompt's create refuses then itself.
        {C::newFolder,
         u"newFolder",
         u"新規フォルダ",
         {},
         ShortcutAction::newFolder,
         notBusy,
         [](const Target& t) { ws(t).requestNewFolder(); },
         {{{S::itemMenu, always}}}},
        {C::newFile,
         u"newFile",
         u"新規ファイル",
         {},
         none,
         notBusy,
         [](const Target& t) { ws(t).requestNewFile(); },
         {{{S::itemMenu, always}}}},
        {C::newTab, u"newTab", u"新規タブ", KeyTable::newTab, none, always,
         [](const Target& t) {
             // No folder is named, which leaves the choice to addTab; openFolderInNewTab makes the
             // same call with a folder of its own.
             ws(t).browserTabs().addTab(std::nullopt, ws(t).browserTabs().newTabViewMode(), true);
         }},
        {C::closeTab, u"closeTab", u"タブを閉じる", KeyTable::closeTab, none,
         [](const State& s) { return s.canCloseSelectedTab; },
         [](const Target& t) {
             // The workspace keeps a pinned tab and the last tab of a pane itself.
             if (t.tab || ws(t).browserTabs().canCloseSelectedTab())
                 ws(t).browserTabs().closeTab(tabOf(t));
         }},
        {C::duplicateTab,
         u"duplicateTab",
         u"タブを複製",
         {},
         none,
         always,
         [](const Target& t) { ws(t).browserTabs().duplicateSelectedTab(); }},
        {C::reopenClosedTab, u"reopenClosedTab", u"閉じたタブを再度開く", KeyTable::reopenClosedTab, none,
         [](const State& s) { return s.hasClosedTabs; },
         [](const Target& t) { ws(t).browserTabs().reopenClosedTab(); }},
        {C::openSelectedDirectoriesInNewTabs,
         u"openSelectedDirectoriesInNewTabs",
         u"選択したフォルダを新規タブで開く",
         {},
         none,
         [](const State& s) { return s.hasSelectedDirectories; },
         [](const Target& t) { ws(t).openCommands().openSelectedDirectoriesInNewTabs(); }},
        {C::openSelectedDirectoriesInNewWindows,
         u"openSelectedDirectoriesInNewWindows",
         u"選択したフォルダを新規ウィンドウで開く",
         {},
         none,
         [](const State& s) { return s.hasSelectedDirectories; },
         [](const Target& t) { call(t.openSelectedDirectoriesInNewWindows); }},
        {C::previousTab, u"previousTab", u"前のタブ", KeyTable::previousTab, none, always,
         [](const Target& t) { ws(t).browserTabs().selectPreviousTab(); }},
        {C::nextTab, u"nextTab", u"次のタブ", KeyTable::nextTab, none, always,
         [](const Target& t) { ws(t).browserTabs().selectNextTab(); }},
        {C::lastTab, u"lastTab", u"最後のタブ", KeyTable::lastTab, none, always,
         [](const Target& t) { ws(t).browserTabs().selectLastTab(); }},
        {C::undo, u"undo", u"取り消す", KeyTable::undo, none,
         [](const State& s) { return s.fileUndoActionName && !s.isBusy; },
         [](const Target& t) { start(ws(t).transfers().undoLastFileOperation()); }},
        {C::redo, u"redo", u"やり直す", KeyTable::redo, none,
         [](const State& s) { return s.fileRedoActionName && !s.isBusy; },
         [](const Target& t) { start(ws(t).transfers().redoLastFileOperation()); }},
        // Copy, cut and paste stay enabled: a focused text field takes them first.
        {C::copy, u"copy", u"コピー", KeyTable::copy, none, always,
         [](const Target& t) { ws(t).transfers().writeSelectionToPasteboard(FileTransferOperation::copy); }},
        {C::cut, u"cut", u"カット", KeyTable::cut, none, always,
         [](const Target& t) { ws(t).transfers().writeSelectionToPasteboard(FileTransferOperation::move); }},
        {C::paste, u"paste", u"ペースト", KeyTable::paste, none, always,
         [](const Target& t) { start(ws(t).transfers().paste(std::nullopt)); }},
        {C::pasteAsMove, u"pasteAsMove", u"移動してペースト", KeyTable::pasteAsMove, none,
         [](const State& s) { return s.hasTransferPayload && s.canPrepareQueuedFileOperation && !s.isBusy; },
         [](const Target& t) { start(ws(t).transfers().paste(FileTransferOperation::move)); }},
        {C::open, u"open", u"開く", KeyTable::open, none, hasSelection,
         [](const Target& t) { ws(t).openCommands().openSelection(); }},
        {C::duplicate, u"duplicate", u"複製", KeyTable::duplicate, none, hasSelectionAndNotBusy,
         [](const Target& t) { start(ws(t).transfers().duplicateSelection()); }},
        {C::quickLook,
         u"quickLook",
         u"クイックルック",
         {},
         none,
         hasSelection,
         [](const Target& t) { call(t.toggleQuickLook); }},
        {C::closeQuickLook, u"closeQuickLook", u"クイックルックを閉じる", KeyTable::closeQuickLook, none,
         always, [](const Target& t) { call(t.closeQuickLook); }},
        {C::showInfo,
         u"showInfo",
         u"情報を見る",
         {},
         ShortcutAction::info,
         hasSelection,
         [](const Target& t) { ws(t).openCommands().requestFileInfo(); }},
        {C::rename,
         u"rename",
         u"名前を変更",
         {},
         ShortcutAction::rename,
         [](const State& s) { return s.selectionCount == 1; },
         [](const Target& t) { ws(t).requestRename(); }},
        // Trashing queues behind a running operation: the toolbar refuses only while one is prepared or
        // a question is open, the item menu never refuses a selection.
        {C::moveToTrash,
         u"moveToTrash",
         u"ゴミ箱に入れる",
         KeyTable::moveToTrash,
         none,
         hasSelectionAndNotBusy,
         [](const Target& t) { start(ws(t).itemCommands().moveSelectionToTrash()); },
         {{{S::toolbar, hasSelectionAndCanQueue}, {S::itemMenu, hasSelection}}}},
        {C::revealInFinder,
         u"revealInFinder",
         u"ファイルマネージャで表示",
         {},
         none,
         always,
         [](const Target& t) {
             // Items given by the target win over the selection, so a menu opened on something
             // unselected can reveal just that.
             if (t.items)
                 ws(t).openCommands().revealItems(*t.items);
             else
                 ws(t).openCommands().revealSelectionInFinder();
         }},
        {C::openInTerminal,
         u"openInTerminal",
         u"ターミナルで開く",
         {},
         none,
         always,
         [](const Target& t) {
             // Does not go through folderOf: with no folder in the target, the choice of what to
             // open is left to the overload without arguments instead of being fixed to the
             // current folder.
             if (t.folder)
                 ws(t).openCommands().openInTerminal(*t.folder);
             else
                 ws(t).openCommands().openInTerminal();
         }},
        {C::searchCurrentFolder,
         u"searchCurrentFolder",
         u"ファイル名を検索",
         {},
         ShortcutAction::search,
         always,
         [](const Target& t) { ws(t).requestSearchFocus(BrowserSearchScope::currentFolder); }},
        {C::searchSubfolders, u"searchSubfolders", u"サブフォルダを含む検索", KeyTable::searchSubfolders,
         none, always, [](const Target& t) { ws(t).requestSearchFocus(BrowserSearchScope::subfolders); }},
        {C::resetZoom, u"resetZoom", u"表示倍率を100%に戻す", KeyTable::resetZoom, none, always,
         [](const Target& t) {
             // An icon view has its own zoom; every other view follows the interface zoom.
             const BrowserWorkspaceModel::TabPointer tab = ws(t).browserTabs().selectedTab();
             // The two zooms use different units: 1.0 is a scale and 100 is a percentage, and both
             // mean normal size.
             if (tab->viewMode() == BrowserViewMode::icons)
                 tab->setIconZoomScale(1.0);
             else
                 ws(t).preferences().setUiZoomPercent(100);
         }},
        {C::goToFolder,
         u"goToFolder",
         u"フォルダへ移動...",
         {},
         ShortcutAction::path,
         always,
         [](const Target& t) { ws(t).requestPathFocus(); }},
        {C::goBack, u"goBack", u"戻る", KeyTable::back, none,
         [](const State& s) { return s.canGoBack && !s.isLoading; },
         [](const Target& t) { ws(t).browserTabs().selectedTab()->browser().goBack(); }},
        {C::goForward, u"goForward", u"進む", KeyTable::forward, none,
         [](const State& s) { return s.canGoForward && !s.isLoading; },
         [](const Target& t) { ws(t).browserTabs().selectedTab()->browser().goForward(); }},
        // Going up stays on while the folder loads: a folder whose server stopped answering never ends
        // loading, and going up is the way out of it.
        {C::goUp, u"goUp", u"親フォルダへ移動", KeyTable::up, none, [](const State& s) { return s.canGoUp; },
         [](const Target& t) { call(t.goUpSelectingFolderLeft); }},
        {C::goUpWithoutSelection,
         u"goUpWithoutSelection",
         u"親フォルダへ移動",
         {},
         none,
         [](const State& s) { return s.canGoUp; },
         [](const Target& t) {
             // Navigates directly to the parent, whereas goUp hands over to a hook of the target
             // that also selects the folder just left.
             BrowserModel& browser = ws(t).browserTabs().selectedTab()->browser();
             // Asked of the browser itself right before the move, since the parent path is only
             // wanted when there is a folder above.
             if (browser.canGoUp())
                 browser.navigate(PathCodec::parent(browser.currentURL()));
         }},
        {C::reload,
         u"reload",
         u"再読み込み",
         {},
         none,
         navigationIdle,
         [](const Target& t) { ws(t).reloadTab(ws(t).browserTabs().selectedTab()->id()); }},
        {C::emptyTrash,
         u"emptyTrash",
         u"ゴミ箱を空にする",
         {},
         none,
         [](const State& s) { return s.canEmptyTrash; },
         [](const Target& t) { call(t.confirmEmptyTrash); }},
        {C::downloadCloudItems,
         u"downloadCloudItems",
         u"iCloudからダウンロード",
         {},
         none,
         [](const State& s) { return s.hasDownloadableCloudSelection && !s.isBusy; },
         [](const Target& t) { start(ws(t).cloudRequests().downloadSelectedCloudItems()); },
         // The item menu's "keep on device" follows its own OneDrive rule, busy or not.
         {{{S::itemMenu, always}}}},
        {C::createZIP,
         u"createZIP",
         u"ZIPを作成",
         {},
         none,
         hasSelectionAndNotBusy,
         [](const Target& t) { start(ws(t).itemCommands().createZIPFromSelection()); },
         // The item menu's "圧縮" is there only for items it can compress, and then enabled.
         {{{S::itemMenu, always}}}},
        {C::extractZIP,
         u"extractZIP",
         u"ZIPを展開",
         {},
         none,
         [](const State& s) { return s.selectionIsOneZIP && !s.isBusy; },
         [](const Target& t) { start(ws(t).itemCommands().extractSelectedZIP()); }},
        {C::openWith,
         u"openWith",
         u"このアプリケーションで開く",
         {},
         none,
         hasSelection,
         [](const Target& t) {
             // The application comes from withApplication; without one the command does nothing
             // instead of opening the selection in the default way.
             if (t.application)
                 ws(t).openCommands().openSelection(*t.application);
         }},
        {C::calculateSize,
         u"calculateSize",
         u"容量を計算する",
         {},
         none,
         [](const State& s) { return s.hasSelectedDirectories; },
         [](const Target& t) { call(t.calculateSizes); }},
        {C::setLabelColor,
         u"setLabelColor",
         u"ラベル",
         {},
         none,
         hasSelection,
         [](const Target& t) {
             // The row is enabled by the selection alone, so the colour has to be tested here. The
             // call toggles, so running the command again with the same colour is not simply a
             // repeat.
             if (t.labelColor)
                 start(ws(t).itemCommands().toggleLabelColor(*t.labelColor));
         }},
        {C::setOneDriveColor,
         u"setOneDriveColor",
         u"OneDriveのフォルダーの色",
         {},
         none,
         hasSelection,
         [](const Target& t) {
             if (t.oneDriveColor)
                 start(ws(t).setOneDriveFolderColor(*t.oneDriveColor));
         }},
        {C::addToFavorites,
         u"addToFavorites",
         u"お気に入りに追加",
         {},
         none,
         [](const State& s) { return s.hasSelectedDirectories; },
         [](const Target& t) {
             // Folders only, in the order of the selection.
             if (SidebarModel* sidebar = ws(t).sidebar())
                 sidebar->addFavorites(ws(t).selectedDirectoryURLs());
         }},
        {C::freeUpSpace,
         u"freeUpSpace",
         u"空き領域を増やす",
         {},
         none,
         [](const State& s) { return s.hasEvictableCloudSelection; },
         [](const Target& t) { start(ws(t).cloudRequests().freeUpSpaceForSelectedItems()); }},
        {C::share,
         u"share",
         u"共有…",
         {},
         none,
         [](const State& s) { return s.selectionCount > 0 && s.canShareByMail; },
         [](const Target& t) { call(t.share, ws(t).selectedURLList()); }},
        {C::openOnline,
         u"openOnline",
         u"オンラインで開く",
         {},
         none,
         always,
         [](const Target& t) { call(t.openOnline, itemsOf(t)); }},
        {C::openFolderInNewTab,
         u"openFolderInNewTab",
         u"新しいタブで開く",
         {},
         none,
         always,
         [](const Target& t) {
             // folderOf supplies the target's folder or, failing that, the selected tab's current
             // one, so without an argument the new tab shows the same folder again.
             ws(t).browserTabs().addTab(folderOf(t), ws(t).browserTabs().newTabViewMode(), true);
         }},
        {C::openFolderInNewWindow,
         u"openFolderInNewWindow",
         u"新規ウィンドウで開く",
         {},
         none,
         always,
         [](const Target& t) {
             // Tested here because this hook takes a single path and neither overload of call fits
             // it.
             if (t.openFolderInNewWindow)
                 t.openFolderInNewWindow(folderOf(t));
         }},
        {C::copyPath,
         u"copyPath",
         u"パスをコピー",
         {},
         none,
         always,
         [](const Target& t) {
             // Only text is set on the data, so the path is pasted as plain text and this object
             // offers no file list that could be pasted as files.
             auto data = std::make_unique<QMimeData>();
             // The path is standardized before copying, so the text can differ in form from the
             // one the browser holds.
             data->setText(Location::standardized(folderOf(t)));
             // The move hands the data over to the pasteboard; it must not be touched here
             // afterwards.
             ws(t).transfers().pasteboard().setMimeData(std::move(data));
         }},
        {C::selectAll, u"selectAll", u"すべてを選択", KeyTable::selectAll, none, always,
         [](const Target& t) { ws(t).selectAllItems(); }},
        {C::switchPane, u"switchPane", u"もう一方のペインに切り替える", KeyTable::switchPane, none,
         [](const State& s) { return s.hasOtherPane; },
         [](const Target& t) { ws(t).browserTabs().activateOtherPane(); }},
        {C::batchRename,
         u"batchRename",
         u"名前の一括変更…",
         {},
         none,
         [](const State& s) { return s.selectionCount >= 2 && !s.isBusy; },
         [](const Target& t) { call(t.showBatchRename); }},
        {C::editTags,
         u"editTags",
         u"タグを編集…",
         {},
         none,
         hasSelectionAndNotBusy,
         [](const Target& t) { call(t.showTagEditor); }},
        {C::detailedSearch,
         u"detailedSearch",
         u"詳細検索…",
         {},
         none,
         always,
         [](const Target& t) { call(t.showDetailedSearch); }},
        {C::activityHistory,
         u"activityHistory",
         u"履歴と保存済み検索…",
         {},
         none,
         always,
         [](const Target& t) { call(t.showActivityHistory); }},
        {C::togglePreviewPane,
         u"togglePreviewPane",
         u"プレビューペイン",
         {},
         none,
         always,
         [](const Target& t) { call(t.togglePreviewPane); }},
        {C::showSinglePane,
         u"showSinglePane",
         u"1ペイン",
         {},
         none,
         always,
         [](const Target& t) { ws(t).browserTabs().showSinglePane(); }},
        {C::showSideBySidePanes,
         u"showSideBySidePanes",
         u"左右2ペイン",
         {},
         none,
         always,
         [](const Target& t) { ws(t).browserTabs().showTwoPanes(BrowserSplitAxis::horizontal); }},
        {C::showStackedPanes,
         u"showStackedPanes",
         u"上下2ペイン",
         {},
         none,
         always,
         [](const Target& t) { ws(t).browserTabs().showTwoPanes(BrowserSplitAxis::vertical); }},
        {C::selectWorkspace,
         u"selectWorkspace",
         u"ワークスペース",
         {},
         none,
         always,
         [](const Target& t) {
             // A refused switch is the workspace's to tell: the picker shows the model's choice.
             if (t.savedWorkspace)
                 ws(t).session().selectWorkspace(*t.savedWorkspace);
         }},
        {C::applySavedSearch,
         u"applySavedSearch",
         u"保存済み検索",
         {},
         none,
         always,
         [](const Target& t) {
             if (t.savedSearch)
                 ws(t).applySavedSearch(*t.savedSearch);
         }},
        {C::togglePinTab,
         u"togglePinTab",
         u"タブをピン留め",
         {},
         none,
         always,
         [](const Target& t) {
             // Resolved once, so the tab whose pin is read below and the tab whose pin is set are
             // the same one.
             const QUuid id = tabOf(t);
             // Writes the opposite of the tab's present state, so nobody has to pass the wanted
             // value. An id that no longer names a tab ends here.
             if (const BrowserWorkspaceModel::TabPointer tab = ws(t).browserTabs().tab(id))
                 ws(t).browserTabs().setTabPinned(id, !tab->isPinned());
         }},
        {C::openTabInNewWindow,
         u"openTabInNewWindow",
         u"新規ウィンドウで開く",
         {},
         none,
         [](const State& s) { return !s.tabIsPinned; },
         [](const Target& t) {
             // The base condition keeps pinned tabs out; forTarget takes that flag from the
             // target's tab when one is given, so the check and this action concern the same tab.
             if (t.openTabInNewWindow)
                 t.openTabInNewWindow(tabOf(t));
         }},
        {C::moveTabToOtherPane,
         u"moveTabToOtherPane",
         u"反対側のペインへ移動",
         {},
         none,
         [](const State& s) { return s.canMoveTabToOtherPane; },
         [](const Target& t) { ws(t).browserTabs().moveTabToOtherPane(tabOf(t)); }},
        {C::closeOtherTabs,
         u"closeOtherTabs",
         u"ほかのタブを閉じる",
         {},
         none,
         [](const State& s) { return s.canCloseSelectedTab; },
         [](const Target& t) { ws(t).browserTabs().closeOtherTabs(tabOf(t)); }},
        {C::setDefaultListColumns,
         u"setDefaultListColumns",
         u"現在のカラム設定を全ディレクトリに反映する",
         {},
         none,
         always,
         [](const Target& t) { ws(t).listColumns().makeDefault(tabOf(t)); }},
        {C::saveListColumnsForDirectory,
         u"saveListColumnsForDirectory",
         u"現在のカラム設定をこのディレクトリで保存する",
         {},
         none,
         always,
         [](const Target& t) { ws(t).listColumns().saveForFolder(tabOf(t)); }},
        {C::resetListColumns,
         u"resetListColumns",
         u"現在のカラム設定をデフォルトに戻す",
         {},
         none,
         always,
         [](const Target& t) { ws(t).listColumns().resetFolderToDefault(tabOf(t)); }},
        {C::connectNetworkShare,
         u"connectNetworkShare",
         u"接続",
         {},
         none,
         always,
         [](const Target& t) { callForShare(t, &Shares::connect); }},
        {C::disconnectNetworkShare,
         u"disconnectNetworkShare",
         u"接続解除",
         {},
         none,
         always,
         [](const Target& t) { callForShare(t, &Shares::disconnect); }},
        {C::forgetNetworkShare,
         u"forgetNetworkShare",
         u"履歴から削除",
         {},
         none,
         always,
         [](const Target& t) { callForShare(t, &Shares::forget); }},
        {C::openNetworkShareInNewTab,
         u"openNetworkShareInNewTab",
         u"新規タブで開く",
         {},
         none,
         always,
         [](const Target& t) { callForShare(t, &Shares::openInNewTab); }},
        {C::openNetworkShareInNewWindow,
         u"openNetworkShareInNewWindow",
         u"新規ウィンドウで開く",
         {},
         none,
         always,
         [](const Target& t) { callForShare(t, &Shares::openInNewWindow); }},
        {C::setViewMode,
         u"setViewMode",
         u"表示形式",
         {},
         none,
         always,
         [](const Target& t) {
             // Deferred through setViewModeLater, so the tab still has its old mode when run
             // returns. Code that needs the new mode has to wait for the next turn of the event
             // loop.
             if (t.viewMode)
                 setViewModeLater(ws(t), *t.viewMode);
         }},
        {C::setSortOption,
         u"setSortOption",
         u"並び替え",
         {},
         none,
         always,
         [](const Target& t) {
             // Sorting is set on the selected tab even when the target names another one, since
             // this row does not use tabOf.
             if (t.sortOption)
                 ws(t).browserTabs().selectedTab()->setSortOption(*t.sortOption);
         }},
        {C::setSortsAscending,
         u"setSortsAscending",
         u"順序",
         {},
         none,
         always,
         [](const Target& t) {
             // Tests that a direction was given, not which one: false is a valid argument and sets
             // descending order.
             if (t.sortsAscending)
                 ws(t).browserTabs().selectedTab()->setSortsAscending(*t.sortsAscending);
         }},
        {C::toggleHiddenFiles,
         u"toggleHiddenFiles",
         u"隠しファイルを表示",
         {},
         ShortcutAction::hiddenFiles,
         always,
         [](const Target& t) {
             AppPreferences& preferences = ws(t).preferences();
             // Flips the value stored in the preferences instead of one kept by the tab, so the
             // setting is not tied to the tab from which it was changed.
             preferences.setShowsHiddenFiles(!preferences.showsHiddenFiles());
         }},
        {C::selectTab,
         u"selectTab",
         u"タブを選択",
         {},
         none,
         always,
         [](const Target& t) {
             // The test is for presence, so index 0 gets through and selects the first position.
             // The range is not checked here; the index goes to selectTab as given.
             if (t.tabIndex)
                 ws(t).browserTabs().selectTab(qsizetype(*t.tabIndex));
         }},
        {C::zoomIn, u"zoomIn", u"拡大", {}, none, always, [](const Target& t) { stepZoom(t, 10); }},
        {C::zoomOut, u"zoomOut", u"縮小", {}, none, always, [](const Target& t) { stepZoom(t, -10); }},
    }};
}

} // namespace

// Takes a snapshot in which every tab field describes the selected tab, so a tab must be selected.
// The values do not follow later changes; take a new state for each decision.
BrowserCommandState BrowserCommandState::of(const BrowserWorkspaceModel& workspace) {
    const BrowserWorkspaceModel::TabPointer tab = workspace.browserTabs().selectedTab();
    const BrowserModel& browser = tab->browser();
    BrowserCommandState state;
    // Derived once per change of the selection or of the items it is taken from.
    const BrowserWorkspaceModel::SelectionSummary& selection = workspace.selectionSummary();
    state.selectionCount = selection.count;
    state.hasSelectedDirectories = selection.hasDirectory;
    state.selectionIsOneZIP = selection.isOneZIP;
    state.hasDownloadableCloudSelection = selection.hasDownloadableCloudItem;
    state.hasEvictableCloudSelection = selection.hasEvictableCloudItem;
    // Kept apart from the next field on purpose: during an operation isBusy blocks most file
    // commands, while canPrepareQueuedFileOperation can still let the toolbar queue a move to the
    // trash.
    state.isBusy = workspace.transfers().isBusy();
    state.canPrepareQueuedFileOperation = workspace.transfers().canPrepareQueuedFileOperation();
    state.operationQueueBusy = workspace.transfers().fileOperationManager().isBusy();
    // Records only that there is a payload to paste. pasteAsMove depends on it, while paste
    // ignores it and stays enabled.
    state.hasTransferPayload = workspace.transfers().resolvedTransferPayload().has_value();
    state.canCloseSelectedTab = workspace.browserTabs().canCloseSelectedTab();
    state.tabIsPinned = tab->isPinned();
    state.canMoveTabToOtherPane = workspace.browserTabs().canMoveTabToOtherPane(tab->id());
    state.hasClosedTabs = workspace.browserTabs().canReopenClosedTab();
    // The names double as flags: the undo and redo rows test only whether one is present, so an
    // absent name disables the command.
    state.fileUndoActionName = workspace.transfers().fileUndoActionName();
    state.fileRedoActionName = workspace.transfers().fileRedoActionName();
    // Says only that there is history to return to. The goBack and goForward rows add the test for
    // loading themselves, so these flags can be true while those commands are disabled.
    state.canGoBack = !browser.backStack().isEmpty();
    state.canGoForward = !browser.forwardStack().isEmpty();
    state.canGoUp = browser.canGoUp();
    state.isLoading = browser.isLoading();
    state.canEmptyTrash = workspace.itemCommands().canEmptyTrash();
    state.canShareByMail = workspace.canShareByMail();
    // Counts the visible panes, so with a single pane shown switchPane is disabled.
    state.hasOtherPane = workspace.browserTabs().paneLayout().visiblePanes.size() > 1;
    return state;
}

// Replaces just the three fields that depend on which tab is meant. Selection, busy flags and
// navigation keep describing the selected tab, even for a menu opened on another tab. An unknown
// tab leaves the copy unchanged instead of disabling anything.
BrowserCommandState BrowserCommandState::forTab(const BrowserWorkspaceModel& workspace,
                                                const QUuid& tab) const {
    BrowserCommandState state = *this;
    const BrowserWorkspaceModel::TabPointer shown = workspace.browserTabs().tab(tab);
    const std::optional<BrowserPaneID> pane = workspace.browserTabs().pane(tab);
    if (!shown || !pane)
        return state;
    state.tabIsPinned = shown->isPinned();
    // Uses the pin flag set on the line above, so the order matters. Two tabs in the pane with
    // this one unpinned give true; a single tab, or a pinned one among several, gives false.
    state.canCloseSelectedTab = workspace.browserTabs().tabs(*pane).size() >= 2 && !state.tabIsPinned;
    state.canMoveTabToOtherPane = workspace.browserTabs().canMoveTabToOtherPane(tab);
    return state;
}

// Needs a target with a workspace, since it dereferences the pointer at once. Without a tab in the
// target the state of the selected tab stands.
BrowserCommandState BrowserCommandState::forTarget(const BrowserCommandTarget& target) {
    const BrowserCommandState state = of(*target.workspace);
    return target.tab ? state.forTab(*target.workspace, *target.tab) : state;
}

namespace {

// The member pointer says which optional to fill, so all the setters below share one body. It
// works on a copy: the base keeps its values, and one base with its hooks can serve many menu
// entries. Calls can be chained, as in withTab(id).withFolder(path), since each copy carries over
// what was set before. T is deduced from both the field and the value, so their types must agree
// exactly.
template <class T>
BrowserCommandTarget withArgument(const BrowserCommandTarget& base,
                                  std::optional<T> BrowserCommandTarget::*argument, T value) {
    BrowserCommandTarget target = base;
    target.*argument = std::move(value);
    return target;
}

} // namespace

// Read through folderOf by the folder commands, and directly by openInTerminal.
BrowserCommandTarget BrowserCommandTarget::withFolder(QString value) const {
    return withArgument(*this, &BrowserCommandTarget::folder, std::move(value));
}

BrowserCommandTarget BrowserCommandTarget::withApplication(OpenWithApplication value) const {
    return withArgument(*this, &BrowserCommandTarget::application, std::move(value));
}

BrowserCommandTarget BrowserCommandTarget::withLabelColor(FinderTagColor value) const {
    return withArgument(*this, &BrowserCommandTarget::labelColor, value);
}

// Read by setOneDriveColor alone; setLabelColor has a field of its own, so both colours can be set
// on one target without clashing.
BrowserCommandTarget BrowserCommandTarget::withOneDriveColor(OneDriveFolderColor value) const {
    return withArgument(*this, &BrowserCommandTarget::oneDriveColor, value);
}

BrowserCommandTarget BrowserCommandTarget::withSavedWorkspace(QUuid value) const {
    return withArgument(*this, &BrowserCommandTarget::savedWorkspace, value);
}

// Affects two things at once: forTarget judges closing, pinning and moving by this tab, and tabOf
// makes the action work on it. Setting it keeps the check and the action on the same tab.
BrowserCommandTarget BrowserCommandTarget::withTab(QUuid value) const {
    return withArgument(*this, &BrowserCommandTarget::tab, value);
}

// Used by revealInFinder and openOnline. Commands such as open, share and moveToTrash still take
// the workspace's selection, so giving items does not redirect them.
BrowserCommandTarget BrowserCommandTarget::withItems(QStringList value) const {
    return withArgument(*this, &BrowserCommandTarget::items, std::move(value));
}

BrowserCommandTarget BrowserCommandTarget::withSavedSearch(SavedSearch value) const {
    return withArgument(*this, &BrowserCommandTarget::savedSearch, std::move(value));
}

// The whole share is copied into the target, and callForShare passes that copy to the hook chosen
// by the command.
BrowserCommandTarget BrowserCommandTarget::withNetworkShare(NetworkShare value) const {
    return withArgument(*this, &BrowserCommandTarget::networkShare, std::move(value));
}

BrowserCommandTarget BrowserCommandTarget::withViewMode(BrowserViewMode value) const {
    return withArgument(*this, &BrowserCommandTarget::viewMode, value);
}

BrowserCommandTarget BrowserCommandTarget::withSortOption(FileSortOption value) const {
    return withArgument(*this, &BrowserCommandTarget::sortOption, value);
}

// Storing false differs from storing nothing: the first asks for descending order, the second
// makes setSortsAscending do nothing.
BrowserCommandTarget BrowserCommandTarget::withSortsAscending(bool value) const {
    return withArgument(*this, &BrowserCommandTarget::sortsAscending, value);
}

BrowserCommandTarget BrowserCommandTarget::withTabIndex(int value) const {
    return withArgument(*this, &BrowserCommandTarget::tabIndex, value);
}

// The surface is a plain value and not an optional, so withArgument does not fit. It changes only
// which enabling rule run applies, not what the command does.
BrowserCommandTarget BrowserCommandTarget::withSurface(BrowserCommandSurface value) const {
    BrowserCommandTarget target = *this;
    target.surface = value;
    return target;
}

// A rule for the surface replaces the base condition altogether. With one item selected during an
// operation, moveToTrash is refused by its base condition, allowed from the item menu, and allowed
// from the toolbar if another operation can be prepared.
bool BrowserCommandRow::isEnabledOn(BrowserCommandSurface surface, const BrowserCommandState& state) const {
    for (const BrowserCommandSurfaceRule& rule : surfaceRules) {
        // A rule without a function is an unused slot. It must be skipped before its surface
        // counts, since its default surface could equal the one asked for and the empty function
        // would then be called.
        if (rule.isEnabled && rule.surface == surface)
            return rule.isEnabled(state);
    }
    return isEnabled(state);
}

namespace BrowserCommandTable {

// Built on the first call and kept until the program ends, so spans and row references taken from
// it stay valid and can be held.
std::span<const BrowserCommandRow> rows() {
    static const std::array<BrowserCommandRow, rowCount> table = makeRows();
    return table;
}

// Searches by command, which frees the rows from any order. The reference points into the static
// table and does not dangle.
const BrowserCommandRow& row(BrowserCommand command) {
    const std::span<const BrowserCommandRow> all = rows();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [command](const BrowserCommandRow& r) { return r.command == command; });
    // Every command is expected to have a row. The assertion is compiled out of release builds,
    // where a missing row would mean dereferencing the end, so a new command and its row have to
    // be added together.
    Q_ASSERT(found != all.end());
    return *found;
}

// A configurable shortcut takes precedence, and its key follows the user's choice. For a fixed key
// the choice is ignored, so callers may pass any value. The result can be empty for rows without a
// key.
QKeySequence key(const BrowserCommandRow& row, ShortcutChoice choice) {
    if (row.configurableKey)
        return KeyTable::configurableKey(*row.configurableKey, choice);
    return row.key;
}

// Judges by the state passed in, so one snapshot can serve a whole menu. run does not rely on that
// snapshot and takes its own.
bool isEnabled(BrowserCommand command, const BrowserCommandState& state, BrowserCommandSurface surface) {
    return row(command).isEnabledOn(surface, state);
}

// Returns true when the row's function was called, not when it had an effect: openWith without an
// application and a command whose hook is unset both give true. False means that there was no
// workspace or that the command is disabled.
bool run(BrowserCommand command, const BrowserCommandTarget& target) {
    // Has to come first, because forTarget and the row functions dereference the workspace.
    if (!target.workspace)
        return false;
    const BrowserCommandRow& found = row(command);
    // The state is taken anew, so a command that was enabled when its menu was drawn but no longer
    // is, say because an operation has started since, is refused here.
    if (!found.isEnabledOn(target.surface, BrowserCommandState::forTarget(target)))
        return false;
    found.run(target);
    return true;
}

namespace {

// How far the modifiers held may differ from a key's own.
enum class ModifierRule {
    // The key's modifiers and no others.
    exact,
    // The key's modifiers, Shift being allowed besides (never Ctrl, Alt or Meta).
    shiftAllowed,
    // The key's modifiers, whatever else is held.
    moreAllowed,
    // The key itself, whatever is held.
    anyModifiers,
};

// A key of a pane: the row's own key (its fixed or chosen one) unless `key` names another, under its
// modifier rule; with `renameChoice`, only while rename is on that choice.
struct PaneKey {
    // Entries of one receiver are skipped for the other, so a key that both should handle needs an
    // entry for each.
    BrowserKeyReceiver receiver;
    BrowserCommand command;
    // Applies only in the second pass of commandForKey; the first pass demands the exact modifiers
    // whatever stands here.
    ModifierRule rule;
    // When set, this key stays in force whatever the user chose for the command. When absent, the
    // row's key is looked up at each press.
    std::optional<QKeyCombination> key = std::nullopt;
    // Compared with the choice for rename even when the entry belongs to another command, as in
    // the entries that let open take Return.
    std::optional<ShortcutChoice> renameChoice = std::nullopt;
};

// Other flags Qt can report, above all the one for the numeric keypad, are masked out. Otherwise a
// key pressed on the keypad would not equal the same key in the table.
constexpr Qt::KeyboardModifiers significantModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The pressed key carries exactly the modifiers of `wanted`.
bool matchesExactly(QKeyCombination wanted, int key, Qt::KeyboardModifiers modifiers) {
    return wanted.key() == Qt::Key(key) &&
           (modifiers & significantModifiers) == (wanted.keyboardModifiers() & significantModifiers);
}

// Suppose the key's own modifier is Ctrl. Holding Ctrl+Shift fails exact but passes shiftAllowed
// and moreAllowed; holding Ctrl+Alt passes only moreAllowed of those three; holding nothing fails
// all three. anyModifiers accepts each case, as long as the key itself is the same.
bool matchesUnder(ModifierRule rule, QKeyCombination wanted, int key, Qt::KeyboardModifiers modifiers) {
    if (wanted.key() != Qt::Key(key))
        return false;
    const Qt::KeyboardModifiers held = modifiers & significantModifiers;
    const Qt::KeyboardModifiers own = wanted.keyboardModifiers() & significantModifiers;
    switch (rule) {
    case ModifierRule::exact:
        return held == own;
    case ModifierRule::shiftAllowed:
        // Shift is removed from both sides, so it has no influence, while Ctrl, Alt and Meta must
        // still agree exactly.
        return (held & ~Qt::ShiftModifier) == (own & ~Qt::ShiftModifier);
    case ModifierRule::moreAllowed:
        // Requires all the key's own modifiers to be among those held; a key without modifiers of
        // its own therefore matches whatever is held.
        return (held & own) == own;
    case ModifierRule::anyModifiers:
        return true;
    }
    // Every rule has returned above; this covers a value outside the enumeration.
    return false;
}

// The keys of the panes. The key monitor sees a key before the menus: it takes the exact keys and leaves
// Return with Ctrl, Alt or Meta held to the focused view. An item view gets what the monitor and the
// menus let pass, and takes Return whatever is held and the keys with Ctrl whatever is held besides.
constexpr ModifierRule exact = ModifierRule::exact;
constexpr ModifierRule shiftAllowed = ModifierRule::shiftAllowed;
constexpr ModifierRule moreAllowed = ModifierRule::moreAllowed;
constexpr ModifierRule anyModifiers = ModifierRule::anyModifiers;
// Within a receiver the first matching entry wins, so order counts wherever two entries can accept
// the same press. A command may appear several times: moveToTrash answers to its row's key and to
// Ctrl+Delete. The Return entries for open are in force only while rename is on its alternate key,
// so the two commands do not compete for Return.
const PaneKey paneKeys[] = {
    {BrowserKeyReceiver::keyMonitor, C::switchPane, exact},
    {BrowserKeyReceiver::keyMonitor, C::selectAll, exact},
    {BrowserKeyReceiver::keyMonitor, C::moveToTrash, exact},
    {BrowserKeyReceiver::keyMonitor, C::moveToTrash, exact, Qt::CTRL | Qt::Key_Delete},
    {BrowserKeyReceiver::keyMonitor, C::open, exact},
    {BrowserKeyReceiver::keyMonitor, C::goBack, moreAllowed},
    {BrowserKeyReceiver::keyMonitor, C::goForward, moreAllowed},
    {BrowserKeyReceiver::keyMonitor, C::rename, shiftAllowed},
    // Rename on F2 leaves Return to open.
    {BrowserKeyReceiver::keyMonitor, C::open, shiftAllowed, Qt::Key_Return, ShortcutChoice::alternate},
    {BrowserKeyReceiver::itemView, C::selectAll, exact},
    {BrowserKeyReceiver::itemView, C::rename, anyModifiers},
    {BrowserKeyReceiver::itemView, C::open, anyModifiers, Qt::Key_Return, ShortcutChoice::alternate},
    {BrowserKeyReceiver::itemView, C::goBack, moreAllowed},
    {BrowserKeyReceiver::itemView, C::goForward, moreAllowed},
    {BrowserKeyReceiver::itemView, C::open, moreAllowed, Qt::CTRL | Qt::Key_Down},
    {BrowserKeyReceiver::itemView, C::quickLook, shiftAllowed, Qt::Key_Space},
    {BrowserKeyReceiver::itemView, C::showInfo, moreAllowed},
    // Ctrl+I shows the information in the list and icon views whatever key the menu's choice gives it.
    {BrowserKeyReceiver::itemView, C::showInfo, moreAllowed, Qt::CTRL | Qt::Key_I},
};

// The row's key under the user's choices; none when the choice gives it none.
std::optional<QKeyCombination> chosenKey(const BrowserCommandRow& found, const ShortcutChoices& choiceOf) {
    // The choice is asked for only when the row is configurable; for a fixed key the standard
    // value is a filler that key ignores.
    const QKeySequence sequence =
        key(found, found.configurableKey ? choiceOf(*found.configurableKey) : ShortcutChoice::standard);
    // Many rows have no key, and reading the first element below needs a sequence that is not
    // empty.
    if (sequence.isEmpty())
        return std::nullopt;
    // Only the first combination counts, so a shortcut made of several successive presses would be
    // matched by its first press alone.
    return sequence[0];
}

// Gives the key the entry stands for at this moment, or none when it is out of force. The rename
// condition is tested first because it switches off the entry as a whole, including one that names
// its own key.
std::optional<QKeyCombination> paneKeyFor(const PaneKey& paneKey, const ShortcutChoices& choiceOf) {
    if (paneKey.renameChoice && choiceOf(ShortcutAction::rename) != *paneKey.renameChoice)
        return std::nullopt;
    if (paneKey.key)
        return paneKey.key;
    return chosenKey(row(paneKey.command), choiceOf);
}

// Some row of the table has exactly this key as its own under the user's choices (a menu's key).
bool isAnotherRowsKey(int key, Qt::KeyboardModifiers modifiers, const ShortcutChoices& choiceOf) {
    // Goes through the whole table and not just the pane keys, so a key such as newTab's is
    // noticed although no pane entry mentions it.
    return std::ranges::any_of(rows(), [&](const BrowserCommandRow& candidate) {
        const std::optional<QKeyCombination> own = chosenKey(candidate, choiceOf);
        return own && matchesExactly(*own, key, modifiers);
    });
}

} // namespace

std::optional<BrowserCommand> commandForKey(BrowserKeyReceiver receiver, int pressed,
                                            Qt::KeyboardModifiers modifiers, const ShortcutChoices& choices) {
    // Qt reports the keypad's Enter as a separate key, while the entries name only Return. Folding
    // the two together lets both behave alike.
    const int asked = pressed == Qt::Key_Enter ? int(Qt::Key_Return) : pressed;
    // An empty choices function stands for the standard shortcuts. The wrapper can always be
    // called, which spares the helpers a test of their own. It refers to the parameter and so must
    // not outlive this call.
    const ShortcutChoices choiceOf = [&choices](ShortcutAction action) {
        return choices ? choices(action) : ShortcutChoice::standard;
    };
    // A key with exactly a row's modifiers is that row's; an extra modifier falls back to a row whose key
    // allows it only when no row of the table, here or in the menus, has the key as pressed.
    const auto find = [&](bool exactly) -> std::optional<BrowserCommand> {
        for (const PaneKey& paneKey : paneKeys) {
            if (paneKey.receiver != receiver)
                continue;
            // Worked out afresh on every press, so a changed shortcut choice takes effect with the
            // next key without rebuilding a table.
            const std::optional<QKeyCombination> wanted = paneKeyFor(paneKey, choiceOf);
            // The entry is out of force or its command has no key under the present choices; later
            // entries may still match.
            if (!wanted)
                continue;
            if (exactly ? matchesExactly(*wanted, asked, modifiers)
                        : matchesUnder(paneKey.rule, *wanted, asked, modifiers))
                return paneKey.command;
        }
        return std::nullopt;
    };
    // The exact pass comes first so that a tolerant entry early in the table cannot take a press
    // that belongs exactly to a later one.
    if (const std::optional<BrowserCommand> command = find(true))
        return command;
    // The press is precisely some row's key that this receiver does not handle. Returning none
    // keeps a tolerant entry from taking it, so the menu that shows the key can still act on it.
    if (isAnotherRowsKey(asked, modifiers, choiceOf))
        return std::nullopt;
    return find(false);
}

// Judges by the name alone and does not open the file. Both "Archive.ZIP" and "a.tar.zip" count,
// since only the part after the last dot is compared, in lower case; "a.zip.txt" does not.
bool isZIPPath(const QString& path) {
    const QString name = PathCodec::fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // lastIndexOf gives -1 for a name without a dot. Without this test, mid would start at 0 and a
    // file named just "zip" would pass.
    return dot >= 0 && name.mid(dot + 1).toLower() == u"zip"_s;
}

// Membership in OneDrive is required in every case. A folder then counts whatever its cloud state
// says, while a file counts only when its state is current or downloaded.
bool isEvictableCloudItem(const FileItem& item) {
    return item.isInOneDrive && (item.isDirectory || item.cloudState.kind == CloudItemState::Kind::current ||
                                 item.cloudState.kind == CloudItemState::Kind::downloaded);
}

} // namespace BrowserCommandTable

} // namespace sorvandel
