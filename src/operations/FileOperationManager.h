#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationCancellationToken.h"
#include "operations/FileOperationExecutionProgress.h"
#include "operations/FileTransferRateEstimator.h"
#include "operations/ManagedFileOperationKind.h"
#include "operations/ManagedFileOperationRecord.h"
#include "platform/Clock.h"

#include <qcoro/qcorotask.h>

namespace sorvandel {

// The one serial queue through which the workspace runs its long file operations (copies, moves,
// trashing, archives). Jobs run one at a time in the order of submission; each caller awaits its job's
// batch result. The manager keeps one record per operation (newest first), turns progress reports into
// transfer-rate statistics, lets the user pause, resume and cancel, and says when the progress window is
// wanted (0.7 s after work starts, until the queue runs dry).
//
// Main thread only, except for the progress callback handed to a job, which may be called from any
// thread and as often as the job likes: it stamps the report with the clock and leaves it for the main
// thread, where reports are applied at a bounded rate, at most one every `progressInterval` (about 30 a
// second) however fast the job reports. A later report replaces an undelivered one (the latest state
// wins); one that arrives within the interval after the last is applied when the interval ends, through
// the scheduler, so the record is never more than one interval behind the job. At most one queued call
// or timer per operation is pending at a time, and the job's thread never waits for the main thread.
// The state changes of an operation are never held back: pausing, resuming and cancelling it and its
// end first apply the report still waiting, then change the state, in that order, so the record holds
// the job's last report when it is paused or finished. Reports are applied only while the manager exists;
// reports of an operation that has finished are dropped.
class FileOperationManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool wantsProgressWindow READ wantsProgressWindow NOTIFY wantsProgressWindowChanged)

public:
    using ProgressCallback = std::function<void(const FileOperationExecutionProgress&)>;
    // The least time between two progress reports applied to a record.
    static constexpr std::chrono::milliseconds progressInterval{33};
    // The most sources whose names the main thread makes itself when an operation is queued.
    static constexpr qsizetype inlineNameLimit = 1000;
    // A job: takes the operation's token and progress callback, returns the batch result; never fails.
    using Job = std::function<QCoro::Task<FileOperationBatchResult>(FileOperationCancellationTokenPtr,
                                                                    ProgressCallback)>;
    // A synchronous job body, run on the operations thread by blockingJob().
    using BlockingBody = std::function<FileOperationBatchResult(const FileOperationCancellationTokenPtr&,
                                                                const ProgressCallback&)>;

    // An operation whose record waits in the queue while its caller still prepares it (looks at its
    // items, settles name conflicts with the user), which may take long: on a server that stopped
    // answering, until it answers. See reserve(). Move-only; main thread only.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        // Withdraws the operation when it was neither started nor withdrawn.
        ~Reservation();

        // The operation is prepared: it runs `operation` in its turn, behind the operations queued before
        // this call (its record now names `sourceURLs`). Nothing when it was cancelled meanwhile or the
        // manager is gone. Once only.
        void start(QStringList sourceURLs, Job operation);
        // The preparation was abandoned: the record leaves the queue as if it had never been there, and
        // result() ends cancelled before start. Once only, instead of start().
        void withdraw();
        // Still waiting for start() or withdraw(): not cancelled by the user meanwhile.
        bool isWaiting() const;
        // The job's result once it has run; cancelled before start when the user cancelled the waiting
        // operation, when it was withdrawn or when the manager went away. Await once.
        QCoro::Task<FileOperationBatchResult> result();
        // The future behind result(): before start() it finishes only when the operation ended without
        // running (cancelled by the user, or the manager gone), so a preparation can stop waiting for
        // work that may never answer. Main thread.
        QFuture<FileOperationBatchResult> ended() const { return m_result; }

    private:
        friend class FileOperationManager;
        Reservation(FileOperationManager* manager, QUuid id, QFuture<FileOperationBatchResult> result);

        QPointer<FileOperationManager> m_manager;
        QUuid m_id;
        QFuture<FileOperationBatchResult> m_result;
        bool m_settled = true;
    };

    // `clock` stamps records and progress reports (its steady time in seconds is the reports' time base);
    // `scheduler` runs the progress-window delay and the progress interval. Both must outlive the manager
    // and its running job.
    explicit FileOperationManager(Clock& clock = Clock::system(),
                                  Scheduler& scheduler = Scheduler::mainThread(), QObject* parent = nullptr);
    // Cancels the running job and resumes every waiting caller with a cancelled result.
    ~FileOperationManager() override;

    // Queues the job and suspends the caller until it has run (or was cancelled while waiting); resumes
    // the caller exactly once with the job's result, unchanged. Sources and destination are absolute paths
    // or file URLs; they only name the record. The record appears at once, in submission order; the
    // names of more than `inlineNameLimit` sources are made off the main thread and filled in (in the
    // sources' order, with one records change) when ready, even after the operation has finished.
    QCoro::Task<FileOperationBatchResult> enqueue(ManagedFileOperationKind kind, QStringList sourceURLs,
                                                  std::optional<QString> destinationURL, Job operation);
    // Puts the record of an operation still being prepared into the queue at once, waiting (queued),
    // named by `sourceURLs`. It holds no place in the order of the queue: the operations queued before
    // its start() run first, and others may run while it is prepared. The user may cancel it while it
    // waits. The manager counts as busy meanwhile.
    Reservation reserve(ManagedFileOperationKind kind, QStringList sourceURLs,
                        std::optional<QString> destinationURL);

    // A job that runs `body` on ThreadPools::operations(), the one thread of queued file operations.
    static Job blockingJob(BlockingBody body);

    const QList<ManagedFileOperationRecord>& records() const { return m_records; }
    bool wantsProgressWindow() const { return m_wantsProgressWindow; }
    bool isBusy() const {
        return !m_currentRequestID.isNull() || !m_requests.isEmpty() || !m_reserved.isEmpty();
    }
    std::optional<ManagedFileOperationRecord> activeRecord() const;
    int queuedCount() const;

    void pauseCurrentOperation();
    void resumeCurrentOperation();
    // Cancels the running operation (its job stops at its next check) or removes a waiting one.
    void cancelOperation(const QUuid& id);
    void clearFinishedHistory();

    // The outcome sentence of an operation cancelled while running.
    static QString cancellationSummary(const FileOperationBatchResult& result);
    // The name of the folder holding the first source; absent for no sources.
    static std::optional<QString> sourceDirectoryName(const QStringList& sourceURLs);

Q_SIGNALS:
    void recordsChanged(const QList<ManagedFileOperationRecord>& records);
    void wantsProgressWindowChanged(bool wantsProgressWindow);
    void changed();

private:
    struct Request {
        QUuid id;
        QStringList sourceURLs;
        Job operation;
        std::shared_ptr<QPromise<FileOperationBatchResult>> continuation;
    };

    struct ProgressMailbox;
    using ProgressMailboxPtr = std::shared_ptr<ProgressMailbox>;

    // The record of a new operation, put first in the history, and the request its caller awaits.
    Request newRequest(ManagedFileOperationKind kind, QStringList sourceURLs,
                       const std::optional<QString>& destinationURL, Job operation);
    void nameSources(ManagedFileOperationRecord& record, const QStringList& sourceURLs);
    void startReserved(const QUuid& id, QStringList sourceURLs, Job operation);
    void withdrawReserved(const QUuid& id);
    bool isReserved(const QUuid& id) const;
    void nameSourcesOffMainThread(const QUuid& id, const QStringList& sourceURLs);
    void applySourceNames(const QUuid& id, const QStringList& names);
    void startNextIfNeeded();
    QCoro::Task<> run(Request request, FileOperationCancellationTokenPtr token, ProgressCallback progress);
    ProgressCallback makeProgressCallback(const QUuid& id);
    void receiveProgress(const ProgressMailboxPtr& mailbox);
    void deliverProgress(const ProgressMailboxPtr& mailbox);
    void flushProgress();
    void applyProgress(const FileOperationExecutionProgress& report, double observedAt, const QUuid& id);
    void finish(const Request& request, const FileOperationBatchResult& result, bool cancelled);
    void trimHistory();
    void scheduleProgressWindowPresentation();
    void setWantsProgressWindow(bool wants);
    ManagedFileOperationRecord* recordWithID(const QUuid& id);
    void publishRecords();

    Clock& m_clock;
    Scheduler& m_scheduler;
    QList<ManagedFileOperationRecord> m_records;
    bool m_wantsProgressWindow = false;
    QList<Request> m_requests;
    // Operations whose caller still prepares them (reserve()); their `operation` is empty.
    QList<Request> m_reserved;
    QUuid m_currentRequestID;
    FileOperationCancellationTokenPtr m_currentToken;
    ProgressMailboxPtr m_currentMailbox;
    QHash<QUuid, FileTransferRateEstimator> m_estimators;
    std::optional<Scheduler::Id> m_progressWindowTask;
};

} // namespace sorvandel
