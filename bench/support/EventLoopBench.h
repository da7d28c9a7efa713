#pragma once

#include "browser/BrowserModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

namespace sorvandel::bench {

// Runs the event loop until `settled()` has held for `quietMs` milliseconds in a row, as `wall` measures.
// The loop blocks between events: the caller keeps a timer running that wakes it while it waits.
template <class Settled>
void runUntilSettled(const QElapsedTimer& wall, qint64 quietMs, Settled settled) {
    qint64 settledSince = -1;
    while (true) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!settled()) {
            settledSince = -1;
            continue;
        }
        if (settledSince < 0)
            settledSince = wall.elapsed();
        if (wall.elapsed() - settledSince > quietMs)
            return;
    }
}

// Waits until `model` has finished its first load, then runs events for `setUpMs` more milliseconds, so
// that its folder's watch is set up (and a view showing it has painted) before the measured work starts.
inline void waitForFirstLoad(BrowserModel& model, int setUpMs) {
    int loads = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&model, &BrowserModel::loadFinished, [&loads](int) { ++loads; });
    while (loads < 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(counting);
    QElapsedTimer setUp;
    setUp.start();
    while (setUp.elapsed() < setUpMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace sorvandel::bench
