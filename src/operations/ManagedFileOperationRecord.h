#pragma once

#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <optional>

#include "operations/FileOperationExecutionProgress.h"
#include "operations/FileTransferRateEstimator.h"
#include "operations/ManagedFileOperationKind.h"
#include "operations/ManagedFileOperationState.h"

namespace sorvandel {

// One row of the operation list: what a queued operation does, where it is and how far it got. Records
// live in memory only. A plain value.
struct ManagedFileOperationRecord {
    QUuid id; // also the key of the operation's request and estimator
    ManagedFileOperationKind kind = ManagedFileOperationKind::copy;
    int sourceCount = 0; // the number of sources, known from the start
    // The last path component of each source, in the caller's order. Named off the main thread for a
    // long list, so it may still be empty for a moment after the record appears.
    QStringList sourceNames;
    std::optional<QString> destinationPath; // absent without a destination (trash)
    QDateTime queuedAt;
    std::optional<QDateTime> startedAt;  // absent for an operation cancelled before it started
    std::optional<QDateTime> finishedAt; // when it finished or was cancelled while waiting
    ManagedFileOperationState state = ManagedFileOperationState::queued;
    FileOperationExecutionProgress progress;    // the last report applied
    int issueCount = 0;                         // skipped plus failed items, set when it finishes
    std::optional<QString> summary;             // the outcome sentence, set when it finishes
    std::optional<QString> sourceDirectoryName; // the name of the folder holding the first source
    FileTransferProgressStatistics statistics;
    bool isPaused = false;

    friend bool operator==(const ManagedFileOperationRecord&, const ManagedFileOperationRecord&) = default;
};

} // namespace sorvandel
