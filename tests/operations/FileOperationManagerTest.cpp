/*
 * Drives a file operation manager with jobs the tests finish by hand and a manual clock, so queue
 * order, pausing, cancelling, progress and timers can be checked step by step. Enqueuing hands the
 * manager a job and gives back a task; collect() awaits that task and stores the batch it yields,
 * which is how a test sees that the caller was resumed. Jobs built on JobControl stay pending
 * until complete() is called, while immediate jobs return in their first step. Time moves when a
 * test advances the scheduler, and progress reports reach the record once posted events are
 * delivered, so many tests send those events before they look.
 */
#include "operations/FileOperationManager.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <thread>

#include "platform/Clock.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <qcoro/qcorofuture.h>

using namespace sorvandel;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using sorvandel::test::waitUntil;

namespace {

using Batch = FileOperationBatchResult;
using State = ManagedFileOperationState;

// A job the test finishes by hand; it keeps the token and progress callback it was started with.
struct JobControl {
    // The promise is started up front, so the future taken from it counts as running and an await
    // on it suspends until complete() is called.
    JobControl() { promise.start(); }
    QPromise<Batch> promise;
    FileOperationCancellationTokenPtr token;
    FileOperationManager::ProgressCallback progress;
    bool started = false;

    // May be called before the job has run: the result then waits in the promise and the job
    // returns it as soon as it is started. It can be called once per control, since it finishes
    // the promise.
    void complete(const Batch& result) {
        promise.addResult(result);
        promise.finish();
    }
};

// The parameters are taken by value because a coroutine frame keeps copies of its parameters but
// not what references point to. The shared control in the frame keeps the promise alive while the
// job is suspended.
QCoro::Task<Batch> runControlled(std::shared_ptr<JobControl> control, FileOperationCancellationTokenPtr token,
                                 FileOperationManager::ProgressCallback progress) {
    // A QCoro task runs up to its first suspension as soon as it is called, so these fields are
    // set by the time the manager's call to the job returns.
    control->started = true;
    control->token = std::move(token);
    control->progress = std::move(progress);
    QFuture<Batch> future = control->promise.future();
    co_return co_await future;
}

// The returned lambda is an ordinary function that calls a coroutine. Were it a coroutine itself,
// its capture would live in the lambda object and could be gone before the coroutine resumed.
FileOperationManager::Job controlledJob(const std::shared_ptr<JobControl>& control) {
    return
        [control](FileOperationCancellationTokenPtr token, FileOperationManager::ProgressCallback progress) {
            return runControlled(control, std::move(token), std::move(progress));
        };
}

// Never suspends, so the task is already finished when the job call returns.
QCoro::Task<Batch> immediate(Batch result) {
    co_return result;
}

FileOperationManager::Job immediateJob(Batch result = {}) {
    return [result](FileOperationCancellationTokenPtr, FileOperationManager::ProgressCallback) {
        return immediate(result);
    };
}

// Awaits a caller's task and keeps what it was resumed with.
struct Caller {
    // Shared with the collect() coroutine, which may finish after this Caller has been copied or
    // dropped. Tests that ignore the value returned by enqueue() depend on that.
    std::shared_ptr<std::optional<Batch>> result = std::make_shared<std::optional<Batch>>();
    bool resumed() const { return result->has_value(); }
};

// The returned task is dropped by its callers. A QCoro coroutine runs on without its task object,
// so the write still happens when the awaited task finishes.
QCoro::Task<> collect(QCoro::Task<Batch> task, std::shared_ptr<std::optional<Batch>> out) {
    *out = co_await std::move(task);
}

// The paths follow from the counts alone, so two calls with the same arguments compare equal.
// succeeded(2, 1) gives /d/ok0 and /d/ok1 as successes and /s/bad0 as a failure.
Batch succeeded(int count, int failed = 0, int skipped = 0) {
    Batch result;
    for (int i = 0; i < count; ++i)
        result.succeededURLs.append(u"/d/ok%1"_s.arg(i));
    for (int i = 0; i < failed; ++i)
        result.failures.append({u"/s/bad%1"_s.arg(i), u"失敗"_s});
    for (int i = 0; i < skipped; ++i)
        result.skippedURLs.append(u"/s/skip%1"_s.arg(i));
    return result;
}

class FileOperationManagerTest : public ::testing::Test {
protected:
    // Declared before the manager that is built from it, so it is constructed first and destroyed
    // last.
    ManualScheduler scheduler;
    // One object serves as both arguments, so advance() moves the timestamps and the timers
    // together.
    FileOperationManager manager{scheduler, scheduler};

    // The defaults describe a copy of one file to the desktop, so a test names just what matters
    // to it.
    Caller enqueue(FileOperationManager::Job job, QStringList sources = {u"/Users/a/Documents/x.txt"_s},
                   ManagedFileOperationKind kind = ManagedFileOperationKind::copy,
                   std::optional<QString> destination = u"/Users/a/Desktop"_s) {
        Caller caller;
        collect(manager.enqueue(kind, std::move(sources), std::move(destination), std::move(job)),
                caller.result);
        return caller;
    }

    // Records are kept newest first, so index 0 is the latest submission. Tests fetch a record
    // again after a change instead of holding on to the reference.
    const ManagedFileOperationRecord& recordAt(int index) const { return manager.records().at(index); }
};

} // namespace

// Three controlled jobs are queued together, then finished one by one to show that each start
// depends on the end of the job before it.
TEST_F(FileOperationManagerTest, OperationsRunOneAtATimeInSubmissionOrder) {
    auto first = std::make_shared<JobControl>();
    auto second = std::make_shared<JobControl>();
    auto third = std::make_shared<JobControl>();
    // The second source is a percent-encoded file URL, so its name has to come out decoded as "y
    // z".
    const Caller a =
        enqueue(controlledJob(first), {u"/Users/a/Documents/x.txt"_s, u"file:///Users/a/y%20z"_s});
    const Caller b = enqueue(controlledJob(second));
    const Caller c = enqueue(controlledJob(third), {u"/t"_s}, ManagedFileOperationKind::trash, std::nullopt);

    ASSERT_EQ(manager.records().size(), 3);
    const ManagedFileOperationRecord& newest = recordAt(0);
    EXPECT_EQ(newest.kind, ManagedFileOperationKind::trash);
    EXPECT_FALSE(newest.destinationPath);
    // The parent of /t is the root, which is named "/" instead of by an empty string.
    EXPECT_EQ(newest.sourceDirectoryName, u"/"_s);
    const ManagedFileOperationRecord& oldest = recordAt(2);
    EXPECT_EQ(oldest.sourceNames, (QStringList{u"x.txt"_s, u"y z"_s}));
    EXPECT_EQ(oldest.destinationPath, u"/Users/a/Desktop"_s);
    // The two sources have different parents, Documents and a. The name comes from the first
    // source.
    EXPECT_EQ(oldest.sourceDirectoryName, u"Documents"_s);
    EXPECT_EQ(oldest.progress.totalItems, 2);
    EXPECT_EQ(oldest.queuedAt, scheduler.now());
    EXPECT_EQ(oldest.state, State::running);
    EXPECT_EQ(oldest.startedAt, scheduler.now());

    // The first job starts within enqueue() itself: no events have been processed up to this
    // point.
    EXPECT_TRUE(first->started);
    EXPECT_FALSE(second->started);
    EXPECT_TRUE(manager.isBusy());
    // The running operation is not counted as queued: three records, one running, two waiting.
    EXPECT_EQ(manager.queuedCount(), 2);
    EXPECT_EQ(manager.activeRecord()->id, oldest.id);

    first->complete(succeeded(2));
    ASSERT_TRUE(waitUntil([&] { return a.resumed(); }));
    EXPECT_EQ(**a.result, succeeded(2));
    // The next job has already started by the time the caller of the finished one is seen to be
    // resumed.
    EXPECT_TRUE(second->started);
    EXPECT_FALSE(third->started);
    EXPECT_EQ(recordAt(1).state, State::running);
    EXPECT_EQ(manager.queuedCount(), 1);

    second->complete(succeeded(1));
    // Waits for the start of the third job and not for b, since the start is what shows the queue
    // moved on.
    ASSERT_TRUE(waitUntil([&] { return third->started; }));
    EXPECT_TRUE(manager.isBusy());
    third->complete(succeeded(1));
    ASSERT_TRUE(waitUntil([&] { return b.resumed() && c.resumed(); }));
    EXPECT_FALSE(manager.isBusy());
    EXPECT_FALSE(manager.activeRecord());
    EXPECT_EQ(manager.queuedCount(), 0);
}

// A long list is named off the main thread: its record still appears at once in submission order, with
// its count, and the names arrive later in the sources' order, also for an operation already finished.
TEST_F(FileOperationManagerTest, NamesOfALongSourceListArriveLaterInOrder) {
    QStringList longList;
    QStringList expected;
    // The loop includes the limit itself, so it adds inlineNameLimit + 1 paths. With the URL below
    // the list is two over the limit.
    for (qsizetype i = 0; i <= FileOperationManager::inlineNameLimit; ++i) {
        longList.append(u"/Users/a/Documents/item%1.txt"_s.arg(i));
        expected.append(u"item%1.txt"_s.arg(i));
    }
    longList.append(u"file:///Users/a/Documents/y%20z"_s);
    expected.append(u"y z"_s);
    auto first = std::make_shared<JobControl>();
    const Caller a = enqueue(controlledJob(first), longList);
    const Caller b = enqueue(immediateJob(succeeded(1)), {u"/Users/a/x.txt"_s});
    const Caller c = enqueue(immediateJob(succeeded(longList.size())), longList);

    ASSERT_EQ(manager.records().size(), 3);
    // The id is kept to show that the late names are filled into the same record and do not
    // replace it with a new one.
    const QUuid longID = recordAt(2).id;
    EXPECT_EQ(recordAt(2).sourceCount, longList.size());
    EXPECT_EQ(recordAt(2).progress.totalItems, longList.size());
    EXPECT_EQ(recordAt(2).sourceDirectoryName, u"Documents"_s);
    // A list within the limit has its names at once, even though a longer list queued earlier is
    // still being named.
    EXPECT_EQ(recordAt(1).sourceNames, QStringList{u"x.txt"_s});
    EXPECT_EQ(recordAt(1).sourceCount, 1);
    EXPECT_EQ(recordAt(2).state, State::running);

    ASSERT_TRUE(waitUntil([&] { return !recordAt(2).sourceNames.isEmpty(); }));
    EXPECT_EQ(recordAt(2).id, longID);
    EXPECT_EQ(recordAt(2).sourceNames, expected);
    // The names came while the job was still pending, so they do not depend on its end.
    EXPECT_EQ(recordAt(2).state, State::running);

    first->complete(succeeded(int(longList.size())));
    ASSERT_TRUE(waitUntil([&] { return a.resumed() && b.resumed() && c.resumed(); }));
    // A separate wait, because an immediate job can finish and resume its caller before its names
    // have arrived.
    ASSERT_TRUE(waitUntil([&] { return !recordAt(0).sourceNames.isEmpty(); }));
    EXPECT_EQ(recordAt(0).sourceNames, expected);
    EXPECT_EQ(recordAt(0).state, State::completed);
    EXPECT_EQ(recordAt(2).id, longID);
}

// Runs a table of results through immediate jobs and checks what the manager derives from each
// one.
TEST_F(FileOperationManagerTest, FinishedStateAndSummaryFollowTheResult) {
    struct Case {
        Batch result;
        State state;
        QString summary;
        int issues;
    };
    // The cancelled flag decides the state whatever the counts are. The count of finished items
    // shows in the summary alone, which leaves it out when nothing was done.
    Batch cancelledAfterTwo = succeeded(2, 0, 1);
    cancelledAfterTwo.wasCancelled = true;
    Batch cancelledAtOnce = succeeded(0, 0, 3);
    cancelledAtOnce.wasCancelled = true;
    // Issues are failures plus skipped items. Failures with no success mean failed, while skipped
    // items with no success still mean completed with issues: two skipped out of two give "0
    // completed, 2 not completed".
    const Case cases[] = {
        {succeeded(3), State::completed, u"3項目を完了しました"_s, 0},
        {succeeded(2, 1), State::completedWithIssues, u"2項目完了、1項目未完了"_s, 1},
        {succeeded(0, 2), State::failed, u"2項目を処理できませんでした"_s, 2},
        {succeeded(0, 0, 2), State::completedWithIssues, u"0項目完了、2項目未完了"_s, 2},
        {cancelledAfterTwo, State::cancelled, u"2項目完了後にキャンセルしました"_s, 1},
        {cancelledAtOnce, State::cancelled, u"キャンセルしました"_s, 3},
    };
    for (const Case& c : cases) {
        // Each case has two sources whatever its result holds, so the first case reports three
        // successes against a total of two.
        const Caller caller = enqueue(immediateJob(c.result), {u"/a"_s, u"/b"_s});
        ASSERT_TRUE(waitUntil([&] { return caller.resumed(); }));
        EXPECT_EQ(**caller.result, c.result);
        const ManagedFileOperationRecord& record = recordAt(0);
        EXPECT_EQ(record.state, c.state) << c.summary.toStdString();
        EXPECT_EQ(record.summary, c.summary);
        EXPECT_EQ(record.issueCount, c.issues);
        // The clock is never advanced in this test, so now() still equals the time at which the
        // job ended.
        EXPECT_EQ(record.finishedAt, scheduler.now());
        // More results than sources never count more items than there are.
        EXPECT_LE(record.progress.completedItems, record.progress.totalItems);
        // These jobs report no progress, so there are no samples to make statistics from.
        EXPECT_EQ(record.statistics, FileTransferProgressStatistics::empty());
    }
}

TEST_F(FileOperationManagerTest, CancellingTheRunningOperationSetsTheTokenAndMarksTheRecord) {
    auto running = std::make_shared<JobControl>();
    const Caller caller = enqueue(controlledJob(running));
    const QUuid id = recordAt(0).id;
    // A cancel that arrives after the job's last check still marks the operation cancelled.
    manager.cancelOperation(id);
    EXPECT_TRUE(running->token->isCancelled());
    // Cancelling a running operation is a request. The record stays running until the job itself
    // returns.
    EXPECT_EQ(recordAt(0).state, State::running);
    running->complete(succeeded(2));
    ASSERT_TRUE(waitUntil([&] { return caller.resumed(); }));
    // The caller gets the job's batch unchanged, with its flag still unset. The cancelled state of
    // the record comes from the cancel request and not from the batch.
    EXPECT_FALSE((*caller.result)->wasCancelled);
    EXPECT_EQ(recordAt(0).state, State::cancelled);
    EXPECT_EQ(recordAt(0).summary, u"2項目完了後にキャンセルしました"_s);

    manager.cancelOperation(id); // finished: nothing happens
    // An id that matches no record is ignored.
    manager.cancelOperation(QUuid::createUuid());
    EXPECT_EQ(recordAt(0).state, State::cancelled);
}

TEST_F(FileOperationManagerTest, CancellingAWaitingOperationResumesItsCallerAtOnce) {
    auto running = std::make_shared<JobControl>();
    auto waiting = std::make_shared<JobControl>();
    const Caller first = enqueue(controlledJob(running));
    // Two sources, so the batch made for the cancelled operation can be checked to list both in
    // order.
    const Caller second = enqueue(controlledJob(waiting), {u"/s/a"_s, u"/s/b"_s});
    manager.cancelOperation(recordAt(0).id);

    ASSERT_TRUE(waitUntil([&] { return second.resumed(); }));
    // The job never ran, so the manager builds the result itself: every source is skipped and the
    // flag is set.
    Batch expected;
    expected.skippedURLs = {u"/s/a"_s, u"/s/b"_s};
    expected.wasCancelled = true;
    EXPECT_EQ(**second.result, expected);
    EXPECT_EQ(recordAt(0).state, State::cancelled);
    EXPECT_EQ(recordAt(0).summary, u"開始前にキャンセルしました"_s);
    EXPECT_FALSE(recordAt(0).startedAt);
    EXPECT_TRUE(recordAt(0).finishedAt);
    // Zero although the batch lists two skipped sources. Here the record differs from an operation
    // cancelled while running, whose skipped items do count as issues.
    EXPECT_EQ(recordAt(0).issueCount, 0);

    // Cancelling the waiting operation must leave the running one alone, as each has its own
    // token.
    EXPECT_FALSE(running->token->isCancelled());
    EXPECT_EQ(recordAt(1).state, State::running);
    running->complete(succeeded(1));
    ASSERT_TRUE(waitUntil([&] { return first.resumed(); }));
    // Checked after the first job has ended, when a cancelled entry left in the queue would have
    // been started.
    EXPECT_FALSE(waiting->started);
    EXPECT_FALSE(manager.isBusy());
}

// An operation still prepared by its caller waits in the queue from the start: it keeps no place in the
// queue's order, so the operations queued meanwhile run first; it runs once started, behind those queued
// before the start, under the sources it was started with. Withdrawn, its record goes; cancelled while it
// waits, its caller is resumed at once and a later start runs nothing.
TEST_F(FileOperationManagerTest, AReservedOperationWaitsInTheQueueUntilItsCallerStartsIt) {
    FileOperationManager::Reservation prepared =
        manager.reserve(ManagedFileOperationKind::copy, {u"/s/a"_s, u"/s/a/inner"_s}, u"/d"_s);
    ASSERT_EQ(manager.records().size(), 1);
    EXPECT_EQ(recordAt(0).state, State::queued);
    EXPECT_EQ(recordAt(0).sourceNames, (QStringList{u"a"_s, u"inner"_s}));
    // A reservation alone makes the manager busy and counts as queued, although nothing runs and
    // there is no active record.
    EXPECT_TRUE(manager.isBusy());
    EXPECT_EQ(manager.queuedCount(), 1);
    EXPECT_FALSE(manager.activeRecord());
    EXPECT_TRUE(prepared.isWaiting());

    auto running = std::make_shared<JobControl>();
    const Caller meanwhile = enqueue(controlledJob(running));
    // This job was enqueued after the reservation but runs at once, because a reservation not yet
    // started does not hold up the queue.
    EXPECT_TRUE(running->started);
    auto reserved = std::make_shared<JobControl>();
    Caller preparedCaller;
    // The result can be awaited before the operation is started. The caller stays suspended until
    // it ends.
    collect(prepared.result(), preparedCaller.result);
    // Started with one source where two were reserved. The record's names and total follow the new
    // list, so the total drops from 2 to 1.
    prepared.start({u"/s/a"_s}, controlledJob(reserved));
    // "Waiting" here means waiting for start(). The operation is still queued behind the running
    // one.
    EXPECT_FALSE(prepared.isWaiting());
    // The record keeps the place it got when it was reserved, so it is older than the one enqueued
    // meanwhile and stays at index 1.
    EXPECT_EQ(recordAt(1).sourceNames, QStringList{u"a"_s});
    EXPECT_EQ(recordAt(1).progress.totalItems, 1);
    EXPECT_FALSE(reserved->started);
    running->complete(succeeded(1));
    ASSERT_TRUE(waitUntil([&] { return reserved->started; }));
    reserved->complete(succeeded(1));
    ASSERT_TRUE(waitUntil([&] { return meanwhile.resumed() && preparedCaller.resumed(); }));
    EXPECT_EQ(**preparedCaller.result, succeeded(1));
    EXPECT_EQ(recordAt(1).state, State::completed);

    // Withdrawn, also by leaving: the records are gone and nothing is busy.
    manager.reserve(ManagedFileOperationKind::move, {u"/s/b"_s}, u"/d"_s).withdraw();
    {
        // Leaving the scope destroys the reservation, which withdraws it just as the explicit call
        // above does.
        FileOperationManager::Reservation left =
            manager.reserve(ManagedFileOperationKind::move, {u"/s/c"_s}, u"/d"_s);
    }
    // The two records left are those of the finished operations above.
    EXPECT_EQ(manager.records().size(), 2);
    EXPECT_FALSE(manager.isBusy());

    // Cancelled while it waits for its caller.
    FileOperationManager::Reservation cancelled =
        manager.reserve(ManagedFileOperationKind::copy, {u"/s/d"_s}, u"/d"_s);
    Caller cancelledCaller;
    collect(cancelled.result(), cancelledCaller.result);
    manager.cancelOperation(recordAt(0).id);
    ASSERT_TRUE(waitUntil([&] { return cancelledCaller.resumed(); }));
    EXPECT_TRUE((*cancelledCaller.result)->wasCancelled);
    EXPECT_EQ(recordAt(0).state, State::cancelled);
    EXPECT_FALSE(cancelled.isWaiting());
    auto late = std::make_shared<JobControl>();
    cancelled.start({u"/s/d"_s}, controlledJob(late));
    // Delivers anything the late start might have posted. Without it the check below could pass
    // just because nothing had been processed yet.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(late->started);
    EXPECT_FALSE(manager.isBusy());
}

TEST_F(FileOperationManagerTest, PauseClearsTheRateAndResumeMeasuresItAfresh) {
    auto job = std::make_shared<JobControl>();
    const Caller caller = enqueue(controlledJob(job));
    // Sends a byte count and delivers it at once. The values are bytes done, bytes in total, items
    // done, items in total and the current name.
    auto report = [&](qint64 bytes) {
        job->progress({bytes, 10'000, 0, 1, u"x.txt"_s});
        QCoreApplication::sendPostedEvents();
    };
    report(0);
    scheduler.advance(500ms);
    report(1000);
    ASSERT_TRUE(recordAt(0).statistics.bytesPerSecond);
    // 1000 bytes in 500 ms make 2000 bytes per second.
    EXPECT_DOUBLE_EQ(*recordAt(0).statistics.bytesPerSecond, 2000.0);
    EXPECT_EQ(recordAt(0).progress.completedBytes, 1000);

    manager.pauseCurrentOperation();
    EXPECT_TRUE(job->token->isPaused());
    EXPECT_TRUE(recordAt(0).isPaused);
    EXPECT_FALSE(recordAt(0).statistics.bytesPerSecond);
    EXPECT_FALSE(recordAt(0).statistics.estimatedRemainingSeconds);
    // Pausing clears the current rate and the time left, but the history keeps the rate measured
    // before.
    EXPECT_EQ(recordAt(0).statistics.rateHistory.size(), 1);

    scheduler.advance(500ms);
    report(2000);
    scheduler.advance(500ms);
    report(3000);
    EXPECT_EQ(recordAt(0).progress.completedBytes, 3000);
    EXPECT_FALSE(recordAt(0).statistics.bytesPerSecond);
    // The reports of 2000 and 3000 bytes lie 500 ms apart and add a second entry to the history,
    // while the current rate stays empty as long as the record is paused.
    EXPECT_EQ(recordAt(0).statistics.rateHistory.size(), 2);

    manager.resumeCurrentOperation();
    EXPECT_FALSE(job->token->isPaused());
    EXPECT_FALSE(recordAt(0).isPaused);
    // Reports while paused already refilled the samples; a fresh pause-free span gives a rate again.
    scheduler.advance(500ms);
    report(4000);
    ASSERT_TRUE(recordAt(0).statistics.bytesPerSecond);

    // Pausing and resuming in one go throws away the samples taken so far, so the rate has to be
    // measured from the start.
    manager.pauseCurrentOperation();
    manager.resumeCurrentOperation();
    scheduler.advance(300ms);
    report(4500);
    scheduler.advance(300ms);
    report(5000);
    // The samples at 4500 and 5000 bytes are 300 ms apart, too short a span for a rate.
    EXPECT_FALSE(recordAt(0).statistics.bytesPerSecond);
    scheduler.advance(200ms);
    report(5500);
    ASSERT_TRUE(recordAt(0).statistics.bytesPerSecond);
    // The span now runs from 4500 to 5500 bytes over 300 + 200 ms: 1000 bytes in 0.5 s give 2000
    // per second.
    EXPECT_NEAR(*recordAt(0).statistics.bytesPerSecond, 2000.0, 1e-6);

    job->complete(succeeded(1));
    ASSERT_TRUE(waitUntil([&] { return caller.resumed(); }));
    // A report after the end is dropped.
    report(9000);
    // Still 5500, the last report made before the job ended.
    EXPECT_EQ(recordAt(0).progress.completedBytes, 5500);
}

TEST_F(FileOperationManagerTest, CancellingAPausedJobWakesItAndTheRecordIsNoLongerPaused) {
    // Shared with the worker's lambda, so the flag lives as long as either side needs it.
    auto blocked = std::make_shared<std::atomic<bool>>(false);
    const Caller caller =
        enqueue(FileOperationManager::blockingJob([blocked](const FileOperationCancellationTokenPtr& token,
                                                            const FileOperationManager::ProgressCallback&) {
            Batch result;
            // Spins until the pause is visible, so the wait below really blocks. The cancel check
            // keeps the loop from running for ever if a cancel comes first.
            while (!token->isPaused() && !token->isCancelled())
                std::this_thread::yield();
            blocked->store(true);
            // Blocks the worker thread while the token is paused. Cancelling has to wake it, or
            // the job would never return and its caller would never be resumed.
            result.wasCancelled = token->waitWhilePausedThenIsCancelled();
            return result;
        }));
    manager.pauseCurrentOperation();
    // Once the flag is set the worker has seen the pause, so the cancel below meets a paused job.
    ASSERT_TRUE(waitUntil([&] { return blocked->load(); }));
    EXPECT_FALSE(caller.resumed());
    manager.cancelOperation(recordAt(0).id);
    ASSERT_TRUE(waitUntil([&] { return caller.resumed(); }));
    EXPECT_TRUE((*caller.result)->wasCancelled);
    EXPECT_EQ(recordAt(0).state, State::cancelled);
    EXPECT_FALSE(recordAt(0).isPaused);
}

TEST_F(FileOperationManagerTest, ProgressFromAnotherThreadIsDeliveredAndTheLatestReportWins) {
    auto job = std::make_shared<JobControl>();
    const Caller caller = enqueue(controlledJob(job));
    // The test thread blocks here until all 1000 reports are made, so none of them can be
    // delivered in between. The callback is copied into the lambda for the worker to use.
    QtConcurrent::run([progress = job->progress] {
        for (qint64 bytes = 1; bytes <= 1000; ++bytes)
            progress({bytes, 1000, 0, 1, u"x"_s});
    }).waitForFinished();
    QSignalSpy spy(&manager, &FileOperationManager::recordsChanged);
    QCoreApplication::sendPostedEvents();
    // The thousand reports collapse into one change carrying the newest values.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(recordAt(0).progress.completedBytes, 1000);
    job->complete({});
    ASSERT_TRUE(waitUntil([&] { return caller.resumed(); }));
}

// A job reporting every item far faster than the screen refreshes: the record follows it at a bounded
// rate, never falls more than one interval behind, and its last report and end are never lost.
TEST_F(FileOperationManagerTest, ManyReportsReachTheRecordAtABoundedRateAndTheLastIsNeverLost) {
    constexpr int items = 50'000;
    auto job = std::make_shared<JobControl>();
    const Caller caller = enqueue(controlledJob(job));
    QSignalSpy spy(&manager, &FileOperationManager::recordsChanged);
    // Two seconds of work: 25 items per millisecond, posted events delivered after every report.
    for (int item = 1; item <= items; ++item) {
        job->progress({0, 0, item, items, u"file%1.txt"_s.arg(item)});
        QCoreApplication::sendPostedEvents();
        // Advances 1 ms every 25 items, so 50,000 items take 2000 ms of manual time.
        if (item % 25 == 0)
            scheduler.advance(1ms);
        // Never more than one interval (33 items' worth of milliseconds) behind the job.
        ASSERT_GE(recordAt(0).progress.completedItems, item - 25 * 34) << item;
    }
    // About 30 a second; the first report and the rounding of the timer may add one or two.
    EXPECT_LE(spy.count(), 2 * 31 + 2);
    // With 33 ms between updates, 2000 ms gives about 60 changes, inside the accepted range of 58
    // to 64.
    EXPECT_GE(spy.count(), 2 * 29);

    // The last report stays withheld until the interval ends or the job ends, whichever comes first.
    job->progress({0, 0, items, items, std::nullopt});
    QCoreApplication::sendPostedEvents();
    job->complete(succeeded(items));
    ASSERT_TRUE(waitUntil([&] { return caller.resumed(); }));
    EXPECT_EQ(recordAt(0).state, State::completed);
    EXPECT_EQ(recordAt(0).progress.completedItems, items);
    EXPECT_FALSE(recordAt(0).progress.currentItemName);
    // The timer of the withheld report does not outlive the operation's end.
    const qsizetype published = spy.count();
    scheduler.advance(1s);
    // A timer still pending for the withheld report would fire within this second and publish the
    // record once more.
    EXPECT_EQ(spy.count(), published);
}

// Pausing, resuming and cancelling apply the report still withheld first, so the record shows where the job
// was when its state changed; the end of a job applies its last report even when nothing was delivered.
TEST_F(FileOperationManagerTest, AStateChangeAppliesTheWithheldReportFirst) {
    auto job = std::make_shared<JobControl>();
    const Caller caller = enqueue(controlledJob(job));
    auto report = [&](int items) {
        job->progress({items * 100, 1000, items, 10, u"x.txt"_s});
        QCoreApplication::sendPostedEvents();
    };
    // The first report is applied at once. The clock then stands still for the whole test, so
    // later reports are withheld until a state change or the end brings them in.
    report(1);
    EXPECT_EQ(recordAt(0).progress.completedItems, 1);

    struct Step {
        const char* name;
        std::function<void()> change;
        bool paused;
    };
    const std::vector<Step> steps = {
        {"pause", [&] { manager.pauseCurrentOperation(); }, true},
        {"resume", [&] { manager.resumeCurrentOperation(); }, false},
    };
    int items = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        report(++items);
        // The new report has been delivered but not applied, so the record is still one item
        // behind.
        EXPECT_EQ(recordAt(0).progress.completedItems, items - 1);
        QList<std::pair<int, bool>> seen;
        const QMetaObject::Connection connection =
            QObject::connect(&manager, &FileOperationManager::recordsChanged,
                             [&](const QList<ManagedFileOperationRecord>& records) {
                                 seen.append({records.at(0).progress.completedItems, records.at(0).isPaused});
                             });
        step.change();
        // The handler writes to a list local to this pass of the loop, so it must be disconnected
        // before that list goes away.
        QObject::disconnect(connection);
        ASSERT_GE(seen.size(), 2);
        // The first change already has the new count but still the old pause state, and the last
        // has both. For the pause step that is (2, false), then (2, true); for resume (3, true),
        // then (3, false).
        EXPECT_EQ(seen.first(), std::make_pair(items, !step.paused));
        EXPECT_EQ(seen.last(), std::make_pair(items, step.paused));
    }

    report(++items);
    EXPECT_EQ(recordAt(0).progress.completedItems, items - 1);
    manager.cancelOperation(recordAt(0).id);
    EXPECT_EQ(recordAt(0).progress.completedItems, items);
    EXPECT_TRUE(job->token->isCancelled());

    // Reports that were never delivered before the end: the record still ends at the job's last one.
    report(++items);
    report(++items);
    Batch result = succeeded(items - 1);
    result.wasCancelled = true;
    job->complete(result);
    ASSERT_TRUE(waitUntil([&] { return caller.resumed(); }));
    EXPECT_EQ(recordAt(0).state, State::cancelled);
    // Six items were reported, so 600 bytes. The batch holds five successes, which shows that the
    // number comes from the last report and not from the result.
    EXPECT_EQ(recordAt(0).progress.completedBytes, items * 100);
}

// A job reporting from its own thread faster than the interval: the record receives a bounded number of
// reports and, once the job ends, holds the last one.
TEST_F(FileOperationManagerTest, ReportsFromAWorkerThreadEndAtTheLastOne) {
    constexpr int items = 20'000;
    const Caller caller = enqueue(FileOperationManager::blockingJob(
        [](const FileOperationCancellationTokenPtr&, const FileOperationManager::ProgressCallback& progress) {
            for (int item = 1; item <= items; ++item)
                progress({0, 0, item, items, std::nullopt});
            return succeeded(items);
        }));
    // Attached after the operation was enqueued, so what enqueuing published on the spot is not
    // counted.
    QSignalSpy spy(&manager, &FileOperationManager::recordsChanged);
    ASSERT_TRUE(waitUntil([&] { return caller.resumed(); }));
    // The manual clock stands still: the first report is applied at once, the rest wait for the end.
    EXPECT_LE(spy.count(), 3);
    EXPECT_EQ(recordAt(0).progress.completedItems, items);
    EXPECT_EQ(recordAt(0).state, State::completed);
}

// The limit removes finished records, oldest first. Unfinished ones may push the list past a
// hundred.
TEST_F(FileOperationManagerTest, RecordListKeepsAtMostAHundredFinishedRecords) {
    for (int i = 0; i < 100; ++i) {
        const Caller caller = enqueue(immediateJob(succeeded(1)));
        ASSERT_TRUE(waitUntil([&] { return caller.resumed(); }));
    }
    const QUuid oldest = manager.records().last().id;
    ASSERT_EQ(manager.records().size(), 100);
    auto job = std::make_shared<JobControl>();
    const Caller running = enqueue(controlledJob(job));
    // The new record makes 101, so the oldest finished one is dropped, which the id check below
    // confirms.
    EXPECT_EQ(manager.records().size(), 100);
    EXPECT_NE(manager.records().last().id, oldest);

    std::vector<std::shared_ptr<JobControl>> waiting;
    for (int i = 0; i < 150; ++i) {
        waiting.push_back(std::make_shared<JobControl>());
        // The returned Caller is dropped. The collecting coroutine holds its own share of the
        // result and goes on without it.
        enqueue(controlledJob(waiting.back()));
    }
    // 99 finished records made room; the unfinished ones are never removed.
    EXPECT_EQ(manager.records().size(), 151);
    EXPECT_EQ(manager.queuedCount(), 150);
    for (const ManagedFileOperationRecord& record : manager.records())
        EXPECT_FALSE(isFinished(record.state));
    job->complete({});
    // Most of these jobs have not started yet. Their results wait in the promises, so the queue
    // drains without further help.
    for (auto& control : waiting)
        control->complete({});
    ASSERT_TRUE(waitUntil([&] { return !manager.isBusy(); }));
}

TEST_F(FileOperationManagerTest, ClearingKeepsWaitingAndRunningRecordsInOrder) {
    const Caller done = enqueue(immediateJob(succeeded(1)));
    const Caller failed = enqueue(immediateJob(succeeded(0, 1)));
    ASSERT_TRUE(waitUntil([&] { return done.resumed() && failed.resumed(); }));
    auto running = std::make_shared<JobControl>();
    auto queued = std::make_shared<JobControl>();
    enqueue(controlledJob(running));
    enqueue(controlledJob(queued));
    manager.clearFinishedHistory();
    ASSERT_EQ(manager.records().size(), 2);
    // Newest first also after clearing: the queued operation was submitted after the running one.
    EXPECT_EQ(recordAt(0).state, State::queued);
    EXPECT_EQ(recordAt(1).state, State::running);
    running->complete({});
    // Finished in advance, so this job ends as soon as the queue reaches it.
    queued->complete({});
    ASSERT_TRUE(waitUntil([&] { return !manager.isBusy(); }));
}

TEST_F(FileOperationManagerTest, ProgressWindowIsWantedAfterSevenTenthsOfASecondUntilTheQueueIsIdle) {
    QSignalSpy spy(&manager, &FileOperationManager::wantsProgressWindowChanged);
    const Caller quick = enqueue(immediateJob());
    ASSERT_TRUE(waitUntil([&] { return quick.resumed(); }));
    // Well past the delay, to show that the end of the quick operation also ended its timer.
    scheduler.advance(1s);
    EXPECT_FALSE(manager.wantsProgressWindow());

    auto slow = std::make_shared<JobControl>();
    auto next = std::make_shared<JobControl>();
    const Caller first = enqueue(controlledJob(slow));
    enqueue(controlledJob(next));
    scheduler.advance(699ms);
    EXPECT_FALSE(manager.wantsProgressWindow());
    // 699 ms plus 1 ms is exactly the delay of 700 ms, counted from the start of the slow job.
    scheduler.advance(1ms);
    EXPECT_TRUE(manager.wantsProgressWindow());

    slow->complete({});
    ASSERT_TRUE(waitUntil([&] { return first.resumed(); }));
    EXPECT_TRUE(manager.wantsProgressWindow());
    // The window is already wanted, so the next operation does not need a timer of its own.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    next->complete({});
    ASSERT_TRUE(waitUntil([&] { return !manager.isBusy(); }));
    EXPECT_FALSE(manager.wantsProgressWindow());
    EXPECT_EQ(spy.count(), 3); // false (quick), true, false
}

TEST_F(FileOperationManagerTest, SourceDirectoryName) {
    EXPECT_EQ(FileOperationManager::sourceDirectoryName({u"/Users/a/Documents/x.txt"_s}), u"Documents"_s);
    // With no sources there is no directory to name, so the result is empty and not an empty
    // string.
    EXPECT_EQ(FileOperationManager::sourceDirectoryName({}), std::nullopt);
}

// Written without the fixture because the manager has to be destroyed in the middle of the test,
// while the scheduler must outlive it.
TEST(FileOperationManager, DestroyingTheManagerResumesEveryCaller) {
    ManualScheduler scheduler;
    auto manager = std::make_unique<FileOperationManager>(scheduler, scheduler);
    auto job = std::make_shared<JobControl>();
    Caller running, waiting;
    collect(manager->enqueue(ManagedFileOperationKind::move, {u"/a"_s}, u"/b"_s, controlledJob(job)),
            running.result);
    // Shares the control with the first operation. This one never starts, so the stored token
    // stays that of the running job.
    collect(manager->enqueue(ManagedFileOperationKind::move, {u"/c"_s}, u"/b"_s, controlledJob(job)),
            waiting.result);
    Caller preparing;
    FileOperationManager::Reservation reservation =
        manager->reserve(ManagedFileOperationKind::copy, {u"/e"_s}, u"/b"_s);
    collect(reservation.result(), preparing.result);
    // The running job is asked to cancel through its token, while the waiting and the reserved
    // operation are resumed with cancelled results.
    manager.reset();
    EXPECT_TRUE(job->token->isCancelled());
    ASSERT_TRUE(waitUntil([&] { return waiting.resumed() && preparing.resumed(); }));
    EXPECT_TRUE((*waiting.result)->wasCancelled);
    EXPECT_TRUE((*preparing.result)->wasCancelled);
    reservation.start({u"/e"_s}, controlledJob(job)); // the manager is gone: nothing
    // The running job outlives the manager. Its caller is resumed once the job ends and receives
    // the job's own result.
    job->complete(succeeded(1));
    ASSERT_TRUE(waitUntil([&] { return running.resumed(); }));
    EXPECT_EQ(**running.result, succeeded(1));
}

// An operation that counts items but no bytes shows neither a rate nor a time left, however long it runs.
TEST_F(FileOperationManagerTest, AnOperationThatCountsNoBytesHasNoRate) {
    auto job = std::make_shared<JobControl>();
    const Caller caller = enqueue(controlledJob(job), {u"/s/a"_s}, ManagedFileOperationKind::compress);
    // Four reports 500 ms apart, for items 0 to 3: enough time for a rate if zero bytes were taken
    // as samples.
    for (int item = 0; item < 4; ++item) {
        job->progress({0, 0, item, 10, u"a/%1.txt"_s.arg(item)});
        QCoreApplication::sendPostedEvents();
        scheduler.advance(500ms);
    }
    EXPECT_EQ(recordAt(0).progress.completedItems, 3);
    EXPECT_FALSE(recordAt(0).statistics.bytesPerSecond);
    EXPECT_FALSE(recordAt(0).statistics.estimatedRemainingSeconds);

    // Once it counts bytes, they are measured as a copy's are.
    job->progress({1000, 10'000, 4, 10, u"a/4.txt"_s});
    QCoreApplication::sendPostedEvents();
    scheduler.advance(500ms);
    job->progress({2000, 10'000, 4, 10, u"a/4.txt"_s});
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(recordAt(0).statistics.bytesPerSecond);
    // Measured from the first report with bytes: 1000 bytes in 0.5 s. Counted from the first
    // zero-byte report it would be 2000 bytes in 2.5 s, or 800 per second.
    EXPECT_DOUBLE_EQ(*recordAt(0).statistics.bytesPerSecond, 2000.0);
    job->complete(succeeded(1));
    ASSERT_TRUE(waitUntil([&] { return caller.resumed(); }));
}
