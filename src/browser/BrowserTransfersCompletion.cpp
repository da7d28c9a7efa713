// How a queued copy, move, trash or archive operation ends: the acting tab and every tab showing a
// changed folder are reloaded, the results are selected, and skipped or failed items are reported.

#include "BrowserTransfers.h"

#include "browser/BrowserTab.h"
#include "browser/FileOperationBatchIssue.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "sidebar/WorkspacePaths.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// The URLs of the shown items that are among `urls`, compared as standardized paths.
QSet<QString> shownResults(const QStringList& urls, const QList<FileItem>& shown) {
    QSet<QString> wanted;
    wanted.reserve(urls.size());
    for (const QString& url : urls)
        wanted.insert(Location::standardized(url));
    QSet<QString> selection;
    for (const FileItem& item : shown) {
        if (wanted.contains(item.url))
            selection.insert(item.url);
    }
    return selection;
}

// The folders that held or now hold the items of the transfers.
QSet<QString> transferEndpointFolders(const QList<FileOperationTransfer>& transfers) {
    QSet<QString> folders;
    for (const FileOperationTransfer& transfer : transfers) {
        folders.insert(PathCodec::parent(Location::standardized(transfer.sourceURL)));
        folders.insert(PathCodec::parent(Location::standardized(transfer.destinationURL)));
    }
    return folders;
}

} // namespace

QCoro::Task<> BrowserTransfers::finishManagedFileOperation(FileOperationBatchResult result, TabPointer tab,
                                                           QString action, bool selectsRemainingSources) {
    QPointer<BrowserTransfers> self(this);
    QCoro::Task<> refreshed = m_host.refreshTab(tab);
    co_await std::move(refreshed);
    if (!self)
        co_return;
    QCoro::Task<> others = reloadTabsShowingTransferEndpoints(result, tab->id());
    co_await std::move(others);
    if (!self)
        co_return;

    // The results are matched with the items shown off the main thread: both may number tens of
    // thousands. Should the tab show other items meanwhile, the match is made again with those.
    const QStringList wanted = selectsRemainingSources ? result.remainingSourceURLs() : result.succeededURLs;
    const QList<FileItem> shown = tab->itemsForSearch();
    QFuture<QSet<QString>> matching =
        QtConcurrent::run(ThreadPools::userInitiated(), &shownResults, wanted, shown);
    QSet<QString> selection = co_await matching;
    if (!self)
        co_return;
    if (const QList<FileItem> now = tab->itemsForSearch(); !now.isSharedWith(shown) && now != shown)
        selection = shownResults(wanted, now);
    tab->setSelectedURLs(selection);

    FileOperationBatchIssue{action, result}.report(tab->browser());
}

QCoro::Task<> BrowserTransfers::reloadTabsShowingTransferEndpoints(FileOperationBatchResult result,
                                                                   QUuid excluding) {
    QPointer<BrowserTransfers> self(this);
    // Off the main thread: a transfer may hold tens of thousands of items.
    QFuture<QSet<QString>> collecting =
        QtConcurrent::run(ThreadPools::userInitiated(), &transferEndpointFolders, result.successfulTransfers);
    const QSet<QString> folders = co_await collecting;
    if (!self || folders.isEmpty())
        co_return;
    QList<TabPointer> affected;
    for (const TabPointer& tab : m_host.tabs()) {
        if (tab->id() != excluding && folders.contains(tab->browser().currentURL()))
            affected.append(tab);
    }
    for (const TabPointer& tab : std::as_const(affected)) {
        QCoro::Task<> refreshed = m_host.refreshTab(tab);
        co_await std::move(refreshed);
        if (!self)
            co_return;
    }
}

QCoro::Task<> BrowserTransfers::recordTransferHistory(FileTransferOperation operation,
                                                      QList<FileOperationTransfer> transfers,
                                                      FileConflictResolutionPlan conflictResolution,
                                                      QHash<QString, QByteArray> trashRecords) {
    // Undo cannot bring back what a replacement overwrote, so the history does not pretend it can.
    if (conflictResolution.canReplace()) {
        clearFileHistory();
        co_return;
    }
    if (operation == FileTransferOperation::move) {
        QList<FileOperationTransfer> moved;
        for (const FileOperationTransfer& transfer : std::as_const(transfers)) {
            if (Location::standardized(transfer.sourceURL) != Location::standardized(transfer.destinationURL))
                moved.append(transfer);
        }
        if (moved.isEmpty())
            co_return;
        QCoro::Task<> recording =
            recordHistoryAsynchronously(FileOperationHistory::Operation::move(moved, trashRecords));
        co_await std::move(recording);
        co_return;
    }
    QCoro::Task<> recording =
        recordHistoryAsynchronously(FileOperationHistory::Operation::copy(transfers, u"コピー"_s));
    co_await std::move(recording);
}

QList<FileOperationTransfer>
BrowserTransfers::directoryRelocations(const QList<FileOperationTransfer>& transfers) {
    QList<FileOperationTransfer> moved;
    for (const FileOperationTransfer& transfer : transfers) {
        if (Location::standardized(transfer.sourceURL) != Location::standardized(transfer.destinationURL) &&
            isDirectory(transfer.destinationURL))
            moved.append(transfer);
    }
    return moved;
}

} // namespace sorvandel
