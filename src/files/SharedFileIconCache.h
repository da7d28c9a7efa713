#pragma once

#include "files/FileIconLoad.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QUuid>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QThreadPool;

namespace sorvandel {

// Icons and thumbnails for the item views, computed off the main thread and kept process-wide. A request
// answers at once with the cached image, or with a placeholder and a FileIconRequest; the finished image
// arrives later through the completion. Concurrent requests for one key share one load; a load whose
// every requester withdrew before it started costs nothing. Images are bitmaps of twice the point size,
// cached with a cost equal to their bytes, within a count limit and a total cost limit (least recently
// used first out). All calls and every completion on the main thread.
class SharedFileIconCache final : public QObject {
    Q_OBJECT

public:
    // PNG data for one item at a size in points; called on a load thread, may block it.
    using Loader = std::function<std::optional<QByteArray>(const QString& path, int width, int height)>;
    using Completion = std::function<void(const FileIconImage&)>;

    // The process-wide cache: 8192 images, 256 MiB, six loads at once on the icon pool, standard loader.
    static SharedFileIconCache* shared();

    // `maximumConcurrentLoads` loads run at once on a pool of the cache's own.
    SharedFileIconCache(int countLimit, qint64 totalCostLimit, int maximumConcurrentLoads, Loader loader = {},
                        QObject* parent = nullptr);
    ~SharedFileIconCache() override;

    // `size` is in points; its components are truncated toward zero for the key (negative, huge or not
    // finite components are clamped to 0 … 4096). `revision` is a version stamp (the views pass the
    // modification date).
    FileIconLoad icon(const QString& path, bool isDirectory, const std::optional<QDateTime>& revision,
                      QSizeF size, bool trimsTransparentPadding, Completion completion);

    // The text key of the cache for these values, e.g. "/tmp/a.png#false#0.0#32x32#trim=true".
    static QString cacheKeyString(const QString& path, bool isDirectory,
                                  const std::optional<QDateTime>& revision, int width, int height,
                                  bool trimsTransparentPadding);

    // The placeholder shown while an icon loads: the theme's folder or document icon at `size` points.
    static FileIconImage placeholder(bool isDirectory, QSizeF size);

    int cachedCount() const { return int(m_entries.size()); }
    qint64 totalCost() const { return m_totalCost; }
    qint64 totalCostLimit() const { return m_totalCostLimit; }
    bool isPending(const QString& keyString) const { return m_pendingLoads.contains(keyString); }

private:
    struct CacheKey {
        QString path;
        bool isDirectory = false;
        std::optional<QDateTime> revision;
        int width = 0;
        int height = 0;
        bool trimsTransparentPadding = false;
        QString stringValue() const;
    };
    struct PendingLoad {
        std::shared_ptr<std::atomic<bool>> cancelled;
        // In request order; one entry per requester, rarely more than a few, so a vector (a hash per
        // load cost the main thread an allocation of several kilobytes per request).
        std::vector<std::pair<QUuid, Completion>> completions;
    };
    struct Entry {
        QString key;
        FileIconImage image;
        qint64 cost = 0;
    };

    SharedFileIconCache(int countLimit, qint64 totalCostLimit, QThreadPool* pool, Loader loader,
                        QObject* parent);

    void startLoad(const CacheKey& key, const QString& keyString);
    void completeLoad(bool hadData, const QImage& decoded, const CacheKey& key);
    void cancel(const QString& keyString, const QUuid& identifier);
    FileIconRequestPtr request(const QString& keyString, const QUuid& identifier);

    std::optional<FileIconImage> cached(const QString& keyString);
    void store(const QString& keyString, const FileIconImage& image, qint64 cost);

    int m_countLimit;
    qint64 m_totalCostLimit;
    qint64 m_totalCost = 0;
    QThreadPool* m_pool;
    Loader m_loader;
    QHash<QString, PendingLoad> m_pendingLoads;
    std::list<Entry> m_entries; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

} // namespace sorvandel
