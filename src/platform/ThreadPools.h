#pragma once

#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

namespace sorvandel {

// The program's named pools. Process-wide, created on first use, thread-safe to obtain. They are joined
// when the application object goes away at the latest: work still queued is dropped and running work is
// waited for, so nothing runs on a pool thread while the application, its children or the process's
// static objects are destroyed.
//
// The program joins them earlier, once its event loop has quit, with a bounded wait (joinWithin with
// quitGrace): a call on a network mount that stopped answering may never return, and quitting must not
// wait for it. Work still running after the grace is abandoned; the program then ends through
// endAbandoningWork() before anything is destroyed.
namespace ThreadPools {

// Listing, recursive search, conflict scans, direct operations, folder sizes, previews: one thread per
// core, and never fewer than `userInitiatedMinimum`. The work waits on the disk more than it computes, so
// on a machine of two cores two loads that hang on one item must still leave room for the next item.
inline constexpr int userInitiatedMinimum = 4;
QThreadPool* userInitiated();
// Polling, package sizes, purges, cloud refreshes: a few threads.
QThreadPool* utility();
// Icon and thumbnail loads: at most six at once.
QThreadPool* icons();
// The one running queued file operation.
QThreadPool* operations();

// Work on a path of a network mount runs in a pool of that mount's own, never in the shared pool it was
// meant for: a server that stopped answering holds every call on its mount, and those held calls must not
// take the threads that every other folder's listings, checks and icons need. Each network mount has a pool
// per shared pool (so its icon loads do not queue its listings), of at most networkMountThreads threads;
// further work for the mount waits in that pool's queue without holding a thread anywhere. The mount
// pools are joined at exit with the others.
inline constexpr int networkMountThreads = 2;

// The pool that runs work on `path` meant for `pool`: `pool` itself unless the path lies on a network
// mount (by the mount table alone, see MountTable::remoteMountPointOf: nothing on the mount is touched,
// and on the main thread nothing on any volume) or on a FUSE mount of a local type (by its text alone,
// MountTable::userSpaceMountPointOf: its server may stop answering too), else that mount's pool for
// `pool`. For the named pools and
// makeJoinedAtExit pools, not serial queues. Thread-safe.
QThreadPool* forPath(QThreadPool* pool, const QString& path);

// The indexes of `paths` grouped by the pool that runs work on each for `pool` (forPath): one group per
// pool, the groups in the order of their first paths, each group's indexes ascending. Work asked for
// several paths at once, each group on its own pool, holds no thread of another volume's pool nor of a
// shared pool while a volume does not answer. Thread-safe.
struct PoolGroup {
    QThreadPool* pool = nullptr;
    QList<qsizetype> indexes;
};
QList<PoolGroup> groupedByPool(QThreadPool* pool, const QStringList& paths);

// The pool of the network mount at `mountPoint` for work meant for `pool`: created on first use, the same
// one afterwards. Also for work on a local volume that must not take shared threads when the volume
// stops answering (a FUSE server of a local type may): the Trash's reads of each volume's trash.
// Thread-safe.
QThreadPool* forNetworkMount(QThreadPool* pool, const QString& mountPoint);

// A serial queue: a pool of one thread, running its work in submission order.
QThreadPool* makeSerial(QObject* parent = nullptr);

// A process-wide pool of a component's own (the image decoders), joined at exit with the named pools.
QThreadPool* makeJoinedAtExit(int maxThreads);

// Hands `value` to a thread of the utility pool to be destroyed there: dropping the last reference to a
// large listing frees tens of thousands of strings, which would hold the main thread for tens of
// milliseconds. Only for plain data, which any thread may destroy. Any thread.
template <class T>
void releaseOffMainThread(T value) {
    auto held = std::make_shared<T>(std::move(value));
    utility()->start([held = std::move(held)]() mutable { held.reset(); });
}

// Runs `work(index)` for each index below `count`, taken in turn by the calling thread and by helpers
// on `pool` (one per thread of the pool beside the caller), and returns when every index has run. The
// call waits only for indexes that were taken, never for a helper that has not started, so a busy pool
// (even one whose every thread waits in such a call) slows the work but never stalls it; a helper that
// starts after every index was taken finds nothing left and runs nothing. `beforeFirst`, where given,
// runs on each thread once, before the first index that thread takes. Any thread.
void forEachInParallel(QThreadPool* pool, qsizetype count, const std::function<void(qsizetype)>& work,
                       const std::function<void()>& beforeFirst = {});

// Drops the queued work of every pool above and waits until their running work has ended and their
// threads have exited. The pools stay usable afterwards. Main thread; never from a pool's own work.
void joinAll();

// How long the quit of the event loop waits for running work before abandoning it.
inline constexpr std::chrono::milliseconds quitGrace{1500};

// Like joinAll, but waits at most `limit` in all. True when every pool ended its work in time; false
// marks the work as abandoned (workWasAbandoned), and later joins at exit still drop the queued work but
// no longer wait for the running work.
bool joinWithin(std::chrono::milliseconds limit);

// Work was still running when a bounded join gave up on it.
bool workWasAbandoned();

// Tests that abandon work: once that work has ended, the joins wait for running work again, as in a
// process that never abandoned any. Main thread.
void forgetAbandonedWorkForTesting();

// Ends the process with `exitCode` without running destructors, after flushing the standard streams:
// abandoned work may still use the objects that a normal exit would destroy. Stored values are written
// at once when set, so nothing is lost. Never returns.
[[noreturn]] void endAbandoningWork(int exitCode);

} // namespace ThreadPools

} // namespace sorvandel
