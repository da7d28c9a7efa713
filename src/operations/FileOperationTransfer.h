#pragma once

#include <QHash>
#include <QString>

namespace sorvandel {

// One item that was moved, copied, renamed or trashed. Both locations are standardized absolute paths
// (the engine works on local paths; see OperationPaths for how incoming URLs are read).
struct FileOperationTransfer {
    QString sourceURL;      // where the item was before the operation
    QString destinationURL; // where the item is after the operation

    friend bool operator==(const FileOperationTransfer&, const FileOperationTransfer&) = default;
};

inline size_t qHash(const FileOperationTransfer& transfer, size_t seed = 0) {
    return qHashMulti(seed, transfer.sourceURL, transfer.destinationURL);
}

} // namespace sorvandel
