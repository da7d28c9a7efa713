#include "DirectoryTreeMonitor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <vector>

#include "files/FolderServiceError.h"
#include "platform/DirectoryReader.h"
#include "platform/FileStat.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace DirectoryTreeMonitorError {

QString serviceName() {
    return u"DirectoryTreeMonitorError"_s;
}

AppError unsupportedURL(const QString& location) {
    return FolderServiceError::make(serviceName(), int(Case::unsupportedURL),
                                    u"ローカルフォルダ以外は階層監視できません: "_s, location);
}

AppError doesNotExist(const QString& path) {
    return FolderServiceError::make(serviceName(), int(Case::doesNotExist),
                                    u"階層監視するフォルダが存在しません: "_s, path);
}

AppError notDirectory(const QString& path) {
    return FolderServiceError::make(serviceName(), int(Case::notDirectory),
                                    u"フォルダではないため階層監視できません: "_s, path);
}

AppError streamCreationFailed(const QString& path) {
    return FolderServiceError::make(serviceName(), int(Case::streamCreationFailed),
                                    u"フォルダの階層監視を作成できません: "_s, path);
}

AppError streamStartFailed(const QString& path, int code) {
    return FolderServiceError::make(serviceName(), int(Case::streamStartFailed),
                                    u"フォルダの階層監視を開始できません: "_s, path, code);
}

} // namespace DirectoryTreeMonitorError

struct DirectoryTreeMonitor::State : std::enable_shared_from_this<DirectoryTreeMonitor::State> {
    Inotify* inotify = nullptr;
    std::chrono::milliseconds latency{0};
    Callback onChange;
    std::size_t maximumWatches = 0;
    dev_t device = 0; // the root's: the tree stays on it

    std::recursive_mutex delivery; // held while the owner is called and while watches change
    bool cancelled = false;
    bool inWindow = false;                     // a change was reported less than `latency` ago
    bool pending = false;                      // a change arrived inside the window
    QHash<int, Inotify::Subscription> watches; // by watch descriptor
    QHash<int, QString> folders;               // the folder of each watch descriptor
    std::vector<QString> unread;               // watched folders whose subfolders are still to be watched
    bool walking = false;                      // a worker is reading `unread`
    bool reportedCap = false;

    // Watches one folder; its errno (0 when watched or already watched). Called under `delivery`.
    int watchFolder(const QString& folder);
    // Queues watched folders for the worker and starts it when it is not running. Under `delivery`.
    void queueForWalk(const QString& folder);
    // The worker: reads the queued folders outside the lock and watches their subfolders, until the
    // queue is empty, the monitor is cancelled or the watch cap is reached.
    void walk();
    void handle(int wd, const Inotify::Event& event);
    void report();
    void windowEnded();
    void stop();
};

namespace {

// Subfolders of `folder` on the tree's device `device`, without following symbolic links; nothing when
// it cannot be read. A mount below the tree is left out: a network file system's mount point, known from
// the mount table `mounts`, is not even looked at (a server that stopped answering would hold the walk),
// and any other is told by its device.
std::vector<QString> subfolders(const QString& folder, dev_t device, const MountTable& mounts) {
    std::vector<QString> out;
    auto dir = DirectoryReader::open(folder);
    if (!dir)
        return out;
    const FileStat stat;
    while (const dirent* entry = dir->next()) {
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        const QString child = PathCodec::join(folder, PathCodec::decode(QByteArrayView(entry->d_name)));
        if (mounts.remoteMountPointContaining(child))
            continue;
        const Result<FileStatInfo> info = stat.statAt(dir->fd(), entry->d_name, false, child);
        if (info && info->isDirectory() && info->device == device)
            out.push_back(child);
    }
    return out;
}

} // namespace

std::size_t DirectoryTreeMonitor::defaultMaximumWatches() {
    // A quarter of the user's inotify watches at most, so folder monitors always find watches left.
    static const std::size_t cap = [] {
        std::size_t limit = 8192;
        if (FILE* file = std::fopen("/proc/sys/fs/inotify/max_user_watches", "r")) {
            unsigned long long value = 0;
            if (std::fscanf(file, "%llu", &value) == 1 && value > 0)
                limit = std::min<std::size_t>(limit, std::max<std::size_t>(16, value / 4));
            std::fclose(file);
        }
        return limit;
    }();
    return cap;
}

int DirectoryTreeMonitor::State::watchFolder(const QString& folder) {
    if (std::size_t(watches.size()) >= maximumWatches) {
        if (!reportedCap) {
            reportedCap = true;
            qCWarning(AppDiagnostics::browsing()).noquote()
                << "フォルダの階層監視が上限に達しました path=" << AppDiagnostics::privateValue(folder)
                << "watches=" << watches.size();
        }
        return ENOSPC;
    }
    std::weak_ptr<State> weak = weak_from_this();
    auto wdHolder = std::make_shared<int>(-1);
    const Result<Inotify::Subscription> subscription =
        inotify->subscribe(folder, [weak, wdHolder](const Inotify::Event& event) {
            if (const std::shared_ptr<State> alive = weak.lock())
                alive->handle(*wdHolder, event);
        });
    if (!subscription)
        return subscription.error().posixCode;
    *wdHolder = subscription->watchDescriptor;
    if (watches.contains(subscription->watchDescriptor)) {
        inotify->unsubscribe(*subscription); // already watched (a folder reached twice)
        return 0;
    }
    watches.insert(subscription->watchDescriptor, *subscription);
    folders.insert(subscription->watchDescriptor, folder);
    queueForWalk(folder);
    return 0;
}

void DirectoryTreeMonitor::State::queueForWalk(const QString& folder) {
    unread.push_back(folder);
    if (walking)
        return;
    walking = true;
    ThreadPools::forPath(ThreadPools::utility(), folder)->start([alive = shared_from_this()] {
        alive->walk();
    });
}

void DirectoryTreeMonitor::State::walk() {
    const MountTable mounts = MountTable::current().value_or(MountTable());
    while (true) {
        QString folder;
        {
            std::lock_guard guard(delivery);
            if (cancelled || unread.empty()) {
                unread.clear();
                walking = false;
                return;
            }
            folder = unread.back();
            unread.pop_back();
        }
        const std::vector<QString> children = subfolders(folder, device, mounts);
        for (const QString& child : children) {
            // One folder at a time under the lock, so the reader thread's events are not held up.
            std::lock_guard guard(delivery);
            if (cancelled)
                break;
            // A folder that vanished or cannot be read is not an error of the tree; the cap and the
            // system's limit end the walk, leaving the folders watched so far.
            if (watchFolder(child) == ENOSPC) {
                unread.clear();
                break;
            }
        }
    }
}

void DirectoryTreeMonitor::State::handle(int wd, const Inotify::Event& event) {
    std::lock_guard guard(delivery);
    if (cancelled)
        return;
    if (event.mask & IN_IGNORED) {
        watches.remove(wd);
        folders.remove(wd);
    } else if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) && folders.contains(wd)) {
        const QString added = PathCodec::join(folders.value(wd), PathCodec::decode(event.name));
        if (const int error = watchFolder(added);
            error != 0 && error != ENOENT && error != ENOTDIR && error != EACCES && !reportedCap) {
            qCWarning(AppDiagnostics::browsing()).noquote()
                << "フォルダの階層監視を追加できません path=" << AppDiagnostics::privateValue(added)
                << "error=" << AppDiagnostics::privateValue(QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    report();
}

void DirectoryTreeMonitor::State::report() {
    // Called under `delivery`.
    if (inWindow) {
        pending = true;
        return;
    }
    inWindow = true;
    inotify->runAfter(latency, [weak = weak_from_this()] {
        if (const std::shared_ptr<State> alive = weak.lock())
            alive->windowEnded();
    });
    onChange();
}

void DirectoryTreeMonitor::State::windowEnded() {
    std::lock_guard guard(delivery);
    inWindow = false;
    if (cancelled || !pending)
        return;
    pending = false;
    report();
}

void DirectoryTreeMonitor::State::stop() {
    QHash<int, Inotify::Subscription> toRemove;
    {
        std::lock_guard guard(delivery);
        cancelled = true;
        toRemove.swap(watches);
        folders.clear();
        unread.clear();
    }
    for (const Inotify::Subscription& subscription : std::as_const(toRemove))
        inotify->unsubscribe(subscription);
}

Result<std::unique_ptr<DirectoryTreeMonitor>> DirectoryTreeMonitor::start(const QString& location,
                                                                          double latencySeconds,
                                                                          Callback onChange, Inotify& inotify,
                                                                          std::size_t maximumWatches) {
    if (!location.startsWith(u'/'))
        return fail(DirectoryTreeMonitorError::unsupportedURL(location));
    const QString path = PathCodec::standardize(location);
    // A network folder is not watched, as a single folder is not: looking it up could hold the caller
    // for as long as its server does not answer, and the kernel does not see other machines' changes.
    if (MountTable::isOnRemoteFileSystem(path))
        return fail(DirectoryTreeMonitorError::unsupportedURL(path));
    const Result<FileStatInfo> info = FileStat().stat(path, true);
    if (!info)
        return fail(DirectoryTreeMonitorError::doesNotExist(path));
    if (!info->isDirectory())
        return fail(DirectoryTreeMonitorError::notDirectory(path));
    auto state = std::make_shared<State>();
    state->inotify = &inotify;
    state->device = info->device;
    state->latency = std::chrono::milliseconds(qint64(std::max(0.0, latencySeconds) * 1000.0));
    state->onChange = std::move(onChange);
    state->maximumWatches =
        std::max<std::size_t>(1, maximumWatches ? maximumWatches : defaultMaximumWatches());
    int error = 0;
    {
        // Only the root is watched here; its subfolders are watched by a worker.
        std::lock_guard guard(state->delivery);
        error = state->watchFolder(path);
    }
    if (error != 0) {
        state->stop();
        return fail(DirectoryTreeMonitorError::streamStartFailed(path, error));
    }
    return std::unique_ptr<DirectoryTreeMonitor>(new DirectoryTreeMonitor(std::move(state)));
}

DirectoryTreeMonitor::DirectoryTreeMonitor(std::shared_ptr<State> state)
    : m_state(std::move(state)) {}

DirectoryTreeMonitor::~DirectoryTreeMonitor() {
    cancel();
}

Result<std::unique_ptr<DirectoryTreeMonitor>>
DirectoryTreeMonitor::startThrough(const QString& location, double latencySeconds,
                                   const MainThreadRelay& relay, Callback onChange, Inotify& inotify,
                                   std::size_t maximumWatches) {
    Result<std::unique_ptr<DirectoryTreeMonitor>> monitor =
        start(location, latencySeconds, relay.relay(std::move(onChange)), inotify, maximumWatches);
    if (monitor)
        (*monitor)->m_relay = relay;
    return monitor;
}

void DirectoryTreeMonitor::cancel() {
    if (m_relay)
        m_relay->stop();
    m_state->stop();
}

} // namespace sorvandel
