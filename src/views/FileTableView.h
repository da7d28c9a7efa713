#pragma once

#include "files/FileItem.h"
#include "operations/FileTransferOperation.h"
#include "platform/Clock.h"
#include "preferences/DisplayDensity.h"
#include "preferences/FileSortOption.h"
#include "preferences/ListViewColumnConfiguration.h"
#include "preferences/ShortcutChoice.h"
#include "views/FileContextMenu.h"
#include "views/FileItemCommandState.h"
#include "views/FileItemViewBase.h"
#include "views/FileListColumns.h"

#include <QItemSelection>
#include <QSet>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace sorvandel {

class FileListDelegate;

// The list view of a pane: a table over a FileListModel, painted by a FileListDelegate. It keeps the rows
// in step with the inputs through change sets, the table's selection and the binding in step both ways
// (its own changes are never written back), reports header sorts without sorting, opens items, edits a
// name in place when `renamingURL` names a row, carries file drags and drops, and offers the context menu
// of the window's commands. It changes no file: everything leaves through the pane's requests and the
// window's dispatcher. What it does alike with the other item views (the slow second click, the right
// button, the side buttons, drag and drop decisions, the name field) is decided by its
// FileItemViewController; what it is alike with the icon grid as a widget comes from FileItemViewBase.
// objectName "fileTable". Main thread only.
class FileTableView final : public FileItemViewBase<QTableView> {
    Q_OBJECT

public:
    // `lazyServices` load icons, package sizes and folder status for shown rows.
    explicit FileTableView(Scheduler& scheduler = Scheduler::mainThread(), QWidget* parent = nullptr,
                           FileListLazyServices lazyServices = FileListLazyServices::standard());
    ~FileTableView() override;

    // Applies the inputs; calling it again with the same inputs changes nothing.
    void setInputs(FileItemViewInputs inputs);

    FileListDelegate* listDelegate() const { return m_delegate; }

    // The header's column menu "表示列".
    std::unique_ptr<QMenu> makeHeaderColumnMenu();
    // Handles Up or Down (without modifiers) as list navigation; false for any other key.
    bool handleVerticalNavigation(const QKeyEvent* event);
    // The name column's wanted width (points): its stored width at the reference text size, scaled.
    double configuredNameColumnWidth() const;
    double scale() const;
    // The rubber band in viewport coordinates, while one is drawn.
    std::optional<QRect> marqueeRect() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void startDrag(Qt::DropActions supportedActions) override;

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

    // The surfaces' parts that follow the table's layout.
    int itemIndexAt(const QPoint& viewportPoint) const override;
    // A drop onto a folder row goes into that folder (the row is outlined); anywhere else into the shown
    // folder.
    FileDropPlace dropPlace(const QPoint& viewportPoint) const override;
    void selectItems(const QList<int>& rows) override;
    void beginRename(const QString& path) override;

    // Columns.
    // The sections shown, in their order.
    QList<int> expectedColumns() const;
    void updateCustomization();
    void configureColumns();
    bool updateLocationColumnVisibility();
    bool applyExternalColumnConfigurationIfNeeded();
    void scaleNonNameColumnsIfNeeded();
    void setColumnWidth(int section, double width, double minimum);
    void publishColumnConfiguration(const std::optional<QList<FileListColumn>>& visibleColumns);
    void onSectionMoved();
    void onSectionResized(int section);
    void toggleColumn(FileListColumn column);
    void layoutNameColumn();
    // A row's height: the density's height at the scale, and the spacing between rows.
    int rowHeight() const;

    // Input. A press on the blank part of a row starts a rubber band; a double click on a row opens it,
    // on empty space goes up.
    void leftButtonPress(QMouseEvent* event, const QPoint& point) override;
    void leftDoubleClick(const QPoint& point) override;
    void buttonRelease(QMouseEvent* event) override;
    bool isMarqueeSelectionStart(const QPoint& viewportPoint) const;
    void applyWhitespaceClick(int row, bool wasActive, Qt::KeyboardModifiers modifiers);
    void updateMarquee(const QPoint& viewportPoint);
    void moveSelectionVertically(int delta);
    void retainVisibleLazyRequests();

    FileListDelegate* m_delegate;

    std::optional<qint64> m_appliedRevision;
    OneDriveDefaultFolderAppearance m_appliedAppearance = OneDriveDefaultFolderAppearance::oneDrive;
    FileSortOption m_sortOption = FileSortOption::name;
    bool m_sortsAscending = true;
    bool m_isApplyingSort = false;
    bool m_isApplyingColumns = false;
    bool m_isApplyingAutomaticLayout = false;
    QList<int> m_builtColumns; // sections
    ListViewColumnConfiguration m_appliedColumnConfiguration;
    double m_appliedNonNameScale = 1;
    double m_appliedContentScale = 1;

    std::optional<PendingMarquee> m_marquee;
    std::optional<QRect> m_marqueeRect; // content coordinates
    int m_leftPressRow = -1;
};

} // namespace sorvandel
