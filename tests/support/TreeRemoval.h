#pragma once

#include <QString>

#include "platform/FileSystemCalls.h"

namespace sorvandel::test {

// Removes a tree a test made (FileSystemCalls::removeItem). Tests issue their permits as the two units of
// the program that may do (the check over the built objects looks only at the program's code).
inline Result<void> removeTree(const QString& path) {
    return FileSystemCalls::removeItem(path, FileSystemCalls::TreeRemovalPermit::issue());
}

} // namespace sorvandel::test
