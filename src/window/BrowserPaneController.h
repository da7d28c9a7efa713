#pragma once

#include "browser/BrowserTab.h"
#include "files/FileItem.h"
#include "panels/PermanentPreviewPane.h"
#include "preferences/BrowserPaneLayout.h"
#include "views/FileBrowserActions.h"
#include "window/BrowserKeyboardShortcutMonitor.h"
#include "window/BrowserPaneView.h"
#include "window/FileItemPresentationCache.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace sorvandel {

class AppPreferences;
class FileColumnView;
class FileColumnWidthPreferencesStore;
class FileIconView;
class FileTableView;
struct FileItemViewInputs;

// The commands of the workspace that a pane's view calls. The window fills them from its workspace; an
// unset command is not offered: its menu entry is disabled and its key passes on.
struct PaneCommands {
    // Makes the pane the active pane (also when it already is: the workspace records it).
    std::function<void()> activatePane;
    // The selection commands act on the selected tab of the active pane; the pane is made active first.
    // The window runs each through its row of the command table.
    std::function<void()> selectAllItems;
    std::function<void()> openSelection;
    std::function<void(const QString& name)> renameSelection;
    // Asks the active pane to edit the one selected item in place; unset: this pane answers itself.
    std::function<void()> requestRename;
    std::function<void()> moveSelectionToTrash;
    // The pane's trash key, under the window's rule (not while busy) where the item menu's entry also
    // trashes while busy; unset: the key uses moveSelectionToTrash.
    std::function<void()> moveSelectionToTrashByKey;
    // The selection to the clipboard as a copy or as a cut (nothing when it reduces to no item).
    std::function<void()> copySelection, cutSelection;
    // Pastes the clipboard's items into the tab's folder; the clipboard's own operation applies.
    std::function<void()> paste;
    // Whether a paste can start now: something to paste and no operation being prepared or asking.
    std::function<bool()> canPaste;
    // Adds the selected folders to the sidebar's favourites in order; files are never added.
    std::function<void()> addSelectedDirectoriesToFavorites;
    std::function<void()> openSelectedDirectoriesInNewTabs;
    std::function<void()> showInfo;
    std::function<void()> revealInFinder;
    std::function<void()> openInTerminal;
    std::function<void()> activateOtherPane;
    // Back and forward in the active pane's history (its keys, and the item views' side buttons once they
    // have made the pane active); up to the parent folder, selecting the
    // folder left (the list's Left key, which makes its pane active first).
    std::function<void()> goBack, goForward, goUp;
    // Shows the selection in the preview window, or closes it (the views' Space key).
    std::function<void()> quickLook;
    // Closes the preview window (the window's key for it while it is up).
    std::function<void()> closeQuickLook;
    // Opens the tag editor for the active pane's selection (the preview pane's tag button, which makes
    // its pane active first).
    std::function<void()> editTags;
    // Commands on the selection that change files; each starts the workspace's command as a task.
    std::function<void()> compressSelection, keepSelectionOnDevice, freeUpSpaceOfSelection;
    std::function<void(FinderTagColor)> toggleLabelColor;
    std::function<void(OneDriveFolderColor)> setOneDriveFolderColor;
    // The selection to the mail client, or (else the folder) to the OneDrive web site.
    std::function<void()> shareSelection, openSelectionOnline;
    // One new window per selected folder (the window may ask first); unset: no such command.
    std::function<void()> openSelectedDirectoriesInNewWindows;
    // As FileBrowserActions::openWithApplications: found off the main thread.
    std::function<void(const QStringList& items, QObject* receiver,
                       std::function<void(QList<OpenWithApplication>)> done)>
        openWithApplications;
    std::function<void(const OpenWithApplication&)> openWith;
    std::function<void()> calculateSize;
    std::function<void()> newFolder;
    std::function<void()> newFile;
    // Items dropped on the pane's view, into `destination`.
    std::function<void(const QList<QString>& paths, const QString& destination, FileTransferOperation)>
        dropItems;
    // Remembers a view mode for a folder, so that the tab keeps it when it goes there.
    std::function<void(BrowserViewMode, const QString& folder)> rememberViewMode;
};

// What the pane's view reads of the window on every update.
struct PaneState {
    bool isActive = false;
    int visiblePaneCount = 1;
    // The workspace's state: the pane's item menus and keys are enabled by the command table's rows over
    // it, with the pane's own selection.
    BrowserCommandState commands;
};

// The controller of one visible pane (no widget itself): binds a BrowserPaneView to the pane's selected tab.
// It fills the item area with the item view of the tab's mode (made anew when the tab or the mode changes),
// bound to the tab through the view's inputs and selection binding; draws the placeholders and the error
// banner; keeps the pane's transient editing state (the item renamed in place); turns the item view's reports
// into navigation (open, enter a folder with its remembered selection, go to the parent selecting the
// folder left, rename commit) and into the pane's action bundle and key monitor inputs.
//
// Synchronizing is coalesced: every change of the tab, its browser or the settings schedules one pass on
// the next turn of the main loop. The navigation hand-offs that select after a load run as coroutines
// on the main thread that keep the tab alive and never touch the view after they suspend.
// Main thread only; owned by its pane view (destroyed with it).
class BrowserPaneController final : public QObject {
    Q_OBJECT
public:
    // Makes the item view of a mode: by default the icon view for icons, the column view for columns
    // and the list otherwise.
    using ItemViewFactory = std::function<QWidget*(BrowserViewMode mode)>;

    BrowserPaneController(BrowserPaneView* pane, AppPreferences& preferences, PaneCommands commands,
                          ItemViewFactory makeItemView = {}, std::function<bool()> sheetShown = {});
    ~BrowserPaneController() override;

    BrowserPaneView* pane() const { return m_pane; }
    const BrowserPaneID& paneID() const { return m_pane->paneID(); }

    // Shows another tab (or the same one again). A new tab identifier clears the tab-scoped editing
    // state and makes a new item view.
    void setTab(std::shared_ptr<BrowserTab> tab);
    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }
    // A pane that becomes active is brought up to date and its list or grid takes the keyboard focus at
    // once (not on the next turn like other updates), unless a text field has it.
    void setState(const PaneState& state);
    const PaneState& state() const { return m_state; }
    void setCommands(PaneCommands commands);
    // The process's column-width store for the column view (may stay unset: default widths, unsaved).
    void setColumnWidthStore(FileColumnWidthPreferencesStore* store) { m_columnWidths = store; }

    // Runs the pending update now (tests and callers that need the widgets current).
    void synchronizeNow();

    // Where the preview-pane switch is read (on every update; call refreshPreviewPane() when it
    // changes) and what the pane loads with. Without a switch the pane is never shown.
    void setPreviewPaneSetting(std::function<bool()> showsPreviewPane, PreviewPaneLoaders loaders = {});
    void refreshPreviewPane() { scheduleSynchronize(); }
    // The preview pane while it is shown beside the item area: the setting is on and the tab is not in
    // the column view mode.
    PermanentPreviewPane* previewPane() const;
    // The listed item of the single selected path (standardized paths compared), else none.
    static std::optional<FileItem> previewItem(const BrowserTab& tab);
    // The tab's selection as a list sorted by path in the locale-aware standard order.
    static QStringList sortedSelection(const BrowserTab& tab);
    // sortedSelection() of this view's tab, sorted again only when the selection changed.
    const QStringList& memoizedSortedSelection();

    // The filtered, sorted items the pane presents (memoised).
    const QList<FileItem>& filteredItems();
    // The number of the list filteredItems() returned last: another number, another list.
    quint64 filteredItemsNumber() const { return m_cache.listingNumber(); }
    // Whether the list shows the location column: a trimmed non-empty query in the subfolders scope.
    bool showsSearchResultLocations() const;
    // The list view, when the pane shows it.
    FileTableView* itemView() const;
    // The icon view, when the pane shows it.
    FileIconView* iconView() const;
    // The column view, when the pane shows it.
    FileColumnView* columnView() const;
    BrowserKeyboardShortcutMonitor* keyMonitor() const { return m_monitor; }
    const std::optional<QString>& inlineRenamingURL() const { return m_inlineRenamingURL; }
    FileBrowserActions fileActions();
    static ItemAreaPlaceholders placeholdersFor(const BrowserTab& tab, bool presentsNoItems);

    // The item views' reports.
    // Opens a folder in the browser, or a file: an archive ending in "zip" (any case) through the ZIP
    // handler when one is set, else with its application. Neither activates nor selects.
    static void openItem(BrowserTab& tab, const FileItem& item);
    // Goes up (not at the top; also while the folder loads), remembering the selection of the folder left,
    // and selects that folder once the parent has loaded.
    static void navigateListToParent(std::shared_ptr<BrowserTab> tab);
    // Runs `then` once the browser's latest listing has ended (committed, failed or cancelled; again
    // while a newer one replaced it), within the turn of that listing's commit, so that keys read after
    // the folder shows find what `then` did. At once when nothing is being listed. `then` may outlive
    // nothing it captures strongly: the browser keeps it until the listing ends.
    static void whenLoaded(BrowserModel& browser, std::function<void()> then);
    // Enters a folder and, once it has loaded, selects what was selected there before, unless
    // something got selected meanwhile. A file is opened instead.
    static void navigateListIntoDirectory(std::shared_ptr<BrowserTab> tab, const FileItem& item);
    // The column view's reports. A column's selection becomes the tab's when the column shows the
    // tab's folder; otherwise the tab goes to that folder (keeping the column view there) and selects
    // once it has listed it. An action runs once the tab is there with the items selected; an action
    // for a folder the tab does not reach is dropped.
    void activateColumnSelection(const QSet<QString>& selection, const QString& folder);
    void performColumnAction(const QSet<QString>& selection, const QString& folder,
                             std::function<void()> action);
    void openFromColumn(const FileItem& item);
    // Trims the name, closes the editor; a non-empty name renames the selection in the active pane.
    void commitInlineRename(const QString& name);
    // The active pane answers a rename request: edits the first selected item in place.
    void beginRename();
    // The workspace asked for a rename: the active pane edits in place, any other pane ends its edit.
    void answerRenameRequest();
    // A rename request: only with exactly one item selected, and only while renaming is offered.
    void requestRename();
    bool canRename() const;

Q_SIGNALS:
    // The item view was made anew (tab or mode changed).
    void itemViewReplaced(QWidget* view);

private:
    void scheduleSynchronize();
    void synchronize();
    void takeFocusForActivePane();
    void observe();
    void ensureItemView();
    void applyInputs();
    // The inputs of the item view, with the part that only the view shown (list, icons or columns) reads.
    FileItemViewInputs itemViewInputs(BrowserViewMode shownView);
    void fillColumnInputs(FileItemViewInputs& inputs);
    void updateMonitor();
    void updatePreviewPane();
    void resetTabScopedEditingState();
    void setSelection(const QSet<QString>& selection);
    // Wraps a command: the pane first becomes active, then the command runs with the arguments. None for
    // no command.
    template <typename... Args>
    std::function<void(Args...)> activatingFirst(std::function<void(Args...)> command) const {
        if (!command)
            return {};
        return [activate = m_commands.activatePane, command = std::move(command)](Args... arguments) {
            if (activate)
                activate();
            command(std::forward<Args>(arguments)...);
        };
    }

    QPointer<BrowserPaneView> m_pane;
    AppPreferences& m_preferences;
    PaneCommands m_commands;
    ItemViewFactory m_makeItemView;
    std::function<bool()> m_sheetShown;
    FileColumnWidthPreferencesStore* m_columnWidths = nullptr;
    PaneState m_state;
    std::shared_ptr<BrowserTab> m_tab;
    std::optional<QUuid> m_shownTabID;
    std::optional<BrowserViewMode> m_shownMode;
    QPointer<QObject> m_tabObservation;
    FileItemPresentationCache m_cache;
    // The column preview's sorted selection, kept while the selection stays the same set: the pane is
    // updated on every change of the tab, and sorting a large selection each time costs the main thread.
    struct SortedSelectionMemo {
        QSet<QString> selection;
        QStringList sorted;
    };
    std::optional<SortedSelectionMemo> m_sortedSelectionMemo;
    std::optional<QString> m_inlineRenamingURL;
    QPointer<BrowserKeyboardShortcutMonitor> m_monitor;
    bool m_updateScheduled = false;
    std::function<bool()> m_showsPreviewPane;
    PreviewPaneLoaders m_previewLoaders;
};

} // namespace sorvandel
