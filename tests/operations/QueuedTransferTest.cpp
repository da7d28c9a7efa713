// Queued copies and moves on real folders: the queue runs the executor on the operations thread, and
// pause, resume and cancel reach the running copy between its chunks.
#include <QDir>
#include <QFileInfo>
#include <future>
#include <gtest/gtest.h>

#include "operations/FileOperationManager.h"
#include "operations/ManagedFileOperationExecutor.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <qcoro/qcorotask.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

using Batch = FileOperationBatchResult;

// Both parameters are taken by value, so the coroutine's frame owns them while it is suspended,
// after enqueueTransfer has returned. The slot stays empty until the batch is finished, which is
// what the tests poll for.
QCoro::Task<> collectBatch(QCoro::Task<Batch> task, std::shared_ptr<std::optional<Batch>> out) {
    *out = co_await std::move(task);
}

// Holds the copy at its first chunk until the test lets it go, so the test can act at that point.
struct ChunkGate {
    // The copying side sets this one and the test waits for it; `release` goes the other way.
    std::promise<void> reached;
    std::promise<void> release;
    // A promise can be set only once and a second set_value throws, so exchange(false) lets just
    // one report through the gate.
    std::atomic<bool> armed{true};
};

class QueuedTransferTest : public TempHomeTest {
protected:
    // Declared before the manager because members are initialised in declaration order and the
    // manager is built from it.
    ManualScheduler scheduler;
    FileOperationManager manager{scheduler, scheduler};
    ManagedFileOperationExecutor executor;

    // Queues one transfer and returns at once with a shared slot for its result. Without a gate
    // the transfer runs through unheld.
    std::shared_ptr<std::optional<Batch>> enqueueTransfer(const QString& source, const QString& destination,
                                                          FileTransferOperation operation,
                                                          std::shared_ptr<ChunkGate> gate = {}) {
        auto out = std::make_shared<std::optional<Batch>>();
        auto body = [executor = executor, source, destination, operation,
                     gate](const FileOperationCancellationTokenPtr& token,
                           const FileOperationManager::ProgressCallback& progress) {
            return executor.transfer({source}, destination, operation, FileConflictResolutionPlan(), token,
                                     [&](const FileOperationExecutionProgress& report) {
                                         // The manager gets the report before the gate holds the
                                         // copy, so the progress of that chunk does not depend on
                                         // the release.
                                         progress(report);
                                         // Only a report strictly between nothing and everything
                                         // counts, so the copy is held with work still to do. The
                                         // exchange stands last: a report that fails the earlier
                                         // checks leaves the gate armed.
                                         if (gate && report.completedBytes > 0 &&
                                             report.completedBytes < report.totalBytes &&
                                             gate->armed.exchange(false)) {
                                             gate->reached.set_value();
                                             gate->release.get_future().wait();
                                         }
                                     });
        };
        const auto kind = operation == FileTransferOperation::copy ? ManagedFileOperationKind::copy
                                                                   : ManagedFileOperationKind::move;
        collectBatch(manager.enqueue(kind, {source}, destination, FileOperationManager::blockingJob(body)),
                     out);
        return out;
    }
};

} // namespace

TEST_F(QueuedTransferTest, PausedCopyHoldsTheQueueUntilResumedAndEachCallerGetsItsResult) {
    // 10 * 1024 * 1024 is 10485760 bytes. The gate needs a report with only part of them copied,
    // so the file must not be copied in a single step.
    home.write(u"src/big"_s, QByteArray(10 * 1024 * 1024, 'q'));
    home.write(u"src/small.txt"_s, "small");
    home.create({u"dst/"_s});
    auto gate = std::make_shared<ChunkGate>();
    // get_future may be called only once per promise, so the future is kept here and polled below.
    auto reached = gate->reached.get_future();
    auto first =
        enqueueTransfer(home.path(u"src/big"_s), home.path(u"dst"_s), FileTransferOperation::copy, gate);
    auto second =
        enqueueTransfer(home.path(u"src/small.txt"_s), home.path(u"dst"_s), FileTransferOperation::move);

    ASSERT_TRUE(
        waitUntil([&] { return reached.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // The pause is set while the gate still holds the copy. Released first, the copy could run to
    // its end before the pause arrived.
    manager.pauseCurrentOperation();
    gate->release.set_value();
    // The copy now waits before its next chunk; the move behind it has not started.
    ASSERT_TRUE(waitUntil([&] { return manager.activeRecord()->progress.completedBytes > 0; }));
    EXPECT_TRUE(manager.activeRecord()->isPaused);
    // Two operations were queued, but the running one is not counted, which leaves 1.
    EXPECT_EQ(manager.queuedCount(), 1);
    EXPECT_TRUE(home.exists(u"src/small.txt"_s));
    EXPECT_FALSE(first->has_value());

    manager.resumeCurrentOperation();
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_EQ((*first)->succeededURLs, QStringList{home.path(u"dst/big"_s)});
    EXPECT_EQ(QFileInfo(home.path(u"dst/big"_s)).size(), 10 * 1024 * 1024);
    EXPECT_EQ((*second)->succeededURLs, QStringList{home.path(u"dst/small.txt"_s)});
    EXPECT_EQ(home.read(u"dst/small.txt"_s), "small");
    // An ASSERT, because the lines below index both records and must not run on a shorter list.
    ASSERT_EQ(manager.records().size(), 2);
    EXPECT_EQ(manager.records().at(0).summary, u"1項目を完了しました"_s);
    EXPECT_EQ(manager.records().at(1).state, ManagedFileOperationState::completed);
    EXPECT_FALSE(manager.isBusy());
}

TEST_F(QueuedTransferTest, CancellingARunningCopyRemovesItsPartialAndReportsTheSourceSkipped) {
    home.write(u"src/big"_s, QByteArray(10 * 1024 * 1024, 'c'));
    home.create({u"dst/"_s});
    auto gate = std::make_shared<ChunkGate>();
    auto reached = gate->reached.get_future();
    auto result =
        enqueueTransfer(home.path(u"src/big"_s), home.path(u"dst"_s), FileTransferOperation::copy, gate);
    ASSERT_TRUE(
        waitUntil([&] { return reached.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    manager.pauseCurrentOperation();
    // The cancel reaches an operation that is already paused, so it has to end the pause as well;
    // nothing here calls resume.
    manager.cancelOperation(manager.activeRecord()->id);
    gate->release.set_value();

    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_TRUE((*result)->wasCancelled);
    // An unfinished source is listed as skipped, which is also how remainingSourceURLs() comes to
    // return it.
    EXPECT_EQ((*result)->skippedURLs, QStringList{home.path(u"src/big"_s)});
    EXPECT_EQ(manager.records().at(0).state, ManagedFileOperationState::cancelled);
    EXPECT_EQ(manager.records().at(0).summary, u"キャンセルしました"_s);
    // The record was paused when it was cancelled, so finishing has to clear the flag.
    EXPECT_FALSE(manager.records().at(0).isPaused);
    // Hidden entries are included because a partial copy left under a hidden name would otherwise
    // go unnoticed, while "." and ".." are left out because they would make every folder look
    // filled.
    EXPECT_TRUE(QDir(home.path(u"dst"_s)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(home.exists(u"src/big"_s));
}
