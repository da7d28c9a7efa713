// The state that the workspace's file commands share: the published flags the window and the menus
// read, the two guards, and the conflict question and its answer.

#include "BrowserTransfers.h"

#include "browser/BrowserTab.h"
#include "platform/Pasteboard.h"
#include "platform/PublishedProperty.h"

#include <QPointer>

namespace sorvandel {

// The environment may leave out the pasteboard, clock or scheduler; the general pasteboard, the
// system clock and the main thread's scheduler then take their place.
BrowserTransfers::BrowserTransfers(BrowserTransferHost& host, FileOperationActivity& activity,
                                   Environment environment, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_activity(activity)
    , m_environment(std::move(environment)) {
    m_pasteboard = m_environment.pasteboard ? m_environment.pasteboard : &Pasteboard::general();
    m_fileOperationManager = std::make_unique<FileOperationManager>(
        m_environment.clock ? *m_environment.clock : Clock::system(),
        m_environment.scheduler ? *m_environment.scheduler : Scheduler::mainThread());
    m_fileOperationHistory = std::make_unique<FileOperationHistory>();
    // The queue running dry or filling changes isBusy, which the menus read on every relay.
    connect(m_fileOperationManager.get(), &FileOperationManager::changed, this,
            &BrowserTransfers::busyChanged);
}

BrowserTransfers::~BrowserTransfers() = default;

// ----- Published setters -----

void BrowserTransfers::setTransferPayload(std::optional<FileTransferPayload> payload) {
    publish(this, m_transferPayload, std::move(payload), &BrowserTransfers::transferPayloadChanged);
}

// Clearing the flag while others wait passes the turn to the first of them and does not publish
// false. If B and C wait for A, A's call starts B, B's call starts C, and only C's call lowers the
// flag.
void BrowserTransfers::setIsPreparingFileOperation(bool value) {
    if (!value && !m_preparationTurns.empty()) {
        OneShotAnswer<bool> next = std::move(m_preparationTurns.front());
        // The entry leaves the queue before it is resolved, so code that runs in response does not
        // find it still waiting.
        m_preparationTurns.pop_front();
        next.resolve(true);
        return;
    }
    publish(this, m_isPreparingFileOperation, value, &BrowserTransfers::isPreparingFileOperationChanged);
}

void BrowserTransfers::setFileConflictRequest(std::optional<FileConflictRequest> request) {
    publish(this, m_fileConflictRequest, std::move(request), &BrowserTransfers::fileConflictRequestChanged);
}

// Both names are copied from the history and announced even when neither has changed.
void BrowserTransfers::refreshFileHistoryActionNames() {
    m_fileUndoActionName = m_fileOperationHistory->undoActionName();
    Q_EMIT fileUndoActionNameChanged(m_fileUndoActionName);
    m_fileRedoActionName = m_fileOperationHistory->redoActionName();
    Q_EMIT fileRedoActionNameChanged(m_fileRedoActionName);
    Q_EMIT changed();
}

// Covers every stage of file work: preparing, performing, an open conflict question, transfers not
// yet recorded and the queue.
bool BrowserTransfers::isBusy() const {
    return m_isPreparingFileOperation || m_activity.isPerforming() || m_fileConflictRequest.has_value() ||
           m_unrecordedTransfers > 0 || m_fileOperationManager->isBusy();
}

// Narrower than isBusy: a running or filled queue does not prevent the next operation from being
// prepared.
bool BrowserTransfers::canPrepareQueuedFileOperation() const {
    return !m_isPreparingFileOperation && !m_fileConflictRequest.has_value();
}

// Without a given browser, the one of the tab selected at the time of the call is used.
BrowserModel& BrowserTransfers::reportingBrowser(BrowserModel* given) const {
    return given ? *given : m_host.selectedTab()->browser();
}

// ----- The conflict question -----

QCoro::Task<std::optional<FileConflictDecision>>
BrowserTransfers::askFileConflict(FileConflictRequest request) {
    // This object may be destroyed while the question is open, so the coroutine checks the pointer
    // after waiting and then ends without a decision.
    QPointer<BrowserTransfers> self(this);
    // An older question left open (never by the guarded commands) ends unanswered.
    m_conflictContinuation.reset();
    // The continuation must exist before the request is published, because an answer given while
    // the request is being announced would otherwise find nothing to resolve.
    m_conflictContinuation.emplace();
    auto answer = m_conflictContinuation->answer();
    setFileConflictRequest(std::move(request));
    std::optional<FileConflictDecision> decision = co_await answer;
    if (!self)
        co_return std::nullopt;
    co_return decision;
}

// A caller that gets true must later call setIsPreparingFileOperation(false), or those waiting
// behind it never get their turn. Turns are given in the order of asking, and a newcomer queues
// even when the flag is down if others already wait.
QCoro::Task<bool> BrowserTransfers::takePreparationTurn() {
    if (canPrepareQueuedFileOperation() && m_preparationTurns.empty()) {
        setIsPreparingFileOperation(true);
        co_return true;
    }
    QPointer<BrowserTransfers> self(this);
    auto turn = m_preparationTurns.emplace_back().answer();
    const std::optional<bool> given = co_await turn;
    // The result is false when this object is gone or the turn ended without an answer.
    co_return self&& given.value_or(false);
}

void BrowserTransfers::resolveFileConflict(FileConflictResolution resolution, bool appliesToAll) {
    if (!m_conflictContinuation)
        return;
    // The waiting answer is moved out and the request cleared before it is resolved. The resumed
    // command may ask its next question at once, and clearing afterwards would wipe out that new
    // question.
    OneShotAnswer<FileConflictDecision> waiting = std::move(*m_conflictContinuation);
    m_conflictContinuation.reset();
    setFileConflictRequest(std::nullopt);
    waiting.resolve(FileConflictDecision{resolution, appliesToAll});
}

void BrowserTransfers::cancelFileConflict() {
    // A request that nobody waits for is still cleared, so the question does not stay on show.
    if (!m_conflictContinuation) {
        setFileConflictRequest(std::nullopt);
        return;
    }
    OneShotAnswer<FileConflictDecision> waiting = std::move(*m_conflictContinuation);
    m_conflictContinuation.reset();
    setFileConflictRequest(std::nullopt);
    waiting.dismiss();
}

QCoro::Task<FileOperationBatchResult>
BrowserTransfers::enqueueFileOperation(ManagedFileOperationKind kind, QStringList sourceURLs,
                                       std::optional<QString> destination, FileOperationManager::Job job) {
    return m_fileOperationManager->enqueue(kind, std::move(sourceURLs), std::move(destination),
                                           std::move(job));
}

// Cancels only the operation that is running now; those queued behind it are not cancelled.
// Without a running operation nothing happens.
void BrowserTransfers::cancelCurrentFileOperation() {
    if (const std::optional<ManagedFileOperationRecord> running = m_fileOperationManager->activeRecord())
        m_fileOperationManager->cancelOperation(running->id);
}

} // namespace sorvandel
