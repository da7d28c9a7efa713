#pragma once

#include "views/FileContextMenuContext.h"
#include "views/FileItemSubset.h"
#include "views/FileItemViewSurface.h"

#include <QList>
#include <QScopedValueRollback>
#include <QSet>
#include <QString>

namespace sorvandel {

class FileItemViewController;
class FileListModel;

// Keeps the selection of a view over one FileListModel (the list, the icon grid) and the pane's selection
// binding in step both ways, without a widget: the binding's selection is shown when it or the rows
// change, the user's is written to the binding only when it differs, and the view's own writes are never
// written back. It also says what a press, a double click and the item menu select and act on. Owned by
// the view's FileItemViewController, whose inputs hold the binding and whose pane requests write it; the
// surface is the view, which owns the controller. Main thread.
class FileItemSelectionKeeper {
public:
    enum class Publish {
        now,
        // On the next turn, once for any number of changes meanwhile: a deselection that the same event
        // follows with a selection is not written on its own.
        nextTurn,
    };

    explicit FileItemSelectionKeeper(FileItemViewController& controller);

    // After new inputs: when the binding's selection differs from the one last shown, or `rowsChanged`,
    // selects its listed paths (true when that changed the view's selection); paths that are not listed
    // are written back to the binding without them one turn later, unless it changed meanwhile.
    bool follow(FileItemSelectionSurface& surface, bool rowsChanged);
    // While the returned guard lives the view's selection changes are not reported: a rebuild of the rows
    // changes the selection without the user.
    [[nodiscard]] QScopedValueRollback<bool> quietly() { return QScopedValueRollback(m_quiet, true); }
    // The view's selection changed: unless quiet, the binding takes it (when it differs).
    void viewSelectionChanged(FileItemSelectionSurface& surface, Publish when = Publish::now);

    // The selected items in row order, a share of the model's rows.
    FileItemSubset selectedItems(const FileItemSelectionSurface& surface) const;
    // A press of the item at `row`: selects it alone unless it is selected (the binding takes that at
    // once) and returns what a drag from it carries, the selection in row order; empty without an item.
    QList<QString> press(FileItemSelectionSurface& surface, int row);
    // A double click on the item at `row`: it is selected alone, the binding takes that, and it opens.
    void open(FileItemSelectionSurface& surface, int row);
    // What the item menu at `row` (-1: the empty space) is built from: the row is selected alone unless
    // it is selected (the empty space selects nothing), the binding holds the selection before the menu
    // is built, and the menu takes the selected items in row order without copying them, with their
    // facts (FileContextMenuRules::ItemFacts) found once for as long as the same rows of the same
    // listing are selected.
    FileContextMenuContext menuContext(FileItemSelectionSurface& surface, int row);

    // The rows of `model` that list `paths`, ascending.
    static QList<int> rowsOf(const FileListModel& model, const QSet<QString>& paths);

private:
    void publish(const FileItemSelectionSurface& surface);
    void pruneUnlisted(FileItemSelectionSurface& surface);

    FileItemViewController& m_controller;
    // The binding's selection the view last showed or wrote.
    QSet<QString> m_lastShown;
    bool m_quiet = false;
    // The binding holds exactly the selected rows' paths: they were written or compared since the
    // selection last changed, or the binding's selection was shown whole. A right-click then need not
    // compare a selection of 20,000 paths again.
    bool m_bindingHolds = false;
    bool m_publishPending = false;
    // The facts of the items the last menu was built for. It holds a share of their listing, and is
    // dropped when the rows change.
    struct MenuFacts {
        FileItemSubset items;
        FileContextMenuRules::ItemFacts facts;
    };
    std::optional<MenuFacts> m_menuFacts;
};

} // namespace sorvandel
