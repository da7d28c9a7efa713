/*
 * Turns inotify events into notices that a folder changed or can no longer be watched. Every start
 * ends in startRaw(), which checks the location, subscribes, and ties the callback to a state
 * shared with the monitor. The main-thread starts wrap the callback in two parts: one on the
 * reader thread, which posts a change only when none is waiting, and one run through the relay,
 * which ends that wait and calls the owner. handle() and cancel() take the same lock, so no event
 * gets through once cancel() has marked the state.
 */
#include "DirectoryMonitor.h"

#include <QSet>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/inotify.h>

#include "files/FolderServiceError.h"
#include "platform/FileStat.h"
#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace DirectoryMonitorError {

QString serviceName() {
    return u"DirectoryMonitorError"_s;
}

AppError unsupportedURL(const QString& location) {
    return FolderServiceError::make(serviceName(), int(Case::unsupportedURL),
                                    u"ローカルフォルダ以外は監視できません: "_s, location);
}

AppError doesNotExist(const QString& path) {
    return FolderServiceError::make(serviceName(), int(Case::doesNotExist),
                                    u"監視するフォルダが存在しません: "_s, path);
}

AppError notDirectory(const QString& path) {
    return FolderServiceError::make(serviceName(), int(Case::notDirectory),
                                    u"フォルダではないため監視できません: "_s, path);
}

AppError openFailed(const QString& path, int code) {
    return FolderServiceError::make(serviceName(), int(Case::openFailed),
                                    u"フォルダの監視を開始できません: "_s, path, code, true);
}

} // namespace DirectoryMonitorError

namespace {

// Events after which the watch has ended or the path no longer leads to the watched folder.
constexpr uint32_t endOfFolder = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

Result<std::unique_ptr<DirectoryMonitor>> DirectoryMonitor::start(const QString& location, Callback onEvent,
                                                                  Inotify& inotify) {
    return startRaw(
        location,
        [onEvent = std::move(onEvent)](DirectoryMonitorEvent event, const QByteArray&) { onEvent(event); },
        inotify);
}

Result<std::unique_ptr<DirectoryMonitor>> DirectoryMonitor::startRaw(const QString& location,
                                                                     RawCallback onEvent, Inotify& inotify) {
    // Only absolute paths pass; a relative path or a URL with a scheme is refused before the disk
    // is touched.
    if (!location.startsWith(u'/'))
        return fail(DirectoryMonitorError::unsupportedURL(location));
    const Result<FileStatInfo> info = FileStat().stat(location, true);
    if (!info) {
        const int code = info.error().posixCode;
        return fail(code == ENOENT ? DirectoryMonitorError::doesNotExist(location)
                                   : DirectoryMonitorError::openFailed(location, code));
    }
    if (!info->isDirectory())
        return fail(DirectoryMonitorError::notDirectory(location));
    // The callback must be in place before subscribing, since an event can arrive on the reader
    // thread before subscribe() returns.
    auto state = std::make_shared<State>();
    state->onEvent = std::move(onEvent);
    // The weak pointer lets an event that arrives after the monitor is gone do nothing. While one
    // is handled, the locked pointer keeps the state alive, even if the callback destroys the
    // monitor.
    const Result<Inotify::Subscription> subscription =
        inotify.subscribe(location, [weak = std::weak_ptr<State>(state)](const Inotify::Event& event) {
            if (const std::shared_ptr<State> alive = weak.lock())
                handle(*alive, event);
        });
    // The folder can vanish or be replaced after the check above, so the same causes are told
    // apart again here.
    if (!subscription) {
        const int code = subscription.error().posixCode;
        if (code == ENOENT)
            return fail(DirectoryMonitorError::doesNotExist(location));
        if (code == ENOTDIR)
            return fail(DirectoryMonitorError::notDirectory(location));
        return fail(DirectoryMonitorError::openFailed(location, code));
    }
    return std::unique_ptr<DirectoryMonitor>(new DirectoryMonitor(inotify, std::move(state), *subscription));
}

DirectoryMonitor::DirectoryMonitor(Inotify& inotify, std::shared_ptr<State> state,
                                   Inotify::Subscription subscription)
    : m_inotify(inotify)
    , m_state(std::move(state))
    , m_subscription(subscription) {}

DirectoryMonitor::~DirectoryMonitor() {
    cancel();
}

Result<std::unique_ptr<DirectoryMonitor>> DirectoryMonitor::startOnMainThread(const QString& location,
                                                                              QObject* owner,
                                                                              Callback onEvent,
                                                                              Inotify& inotify) {
    MainThreadRelay relay(owner);
    // Shared by both closures below, which outlive this function and run on different threads.
    auto changeWaiting = std::make_shared<std::atomic<bool>>(false);
    // Cleared before the callback runs, so a change seen while it runs posts a delivery of its own.
    const Callback delivered =
        relay.relay(Callback([changeWaiting, onEvent = std::move(onEvent)](DirectoryMonitorEvent event) {
            if (event == DirectoryMonitorEvent::changed)
                changeWaiting->store(false);
            onEvent(event);
        }));
    Callback coalescing = [changeWaiting, delivered](DirectoryMonitorEvent event) {
        // exchange() returns the earlier value: of three changes before the main thread gets to
        // run, the first posts and the other two are dropped, so the owner is called once. An
        // invalidation never looks at the flag and is not dropped.
        if (event == DirectoryMonitorEvent::changed && changeWaiting->exchange(true))
            return;
        delivered(event);
    };
    Result<std::unique_ptr<DirectoryMonitor>> monitor = start(location, std::move(coalescing), inotify);
    // The monitor holds the relay so that cancel() can stop it.
    if (monitor)
        (*monitor)->m_relay = relay;
    return monitor;
}

namespace {

// The names gathered on the reader thread for the one delivery waiting.
struct PendingNames {
    // Guards all the fields below, which the reader thread fills and the delivery empties.
    std::mutex lock;
    bool waiting = false; // a delivery is posted and has not run yet
    bool unknown = false; // a change without a name, or too many names, since the last delivery
    QSet<QString> names;
};

} // namespace

Result<std::unique_ptr<DirectoryMonitor>>
DirectoryMonitor::startOnMainThreadWithNames(const QString& location, QObject* owner, NamedCallback onEvent,
                                             Inotify& inotify) {
    return startWithNamesThrough(location, MainThreadRelay(owner), std::move(onEvent), inotify);
}

Result<std::unique_ptr<DirectoryMonitor>>
DirectoryMonitor::startWithNamesThrough(const QString& location, const MainThreadRelay& relay,
                                        NamedCallback onEvent, Inotify& inotify) {
    auto pending = std::make_shared<PendingNames>();
    // Takes the gathered names before the callback runs, so a change seen while it runs posts a
    // delivery of its own.
    const Callback delivered =
        relay.relay(Callback([pending, onEvent = std::move(onEvent)](DirectoryMonitorEvent event) {
            if (event != DirectoryMonitorEvent::changed) {
                onEvent(event, std::nullopt);
                return;
            }
            // Stays empty when the names are not known; the receiver must then assume that
            // anything in the folder may have changed.
            std::optional<QStringList> names;
            {
                // Clearing the flag and taking the names must be one locked step. A name added
                // after the names were taken but before the flag was cleared would post no
                // delivery and wait for the next change.
                std::lock_guard guard(pending->lock);
                pending->waiting = false;
                if (!std::exchange(pending->unknown, false))
                    names = QStringList(pending->names.begin(), pending->names.end());
                pending->names.clear();
            }
            // Called without the lock, so a slow receiver does not hold up the reader thread.
            onEvent(event, std::move(names));
        }));
    RawCallback gathering = [pending, delivered](DirectoryMonitorEvent event, const QByteArray& name) {
        if (event != DirectoryMonitorEvent::changed) {
            delivered(event);
            return;
        }
        {
            std::lock_guard guard(pending->lock);
            // Once unknown, the set stays empty until the next delivery, as a partial list would
            // pass for a complete one.
            if (name.isEmpty() || pending->unknown) {
                pending->unknown = true;
                pending->names.clear();
            } else {
                pending->names.insert(PathCodec::decode(QByteArrayView(name)));
                // Exactly maxNamesPerDelivery names are still handed on; one more turns the whole
                // delivery into unknown.
                if (pending->names.size() > maxNamesPerDelivery) {
                    pending->unknown = true;
                    pending->names.clear();
                }
            }
            if (std::exchange(pending->waiting, true))
                return;
        }
        // The lock is released by now. The relayed callback takes the same mutex, which one thread
        // cannot lock twice.
        delivered(event);
    };
    Result<std::unique_ptr<DirectoryMonitor>> monitor = startRaw(location, std::move(gathering), inotify);
    if (monitor)
        (*monitor)->m_relay = relay;
    return monitor;
}

// May be called repeatedly, and the destructor calls it too. A caller on another thread must not
// hold a lock that the running callback needs, or both wait forever.
void DirectoryMonitor::cancel() {
    if (m_relay)
        m_relay->stop();
    {
        // Waits for a callback running on the reader thread; inside the callback the lock is ours.
        std::lock_guard guard(m_state->delivery);
        m_state->cancelled = true;
    }
    // The exchange lets only the first call unsubscribe.
    if (!m_unsubscribed.exchange(true))
        m_inotify.unsubscribe(m_subscription);
}

// Holds the lock during the callback, which is what makes cancel() wait for it.
void DirectoryMonitor::handle(State& state, const Inotify::Event& event) {
    std::lock_guard guard(state.delivery);
    if (state.cancelled)
        return;
    // An event about an entry carries that entry's name, so only a nameless one can concern the
    // folder itself.
    if (event.name.isEmpty() && (event.mask & endOfFolder)) {
        // Set first so that the notice comes once and last: a deleted folder sends IN_DELETE_SELF
        // and then IN_IGNORED, and the second stops at the check above.
        state.cancelled = true;
        state.onEvent(DirectoryMonitorEvent::invalidated, {});
        return;
    }
    // Lost events (IN_Q_OVERFLOW) and the folder's own changes come without a name: not known.
    state.onEvent(DirectoryMonitorEvent::changed, (event.mask & IN_Q_OVERFLOW) ? QByteArray() : event.name);
}

} // namespace sorvandel
