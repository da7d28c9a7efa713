#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/AppError.h"
#include "platform/Clock.h"

namespace sorvandel {

// The process's one inotify descriptor and its reader thread. Every folder watch of the program goes
// through it: a watch per folder (inode) is shared and reference-counted between subscribers, and
// removed from the kernel when the last subscriber leaves.
//
// Handlers run on the reader thread, one event at a time, never under the layer's lock, so they may
// subscribe and unsubscribe. They must not block (post to the main thread asynchronously): a handler
// that waits for the main thread while the main thread cancels its monitor would deadlock.
class Inotify {
public:
    // What every watch asks for: changes of the folder's entries and attributes, and the end of the
    // folder itself. IN_IGNORED, IN_UNMOUNT and IN_Q_OVERFLOW come regardless.
    static const uint32_t watchMask;

    struct Event {
        uint32_t mask = 0;
        QByteArray name; // the entry's name bytes, empty for events of the folder itself
    };
    using Handler = std::function<void(const Event&)>;
    using SubscriptionId = quint64;

    struct Subscription {
        SubscriptionId id = 0;
        int watchDescriptor = -1;
    };

    static Inotify& shared();

    // Timers read `clock` (which must outlive the layer), so tests move them with a ManualScheduler.
    explicit Inotify(Clock& clock = Clock::system());
    ~Inotify();
    Inotify(const Inotify&) = delete;
    Inotify& operator=(const Inotify&) = delete;

    // Watches the folder at `path`. Errors carry errno in `posixCode` (ENOSPC: the watch limit is
    // reached; ENOENT, ENOTDIR, EACCES…). The path is looked up without the layer's lock, so a folder
    // that does not answer holds only its own caller. While a watch is being added, watches whose last
    // subscriber left stay in the kernel (the kernel may be handing the same watch to the new subscriber);
    // they are removed when no addition is under way.
    Result<Subscription> subscribe(const QString& path, Handler handler);
    // Stops delivering to the subscription. A handler already running may still finish.
    void unsubscribe(const Subscription& subscription);

    // Runs `action` on the reader thread once `delay` has passed on the layer's clock. Actions due at the
    // same time run in the order they were added; each call re-reads the clock, so after moving a manual
    // clock a call with no delay runs every action that fell due, then its own.
    void runAfter(std::chrono::milliseconds delay, std::function<void()> action);

    // The kernel calls, replaceable so tests can make them fail.
    std::function<int(int fd, const char* path, uint32_t mask)> addWatchCall;
    std::function<int(int fd, int wd)> removeWatchCall;

    // Number of kernel watches held now, also those kept for an addition under way (for tests).
    std::size_t watchCount() const;

private:
    struct Watch {
        std::map<SubscriptionId, std::shared_ptr<const Handler>> subscribers;
    };

    Result<void> ensureStarted();
    void removeUnsubscribedWatches();
    void run();
    void dispatch(const char* buffer, ssize_t length);
    void runDueTimers();
    int pollTimeout() const;
    void wake();

    Clock& m_clock;
    mutable std::mutex m_lock;
    int m_fd = -1;
    int m_wakeFd = -1;
    bool m_stopping = false;
    std::thread m_reader;
    std::unordered_map<int, Watch> m_watches;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_timers;
    SubscriptionId m_nextId = 1;
    int m_addsInFlight = 0;                    // subscribe() calls looking a path up outside the lock
    std::unordered_set<int> m_endedDuringAdds; // watches the kernel dropped while m_addsInFlight > 0
};

} // namespace sorvandel
