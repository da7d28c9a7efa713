#pragma once

#include <QThreadPool>

namespace sorvandel {

// The program's named pools. Process-wide, created on first use, thread-safe to obtain.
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

} // namespace ThreadPools

} // namespace sorvandel
