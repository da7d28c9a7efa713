#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "platform/UniqueFd.h"

namespace sorvandel {

// Measures how long the main thread goes without turning its event loop. A precise timer ticks every
// few milliseconds; each tick that comes later than it should ends a stall, and every stall of at least
// reportThreshold is appended to the report file as one line "START_MS DURATION_MS RUNNING_MS
// WAITING_MS": the stall runs from START_MS, when the late tick was due, for DURATION_MS, of which the main
// thread spent RUNNING_MS on a processor and WAITING_MS ready to run but waiting for one (the scheduler's
// own counts, 0 where the system does not keep them); the rest it was blocked, waiting for a call to
// return. START_MS is on the monotonic clock (the one QElapsedTimer and std::chrono::steady_clock use,
// so another process can place the stall on its own time line, beside what it did meanwhile). Only a
// stall that ends is reported, and the probe stops when the application is about to quit.
//
// Off unless the environment variable SORVANDEL_STALL_PROBE names the report file (created or appended
// to). A measuring aid for runs of the whole program. Main thread.
class StallProbe final : public QObject {
    Q_OBJECT
public:
    static constexpr int tickMilliseconds = 5;
    static constexpr qint64 reportThresholdMilliseconds = 20;

    // Starts a probe owned by `parent` when the environment asks for one; else nothing.
    static void installFromEnvironment(QObject* parent);

    StallProbe(UniqueFd report, QObject* parent);

private:
    void tick();
    // The main thread's time on a processor and waiting for one so far, in nanoseconds.
    struct SchedulerTimes {
        qint64 running = 0;
        qint64 waiting = 0;
    };
    SchedulerTimes schedulerTimes() const;

    UniqueFd m_report;
    UniqueFd m_schedulerStatistics; // the main thread's /proc/thread-self/schedstat
    QTimer m_timer;
    qint64 m_lastTick = 0;
    SchedulerTimes m_timesAtLastTick;
};

} // namespace sorvandel
