#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace sorvandel {

// Time as the program reads it. Services take a Clock& (default Clock::system()) so tests control time.
// Thread-safe.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point steadyNow() const = 0;
    virtual QDateTime now() const = 0; // wall-clock time, UTC

    static Clock& system();
};

// Runs an action on the main thread after a delay, unless the context object is gone by then.
// Services take a Scheduler& (default Scheduler::mainThread()) so tests never wait real time.
// schedule() is called on the main thread; the returned id cancels a pending action.
class Scheduler {
public:
    using Id = quint64;
    virtual ~Scheduler() = default;
    virtual Id schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) = 0;
    virtual void cancel(Id id) = 0;

    static Scheduler& mainThread();
};

// A clock and scheduler for tests: time moves only through advance(), which runs the actions that fall
// due in order of their due time (then of scheduling). Main thread only for scheduling and advancing.
class ManualScheduler final : public Scheduler, public Clock {
public:
    ManualScheduler();

    Id schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override;
    void cancel(Id id) override;
    std::chrono::steady_clock::time_point steadyNow() const override;
    QDateTime now() const override;

    void advance(std::chrono::milliseconds by);
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Pending {
        QPointer<QObject> context;
        std::function<void()> action;
        Id id;
    };
    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_steady;
    QDateTime m_wall;
    std::multimap<std::chrono::steady_clock::time_point, Pending> m_pending;
    Id m_nextId = 1;
};

} // namespace sorvandel
