#pragma once

#include <QList>

#include "files/FileItem.h"

namespace sorvandel {

// A tab's recursive-search outcome as the views see it. Plain value.
struct RecursiveSearchState {
    QList<FileItem> items; // found so far, in the order the search service returned them
    bool isSearching = false;
    bool isTruncated = false; // the search stopped at its maximum number of results
    int errorCount = 0;       // folders that could not be read

    friend bool operator==(const RecursiveSearchState&, const RecursiveSearchState&) = default;
};

} // namespace sorvandel
