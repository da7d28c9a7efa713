#pragma once

#include "platform/FileIconRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>
#include <sys/stat.h>

class QThreadPool;

namespace sorvandel {

// Whether a OneDrive folder holds a file whose content lives only in the cloud, for the badges and the
// keep-on-device command. Answers from its cache, else walks the folder tree on the utility pool and
// delivers on the main thread, joining all callers of one folder and revision into one walk. Answers are
// kept until invalidate() for that folder. Main thread only.
class OneDriveFolderCloudStatusCache final : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(bool)>;
    // Whether one examined entry (not a folder) is held only in the cloud; called on the walk's thread.
    using DatalessTest = std::function<bool(const QByteArray& path, const struct stat& info)>;
    struct StatusLoad {
        std::optional<bool> cached;
        FileIconRequestPtr request; // null when the answer came from the cache
    };

    static constexpr int scanLimit = 20000;

    static OneDriveFolderCloudStatusCache* shared();

    // `isDataless` defaults to the platform's test; Linux file systems mark no file as held only in the
    // cloud, so by default every answer is false.
    explicit OneDriveFolderCloudStatusCache(DatalessTest isDataless = {}, QThreadPool* pool = nullptr,
                                            QObject* parent = nullptr);

    // The cached answer, or none and a request whose completion is called once, later, unless cancelled.
    StatusLoad hasUndownloadedContent(const QString& folder, const std::optional<QDateTime>& revision,
                                      Completion completion);
    // Drops every answer for the folder (all revisions; not its parents or children) and announces it.
    // Walks under way are not touched.
    void invalidate(const QString& folder);

    // Depth-first over at most `limit` entries (lstat only, links not followed): true at the first entry
    // that `isDataless` accepts. Unreadable folders and entries are passed over.
    static bool containsDatalessFile(const QString& path, const DatalessTest& isDataless,
                                     int limit = scanLimit);

Q_SIGNALS:
    // Every invalidation, in order, with the standardized folder path.
    void invalidations(const QString& folder);

private:
    void complete(const QString& path, const QString& revisionKey, bool result);

    DatalessTest m_isDataless;
    QThreadPool* m_pool;
    QHash<QString, QHash<QString, bool>> m_results;                // path → revision key → answer
    QHash<QString, QHash<QUuid, Completion>> m_pendingCompletions; // whole key → waiting callers
};

} // namespace sorvandel
