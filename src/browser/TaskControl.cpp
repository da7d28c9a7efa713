#include "TaskControl.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace sorvandel {

void resumeOnNextTurn(std::coroutine_handle<> handle) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

TaskControl::TaskControl(Scheduler& scheduler)
    : m_scheduler(scheduler) {}

TaskControl::~TaskControl() {
    // The body holds a reference until it ends, so neither a sleeper nor a waiter can be left here.
    Q_ASSERT(!m_sleeper && m_waiters.empty());
}

void TaskControl::cancel() {
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_token->cancel();
    if (m_sleepId) {
        m_scheduler.cancel(*m_sleepId);
        m_sleepId.reset();
        // Resumed on the next turn: the canceller may be in the middle of changing its own state.
        resumeOnNextTurn(std::exchange(m_sleeper, {}));
    }
}

void TaskControl::finish() {
    m_finished = true;
    for (const std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
        resumeOnNextTurn(waiter);
}

void TaskControl::SleepAwaiter::await_suspend(std::coroutine_handle<> handle) {
    control->m_sleeper = handle;
    std::weak_ptr<TaskControl> weak = control;
    control->m_sleepId = control->m_scheduler.schedule(delay, QCoreApplication::instance(), [weak] {
        if (const TaskHandle alive = weak.lock())
            alive->wakeSleeper();
    });
}

void TaskControl::wakeSleeper() {
    m_sleepId.reset();
    if (const std::coroutine_handle<> sleeper = std::exchange(m_sleeper, {}))
        sleeper.resume();
}

} // namespace sorvandel
