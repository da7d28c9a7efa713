#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/AppError.h"
#include "platform/Inotify.h"
#include "platform/MainThreadRelay.h"

namespace sorvandel {

enum class DirectoryMonitorEvent {
    changed,     // something inside the folder, or one of its attributes, changed
    invalidated, // the folder was deleted, moved or unmounted; the monitor has stopped itself
};

// Errors of starting a folder monitor, as AppError with serviceName "DirectoryMonitorError".
namespace DirectoryMonitorError {
enum class Case { unsupportedURL = 1, doesNotExist, notDirectory, openFailed };
QString serviceName();
AppError unsupportedURL(const QString& location);
AppError doesNotExist(const QString& path);
AppError notDirectory(const QString& path);
// The system's error text for `code` in parentheses; ENOSPC is the watch limit.
AppError openFailed(const QString& path, int code);
} // namespace DirectoryMonitorError

// Watches one local folder through the shared inotify reader. Callbacks arrive on the reader thread,
// one at a time; the owner moves to the main thread itself and must not block in the callback.
// cancel() may come from any thread, also from inside the callback: it returns after a running callback
// has finished, and no callback follows. Destroying the monitor cancels it.
class DirectoryMonitor {
public:
    using Callback = std::function<void(DirectoryMonitorEvent)>;
    // A "changed" event with the names of the entries that changed (created, removed, renamed from or
    // to, written, attributes), or nullopt when they are not known: events were lost (queue overflow),
    // the folder's own attributes changed, or more than maxNamesPerDelivery entries changed. An
    // "invalidated" event carries nullopt.
    using NamedCallback = std::function<void(DirectoryMonitorEvent, std::optional<QStringList> names)>;

    // Past this many names in one delivery the names are dropped: relisting the folder is cheaper than
    // reading that many entries one by one and patching the listing with them.
    static constexpr qsizetype maxNamesPerDelivery = 512;

    // Starts watching `location` (an absolute path, as given). Running on success.
    static Result<std::unique_ptr<DirectoryMonitor>> start(const QString& location, Callback onEvent,
                                                           Inotify& inotify = Inotify::shared());
    // The same, with the events delivered to `onEvent` on the main thread by queued calls, while `owner`
    // lives. A "changed" event is posted only while none is waiting to be delivered (a burst of changes,
    // such as a copy writing thousands of files, becomes one call; the event carries nothing, so nothing
    // is lost: every change seen before a delivery runs is covered by it); "invalidated" is always
    // posted. Call on the main thread. The reader thread never waits for the main thread, and after
    // cancel() has returned there no event is delivered, also none already on its way.
    static Result<std::unique_ptr<DirectoryMonitor>> startOnMainThread(const QString& location,
                                                                       QObject* owner, Callback onEvent,
                                                                       Inotify& inotify = Inotify::shared());
    // The same, with the names of the changed entries: the names seen since the previous delivery are
    // gathered (each once, in no particular order) and handed over by the one delivery waiting, so a
    // burst still becomes one call and no name seen before a delivery runs is missing from it.
    static Result<std::unique_ptr<DirectoryMonitor>>
    startOnMainThreadWithNames(const QString& location, QObject* owner, NamedCallback onEvent,
                               Inotify& inotify = Inotify::shared());
    // The same through `relay`, which the owner of the events made on the main thread: the folder is
    // looked up and watched on the calling thread, which may be any (a pool thread of the folder's
    // volume, so that a volume that stopped answering holds that thread and not the window).
    static Result<std::unique_ptr<DirectoryMonitor>>
    startWithNamesThrough(const QString& location, const MainThreadRelay& relay, NamedCallback onEvent,
                          Inotify& inotify = Inotify::shared());
    ~DirectoryMonitor();
    DirectoryMonitor(const DirectoryMonitor&) = delete;
    DirectoryMonitor& operator=(const DirectoryMonitor&) = delete;

    void cancel();

private:
    // What the reader thread hands on: the event and the entry's name bytes (empty: not known).
    using RawCallback = std::function<void(DirectoryMonitorEvent, const QByteArray& name)>;
    struct State {
        std::recursive_mutex delivery;
        bool cancelled = false;
        RawCallback onEvent;
    };

    static Result<std::unique_ptr<DirectoryMonitor>> startRaw(const QString& location, RawCallback onEvent,
                                                              Inotify& inotify);
    DirectoryMonitor(Inotify& inotify, std::shared_ptr<State> state, Inotify::Subscription subscription);
    static void handle(State& state, const Inotify::Event& event);

    Inotify& m_inotify;
    std::shared_ptr<State> m_state;
    Inotify::Subscription m_subscription;
    std::atomic<bool> m_unsubscribed{false};
    std::optional<MainThreadRelay> m_relay;
};

} // namespace sorvandel
