#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

#include "files/BatchRenameService.h"
#include "files/FileItem.h"
#include "files/FileTagService.h"
#include "files/FinderTag.h"
#include "operations/ArchiveService.h"
#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationCancellationToken.h"
#include "operations/FileOperationExecutionProgress.h"
#include "operations/FileOperationHistory.h"
#include "operations/FileOperationItemFailure.h"
#include "operations/FileOperationManager.h"
#include "operations/ManagedFileOperationKind.h"

#include <qcoro/qcorotask.h>

namespace sorvandel {

class BrowserTab;

// What the item commands reach of the workspace: the selection, the tab they act on, the pools, the
// state all file commands share, the relocations, the queue and the undo history. Main thread; it outlives
// the commands.
class BrowserItemCommandHost {
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    virtual ~BrowserItemCommandHost() = default;

    // The selected tab's shown items that are selected, in the order shown; their paths likewise.
    virtual QList<FileItem> selectedItems() const = 0;
    virtual QStringList selectedURLList() const = 0;
    // The tab the commands act on; never null.
    virtual TabPointer selectedTab() const = 0;
    // The pool for work on `path` meant for the shared `pool`: a network mount's own for a path on one.
    virtual QThreadPool* poolFor(QThreadPool* pool, const QString& path) const = 0;
    // Whether a file command prepares or runs; none starts while one does.
    virtual bool isBusy() const = 0;
    // Raises or lowers the state of preparing a queued operation.
    virtual void setIsPreparingFileOperation(bool value) = 0;
    // Raises the direct-operation state with its status text, and lowers both again.
    virtual void beginFileOperation(const QString& statusText) = 0;
    virtual void endFileOperation() = 0;
    // Reloads the tab, waits for the listing, reruns its search and waits for that.
    virtual QCoro::Task<> refreshTab(TabPointer tab) = 0;
    // Queues the job in the operations queue and waits for its result.
    virtual QCoro::Task<FileOperationBatchResult> enqueueFileOperation(ManagedFileOperationKind kind,
                                                                       QStringList sourceURLs,
                                                                       QString destination,
                                                                       FileOperationManager::Job job) = 0;
    // Completes a queued operation on `tab`: reloads, selects the results, reports failures and notes.
    virtual QCoro::Task<> finishManagedFileOperation(FileOperationBatchResult result, TabPointer tab,
                                                     QString action) = 0;
    // Tells every tab and open location of the folders the transfers moved, and has them follow.
    virtual QCoro::Task<> applyDirectoryRelocations(QList<FileOperationTransfer> transfers) = 0;
    // Enters a finished operation into the undo history, its checks against the disk off the main thread.
    virtual QCoro::Task<> recordHistory(FileOperationHistory::Operation operation) = 0;
    // Empties the undo history and the names of its menu items.
    virtual void clearFileHistory() = 0;
};

// The services the item commands write through. Plain value.
struct BrowserItemCommandsEnvironment {
    BatchRenameService batchRenameService;
    FileTagService fileTagService;
    ArchiveService archiveService;
};

// The commands on the selected items of one workspace: renaming in batches by one rule, Finder tags and label
// colours, written off the main thread and shown by reloading the tab; ZIP archives of the selection and
// their extraction, through the operation queue.
//
// Each command runs on the main thread between its suspension points; the file work runs off it. A
// command that refuses to start (nothing fitting selected, or the host isBusy()) changes nothing and
// shows nothing. The tab selected at the start is the one reloaded and told of failures.
//
// Thread: main thread only.
class BrowserItemCommands : public QObject {
    Q_OBJECT
public:
    using Environment = BrowserItemCommandsEnvironment;
    using TabPointer = std::shared_ptr<BrowserTab>;

    BrowserItemCommands(BrowserItemCommandHost& host, Environment environment, QObject* parent = nullptr);

    // ----- Batch rename -----

    // Renames the selected items (two or more, in selectedURLList() order) by the rule in one step,
    // carries open locations over, reloads the tab, selects the renamed items it shows and records one
    // undo step. False when it did not start or the rename failed (the error is shown in the tab).
    QCoro::Task<bool> performBatchRename(BatchRenameRule rule);

    // ----- Tags -----

    // Gives every selected item exactly these tags (an empty list removes them all). Refused when an
    // item lies in OneDrive. True when every item was written; failures are shown in the tab's banner.
    QCoro::Task<bool> applyTags(QList<FinderTag> tags);
    // Per selected item: colour none removes all tags; otherwise removes every tag of the colour, or
    // appends a new tag of it ("レッド", …) when there is none. Each item's tags are read again just
    // before its write, so tags written elsewhere since the listing are kept. Same result rule.
    QCoro::Task<bool> toggleLabelColor(FinderTagColor color);

    // ----- Archives -----

    // How availableURL() treats the name. Linux paths carry no folder mark, so it only documents intent.
    enum class DirectoryHint { inferFromName, isDirectory, notDirectory };
    // `named` in the folder `in` when nothing (not even a dangling link) stands there, else the first
    // free "stem n.ext" for n = 2, 3, … (the extension split as OperationPaths::pathExtension does).
    static QString availableURL(const QString& named, const QString& in,
                                DirectoryHint directoryHint = DirectoryHint::inferFromName);
    // availableURL() looked for on the folder's pool, the host preparing a file operation meanwhile
    // (the caller has made sure it is not busy); none when the commands went away.
    QCoro::Task<std::optional<QString>> availableURLOffMainThread(QString named, QString in,
                                                                  DirectoryHint hint);
    // Queues a ZIP of the selection into the selected tab's folder ("name.zip" for one item, else
    // "アーカイブ.zip", under a free name). The archive's path, or none.
    QCoro::Task<std::optional<QString>> createZIPFromSelection();
    // Extracts the one selected ".zip" file (any case); none for another selection.
    QCoro::Task<std::optional<QString>> extractSelectedZIP();
    // Extracts the archive into a free folder beside it named after it. The folder's path, or none.
    QCoro::Task<std::optional<QString>> extractZIP(QString archive);
    // The archive work a queued job runs on the operations thread: the token pauses and cancels it; notes
    // to show beside the finished operation go into `notes`.
    using ManagedArchiveOperation = std::function<Result<QString>(
        const FileOperationCancellationToken* token,
        const std::function<void(const FileOperationExecutionProgress&)>& progress, QStringList* notes)>;
    // Queues the archive work (shown in the progress window, pausable and cancellable), completes it on
    // the selected tab (reload, selection of the result, report of failures and notes) and clears the undo
    // history once something was made. The first succeeded path, or none (busy, cancelled or failed).
    QCoro::Task<std::optional<QString>> performManagedArchiveOperation(ManagedFileOperationKind kind,
                                                                       QList<QString> sourceURLs,
                                                                       QString destination,
                                                                       ManagedArchiveOperation operation);

private:
    QCoro::Task<bool> finishTagUpdate(TabPointer tab, QList<QString> urls,
                                      QList<FileOperationItemFailure> failures);

    BrowserItemCommandHost& m_host;
    Environment m_environment;
};

} // namespace sorvandel
