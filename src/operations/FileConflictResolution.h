#pragma once

#include <QHash>

namespace sorvandel {

// How one name conflict of a transfer is settled.
enum class FileConflictResolution { fail, replace, keepBoth, skip };

inline size_t qHash(FileConflictResolution resolution, size_t seed = 0) {
    return ::qHash(static_cast<int>(resolution), seed);
}

} // namespace sorvandel
