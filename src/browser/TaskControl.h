#pragma once

#include <QObject>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CancellationToken.h"
#include "platform/Clock.h"

namespace sorvandel {

// Posts `handle.resume()` to the next turn of the main loop. Main thread.
void resumeOnNextTurn(std::coroutine_handle<> handle);

// Awaitable: "one main-loop turn". Await named awaiters only: g++ 12 destroys a temporary inside a
// co_await expression twice.
// The coroutine goes on after the blocks already queued on the main loop.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { resumeOnNextTurn(handle); }
    void await_resume() const noexcept {}
};

// The handle of one background coroutine of a model (a listing, a debounced reload, a search run): the
// owner cancels it, others await its end. Main thread only, apart from token(), which the work off the
// main thread polls.
//
// The coroutine body keeps a shared reference for its whole run (TaskFinisher) and calls finish() when it
// ends, whatever the outcome. cancel() marks the task, cancels its token and wakes a running sleep at
// once (on the next turn); the body decides what a cancellation means. Sleeps run on the injectable
// scheduler, so tests move time with ManualScheduler. Owners cancel their tasks when they are destroyed,
// so no coroutine stays suspended on a scheduler that never fires.
class TaskControl : public std::enable_shared_from_this<TaskControl> {
public:
    explicit TaskControl(Scheduler& scheduler = Scheduler::mainThread());
    ~TaskControl();
    TaskControl(const TaskControl&) = delete;
    TaskControl& operator=(const TaskControl&) = delete;

    void cancel();
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }
    // Cancelled together with the task; handed to work that runs off the main thread.
    const CancellationTokenPtr& token() const { return m_token; }

    // Marks the end of the body and resumes every coroutine awaiting finished() on the next turn.
    void finish();

    struct SleepAwaiter {
        std::shared_ptr<TaskControl> control;
        std::chrono::milliseconds delay;
        bool await_ready() const noexcept { return control->m_cancelled; }
        void await_suspend(std::coroutine_handle<> handle);
        // True when the full delay passed; false when the task was cancelled before or during the sleep.
        bool await_resume() const noexcept { return !control->m_cancelled; }
    };
    // Sleeps `delay` on the scheduler. Only the task's own body sleeps, one sleep at a time.
    SleepAwaiter sleep(std::chrono::milliseconds delay) { return {shared_from_this(), delay}; }

    struct FinishedAwaiter {
        std::shared_ptr<TaskControl> control;
        bool await_ready() const noexcept { return control->m_finished; }
        void await_suspend(std::coroutine_handle<> handle) { control->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    // Awaits the end of the body; any number of coroutines may wait.
    FinishedAwaiter finished() { return {shared_from_this()}; }

private:
    void wakeSleeper();

    Scheduler& m_scheduler;
    bool m_cancelled = false;
    bool m_finished = false;
    CancellationTokenPtr m_token = std::make_shared<CancellationToken>();
    std::optional<Scheduler::Id> m_sleepId;
    std::coroutine_handle<> m_sleeper;
    std::vector<std::coroutine_handle<>> m_waiters;
};

using TaskHandle = std::shared_ptr<TaskControl>;

// A local of a coroutine body: finishes its task when the body ends, on every path.
struct TaskFinisher {
    TaskHandle control;
    ~TaskFinisher() { control->finish(); }
};

} // namespace sorvandel
