/*
 * Answers from a map of path and revision, or starts a tree walk on the thread pool and keeps the
 * callers waiting under a combined key. The first caller of a key starts the walk and later ones
 * join it. complete() stores the answer and then calls whoever is still waiting. Both maps are
 * used without a lock, so they must be touched on the main thread only.
 */
#include "OneDriveFolderCloudStatusCache.h"

#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "platform/TreeWalk.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// A bare "-" stands for no revision and cannot equal the text of a number.
QString revisionKeyFor(const std::optional<QDateTime>& revision) {
    return revision ? QString::number(revision->toMSecsSinceEpoch()) : u"-"_s;
}

QString pendingKeyFor(const QString& path, const QString& revisionKey) {
    return path + u'#' + revisionKey;
}

} // namespace

OneDriveFolderCloudStatusCache* OneDriveFolderCloudStatusCache::shared() {
    // The application object becomes the parent and deletes the cache with itself, so the first
    // call belongs after its creation and no call after its destruction.
    static OneDriveFolderCloudStatusCache* cache =
        new OneDriveFolderCloudStatusCache({}, nullptr, QCoreApplication::instance());
    return cache;
}

OneDriveFolderCloudStatusCache::OneDriveFolderCloudStatusCache(DatalessTest isDataless, QThreadPool* pool,
                                                               QObject* parent)
    : QObject(parent)
    , m_isDataless(isDataless ? std::move(isDataless)
                              : DatalessTest([](const QByteArray&, const struct stat&) { return false; }))
    , m_pool(pool ? pool : ThreadPools::utility()) {}

OneDriveFolderCloudStatusCache::StatusLoad OneDriveFolderCloudStatusCache::hasUndownloadedContent(
    const QString& folder, const std::optional<QDateTime>& revision, Completion completion) {
    const QString path = PathCodec::standardize(folder);
    const QString revisionKey = revisionKeyFor(revision);
    if (const auto answers = m_results.constFind(path); answers != m_results.constEnd()) {
        if (const auto answer = answers->constFind(revisionKey); answer != answers->constEnd())
            return {*answer, nullptr};
    }
    const QString key = pendingKeyFor(path, revisionKey);
    const QUuid identifier = QUuid::createUuid();
    // Cancelling takes out just this caller's completion; the walk goes on and its answer is still
    // cached. The QPointer covers a request that outlives the cache.
    auto request = std::make_shared<FileIconRequest>([cache = QPointer(this), key, identifier] {
        if (!cache)
            return;
        if (auto pending = cache->m_pendingCompletions.find(key);
            pending != cache->m_pendingCompletions.end())
            pending->remove(identifier);
    });
    // The key stays while the walk runs, even when all its callers have cancelled, so a new caller
    // joins that walk and no second one starts.
    if (auto pending = m_pendingCompletions.find(key); pending != m_pendingCompletions.end()) {
        pending->insert(identifier, std::move(completion));
        return {std::nullopt, request};
    }
    m_pendingCompletions.insert(key, {{identifier, std::move(completion)}});
    const OwnerGuard owner(this);
    // The worker walks with its own copies of the path and the test. The members are used only in
    // the posted part.
    m_pool->start([owner, path, revisionKey, isDataless = m_isDataless, this] {
        const bool result = containsDatalessFile(path, isDataless);
        owner.post([this, path, revisionKey, result] { complete(path, revisionKey, result); });
    });
    return {std::nullopt, request};
}

void OneDriveFolderCloudStatusCache::complete(const QString& path, const QString& revisionKey, bool result) {
    // The answer is stored before any completion runs, so a completion that asks again finds it.
    m_results[path].insert(revisionKey, result);
    const QString key = pendingKeyFor(path, revisionKey);
    if (!m_pendingCompletions.contains(key))
        return;
    // The entry is taken out first, so a completion that invalidates the folder and asks again
    // starts a new walk instead of joining the finished one.
    const QHash<QUuid, Completion> completions = m_pendingCompletions.take(key);
    for (const Completion& completion : completions) {
        if (completion)
            completion(result);
    }
}

void OneDriveFolderCloudStatusCache::invalidate(const QString& folder) {
    const QString path = PathCodec::standardize(folder);
    m_results.remove(path);
    Q_EMIT invalidations(path);
}

bool OneDriveFolderCloudStatusCache::containsDatalessFile(const QString& path, const DatalessTest& isDataless,
                                                          int limit) {
    int examined = 0;
    bool found = false;
    TreeWalk::walk(PathCodec::encode(path), [&](const QByteArray& entry, const struct stat* info) {
        // With a limit of 2 the third entry ends the walk untested, so false means that nothing
        // was found within the limit.
        if (++examined > limit)
            return TreeWalk::Step::Stop;
        if (info && !S_ISDIR(info->st_mode) && isDataless(entry, *info)) {
            found = true;
            return TreeWalk::Step::Stop;
        }
        return TreeWalk::Step::Continue;
    });
    return found;
}

} // namespace sorvandel
