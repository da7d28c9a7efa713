#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace sorvandel::test {

// Runs the main loop until `task` has finished (at most 10 seconds) and returns its value.
template <class T>
std::optional<T> awaitTask(QCoro::Task<T> task) {
    auto result = std::make_shared<std::optional<T>>();
    auto done = task.then([result](T value) { *result = std::move(value); });
    QDeadlineTimer deadline(10000);
    while (!result->has_value() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *result;
}

} // namespace sorvandel::test
