#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>

#include "browser/BrowserFileCommandServices.h"
#include "browser/FileOperationActivity.h"
#include "files/FileItem.h"
#include "operations/FileOperationItemFailure.h"
#include "platform/Clock.h"

#include <qcoro/qcorotask.h>

namespace sorvandel {

class BrowserTab;

// What the cloud requests use of the system. Plain value; every member is set unless said otherwise.
struct BrowserCloudRequestsEnvironment {
    Scheduler* scheduler = nullptr; // the badge refreshes after a download; borrowed
    // Forgets whether a folder holds online-only content, so its badge is asked again; main thread.
    std::function<void(const QString& folder)> invalidateCloudStatus;
    // Asks for cloud items to be downloaded or their local copies freed; one failure per refused item.
    // Any thread.
    std::function<QList<FileOperationItemFailure>(const QStringList& paths)> requestCloudDownload;
    std::function<QList<FileOperationItemFailure>(const QStringList& paths)> requestCloudEviction;
    // The pool for work on `path` meant for the shared `pool` (a network mount's own); none: `pool`.
    std::function<QThreadPool*(QThreadPool* pool, const QString& path)> poolFor;
};

// The two cloud commands of one workspace: downloading the selected online-only files (and those below
// selected folders), and freeing the local copies of the selected downloaded files (and those below
// selected folders). The service transfers later, so a command only reports the requests it refused,
// reloads the tab and has the folders' online-only badges asked again.
//
// Nothing starts while a direct operation runs; a command raises that state and its status text while it
// runs (the shared FileOperationActivity). The requests are made off the main thread, in the pool of the
// items' mount; the failures are reported in one sentence on the tab selected at the end, which is reloaded.
//
// Ownership: the workspace owns the requests, the selection they read and the activity they raise; the
// requests hold no state of their own.
//
// Thread: main thread only.
class BrowserCloudRequests : public QObject {
    Q_OBJECT
public:
    using Environment = BrowserCloudRequestsEnvironment;
    using TabPointer = std::shared_ptr<BrowserTab>;

    // At most this many files are taken from below one selected folder.
    static constexpr qsizetype cloudFolderScanLimit = 20000;

    BrowserCloudRequests(BrowserSelectionSource& selection, FileOperationActivity& activity,
                         Environment environment, QObject* parent = nullptr);

    QCoro::Task<> downloadSelectedCloudItems();
    QCoro::Task<> freeUpSpaceForSelectedItems();

private:
    QCoro::Task<> requestCloudItems(bool download);
    // Asks the folders' badges again over the next 30 seconds; the steps end with the requests.
    void scheduleOneDriveBadgeRefresh(const QStringList& folders);

    QThreadPool* poolFor(QThreadPool* pool, const QString& path) const;

    BrowserSelectionSource& m_selection;
    FileOperationActivity& m_activity;
    Environment m_environment;
};

} // namespace sorvandel
