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

// The default visible columns, left to right: the creation, last-opened and added dates are hidden.
inline QList<FileListColumn> defaultFileListColumns() {
    return {FileListColumn::name,     FileListColumn::modificationDate,
            FileListColumn::fileSize, FileListColumn::kind,
            FileListColumn::tags,     FileListColumn::cloud};
}

} // namespace sorvandel
