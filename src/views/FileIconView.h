#pragma once

#include "files/FileItem.h"
#include "platform/Clock.h"
#include "preferences/DisplayDensity.h"
#include "preferences/ShortcutChoice.h"
#include "views/FileContextMenu.h"
#include "views/FileDropTarget.h"
#include "views/FileItemCommandState.h"
#include "views/FileItemViewController.h"
#include "views/FileItemViewHooks.h"
#include "views/FileItemViewInputs.h"
#include "views/FileListModel.h"

#include <QListView>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace sorvandel {

class FileIconDelegate;
class InlineRenameHost;

// The icon view of a pane: a grid of icons with their names over the same FileListModel as the list,
// painted by a FileIconDelegate. Items move in and out as row changes only when a change is purely
// removals or purely insertions; anything else (both at once, a reordering, a changed location line or
// OneDrive look) reloads the grid. The grid's selection and the binding stay in step both ways; a
// deselection reaches the binding one turn later, after the selections of the same event. It opens items
// on a double click, edits the name that `renamingURL` names in place, zooms with Ctrl and the wheel,
// moves across row ends with Left and Right, renames on a slow second click, shows the shared context
// menu (a right press held still or released; moved 4 points it drags), goes back and forward with the
// side buttons, and carries file drags and drops like the list. A press on empty space clears the
// selection (there is no rubber band). It changes no file: everything leaves through the pane's requests.
// What it does alike with the other item views is decided by its FileItemViewController.
// objectName "fileIconView". Main thread only.
class FileIconView final : public QListView, private FileItemSelectionSurface, private FileItemRenameSurface {
    Q_OBJECT

public:
    explicit FileIconView(Scheduler& scheduler = Scheduler::mainThread(), QWidget* parent = nullptr,
                          FileListLazyServices lazyServices = FileListLazyServices::standard(false));
    ~FileIconView() override;

    // Applies the inputs; calling it again with the same inputs changes nothing.
    void setInputs(FileItemViewInputs inputs);
    const FileItemViewInputs& inputs() const { return m_controller->inputs(); }
    // The behaviour the grid shares with the other item views.
    FileItemViewController& controller() const { return *m_controller; }

    void setMenuPresenter(FileMenuPresenter presenter) { m_menuPresenter = std::move(presenter); }
    void setDropMenuPresenter(FileDropMenuPresenter presenter) { m_dropMenuPresenter = std::move(presenter); }
    void setDragRunner(FileDragRunner runner) { m_dragRunner = std::move(runner); }

    FileListModel* listModel() const { return m_model; }
    FileIconDelegate* iconDelegate() const { return m_delegate; }
    // How many times the grid was reloaded as a whole (model resets), for tests and the benchmark.
    int fullReloadCount() const { return m_fullReloads; }

    // The items of the selected cells in ascending order (a share of the items, not copies).
    FileItemSubset selectedItems() const;
    QList<int> selectedItemNumbers() const override;
    // The context menu for an item (-1: empty space): selects it alone first unless it is selected.
    std::unique_ptr<QMenu> makeContextMenu(int item);
    // Left or Right across the end of a row; false when the grid's own move applies.
    bool moveSelectionAcrossRowEdge(bool forward, bool extendingSelection);
    // The layout frame of an item in content coordinates.
    std::optional<QRectF> itemFrame(int item) const;
    // The folder item outlined while a drag hovers it, in viewport coordinates; empty when none.
    QRect dropTargetOutline() const { return m_dropTarget.outline(); }
    bool hasPendingRename() const { return m_controller->hasPendingRename(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void applyGeometry();
    void applyItems();
    void retainVisibleLazyRequests();
    int itemAt(const QPoint& viewportPoint) const;

    // The surfaces the controller reads and acts on.
    QObject* lifetime() override { return this; }
    int itemIndexAt(const QPoint& viewportPoint) const override { return itemAt(viewportPoint); }
    int selectedCount() const override { return int(selectedItemNumbers().size()); }
    QList<QString> pressItem(int item) override { return m_controller->selection().press(*this, item); }
    // A drop onto a folder item goes into that folder (the item is outlined); anywhere else into the
    // shown folder.
    FileDropPlace dropPlace(const QPoint& viewportPoint) const override;
    void showContextMenu(int item, const QPoint& globalPosition) override;
    void runDrag(const QList<QString>& paths, bool rightButton) override;
    void takeFocus() override { setFocus(Qt::MouseFocusReason); }
    const FileListModel& itemModel() const override { return *m_model; }
    bool isItemSelected(int item) const override;
    void selectItems(const QList<int>& items) override;
    bool showsItem(const QString& path) const override { return m_model->row(path) >= 0; }
    bool isRenaming() const override;
    void beginRename(const QString& path) override;
    bool dropRenameDraft() override;
    bool holdsRenameDraft() const override;

    FileListModel* m_model;
    FileIconDelegate* m_delegate;
    FileItemViewController* m_controller;
    QSizeF m_appliedItemSize;
    bool m_appliedShowsRelativePath = false;
    int m_fullReloads = 0;

    InlineRenameHost* m_rename = nullptr;
    int m_leftPressItem = -1;

    FileMenuPresenter m_menuPresenter;
    FileDropMenuPresenter m_dropMenuPresenter;
    FileDragRunner m_dragRunner;
    FileDropTarget m_dropTarget;
};

} // namespace sorvandel
