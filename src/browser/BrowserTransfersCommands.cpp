// Paste, drop and duplicate: the conflict scan and its questions, the queued copy or move, and what
// follows it (history, the clipboard record after a move, folders that moved, cloud folders).

#include "BrowserTransfers.h"

#include "browser/BrowserTab.h"
#include "operations/FileOperationManager.h"
#include "platform/FileSystemCalls.h"
#include "platform/Pasteboard.h"
#include "platform/ThreadPools.h"
#include "preferences/AppDiagnostics.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// The word goes both into the log line and into the action name given to
// finishManagedFileOperation().
QString actionWord(FileTransferOperation operation) {
    return operation == FileTransferOperation::copy ? u"コピー"_s : u"移動"_s;
}

ManagedFileOperationKind managedKind(FileTransferOperation operation) {
    return operation == FileTransferOperation::copy ? ManagedFileOperationKind::copy
                                                    : ManagedFileOperationKind::move;
}

// One settled conflict: recorded into the plan off the main thread, where a replacement also notes the
// identity of the item it may replace.
struct ConflictChoice {
    FileOperationConflict conflict;
    FileConflictResolution resolution;
};

// The default covers whatever has no choice of its own; each choice is entered by its source
// together with its destination.
FileConflictResolutionPlan planOf(FileConflictResolution defaultResolution,
                                  const QList<ConflictChoice>& choices) {
    FileConflictResolutionPlan plan;
    plan.defaultResolution = defaultResolution;
    for (const ConflictChoice& choice : choices)
        plan.decide(choice.conflict.sourceURL, choice.resolution, choice.conflict.destinationURL);
    return plan;
}

// None means that the user has to be asked. A value outside the enumerators ends there too, so it
// never replaces anything unasked.
std::optional<FileConflictResolution> settingResolution(FileConflictBehavior behavior) {
    switch (behavior) {
    case FileConflictBehavior::keepBoth:
        return FileConflictResolution::keepBoth;
    case FileConflictBehavior::replace:
        return FileConflictResolution::replace;
    case FileConflictBehavior::skip:
        return FileConflictResolution::skip;
    case FileConflictBehavior::ask:
        return std::nullopt;
    }
    return std::nullopt;
}

// The top-level reduction off the main thread, in `pool` (a network mount's own for items there): it
// standardizes every item and looks at the folders on disk, network mounts included.
QFuture<QList<QString>> topLevelOffMainThread(QThreadPool* pool, QList<QString> urls) {
    // The job holds its own copy of the list, because the coroutine that started it may be gone
    // before a slow disk answers.
    return QtConcurrent::run(
        pool, [urls] { return BrowserTransfers::topLevelTransferURLs(urls, &FileSystemCalls::isFolder); });
}

// Returns once either future has finished; neither is waited for any further, and neither is cancelled.
template <class First, class Second>
QCoro::Task<> eitherFinished(QFuture<First> first, QFuture<Second> second) {
    if (first.isFinished() || second.isFinished())
        co_return;
    // The gate is shared by both connections and lets one wait stand for two futures.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    QFuture<void> opened = gate->future();
    const auto open = [gate] {
        // Both futures may finish before the waiting coroutine resumes, and the gate must be
        // finished only once.
        if (!gate->future().isFinished())
            gate->finish();
    };
    QFutureWatcher<First> firstWatcher;
    QFutureWatcher<Second> secondWatcher;
    // The connections are made before setFuture(), so a future that finishes in between is still
    // reported.
    QObject::connect(&firstWatcher, &QFutureWatcherBase::finished, open);
    QObject::connect(&secondWatcher, &QFutureWatcherBase::finished, open);
    firstWatcher.setFuture(first);
    secondWatcher.setFuture(second);
    co_await opened;
}

} // namespace

// The steps are scan, settle, build the plan. While the transfers exist, each way out clears the
// preparing flag once, which passes the turn to the next paste or drop; a path that left it set
// would block all later ones. After each suspension `self` is checked before a member is touched,
// and when it is null the flag is gone with the object.
QCoro::Task<std::optional<FileConflictResolutionPlan>> BrowserTransfers::conflictResolution(
    QList<QString> sources, QString destination, FileTransferOperation operation, TabPointer tab,
    std::function<bool()> stillWanted, std::optional<QFuture<FileOperationBatchResult>> ended) {
    QPointer<BrowserTransfers> self(this);
    // The service and the paths are copied into the job, which can outlast this coroutine when the
    // wait is given up. value(0) yields an empty path for an empty list, where at(0) would be
    // invalid.
    QFuture<Result<QList<FileOperationConflict>>> scan =
        QtConcurrent::run(m_host.poolForEither(ThreadPools::userInitiated(), destination, sources.value(0)),
                          [service = m_environment.fileOperationService, sources, destination] {
                              return service.conflicts(sources, destination);
                          });
    if (ended) {
        QCoro::Task<> either = eitherFinished(scan, *ended);
        co_await std::move(either);
        if (!self)
            co_return std::nullopt;
        // The operation ended first. Awaiting the scan here would hold the turn until its disk
        // answers. When both have finished, the code goes on and `stillWanted` decides.
        if (!scan.isFinished()) {
            setIsPreparingFileOperation(false);
            co_return std::nullopt;
        }
    }
    const Result<QList<FileOperationConflict>> conflicts = co_await scan;
    if (!self)
        co_return std::nullopt;
    // Asked before the scan's error is looked at, so an operation cancelled meanwhile shows no
    // banner.
    if (stillWanted && !stillWanted()) {
        setIsPreparingFileOperation(false);
        co_return std::nullopt;
    }
    if (!conflicts) {
        tab->browser().reportError(conflicts.error());
        setIsPreparingFileOperation(false);
        co_return std::nullopt;
    }
    // With no conflict found, the default matters only for a name that turns up after the scan:
    // keep-both for a copy, failure for a move.
    if (conflicts->isEmpty()) {
        setIsPreparingFileOperation(false);
        FileConflictResolutionPlan plan;
        plan.defaultResolution = operation == FileTransferOperation::copy ? FileConflictResolution::keepBoth
                                                                          : FileConflictResolution::fail;
        co_return plan;
    }

    QList<ConflictChoice> choices;
    // When the user is asked, the default stays at failure, so a conflict that arose after the
    // scan is not settled by an answer given for another item.
    FileConflictResolution defaultResolution = FileConflictResolution::fail;
    if (const std::optional<FileConflictResolution> setting =
            settingResolution(m_host.fileConflictBehavior())) {
        defaultResolution = *setting;
        // A replacement is noted per conflict, so that only the item seen now is ever replaced.
        if (*setting == FileConflictResolution::replace) {
            for (const FileOperationConflict& conflict : *conflicts)
                choices.append({conflict, *setting});
        }
    } else {
        // Each question carries the conflicts still open. With five, an answer for one item moves
        // `next` to 1 and the second question holds four; if that answer applies to all, `end` is
        // 5, the remaining four get the same resolution and the loop ends.
        for (qsizetype next = 0; next < conflicts->size();) {
            FileConflictRequest question{QUuid::createUuid(), operation, conflicts->mid(next)};
            QCoro::Task<std::optional<FileConflictDecision>> asked = askFileConflict(std::move(question));
            const std::optional<FileConflictDecision> decision = co_await std::move(asked);
            if (!self)
                co_return std::nullopt;
            // Cancelling any question drops the answers already given as well; the transfer
            // happens with a full set of decisions or not at all.
            if (!decision) {
                setIsPreparingFileOperation(false);
                co_return std::nullopt;
            }
            const qsizetype end = decision->appliesToAll ? conflicts->size() : next + 1;
            for (; next < end; ++next)
                choices.append({conflicts->at(next), decision->resolution});
        }
    }
    // Replacements look at the disk while the plan is built, so this is done on a pool thread with
    // its own copy of the choices.
    QFuture<FileConflictResolutionPlan> built =
        QtConcurrent::run(ThreadPools::userInitiated(),
                          [defaultResolution, choices] { return planOf(defaultResolution, choices); });
    FileConflictResolutionPlan plan = co_await built;
    if (!self)
        co_return std::nullopt;
    // The turn is held until the plan is complete, so the next paste or drop cannot put its
    // question in between.
    setIsPreparingFileOperation(false);
    co_return plan;
}

BrowserTransfers::UnrecordedTransfer::UnrecordedTransfer(BrowserTransfers& transfers)
    : m_transfers(&transfers) {
    // A count rather than a flag, because several pastes and drops can be under way at once and
    // the transfers stay busy until the last has ended.
    ++transfers.m_unrecordedTransfers;
    Q_EMIT transfers.busyChanged();
}

BrowserTransfers::UnrecordedTransfer::~UnrecordedTransfer() {
    // The transfers may have been destroyed while the operation was suspended; there is then no
    // count left to lower.
    if (!m_transfers)
        return;
    --m_transfers->m_unrecordedTransfers;
    Q_EMIT m_transfers->busyChanged();
}

// The order is: reserve the record, join the line, start the reduction, wait for the turn, settle
// the conflicts, run. Until conflictResolution() is called this method must hand the turn on
// itself; from then on that call does it, and clearing the flag here again would take the turn
// from whoever holds it next.
QCoro::Task<std::optional<BrowserTransfers::PreparedTransfer>>
BrowserTransfers::prepareAndPerformTransfer(TabPointer tab, QList<QString> urls, QString destination,
                                            FileTransferOperation operation) {
    QPointer<BrowserTransfers> self(this);
    // Reserved before anything is awaited, so the operation takes its place in the queue at once
    // and can be cancelled while it is still being prepared.
    FileOperationManager::Reservation reservation =
        m_fileOperationManager->reserve(managedKind(operation), urls, destination);
    // One paste or drop prepares at a time, in the order they were given: the place in line is taken
    // now, before the items are looked at, so that a look answered sooner never jumps the line.
    QCoro::Task<bool> turn = takePreparationTurn();
    // Started before the turn is awaited, so the disks are read while earlier pastes or drops are
    // still being settled.
    QFuture<QList<QString>> reducing = topLevelOffMainThread(
        m_host.poolForEither(ThreadPools::userInitiated(), urls.value(0), destination), urls);
    const bool holdsTurn = co_await std::move(turn);
    // Leaving withdraws the reservation (the manager goes with the workspace).
    if (!self || !holdsTurn)
        co_return std::nullopt;
    // A look held on a server that stopped answering gives the turn up once the waiting card is cancelled.
    QCoro::Task<> looked = eitherFinished(reducing, reservation.ended());
    co_await std::move(looked);
    if (!self)
        co_return std::nullopt;
    // The order of the tests matters: result() on an unfinished future blocks the calling thread,
    // here the main one, so isFinished() must come first.
    if (!reducing.isFinished() || !reservation.isWaiting() || reducing.result().isEmpty()) {
        setIsPreparingFileOperation(false);
        co_return std::nullopt;
    }
    const QList<QString> sources = reducing.result();
    // The callback refers to the reservation in this coroutine's frame. That holds because the
    // frame stays suspended until the settling has ended, and the reservation is moved away only
    // afterwards.
    QCoro::Task<std::optional<FileConflictResolutionPlan>> settling = conflictResolution(
        sources, destination, operation, tab, [&reservation] { return reservation.isWaiting(); },
        reservation.ended());
    const std::optional<FileConflictResolutionPlan> plan = co_await std::move(settling);
    if (!self || !plan)
        co_return std::nullopt;
    QCoro::Task<ManagedTransfer> transfer =
        performManagedTransfer(tab, sources, destination, operation, *plan, std::move(reservation));
    ManagedTransfer transferred = co_await std::move(transfer);
    // The plan travels back with the result because recordTransferHistory() needs to know whether
    // replacing was allowed.
    co_return PreparedTransfer{std::move(transferred), *plan};
}

// Pastes and drops come with a reservation and start it; duplicateSelection() has none and is
// enqueued directly. Both ways run the same job and share everything after it.
QCoro::Task<BrowserTransfers::ManagedTransfer>
BrowserTransfers::performManagedTransfer(TabPointer tab, QList<QString> sourceURLs, QString destination,
                                         FileTransferOperation operation,
                                         FileConflictResolutionPlan conflictResolution,
                                         std::optional<FileOperationManager::Reservation> reservation) {
    QPointer<BrowserTransfers> self(this);
    // The folders a move moved, found by the job itself on the operation's thread: looking at them here
    // would ask their volume on the main thread. Written before the job's result is handed over.
    auto movedFolders = std::make_shared<QList<FileOperationTransfer>>();
    // Everything the job uses is captured by value or shared, never `this`, since it runs on
    // another thread and may outlive the transfers.
    FileOperationManager::Job job = FileOperationManager::blockingJob(
        [executor = m_environment.managedFileOperationExecutor, sourceURLs, destination, operation,
         conflictResolution, movedFolders](const FileOperationCancellationTokenPtr& token,
                                           const FileOperationManager::ProgressCallback& progress) {
            FileOperationBatchResult transferred =
                executor.transfer(sourceURLs, destination, operation, conflictResolution, token, progress);
            // A copy leaves its sources where they were, so only a move has references to carry
            // over.
            if (operation == FileTransferOperation::move)
                *movedFolders = directoryRelocations(transferred.successfulTransfers);
            return transferred;
        });
    FileOperationBatchResult result;
    if (reservation) {
        // The record was reserved with the items as given; the job starts with the reduced list,
        // without repeats and nested items.
        reservation->start(sourceURLs, std::move(job));
        QCoro::Task<FileOperationBatchResult> queued = reservation->result();
        result = co_await std::move(queued);
    } else {
        QCoro::Task<FileOperationBatchResult> queued =
            m_fileOperationManager->enqueue(managedKind(operation), sourceURLs, destination, std::move(job));
        result = co_await std::move(queued);
    }
    // Logged before `self` is checked, so the outcome is noted even when the transfers have gone
    // away.
    qCInfo(AppDiagnostics::fileOperations()).noquote()
        << u"%1を完了しました success=%2 skipped=%3 failed=%4"_s.arg(actionWord(operation))
               .arg(result.succeededURLs.size())
               .arg(result.skippedURLs.size())
               .arg(result.failures.size());
    if (!self)
        co_return ManagedTransfer{std::move(result), {}};
    // The tabs learn of moved folders before finishManagedFileOperation() reloads them; the other
    // way round, a tab inside a moved folder would be listed at its old path.
    AnnouncedRelocations relocations;
    if (operation == FileTransferOperation::move)
        relocations = m_host.announceDirectoryRelocations(*movedFolders);
    QCoro::Task<> finished = finishManagedFileOperation(result, tab, actionWord(operation), false);
    co_await std::move(finished);
    // Set only after the reloads above have been awaited, since it tells whoever follows the
    // relocations that they are done.
    relocations.m_holdersListedAgain = true;
    co_return ManagedTransfer{std::move(result), std::move(relocations)};
}

QCoro::Task<> BrowserTransfers::paste(std::optional<FileTransferOperation> as) {
    const std::optional<FileTransferPayload> payload = resolvedTransferPayload();
    if (!payload)
        co_return;
    QPointer<BrowserTransfers> self(this);
    // Tab and folder are fixed before the first suspension, so switching tabs or browsing on
    // during a long paste does not change where the items go.
    const TabPointer tab = m_host.selectedTab();
    const QString destination = tab->browser().currentURL();
    const FileTransferOperation operation = as.value_or(payload->operation);
    // An optional, so that the busy mark can be lifted before the method ends; every early return
    // lifts it through the destructor.
    std::optional<UnrecordedTransfer> unrecorded(std::in_place, *this);
    QCoro::Task<std::optional<PreparedTransfer>> transfer =
        prepareAndPerformTransfer(tab, payload->urls, destination, operation);
    std::optional<PreparedTransfer> prepared = co_await std::move(transfer);
    if (!self || !prepared)
        co_return;
    // A reference into `prepared`, which lives to the end of the coroutine; later only the
    // relocations are moved out of it, not the result.
    const FileOperationBatchResult& result = prepared->transferred.result;
    if (!result.succeededURLs.isEmpty()) {
        QCoro::Task<> recording =
            recordTransferHistory(operation, result.successfulTransfers, prepared->plan, result.trashRecords);
        co_await std::move(recording);
        if (!self)
            co_return;
    }
    // The entry is settled by now, so undo need not wait for the clipboard and the moved folders
    // below.
    unrecorded.reset();
    if (operation != FileTransferOperation::move)
        co_return;

    // What a cut left behind stays on the pasteboard as a cut, unless someone wrote there meanwhile.
    const QList<QString> remaining = result.remainingSourceURLs();
    // Compared with the payload taken at the start, not with the current record, which another
    // copy or cut may have replaced. If the paste began at counter 7 and it is now 8, the
    // pasteboard is neither rewritten nor cleared.
    const bool pasteboardUnchanged = m_pasteboard->changeCount() == payload->pasteboardChangeCount;
    if (!remaining.isEmpty()) {
        if (pasteboardUnchanged)
            writeTransferPayload(remaining, FileTransferOperation::move, &tab->browser());
        else
            setTransferPayload(std::nullopt);
    } else {
        // Everything was moved, so the pasteboard's paths lead nowhere; clearing it keeps a second
        // paste from trying them.
        if (pasteboardUnchanged)
            m_pasteboard->clear();
        setTransferPayload(std::nullopt);
    }
    QCoro::Task<> relocating =
        m_host.followDirectoryRelocations(std::move(prepared->transferred.relocations));
    co_await std::move(relocating);
}

// The same path as paste() as far as the history, but the clipboard is not involved: neither the
// record nor the pasteboard is read or written.
QCoro::Task<> BrowserTransfers::dropItems(QList<QString> urls, QString destination,
                                          FileTransferOperation operation) {
    QPointer<BrowserTransfers> self(this);
    const TabPointer tab = m_host.selectedTab();
    std::optional<UnrecordedTransfer> unrecorded(std::in_place, *this);
    QCoro::Task<std::optional<PreparedTransfer>> transfer =
        prepareAndPerformTransfer(tab, urls, destination, operation);
    std::optional<PreparedTransfer> prepared = co_await std::move(transfer);
    // Without a single success there is nothing to record, no folder to follow and no listing to
    // refresh.
    if (!self || !prepared || prepared->transferred.result.succeededURLs.isEmpty())
        co_return;
    const FileOperationBatchResult& result = prepared->transferred.result;
    QCoro::Task<> recording =
        recordTransferHistory(operation, result.successfulTransfers, prepared->plan, result.trashRecords);
    co_await std::move(recording);
    if (!self)
        co_return;
    // Ended here and not at the end of the method, so following the moved folders does not keep
    // undo waiting.
    unrecorded.reset();
    QCoro::Task<> relocating =
        m_host.followDirectoryRelocations(std::move(prepared->transferred.relocations));
    co_await std::move(relocating);
    if (!self)
        co_return;
    // `result` is still whole here, as only the relocations beside it were moved out.
    m_host.scheduleFileProviderRefreshAfterTransfer(result.successfulTransfers);
}

// Neither a turn nor a conflict scan is needed: keep-both settles every name by itself, so a
// duplicate can be queued while a paste is being prepared.
QCoro::Task<> BrowserTransfers::duplicateSelection() {
    const QList<QString> selected = m_host.selectedURLList();
    if (selected.isEmpty())
        co_return;
    QPointer<BrowserTransfers> self(this);
    const TabPointer tab = m_host.selectedTab();
    const QString destination = tab->browser().currentURL();
    QFuture<QList<QString>> reducing = topLevelOffMainThread(
        m_host.poolForEither(ThreadPools::userInitiated(), selected.value(0), destination), selected);
    const QList<QString> sources = co_await reducing;
    if (!self || sources.isEmpty())
        co_return;
    FileConflictResolutionPlan plan;
    plan.defaultResolution = FileConflictResolution::keepBoth;
    // Made once there is something to copy and before it is queued; it lasts to the end of the
    // method, so the transfers stay busy until the history entry is pushed.
    const UnrecordedTransfer unrecorded(*this);
    QCoro::Task<ManagedTransfer> transfer =
        performManagedTransfer(tab, sources, destination, FileTransferOperation::copy, plan);
    const ManagedTransfer transferred = co_await std::move(transfer);
    const FileOperationBatchResult& result = transferred.result;
    if (!self || result.succeededURLs.isEmpty())
        co_return;
    // Recorded directly instead of through recordTransferHistory(): the entry gets its own name,
    // and a keep-both plan never calls for clearing the history.
    QCoro::Task<> recording = recordHistoryAsynchronously(
        FileOperationHistory::Operation::copy(result.successfulTransfers, u"複製"_s));
    co_await std::move(recording);
}

} // namespace sorvandel
