/*
 * Keeps an item view's selection and the controller's selection binding in step. follow() carries
 * the binding into the view; viewSelectionChanged() and publish() carry the view's selection back,
 * and are muted while the view is being changed from this side. m_lastShown holds the selection
 * last brought into step, so that its echo from the binding costs nothing. m_bindingHolds tells
 * menuContext() whether it must publish before it gathers the menu's items.
 */
#include "views/FileItemSelectionKeeper.h"

#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "views/FileItemViewController.h"
#include "views/FileListModel.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace sorvandel {

FileItemSelectionKeeper::FileItemSelectionKeeper(FileItemViewController& controller)
    : m_controller(controller) {}

// Paths that the model does not list are left out. The rows are sorted because a set has no order
// and follow() compares them with the surface's own list.
QList<int> FileItemSelectionKeeper::rowsOf(const FileListModel& model, const QSet<QString>& paths) {
    // Not reserved: an empty list with storage compares to one without through a null memcmp.
    QList<int> rows;
    for (const QString& path : paths) {
        const int row = model.row(path);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool FileItemSelectionKeeper::follow(FileItemSelectionSurface& surface, bool rowsChanged) {
    // The facts were gathered from the old items, and the same rows may now hold others.
    if (rowsChanged)
        m_menuFacts.reset();
    const QSet<QString>& selection = m_controller.inputs().selection;
    if (selection == m_lastShown && !rowsChanged)
        return false;
    const QList<int> rows = rowsOf(surface.itemModel(), selection);
    bool changed = false;
    if (rows != surface.selectedItemNumbers()) {
        // Without this the surface's own change signal would come back as a choice of the user.
        const auto quiet = quietly();
        surface.selectItems(rows);
        changed = true;
    }
    pruneUnlisted(surface);
    m_lastShown = selection;
    return changed;
}

void FileItemSelectionKeeper::pruneUnlisted(FileItemSelectionSurface& surface) {
    const FileListModel& model = surface.itemModel();
    const QSet<QString>& selection = m_controller.inputs().selection;
    // An empty selection passes as well, so nothing is scheduled for it.
    m_bindingHolds = std::all_of(selection.begin(), selection.end(),
                                 [&model](const QString& path) { return model.row(path) >= 0; });
    if (m_bindingHolds)
        return;
    // Written one turn later, so that the binding does not change while the window is updating the view.
    const QPointer<QObject> alive(surface.lifetime());
    QTimer::singleShot(0, &m_controller, [this, alive, &surface] {
        if (!alive)
            return;
        // The selection is read again, as it may have changed since the timer was set. With a, b
        // and c selected and b no longer listed, a and c are published.
        const FileListModel& rows = surface.itemModel();
        QSet<QString> kept = m_controller.inputs().selection;
        kept.removeIf([&rows](const QString& path) { return rows.row(path) < 0; });
        if (kept == m_controller.inputs().selection)
            return;
        // Set before publishing, so that the update this sets off finds nothing new to show.
        m_lastShown = kept;
        m_controller.publishListedSelection(kept);
    });
}

void FileItemSelectionKeeper::viewSelectionChanged(FileItemSelectionSurface& surface, Publish when) {
    if (m_quiet)
        return;
    if (when == Publish::now) {
        publish(surface);
        return;
    }
    // Until the next turn the binding lags behind the view; a menu opened in between sees this and
    // publishes at once.
    m_bindingHolds = false;
    // Several deselections in one turn share one timer, which publishes the selection as it stands
    // when it fires.
    if (std::exchange(m_publishPending, true))
        return;
    const QPointer<QObject> alive(surface.lifetime());
    QTimer::singleShot(0, &m_controller, [this, alive, &surface] {
        m_publishPending = false;
        if (alive)
            viewSelectionChanged(surface);
    });
}

void FileItemSelectionKeeper::publish(const FileItemSelectionSurface& surface) {
    QSet<QString> paths;
    for (const FileItem& item : selectedItems(surface))
        paths.insert(item.url);
    // Holds in the equal case too: the binding then has these paths already.
    m_bindingHolds = true;
    if (paths == m_controller.inputs().selection)
        return;
    m_lastShown = paths;
    m_controller.publishSelection(paths);
}

FileItemSubset FileItemSelectionKeeper::selectedItems(const FileItemSelectionSurface& surface) const {
    return FileItemSubset(surface.itemModel().items(), surface.selectedItemNumbers());
}

QList<QString> FileItemSelectionKeeper::press(FileItemSelectionSurface& surface, int row) {
    const FileItem* pressed = surface.itemModel().item(row);
    if (!pressed)
        return {};
    if (!surface.isItemSelected(row)) {
        // Taken before the selection changes: the pointer leads into the model's items, which the
        // updates set off by publishing could replace.
        const QString path = Location::standardized(pressed->url);
        surface.selectItems({row});
        publish(surface);
        return {path};
    }
    // The pressed item is one of the selection, which is then carried whole: every right-press of a
    // large selection passes here, so no set of its paths is built, and the listed paths, standardized
    // by the listing already, are taken as they are.
    const FileItemSubset selected = selectedItems(surface);
    QList<QString> paths;
    paths.reserve(selected.size());
    for (const FileItem& item : selected)
        paths.append(item.url);
    return paths;
}

void FileItemSelectionKeeper::open(FileItemSelectionSurface& surface, int row) {
    const FileItem* item = surface.itemModel().item(row);
    if (!item)
        return;
    // A copy, for the same reason as in press(): the item is still needed after publishing.
    const FileItem opened = *item;
    surface.selectItems({row});
    publish(surface);
    m_controller.open(opened);
}

FileContextMenuContext FileItemSelectionKeeper::menuContext(FileItemSelectionSurface& surface, int row) {
    // A change of the selection reaches the binding through viewSelectionChanged.
    if (!surface.itemModel().item(row))
        surface.selectItems({});
    else if (!surface.isItemSelected(row))
        surface.selectItems({row});
    // Covers a deselection still waiting for its turn, so that the menu's commands and the binding
    // mean the same items.
    if (!m_bindingHolds)
        publish(surface);
    FileContextMenuContext context;
    context.items = selectedItems(surface);
    // Gathering the facts goes over the items, so they are kept while the menu opens on the same
    // picks; follow() drops them when rows change.
    if (!m_menuFacts || !m_menuFacts->items.picksSameAs(context.items))
        m_menuFacts = MenuFacts{context.items, FileContextMenuRules::ItemFacts::of(context.items)};
    context.itemFacts = m_menuFacts->facts;
    context.currentDirectory = m_controller.inputs().currentDirectory;
    context.dispatcher = m_controller.dispatcher();
    context.commands = m_controller.inputs().commands;
    context.lookups = m_controller.menuLookups();
    return context;
}

} // namespace sorvandel
