/*
 * Sums package sizes on a thread pool and hands them out on the main thread. A request is answered
 * from the results, joins a walk already pending for its key, or starts a new one. The worker uses
 * only its captured copies and posts the sum back to complete(), so the two hashes need no lock.
 */
#include "AppBundleSizeCache.h"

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

// Path and revision in one text: the revision's milliseconds, or "-" without one.
QString keyFor(const QString& path, const std::optional<QDateTime>& revision) {
    // The revision is part of the key, so a changed package is measured anew: /a/B.app at one
    // second past the epoch gives "/a/B.app#1000".
    return PathCodec::standardize(path) + u'#' +
           (revision ? QString::number(revision->toMSecsSinceEpoch()) : u"-"_s);
}

} // namespace

AppBundleSizeCache* AppBundleSizeCache::shared() {
    static AppBundleSizeCache* cache = new AppBundleSizeCache(nullptr, QCoreApplication::instance());
    return cache;
}

AppBundleSizeCache::AppBundleSizeCache(QThreadPool* pool, QObject* parent)
    : QObject(parent)
    , m_pool(pool ? pool : ThreadPools::utility()) {}

AppBundleSizeCache::SizeLoad AppBundleSizeCache::size(const QString& path,
                                                      const std::optional<QDateTime>& revision,
                                                      Completion completion) {
    const QString key = keyFor(path, revision);
    if (const auto found = m_results.constFind(key); found != m_results.constEnd())
        return {*found, nullptr};
    const QUuid identifier = QUuid::createUuid();
    if (auto pending = m_pendingCompletions.find(key); pending != m_pendingCompletions.end()) {
        pending->insert(identifier, std::move(completion));
        return {std::nullopt, makeRequest(key, identifier)};
    }
    // The entry marks the walk as running, and later requests for the key join it instead of
    // starting another.
    m_pendingCompletions.insert(key, {{identifier, std::move(completion)}});
    const OwnerGuard owner(this);
    m_pool->start([owner, key, standardized = PathCodec::standardize(path), this] {
        const std::optional<qint64> result = recursiveSize(standardized);
        owner.post([this, key, result] { complete(key, result); });
    });
    return {std::nullopt, makeRequest(key, identifier)};
}

void AppBundleSizeCache::complete(const QString& key, std::optional<qint64> result) {
    // A failure is not kept, so the next request for the key walks the package again.
    if (result)
        m_results.insert(key, *result);
    // Taken out before the completions run, so that one of them may call size() or withdraw a
    // request without changing the hash being looped over.
    const QHash<QUuid, Completion> completions = m_pendingCompletions.take(key);
    for (const Completion& completion : completions) {
        if (completion)
            completion(result);
    }
}

FileIconRequestPtr AppBundleSizeCache::makeRequest(const QString& key, const QUuid& identifier) {
    return std::make_shared<FileIconRequest>([cache = QPointer(this), key, identifier] {
        if (!cache)
            return;
        // Only the completion goes. The key stays even with no completions left, since the walk is
        // still running and a new request must find it.
        if (auto pending = cache->m_pendingCompletions.find(key);
            pending != cache->m_pendingCompletions.end())
            pending->remove(identifier);
    });
}

std::optional<qint64> AppBundleSizeCache::recursiveSize(const QString& path) {
    qint64 total = 0;
    const auto outcome =
        TreeWalk::walk(PathCodec::encode(path), [&](const QByteArray&, const struct stat* info) {
            if (info && !S_ISDIR(info->st_mode))
                total += info->st_size;
            return TreeWalk::Step::Continue;
        });
    // Only an unreadable root gives none; for other outcomes the sum gathered so far is returned,
    // 0 for an empty package.
    if (outcome == TreeWalk::Outcome::RootUnreadable)
        return std::nullopt;
    return total;
}

} // namespace sorvandel
