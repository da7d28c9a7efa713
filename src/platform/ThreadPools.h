#pragma once

#include <QThreadPool>

namespace sorvandel {

// The program's named pools. Process-wide, created on first use, thread-safe to obtain. They are joined
// when the application object goes away (at the latest) or when the event loop quits, whichever comes
// first: work still queued is dropped and running work is waited for, so nothing runs on a pool thread
// while the application, its children or the process's static objects are destroyed.
namespace ThreadPools {

// Listing, recursive search, conflict scans, direct operations, folder sizes: one thread per core.
QThreadPool* userInitiated();
// Polling, package sizes, purges, cloud refreshes: a few threads.
QThreadPool* utility();
// Icon and thumbnail loads: at most six at once.
QThreadPool* icons();
// The one running queued file operation.
QThreadPool* operations();

// A serial queue: a pool of one thread, running its work in submission order.
QThreadPool* makeSerial(QObject* parent = nullptr);

// A process-wide pool of a component's own (the image decoders), joined at exit with the named pools.
QThreadPool* makeJoinedAtExit(int maxThreads);

// Drops the queued work of every pool above and waits until their running work has ended and their
// threads have exited. The pools stay usable afterwards. Main thread; never from a pool's own work.
void joinAll();

} // namespace ThreadPools

} // namespace sorvandel
