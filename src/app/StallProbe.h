#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "platform/UniqueFd.h"

namespace sorvandel {

// Measures how long the main thread goes without turning its event loop. A precise timer ticks every
// few milliseconds; each tick that comes later than it should ends a stall, and every stall of at least
// reportThreshold is appended to the report file as one line "START_MS DURATION_MS", START_MS on the
// monotonic clock (the one QElapsedTimer and std::chrono::steady_clock use, so another process can place
// it on its own time line). Only a stall that ends is reported.
//
// Off unless the environment variable SORVANDEL_STALL_PROBE names the report file (created or appended
// to). A measuring aid for benchmarks and end-to-end runs. Main thread.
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

    UniqueFd m_report;
    QTimer m_timer;
    qint64 m_lastTick = 0;
};

} // namespace sorvandel
