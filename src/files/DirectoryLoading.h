#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "files/FileItem.h"
#include "platform/AppError.h"
#include "platform/CancellationToken.h"

namespace sorvandel {

// How models reach the folder listing; DirectoryService is the real one, tests bring fakes.
class DirectoryLoading {
public:
    virtual ~DirectoryLoading() = default;

    // Lists the folder at `of` (a standardized absolute path, or the virtual Applications folder's
    // address) off the main thread, in no promised order. Hidden items appear only when asked for;
    // the program's own work files never do. Cancelling `cancellation` (from any thread) ends the call
    // with AppError::cancelled(), never with a partial list. Awaited on the main thread.
    virtual QCoro::Task<Result<QList<FileItem>>> contents(QString of, bool includingHiddenFiles,
                                                          CancellationTokenPtr cancellation = {}) = 0;

    // Whether every listing of contents() and contentsInBatches() comes in FileItemSort's order by
    // name ascending after all, so that a view showing that order can take it as it is instead of
    // checking it item by item. The default promises nothing.
    virtual bool listsInNameOrder() const { return false; }

    // The entries `names` of the folder `of` (a standardized absolute path) as the listing would build
    // them, read off the main thread on the pool the folder's listing uses: one item per name that
    // exists and that the listing shows, in the order of `names`; a name gone, hidden from the listing
    // or unreadable is absent (as in a listing). A failure concerns the folder (it cannot be opened,
    // the call is not supported); the caller then lists the whole folder. Cancelling ends the call
    // with AppError::cancelled(). Awaited on the main thread. The default is not supported (ENOTSUP).
    virtual QCoro::Task<Result<QList<FileItem>>> entries(QString of, QStringList names,
                                                         bool includingHiddenFiles,
                                                         CancellationTokenPtr cancellation = {}) {
        Q_UNUSED(names);
        Q_UNUSED(includingHiddenFiles);
        Q_UNUSED(cancellation);
        co_return fail(AppError::posix(ENOTSUP, of));
    }

    // Returns once the entries `names` of the folder `of`, which a listing showed awaiting details
    // (FileItem::isAwaitingDetails: their file system did not answer), answer again, however long that
    // takes; the caller then reads them with entries(). Cancelling only tells the service that nobody
    // waits any more. Awaited on the main thread. The default returns at once.
    virtual QCoro::Task<> untilEntriesAnswer(QString of, QStringList names,
                                             CancellationTokenPtr cancellation = {}) {
        Q_UNUSED(of);
        Q_UNUSED(names);
        Q_UNUSED(cancellation);
        co_return;
    }

    // Returns true once a volume that the last listing of the folder `of` went without (its note named
    // those that did not answer in time) answers again, however long that takes; the caller then lists
    // the folder again. Returns false at once when that listing went without none. Cancelling only tells
    // the service that nobody waits any more. Awaited on the main thread, after that listing. The default
    // lists every folder whole.
    virtual QCoro::Task<bool> untilLeftOutVolumesAnswer(QString of, CancellationTokenPtr cancellation = {}) {
        Q_UNUSED(of);
        Q_UNUSED(cancellation);
        co_return false;
    }

    // A note about the folder `of` that its last listing left for the user (an interrupted operation left
    // items there for the user to delete), once: taken, it is gone. Memory only; called on the main
    // thread after a listing. The default has none.
    virtual std::optional<QString> takeNote(const QString& of) {
        Q_UNUSED(of);
        return std::nullopt;
    }

    // The first entries of a large folder, handed on ahead of the whole listing.
    using FirstBatch = std::function<void(QList<FileItem>)>;
    // Like contents(), and for a folder large enough to take a while, also calls `firstBatch` once on the
    // main thread with its first entries (in the file system's order), before the call ends; never
    // after it, nor once `cancellation` is cancelled. The result still holds every entry. A service
    // without early entries (the default) only lists.
    virtual QCoro::Task<Result<QList<FileItem>>> contentsInBatches(QString of, bool includingHiddenFiles,
                                                                   CancellationTokenPtr cancellation,
                                                                   FirstBatch firstBatch) {
        Q_UNUSED(firstBatch);
        return contents(std::move(of), includingHiddenFiles, std::move(cancellation));
    }
};

} // namespace sorvandel
