#pragma once

#include "files/FileItem.h"
#include "files/FileItemChangeSet.h"
#include "operations/FileOperationTransfer.h"
#include "preferences/DisplayDensity.h"
#include "preferences/FileSortOption.h"
#include "preferences/ListViewColumnConfiguration.h"
#include "preferences/ShortcutChoice.h"
#include "views/FileItemCommandState.h"
#include "views/FileListColumns.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class QKeyEvent;

namespace sorvandel {

// Everything the window gives an item view (list, icons or columns) on every update: the fields every
// view reads once, and what only one view reads in its own small part. Paths are standardized absolute
// paths; selections hold item urls as listed. A plain value: what the view asks of the pane goes through
// the pane's FileItemViewRequests, handed to the view once.
struct FileItemViewInputs {
    // The tab's listing in display order (sorted by the model): the rows, the grid, or the leftmost
    // column.
    QList<FileItem> items;
    qint64 reloadRevision = 0; // any change re-renders the dates and lists the child columns again
    // The number of `items` (0: none) and the change that leads to them from the items given before,
    // when known (see FileItemPresentationCache): the rows then change without comparing the lists.
    quint64 listingNumber = 0;
    std::optional<FileItemListingStep> listingStep;
    // The pane's selected paths (FileItemViewRequests::select writes them).
    QSet<QString> selection;
    QString currentDirectory;       // the default drop destination and the root of the location texts
    bool showsRelativePath = false; // each item's location (search results)
    DisplayDensity displayDensity = DisplayDensity::standard;
    double uiZoomScale = 1;
    double fileFontSize = 18;
    FileSortOption sortOption = FileSortOption::name;
    bool sortsAscending = true;
    bool isActive = false;
    // The item whose name is edited in place.
    std::optional<QString> renamingURL;
    // The user's keys for renaming and for the information, which the views take themselves.
    ShortcutChoice renameShortcutChoice = ShortcutChoice::standard;
    ShortcutChoice infoShortcutChoice = ShortcutChoice::standard;
    FileItemCommandState commands;

    // The command of a key pressed in the view, by the command table's keys under those choices.
    std::optional<BrowserCommand> commandForKey(const QKeyEvent* event) const;

    // What only the list reads.
    struct List {
        ListViewColumnConfiguration columnConfiguration{defaultFileListColumns(), {}};
    } list;

    // What only the icon view reads.
    struct Icons {
        double iconZoomScale = 1;
    } icons;

    // What only the column view reads.
    struct Columns {
        // Folders the program moved or renamed lately (standardized, deepest source first); the columns
        // follow them whenever the revision changes.
        QList<FileOperationTransfer> relocations;
        int relocationRevision = 0;
        bool showsHiddenFiles = false;
        // The preview pane as the last column: what it shows (only the count and the first path are
        // read) and the listed item of a single selection.
        bool showsPreviewColumn = false;
        QStringList previewURLs;
        std::optional<FileItem> previewItem;
    } columns;
};

} // namespace sorvandel
