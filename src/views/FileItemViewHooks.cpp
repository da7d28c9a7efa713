/*
 * Holds the key lookup and the drag, drop, selection and focus rules that item views share, as
 * free functions without state of their own. A drag packs its paths and a picture and blocks until
 * it ends; a right-button drag raises a session flag for that time, which deliverDrop reads to
 * decide whether to ask the user for copy or move. The chosen operation then goes to the window's
 * dispatcher, which is given the paths and the destination. The row helpers convert between Qt's
 * selection ranges and plain row numbers.
 */
#include "views/FileItemViewHooks.h"

#include "operations/FileDragDrop.h"
#include "operations/FileRightDragStarter.h"
#include "operations/ui/FileTransferDropMenu.h"
#include "views/FileDragSelection.h"
#include "views/FileItemViewController.h"
#include "views/FileItemViewInputs.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

namespace sorvandel {

std::optional<BrowserCommand> FileItemViewInputs::commandForKey(const QKeyEvent* event) const {
    const ShortcutChoice rename = renameShortcutChoice;
    const ShortcutChoice info = infoShortcutChoice;
    // The table calls back for the user's choice of an action's shortcut; only rename and info can
    // differ from the standard.
    return BrowserCommandTable::commandForKey(BrowserKeyReceiver::itemView, event->key(), event->modifiers(),
                                              [rename, info](ShortcutAction action) {
                                                  if (action == ShortcutAction::rename)
                                                      return rename;
                                                  if (action == ShortcutAction::info)
                                                      return info;
                                                  return ShortcutChoice::standard;
                                              });
}

} // namespace sorvandel

namespace sorvandel::FileItemViewHooks {

FileMenuPresenter standardMenuPresenter() {
    return [](QMenu& menu, const QPoint& position) { menu.exec(position); };
}

FileDropMenuPresenter standardDropMenuPresenter() {
    return [](QWidget* view, const QPoint& position, int count,
              const QString& destination) -> std::optional<FileTransferOperation> {
        FileTransferDropMenu menu;
        menu.show(view, position, count, destination);
        return menu.choice();
    };
}

FileDragRunner standardDragRunner() {
    return [](QWidget* source, const QList<QString>& paths, const QSet<QString>& folders, bool rightButton) {
        std::unique_ptr<QMimeData> data = FileDragDrop::mimeData(paths);
        // Checked before the QDrag exists, so paths that give no data start no drag and leave
        // nothing to clean up.
        if (!data)
            return;
        auto* drag = new QDrag(source);
        // The QDrag takes ownership of the data here, and Qt disposes of the QDrag itself after
        // the drag, so nothing is deleted in this function.
        drag->setMimeData(data.release());
        QPoint hotSpot;
        drag->setPixmap(dragPicture(paths, folders, hotSpot));
        drag->setHotSpot(hotSpot);
        // exec() returns only when the drag is over, so the flag covers a drop inside this
        // application, which is delivered while exec() still runs.
        if (rightButton)
            FileRightDragSession::setActive(true);
        // The result is not looked at: a drag from here never removes the originals; the receiving
        // side copies or moves.
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        if (rightButton)
            FileRightDragSession::setActive(false);
    };
}

QPixmap dragPicture(const QList<QString>& paths, const QSet<QString>& folders, QPoint& hotSpot) {
    constexpr qsizetype shownItems = 64;
    // The frames are laid out around the origin, which stands for the pointer; 100 paths give at
    // most 64 of them, 3 paths at most 3.
    const QList<FileDraggingItem> items = FileRightDragStarter::draggingItems(
        paths.first(std::min(paths.size(), shownItems)), folders, QPointF(0, 0));
    if (items.isEmpty()) {
        hotSpot = {};
        return {};
    }
    QRectF bounds;
    for (const FileDraggingItem& item : items)
        bounds = bounds.united(item.frame);
    QPixmap picture(bounds.size().toSize());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // The first item lies on top.
    for (auto item = items.crbegin(); item != items.crend(); ++item)
        item->icon.paint(&painter, item->frame.translated(-bounds.topLeft()).toRect());
    // The pointer's origin gets the same shift: bounds starting at (-16, -40) put the hot spot at
    // (16, 40).
    hotSpot = (-bounds.topLeft()).toPoint();
    return picture;
}

std::optional<Qt::DropAction> dropAction(const QList<QString>& paths, const QString& destination,
                                         Qt::DropActions possible, Qt::KeyboardModifiers modifiers) {
    if (paths.isEmpty() || paths.contains(destination))
        return std::nullopt;
    // Ctrl asks for a copy, so a source that offers only a move is refused here instead of falling
    // through to the move below.
    if (modifiers & Qt::ControlModifier) {
        if (possible & Qt::CopyAction)
            return Qt::CopyAction;
        return std::nullopt;
    }
    if (possible & Qt::MoveAction)
        return Qt::MoveAction;
    if (possible & Qt::CopyAction)
        return Qt::CopyAction;
    return std::nullopt;
}

void deliverDrop(QDropEvent* event, Qt::DropAction action, const QString& destination, const QPoint& position,
                 QWidget* view, const FileDropMenuPresenter& dropMenu,
                 const FileItemViewController& controller) {
    const QList<QString> paths = FileDragDrop::URLs(event->mimeData());
    // Anything but a copy counts as a move. For a right-button drag this is only a starting value,
    // replaced by the user's choice.
    FileTransferOperation operation =
        action == Qt::CopyAction ? FileTransferOperation::copy : FileTransferOperation::move;
    // The source is told the items were copied whatever happens here: a source that deletes its
    // originals after a move must never do so, since the move is ours to make.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (FileRightDragSession::isActive()) {
        const std::optional<FileTransferOperation> chosen =
            dropMenu(view, position, int(paths.size()), destination);
        // The event is already accepted at this point, so cancelling the menu only means that no
        // transfer is requested.
        if (!chosen)
            return;
        operation = *chosen;
    }
    if (BrowserCommandDispatcher* dispatcher = controller.dispatcher())
        dispatcher->dropItems(controller.inputs().commands.context(), paths, destination, operation);
}

// Ranges that differ only in their columns repeat rows: rows 2 to 4 selected as two ranges, one
// per column, give 2, 3, 4, 2, 3, 4, which ends as 2, 3, 4.
QList<int> selectedRows(const QItemSelectionModel& selection) {
    const QItemSelection ranges = selection.selection();
    QList<int> rows;
    qsizetype count = 0;
    for (const QItemSelectionRange& range : ranges)
        count += range.bottom() - range.top() + 1;
    rows.reserve(count);
    for (const QItemSelectionRange& range : ranges) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    // A large selection is mostly one range, or ranges in order: asked on every right-press, it is
    // sorted only when it is not in order already.
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    // unique() drops only neighbouring duplicates, so it depends on the order established above.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool isRowSelected(const QItemSelectionModel& selection, int row) {
    const QItemSelection ranges = selection.selection();
    // Tests the ranges' bounds without listing their rows, so the cost grows with the number of
    // ranges and not with the size of the selection.
    return std::any_of(ranges.begin(), ranges.end(), [row](const QItemSelectionRange& range) {
        return range.top() <= row && row <= range.bottom();
    });
}

QItemSelection rowRanges(const QAbstractItemModel& model, const QList<int>& rows, int lastColumn) {
    QItemSelection ranges;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        // Rows 1, 2, 3, 7 become the ranges 1 to 3 and 7 to 7. The comparison is `<=`, so a
        // repeated row stays in its run instead of starting an overlapping range.
        while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
            ++j;
        ranges.append(QItemSelectionRange(model.index(rows[i], 0), model.index(rows[j], lastColumn)));
        i = j + 1;
    }
    return ranges;
}

void takeFocusOnceActive(QAbstractItemView* view, const FileItemViewController& controller) {
    // With the view as context, the call is dropped if the view is destroyed first. The controller
    // is held by reference and must still exist when the call runs.
    QTimer::singleShot(0, view, [view, &controller] {
        if (!controller.inputs().isActive || !view->window())
            return;
        if (isEditableText(QApplication::focusWidget()))
            return; // what is being typed keeps the focus
        // focusTaken does not activate the pane for this reason, so focus given by code is not
        // mistaken for the user's choice.
        view->setFocus(Qt::OtherFocusReason);
    });
}

// A null widget, as when nothing has the focus, fails each cast and gives false.
bool isEditableText(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    return false;
}

} // namespace sorvandel::FileItemViewHooks
