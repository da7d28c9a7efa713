#pragma once

#include "platform/Clock.h"
#include "views/FileContextMenuContext.h"
#include "views/FileItemSelectionKeeper.h"
#include "views/FileItemViewInputs.h"
#include "views/FileItemViewRequests.h"
#include "views/FileItemViewSurface.h"
#include "views/RightButtonPress.h"
#include "views/SlowClickRename.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <Qt>
#include <optional>

class QKeyEvent;

namespace sorvandel {

// What the list, the icon view and the column view do alike, without a widget: it keeps the inputs and
// says what new ones change; it decides what a press, a click, the right button, the side buttons, a drag
// and a drop do; it starts the slow-click rename and the inline rename and reports how that ends. What the
// view asks of its pane goes through the pane's requests (which may hand the view new inputs while they
// run), its commands through the window's dispatcher. The views' adaptors turn their Qt events into the
// calls below and answer through the surfaces. One per view; main thread. The scheduler outlives it.
class FileItemViewController final : public QObject {
    Q_OBJECT

public:
    // What new inputs change against the previous ones.
    struct Changes {
        bool first = false;        // the first inputs
        bool becameActive = false; // the pane is active now and was not (or these are the first)
        bool itemsChanged = false; // another list of items (a list shared with the previous one is the same)
        bool folderChanged = false;
        bool selectionChanged = false;
        bool sortChanged = false;
        bool reloaded = false;       // the reload revision moved
        bool relocated = false;      // the relocation revision moved
        bool previewChanged = false; // what the preview column shows
    };

    explicit FileItemViewController(Scheduler& scheduler, QObject* parent = nullptr);

    // Takes the inputs the window gives the view on every update.
    Changes setInputs(FileItemViewInputs inputs);
    const FileItemViewInputs& inputs() const { return m_inputs; }
    bool hasInputs() const { return m_hasInputs; }
    // The view keeps the items in its model: holding them here too would make the next patch of the
    // pane's listing copy every item. The next Changes then always count the items as changed.
    void releaseItems() { m_inputs.items = {}; }
    // The selection the view shows by the user's hand: the pane is asked to take it unless the inputs
    // hold it already. True when it was asked.
    bool publishSelection(const QSet<QString>& selection);
    // The inputs' selection less what the view does not list: the pane is asked to keep only that,
    // without becoming active.
    void publishListedSelection(const QSet<QString>& selection);
    // The list and the icon grid keep their selection in step with the binding through this; the column
    // view, whose columns each show a part of the tab's state, does not.
    FileItemSelectionKeeper& selection() { return m_selection; }

    // The window's dispatcher, given once after the view is made; it outlives the view. Without one the
    // view's commands do nothing.
    void setDispatcher(BrowserCommandDispatcher* dispatcher) { m_dispatcher = dispatcher; }
    BrowserCommandDispatcher* dispatcher() const { return m_dispatcher; }
    // The pane's requests, given once after the view is made (nullptr takes them back); they outlive
    // the view or are taken back first. Without them the view's requests do nothing.
    void setRequests(FileItemViewRequests* requests) { m_requests = requests; }
    FileItemViewRequests* requests() const { return m_requests; }
    // What every item menu of the view looks up beyond its items (tests replace the standard ones).
    void setMenuLookups(FileContextMenuLookups lookups) { m_menuLookups = std::move(lookups); }
    const FileContextMenuLookups& menuLookups() const { return m_menuLookups; }
    // Runs a command of the view's controls (its pane made active first).
    void run(BrowserCommand command);
    // A key that the list and the icon grid turn into a command alike, by the command table's keys under
    // the user's choices: rename with exactly one item selected; open, quick look and the information with
    // any; back and forward; select all through the window's dispatcher. True when the key was taken (also
    // when its command wanted a selection there was not); false for any other key, and for select all
    // without a dispatcher, which the view's own key handling then does.
    bool runKeyCommand(const FileItemSelectionSurface& surface, const QKeyEvent* event);

    // The pane becomes active (a press, a focus taken by the user, a command).
    void activate();
    // The view took the keyboard focus for `reason`. The pane becomes active when the user moved the focus
    // here (a click, Tab, a shortcut), not when the window hands the focus back to the view that last had
    // it (the window active again, a menu closed): after a drag into the other pane the view the drag came
    // from can get it back after the drop, and the pane of the view that took the drop stays active.
    void focusTaken(Qt::FocusReason reason);
    // The side buttons of the mouse: the pane goes back or forward. False for any other button.
    bool handleSideButton(Qt::MouseButton button);
    // Back or forward in the tab's history: the pane becomes active first, since the window's commands
    // act on the active pane.
    void goBack();
    void goForward();
    void open(const FileItem& item);

    // The left button went down at a viewport point: the pane becomes active and a pending slow-click
    // rename ends.
    void leftPress(const QPoint& point);
    // The press hit an item. When that item was the only selected one before the press and still is, its
    // name is edited once the double-click interval has passed, if nothing else happens meanwhile and no
    // name is being edited already.
    void leftPressOnItem(FileItemViewSurface& surface, bool wasSoleSelection, bool isSoleSelection);
    // A double click: the pending rename ends and the pane becomes active; the view then opens.
    void doubleClick();
    // A key or any other input that is no slow second click.
    void cancelSlowRename() { m_slowRename.cancel(); }
    bool hasPendingRename() const { return m_slowRename.isPending(); }

    // The right button went down: the pane becomes active; on an item, that item is selected (unless it
    // is) and the press waits for the drag-or-menu decision (RightButtonPress); on the empty space the
    // menu of the view's folder shows at once.
    void rightPress(FileItemViewSurface& surface, const QPoint& point, const QPoint& globalPoint);
    void rightRelease() { m_rightPress.release(); }
    // The pointer moved with `buttons` held: true when the controller took the move (the right button's
    // decision, which may start its drag); a move past the drag distance from the left press ends the
    // pending slow-click rename.
    bool pointerMove(const QPoint& point, Qt::MouseButtons buttons);

    // A left-button drag out of `item` starts: it carries what the surface says; the pending slow-click
    // rename ends. Nothing without an item.
    void startDrag(FileItemViewSurface& surface, int item);
    // The pointer moved with `buttons` held after a left press on `item` (-1: none): the first move past
    // the drag distance from the press starts the drag of a selected item at once, and true says so. The
    // item views' own rule wants one move to arm a drag and a further one to start it, and a busy window
    // system merges the moves of a quick drag into one, which that rule would take for a click.
    bool startsDragOnMove(FileItemViewSurface& surface, int item, bool itemIsSelected, const QPoint& point,
                          Qt::MouseButtons buttons);
    // What a drop of `paths` at a viewport point would do and where it would go (FileItemViewHooks::
    // dropAction); none where it is refused.
    std::optional<Qt::DropAction> dropAction(const FileItemViewSurface& surface, const QList<QString>& paths,
                                             const QPoint& point, Qt::DropActions possible,
                                             Qt::KeyboardModifiers modifiers, FileDropPlace* place) const;

    // The item whose name is to be edited in place (standardized), if any.
    std::optional<QString> renamingPath() const;
    // Brings the rename field in line with the inputs: opens it on the named item (once per request, or
    // again to continue a draft), leaves an open one alone, and reports a cancel when the item went while
    // a draft of its name was kept.
    void synchronizeRename(FileItemRenameSurface& surface);
    // The name field closed: reports the commit or the cancel.
    void renameEnded(const std::optional<QString>& committedText);

private:
    Scheduler& m_scheduler;
    BrowserCommandDispatcher* m_dispatcher = nullptr;
    FileItemViewRequests* m_requests = nullptr;
    FileContextMenuLookups m_menuLookups;
    FileItemViewInputs m_inputs;
    bool m_hasInputs = false;
    SlowClickRename m_slowRename{m_scheduler};
    RightButtonPress m_rightPress{m_scheduler};
    QPoint m_leftPressPoint;
    // The current left press may still start a drag (cleared by the drag, or by the next press).
    bool m_leftPressMayDrag = false;
    // The item whose name field was opened for the current rename request.
    std::optional<QString> m_openedRenamePath;
    FileItemSelectionKeeper m_selection{*this};
};

} // namespace sorvandel
