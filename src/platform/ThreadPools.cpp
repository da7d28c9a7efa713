#include "ThreadPools.h"

#include "platform/MountTable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sorvandel::ThreadPools {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<QThreadPool*> pools; // never destroyed: work may still be queued when statics go
    bool hooked = false;             // joinAll is registered with the application
    std::atomic<bool> abandoned = false;
};

Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

// Registers joinAll once, as a routine the application object runs first in its destructor, before its
// children (the shared caches) go. A pool made before the application object exists registers when the
// next pool is made after it.
void hookIntoApplication(Registry& pools) {
    if (pools.hooked)
        return;
    if (!QCoreApplication::instance())
        return;
    pools.hooked = true;
    qAddPostRoutine(&joinAll);
}

QThreadPool* makePool(int maxThreads) {
    auto* pool = new QThreadPool; // lives for the whole process, like the work it runs
    pool->setMaxThreadCount(maxThreads);
    pool->setExpiryTimeout(30000);
    Registry& pools = registry();
    const std::lock_guard lock(pools.mutex);
    pools.pools.push_back(pool);
    hookIntoApplication(pools);
    return pool;
}

} // namespace

QThreadPool* userInitiated() {
    static QThreadPool* pool = makePool(std::max(userInitiatedMinimum, QThread::idealThreadCount()));
    return pool;
}

QThreadPool* utility() {
    static QThreadPool* pool = makePool(3);
    return pool;
}

QThreadPool* icons() {
    static QThreadPool* pool = makePool(6);
    return pool;
}

QThreadPool* operations() {
    static QThreadPool* pool = makePool(1);
    return pool;
}

QThreadPool* forPath(QThreadPool* pool, const QString& path) {
    std::optional<QString> mountPoint = MountTable::remoteMountPointOf(path);
    if (!mountPoint)
        mountPoint = MountTable::userSpaceMountPointOf(path);
    return mountPoint ? forNetworkMount(pool, *mountPoint) : pool;
}

QList<PoolGroup> groupedByPool(QThreadPool* pool, const QStringList& paths) {
    QList<PoolGroup> groups;
    for (qsizetype index = 0; index < paths.size(); ++index) {
        QThreadPool* own = forPath(pool, paths[index]);
        const auto group = std::ranges::find(groups, own, &PoolGroup::pool);
        if (group != groups.end())
            group->indexes.append(index);
        else
            groups.append({own, {index}});
    }
    return groups;
}

QThreadPool* forNetworkMount(QThreadPool* pool, const QString& mountPoint) {
    static std::mutex mutex;
    static auto* pools = new std::map<std::pair<QThreadPool*, QString>, QThreadPool*>; // like the pools
    const std::lock_guard lock(mutex);
    QThreadPool*& found = (*pools)[{pool, mountPoint}];
    if (!found)
        found = makePool(std::clamp(pool->maxThreadCount(), 1, networkMountThreads));
    return found;
}

QThreadPool* makeSerial(QObject* parent) {
    auto* pool = new QThreadPool(parent);
    pool->setMaxThreadCount(1);
    return pool;
}

QThreadPool* makeJoinedAtExit(int maxThreads) {
    return makePool(maxThreads);
}

namespace {

// Drops the queued work everywhere, then waits for the running work until `deadline`. Queued work is
// dropped first everywhere, so that running work of one pool that would queue more on another finds
// nothing new started after its own end.
bool join(QDeadlineTimer deadline) {
    Registry& registered = registry();
    std::vector<QThreadPool*> pools;
    {
        const std::lock_guard lock(registered.mutex);
        pools = registered.pools;
    }
    for (QThreadPool* pool : pools)
        pool->clear();
    // Work abandoned once is not waited for again, but what was queued since is dropped all the same.
    if (registered.abandoned)
        return false;
    bool ended = true;
    for (QThreadPool* pool : pools)
        ended = pool->waitForDone(
                    deadline.isForever() ? -1 : int(std::max<qint64>(0, deadline.remainingTime()))) &&
                ended;
    if (!ended)
        registered.abandoned = true;
    return ended;
}

} // namespace

namespace {

// The shared state of one forEachInParallel call: helpers hold it, so one starting late touches only
// this.
struct ParallelRun {
    explicit ParallelRun(qsizetype count)
        : count(count) {}

    void takeIndexes(const std::function<void(qsizetype)>& work, const std::function<void()>& beforeFirst) {
        bool first = true;
        for (qsizetype index = next++; index < count; index = next++) {
            if (std::exchange(first, false) && beforeFirst)
                beforeFirst();
            work(index);
            const std::lock_guard lock(mutex);
            if (++finished == count)
                allFinished.notify_all();
        }
    }

    void waitUntilFinished() {
        std::unique_lock lock(mutex);
        allFinished.wait(lock, [this] { return finished == count; });
    }

    const qsizetype count;
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    std::condition_variable allFinished;
    qsizetype finished = 0; // guarded by mutex
};

} // namespace

void forEachInParallel(QThreadPool* pool, qsizetype count, const std::function<void(qsizetype)>& work,
                       const std::function<void()>& beforeFirst) {
    if (count <= 0)
        return;
    const auto run = std::make_shared<ParallelRun>(count);
    // The helpers' copies of the functions refer to the caller's values; they call them only for an
    // index they took, which this call waits for.
    // The work computes: no more threads than cores, though the pool may hold more for waiting work.
    const int threads = std::max(1, std::min(pool->maxThreadCount(), QThread::idealThreadCount()));
    const qsizetype helpers = std::min<qsizetype>(count, threads) - 1;
    for (qsizetype helper = 0; helper < helpers; ++helper)
        pool->start([run, work, beforeFirst] { run->takeIndexes(work, beforeFirst); });
    run->takeIndexes(work, beforeFirst);
    run->waitUntilFinished();
}

void joinAll() {
    join(QDeadlineTimer(QDeadlineTimer::Forever));
}

bool joinWithin(std::chrono::milliseconds limit) {
    return join(QDeadlineTimer(limit));
}

bool workWasAbandoned() {
    return registry().abandoned;
}

void forgetAbandonedWorkForTesting() {
    registry().abandoned = false;
}

void endAbandoningWork(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitCode);
}

} // namespace sorvandel::ThreadPools
