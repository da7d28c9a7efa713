#pragma once

#include "browser/BrowserCommandDispatcher.h"
#include "files/FileItem.h"
#include "preferences/FileSortOption.h"
#include "preferences/ListViewColumnConfiguration.h"

#include <QSet>
#include <QString>

namespace sorvandel {

// What an item view (list, icons or columns) asks of its pane beyond the rows of the command table, which
// it runs through the window's dispatcher. The pane hands it to the view once, after the view is made
// (FileItemViewController::setRequests), never within the inputs.
//
// Contract: main thread only. The object outlives the view, or takes itself back from the view before it
// goes. Any call may hand the view new inputs synchronously (the pane rebuilds them while it answers), so
// every argument is taken by value: none may live in the inputs that the call replaces, and the view
// reads its inputs afresh after a call.
class FileItemViewRequests {
public:
    virtual ~FileItemViewRequests() = default;

    // The selection the user made in the view. The list and the icon view make it the tab's selection
    // (their pane made active first); the column view only makes its pane active, since its columns
    // report their selections with their folders (activateColumnSelection).
    virtual void select(QSet<QString> selection) = 0;
    // The tab's selection less the paths its folder no longer lists (moved away, say), which the list and
    // the icon view cannot show: the tab takes it, and the pane is not made active, since nothing was done
    // in it.
    virtual void keepListedSelection(QSet<QString> selection) = 0;
    // A double click or Return on an item: a folder is entered, a file opened.
    virtual void open(FileItem item) = 0;
    // The end of an in-place rename: the new name as typed, or none.
    virtual void commitRename(QString name) = 0;
    virtual void cancelRename() = 0;

    // The list's columns were moved, resized, shown or hidden.
    virtual void changeColumnConfiguration(ListViewColumnConfiguration configuration) = 0;
    // A header click sorts by another key or turns the order over.
    virtual void changeSort(FileSortOption option, bool ascending) = 0;
    // The Right key on a folder in the list: it is entered, and its remembered selection comes back.
    virtual void openDirectory(FileItem item) = 0;

    // The user zoomed the icons (Ctrl and the wheel) to a scale within 0.4 to 4.0. The view waits for
    // it to come back in the inputs.
    virtual void changeIconZoomScale(double scale) = 0;

    // A column's selection and that column's folder, for the tab.
    virtual void activateColumnSelection(QSet<QString> selection, QString folder) = 0;
    // A column's menu chose `command` for these items of that folder: the tab goes there and selects
    // them, then the command runs with `context` through the window's dispatcher. Nothing runs when the
    // tab ends up elsewhere.
    virtual void runOnColumnItems(QSet<QString> items, QString folder, BrowserCommand command,
                                  CommandContext context) = 0;
    // A double click on an item of a column: the tab goes to that folder and selects it, then opens it.
    virtual void openFromColumn(FileItem item, QString folder) = 0;
    // True while the window shows a sheet: the column view's arrow keys and Space then pass on.
    virtual bool isSheetShown() const = 0;
    // The tag button of the preview column.
    virtual void editPreviewTags() = 0;
};

} // namespace sorvandel
