#pragma once

#include "browser/BrowserCommandDispatcher.h"
#include "browser/BrowserTab.h"
#include "files/FileItem.h"
#include "panels/PermanentPreviewPane.h"
#include "preferences/BrowserPaneLayout.h"
#include "views/FileItemCommandState.h"
#include "views/FileItemViewRequests.h"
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
class FileItemViewController;
class FileTableView;
struct FileItemViewInputs;

// What the pane's view reads of the window on every update.
struct PaneState {
    bool isActive = false;
    int visiblePaneCount = 1;
    // The workspace's state: the pane's item menus and keys are enabled by the command table's rows over
    // it, with the pane's own selection.
    BrowserCommandState commands;

    friend bool operator==(const PaneState&, const PaneState&) = default;
};

// The controller of one visible pane (no widget itself): binds a BrowserPaneView to the pane's selected tab.
// It fills the item area with the item view of the tab's mode (made anew when the tab or the mode changes),
// bound to the tab through the view's inputs and its requests; draws the placeholders and the error
// banner; keeps the pane's transient editing state (the item renamed in place); turns the item view's reports
// into navigation (open, enter a folder with its remembered selection, go to the parent selecting the
// folder left, rename commit) and into the state of the item view's commands and the key monitor. It
// answers the item view's requests itself (FileItemViewRequests, handed to each view it makes and taken
// back before it goes). Its commands go through the window's dispatcher, which outlives it: those of the
// pane's controls make the pane active first.
//
// Synchronizing is coalesced: every change of the tab, its browser or the settings schedules one pass on
// the next turn of the main loop. The navigation hand-offs that select after a load run as coroutines
// on the main thread that keep the tab alive and never touch the view after they suspend.
// Main thread only; owned by its pane view (destroyed with it).
class BrowserPaneController final : public QObject, private FileItemViewRequests {
    Q_OBJECT
public:
    // Makes the item view of a mode: by default the icon view for icons, the column view for columns
    // and the list otherwise.
    using ItemViewFactory = std::function<QWidget*(BrowserViewMode mode)>;

    BrowserPaneController(BrowserPaneView* pane, AppPreferences& preferences,
                          BrowserCommandDispatcher& dispatcher, ItemViewFactory makeItemView = {});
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
    // The process's column-width store for the column view (may stay unset: default widths, unsaved).
    void setColumnWidthStore(FileColumnWidthPreferencesStore* store) { m_columnWidths = store; }

    // Runs the pending update now (tests and callers that need the widgets current).
    void synchronizeNow();

    // The preview-pane switch (off until set), given again whenever it changes, and what the pane loads
    // with.
    void setShowsPreviewPane(bool shows);
    void setPreviewLoaders(PreviewPaneLoaders loaders);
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
    // Gives the pane's item view the keyboard focus, taking it from a text field too (the column view
    // from its focused column): after a navigation that the keys should follow.
    void focusItems();
    const std::optional<QString>& inlineRenamingURL() const { return m_inlineRenamingURL; }
    // The pane's part of its item view's commands, as the view gets it on every update.
    FileItemCommandState itemCommandState() const;
    // The controller of an item view (list, icons or columns), else none.
    static FileItemViewController* itemViewController(QWidget* view);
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
    // Trims the name, closes the editor; a non-empty name renames the selection in the active pane.
    void commitInlineRename(const QString& name);
    // The active pane answers a rename request: edits the first selected item in place.
    void beginRename();
    // The workspace asked for a rename: the active pane edits in place, any other pane ends its edit.
    void answerRenameRequest();
    // A rename request (the rename row, which the workspace answers through answerRenameRequest).
    void requestRename();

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
    // The context of this pane's controls: the pane becomes active first, the item menu's rules apply.
    CommandContext paneContext() const;

    // The item view's requests. The list and the icon view write the tab's selection (the pane made
    // active first) and open items in place; the column view's selection only makes the pane active,
    // and it opens from its columns (openColumnItem).
    void select(QSet<QString> selection) override;
    void keepListedSelection(QSet<QString> selection) override;
    void open(FileItem item) override;
    void commitRename(QString name) override;
    void cancelRename() override;
    void changeColumnConfiguration(ListViewColumnConfiguration configuration) override;
    void changeSort(FileSortOption option, bool ascending) override;
    void openDirectory(FileItem item) override;
    void changeIconZoomScale(double scale) override;
    // A column's selection becomes the tab's when the column shows the tab's folder; otherwise the tab
    // goes to that folder (keeping the column view there) and selects once it has listed it. A column's
    // command or open runs once the tab is there with the items selected; one for a folder the tab does
    // not reach is dropped.
    void activateColumnSelection(QSet<QString> selection, QString folder) override;
    void runOnColumnItems(QSet<QString> items, QString folder, BrowserCommand command,
                          CommandContext context) override;
    void openFromColumn(FileItem item, QString folder) override;
    // Whether the pane's browser window shows a sheet (none before the pane is in one).
    bool isSheetShown() const override;
    void editPreviewTags() override;
    // An item opened in the column view: a folder is entered in it (the column view kept there).
    void openColumnItem(const FileItem& item);

    QPointer<BrowserPaneView> m_pane;
    AppPreferences& m_preferences;
    BrowserCommandDispatcher& m_dispatcher;
    ItemViewFactory m_makeItemView;
    // The item view made last, which holds this controller's requests while it lives.
    QPointer<QWidget> m_madeItemView;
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
    bool m_showsPreviewPane = false;
    PreviewPaneLoaders m_previewLoaders;
};

} // namespace sorvandel
