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
