#pragma once

#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/AppError.h"
#include "platform/Inotify.h"
#include "platform/MainThreadRelay.h"

namespace sorvandel {

// Errors of starting a folder-tree monitor, as AppError with serviceName "DirectoryTreeMonitorError".
namespace DirectoryTreeMonitorError {
enum class Case { unsupportedURL = 1, doesNotExist, notDirectory, streamCreationFailed, streamStartFailed };
QString serviceName();
AppError unsupportedURL(const QString& location);
AppError doesNotExist(const QString& path);
AppError notDirectory(const QString& path);
AppError streamCreationFailed(const QString& path);
// Also the watch limit (ENOSPC, in posixCode) reached while watching the tree.
AppError streamStartFailed(const QString& path, int code);
} // namespace DirectoryTreeMonitorError

// Watches a local folder and every folder below it on the same device (symbolic links are not followed,
// mounts below it are left out), adding folders as they appear, and tells its owner only that something
// changed. A folder on a network file system is refused as unsupported without being looked at. start()
// watches the root only; the folders below it are read and watched by a worker on the utility pool (a network
// mount's own for a folder on one, see ThreadPools::forPath), never on the caller's thread, up to
// `maximumWatches` watches (default: defaultMaximumWatches()), so that a large tree leaves inotify watches
// for the folder monitors. Past the cap the deeper folders are not watched (logged once). The first change of
// a burst is reported at once; further changes within `latency` are reported once when it has passed.
// Callbacks arrive on the shared inotify reader thread, one at a time; they must not block. cancel() may come
// from any thread, also from inside the callback; no callback follows it. Destroying the monitor cancels it.
class DirectoryTreeMonitor {
public:
    using Callback = std::function<void()>;

    static Result<std::unique_ptr<DirectoryTreeMonitor>> start(const QString& location, double latencySeconds,
                                                               Callback onChange,
                                                               Inotify& inotify = Inotify::shared(),
                                                               std::size_t maximumWatches = 0);
    // The same, with every change delivered to `onChange` on the main thread through `relay`, which the
    // owner of the changes made there. The root is looked up and watched on the calling thread, which may
    // be any (a pool thread of the folder's volume, so that a volume that stopped answering holds that
    // thread and not the window). The reader thread never waits for the main thread, and after cancel()
    // has returned on the main thread no change is delivered, also none already on its way.
    static Result<std::unique_ptr<DirectoryTreeMonitor>>
    startThrough(const QString& location, double latencySeconds, const MainThreadRelay& relay,
                 Callback onChange, Inotify& inotify = Inotify::shared(), std::size_t maximumWatches = 0);
    // 8192 watches, or a quarter of the user's inotify limit when that is lower.
    static std::size_t defaultMaximumWatches();
    ~DirectoryTreeMonitor();
    DirectoryTreeMonitor(const DirectoryTreeMonitor&) = delete;
    DirectoryTreeMonitor& operator=(const DirectoryTreeMonitor&) = delete;

    void cancel();

private:
    struct State;
    explicit DirectoryTreeMonitor(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::optional<MainThreadRelay> m_relay;
};

} // namespace sorvandel
