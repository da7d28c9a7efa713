/*
 * Connects the events of a Qt item view to the objects that decide what they mean. Mouse events
 * are sorted by button and passed to the controller, to Qt or to the deriving view's handlers,
 * while drags and drops go to the drop target. Selection queries read the view's selection model,
 * so showItemsThrough() has to set the model before they are used. The deriving view supplies the
 * left-button behaviour and can call pressItemAsUsual() to let Qt do the selecting.
 */
#include "views/FileItemViewBase.h"

#include "views/FileContextMenu.h"
#include "views/FilenameEditingDelegate.h"
#include "views/InlineRenameHost.h"

#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>

namespace sorvandel {

// The rename host takes the model and the controller, so both must be built before it. Its
// callback names the base closeEditor() explicitly: the override in this class would ask
// InlineRenameHost::endUnfinished() again instead of simply closing the editor.
template <class ItemView>
FileItemViewBase<ItemView>::FileItemViewBase(Scheduler& scheduler, QWidget* parent,
                                             FileListLazyServices lazyServices)
    : ItemView(parent)
    , m_model(new FileListModel(std::move(lazyServices), Clock::system(), this))
    , m_controller(new FileItemViewController(scheduler, this))
    , m_rename(new InlineRenameHost(
          this, m_model, *m_controller, InlineRenameHost::Drafts::kept,
          [this](QWidget* editor) { ItemView::closeEditor(editor, QAbstractItemDelegate::NoHint); }))
    , m_dropTarget(this, *m_controller, *this) {}

template <class ItemView>
void FileItemViewBase<ItemView>::showItemsThrough(FilenameEditingDelegate* delegate) {
    this->setModel(m_model);
    this->setItemDelegate(delegate);
    m_rename->watch(delegate);
    this->setSelectionMode(QAbstractItemView::ExtendedSelection);
    this->setEditTriggers(QAbstractItemView::NoEditTriggers);
    this->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    this->setDragEnabled(true);
    this->setAcceptDrops(true);
    this->viewport()->setAcceptDrops(true);
    this->setDragDropMode(QAbstractItemView::DragDrop);
    this->setDropIndicatorShown(false);
    this->setTabKeyNavigation(false);
}

template <class ItemView>
FileItemSubset FileItemViewBase<ItemView>::selectedItems() const {
    return m_controller->selection().selectedItems(*this);
}

template <class ItemView>
QList<int> FileItemViewBase<ItemView>::selectedItemNumbers() const {
    return FileItemViewHooks::selectedRows(*this->selectionModel());
}

template <class ItemView>
bool FileItemViewBase<ItemView>::isItemSelected(int item) const {
    return FileItemViewHooks::isRowSelected(*this->selectionModel(), item);
}

template <class ItemView>
std::unique_ptr<QMenu> FileItemViewBase<ItemView>::makeContextMenu(int item) {
    return FileContextMenu::make(m_controller->selection().menuContext(*this, item));
}

template <class ItemView>
void FileItemViewBase<ItemView>::showContextMenu(int item, const QPoint& globalPosition) {
    // The presenter gets only a reference, so the menu lives until the presenter returns; when no
    // menu is made, nothing is shown.
    if (auto menu = makeContextMenu(item))
        m_menuPresenter(*menu, globalPosition);
}

template <class ItemView>
void FileItemViewBase<ItemView>::runDrag(const QList<QString>& paths, bool rightButton) {
    m_dragRunner(this, paths, m_model->folderPaths(paths), rightButton);
}

template <class ItemView>
void FileItemViewBase<ItemView>::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (m_controller->handleSideButton(event->button()))
        return;
    // A right press does not reach Qt's handler, which could change the selection before the
    // controller has chosen between a drag and a menu.
    if (event->button() == Qt::RightButton) {
        m_controller->rightPress(*this, point, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        ItemView::mousePressEvent(event);
        return;
    }
    leftButtonPress(event, point);
}

template <class ItemView>
void FileItemViewBase<ItemView>::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt reports the second press of a quick pair as a double click; handing it on as a press
    // keeps fast right clicks and side-button clicks from being lost.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    m_controller->doubleClick();
    leftDoubleClick(event->position().toPoint());
}

template <class ItemView>
void FileItemViewBase<ItemView>::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        m_controller->rightRelease();
        return;
    }
    buttonRelease(event);
}

template <class ItemView>
void FileItemViewBase<ItemView>::pressItemAsUsual(QMouseEvent* event, int item) {
    // Read before Qt's handler changes the selection. With only item 3 selected, a plain press on
    // it reports true and true; a press that toggles it off reports true and false.
    const bool wasSoleSelection = selectedItemNumbers() == QList<int>{item};
    ItemView::mousePressEvent(event);
    this->setFocus(Qt::MouseFocusReason);
    m_controller->leftPressOnItem(*this, wasSoleSelection, selectedItemNumbers() == QList<int>{item});
}

template <class ItemView>
void FileItemViewBase<ItemView>::dragEnterEvent(QDragEnterEvent* event) {
    m_dropTarget.enter(event);
}

template <class ItemView>
void FileItemViewBase<ItemView>::dragMoveEvent(QDragMoveEvent* event) {
    m_dropTarget.move(event);
}

template <class ItemView>
void FileItemViewBase<ItemView>::dragLeaveEvent(QDragLeaveEvent*) {
    m_dropTarget.leave();
}

template <class ItemView>
void FileItemViewBase<ItemView>::dropEvent(QDropEvent* event) {
    m_dropTarget.drop(event, m_dropMenuPresenter);
}

template <class ItemView>
void FileItemViewBase<ItemView>::focusInEvent(QFocusEvent* event) {
    // Qt's own focus handling runs first, so it is complete when the controller hears the reason.
    ItemView::focusInEvent(event);
    m_controller->focusTaken(event->reason());
}

template <class ItemView>
void FileItemViewBase<ItemView>::commitData(QWidget*) {}

template <class ItemView>
void FileItemViewBase<ItemView>::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (!InlineRenameHost::endUnfinished(editor, hint))
        ItemView::closeEditor(editor, hint);
}

template <class ItemView>
bool FileItemViewBase<ItemView>::isRenaming() const {
    return m_rename->isRenaming();
}

template <class ItemView>
bool FileItemViewBase<ItemView>::dropRenameDraft() {
    return m_rename->dropDraft();
}

template <class ItemView>
bool FileItemViewBase<ItemView>::holdsRenameDraft() const {
    return m_rename->holdsDraft();
}

// The member bodies are visible only here, and the header declares these two instantiations
// extern; a view over another Qt class would fail to link until it is instantiated here too.
template class FileItemViewBase<QListView>;
template class FileItemViewBase<QTableView>;

} // namespace sorvandel
