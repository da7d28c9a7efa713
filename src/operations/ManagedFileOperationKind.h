#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace sorvandel {

// What a queued operation does. The raw values are the case names.
enum class ManagedFileOperationKind { copy, move, trash, compress, extract };

QString toRawValue(ManagedFileOperationKind kind);
std::optional<ManagedFileOperationKind> managedFileOperationKindFromRawValue(const QString& raw);

inline size_t qHash(ManagedFileOperationKind kind, size_t seed = 0) {
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace sorvandel
