#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "operations/FileOperationItemFailure.h"
#include "operations/FileOperationTransfer.h"

namespace sorvandel {

// The outcome of one queued operation. Every source ends as exactly one of succeeded, skipped or
// failed; a cancellation is never a failure. Paths are standardized absolute paths.
struct FileOperationBatchResult {
    // The items that were processed, in processing order (a trash operation lists its sources; a
    // transfer lists the final locations).
    QList<QString> succeededURLs;
    QList<FileOperationTransfer> successfulTransfers;
    // Sources left untouched: skipped on a conflict, or not reached because the operation was cancelled.
    QList<QString> skippedURLs;
    QList<FileOperationItemFailure> failures; // in processing order
    bool wasCancelled = false;
    // Where items that went to the recoverable-deletion storage instead of the Trash now are.
    QSet<QString> recoveryURLs;
    // Moves: each source taken out of a trash's files/ folder, with the bytes of the record (.trashinfo)
    // that went with it, for an undo to put back.
    QHash<QString, QByteArray> trashRecords;
    // Short texts to show beside a finished operation, such as warnings of a tool that completed anyway.
    QStringList notes;

    // The source of every failure in order, then every skipped source in order: the sources that are
    // still where they were.
    QList<QString> remainingSourceURLs() const;

    friend bool operator==(const FileOperationBatchResult&, const FileOperationBatchResult&) = default;
};

} // namespace sorvandel
