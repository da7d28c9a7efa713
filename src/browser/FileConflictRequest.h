#pragma once

#include <QList>
#include <QMetaType>
#include <QUuid>
#include <optional>

#include "operations/FileConflictResolution.h"
#include "operations/FileOperationConflict.h"
#include "operations/FileTransferOperation.h"

namespace sorvandel {

// The open name-conflict question of a paste or drop, shown by the window as a sheet. `conflicts` holds
// the conflicts not yet answered; the question is about the first of them. Every question has a new id.
struct FileConflictRequest {
    QUuid id;
    FileTransferOperation operation = FileTransferOperation::copy;
    QList<FileOperationConflict> conflicts;

    friend bool operator==(const FileConflictRequest&, const FileConflictRequest&) = default;
};

// The user's answer to a conflict question: how to settle it, and whether the same holds for every
// conflict still to come. A missing decision means the question was cancelled.
struct FileConflictDecision {
    FileConflictResolution resolution = FileConflictResolution::fail;
    bool appliesToAll = false;

    friend bool operator==(const FileConflictDecision&, const FileConflictDecision&) = default;
};

} // namespace sorvandel

Q_DECLARE_METATYPE(sorvandel::FileConflictRequest)
Q_DECLARE_METATYPE(std::optional<sorvandel::FileConflictRequest>)
