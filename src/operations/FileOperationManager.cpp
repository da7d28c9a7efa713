/*
 * Runs queued file operations one after another on behalf of coroutine callers and mirrors their
 * state in a list of records for display. A request goes from m_requests, directly or by way of
 * m_reserved, through startNextIfNeeded() into run(), and finish() settles its record, resumes its
 * caller and starts the next one. Progress travels beside this path: the job's thread fills a
 * mutex-guarded mailbox, and the main thread empties it through a posted call, a timer or a flush.
 * A non-null m_currentRequestID marks the queue as occupied, so it is set before a job starts and
 * cleared before the next is taken.
 */
#include "FileOperationManager.h"

#include <QtConcurrentRun>
#include <mutex>

#include "platform/Location.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/PublishedProperty.h"
#include "platform/ThreadPools.h"

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Counted from the first job after an idle period, not from each job: three queued jobs of 300 ms
// show the window during the third, at 700 ms, while a single job of 300 ms shows none.
constexpr std::chrono::milliseconds progressWindowDelay{700};
// A soft limit: trimHistory() removes finished records only, so a long queue of unfinished
// operations can exceed it.
constexpr qsizetype recordLimit = 100;

// The record's name of each source, in order.
QStringList displayNames(const QStringList& sourceURLs) {
    QStringList names;
    names.reserve(sourceURLs.size());
    for (const QString& source : sourceURLs)
        names.append(PathCodec::fileName(Location::standardized(source)));
    return names;
}

// The time base of progress reports: the clock's monotonic time in seconds.
double steadySeconds(const Clock& clock) {
    return std::chrono::duration<double>(clock.steadyNow().time_since_epoch()).count();
}

// Lists the sources as skipped, so a caller can account for them even though no job ran.
FileOperationBatchResult cancelledBeforeStart(const QStringList& sourceURLs) {
    FileOperationBatchResult result;
    result.skippedURLs = sourceURLs;
    result.wasCancelled = true;
    return result;
}

// The parameters are taken by value because the coroutine suspends while the worker runs, and
// references to the caller's objects could dangle by then. Awaiting the future suspends the main
// thread's coroutine without blocking its event loop.
QCoro::Task<FileOperationBatchResult> runBlocking(FileOperationManager::BlockingBody body,
                                                  FileOperationCancellationTokenPtr token,
                                                  FileOperationManager::ProgressCallback progress) {
    // Temporaries inside a co_await expression are not safe with this compiler: name them first.
    QFuture<FileOperationBatchResult> future = QtConcurrent::run(
        ThreadPools::operations(), [body = std::move(body), token = std::move(token),
                                    progress = std::move(progress)] { return body(token, progress); });
    co_return co_await future;
}

} // namespace

// The newest report of the running job not yet applied. The job's thread fills it; the main thread takes
// it through one queued call or timer at a time, so a fast job cannot flood the event loop.
struct FileOperationManager::ProgressMailbox {
    explicit ProgressMailbox(const QUuid& operationID)
        : id(operationID) {}

    // Tells deliverProgress() which record and estimator the report belongs to, and lets finish()
    // check that the current mailbox is that of the ending request.
    const QUuid id;
    // Guards report, observedAt, fresh and posted, which both threads touch.
    std::mutex mutex;
    FileOperationExecutionProgress report;
    // Steady seconds at which the job made the report, not when it was applied, so waiting in the
    // mailbox does not distort the measured transfer rate.
    double observedAt = 0;
    bool fresh = false;  // `report` waits to be applied
    bool posted = false; // a queued call or timer will take it, so the job posts nothing more
    // Main thread only.
    std::optional<double> lastAppliedAt;
    // Set while a delayed delivery is pending. `posted` stays true during that time, so new
    // reports replace the old one without posting another call.
    std::optional<Scheduler::Id> timer;
};

FileOperationManager::FileOperationManager(Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_scheduler(scheduler) {}

// Scheduled calls are cancelled first because they would use this object. The running job is only
// asked to stop; its coroutine holds its own request and token and notices through its QPointer
// that the manager is gone.
FileOperationManager::~FileOperationManager() {
    if (m_progressWindowTask)
        m_scheduler.cancel(*m_progressWindowTask);
    if (m_currentToken)
        m_currentToken->cancel();
    if (m_currentMailbox && m_currentMailbox->timer)
        m_scheduler.cancel(*m_currentMailbox->timer);
    // The running job's own task resumes its caller when the job returns; waiting callers never start.
    for (const QList<Request>* waiting : {&m_requests, &m_reserved}) {
        for (const Request& request : *waiting) {
            // The result has to be added before finish(), since a finished promise accepts no more
            // results.
            request.continuation->addResult(cancelledBeforeStart(request.sourceURLs));
            request.continuation->finish();
        }
    }
}

// A QCoro task starts running when it is called, so the record and possibly the job itself start
// before the caller awaits anything.
QCoro::Task<FileOperationBatchResult> FileOperationManager::enqueue(ManagedFileOperationKind kind,
                                                                    QStringList sourceURLs,
                                                                    std::optional<QString> destinationURL,
                                                                    Job operation) {
    Request request = newRequest(kind, std::move(sourceURLs), destinationURL, std::move(operation));
    // Taken before the request is moved into the queue; a job that finishes quickly could already
    // have removed the request from there.
    QFuture<FileOperationBatchResult> future = request.continuation->future();
    m_requests.append(std::move(request));
    startNextIfNeeded();
    Q_EMIT changed();
    co_return co_await future;
}

// The request carries an empty Job, which is harmless to hold because startNextIfNeeded() takes
// work from m_requests only. The job is filled in when startReserved() moves the request there.
FileOperationManager::Reservation FileOperationManager::reserve(ManagedFileOperationKind kind,
                                                                QStringList sourceURLs,
                                                                std::optional<QString> destinationURL) {
    Request request = newRequest(kind, std::move(sourceURLs), destinationURL, {});
    const QUuid id = request.id;
    QFuture<FileOperationBatchResult> future = request.continuation->future();
    m_reserved.append(std::move(request));
    Q_EMIT changed();
    return Reservation(this, id, std::move(future));
}

FileOperationManager::Request FileOperationManager::newRequest(ManagedFileOperationKind kind,
                                                               QStringList sourceURLs,
                                                               const std::optional<QString>& destinationURL,
                                                               Job operation) {
    ManagedFileOperationRecord record;
    // The id must exist before nameSources(), which hands it to the worker so that names made
    // later can find their record.
    record.id = QUuid::createUuid();
    record.kind = kind;
    nameSources(record, sourceURLs);
    if (destinationURL)
        record.destinationPath = Location::standardized(*destinationURL);
    record.queuedAt = m_clock.now();
    // Prepending comes before trimming because trimHistory() spares index 0, the place of the new
    // record.
    m_records.prepend(record);
    trimHistory();
    publishRecords();

    // QPromise can be moved but not copied. Sharing it lets a Request be copied out of a list
    // before it is erased and still resume the same caller.
    auto continuation = std::make_shared<QPromise<FileOperationBatchResult>>();
    continuation->start();
    return Request{record.id, std::move(sourceURLs), std::move(operation), std::move(continuation)};
}

// May run twice for one record, once at reservation and again when the operation starts with other
// sources, so old names are cleared first. With 1000 sources the names are ready on return; with
// 1001 they stay empty until applySourceNames() fills them.
void FileOperationManager::nameSources(ManagedFileOperationRecord& record, const QStringList& sourceURLs) {
    record.sourceCount = int(sourceURLs.size());
    record.sourceNames.clear();
    if (sourceURLs.size() <= inlineNameLimit)
        record.sourceNames = displayNames(sourceURLs);
    else
        nameSourcesOffMainThread(record.id, sourceURLs);
    record.progress.totalItems = int(sourceURLs.size());
    record.sourceDirectoryName = sourceDirectoryName(sourceURLs);
}

bool FileOperationManager::isReserved(const QUuid& id) const {
    return std::any_of(m_reserved.cbegin(), m_reserved.cend(),
                       [&id](const Request& request) { return request.id == id; });
}

// The request joins the end of m_requests now, so its turn depends on when preparation ended, not
// on when it was reserved. The record keeps its place and its queuedAt from the reservation.
void FileOperationManager::startReserved(const QUuid& id, QStringList sourceURLs, Job operation) {
    const auto reserved = std::find_if(m_reserved.begin(), m_reserved.end(),
                                       [&id](const Request& request) { return request.id == id; });
    if (reserved == m_reserved.end())
        return; // cancelled while it was prepared
    Request request = std::move(*reserved);
    m_reserved.erase(reserved);
    // Names are made again only when preparation changed the list, for example when the user left
    // out a conflicting item.
    if (request.sourceURLs != sourceURLs) {
        if (ManagedFileOperationRecord* record = recordWithID(id)) {
            nameSources(*record, sourceURLs);
            publishRecords();
        }
        request.sourceURLs = std::move(sourceURLs);
    }
    request.operation = std::move(operation);
    m_requests.append(std::move(request));
    startNextIfNeeded();
    Q_EMIT changed();
}

// Removes the record altogether, whereas cancelOperation() keeps it in the history as cancelled.
// The lists are updated before the promise finishes, so a resumed caller finds the operation
// already gone.
void FileOperationManager::withdrawReserved(const QUuid& id) {
    const auto reserved = std::find_if(m_reserved.begin(), m_reserved.end(),
                                       [&id](const Request& request) { return request.id == id; });
    if (reserved == m_reserved.end())
        return;
    const Request withdrawn = *reserved;
    m_reserved.erase(reserved);
    m_records.removeIf([&id](const ManagedFileOperationRecord& record) { return record.id == id; });
    publishRecords();
    withdrawn.continuation->addResult(cancelledBeforeStart(withdrawn.sourceURLs));
    withdrawn.continuation->finish();
    Q_EMIT changed();
}

FileOperationManager::Reservation::Reservation(FileOperationManager* manager, QUuid id,
                                               QFuture<FileOperationBatchResult> result)
    : m_manager(manager)
    , m_id(id)
    , m_result(std::move(result))
    , m_settled(false) {}

// Marks the source as settled, so its destructor does not withdraw the operation that now belongs
// to this object.
FileOperationManager::Reservation::Reservation(Reservation&& other) noexcept
    : m_manager(std::move(other.m_manager))
    , m_id(other.m_id)
    , m_result(std::move(other.m_result))
    , m_settled(std::exchange(other.m_settled, true)) {}

FileOperationManager::Reservation&
FileOperationManager::Reservation::operator=(Reservation&& other) noexcept {
    // An unsettled operation held here is withdrawn before it is overwritten, or its record would
    // wait forever. The self-check keeps a self-move from withdrawing the object's own operation.
    if (this != &other) {
        if (!m_settled)
            withdraw();
        m_manager = std::move(other.m_manager);
        m_id = other.m_id;
        m_result = std::move(other.m_result);
        m_settled = std::exchange(other.m_settled, true);
    }
    return *this;
}

FileOperationManager::Reservation::~Reservation() {
    if (!m_settled)
        withdraw();
}

void FileOperationManager::Reservation::start(QStringList sourceURLs, Job operation) {
    // The flag is set before the manager is called, so slots reached through its signals find this
    // reservation settled and a second start() or withdraw() does nothing.
    if (std::exchange(m_settled, true))
        return;
    if (m_manager)
        m_manager->startReserved(m_id, std::move(sourceURLs), std::move(operation));
}

void FileOperationManager::Reservation::withdraw() {
    if (std::exchange(m_settled, true))
        return;
    if (m_manager)
        m_manager->withdrawReserved(m_id);
}

bool FileOperationManager::Reservation::isWaiting() const {
    // All three tests are needed: a user's cancellation removes the request from m_reserved but
    // leaves m_settled false, and the manager may have been destroyed.
    return !m_settled && m_manager && m_manager->isReserved(m_id);
}

QCoro::Task<FileOperationBatchResult> FileOperationManager::Reservation::result() {
    // The copy lives in the coroutine's frame, so the wait does not depend on this Reservation
    // staying alive or in place.
    QFuture<FileOperationBatchResult> future = m_result;
    co_return co_await future;
}

// The worker gets copies of the id and the list, so it touches no manager state. The early guard
// check saves the work when the manager is already gone; the guarded post covers its destruction
// while the names are being made.
void FileOperationManager::nameSourcesOffMainThread(const QUuid& id, const QStringList& sourceURLs) {
    const OwnerGuard guard(this);
    ThreadPools::utility()->start([guard, manager = this, id, sourceURLs] {
        if (!guard.isAlive())
            return;
        QStringList names = displayNames(sourceURLs);
        // The guard runs this only while the manager exists, so `manager` is valid inside.
        guard.post([manager, id, names = std::move(names)] { manager->applySourceNames(id, names); });
    });
}

// Example: an operation reserved with 1500 sources and started with 1200 has two workers under
// way. Its sourceCount is now 1200, so the batch of 1500 names is dropped and the batch of 1200 is
// applied, whichever arrives first.
void FileOperationManager::applySourceNames(const QUuid& id, const QStringList& names) {
    ManagedFileOperationRecord* record = recordWithID(id);
    if (!record)
        return; // trimmed from the history or cleared meanwhile
    if (record->sourceCount != names.size())
        return; // made for the sources the record had before its operation was prepared
    record->sourceNames = names;
    publishRecords();
}

FileOperationManager::Job FileOperationManager::blockingJob(BlockingBody body) {
    return [body = std::move(body)](FileOperationCancellationTokenPtr token, ProgressCallback progress) {
        return runBlocking(body, std::move(token), std::move(progress));
    };
}

std::optional<ManagedFileOperationRecord> FileOperationManager::activeRecord() const {
    if (m_currentRequestID.isNull())
        return std::nullopt;
    for (const ManagedFileOperationRecord& record : m_records) {
        if (record.id == m_currentRequestID)
            return record;
    }
    return std::nullopt;
}

// Counts records rather than m_requests, so operations that are still reserved are included.
int FileOperationManager::queuedCount() const {
    return int(std::count_if(m_records.cbegin(), m_records.cend(), [](const ManagedFileOperationRecord& r) {
        return r.state == ManagedFileOperationState::queued;
    }));
}

void FileOperationManager::startNextIfNeeded() {
    if (!m_currentRequestID.isNull() || m_requests.isEmpty())
        return;
    Request request = m_requests.takeFirst();
    auto token = std::make_shared<FileOperationCancellationToken>();
    // Set before publishRecords() emits signals: a slot that enqueues another operation then finds
    // the queue occupied and cannot start a second job beside this one.
    m_currentRequestID = request.id;
    m_currentToken = token;
    if (ManagedFileOperationRecord* record = recordWithID(request.id)) {
        record->state = ManagedFileOperationState::running;
        record->startedAt = m_clock.now();
        publishRecords();
    }
    // Has to be in place before the job runs, because applyProgress() drops reports of operations
    // without an estimator.
    m_estimators.insert(request.id, FileTransferRateEstimator(3.0, 0.4, 0.25, 120));
    scheduleProgressWindowPresentation();
    // Made before the request is moved into run(), since it still needs the request's id.
    ProgressCallback progress = makeProgressCallback(request.id);
    run(std::move(request), std::move(token), std::move(progress));
}

// Request and token live in the coroutine's frame, so a job that outlasts the manager keeps what
// it needs, and its caller still gets the real result through the last two lines.
QCoro::Task<> FileOperationManager::run(Request request, FileOperationCancellationTokenPtr token,
                                        ProgressCallback progress) {
    const QPointer<FileOperationManager> self(this);
    // The callable stays in `request` while the job is suspended. If it is a coroutine lambda, its
    // captures live in that object and must outlast the job.
    QCoro::Task<FileOperationBatchResult> job = request.operation(token, std::move(progress));
    const FileOperationBatchResult result = co_await job;
    const bool cancelled = token->isCancelled();
    if (self) {
        self->finish(request, result, cancelled);
        co_return;
    }
    request.continuation->addResult(result);
    request.continuation->finish();
}

// Each operation gets a mailbox of its own, so receiveProgress() can recognize late reports by
// comparing pointers. The callback uses the clock through its own pointer, and it hands on the
// manager's address without using it on the job's thread.
FileOperationManager::ProgressCallback FileOperationManager::makeProgressCallback(const QUuid& id) {
    auto mailbox = std::make_shared<ProgressMailbox>(id);
    m_currentMailbox = mailbox;
    const OwnerGuard guard(this);
    Clock* clock = &m_clock;
    return [mailbox, guard, clock, manager = this](const FileOperationExecutionProgress& report) {
        const double observedAt = steadySeconds(*clock);
        {
            std::lock_guard lock(mailbox->mutex);
            mailbox->report = report;
            mailbox->observedAt = observedAt;
            mailbox->fresh = true;
            // Example: three reports arrive before the main thread gets round to them. The first
            // posts a call, the next two just overwrite the report, and the main thread applies
            // the third.
            if (mailbox->posted)
                return;
            mailbox->posted = true;
        }
        // The guard runs this only while the manager exists, so `manager` is valid inside.
        guard.post([mailbox, manager] { manager->receiveProgress(mailbox); });
    };
}

void FileOperationManager::receiveProgress(const ProgressMailboxPtr& mailbox) {
    // A call may still arrive after its operation ended, or beside a timer after a flush reopened the box.
    if (mailbox != m_currentMailbox || mailbox->timer)
        return;
    {
        std::lock_guard lock(mailbox->mutex);
        // A flush has already taken the report. Clearing `posted` lets the next report post a call
        // again; otherwise progress would stop here.
        if (!mailbox->fresh) {
            mailbox->posted = false;
            return;
        }
    }
    if (mailbox->lastAppliedAt) {
        const std::chrono::duration<double> sinceLast(steadySeconds(m_clock) - *mailbox->lastAppliedAt);
        if (sinceLast < progressInterval) {
            // Rounded up so that the timer does not fire early: 20.5 ms after the last report 12.5
            // ms remain of the 33, which becomes a delay of 13 ms.
            const auto delay = std::chrono::ceil<std::chrono::milliseconds>(progressInterval - sinceLast);
            mailbox->timer = m_scheduler.schedule(delay, this, [this, mailbox] {
                // Cleared first because this timer has fired; deliverProgress() would otherwise
                // try to cancel it.
                mailbox->timer.reset();
                if (mailbox == m_currentMailbox)
                    deliverProgress(mailbox);
            });
            return;
        }
    }
    deliverProgress(mailbox);
}

// The common end of the posted call, the timer and the flush. It cancels a pending timer, because
// a flush delivers that timer's report early.
void FileOperationManager::deliverProgress(const ProgressMailboxPtr& mailbox) {
    if (mailbox->timer) {
        m_scheduler.cancel(*mailbox->timer);
        mailbox->timer.reset();
    }
    FileOperationExecutionProgress latest;
    double observedAt = 0;
    {
        // The report is copied out under the lock and applied after it is released, so the job's
        // thread does not wait while records are published and slots run.
        std::lock_guard lock(mailbox->mutex);
        mailbox->posted = false;
        if (!mailbox->fresh)
            return;
        mailbox->fresh = false;
        latest = mailbox->report;
        observedAt = mailbox->observedAt;
    }
    // Flushes set this too, so a report following a pause or resume still waits out the interval.
    mailbox->lastAppliedAt = steadySeconds(m_clock);
    applyProgress(latest, observedAt, mailbox->id);
}

void FileOperationManager::flushProgress() {
    if (m_currentMailbox)
        deliverProgress(m_currentMailbox);
}

void FileOperationManager::applyProgress(const FileOperationExecutionProgress& report, double observedAt,
                                         const QUuid& id) {
    // finish() removes the estimator, so a missing one means that the operation has ended.
    const auto estimator = m_estimators.find(id);
    if (estimator == m_estimators.end())
        return;
    ManagedFileOperationRecord* record = recordWithID(id);
    const bool wasPaused = record && record->isPaused;
    // An operation that counts no bytes has no rate to show: a measured "0 B/秒" would say it stalled.
    const FileTransferProgressStatistics statistics =
        report.totalBytes > 0 ? estimator->update(report.completedBytes, report.totalBytes, observedAt)
                              : FileTransferProgressStatistics{.rateHistory = estimator->history()};
    if (!record)
        return;
    record->progress = report;
    // A report can arrive after the pause began. Only its history is taken over, so the speed and
    // remaining time cleared by pauseCurrentOperation() do not reappear.
    if (wasPaused)
        record->statistics.rateHistory = statistics.rateHistory;
    else
        record->statistics = statistics;
    publishRecords();
}

// Settles the record, frees the queue, resumes the caller and then starts the next job, in that
// order. The caller thus finds its record finished, and startNextIfNeeded() finds no current
// request in its way.
void FileOperationManager::finish(const Request& request, const FileOperationBatchResult& result,
                                  bool cancelled) {
    // The job has returned, so its last report is in the box: apply it before the record ends.
    if (m_currentMailbox && m_currentMailbox->id == request.id) {
        flushProgress();
        m_currentMailbox.reset();
    }
    const int skipped = int(result.skippedURLs.size());
    const int failed = int(result.failures.size());
    const int succeeded = int(result.succeededURLs.size());
    const int issues = skipped + failed;
    if (ManagedFileOperationRecord* record = recordWithID(request.id)) {
        record->finishedAt = m_clock.now();
        record->issueCount = issues;
        // Cancellation wins over the counts. Otherwise 3 succeeded, 1 failed and 1 skipped gives
        // completedWithIssues with 2 issues; 0 succeeded and 2 failed gives failed; 0 succeeded, 0
        // failed and 4 skipped gives completedWithIssues, because nothing failed.
        if (cancelled || result.wasCancelled) {
            record->state = ManagedFileOperationState::cancelled;
            record->summary = cancellationSummary(result);
        } else if (failed == 0 || succeeded > 0) {
            if (issues < 1) {
                record->state = ManagedFileOperationState::completed;
                record->summary = QString::number(succeeded) + u"項目を完了しました"_s;
            } else {
                record->state = ManagedFileOperationState::completedWithIssues;
                record->summary =
                    QString::number(succeeded) + u"項目完了、"_s + QString::number(issues) + u"項目未完了"_s;
            }
        } else {
            record->state = ManagedFileOperationState::failed;
            record->summary = QString::number(failed) + u"項目を処理できませんでした"_s;
        }
        // The total may come from the job's last report and be smaller than the result's count, so
        // the sum is capped to keep completed items within the total.
        record->progress.completedItems = std::min(record->progress.totalItems, succeeded + failed + skipped);
        record->isPaused = false;
        record->statistics = FileTransferProgressStatistics::empty();
        publishRecords();
    }
    m_currentRequestID = QUuid();
    m_currentToken.reset();
    m_estimators.remove(request.id);

    request.continuation->addResult(result);
    request.continuation->finish();

    startNextIfNeeded();
    // Checked after the next job had its chance to start, so the window stays open between
    // consecutive jobs. When the queue is dry, a pending delay is cancelled too, or a job started
    // soon afterwards would inherit what is left of it.
    if (m_currentRequestID.isNull()) {
        if (m_progressWindowTask) {
            m_scheduler.cancel(*m_progressWindowTask);
            m_progressWindowTask.reset();
        }
        setWantsProgressWindow(false);
    }
    Q_EMIT changed();
}

QString FileOperationManager::cancellationSummary(const FileOperationBatchResult& result) {
    if (result.succeededURLs.isEmpty())
        return u"キャンセルしました"_s;
    return QString::number(result.succeededURLs.size()) + u"項目完了後にキャンセルしました"_s;
}

void FileOperationManager::cancelOperation(const QUuid& id) {
    // The null test keeps a null id from matching the idle state. The record is not changed here:
    // finish() marks it cancelled once the job has returned, when the number of completed items is
    // known.
    if (!m_currentRequestID.isNull() && id == m_currentRequestID) {
        flushProgress();
        if (m_currentToken)
            m_currentToken->cancel();
        return;
    }
    // A waiting operation is queued or still prepared by its caller.
    QList<Request>* holder = &m_requests;
    auto request = std::find_if(holder->begin(), holder->end(),
                                [&id](const Request& candidate) { return candidate.id == id; });
    if (request == holder->end()) {
        holder = &m_reserved;
        request = std::find_if(holder->begin(), holder->end(),
                               [&id](const Request& candidate) { return candidate.id == id; });
    }
    if (request == holder->end())
        return;
    // Copied before the erase, which destroys the list's element; `holder` still names the list
    // that the iterator belongs to.
    const Request removed = *request;
    holder->erase(request);
    if (ManagedFileOperationRecord* record = recordWithID(id)) {
        record->state = ManagedFileOperationState::cancelled;
        record->finishedAt = m_clock.now();
        record->summary = u"開始前にキャンセルしました"_s;
        publishRecords();
    }
    removed.continuation->addResult(cancelledBeforeStart(removed.sourceURLs));
    removed.continuation->finish();
    Q_EMIT changed();
}

// The waiting report is applied before the record is marked paused, so its speed still counts as
// measured while running. The current speed and remaining time are then cleared, while the rate
// history stays visible.
void FileOperationManager::pauseCurrentOperation() {
    if (m_currentRequestID.isNull() || !m_currentToken)
        return;
    flushProgress();
    if (!m_currentToken->isCancelled())
        m_currentToken->pause();
    const auto estimator = m_estimators.find(m_currentRequestID);
    if (estimator != m_estimators.end())
        estimator->discardSamples();
    if (ManagedFileOperationRecord* record = recordWithID(m_currentRequestID)) {
        record->isPaused = true;
        record->statistics.bytesPerSecond.reset();
        record->statistics.estimatedRemainingSeconds.reset();
        publishRecords();
    }
}

void FileOperationManager::resumeCurrentOperation() {
    if (m_currentRequestID.isNull() || !m_currentToken)
        return;
    // Flushed while the record is still marked paused, so a report left over from the pause adds
    // to the history without setting a speed.
    flushProgress();
    m_currentToken->resume();
    if (ManagedFileOperationRecord* record = recordWithID(m_currentRequestID)) {
        record->isPaused = false;
        publishRecords();
    }
}

// Waiting and running records stay, because their requests still look them up by id.
void FileOperationManager::clearFinishedHistory() {
    m_records.removeIf([](const ManagedFileOperationRecord& record) { return isFinished(record.state); });
    publishRecords();
}

void FileOperationManager::trimHistory() {
    if (m_records.size() <= recordLimit)
        return;
    qsizetype excess = m_records.size() - recordLimit;
    // Oldest finished records go first; waiting and running ones, and the one just inserted, stay.
    for (qsizetype index = m_records.size() - 1; index > 0 && excess > 0; --index) {
        if (isFinished(m_records.at(index).state)) {
            m_records.removeAt(index);
            --excess;
        }
    }
}

void FileOperationManager::scheduleProgressWindowPresentation() {
    if (m_progressWindowTask || m_wantsProgressWindow)
        return;
    m_progressWindowTask = m_scheduler.schedule(progressWindowDelay, this, [this] {
        // Cleared first, so that a later job can schedule the delay again once the window is no
        // longer wanted.
        m_progressWindowTask.reset();
        if (!m_currentRequestID.isNull())
            setWantsProgressWindow(true);
    });
}

void FileOperationManager::setWantsProgressWindow(bool wants) {
    publish(this, m_wantsProgressWindow, wants, &FileOperationManager::wantsProgressWindowChanged);
}

std::optional<QString> FileOperationManager::sourceDirectoryName(const QStringList& sourceURLs) {
    if (sourceURLs.isEmpty())
        return std::nullopt;
    return PathCodec::fileName(PathCodec::parent(Location::standardized(sourceURLs.first())));
}

// The pointer leads into m_records and is valid until that list changes. Finish editing the record
// before publishRecords(), whose slots may alter the list, and do not use the pointer afterwards.
ManagedFileOperationRecord* FileOperationManager::recordWithID(const QUuid& id) {
    for (ManagedFileOperationRecord& record : m_records) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

// Call it after a change to the records is complete: directly connected slots run inside these
// emits and may call back into the manager.
void FileOperationManager::publishRecords() {
    Q_EMIT recordsChanged(m_records);
    Q_EMIT changed();
}

} // namespace sorvandel
