#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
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

} // namespace sorvandel::test
