#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// A column of the list view. The raw values also key every map of list-column widths. The column name
// is always shown and always first.
enum class FileListColumn {
    name,
    modificationDate,
    creationDate,
    lastOpenedDate,
    addedDate,
    fileSize,
    kind,
    tags,
    cloud
};

template <>
struct RawValues<FileListColumn> {
    static constexpr const char16_t* names[] = {
        u"name",      u"modificationDate", u"creationDate", u"lastOpenedDate",
        u"addedDate", u"fileSize",         u"kind",         u"tags",
        u"cloud"};
};

// Columns that stay empty on Linux: no Linux file system keeps when an item was added to its folder, and
// the cloud column shows the state of the other platform's own cloud service, which Linux has not.
inline bool isAlwaysEmptyOnLinux(FileListColumn column) {
    return column == FileListColumn::addedDate || column == FileListColumn::cloud;
}

// The note the column menus put after the title of a column that stays empty on Linux.
inline QString alwaysEmptyOnLinuxNote() {
    return QStringLiteral(u"（Linuxでは常に空）");
}

// The default visible columns, left to right: the creation and last-opened dates are hidden, and so is
// every column that stays empty on Linux. A stored list that names one keeps it.
inline QList<FileListColumn> defaultFileListColumns() {
    return {FileListColumn::name, FileListColumn::modificationDate, FileListColumn::fileSize,
            FileListColumn::kind, FileListColumn::tags};
}

} // namespace sorvandel
