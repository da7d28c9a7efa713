#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "files/FileItem.h"
#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationHistory.h"
#include "operations/FileOperationManager.h"
#include "operations/ManagedFileOperationKind.h"

#include <qcoro/qcorotask.h>

// The narrow parts of a workspace that its file commands are made with, each given at construction by
// the workspace that owns them and outliving the commands. Main thread only.

namespace sorvandel {

class BrowserTab;

// The selection the commands act on: the open tabs, the selected tab and its selected items. The
// workspace provides it.
class BrowserSelectionSource {
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    virtual ~BrowserSelectionSource() = default;

    // Every open tab, in order of creation.
    virtual const QList<TabPointer>& tabs() const = 0;
    // The tab the commands act on; never null.
    virtual TabPointer selectedTab() const = 0;
    // The selected tab's shown items that are selected, in the order shown.
    virtual QList<FileItem> selectedItems() const = 0;
    // The selected tab's selected paths, sorted by the localized standard comparison.
    virtual QStringList selectedURLList() const = 0;
};

// The operation queue as the commands beside the transfers use it: the busy guard every file command
// shares, the flag of preparing a queued operation, queuing, and how a queued operation ends. The
// transfers provide it.
class BrowserOperationQueue {
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    virtual ~BrowserOperationQueue() = default;

    // Whether a file command prepares or runs; none starts while one does.
    virtual bool isBusy() const = 0;
    // Raises or lowers the state of preparing a queued operation.
    virtual void setIsPreparingFileOperation(bool value) = 0;
    // Queues the job (shown in the progress window) and answers its result once it ran.
    virtual QCoro::Task<FileOperationBatchResult> enqueueFileOperation(ManagedFileOperationKind kind,
                                                                       QStringList sourceURLs,
                                                                       std::optional<QString> destination,
                                                                       FileOperationManager::Job job) = 0;
    // Reloads the acting tab and the tabs showing a changed folder, selects the results (or, when asked,
    // the sources that stayed behind), reports failures and notes.
    virtual QCoro::Task<> finishManagedFileOperation(FileOperationBatchResult result, TabPointer tab,
                                                     QString action, bool selectsRemainingSources) = 0;
};

// The undo history as the commands beside the transfers write to it. The transfers provide it.
class BrowserUndoRecorder {
public:
    virtual ~BrowserUndoRecorder() = default;

    // Enters a finished operation into the history, its checks against the disk off the main thread.
    virtual QCoro::Task<> recordHistoryAsynchronously(FileOperationHistory::Operation operation) = 0;
    // Empties the history and the names of its menu items.
    virtual void clearFileHistory() = 0;
};

} // namespace sorvandel
