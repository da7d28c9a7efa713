#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cerrno>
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
    // address) off the main thread, in the file system's order. Hidden items appear only when asked for;
    // the program's own work files never do. Cancelling `cancellation` (from any thread) ends the call
    // with AppError::cancelled(), never with a partial list. Awaited on the main thread.
    virtual QCoro::Task<Result<QList<FileItem>>> contents(QString of, bool includingHiddenFiles,
                                                          CancellationTokenPtr cancellation = {}) = 0;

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
};

} // namespace sorvandel
