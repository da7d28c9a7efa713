/*
 * Turns presses, moves, keys and focus changes of an item view into requests to its pane and
 * commands to the window, without touching a widget. New inputs replace the stored ones and yield
 * a set of change flags; a selection made by hand is written into the same inputs before the pane
 * hears of it. A left press leaves behind a point and a drag permission that later moves read, and
 * may start a delayed rename that other input can cancel. Inline renaming follows the inputs:
 * synchronizeRename opens or drops the field, and renameEnded reports the outcome.
 */
#include "views/FileItemViewController.h"

#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "views/FileDragSelection.h"
#include "views/FileItemViewHooks.h"

#include <QPointer>

namespace sorvandel {

FileItemViewController::FileItemViewController(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler) {}

FileItemViewController::Changes FileItemViewController::setInputs(FileItemViewInputs inputs) {
    // The new inputs are in place before anything is compared, so below m_inputs is the new state
    // and `old` the previous one.
    const FileItemViewInputs old = std::exchange(m_inputs, std::move(inputs));
    Changes changes;
    changes.first = !std::exchange(m_hasInputs, true);
    // Unlike the other flags, this one is not set by the first inputs alone: an inactive pane's
    // first inputs leave it false.
    changes.becameActive = m_inputs.isActive && (changes.first || !old.isActive);
    // Lists that share their data are equal at once; a new listing is compared item by item only when
    // the counts agree.
    changes.itemsChanged =
        changes.first || (!m_inputs.items.isSharedWith(old.items) && m_inputs.items != old.items);
    changes.folderChanged = changes.first || m_inputs.currentDirectory != old.currentDirectory;
    changes.selectionChanged = changes.first || m_inputs.selection != old.selection;
    changes.sortChanged = changes.first || m_inputs.sortOption != old.sortOption ||
                          m_inputs.sortsAscending != old.sortsAscending;
    changes.reloaded = changes.first || m_inputs.reloadRevision != old.reloadRevision;
    changes.relocated =
        changes.first || m_inputs.columns.relocationRevision != old.columns.relocationRevision;
    changes.previewChanged = changes.first || m_inputs.columns.previewURLs != old.columns.previewURLs ||
                             m_inputs.columns.previewItem != old.columns.previewItem;
    // Once the request is withdrawn, a later request for the same item may open its field again.
    if (!m_inputs.renamingURL)
        m_openedRenamePath.reset();
    return changes;
}

bool FileItemViewController::publishSelection(const QSet<QString>& selection) {
    if (selection == m_inputs.selection)
        return false;
    // Stored before the pane is asked, since the pane may call setInputs during the request:
    // inputs that come back with this selection then count as no selection change.
    m_inputs.selection = selection;
    if (m_requests)
        m_requests->select(selection);
    return true;
}

void FileItemViewController::publishListedSelection(const QSet<QString>& selection) {
    m_inputs.selection = selection;
    if (m_requests)
        m_requests->keepListedSelection(selection);
}

void FileItemViewController::run(BrowserCommand command) {
    if (m_dispatcher)
        m_dispatcher->run(command, m_inputs.commands.context());
}

bool FileItemViewController::runKeyCommand(const FileItemSelectionSurface& surface, const QKeyEvent* event) {
    const std::optional<BrowserCommand> command = m_inputs.commandForKey(event);
    if (!command)
        return false;
    switch (*command) {
    case BrowserCommand::selectAll:
        // Without the window's command the view selects its items itself.
        if (!m_dispatcher)
            return false;
        run(BrowserCommand::selectAll);
        return true;
    case BrowserCommand::rename:
        // With none or several items selected the key is still taken, so it does not go on to the
        // view's own key handling.
        if (m_selection.selectedItems(surface).size() == 1)
            run(BrowserCommand::rename);
        return true;
    case BrowserCommand::open:
    case BrowserCommand::quickLook:
    case BrowserCommand::showInfo:
        if (!m_selection.selectedItems(surface).isEmpty())
            run(*command);
        return true;
    case BrowserCommand::goBack:
        goBack();
        return true;
    case BrowserCommand::goForward:
        goForward();
        return true;
    // A command the table knows but this switch does not handle leaves the key to the caller.
    default:
        return false;
    }
}

void FileItemViewController::activate() {
    if (m_dispatcher && m_inputs.commands.pane)
        m_dispatcher->activatePane(*m_inputs.commands.pane);
}

void FileItemViewController::focusTaken(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        activate();
        break;
    default:
        break;
    }
}

bool FileItemViewController::handleSideButton(Qt::MouseButton button) {
    if (button != Qt::BackButton && button != Qt::ForwardButton)
        return false;
    // Cancelled before the history command, so that the timer cannot start a rename after the view
    // has moved to another folder.
    m_slowRename.cancel();
    if (button == Qt::BackButton)
        goBack();
    else
        goForward();
    return true;
}

void FileItemViewController::goBack() {
    activate();
    // This context sets only the surface, unlike the one run() takes from the inputs, so the pane
    // it applies to depends on the activate() call before it.
    if (m_dispatcher)
        m_dispatcher->run(BrowserCommand::goBack, {.surface = BrowserCommandSurface::itemMenu});
}

void FileItemViewController::goForward() {
    activate();
    if (m_dispatcher)
        m_dispatcher->run(BrowserCommand::goForward, {.surface = BrowserCommandSurface::itemMenu});
}

void FileItemViewController::open(const FileItem& item) {
    if (m_requests)
        m_requests->open(item);
}

void FileItemViewController::leftPress(const QPoint& point) {
    activate();
    m_slowRename.cancel();
    // Both the slow rename and the drag measure their distance from this point.
    m_leftPressPoint = point;
    m_leftPressMayDrag = true;
}

// With only A selected, a second click on A schedules the rename. With A and B selected, a click
// on A does not, because A was not the sole selection before the press.
void FileItemViewController::leftPressOnItem(FileItemViewSurface& surface, bool wasSoleSelection,
                                             bool isSoleSelection) {
    // A click that ends a name being edited starts no second edit.
    if (!wasSoleSelection || !isSoleSelection || m_inputs.renamingURL)
        return;
    const QPointer<QObject> alive(surface.lifetime());
    // Run in the controller's context, so that a surface gone meanwhile ends the pending rename too.
    m_slowRename.schedule(this, [this, alive, &surface] {
        // The selection is counted again when the timer fires, as it may have changed during the
        // wait.
        if (alive && surface.selectedCount() == 1)
            run(BrowserCommand::rename);
    });
}

void FileItemViewController::doubleClick() {
    m_slowRename.cancel();
    activate();
}

void FileItemViewController::rightPress(FileItemViewSurface& surface, const QPoint& point,
                                        const QPoint& globalPoint) {
    m_slowRename.cancel();
    activate();
    const int item = surface.itemIndexAt(point);
    const QList<QString> paths = item >= 0 ? surface.pressItem(item) : QList<QString>{};
    // No item under the pointer and an item that yields no paths end alike: the menu opens with
    // index -1 and no press is left waiting.
    if (paths.isEmpty()) {
        surface.showContextMenu(-1, globalPoint);
        return;
    }
    surface.takeFocus();
    // The press outlives nothing of the surface: a column removed meanwhile shows no menu and drags
    // nothing.
    const QPointer<QObject> alive(surface.lifetime());
    // The first callback shows the menu and the second runs the drag. The paths are captured now,
    // so the drag carries what the press selected even if the selection changes before the
    // decision.
    m_rightPress.press(
        this, point,
        [alive, &surface, item, globalPoint] {
            if (alive)
                surface.showContextMenu(item, globalPoint);
        },
        [alive, &surface, paths] {
            if (alive)
                surface.runDrag(paths, true);
        });
}

bool FileItemViewController::pointerMove(const QPoint& point, Qt::MouseButtons buttons) {
    // The right button's press is asked first; a move it takes never reaches the rename check
    // below.
    if (m_rightPress.move(point, buttons))
        return true;
    if (m_slowRename.isPending() && isBeyondDragThreshold(point, m_leftPressPoint))
        m_slowRename.cancel();
    return false;
}

void FileItemViewController::startDrag(FileItemViewSurface& surface, int item) {
    const QList<QString> paths = item >= 0 ? surface.pressItem(item) : QList<QString>{};
    if (paths.isEmpty())
        return;
    // A drag out of a row is no slow second click.
    m_slowRename.cancel();
    surface.runDrag(paths, false);
}

bool FileItemViewController::startsDragOnMove(FileItemViewSurface& surface, int item, bool itemIsSelected,
                                              const QPoint& point, Qt::MouseButtons buttons) {
    if (!m_leftPressMayDrag || item < 0 || !itemIsSelected || !(buttons & Qt::LeftButton) ||
        !isBeyondDragThreshold(point, m_leftPressPoint))
        return false;
    // Cleared before the drag runs, so that a further move with the button held cannot start a
    // second drag from the same press.
    m_leftPressMayDrag = false;
    startDrag(surface, item);
    return true;
}

std::optional<Qt::DropAction>
FileItemViewController::dropAction(const FileItemViewSurface& surface, const QList<QString>& paths,
                                   const QPoint& point, Qt::DropActions possible,
                                   Qt::KeyboardModifiers modifiers, FileDropPlace* place) const {
    *place = surface.dropPlace(point);
    // `place` is filled in even when the drop is refused, so only the returned value says whether
    // the drop is allowed.
    return FileItemViewHooks::dropAction(paths, place->destination, possible, modifiers);
}

std::optional<QString> FileItemViewController::renamingPath() const {
    if (!m_inputs.renamingURL)
        return std::nullopt;
    return Location::standardized(*m_inputs.renamingURL);
}

// The checks go from no request, to an item not shown, to a field already open, to a field already
// opened once; only what passes them all opens a field.
void FileItemViewController::synchronizeRename(FileItemRenameSurface& surface) {
    const std::optional<QString> path = renamingPath();
    if (!path) {
        m_openedRenamePath.reset();
        surface.dropRenameDraft();
        return;
    }
    // Without a draft the request is left standing, so an item that is not listed yet gets its
    // field on a later call, once the view shows it.
    if (!surface.showsItem(*path)) {
        // The item went while its name was being edited: the rename ends without renaming.
        if (surface.dropRenameDraft() && m_requests)
            m_requests->cancelRename();
        return;
    }
    if (surface.isRenaming())
        return;
    // One field per request: a field that ended (Return while the window had not yet taken back the
    // request) is not opened again, unless a rebuild of the rows closed it with a draft to continue.
    if (m_openedRenamePath == *path && !surface.holdsRenameDraft())
        return;
    surface.beginRename(*path);
    // Remembered only if the field really opened; otherwise the next call tries again.
    if (surface.isRenaming())
        m_openedRenamePath = *path;
}

void FileItemViewController::renameEnded(const std::optional<QString>& committedText) {
    if (!m_requests)
        return;
    // An empty text is still a commit and is passed on as such; only a missing value means cancel.
    if (committedText)
        m_requests->commitRename(*committedText);
    else
        m_requests->cancelRename();
}

} // namespace sorvandel
