#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>
#include <utility>

namespace sorvandel {

// Hands the result of `future` to `deliver` on the main thread while `owner` lives, nothing once it is
// gone; at once when the future has ended already. The wait holds no thread. Main thread.
template <class T, class Deliver>
void deliverWhileAlive(QFuture<T> future, QObject* owner, Deliver deliver) {
    QCoro::Task<> task = [](QFuture<T> awaited, QPointer<QObject> alive, Deliver then) -> QCoro::Task<> {
        T value = co_await awaited;
        if (alive)
            then(std::move(value));
    }(std::move(future), QPointer<QObject>(owner), std::move(deliver));
    Q_UNUSED(task);
}

} // namespace sorvandel
