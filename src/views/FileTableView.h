#pragma once

#include "files/FileItem.h"
#include "operations/FileTransferOperation.h"
#include "platform/Clock.h"
#include "preferences/DisplayDensity.h"
#include "preferences/FileSortOption.h"
#include "preferences/ListViewColumnConfiguration.h"
#include "preferences/ShortcutChoice.h"
#include "views/FileContextMenu.h"
#include "views/FileDropTarget.h"
#include "views/FileItemCommandState.h"
#include "views/FileItemViewController.h"
#include "views/FileItemViewHooks.h"
#include "views/FileItemViewInputs.h"
#include "views/FileListColumns.h"
#include "views/FileListModel.h"

#include <QItemSelection>
#include <QSet>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace sorvandel {

class FileListDelegate;
class InlineRenameHost;

// The list view of a pane: a table over a FileListModel, painted by a FileListDelegate. It keeps the rows
// in step with the inputs through change sets, the table's selection and the binding in step both ways
// (its own changes are never written back), reports header sorts without sorting, opens items, edits a
// name in place when `renamingURL` names a row, carries file drags and drops, and offers the context menu
// of the window's commands. It changes no file: everything leaves through the pane's requests and the
// window's dispatcher. What it does alike with the other item views (the slow second click, the right
// button, the side buttons, drag and drop decisions, the name field) is decided by its
// FileItemViewController. objectName "fileTable". Main thread only.
class FileTableView final : public QTableView,
                            private FileItemSelectionSurface,
                            private FileItemRenameSurface {
    Q_OBJECT

public:
    using MenuPresenter = FileMenuPresenter;
    using DropMenuPresenter = FileDropMenuPresenter;
    using DragRunner = FileDragRunner;

    // `lazyServices` load icons, package sizes and folder status for shown rows.
    explicit FileTableView(Scheduler& scheduler = Scheduler::mainThread(), QWidget* parent = nullptr,
                           FileListLazyServices lazyServices = FileListLazyServices::standard());
    ~FileTableView() override;

    // Applies the inputs; calling it again with the same inputs changes nothing.
    void setInputs(FileItemViewInputs inputs);
    const FileItemViewInputs& inputs() const { return m_controller->inputs(); }
    // The behaviour the list shares with the other item views.
    FileItemViewController& controller() const { return *m_controller; }

    void setMenuPresenter(MenuPresenter presenter) { m_menuPresenter = std::move(presenter); }
    void setDropMenuPresenter(DropMenuPresenter presenter) { m_dropMenuPresenter = std::move(presenter); }
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    // Adjusts every context menu's context before it is built (tests replace the system look-ups).

    FileListModel* listModel() const { return m_model; }
    FileListDelegate* listDelegate() const { return m_delegate; }

    // The items of the selected rows in ascending row order (a share of the rows, not copies).
    FileItemSubset selectedItems() const;
    // The context menu for a row (-1: empty space): selects the row first (unless it is part of the
    // selection) and publishes the selection.
    std::unique_ptr<QMenu> makeContextMenu(int row);
    // The header's column menu "表示列".
    std::unique_ptr<QMenu> makeHeaderColumnMenu();
    // Handles Up or Down (without modifiers) as list navigation; false for any other key.
    bool handleVerticalNavigation(const QKeyEvent* event);
    // The name column's wanted width and the growth of the other columns (points).
    double configuredNameColumnWidth() const;
    double scaledOtherColumnsGrowth() const;
    double scale() const;
    // The folder row outlined while a drag hovers it, in viewport coordinates; empty when none.
    QRect dropTargetOutline() const { return m_dropTarget.outline(); }
    // The rubber band in viewport coordinates, while one is drawn.
    std::optional<QRect> marqueeRect() const;
    bool hasPendingRename() const { return m_controller->hasPendingRename(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    struct PendingMarquee {
        QPoint start; // content coordinates
        QSet<int> initialSelection;
        int row = -1;
        bool wasActive = false;
        Qt::KeyboardModifiers modifiers;
        bool isDragging = false;
    };

    // Items and selection.
    void applyItems();
    void applySortIndicator();
    void onSortIndicatorChanged(int section, Qt::SortOrder order);
    bool openSelectedDirectory();

    // The surfaces the controller reads and acts on.
    QObject* lifetime() override { return this; }
    int itemIndexAt(const QPoint& viewportPoint) const override;
    int selectedCount() const override { return int(selectedItemNumbers().size()); }
    QList<QString> pressItem(int row) override { return m_controller->selection().press(*this, row); }
    // A drop onto a folder row goes into that folder (the row is outlined); anywhere else into the shown
    // folder.
    FileDropPlace dropPlace(const QPoint& viewportPoint) const override;
    void showContextMenu(int row, const QPoint& globalPosition) override;
    void runDrag(const QList<QString>& paths, bool rightButton) override;
    void takeFocus() override { setFocus(Qt::MouseFocusReason); }
    const FileListModel& itemModel() const override { return *m_model; }
    QList<int> selectedItemNumbers() const override;
    bool isItemSelected(int row) const override;
    void selectItems(const QList<int>& rows) override;
    bool showsItem(const QString& path) const override { return m_model->row(path) >= 0; }
    bool isRenaming() const override;
    void beginRename(const QString& path) override;
    bool dropRenameDraft() override;
    bool holdsRenameDraft() const override;

    // Columns.
    QList<ColumnIdentifier> expectedColumns() const;
    void updateCustomization();
    void configureColumns();
    bool updateLocationColumnVisibility();
    bool applyExternalColumnConfigurationIfNeeded();
    void scaleNonNameColumnsIfNeeded();
    void setColumnWidth(ColumnIdentifier column, double width, double minimum);
    void publishColumnConfiguration(const std::optional<QList<FileListColumn>>& visibleColumns);
    void onSectionMoved();
    void onSectionResized(int section);
    void toggleColumn(FileListColumn column);
    void layoutNameColumn();
    // A row's height: the density's height at the scale, and the spacing between rows.
    int rowHeight() const;

    // Input.
    bool isMarqueeSelectionStart(const QPoint& viewportPoint) const;
    void applyWhitespaceClick(int row, bool wasActive, Qt::KeyboardModifiers modifiers);
    void updateMarquee(const QPoint& viewportPoint);
    void moveSelectionVertically(int delta);
    void retainVisibleLazyRequests();

    FileListModel* m_model;
    FileListDelegate* m_delegate;
    FileItemViewController* m_controller;

    std::optional<qint64> m_appliedRevision;
    OneDriveDefaultFolderAppearance m_appliedAppearance = OneDriveDefaultFolderAppearance::oneDrive;
    FileSortOption m_sortOption = FileSortOption::name;
    bool m_sortsAscending = true;
    bool m_isApplyingSort = false;
    bool m_isApplyingColumns = false;
    bool m_isApplyingAutomaticLayout = false;
    QList<ColumnIdentifier> m_builtColumns;
    ListViewColumnConfiguration m_appliedColumnConfiguration;
    double m_appliedNonNameScale = 1;
    double m_appliedContentScale = 1;

    InlineRenameHost* m_rename = nullptr;
    std::optional<PendingMarquee> m_marquee;
    std::optional<QRect> m_marqueeRect; // content coordinates
    int m_leftPressRow = -1;

    MenuPresenter m_menuPresenter;
    DropMenuPresenter m_dropMenuPresenter;
    DragRunner m_dragRunner;
    FileDropTarget m_dropTarget;
};

} // namespace sorvandel
