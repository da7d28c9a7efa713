#pragma once

#include <QHash>

#include "platform/RawValueEnum.h"

namespace sorvandel {

// What a queued operation does. The raw values are the case names (toRawValue, fromRawValue).
enum class ManagedFileOperationKind { copy, move, trash, compress, extract };

template <>
struct RawValues<ManagedFileOperationKind> {
    static constexpr const char16_t* names[] = {u"copy", u"move", u"trash", u"compress", u"extract"};
};

inline size_t qHash(ManagedFileOperationKind kind, size_t seed = 0) {
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace sorvandel
