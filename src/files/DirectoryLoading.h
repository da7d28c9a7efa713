#pragma once

#include <QList>
#include <QString>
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
};

} // namespace sorvandel
