/*
 * Detects changes in a folder by comparing each new fingerprint with the last one stored. Two
 * chains share that stored value: the steady poll, which schedules its next round only once a
 * result has arrived, and the short burst, which steps through a list of waits. Either one stores
 * what it finds and reports a difference, so the other does not report the same change again.
 */
#include "RemoteDirectoryRefreshMonitor.h"

#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "preferences/AppDiagnostics.h"

#include <QThreadPool>
#include <algorithm>

namespace sorvandel {

using namespace std::chrono;

std::unique_ptr<RemoteDirectoryRefreshMonitor>
RemoteDirectoryRefreshMonitor::create(const QUrl& directoryURL, Mode mode, milliseconds interval,
                                      std::function<void()> onChange) {
    return create(directoryURL, mode, interval, std::move(onChange), Environment());
}

std::unique_ptr<RemoteDirectoryRefreshMonitor>
RemoteDirectoryRefreshMonitor::create(const QUrl& directoryURL, Mode mode, milliseconds interval,
                                      std::function<void()> onChange, Environment environment) {
    if (mode == Mode::none || !directoryURL.isLocalFile())
        return nullptr;
    const auto path = PathCodec::pathFromFileUrl(directoryURL.toString(QUrl::FullyEncoded));
    if (!path)
        return nullptr;
    std::unique_ptr<RemoteDirectoryRefreshMonitor> monitor(new RemoteDirectoryRefreshMonitor(
        *path, mode, interval, std::move(onChange), std::move(environment)));
    // This baseline starts the poll chain and reports nothing. A raw pointer is enough here,
    // because takeFingerprint() checks that the monitor still exists before it runs the callback.
    monitor->takeFingerprint([monitor = monitor.get()](const Measured& measured) {
        monitor->store(measured.fingerprint);
        monitor->schedulePoll(monitor->m_interval);
    });
    if (mode == Mode::cloud)
        monitor->requestImmediateSync();
    return monitor;
}

RemoteDirectoryRefreshMonitor::RemoteDirectoryRefreshMonitor(QString path, Mode mode, milliseconds interval,
                                                             std::function<void()> onChange,
                                                             Environment environment)
    : m_path(std::move(path))
    , m_mode(mode)
    , m_interval(interval)
    , m_onChange(std::move(onChange))
    , m_environment(std::move(environment)) {
    if (!m_environment.scheduler)
        m_environment.scheduler = &Scheduler::mainThread();
    if (!m_environment.clock)
        m_environment.clock = &Clock::system();
    if (!m_environment.pool)
        m_environment.pool = ThreadPools::utility();
    qCDebug(AppDiagnostics::browsing())
        << "remote refresh monitor started path=" << AppDiagnostics::privateValue(m_path);
}

RemoteDirectoryRefreshMonitor::~RemoteDirectoryRefreshMonitor() {
    cancel();
}

milliseconds RemoteDirectoryRefreshMonitor::nextWait(steady_clock::duration fingerprintCost,
                                                     milliseconds interval) {
    // With an interval of 2000 ms, a fingerprint of 100 ms gives 800 ms and the interval wins; one
    // of 300 ms gives 2400 ms, so polling spends at most about a ninth of its time reading a slow
    // folder.
    return std::max(interval, ceil<milliseconds>(fingerprintCost * 8));
}

void RemoteDirectoryRefreshMonitor::cancel() {
    if (m_cancelled)
        return;
    m_cancelled = true;
    ++m_burst;
    for (auto* timer : {&m_pollTimer, &m_burstTimer}) {
        if (*timer)
            m_environment.scheduler->cancel(**timer);
        timer->reset();
    }
    m_onChange = nullptr;
}

void RemoteDirectoryRefreshMonitor::takeFingerprint(std::function<void(const Measured&)> done) {
    OwnerGuard guard(this);
    // The task carries copies of the path and the fingerprint function, so it reads no member
    // while the main thread may be destroying the monitor. Cancellation is tested on delivery,
    // which also drops a result already under way.
    ThreadPools::forPath(m_environment.pool, m_path)
        ->start([guard, done = std::move(done), path = m_path, clock = m_environment.clock,
                 fingerprint = m_environment.fingerprint, alive = QPointer(this)]() mutable {
            const auto start = clock->steadyNow();
            Measured measured{fingerprint(path), {}};
            measured.cost = clock->steadyNow() - start;
            guard.post([alive, done = std::move(done), measured] {
                if (alive && !alive->m_cancelled)
                    done(measured);
            });
        });
}

bool RemoteDirectoryRefreshMonitor::store(const DirectoryFingerprint& fingerprint) {
    // The first fingerprint has nothing to differ from and so counts as unchanged.
    const bool changed = m_current && *m_current != fingerprint;
    m_current = fingerprint;
    return changed;
}

void RemoteDirectoryRefreshMonitor::schedulePoll(milliseconds wait) {
    m_pollTimer = m_environment.scheduler->schedule(wait, this, [this] {
        m_pollTimer.reset();
        poll();
    });
}

void RemoteDirectoryRefreshMonitor::poll() {
    takeFingerprint([this](const Measured& measured) {
        const bool changed = store(measured.fingerprint);
        // Scheduled before the owner is told, so that a cancel() made during the report finds this
        // timer; set afterwards, it would still fire on a cancelled monitor.
        schedulePoll(nextWait(measured.cost, m_interval));
        if (changed && m_onChange)
            m_onChange();
    });
}

void RemoteDirectoryRefreshMonitor::requestImmediateSync() {
    if (m_cancelled)
        return;
    if (m_burstTimer)
        m_environment.scheduler->cancel(*m_burstTimer);
    m_burstTimer.reset();
    // Raising the generation disowns a fingerprint still being taken, which cancelling the timer
    // cannot stop.
    scheduleBurstCheck(++m_burst, 0);
}

void RemoteDirectoryRefreshMonitor::scheduleBurstCheck(quint64 burst, std::size_t step) {
    // With the default waits the checks start about 0.4, 1.4, 3.4 and 7.4 s after the request,
    // plus the time the fingerprints take; after that only the poll goes on.
    if (step >= m_environment.burstWaits.size())
        return;
    m_burstTimer =
        m_environment.scheduler->schedule(m_environment.burstWaits.at(step), this, [this, burst, step] {
            m_burstTimer.reset();
            takeFingerprint([this, burst, step](const Measured& measured) {
                // A stale result is dropped before store(), so a change it saw is left for a later
                // check to report.
                if (burst != m_burst)
                    return;
                if (store(measured.fingerprint)) {
                    if (m_onChange)
                        m_onChange();
                    return;
                }
                scheduleBurstCheck(burst, step + 1);
            });
        });
}

} // namespace sorvandel
