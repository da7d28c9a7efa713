#include "platform/Allocator.h"
#include "platform/AppError.h"
#include "platform/CancellationToken.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/JsonDates.h"
#include "platform/MainThread.h"
#include "platform/OutstandingCalls.h"
#include "platform/PosixErrorReason.h"
#include "platform/ThreadPools.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sorvandel;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

TEST(AppError, ErrnoMapsByKindOfAccess) {
    struct Case {
        int error;
        FileAccess access;
        ErrorDomain domain;
        int code;
    };
    const Case cases[] = {
        {ENOENT, FileAccess::Reading, ErrorDomain::Foundation, 260},
        {EACCES, FileAccess::Reading, ErrorDomain::Foundation, 257},
        {ENOENT, FileAccess::Writing, ErrorDomain::Foundation, 4},
        {EPERM, FileAccess::Writing, ErrorDomain::Foundation, 513},
        {EROFS, FileAccess::Writing, ErrorDomain::Foundation, 513},
        {ENOSPC, FileAccess::Writing, ErrorDomain::Foundation, 640},
        {EEXIST, FileAccess::Writing, ErrorDomain::Foundation, 516},
        {EIO, FileAccess::Reading, ErrorDomain::Posix, EIO},
        {ECANCELED, FileAccess::Writing, ErrorDomain::Cancelled, 3072},
    };
    for (const Case& c : cases) {
        const AppError e = AppError::fromErrno(c.error, c.access, QStringLiteral("/x/y"));
        EXPECT_EQ(e.domain, c.domain) << c.error;
        EXPECT_EQ(e.code, c.code) << c.error;
        EXPECT_FALSE(e.description.isEmpty());
    }
}

// Error texts are Japanese sentences: the errno reason inside them never falls back to the C library's
// English text, for any errno value.
TEST(PosixErrorReason, EveryReasonIsJapanese) {
    for (int error = 1; error < 140; ++error) {
        const QString reason = PosixErrorReason::text(error);
        EXPECT_FALSE(reason.isEmpty()) << error;
        const bool hasLatinLetter = std::any_of(reason.cbegin(), reason.cend(),
                                                [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
        EXPECT_FALSE(hasLatinLetter) << error << " " << reason.toStdString();
    }
    EXPECT_EQ(PosixErrorReason::text(EIO), u"入出力エラーが発生しました"_s);
    EXPECT_EQ(PosixErrorReason::text(100000), u"不明なエラー（エラー番号 100000）"_s);
    EXPECT_EQ(AppError::posix(EIO, u"/x/y"_s).description,
              u"操作を完了できませんでした。（入出力エラーが発生しました）"_s);
    EXPECT_EQ(AppError::fromErrno(ENOSPC, FileAccess::Writing, u"/x/y"_s).failureReason,
              u"ボリュームに空き領域がありません。"_s);
}

TEST(CancellationToken, CancelWakesASleeperAtOnce) {
    CancellationToken token;
    EXPECT_TRUE(token.sleepFor(1ms));
    std::thread canceller([&] { token.cancel(); });
    EXPECT_FALSE(token.sleepFor(1h));
    canceller.join();
    EXPECT_TRUE(token.isCancelled());
}

TEST(MainThread, PostReachesOnlyALivingOwner) {
    auto* alive = new QObject;
    auto* gone = new QObject;
    const OwnerGuard aliveGuard(alive), goneGuard(gone);
    int calls = 0;
    QtConcurrent::run(ThreadPools::utility(), [&] {
        aliveGuard.post([&] { ++calls; });
        goneGuard.post([&] { calls += 100; });
    }).waitForFinished();
    delete gone;
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls, 1);
    delete alive;
}

// At exit every pool, the named ones and those of components such as the image decoders, lets its
// queued work go and waits for its running work, and stays usable.
TEST(ThreadPools, JoiningDropsQueuedWorkAndWaitsForRunningWork) {
    for (QThreadPool* pool : {ThreadPools::operations(), ThreadPools::makeJoinedAtExit(1)}) {
        struct Dropped {
            std::promise<void> signal;
            ~Dropped() { signal.set_value(); }
        };
        auto dropped = std::make_shared<Dropped>();
        std::future<void> droppedSignal = dropped->signal.get_future();
        std::promise<void> started;
        std::atomic<bool> firstEnded = false;
        std::atomic<bool> secondRan = false;
        pool->start([&] {
            started.set_value();
            // Ends once the queued work behind it was dropped (bounded, so a fault fails, never hangs).
            firstEnded = droppedSignal.wait_for(20s) == std::future_status::ready;
        });
        started.get_future().wait();
        pool->start([&, dropped = std::move(dropped)] { secondRan = true; });

        ThreadPools::joinAll();
        EXPECT_TRUE(firstEnded);
        EXPECT_FALSE(secondRan);
        EXPECT_EQ(pool->activeThreadCount(), 0);
        EXPECT_EQ(QtConcurrent::run(pool, [] { return 7; }).result(), 7);
    }
}

// Parallel work runs every index exactly once and never waits for a pool whose threads are all taken:
// the calling thread does the work then.
TEST(ThreadPools, ParallelWorkRunsEachIndexOnceEvenOnABusyPool) {
    QThreadPool* const pool = ThreadPools::makeJoinedAtExit(1);
    std::promise<void> started;
    std::promise<void> release;
    pool->start([&, released = release.get_future().share()] {
        started.set_value();
        released.wait();
    });
    started.get_future().wait();
    for (const qsizetype count : {qsizetype(0), qsizetype(1), qsizetype(1000)}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        ThreadPools::forEachInParallel(pool, count, [&](qsizetype index) { ++runs[size_t(index)]; });
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& n) { return n == 1; }))
            << count;
    }
    release.set_value();
    pool->waitForDone();
}

// Faulting in a large array on several threads writes inside it only, to every page of it.
TEST(Allocator, FaultingInTouchesEveryPageOfTheRangeAndNothingElse) {
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    for (const std::size_t bytes : {page / 2, 5 * page + 3, std::size_t(9) * 1024 * 1024 + 1}) {
        std::vector<char> memory(bytes + page, 'x');
        faultInParallel(memory.data(), bytes, ThreadPools::userInitiated());
        std::size_t written = 0;
        for (std::size_t at = 0; at < bytes; at += page)
            written += memory[at] == 0 ? 1 : 0;
        EXPECT_EQ(written, (bytes + page - 1) / page) << bytes;
        EXPECT_EQ(std::count(memory.begin() + qsizetype(bytes), memory.end(), 'x'), qsizetype(page)) << bytes;
    }
    // Readying the heap takes and gives back memory of any asked size, capped, on one thread or several.
    prepareHeap(0);
    prepareHeap(std::size_t(1) << 40);
    prepareHeap(std::size_t(8) << 20, ThreadPools::userInitiated());
}

// A call that never returns (a network server that stopped answering) is not waited for past the limit:
// the work counts as abandoned, and the joins at exit no longer wait for it.
TEST(ThreadPools, ABoundedJoinAbandonsWorkThatDoesNotEnd) {
    std::promise<void> started;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    ThreadPools::utility()->start([&started, answered] {
        started.set_value();
        answered.wait_for(20s);
    });
    started.get_future().wait();
    EXPECT_FALSE(ThreadPools::workWasAbandoned());

    EXPECT_FALSE(ThreadPools::joinWithin(50ms));
    EXPECT_TRUE(ThreadPools::workWasAbandoned());
    ThreadPools::joinAll(); // returns at once
    EXPECT_EQ(ThreadPools::utility()->activeThreadCount(), 1);
    answer.set_value();
    EXPECT_TRUE(ThreadPools::utility()->waitForDone(20000));
}

namespace {

// Work that holds its thread until released, like a call on a server that stopped answering, and counts
// how many of its kind run at once.
struct HeldCalls {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int mostAtOnce = 0;
    int ended = 0;
    bool released = false;

    std::function<void()> call() {
        return [this] {
            std::unique_lock lock(mutex);
            ++running;
            mostAtOnce = std::max(mostAtOnce, running);
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            --running;
            ++ended;
            changed.notify_all();
        };
    }
    // Waits (bounded, so that a fault fails instead of hanging) until `done` holds.
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, done);
    }
    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

} // namespace

TEST(ThreadPools, WorkOnALocalPathStaysInItsPoolAndEachNetworkMountGetsItsOwn) {
    EXPECT_EQ(ThreadPools::forPath(ThreadPools::utility(), u"/"_s), ThreadPools::utility());
    EXPECT_EQ(ThreadPools::forPath(ThreadPools::icons(), u"not/absolute"_s), ThreadPools::icons());
    QThreadPool* const share = ThreadPools::forNetworkMount(ThreadPools::userInitiated(), u"/mnt/share"_s);
    EXPECT_NE(share, ThreadPools::userInitiated());
    EXPECT_EQ(ThreadPools::forNetworkMount(ThreadPools::userInitiated(), u"/mnt/share"_s), share);
    EXPECT_NE(ThreadPools::forNetworkMount(ThreadPools::userInitiated(), u"/mnt/other"_s), share);
    EXPECT_NE(ThreadPools::forNetworkMount(ThreadPools::icons(), u"/mnt/share"_s), share);
    EXPECT_EQ(share->maxThreadCount(), ThreadPools::networkMountThreads);
    EXPECT_EQ(ThreadPools::forNetworkMount(ThreadPools::operations(), u"/mnt/share"_s)->maxThreadCount(), 1);
}

// Calls held by a mount take at most its few threads; the rest wait in its queue holding none, and the
// shared pool and other mounts go on. Released, every call runs.
TEST(ThreadPools, CallsHeldByANetworkMountNeverTakeTheSharedThreads) {
    QThreadPool* const dead = ThreadPools::forNetworkMount(ThreadPools::utility(), u"/net/dead"_s);
    HeldCalls held;
    constexpr int calls = 6;
    for (int i = 0; i < calls; ++i)
        dead->start(held.call());
    ASSERT_TRUE(held.waitFor([&] { return held.running == ThreadPools::networkMountThreads; }));

    // Every thread of the shared pool is free: as many calls as it has threads run there at once.
    const int shared = ThreadPools::utility()->maxThreadCount();
    std::mutex mutex;
    std::condition_variable arrived;
    int arrivals = 0;
    std::vector<QFuture<bool>> sharedWork;
    for (int i = 0; i < shared; ++i) {
        sharedWork.push_back(QtConcurrent::run(ThreadPools::utility(), [&] {
            std::unique_lock lock(mutex);
            ++arrivals;
            arrived.notify_all();
            return arrived.wait_for(lock, 20s, [&] { return arrivals == shared; });
        }));
    }
    for (QFuture<bool>& work : sharedWork)
        EXPECT_TRUE(work.result());
    EXPECT_EQ(QtConcurrent::run(ThreadPools::forNetworkMount(ThreadPools::utility(), u"/net/alive"_s),
                                [] { return 7; })
                  .result(),
              7);

    held.release();
    EXPECT_TRUE(dead->waitForDone(20000));
    const std::lock_guard lock(held.mutex);
    EXPECT_EQ(held.ended, calls);
    EXPECT_EQ(held.mostAtOnce, ThreadPools::networkMountThreads);
}

// The quit does not wait for calls a mount holds, and drops the calls queued behind them.
TEST(ThreadPools, QuittingAbandonsHeldMountCallsAndDropsTheQueuedOnes) {
    QThreadPool* const dead = ThreadPools::forNetworkMount(ThreadPools::userInitiated(), u"/net/gone"_s);
    HeldCalls held;
    for (int i = 0; i < 4; ++i)
        dead->start(held.call());
    ASSERT_TRUE(held.waitFor([&] { return held.running == ThreadPools::networkMountThreads; }));

    EXPECT_FALSE(ThreadPools::joinWithin(50ms));
    EXPECT_TRUE(ThreadPools::workWasAbandoned());
    held.release();
    EXPECT_TRUE(dead->waitForDone(20000));
    const std::lock_guard lock(held.mutex);
    EXPECT_EQ(held.ended, ThreadPools::networkMountThreads);
}

// While a call for a key is outstanding, asking again joins it; once it has ended, the next request
// calls again. Keys stay apart.
TEST(OutstandingCalls, AskingAgainWhileACallIsOutstandingJoinsIt) {
    OutstandingCalls<int> calls;
    std::vector<std::shared_ptr<QPromise<int>>> issued;
    const auto start = [&] {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        issued.push_back(promise);
        return promise->future();
    };
    const QFuture<int> first = calls.call(u"/net/share/a"_s, start);
    const QFuture<int> again = calls.call(u"/net/share/a"_s, start);
    const QFuture<int> other = calls.call(u"/net/share/b"_s, start);
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_EQ(calls.count(), 2);

    issued[0]->addResult(4);
    issued[0]->finish();
    EXPECT_TRUE(again.isFinished());
    EXPECT_EQ(again.result(), 4);
    EXPECT_EQ(first.result(), 4);
    EXPECT_FALSE(other.isFinished());
    EXPECT_EQ(calls.count(), 1);

    const QFuture<int> later = calls.call(u"/net/share/a"_s, start);
    ASSERT_EQ(issued.size(), 3u) << "an ended call is not joined";
    EXPECT_FALSE(later.isFinished());
    for (std::size_t i = 1; i < issued.size(); ++i) {
        issued[i]->addResult(int(i));
        issued[i]->finish();
    }
    EXPECT_EQ(later.result(), 2);
    EXPECT_EQ(calls.count(), 0);
}

// Held calls on pool threads: however often the same thing is asked, one thread is held.
TEST(OutstandingCalls, RepeatedRequestsForAHeldPathHoldOneThread) {
    QThreadPool* const pool = ThreadPools::forNetworkMount(ThreadPools::utility(), u"/net/held"_s);
    OutstandingCalls<bool> calls;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool released = false;
    const auto start = [&] {
        return QtConcurrent::run(pool, [&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            return changed.wait_for(lock, 20s, [&] { return released; });
        });
    };
    std::vector<QFuture<bool>> answers;
    for (int i = 0; i < 5; ++i)
        answers.push_back(calls.call(u"/net/held/folder"_s, start));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return started == 1; }));
        released = true;
        changed.notify_all();
    }
    for (QFuture<bool>& answer : answers)
        EXPECT_TRUE(answer.result());
    EXPECT_EQ(started, 1);
}

TEST(MainThread, CoalescerRunsOncePerTurn) {
    QObject context;
    int runs = 0;
    TurnCoalescer coalescer(&context, [&] { ++runs; });
    coalescer.request();
    coalescer.request();
    EXPECT_EQ(runs, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 1);
    coalescer.request();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 2);
}

TEST(ManualScheduler, RunsDueActionsInOrderAndSkipsCancelledOrOrphaned) {
    ManualScheduler scheduler;
    QObject context;
    auto* orphan = new QObject;
    QStringList order;
    scheduler.schedule(20ms, &context, [&] { order << u"b"_s; });
    scheduler.schedule(10ms, &context, [&] { order << u"a"_s; });
    const auto cancelled = scheduler.schedule(15ms, &context, [&] { order << u"x"_s; });
    scheduler.schedule(12ms, orphan, [&] { order << u"o"_s; });
    scheduler.cancel(cancelled);
    delete orphan;
    const auto start = scheduler.steadyNow();
    scheduler.advance(15ms);
    EXPECT_EQ(order, QStringList{u"a"_s});
    scheduler.advance(5ms);
    EXPECT_EQ(order, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(scheduler.steadyNow() - start, 20ms);
}

TEST(JsonDates, ReferenceSecondsAndUuids) {
    const QDateTime date(QDate(2001, 1, 2), QTime(0, 0, 1), Qt::UTC);
    EXPECT_DOUBLE_EQ(JsonDates::toReferenceSeconds(date), 86401.0);
    EXPECT_EQ(JsonDates::fromReferenceSeconds(86401.0), date);
    const QUuid uuid = QUuid::createUuid();
    const QString text = JsonDates::uuidString(uuid);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_FALSE(text.startsWith(u'{'));
    EXPECT_EQ(JsonDates::parseUuid(text.toLower()), uuid);
    EXPECT_EQ(JsonDates::parseUuid(u"not a uuid"_s), std::nullopt);
}

TEST(DefaultsStore, TypedGettersFollowOneConversionTable) {
    InMemoryDefaultsStore store;
    QSignalSpy changed(&store, &DefaultsStore::valueChanged);
    store.set(u"b.yes"_s, u"YES"_s);
    store.set(u"b.num"_s, 2);
    store.set(u"b.list"_s, QVariantList{1});
    store.set(u"n.str"_s, u" 42 "_s);
    store.set(u"n.bad"_s, u"forty"_s);
    store.set(u"s.num"_s, 1.5);
    store.set(u"a.mixed"_s, QVariantList{u"x"_s, 1});
    EXPECT_EQ(changed.count(), 7);
    EXPECT_TRUE(store.boolValue(u"b.yes"_s));
    EXPECT_TRUE(store.boolValue(u"b.num"_s));
    EXPECT_EQ(store.optionalBool(u"b.list"_s), std::nullopt);
    EXPECT_EQ(store.integer(u"n.str"_s), 42);
    EXPECT_EQ(store.optionalInteger(u"n.bad"_s), std::nullopt);
    EXPECT_EQ(store.string(u"s.num"_s), u"1.5"_s);
    EXPECT_EQ(store.stringArray(u"a.mixed"_s), std::nullopt);
    EXPECT_EQ(store.string(u"missing"_s), std::nullopt);
}
