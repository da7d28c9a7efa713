#pragma once

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace sorvandel::test {

// Runs the main loop until `task` has finished (at most the default deadline) and returns its value.
template <class T>
std::optional<T> awaitTask(QCoro::Task<T> task) {
    auto result = std::make_shared<std::optional<T>>();
    auto done = task.then([result](T value) { *result = std::move(value); });
    QDeadlineTimer deadline(defaultDeadlineMs);
    while (!result->has_value() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *result;
}

} // namespace sorvandel::test
