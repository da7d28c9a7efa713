#pragma once

#include "browser/FileColumnBrowserState.h"
#include "files/DirectoryLoading.h"
#include "files/FileItem.h"
#include "platform/Clock.h"
#include "preferences/DisplayDensity.h"
#include "preferences/FileSortOption.h"
#include "views/FileContextMenu.h"
#include "views/FileItemCommandState.h"
#include "views/FileItemViewController.h"
#include "views/FileItemViewHooks.h"
#include "views/FileItemViewInputs.h"
#include "views/FileListModel.h"
#include "views/SelectionPreview.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QKeyEvent;
class QPropertyAnimation;

namespace sorvandel {

class FileColumnPane;
class FileColumnList;
class FileColumnWidthPreferencesStore;

// The arrow-key commands of the column view.
enum class FileColumnNavigationCommand { up, down, left, right };

// A request that one column's list take the keyboard focus; every request has a new generation.
struct FileColumnFocusRequest {
    int columnIndex = 0;
    int generation = 0;
};

// The column view of a pane: the tab's folder as the leftmost column and each folder opened from a
// column as the next column to the right, side by side in a horizontal scroll area. Its columns live in
// a FileColumnBrowserState; it lists every column but the first itself, through `DirectoryLoading`, and
// applies a result only while the column still waits for that listing (a superseded listing is also
// cancelled, so holding an arrow key across many folders never piles up work). A selection in a column
// becomes the tab's selection through the pane's requests (FileItemViewRequests); commands run through the
// window's dispatcher, a column menu's once the pane has selected its items; it changes no file itself.
// Widths come from the column-width store (never below 220 points), per folder or shared, dragged on each
// column's grip and fitted by a double click on it. While the preview column is on, the preview pane follows
// the last column (no grip; the shared width, else the default width) and selecting a single file scrolls to
// it, as far as the file's column still shows from its leading edge. Arrow keys and Space reach it through
// the application's KeyRouter while its pane is active; row clicks, the context menu, file drags and drops
// reach it through the columns' lists, and what they do alike with the other item views (the slow second
// click that renames, the right button, the side buttons, drag and drop decisions, the name field) is decided
// by its FileItemViewController. objectName "fileColumnView". Main thread only.
class FileColumnView final : public QScrollArea, private FileItemRenameSurface {
    Q_OBJECT

public:
    // `widths` may be null (widths then are the defaults, unsaved); it must outlive the view otherwise.
    explicit FileColumnView(FileColumnWidthPreferencesStore* widths,
                            std::shared_ptr<DirectoryLoading> loader = {},
                            Scheduler& scheduler = Scheduler::mainThread(), QWidget* parent = nullptr,
                            FileListLazyServices lazyServices = FileListLazyServices::standard(true));
    ~FileColumnView() override;

    // Applies the inputs; the same inputs again change nothing.
    void setInputs(FileItemViewInputs inputs);
    const FileItemViewInputs& inputs() const { return m_controller->inputs(); }
    const FileColumnBrowserState& state() const { return m_state; }
    // The behaviour the columns share with the other item views; each column's list is a surface of it.
    FileItemViewController& controller() const { return *m_controller; }

    void setMenuPresenter(FileMenuPresenter presenter) { m_menuPresenter = std::move(presenter); }
    void setDropMenuPresenter(FileDropMenuPresenter presenter) { m_dropMenuPresenter = std::move(presenter); }
    void setDragRunner(FileDragRunner runner) { m_dragRunner = std::move(runner); }
    const FileMenuPresenter& menuPresenter() const { return m_menuPresenter; }
    const FileDropMenuPresenter& dropMenuPresenter() const { return m_dropMenuPresenter; }
    const FileDragRunner& dragRunner() const { return m_dragRunner; }
    // What makes the preview column's pane; takes effect when the pane is next made. Without one the
    // preview column stays empty.
    void setPreviewMaker(SelectionPreviewMaker maker) { m_makePreview = std::move(maker); }

    // The preview column: its container ("fileColumnPreview") and pane while it is on, else nullptr.
    QWidget* previewColumn() const { return m_previewColumn; }
    SelectionPreview* previewPane() const { return m_previewPane; }
    // Grows by one each time a selection asks for the preview column to be scrolled into view.
    int previewRevealRequest() const { return m_previewRevealRequest; }

    int columnCount() const { return int(m_panes.size()); }
    FileColumnList* columnList(int index) const;
    FileColumnPane* columnPane(int index) const;
    // The listings under way (superseded ones are cancelled at once and leave this count).
    int pendingListingCount() const { return int(m_listings.size()); }
    const std::optional<FileColumnFocusRequest>& focusRequest() const { return m_focusRequest; }
    // Gives the keyboard to the list of the focused column, on the next turn as every focus request.
    void focusFocusedColumn() { requestFocus(m_state.focusedColumnIndex); }

    // The selection paths.
    void handleSelection(const QSet<QString>& selection, int index);
    void publishSelectionFromColumn(int index);
    // A column menu's command on exactly its items in its column's folder (FileContextMenuContext::
    // column): the pane brings the tab there and selects them first; a OneDrive colour goes to the
    // selection once the items are selected in their column.
    void runOnColumnItems(QSet<QString> items, QString folder, int index, BrowserCommand command,
                          CommandContext context);
    // A double click on an item of a column: the pane selects it in its folder, then opens it.
    void openFromColumn(FileItem item, QString folder);

    // Keys, clicks and the rename delay. `modifiers`: Ctrl is the command key.
    void moveSelection(FileColumnNavigationCommand command);
    void clearSelection();
    // A click on a row of column `index` at `point` (in that column's list).
    void handleColumnClick(const FileItem& item, int index, int clickCount, Qt::KeyboardModifiers modifiers,
                           const QPoint& point = {});
    bool hasPendingRename() const { return m_controller->hasPendingRename(); }
    // The key monitor: true when it took the key.
    bool handleKey(QKeyEvent* event);

    // Widths. `availableWidth` is the width of the whole column area.
    double defaultWidth(double availableWidth) const;
    // The preview column: the shared width when one is set, else the default width.
    double previewWidth(double availableWidth) const;
    double columnWidth(int index, double availableWidth) const;
    void resizeColumn(int index, double availableWidth, double translation, Qt::KeyboardModifiers modifiers);
    void endResize() { m_resizeStart.reset(); }
    // Fits the column to its widest name, or with Ctrl every column to the widest of all. A fit while a
    // drag is under way (the second press of a double click) becomes that drag's start.
    void autoFitColumn(int index, double availableWidth, Qt::KeyboardModifiers modifiers);
    double fittedWidth(int index) const;
    double availableWidth() const;

    // Row measures: s = fileFontSize / 18 × uiZoomScale.
    double metricScale() const;
    int rowHeight() const;

Q_SIGNALS:
    // The columns were rebuilt or refreshed (tests and the benchmark wait for it).
    void columnsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ResizeStart {
        double width = 0;
        bool appliesToAll = false;
    };

    void synchronizeRoot();
    void reloadVisibleChildColumns();
    // Carries the columns over to the folders of the relocations and lists those that moved again.
    void followRelocations();
    // Publishes a column's selection with its folder to the pane.
    void activateSelection(QSet<QString> selection, QString folder);
    // The tab is being taken to `folder` by the view itself (unless it is there already).
    void noteOwnNavigation(const QString& folder);
    void startChildListing(const QString& folder, const QUuid& generation, const QString& action);
    QCoro::Task<> runChildListing(QString folder, QUuid generation, QString action,
                                  CancellationTokenPtr cancellation);
    void cancelSupersededListings();
    // Finds items through the row index of each column's list, while the list shows that column's items.
    FileColumnBrowserState::ItemLocator itemLocator() const;
    void resortColumns();
    void requestFocus(int index);
    void applyFocusRequest();
    void render();
    // Makes, updates or removes the preview column after the last column.
    void renderPreview();
    void applyWidths();
    // The scroll offset that brings `column`'s trailing edge into a viewport this wide, but never past its
    // leading edge: a column wider than the viewport shows from its start, with its folder's names.
    static int revealedOffset(const QRect& column, int viewportWidth);
    void scrollToLastColumn();
    // Brings the preview column into view as far as the column `selectedColumn` still shows from its
    // leading edge.
    void scrollToPreview(int selectedColumn);
    void scrollToFocusedColumn();
    void animateScroll(int value, int milliseconds);
    // Whether the key monitor acts on a key sent to `receiver`: the pane is active, the receiver is in
    // this window, no sheet is shown, the window is active (or the preview panel is up) and no text
    // field is being edited.
    bool monitorTakesKey(QObject* receiver) const;

    // The rename field of the column that lists the item.
    bool showsItem(const QString& path) const override;
    bool isRenaming() const override;
    void beginRename(const QString& path) override;
    bool dropRenameDraft() override { return false; }
    bool holdsRenameDraft() const override { return false; }

    FileColumnWidthPreferencesStore* m_widths;
    std::shared_ptr<DirectoryLoading> m_loader;
    FileListLazyServices m_lazyServices;
    FileItemViewController* m_controller;
    FileColumnBrowserState m_state;

    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QList<FileColumnPane*> m_panes;
    QList<QWidget*> m_dividers;
    QPropertyAnimation* m_scrollAnimation;
    QWidget* m_previewColumn = nullptr;
    SelectionPreview* m_previewPane = nullptr;
    SelectionPreviewMaker m_makePreview;
    int m_previewRevealRequest = 0;

    QHash<QUuid, CancellationTokenPtr> m_listings;
    // The folder the view last asked the tab to go to, until the tab's folder changes.
    std::optional<QString> m_ownNavigationFolder;
    std::optional<ResizeStart> m_resizeStart;
    std::optional<FileColumnFocusRequest> m_focusRequest;
    int m_appliedFocusGeneration = 0;
    int m_scrolledFocusIndex = 0;

    FileMenuPresenter m_menuPresenter;
    FileDropMenuPresenter m_dropMenuPresenter;
    FileDragRunner m_dragRunner;
};

} // namespace sorvandel
