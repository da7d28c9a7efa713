/*
 * Delivers folder change events and timed actions on one reader thread. subscribe() and runAfter()
 * start the descriptors and the thread on first use; run() then sleeps in poll() until an inotify
 * event, a wake-up or the next timer, hands events to dispatch() and runs what is due. m_lock
 * guards the watches and timers but is released around path lookups, handlers and actions.
 * m_addsInFlight and m_endedDuringAdds account for watches that end during such a lookup.
 */
#include "Inotify.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

#include "platform/PathCodec.h"

namespace sorvandel {

// IN_ONLYDIR makes adding a plain file fail instead of watching it; IN_EXCL_UNLINK stops events
// from entries that were unlinked but are still open.
const uint32_t Inotify::watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

Inotify& Inotify::shared() {
    static Inotify instance;
    return instance;
}

Inotify::Inotify(Clock& clock)
    : addWatchCall(
          [](int fd, const char* path, uint32_t mask) { return ::inotify_add_watch(fd, path, mask); })
    , removeWatchCall([](int fd, int wd) { return ::inotify_rm_watch(fd, wd); })
    , m_clock(clock) {}

Inotify::~Inotify() {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    if (m_reader.joinable()) {
        // The reader may be asleep in poll() without a timeout, so it must be woken to see
        // m_stopping. The lock is already released, since run() needs it to leave, and the
        // descriptors are closed only after the join because the reader uses them.
        wake();
        m_reader.join();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

Result<void> Inotify::ensureStarted() {
    // Called under m_lock.
    if (m_fd >= 0)
        return {};
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return fail(AppError::posix(errno, {}));
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        // close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(AppError::posix(error, {}));
    }
    // Set before the thread starts, because run() reads both descriptors without the lock.
    m_fd = fd;
    m_wakeFd = wakeFd;
    m_reader = std::thread([this] { run(); });
    return {};
}

Result<Inotify::Subscription> Inotify::subscribe(const QString& path, Handler handler) {
    int fd = -1;
    {
        std::lock_guard guard(m_lock);
        if (Result<void> started = ensureStarted(); !started)
            return fail(started.error());
        fd = m_fd;
        ++m_addsInFlight;
    }
    // The path is looked up outside the lock: on a folder whose file system stopped answering the call
    // may wait for a long time, and every other watch of the program, on any thread, takes the lock.
    const int wd = addWatchCall(fd, PathCodec::encode(path).constData(), watchMask);
    const int error = errno;
    std::lock_guard guard(m_lock);
    --m_addsInFlight;
    Result<Subscription> result = fail(AppError::posix(error, path));
    if (wd >= 0 && m_endedDuringAdds.contains(wd)) {
        // The folder went away (or was unmounted) before its watch could be recorded.
        result = fail(AppError::posix(ENOENT, path));
    } else if (wd >= 0) {
        const SubscriptionId id = m_nextId++;
        // The kernel returns the same descriptor for a folder already watched, so a second
        // subscriber joins the existing entry.
        m_watches[wd].subscribers.emplace(id, std::make_shared<const Handler>(std::move(handler)));
        result = Subscription{id, wd};
    }
    if (m_addsInFlight == 0) {
        m_endedDuringAdds.clear();
        removeUnsubscribedWatches();
    }
    return result;
}

void Inotify::unsubscribe(const Subscription& subscription) {
    std::lock_guard guard(m_lock);
    const auto it = m_watches.find(subscription.watchDescriptor);
    // The entry is already gone if the kernel ended the watch and dispatch() erased it.
    if (it == m_watches.end())
        return;
    it->second.subscribers.erase(subscription.id);
    // While a path is being added the entry stays without subscribers; subscribe() clears it
    // later.
    if (it->second.subscribers.empty() && m_addsInFlight == 0) {
        removeWatchCall(m_fd, it->first);
        m_watches.erase(it);
    }
}

void Inotify::removeUnsubscribedWatches() {
    // Called under m_lock with no watch being added.
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second.subscribers.empty()) {
            removeWatchCall(m_fd, it->first);
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

void Inotify::runAfter(std::chrono::milliseconds delay, std::function<void()> action) {
    {
        std::lock_guard guard(m_lock);
        if (!ensureStarted())
            return;
        m_timers.emplace(m_clock.steadyNow() + delay, std::move(action));
    }
    // The reader may be sleeping towards a later timer or with none; waking it makes it work out
    // its timeout again.
    wake();
}

std::size_t Inotify::watchCount() const {
    std::lock_guard guard(m_lock);
    return m_watches.size();
}

void Inotify::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

int Inotify::pollTimeout() const {
    // Called under m_lock.
    if (m_timers.empty())
        return -1;
    // Rounding up turns 0.4 ms into 1; rounding down would give 0 and make run() spin until the
    // timer is due. An overdue timer gives 0.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(m_timers.begin()->first - m_clock.steadyNow());
    return int(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
}

void Inotify::runDueTimers() {
    while (true) {
        std::function<void()> action;
        {
            std::lock_guard guard(m_lock);
            if (m_timers.empty() || m_timers.begin()->first > m_clock.steadyNow())
                return;
            action = std::move(m_timers.begin()->second);
            m_timers.erase(m_timers.begin());
        }
        // Run without the lock, so the action may itself call runAfter() or subscribe().
        action();
    }
}

void Inotify::run() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
        int timeout = 0;
        {
            std::lock_guard guard(m_lock);
            if (m_stopping)
                return;
            timeout = pollTimeout();
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        // After a signal, revents is still 0 from the initializer, so only the timers are looked
        // at.
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            uint64_t value = 0;
            // Reading resets the counter; otherwise the next poll() would return at once.
            [[maybe_unused]] const ssize_t drained = ::read(m_wakeFd, &value, sizeof value);
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length > 0)
                dispatch(buffer, length);
        }
        runDueTimers();
    }
}

void Inotify::dispatch(const char* buffer, ssize_t length) {
    for (ssize_t offset = 0; offset < length;) {
        const auto* raw = reinterpret_cast<const inotify_event*>(buffer + offset);
        // len counts the name with its padding, so a 16-byte header with a 16-byte name field
        // moves offset by 32. The name itself ends at its first zero byte.
        offset += ssize_t(sizeof(inotify_event) + raw->len);
        Event event{raw->mask, raw->len ? QByteArray(raw->name) : QByteArray()};
        // Shared pointers keep the handlers alive for the calls below, even if one of them
        // unsubscribes another.
        std::vector<std::shared_ptr<const Handler>> handlers;
        {
            std::lock_guard guard(m_lock);
            if (raw->mask & IN_Q_OVERFLOW) {
                // Events were lost: every subscriber is told that something changed.
                for (const auto& [wd, watch] : m_watches) {
                    for (const auto& [id, handler] : watch.subscribers)
                        handlers.push_back(handler);
                }
            } else if (const auto it = m_watches.find(raw->wd); it != m_watches.end()) {
                for (const auto& [id, handler] : it->second.subscribers)
                    handlers.push_back(handler);
                // The kernel dropped the watch (folder gone or unmounted): so do we.
                if (raw->mask & IN_IGNORED)
                    m_watches.erase(it);
            }
            // This may be the watch that a running subscribe() was just given and has not recorded
            // yet.
            if ((raw->mask & IN_IGNORED) && m_addsInFlight > 0)
                m_endedDuringAdds.insert(raw->wd);
        }
        for (const auto& handler : handlers)
            (*handler)(event);
    }
}

} // namespace sorvandel
