#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <functional>

namespace sorvandel::test {

// How long a condition that should come is waited for by default. A deadline, not a pause: it is only
// reached when the condition never comes, and the whole suite runs in parallel on loaded machines, where
// a small folder's listing under the sanitizers has taken over ten seconds.
inline constexpr int defaultDeadlineMs = 30000;

// Runs the event loop (posted events and queued calls included) until `done` holds or `timeoutMs`
// passes; returns whether it holds. Meant for ASSERT_TRUE(waitUntil(...)), so that a condition that
// never comes fails the test instead of leaving it early.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = defaultDeadlineMs) {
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
inline bool waitUntilWithoutEventLoop(const std::function<bool()>& done, int timeoutMs = defaultDeadlineMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace sorvandel::test
