#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <functional>

namespace sorvandel::test {

// Runs the event loop (posted events and queued calls included) until `done` holds or `timeoutMs`
// passes; returns whether it holds. Meant for ASSERT_TRUE(waitUntil(...)), so that a condition that
// never comes fails the test instead of leaving it early.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The same without running the event loop, for tests that show that something happens while the main
// thread is busy elsewhere: checks `done` every few milliseconds until it holds or `timeoutMs` passes.
inline bool waitUntilWithoutEventLoop(const std::function<bool()>& done, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace sorvandel::test
