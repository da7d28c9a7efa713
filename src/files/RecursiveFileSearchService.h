#pragma once

#include "files/FileItem.h"
#include "files/FileItemReader.h"
#include "platform/AppError.h"
#include "platform/CancellationToken.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <vector>

namespace sorvandel {

class Clock;

// What a recursive search found. `items` are in the order found: breadth-first, then listing order
// within a folder; never sorted here.
struct RecursiveFileSearchResult {
    QList<FileItem> items;
    // True only when the limit was reached and one more hit with a buildable item was found.
    bool isTruncated = false;
    // Folders that could not be listed and hits whose item could not be built.
    int errorCount = 0;

    static const RecursiveFileSearchResult& empty();
};

// The requests a search refuses. Errors carry ErrorDomain::Service, serviceName
// "RecursiveFileSearchServiceError", the case as code and the Japanese text as description.
enum class RecursiveFileSearchServiceError {
    unsupportedURL = 1,
    doesNotExist,
    notDirectory,
    invalidMaximumResults
};

namespace RecursiveFileSearchErrors {
AppError unsupportedURL(const QUrl& url);
AppError doesNotExist(const QString& path);
AppError notDirectory(const QString& path);
AppError invalidMaximumResults(qint64 maximumResults);
} // namespace RecursiveFileSearchErrors

// The search as the tab model sees it, so another implementation can take its place.
class RecursiveFileSearching {
public:
    // Called on the search's worker thread with a copy of the hits so far.
    using Progress = std::function<void(const RecursiveFileSearchResult&)>;

    virtual ~RecursiveFileSearching() = default;

    // Finds every file and folder below `in` whose name contains `query` (case-insensitive; an empty
    // query matches everything), up to `maximumResults` items. Runs on the user-initiated pool; the
    // future's value is the final result, a refused request, or AppError::cancelled() once `token` is
    // cancelled (a cancelled search never returns a result).
    virtual QFuture<Result<RecursiveFileSearchResult>> search(const QUrl& in, const QString& query,
                                                              bool includingHiddenItems, int maximumResults,
                                                              Progress progress,
                                                              CancellationTokenPtr token) = 0;
};

// Walks the folder tree breadth-first without following symbolic links, never entering packages or a
// folder it has already entered (bind mounts), and never reporting the engine's partial files and
// replacement markers. Folders that cannot be listed are counted; cloud-provider folders are retried
// after 100 ms and 300 ms. Progress is reported when there are new hits, after at most 32 new hits or
// 150 ms, and when part of the walk ends while another goes on. Stateless between calls; any number of
// searches may run at once.
//
// A network mount below the root (by the mount table, taken when the search starts) is walked apart
// from the rest, in search() on that mount's own pool (ThreadPools::forNetworkMount), so a server that
// stopped answering never holds a thread of the shared pool and the rest of the tree is still searched;
// its hits come after those found meanwhile. A search whose token is cancelled ends at once, even while
// such a walk is held.
class RecursiveFileSearchService final : public RecursiveFileSearching {
public:
    RecursiveFileSearchService();

    QFuture<Result<RecursiveFileSearchResult>> search(const QUrl& in, const QString& query,
                                                      bool includingHiddenItems, int maximumResults,
                                                      Progress progress, CancellationTokenPtr token) override;

    // The walk itself, on the calling thread, network mounts included (after the rest of the tree).
    Result<RecursiveFileSearchResult> searchInDirectoryTree(const QUrl& in, const QString& query,
                                                            bool includingHiddenItems, int maximumResults,
                                                            const Progress& progress,
                                                            const CancellationToken& token) const;

    // Opens a folder for listing: a descriptor, or -errno. Replaceable so tests can make it fail.
    std::function<int(const QByteArray& nativePath)> openDirectory;
    // Whether a folder belongs to a cloud provider (and is retried when it cannot be listed).
    std::function<bool(const QString& path)> isCloudFolder;
    std::vector<std::chrono::milliseconds> cloudRetryDelays{std::chrono::milliseconds(100),
                                                            std::chrono::milliseconds(300)};
    FileItemReader reader;
    const Clock* clock;

private:
    class Hits;
    class Walk;
    class Run;

    // The checks before a walk, in order: the root to walk, nothing for a package (no hits), or the
    // refusal or cancellation.
    Result<std::optional<QString>> rootToWalk(const QUrl& in, int maximumResults,
                                              const CancellationToken& token) const;
};

} // namespace sorvandel
