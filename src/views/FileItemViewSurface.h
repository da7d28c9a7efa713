#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

namespace sorvandel {

class FileListModel;

// Where a drop at a point of an item view goes: into the folder item under it (which is outlined while a
// drag hovers it) or, with an empty outline, into the folder the view (or the column) shows.
struct FileDropPlace {
    QString destination;
    QRect outline; // viewport coordinates; empty when no item is the target
};

// The geometry and selection of one item view where the pointer acts: the list, the icon grid, or one
// column's list. Items are numbered as the view shows them. The view's adaptor implements it and hands
// it to the controller with each event; the controller calls it only within that call or, for what it
// schedules, while `lifetime()` lives. Main thread.
class FileItemViewSurface {
public:
    // The object whose end drops what the controller scheduled for this surface (the slow-click rename,
    // the right button's menu or drag).
    virtual QObject* lifetime() = 0;
    // The item under a viewport point; -1 for none.
    virtual int itemIndexAt(const QPoint& viewportPoint) const = 0;
    // How many items are selected now.
    virtual int selectedCount() const = 0;
    // Selects `item` alone unless it is selected already (publishing that selection), and returns what a
    // drag from it carries: the selection in display order, or the item alone; empty when there is no
    // such item.
    virtual QList<QString> pressItem(int item) = 0;
    virtual FileDropPlace dropPlace(const QPoint& viewportPoint) const = 0;
    // Shows the context menu of `item` (-1: the empty space) at a global position; returns when it closes.
    virtual void showContextMenu(int item, const QPoint& globalPosition) = 0;
    // Runs a drag of `paths` out of the view; returns when it ends.
    virtual void runDrag(const QList<QString>& paths, bool rightButton) = 0;
    // The view takes the keyboard focus, as after a press of the mouse.
    virtual void takeFocus() = 0;

protected:
    ~FileItemViewSurface() = default;
};

// The inline rename field of an item view (of any of its columns). Main thread.
class FileItemRenameSurface {
public:
    // Whether the item at a standardized path is shown, so that its name can be edited.
    virtual bool showsItem(const QString& path) const = 0;
    // Whether a name field is open and unfinished.
    virtual bool isRenaming() const = 0;
    // Opens the name field on the item at `path`.
    virtual void beginRename(const QString& path) = 0;
    // Forgets what was typed in a field that a rebuild of the rows closed; true when there was such a
    // draft. A view that keeps no drafts returns false.
    virtual bool dropRenameDraft() = 0;
    virtual bool holdsRenameDraft() const = 0;

protected:
    ~FileItemRenameSurface() = default;
};

// An item view whose items are the rows of one FileListModel and whose selection the view holds (the
// list and the icon grid): the selection through which its FileItemSelectionKeeper keeps the view and
// the pane's selection in step. Main thread.
class FileItemSelectionSurface : public FileItemViewSurface {
public:
    virtual const FileListModel& itemModel() const = 0;
    // The selected rows, ascending, each once.
    virtual QList<int> selectedItemNumbers() const = 0;
    virtual bool isItemSelected(int row) const = 0;
    // Selects exactly `rows` (ascending; empty: none), the first becoming the current row. The view
    // reports that change as any other (FileItemSelectionKeeper::viewSelectionChanged).
    virtual void selectItems(const QList<int>& rows) = 0;

protected:
    ~FileItemSelectionSurface() = default;
};

} // namespace sorvandel
