#pragma once

#include "platform/Clock.h"
#include "views/FileDropTarget.h"
#include "views/FileItemSubset.h"
#include "views/FileItemViewController.h"
#include "views/FileItemViewHooks.h"
#include "views/FileItemViewInputs.h"
#include "views/FileItemViewSurface.h"
#include "views/FileListModel.h"

#include <QAbstractItemDelegate>
#include <QListView>
#include <QTableView>
#include <memory>

class QMenu;

namespace sorvandel {

class FilenameEditingDelegate;
class InlineRenameHost;

// What the list and the icon grid are alike as widgets: an item view over a FileListModel of its own
// whose selection the view holds, with what every item view does alike decided by its
// FileItemViewController. It owns the model, the controller, the drop target and the inline rename
// (InlineRenameHost, keeping drafts; made before the view watches the model), holds the menu, drop-menu
// and drag seams (the standard ones until replaced), carries drags and drops through its FileDropTarget,
// tells the controller of the focus it takes, and answers what the controller asks of it that does not
// depend on the layout. The view deriving from it (FileIconView over a QListView, FileTableView over a
// QTableView) sets the model and a FilenameEditingDelegate on itself, has the rename host watch that
// delegate, lays the items out, handles its keys and the left button, and answers the rest of its
// surfaces. Made for QListView and QTableView only (FileItemViewBase.cpp). Main thread only.
template <class ItemView>
class FileItemViewBase : public ItemView,
                         protected FileItemSelectionSurface,
                         protected FileItemRenameSurface {
public:
    const FileItemViewInputs& inputs() const { return m_controller->inputs(); }
    // The behaviour the view shares with the other item views.
    FileItemViewController& controller() const { return *m_controller; }
    FileListModel* listModel() const { return m_model; }

    void setMenuPresenter(FileMenuPresenter presenter) { m_menuPresenter = std::move(presenter); }
    void setDropMenuPresenter(FileDropMenuPresenter presenter) { m_dropMenuPresenter = std::move(presenter); }
    void setDragRunner(FileDragRunner runner) { m_dragRunner = std::move(runner); }

    // The items of the selection in ascending order (a share of the items, not copies).
    FileItemSubset selectedItems() const;
    QList<int> selectedItemNumbers() const override;
    // The context menu of an item (-1: the empty space): selects the item alone first unless it is part of
    // the selection, publishing that selection.
    std::unique_ptr<QMenu> makeContextMenu(int item);
    // The folder item outlined while a drag hovers it, in viewport coordinates; empty when none.
    QRect dropTargetOutline() const { return m_dropTarget.outline(); }
    bool hasPendingRename() const { return m_controller->hasPendingRename(); }

protected:
    // `lazyServices` load icons, package sizes and folder status for the shown items; the scheduler
    // outlives the view.
    FileItemViewBase(Scheduler& scheduler, QWidget* parent, FileListLazyServices lazyServices);

    // The buttons alike in both views: the side buttons go back and forward, the right button goes to the
    // controller's drag-or-menu decision (its release too), a button other than the left to Qt, and a
    // double click of another button counts as a press. The left button's press and double click (after
    // the controller has ended a pending slow-click rename), and the release of any button but the right,
    // go on to the view's own handlers below.
    void mousePressEvent(QMouseEvent* event) final;
    void mouseDoubleClickEvent(QMouseEvent* event) final;
    void mouseReleaseEvent(QMouseEvent* event) final;
    virtual void leftButtonPress(QMouseEvent* event, const QPoint& point) = 0;
    virtual void leftDoubleClick(const QPoint& point) = 0;
    virtual void buttonRelease(QMouseEvent* event) = 0;
    // Shows the model's items through `delegate` (whose name fields the rename host takes) and sets what
    // both views set alike: an extended selection, renames only through the controller, items dragged out
    // as files and drops taken without Qt's indicator, per-pixel vertical scrolling, and Tab leaving the
    // view. The deriving view calls it once, after its own mode settings: QListView's view mode and
    // movement turn drags and drops off.
    void showItemsThrough(FilenameEditingDelegate* delegate);
    // A left press on `item` that Qt's own press selects from: the view then takes the focus, and the
    // controller hears whether the item was the only one selected before the press and still is.
    void pressItemAsUsual(QMouseEvent* event, int item);

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // The model is read-only: a rename leaves through the pane's commitRename request.
    void commitData(QWidget* editor) override;
    // A name field that has not reported yet reports first (InlineRenameHost::endUnfinished).
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

    // The surfaces the controller reads and acts on, as far as they do not depend on the layout.
    QObject* lifetime() override { return this; }
    int selectedCount() const override { return int(selectedItemNumbers().size()); }
    QList<QString> pressItem(int item) override { return m_controller->selection().press(*this, item); }
    void showContextMenu(int item, const QPoint& globalPosition) override;
    void runDrag(const QList<QString>& paths, bool rightButton) override;
    void takeFocus() override { this->setFocus(Qt::MouseFocusReason); }
    const FileListModel& itemModel() const override { return *m_model; }
    bool isItemSelected(int item) const override;
    bool showsItem(const QString& path) const override { return m_model->row(path) >= 0; }
    bool isRenaming() const override;
    bool dropRenameDraft() override;
    bool holdsRenameDraft() const override;

    // Shows a menu of the view (the item menus and any other) and returns when it closes.
    const FileMenuPresenter& menuPresenter() const { return m_menuPresenter; }
    // Draws the outline of the folder item a drag hovers, on the viewport after the items.
    void paintDropOutline(QPainter& painter) const { m_dropTarget.paint(painter); }

    // Children of the view, made with it.
    FileListModel* const m_model;
    FileItemViewController* const m_controller;
    InlineRenameHost* const m_rename;

private:
    FileMenuPresenter m_menuPresenter = FileItemViewHooks::standardMenuPresenter();
    FileDropMenuPresenter m_dropMenuPresenter = FileItemViewHooks::standardDropMenuPresenter();
    FileDragRunner m_dragRunner = FileItemViewHooks::standardDragRunner();
    FileDropTarget m_dropTarget;
};

extern template class FileItemViewBase<QListView>;
extern template class FileItemViewBase<QTableView>;

} // namespace sorvandel
