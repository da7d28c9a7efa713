#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace sorvandel {

// Where a queued operation is. The raw values are the case names; the last four are the finished
// states (every state after `running`).
enum class ManagedFileOperationState { queued, running, completed, completedWithIssues, cancelled, failed };

QString toRawValue(ManagedFileOperationState state);
std::optional<ManagedFileOperationState> managedFileOperationStateFromRawValue(const QString& raw);

inline bool isFinished(ManagedFileOperationState state) {
    return static_cast<int>(state) > static_cast<int>(ManagedFileOperationState::running);
}

inline size_t qHash(ManagedFileOperationState state, size_t seed = 0) {
    return ::qHash(static_cast<int>(state), seed);
}

} // namespace sorvandel
