/*
 * Supplies real time with Qt timers, and a hand-driven clock and scheduler in one object. The real
 * side keeps one QTimer per pending action, found by id until it fires, is cancelled or is
 * destroyed. The manual side holds a steady and a wall time that advance() moves together, taking
 * due actions from a map ordered by due time.
 */
#include "Clock.h"

#include <QTimer>
#include <unordered_map>

namespace sorvandel {

namespace {

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point steadyNow() const override {
        return std::chrono::steady_clock::now();
    }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

class TimerScheduler final : public Scheduler {
public:
    Id schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override {
        const Id id = m_nextId++;
        auto* timer = new QTimer(context);
        timer->setSingleShot(true);
        m_timers.emplace(id, timer);
        QObject::connect(timer, &QTimer::timeout, context, [this, id, timer, action = std::move(action)] {
            // The entry goes first, so an action that cancels its own id finds nothing.
            // deleteLater() waits for the event loop, which keeps this lambda and its `action`
            // alive during the call.
            m_timers.erase(id);
            timer->deleteLater();
            action();
        });
        // The context owns the timer and deletes it unfired when it goes; dropping the entry here
        // keeps cancel() from using a dead pointer.
        QObject::connect(timer, &QObject::destroyed, [this, id] { m_timers.erase(id); });
        timer->start(delay);
        return id;
    }

    void cancel(Id id) override {
        const auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        QTimer* timer = it->second;
        m_timers.erase(it);
        timer->stop();
        timer->deleteLater();
    }

private:
    std::unordered_map<Id, QTimer*> m_timers;
    Id m_nextId = 1;
};

} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

Scheduler& Scheduler::mainThread() {
    static TimerScheduler scheduler;
    return scheduler;
}

ManualScheduler::ManualScheduler()
    : m_steady(std::chrono::steady_clock::time_point{} + std::chrono::hours(1))
    , m_wall(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)) {}

Scheduler::Id ManualScheduler::schedule(std::chrono::milliseconds delay, QObject* context,
                                        std::function<void()> action) {
    std::lock_guard lock(m_mutex);
    const Id id = m_nextId++;
    m_pending.emplace(m_steady + delay, Pending{context, std::move(action), id});
    return id;
}

void ManualScheduler::cancel(Id id) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->second.id == id) {
            m_pending.erase(it);
            return;
        }
    }
}

std::chrono::steady_clock::time_point ManualScheduler::steadyNow() const {
    std::lock_guard lock(m_mutex);
    return m_steady;
}

QDateTime ManualScheduler::now() const {
    std::lock_guard lock(m_mutex);
    return m_wall;
}

void ManualScheduler::advance(std::chrono::milliseconds by) {
    std::unique_lock lock(m_mutex);
    const auto target = m_steady + by;
    while (!m_pending.empty() && m_pending.begin()->first <= target) {
        auto node = m_pending.extract(m_pending.begin());
        const auto step = node.key() - m_steady;
        m_steady = node.key();
        m_wall = m_wall.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(step).count());
        Pending pending = std::move(node.mapped());
        // Unlocked so the action may schedule, cancel or read the time. On advance(100 ms), an
        // action due at 30 that schedules another 50 later gets that one run at 80, within this
        // loop; the time then ends at 100.
        lock.unlock();
        if (pending.context)
            pending.action();
        lock.lock();
    }
    m_wall =
        m_wall.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(target - m_steady).count());
    m_steady = target;
}

} // namespace sorvandel
