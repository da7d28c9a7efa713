#pragma once

#include <QHash>

#include "platform/RawValueEnum.h"

namespace sorvandel {

// Where a queued operation is. The raw values are the case names (toRawValue, fromRawValue); the last
// four are the finished states (every state after `running`).
enum class ManagedFileOperationState { queued, running, completed, completedWithIssues, cancelled, failed };

template <>
struct RawValues<ManagedFileOperationState> {
    static constexpr const char16_t* names[] = {
        u"queued", u"running", u"completed", u"completedWithIssues", u"cancelled", u"failed"};
};

inline bool isFinished(ManagedFileOperationState state) {
    return static_cast<int>(state) > static_cast<int>(ManagedFileOperationState::running);
}

inline size_t qHash(ManagedFileOperationState state, size_t seed = 0) {
    return ::qHash(static_cast<int>(state), seed);
}

} // namespace sorvandel
