#include "platform/ThreadPools.h"
#include "support/FixtureMountTable.h"
#include "support/QtPrinters.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

using namespace sorvandel;
using sorvandel::test::FixtureMountTable;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A test that makes a bounded join abandon work ends that work itself and then, whatever failed on the
// way, lets the joins of the tests after it wait again.
struct AbandonsWork {
    AbandonsWork() { EXPECT_FALSE(ThreadPools::workWasAbandoned()); }
    ~AbandonsWork() { ThreadPools::forgetAbandonedWorkForTesting(); }
};

} // namespace

// At exit every pool, the named ones and those of components such as the image decoders, lets its
// queued work go and waits for its running work, and stays usable.
TEST(ThreadPools, JoiningDropsQueuedWorkAndWaitsForRunningWork) {
    ASSERT_FALSE(ThreadPools::workWasAbandoned());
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

// A call that never returns (a network server that stopped answering) is not waited for past the limit:
// the work counts as abandoned, and the joins at exit no longer wait for it.
TEST(ThreadPools, ABoundedJoinAbandonsWorkThatDoesNotEnd) {
    const AbandonsWork scope;
    std::promise<void> started;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    ThreadPools::utility()->start([&started, answered] {
        started.set_value();
        answered.wait_for(20s);
    });
    started.get_future().wait();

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

// A FUSE volume's server may stop answering whatever type it gives: its work goes to its own pool, chosen
// by the path's text; a disk of the kernel's own stays in the shared pool.
TEST(ThreadPools, EachFuseVolumeGetsItsOwnPoolWhateverItsType) {
    const FixtureMountTable mounts({{u"/"_s},
                                    {u"/media/stick"_s, "fuse.exfat", "/dev/sdb1"},
                                    {u"/media/windows"_s, "fuseblk", "/dev/sdc1"},
                                    {u"/data"_s, "ext4", "/dev/sdd1"}});
    QThreadPool* const shared = ThreadPools::userInitiated();
    for (const QString& mountPoint : {u"/media/stick"_s, u"/media/windows"_s}) {
        QThreadPool* const own = ThreadPools::forPath(shared, mountPoint + u"/Photos/a.jpg"_s);
        EXPECT_NE(own, shared) << mountPoint.toStdString();
        EXPECT_EQ(own, ThreadPools::forNetworkMount(shared, mountPoint)) << mountPoint.toStdString();
        EXPECT_EQ(ThreadPools::forPath(shared, mountPoint), own) << mountPoint.toStdString();
    }
    EXPECT_EQ(ThreadPools::forPath(shared, u"/data/x"_s), shared);
    EXPECT_EQ(ThreadPools::forPath(shared, u"/media/sticker/x"_s), shared);
}

// Paths asked for at once are grouped by the pool of their volume, in the order of each group's first path.
TEST(ThreadPools, PathsGroupByTheirVolumesPool) {
    const FixtureMountTable mounts({{u"/"_s},
                                    {u"/media/stick"_s, "fuse.exfat", "/dev/sdb1"},
                                    {u"/net/share"_s, "nfs4", "server:/export"}});
    QThreadPool* const shared = ThreadPools::userInitiated();
    const QStringList paths{u"/media/stick/a"_s, u"/home/b"_s, u"/net/share/c"_s, u"/media/stick/d"_s,
                            u"/home/e"_s};
    const QList<ThreadPools::PoolGroup> groups = ThreadPools::groupedByPool(shared, paths);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].pool, ThreadPools::forNetworkMount(shared, u"/media/stick"_s));
    EXPECT_EQ(groups[0].indexes, (QList<qsizetype>{0, 3}));
    EXPECT_EQ(groups[1].pool, shared);
    EXPECT_EQ(groups[1].indexes, (QList<qsizetype>{1, 4}));
    EXPECT_EQ(groups[2].pool, ThreadPools::forNetworkMount(shared, u"/net/share"_s));
    EXPECT_EQ(groups[2].indexes, QList<qsizetype>{2});
    EXPECT_TRUE(ThreadPools::groupedByPool(shared, {}).isEmpty());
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
    const AbandonsWork scope;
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
