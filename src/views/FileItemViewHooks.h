#pragma once

#include "operations/FileTransferOperation.h"

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <Qt>
#include <functional>
#include <memory>
#include <optional>

class QDropEvent;
class QAbstractItemModel;
class QAbstractItemView;
class QItemSelection;
class QItemSelectionModel;
class QMenu;
class QWidget;

class QPixmap;

namespace sorvandel {

class FileItemViewController;

// The seams that the list and the icon view share: how a context menu is shown, how copy or move is asked
// at the drop of a right-button drag, and how a file drag is run. Tests answer them instead of the user.
// Shows a context menu at a global position and returns when it closes.
using FileMenuPresenter = std::function<void(QMenu& menu, const QPoint& globalPosition)>;
// Asks copy or move for a drop of a right-button drag; none when the user cancels.
using FileDropMenuPresenter = std::function<std::optional<FileTransferOperation>(
    QWidget* view, const QPoint& position, int itemCount, const QString& destination)>;
// Runs a drag of the paths with the given actions; returns when the drag ends. `folders` are the paths
// among them that the view lists as folders.
using FileDragRunner = std::function<void(QWidget* source, const QList<QString>& paths,
                                          const QSet<QString>& folders, bool rightButton)>;

// The drag-and-drop rules of every item view. Main thread.
namespace FileItemViewHooks {

FileMenuPresenter standardMenuPresenter();
FileDropMenuPresenter standardDropMenuPresenter();
// Offers copy and move (move preferred); marks a right-button drag in FileRightDragSession while it runs.
// The originals are never removed by the drag itself.
FileDragRunner standardDragRunner();
// The picture of a drag: the items' 32-point icons fanned out from the pointer, each 2 points right of and
// above the one before (at most the first 64: more would only cost the main thread, hidden under the
// first ones). `folders` are the paths among them that are folders, as listed (the disk is not asked).
// `hotSpot` is where the pointer lies in it.
QPixmap dragPicture(const QList<QString>& paths, const QSet<QString>& folders, QPoint& hotSpot);

// What a drop of `paths` onto `destination` does: nothing without paths or when a dragged path is the
// destination itself; with Ctrl a copy where the source allows it (else nothing); otherwise a move where
// allowed, else a copy where allowed, else nothing.
std::optional<Qt::DropAction> dropAction(const QList<QString>& paths, const QString& destination,
                                         Qt::DropActions possible, Qt::KeyboardModifiers modifiers);

// Accepts `event` (telling the source "copied", so that it never deletes its originals) and hands the
// dropped paths to the window through the view's controller (which makes its pane active first); a
// right-button drag first asks copy or move through `dropMenu` at `position` and does nothing when that
// is cancelled.
void deliverDrop(QDropEvent* event, Qt::DropAction action, const QString& destination, const QPoint& position,
                 QWidget* view, const FileDropMenuPresenter& dropMenu,
                 const FileItemViewController& controller);

// The rows that `selection` holds, ascending, each once.
QList<int> selectedRows(const QItemSelectionModel& selection);
// Whether `row` is selected (in any of its columns).
bool isRowSelected(const QItemSelectionModel& selection, int row);
// The selection of `rows` (ascending) from column 0 to `lastColumn`: each run of neighbouring rows is one
// range.
QItemSelection rowRanges(const QAbstractItemModel& model, const QList<int>& rows, int lastColumn = 0);

// A view whose pane became active takes the keyboard focus on the next turn, if the pane is still active
// then, the view is in a window and no text field is being typed in.
void takeFocusOnceActive(QAbstractItemView* view, const FileItemViewController& controller);

// Whether the widget edits text (a line edit, text edit, plain text edit or spin box that is not read
// only): keys typed there belong to it, and an item view taking the focus must not take it from there.
bool isEditableText(const QWidget* widget);

} // namespace FileItemViewHooks

} // namespace sorvandel
