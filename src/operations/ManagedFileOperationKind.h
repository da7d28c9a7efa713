#pragma once

#include <QHash>
#include <QString>

#include "platform/RawValueEnum.h"

namespace sorvandel {

// What a queued operation does. The raw values are the case names (toRawValue, fromRawValue).
enum class ManagedFileOperationKind { copy, move, trash, compress, extract };

template <>
struct RawValues<ManagedFileOperationKind> {
    static constexpr const char16_t* names[] = {u"copy", u"move", u"trash", u"compress", u"extract"};
};

// The word the windows name a kind of operation with ("コピー" …), as in "コピー中".
inline QString displayWord(ManagedFileOperationKind kind) {
    switch (kind) {
    case ManagedFileOperationKind::copy:
        return QStringLiteral("コピー");
    case ManagedFileOperationKind::move:
        return QStringLiteral("移動");
    case ManagedFileOperationKind::trash:
        return QStringLiteral("ゴミ箱に移動");
    case ManagedFileOperationKind::compress:
        return QStringLiteral("ZIP作成");
    case ManagedFileOperationKind::extract:
        return QStringLiteral("ZIP展開");
    }
    return {};
}

inline size_t qHash(ManagedFileOperationKind kind, size_t seed = 0) {
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace sorvandel
