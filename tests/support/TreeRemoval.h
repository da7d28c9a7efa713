#pragma once

#include <QString>

#include "platform/FileSystemCalls.h"

namespace sorvandel::FileSystemCalls {

// The tests' own permission to remove trees by name: their fixtures and the removals under test.
struct TestPermits {
    static TreeRemovalPermit issue() { return {}; }
};

} // namespace sorvandel::FileSystemCalls

namespace sorvandel::test {

// Removes a tree a test made (FileSystemCalls::removeItem).
inline Result<void> removeTree(const QString& path) {
    return FileSystemCalls::removeItem(path, FileSystemCalls::TestPermits::issue());
}

} // namespace sorvandel::test
