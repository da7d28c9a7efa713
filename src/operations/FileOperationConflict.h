#pragma once

#include <QString>

namespace sorvandel {

// One source whose name is already taken in the destination folder of a paste.
struct FileOperationConflict {
    QString sourceURL;      // the standardized source
    QString destinationURL; // the standardized existing item with that name in the destination folder

    friend bool operator==(const FileOperationConflict&, const FileOperationConflict&) = default;
};

} // namespace sorvandel
