#pragma once

#include "files/DirectoryFingerprint.h"
#include "files/RemoteDirectoryRefreshPolicy.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace sorvandel {

class Clock;
class Scheduler;

// Watches a cloud or network folder by adaptive polling: a fingerprint of the folder's entries is taken
// every `interval`, or eight times as long as the last fingerprint took when that is longer, and the
// owner is told when it changes. For cloud folders a burst of early re-checks (0.4, 1, 2 and 4 s apart)
// follows the start and every requestImmediateSync(). Linux has no file presenters, so polling is the
// only source of reports.
//
// Thread: created, used and destroyed on the main thread. Fingerprints are taken on the utility pool (a
// network folder: its mount's own, see ThreadPools::forPath);
// `onChange` is called on the main thread, never after cancel(). Destroying the monitor cancels it.
class RemoteDirectoryRefreshMonitor : public QObject {
    Q_OBJECT
public:
    using Mode = RemoteDirectoryRefreshPolicy::Mode;

    // What the monitor runs on; tests replace the clock, scheduler and fingerprint.
    struct Environment {
        Scheduler* scheduler = nullptr; // default: the main-thread scheduler
        const Clock* clock = nullptr;   // measures what a fingerprint costs; default: the system clock
        QThreadPool* pool = nullptr;    // default: the utility pool
        std::function<DirectoryFingerprint(const QString& path)> fingerprint = &DirectoryFingerprint::make;
        std::vector<std::chrono::milliseconds> burstWaits{
            std::chrono::milliseconds(400), std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
            std::chrono::milliseconds(4000)};
    };

    // No monitor for Mode::none or a URL that is not a file URL; otherwise the monitor is running.
    static std::unique_ptr<RemoteDirectoryRefreshMonitor> create(const QUrl& directoryURL, Mode mode,
                                                                 std::chrono::milliseconds interval,
                                                                 std::function<void()> onChange);
    static std::unique_ptr<RemoteDirectoryRefreshMonitor> create(const QUrl& directoryURL, Mode mode,
                                                                 std::chrono::milliseconds interval,
                                                                 std::function<void()> onChange,
                                                                 Environment environment);
    ~RemoteDirectoryRefreshMonitor() override;

    // The wait before the next poll: eight times the cost of the last fingerprint, never below `interval`.
    static std::chrono::milliseconds nextWait(std::chrono::steady_clock::duration fingerprintCost,
                                              std::chrono::milliseconds interval);

    const QString& directoryPath() const { return m_path; }
    Mode mode() const { return m_mode; }
    std::chrono::milliseconds interval() const { return m_interval; }
    bool isCancelled() const { return m_cancelled; }

    // Stops polling and the burst; idempotent. No report follows.
    void cancel();
    // Starts (or restarts) the burst of early re-checks.
    void requestImmediateSync();

private:
    RemoteDirectoryRefreshMonitor(QString path, Mode mode, std::chrono::milliseconds interval,
                                  std::function<void()> onChange, Environment environment);

    struct Measured {
        DirectoryFingerprint fingerprint;
        std::chrono::steady_clock::duration cost;
    };

    // Takes a fingerprint off the main thread and hands it to `done` on the main thread, unless the
    // monitor was cancelled or destroyed meanwhile.
    void takeFingerprint(std::function<void(const Measured&)> done);
    // Stores the new fingerprint; true when it differs from a previous one.
    bool store(const DirectoryFingerprint& fingerprint);
    void schedulePoll(std::chrono::milliseconds wait);
    void poll();
    void scheduleBurstCheck(quint64 burst, std::size_t step);

    QString m_path;
    Mode m_mode;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_onChange;
    Environment m_environment;
    std::optional<DirectoryFingerprint> m_current;
    bool m_cancelled = false;
    quint64 m_burst = 0; // generation of the running burst; a new burst or cancel() ends the old one
    std::optional<quint64> m_pollTimer;
    std::optional<quint64> m_burstTimer;
};

} // namespace sorvandel
