#pragma once

#include "sidebar/ui/SidebarController.h"

#include <QListView>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMimeData;

namespace sorvandel {

class SidebarItemModel;

// The list widget of the sidebar: clicks, context menus, row drags and drops go to the sidebar view.
class SidebarListView final : public QListView {
    Q_OBJECT
public:
    explicit SidebarListView(QWidget* parent = nullptr);

    // The y of the drop line while a row is dragged over the list, else none.
    void setDropLine(std::optional<int> y);

Q_SIGNALS:
    void rowClicked(int row, Qt::KeyboardModifiers modifiers);
    void rowMenuRequested(int row, const QPoint& globalPos);
    void rowDragStarted(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<int> m_pressedRow;
    QPoint m_pressPos;
    std::optional<int> m_dropLine;
};

// The sidebar list: the frequently used places, the favourites with their group headers, the saved
// searches, the external volumes and the network shares (SidebarRows), with the highlight of the row
// whose folder is being opened. A click on a place, favourite, volume or connected share goes to the
// controller's selection; a saved search applies itself; a share that is not connected connects. Places
// and favourites are reordered by dragging within their section; folders dropped on the favourites
// become favourites. Rows are updated once per turn of the main loop after a change.
//
// Context menus and dragging sessions go through replaceable functions so that tests can answer them.
// Main thread only.
class SidebarView final : public QWidget {
    Q_OBJECT
public:
    // Shows the menu at the point and returns the chosen action (none when dismissed).
    using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
    // Runs a drag of the data from the list; default QDrag::exec with the move action.
    using DragRunner = std::function<void(std::unique_ptr<QMimeData> data, QWidget* source)>;

    static inline const QString rowMimeType = QStringLiteral("application/x-sorvandel-sidebar-row");

    explicit SidebarView(SidebarController* controller, QWidget* parent = nullptr);
    ~SidebarView() override;

    SidebarController* controller() const { return m_controller; }
    SidebarListView* list() const { return m_list; }
    SidebarItemModel* model() const { return m_model; }
    void setMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }

    // Applies the controller's rows now (the list does so on its own once per turn after a change). Rows
    // equal to those shown change nothing but the highlight.
    void updateNow();
    // How many times the row widgets were made anew: once at the start and after each change of the rows.
    int rowWidgetRebuilds() const { return m_rowWidgetRebuilds; }
    // The row whose title is `title` (the first one), else -1.
    int rowOf(const QString& title) const;

    // The context menu of a row, or null for a row without one. Actions carry stable objectNames.
    std::unique_ptr<QMenu> contextMenu(int row);
    // The drag data of a movable row (a place or a favourite), else null.
    std::unique_ptr<QMimeData> rowDragData(int row) const;

    // Drag and drop onto the list at a point of its viewport: whether it would be taken, and taking it.
    bool canDrop(const QMimeData* data, const QPoint& viewportPos) const;
    bool drop(const QMimeData* data, const QPoint& viewportPos);

    // The 210-point sidebar column is between 170 and 300 wide.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MoveTarget {
        SidebarSection section;
        int toOffset;
        int lineY;
    };

    void scheduleUpdate();
    void rebuildRowWidgets();
    QWidget* rowWidget(const SidebarRow& row);
    void activateRow(int row, Qt::KeyboardModifiers modifiers);
    void showContextMenu(int row, const QPoint& globalPos);
    void startRowDrag(int row);
    std::optional<MoveTarget> moveTarget(SidebarSection section, const QPoint& viewportPos) const;
    bool acceptsFavoriteDrop(const QPoint& viewportPos) const;

    QPointer<SidebarController> m_controller;
    SidebarListView* m_list;
    SidebarItemModel* m_model;
    MenuRunner m_menuRunner;
    DragRunner m_dragRunner;
    bool m_updateScheduled = false;
    int m_rowWidgetRebuilds = 0;
};

} // namespace sorvandel
