#pragma once

#include "preferences/FileListColumn.h"
#include "preferences/FileSortOption.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvandel {

// The columns of the list view, in the order of the list model's columns. Every case but `location`
// is a FileListColumn of the same name; `location` (where a search result lies) is shown only beside
// search results and never stored.
enum class ColumnIdentifier {
    name,
    location,
    modificationDate,
    creationDate,
    lastOpenedDate,
    addedDate,
    fileSize,
    kind,
    tags,
    cloud
};

constexpr int columnIdentifierCount = 10;

// One column of the catalogue. Widths are points at the 18-point reference text size.
struct ListColumnSpec {
    ColumnIdentifier identifier;
    QString rawValue;
    QString title;
    double defaultWidth;
    double minimumWidth; // the name column's minimum is not scaled
    bool sortable;
};

namespace ListColumns {

constexpr double nameMinimumWidth = 150;
constexpr double nameDefaultWidth = 280;

// The space between neighbouring cells, in points whatever the scale. A column's section in the header
// holds the column's width and `intercellWidth`, its cell sitting half of that in from either edge, so
// that 12 points part the cells of neighbouring columns; a row is `intercellHeight` taller than its
// cells. Column widths (stored, minimum, the name column's) never include it.
constexpr int intercellWidth = 12;
constexpr int intercellHeight = 1;

// How the name column fills the width: with `available` points to fill, `visibleColumns` columns shown
// (the name column among them) and `otherWidths` the widths of all but the name column, the name column
// takes what the others and the spacing leave, but at least `preferredNameWidth` and the minimum. Past
// the available width the rows scroll sideways.
struct NameColumnFill {
    double nameWidth = 0;
    double tableWidth = 0; // of every section with its spacing
    bool scrollsHorizontally = false;
};
NameColumnFill fillNameColumn(double available, double otherWidths, int visibleColumns,
                              double preferredNameWidth);

const ListColumnSpec& spec(ColumnIdentifier identifier);
ColumnIdentifier identifier(FileListColumn column);
std::optional<ColumnIdentifier> identifier(const QString& rawValue);
std::optional<FileListColumn> fileListColumn(ColumnIdentifier identifier);
// The sort key a sortable column stands for; none for the others.
std::optional<FileSortOption> sortOption(ColumnIdentifier identifier);
ColumnIdentifier identifier(FileSortOption option);
bool isDateColumn(ColumnIdentifier identifier);

} // namespace ListColumns

} // namespace sorvandel
