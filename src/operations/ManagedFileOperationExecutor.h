#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "operations/FileConflictResolutionPlan.h"
#include "operations/FileCopyEngine.h"
#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationCancellationToken.h"
#include "operations/FileOperationExecutionProgress.h"
#include "operations/FileOperationService.h"
#include "operations/FileTransferOperation.h"
#include "operations/MovedSourceRemoval.h"
#include "platform/AppError.h"

namespace sorvandel {

// The body of the queued copy, move and trash operations. Works through the items one by one in the
// caller's order, waits while the operation is paused and stops when it is cancelled (before each item
// and, through the copy engine, before each 4 MiB chunk), reports progress, and returns one batch result
// in which every source ends as exactly one of succeeded, skipped or failed. Never fails as a whole.
//
// New content is always written under a hidden partial name beside its final place and moved into place
// only when complete and on the device; nothing is ever moved over an existing item except through a
// journalled replacement the user chose; an item is never replaced by itself. Plain copies go into place
// in batches: the copies of a batch wait under their partial names, the destination's file system is
// flushed once, and then each is renamed into place (a batch ends after a bounded count, size or time,
// before the operation waits in a pause, and at its end, cancelled or not). A failed flush fails every
// copy of its batch and removes their partials.
//
// Synchronous: both operations block the calling thread (the operations thread, never the main thread)
// for the whole batch, also while paused. The progress callback is called on that thread and must return
// quickly. The token may be null (never paused or cancelled). The value may be copied and used from any
// thread; tests replace the system calls below.
class ManagedFileOperationExecutor {
public:
    using ProgressCallback = std::function<void(const FileOperationExecutionProgress&)>;

    struct SystemCalls {
        // Moves without ever replacing what stands at `to`.
        std::function<Result<void>(const QString& from, const QString& to)> moveItem;
        // Removes a moved source under its hidden name while it is the item recorded (its identity),
        // leaving the entries `kept` (the special files a move could not copy) in place
        // (MovedSourceRemoval::removeRecordedItem).
        MovedSourceRemoval::RemoveCall removeMovedItem;
        // Whether two paths lie on one file system (lstat device numbers; any failure gives false).
        std::function<bool(const QString& first, const QString& second)> sameFileSystem;
        // Whether the volume holding the folder tells names apart by letter case.
        std::function<bool(const QString& folder)> volumeUsesCaseSensitiveNames;
        // Takes back a copy the executor made (a partial copy, a placed copy taken back), or removes a
        // replaced item's backup, while it is the item recorded, entry by entry: only the entries `made`
        // holds go (what the copy made; what the old item held when the replace walked it, before its copy),
        // and whatever else stands inside leaves it under a visible name, listed in `releasedTo`
        // (MadeItemRemoval::remove).
        std::function<Result<void>(const QString& path, const CopiedEntries& made, QStringList* releasedTo)>
            removeMadeItem;
        // Flushes a folder's entries to the device, so that a name given by a rename survives a power cut.
        std::function<Result<void>(const QString& folder)> syncFolder;
        // Flushes everything written on the file system holding the folder (a batch of copies).
        std::function<Result<void>(const QString& folder)> syncFileSystem;
    };

    // A batch of copies waiting for one flush ends at whichever comes first.
    struct PlacementBatch {
        qsizetype items = 1000;
        std::int64_t bytes = 256LL * 1024 * 1024;
        std::chrono::milliseconds age{1000};
    };

    explicit ManagedFileOperationExecutor(FileOperationService service = FileOperationService());

    // Copies or moves each source into the destination folder, settling name conflicts by the plan.
    FileOperationBatchResult transfer(const QStringList& sourceURLs, const QString& destinationURL,
                                      FileTransferOperation operation,
                                      const FileConflictResolutionPlan& conflictResolution,
                                      const FileOperationCancellationTokenPtr& cancellationToken,
                                      const ProgressCallback& progress) const;

    // Moves each item to the Trash (or recoverable deletion) with the service's per-item report.
    FileOperationBatchResult trash(const QStringList& urls,
                                   const FileOperationCancellationTokenPtr& cancellationToken,
                                   const ProgressCallback& progress) const;

    // The first free keep-both name for the source in the folder: "報告書のコピー.pdf", then
    // "報告書のコピー 2.pdf", and so on. A name for which `alsoTaken` holds counts as taken.
    static QString availableConflictDestination(const QString& source, const QString& folder,
                                                const std::function<bool(const QString&)>& alsoTaken = {});

    FileOperationService service;
    FileCopyEngine copyEngine;
    SystemCalls calls;
    PlacementBatch placementBatch;
};

} // namespace sorvandel
