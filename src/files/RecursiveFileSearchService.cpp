#include "RecursiveFileSearchService.h"

#include "files/DirectoryService.h"
#include "files/FileProviderLocationPolicy.h"
#include "operations/WorkNames.h"
#include "platform/Clock.h"
#include "platform/DirectoryReader.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

#include <QDir>
#include <QPromise>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvandel {

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace {

const QString kErrorName = u"RecursiveFileSearchServiceError"_s;
constexpr milliseconds kReportInterval(150);
constexpr qsizetype kReportBatch = 32;

AppError serviceError(RecursiveFileSearchServiceError kind, const QString& text, const QString& path) {
    return AppError::service(kErrorName, int(kind), text, path);
}

// Case-insensitive containment of the query in a name, with composed and decomposed forms equal.
// Names and queries of plain ASCII take a byte-level path; everything else is compared as NFC text.
class NameMatcher {
public:
    explicit NameMatcher(const QString& query)
        : m_query(query.normalized(QString::NormalizationForm_C))
        , m_ascii(isAscii(m_query)) {
        if (m_ascii) {
            for (const QChar c : m_query)
                m_lowerAscii.append(char(lower(char(c.unicode()))));
        }
    }

    bool matches(const char* name, std::size_t length) const {
        if (m_query.isEmpty())
            return true;
        if (m_ascii && isAscii(name, length))
            return containsAscii(name, length);
        const QString text = PathCodec::decode(QByteArrayView(name, qsizetype(length)));
        return text.normalized(QString::NormalizationForm_C).contains(m_query, Qt::CaseInsensitive);
    }

private:
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
    static bool isAscii(const QString& text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    }
    static bool isAscii(const char* bytes, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            if (static_cast<unsigned char>(bytes[i]) >= 0x80)
                return false;
        }
        return true;
    }
    bool containsAscii(const char* name, std::size_t length) const {
        const auto needle = std::size_t(m_lowerAscii.size());
        if (needle > length)
            return false;
        const char first = m_lowerAscii.front();
        for (std::size_t i = 0; i + needle <= length; ++i) {
            if (lower(name[i]) != first)
                continue;
            std::size_t j = 1;
            while (j < needle && lower(name[i + j]) == m_lowerAscii[qsizetype(j)])
                ++j;
            if (j == needle)
                return true;
        }
        return false;
    }

    QString m_query;
    bool m_ascii;
    QByteArray m_lowerAscii;
};

bool hasPackageExtension(const char* name) {
    return FileItemReader::isPackageName(PathCodec::decode(QByteArrayView(name)));
}

} // namespace

const RecursiveFileSearchResult& RecursiveFileSearchResult::empty() {
    static const RecursiveFileSearchResult result;
    return result;
}

namespace RecursiveFileSearchErrors {

AppError unsupportedURL(const QUrl& url) {
    return serviceError(RecursiveFileSearchServiceError::unsupportedURL,
                        u"ローカルフォルダ以外は検索できません: "_s + url.toString(QUrl::FullyEncoded),
                        url.toString(QUrl::FullyEncoded));
}

AppError doesNotExist(const QString& path) {
    return serviceError(RecursiveFileSearchServiceError::doesNotExist,
                        u"検索するフォルダが存在しません: "_s + path, path);
}

AppError notDirectory(const QString& path) {
    return serviceError(RecursiveFileSearchServiceError::notDirectory,
                        u"フォルダではないため検索できません: "_s + path, path);
}

AppError invalidMaximumResults(qint64 maximumResults) {
    return serviceError(RecursiveFileSearchServiceError::invalidMaximumResults,
                        u"最大結果数には0以上を指定してください: "_s + QString::number(maximumResults), {});
}

} // namespace RecursiveFileSearchErrors

// The hits of one search, shared by its walks (one per network mount it reaches besides the first), with
// the limit and the throttled progress reports. Thread-safe; `progress` is called under the lock, so
// reports never overlap and never go back in number.
class RecursiveFileSearchService::Hits {
public:
    Hits(int maximum, const Progress& progress, const Clock& clock)
        : m_maximum(maximum)
        , m_progress(progress)
        , m_clock(clock)
        , m_lastReport(clock.steadyNow()) {
        m_items.reserve(std::clamp(maximum, 0, 256));
    }

    // The limit was reached and one more hit found: every walk stops.
    bool isTruncated() const { return m_truncated.load(std::memory_order_acquire); }

    // Takes one hit; false when the limit was already reached, which truncates the search.
    bool add(FileItem item) {
        const std::lock_guard lock(m_mutex);
        if (m_items.size() >= m_maximum) {
            m_truncated.store(true, std::memory_order_release);
            return false;
        }
        m_items.append(std::move(item));
        if (m_items.size() - m_reportedCount >= kReportBatch)
            reportLocked();
        return true;
    }

    void countError() {
        const std::lock_guard lock(m_mutex);
        ++m_errorCount;
    }

    // Reports the new hits once the report interval has passed.
    void reportByTime() {
        const std::lock_guard lock(m_mutex);
        if (m_items.size() > m_reportedCount && m_clock.steadyNow() - m_lastReport >= kReportInterval)
            reportLocked();
    }

    // Reports the new hits at once: a walk ended while others may still take long.
    void reportNew() {
        const std::lock_guard lock(m_mutex);
        if (m_items.size() > m_reportedCount)
            reportLocked();
    }

    RecursiveFileSearchResult result() const {
        const std::lock_guard lock(m_mutex);
        return {m_items, isTruncated(), m_errorCount};
    }

private:
    void reportLocked() {
        if (m_progress)
            m_progress(RecursiveFileSearchResult{m_items, false, m_errorCount});
        m_lastReport = m_clock.steadyNow();
        m_reportedCount = m_items.size();
    }

    const int m_maximum;
    const Progress& m_progress;
    const Clock& m_clock;
    mutable std::mutex m_mutex;
    QList<FileItem> m_items;
    int m_errorCount = 0;
    steady_clock::time_point m_lastReport;
    qsizetype m_reportedCount = 0;
    std::atomic<bool> m_truncated{false};
};

// One breadth-first walk, on one thread, over the part of the tree that lies on one file system: a
// network mount it reaches is handed to `mountReached` and never looked at here, so a server that stopped
// answering holds only the walk of its own mount.
class RecursiveFileSearchService::Walk {
public:
    // A network mount point the walk reached, and whether its name is a hit.
    using MountReached = std::function<void(const QByteArray& mountPoint, bool isHit)>;

    Walk(const RecursiveFileSearchService& service, Hits& hits, const NameMatcher& matcher,
         bool includingHidden, const CancellationToken& token, const QList<QByteArray>& networkMounts,
         const MountReached& mountReached)
        : m_service(service)
        , m_hits(hits)
        , m_matcher(matcher)
        , m_includingHidden(includingHidden)
        , m_token(token)
        , m_networkMounts(networkMounts)
        , m_mountReached(mountReached) {}

    // Walks the tree below `root`, which is itself a hit when `rootIsHit`. The only error is the
    // cancellation.
    Result<void> run(const QByteArray& root, bool rootIsHit) {
        if (rootIsHit) {
            Result<FileItem> item = m_service.reader.read(PathCodec::decode(root));
            if (!item)
                m_hits.countError();
            else if (!m_hits.add(std::move(*item)))
                return {};
        }
        m_queue.push_back(root);
        for (std::size_t index = 0; index < m_queue.size() && !m_hits.isTruncated(); ++index) {
            if (m_token.isCancelled())
                return fail(AppError::cancelled());
            // A copy: listing the folder appends to the queue, which may move its elements.
            const QByteArray folder = m_queue[index];
            if (auto listed = listFolder(folder); !listed)
                return listed;
        }
        if (m_token.isCancelled())
            return fail(AppError::cancelled());
        return {};
    }

private:
    // Lists one folder and takes its hits.
    Result<void> listFolder(const QByteArray& folder) {
        auto opened = openWithRetry(folder);
        if (!opened)
            return fail(opened.error());
        if (*opened < 0) {
            m_hits.countError();
            return {};
        }
        auto dir = DirectoryReader::adopt(*opened);
        if (!dir) {
            m_hits.countError();
            return {};
        }
        Entries entries{dir->fd(), folder, folder + (folder.endsWith('/') ? "" : "/"), {}, {}};
        entries.mountNames = networkMountNamesIn(entries.prefix);
        // The engine's work names go by the listing's rule, which looks at all of them at once: they are
        // taken after the rest, those the listing shows (an item nobody recorded making) and no others.
        std::vector<QByteArray> workNames;
        for (;;) {
            if (m_token.isCancelled())
                return fail(AppError::cancelled());
            if (m_hits.isTruncated())
                return {};
            const dirent* entry = dir->next();
            if (!entry)
                break;
            const char* name = entry->d_name;
            if (name[0] == '.' && !m_includingHidden)
                continue;
            if (WorkNames::isWorkItemName(QByteArrayView(name))) {
                if (m_includingHidden)
                    workNames.emplace_back(name);
                continue;
            }
            if (!take(entries, name, entry->d_type))
                return {};
        }
        if (dir->error() != 0)
            m_hits.countError();
        if (workNames.empty())
            return {};
        const QSet<QByteArray> shown = DirectoryService::shownWorkFiles(PathCodec::decode(folder), workNames);
        for (const QByteArray& name : workNames) {
            if (m_token.isCancelled())
                return fail(AppError::cancelled());
            if (shown.contains(name) && !take(entries, name.constData(), DT_UNKNOWN))
                return {};
        }
        return {};
    }

    // One folder being listed.
    struct Entries {
        int fd;
        QByteArray folder;
        QByteArray prefix; // the folder, "/"-terminated
        QList<QByteArray> mountNames;
        std::optional<QString> folderPath; // decoded only when the folder has a hit
    };

    // Takes one entry of the folder: queues it when it is a folder to enter, adds it when it is a hit.
    // False when no more hits are taken.
    bool take(Entries& entries, const char* name, unsigned char type) {
        const bool isHit = m_matcher.matches(name, std::strlen(name));
        if (!entries.mountNames.isEmpty() && entries.mountNames.contains(QByteArrayView(name))) {
            m_mountReached(entries.prefix + QByteArray(name), isHit);
            return true;
        }
        if (isEnterableFolder(entries.fd, name, type))
            m_queue.push_back(entries.prefix + QByteArray(name));
        m_hits.reportByTime();
        if (!isHit)
            return true;
        if (!entries.folderPath)
            entries.folderPath = PathCodec::decode(entries.folder);
        Result<FileItem> item = m_service.reader.readAt(entries.fd, *entries.folderPath, name);
        if (!item) {
            m_hits.countError();
            return true;
        }
        return m_hits.add(std::move(*item));
    }

    // The names of the network mounts right inside the folder `prefix` ("/"-terminated).
    QList<QByteArray> networkMountNamesIn(const QByteArray& prefix) const {
        QList<QByteArray> names;
        for (const QByteArray& mountPoint : m_networkMounts) {
            if (mountPoint.size() > prefix.size() && mountPoint.startsWith(prefix) &&
                mountPoint.indexOf('/', prefix.size()) < 0)
                names.append(mountPoint.sliced(prefix.size()));
        }
        return names;
    }

    // A folder to walk into: a real folder (not a symbolic link), not a package, not entered before.
    bool isEnterableFolder(int fd, const char* name, unsigned char type) {
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
            type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
        return type == DT_DIR && !hasPackageExtension(name);
    }

    // An open descriptor, -errno when the folder cannot be listed, or the cancellation error.
    Result<int> openWithRetry(const QByteArray& folder) {
        int fd = m_service.openDirectory(folder);
        if (fd >= 0 || !m_service.isCloudFolder(PathCodec::decode(folder)))
            return enterOnce(fd);
        for (const milliseconds delay : m_service.cloudRetryDelays) {
            if (!m_token.sleepFor(delay) || m_token.isCancelled())
                return fail(AppError::cancelled());
            fd = m_service.openDirectory(folder);
            if (fd >= 0)
                break;
        }
        return enterOnce(fd);
    }

    // Refuses a folder already entered under another path (a bind mount of an ancestor would loop).
    int enterOnce(int fd) {
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0)
            return fd;
        if (!m_entered.insert({info.st_dev, info.st_ino}).second) {
            ::close(fd);
            return -ELOOP;
        }
        return fd;
    }

    const RecursiveFileSearchService& m_service;
    Hits& m_hits;
    const NameMatcher& m_matcher;
    bool m_includingHidden;
    const CancellationToken& m_token;
    const QList<QByteArray>& m_networkMounts;
    const MountReached& m_mountReached;
    std::vector<QByteArray> m_queue;
    std::set<std::pair<dev_t, ino_t>> m_entered;
};

namespace {

// The mount points of the network file systems, as native paths, for the walks of one search.
QList<QByteArray> networkMountPoints() {
    QList<QByteArray> mountPoints;
    for (const QString& mountPoint : MountTable::remoteMountPoints())
        mountPoints.append(PathCodec::encode(mountPoint));
    return mountPoints;
}

} // namespace

// One search started by search(): its first walk on the pool of the root, and one walk for each network
// mount reached, on that mount's own pool. The search ends when every walk has ended, when the limit is
// reached, or at once when its token is cancelled: a walk held by a server that stopped answering then
// ends whenever the server lets it, and a walk still waiting for a thread of its mount's pool no longer
// keeps the search alive. Owned by its walks; any thread.
class RecursiveFileSearchService::Run : public std::enable_shared_from_this<Run> {
public:
    Run(const RecursiveFileSearchService& service, const QUrl& in, const QString& query,
        bool includingHiddenItems, int maximumResults, Progress progress, CancellationTokenPtr token)
        : m_service(service)
        , m_in(in)
        , m_matcher(query)
        , m_includingHidden(includingHiddenItems)
        , m_maximum(maximumResults)
        , m_progress(std::move(progress))
        , m_token(std::move(token))
        , m_hits(maximumResults, m_progress, *service.clock)
        , m_networkMounts(networkMountPoints()) {
        m_promise.start();
    }

    QFuture<Result<RecursiveFileSearchResult>> future() { return m_promise.future(); }

    void start(QThreadPool* pool) {
        m_token->whenCancelled([weak = weak_from_this()] {
            if (const std::shared_ptr<Run> run = weak.lock())
                run->finish(fail(AppError::cancelled()));
        });
        pool->start([self = shared_from_this()] { self->begin(); });
    }

private:
    // Holds the search for a walk waiting in a mount's pool, until the search ends.
    class Waiting {
    public:
        explicit Waiting(std::shared_ptr<Run> run)
            : m_run(std::move(run)) {}
        std::shared_ptr<Run> take() {
            const std::lock_guard lock(m_mutex);
            return std::exchange(m_run, nullptr);
        }

    private:
        std::mutex m_mutex;
        std::shared_ptr<Run> m_run;
    };

    void begin() {
        Result<std::optional<QString>> root = m_service.rootToWalk(m_in, m_maximum, *m_token);
        if (!root) {
            finish(fail(root.error()));
            return;
        }
        if (!*root) {
            finish(RecursiveFileSearchResult::empty());
            return;
        }
        walk(PathCodec::encode(**root), false);
    }

    void walk(const QByteArray& root, bool rootIsHit) {
        const Walk::MountReached reached = [this](const QByteArray& mountPoint, bool isHit) {
            reachMount(mountPoint, isHit);
        };
        const Result<void> walked =
            Walk(m_service, m_hits, m_matcher, m_includingHidden, *m_token, m_networkMounts, reached)
                .run(root, rootIsHit);
        walkEnded(walked);
    }

    void reachMount(const QByteArray& mountPoint, bool isHit) {
        auto waiting = std::make_shared<Waiting>(shared_from_this());
        {
            const std::lock_guard lock(m_mutex);
            if (m_finished)
                return;
            ++m_walks;
            m_waiting.push_back(waiting);
        }
        ThreadPools::forNetworkMount(ThreadPools::userInitiated(), PathCodec::decode(mountPoint))
            ->start([waiting, mountPoint, isHit] {
                if (const std::shared_ptr<Run> run = waiting->take())
                    run->walk(mountPoint, isHit);
            });
    }

    void walkEnded(const Result<void>& walked) {
        if (!walked || m_token->isCancelled()) {
            finish(fail(AppError::cancelled()));
            return;
        }
        int left = 0;
        {
            const std::lock_guard lock(m_mutex);
            left = --m_walks;
        }
        if (left == 0 || m_hits.isTruncated())
            finish(m_hits.result());
        else
            m_hits.reportNew();
    }

    void finish(Result<RecursiveFileSearchResult> result) {
        std::vector<std::weak_ptr<Waiting>> waiting;
        {
            const std::lock_guard lock(m_mutex);
            if (m_finished)
                return;
            m_finished = true;
            waiting.swap(m_waiting);
        }
        for (const std::weak_ptr<Waiting>& entry : waiting) {
            if (const std::shared_ptr<Waiting> held = entry.lock())
                held->take();
        }
        m_promise.addResult(std::move(result));
        m_promise.finish();
    }

    // A copy, so the walks may outlive the service that started them.
    const RecursiveFileSearchService m_service;
    const QUrl m_in;
    const NameMatcher m_matcher;
    const bool m_includingHidden;
    const int m_maximum;
    const Progress m_progress;
    const CancellationTokenPtr m_token;
    Hits m_hits;
    const QList<QByteArray> m_networkMounts;
    QPromise<Result<RecursiveFileSearchResult>> m_promise;
    std::mutex m_mutex;
    int m_walks = 1; // guarded by m_mutex, as are the two below
    bool m_finished = false;
    std::vector<std::weak_ptr<Waiting>> m_waiting;
};

RecursiveFileSearchService::RecursiveFileSearchService()
    : openDirectory([](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    })
    , isCloudFolder([](const QString& path) {
        return FileProviderLocationPolicy::isCloudProviderMount(path, QDir::homePath());
    })
    , clock(&Clock::system()) {}

QFuture<Result<RecursiveFileSearchResult>>
RecursiveFileSearchService::search(const QUrl& in, const QString& query, bool includingHiddenItems,
                                   int maximumResults, Progress progress, CancellationTokenPtr token) {
    if (!token)
        token = std::make_shared<CancellationToken>();
    if (token->isCancelled())
        return QtFuture::makeReadyFuture(Result<RecursiveFileSearchResult>(fail(AppError::cancelled())));
    const std::optional<QString> root =
        in.isLocalFile() ? PathCodec::pathFromFileUrl(in.toString(QUrl::FullyEncoded)) : std::nullopt;
    auto run = std::make_shared<Run>(*this, in, query, includingHiddenItems, maximumResults,
                                     std::move(progress), std::move(token));
    QFuture<Result<RecursiveFileSearchResult>> future = run->future();
    run->start(ThreadPools::forPath(ThreadPools::userInitiated(), root.value_or(QString())));
    return future;
}

Result<std::optional<QString>> RecursiveFileSearchService::rootToWalk(const QUrl& in, int maximumResults,
                                                                      const CancellationToken& token) const {
    if (token.isCancelled())
        return fail(AppError::cancelled());
    if (maximumResults < 0)
        return fail(RecursiveFileSearchErrors::invalidMaximumResults(maximumResults));
    const auto root =
        in.isLocalFile() ? PathCodec::pathFromFileUrl(in.toString(QUrl::FullyEncoded)) : std::nullopt;
    if (!root)
        return fail(RecursiveFileSearchErrors::unsupportedURL(in));
    struct stat info {};
    if (::stat(PathCodec::encode(*root).constData(), &info) != 0)
        return fail(RecursiveFileSearchErrors::doesNotExist(*root));
    if (!S_ISDIR(info.st_mode))
        return fail(RecursiveFileSearchErrors::notDirectory(*root));
    if (FileItemReader::isPackageName(PathCodec::fileName(*root)))
        return std::optional<QString>();
    return root;
}

Result<RecursiveFileSearchResult> RecursiveFileSearchService::searchInDirectoryTree(
    const QUrl& in, const QString& query, bool includingHiddenItems, int maximumResults,
    const Progress& progress, const CancellationToken& token) const {
    const Result<std::optional<QString>> root = rootToWalk(in, maximumResults, token);
    if (!root)
        return fail(root.error());
    if (!*root)
        return RecursiveFileSearchResult::empty();
    const NameMatcher matcher(query);
    Hits hits(maximumResults, progress, *clock);
    const QList<QByteArray> networkMounts = networkMountPoints();
    // The network mounts reached are walked after the rest, in the order they were reached.
    std::vector<std::pair<QByteArray, bool>> mounts{{PathCodec::encode(**root), false}};
    const Walk::MountReached reached = [&mounts](const QByteArray& mountPoint, bool isHit) {
        mounts.emplace_back(mountPoint, isHit);
    };
    for (std::size_t next = 0; next < mounts.size() && !hits.isTruncated(); ++next) {
        const auto [folder, isHit] = mounts[next];
        const Result<void> walked =
            Walk(*this, hits, matcher, includingHiddenItems, token, networkMounts, reached)
                .run(folder, isHit);
        if (!walked)
            return fail(walked.error());
    }
    if (token.isCancelled())
        return fail(AppError::cancelled());
    return hits.result();
}

} // namespace sorvandel
