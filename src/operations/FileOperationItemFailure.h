#pragma once

#include <QString>

namespace sorvandel {

// One source that an operation failed to handle, with the text shown to the user for it.
struct FileOperationItemFailure {
    QString sourceURL; // the source as the operation received or standardized it
    QString message;   // the localized description of the error that stopped it

    friend bool operator==(const FileOperationItemFailure&, const FileOperationItemFailure&) = default;
};

} // namespace sorvandel
