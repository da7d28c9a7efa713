#pragma once

#include "preferences/FileListColumn.h"
#include "preferences/FileSortOption.h"

#include <QList>
#include <QString>
#include <iterator>
#include <optional>

namespace sorvandel {

// One column of the list model's catalogue. Widths are points at the 18-point reference text size.
struct ListColumnSpec {
    QString rawValue;
    QString title;
    double defaultWidth;
    double minimumWidth; // the name column's minimum is not scaled
    bool sortable;
};

namespace ListColumns {

// The list model's columns (its sections): one for each FileListColumn, at the index of its case, then
// the location column (where a search result lies), which is shown only beside search results and is
// never stored.
constexpr int storedColumnCount = int(std::size(RawValues<FileListColumn>::names));
constexpr int location = storedColumnCount;
constexpr int sectionCount = storedColumnCount + 1;
constexpr int section(FileListColumn column) {
    return int(column);
}
// The stored column a section shows: none for the location column or a section out of range.
std::optional<FileListColumn> column(int section);

constexpr double nameMinimumWidth = 150;
// The name column's preferred width: with the other default columns at their default widths it fits,
// beside the preview pane, the list of the first window.
constexpr double nameDefaultWidth = 190;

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

// A section's entry of the catalogue; `section` must be one of the model's.
const ListColumnSpec& spec(int section);
inline const ListColumnSpec& spec(FileListColumn column) {
    return spec(section(column));
}
// The sort key a section stands for; none for the sections that do not sort.
std::optional<FileSortOption> sortOption(int section);
int section(FileSortOption option);
bool isDateColumn(int section);

} // namespace ListColumns

} // namespace sorvandel
