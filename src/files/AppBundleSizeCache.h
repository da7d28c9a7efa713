#pragma once

#include "platform/FileIconRequest.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>

class QThreadPool;

namespace sorvandel {

// Byte sizes of packages for the list view, summed off the main thread on the bounded utility pool and
// kept for the life of the process. Concurrent requests for one package and revision share one walk; a
// withdrawn request only loses its completion (the walk goes on and its result is kept). All calls and
// every completion on the main thread.
class AppBundleSizeCache final : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(std::optional<qint64>)>;
    struct SizeLoad {
        std::optional<qint64> cached;
        FileIconRequestPtr request; // null when the size came from the cache
    };

    static AppBundleSizeCache* shared();

    explicit AppBundleSizeCache(QThreadPool* pool = nullptr, QObject* parent = nullptr);

    // The cached size, or none and a request whose completion later receives the size (none when the
    // package cannot be read).
    SizeLoad size(const QString& path, const std::optional<QDateTime>& revision, Completion completion);

    // The sum of the sizes lstat reports for every entry below the package that is not a folder (links
    // count their own size), without following links; none when the package cannot be listed.
    static std::optional<qint64> recursiveSize(const QString& path);

private:
    void complete(const QString& key, std::optional<qint64> result);
    FileIconRequestPtr makeRequest(const QString& key, const QUuid& identifier);

    QThreadPool* m_pool;
    QHash<QString, qint64> m_results;
    QHash<QString, QHash<QUuid, Completion>> m_pendingCompletions;
};

} // namespace sorvandel
