// How a queued copy, move, trash or archive operation ends: the acting tab and every tab showing a
// changed folder are reloaded, the results are selected, and skipped or failed items are reported.

#include "BrowserWorkspaceModel.h"

#include "browser/FileOperationBatchIssue.h"
#include "browser/FileProviderRefresh.h"
#include "browser/WorkspacePaths.h"
#include "files/FileProviderLocationPolicy.h"
#include "files/UbiquitousLocationCache.h"
#include "operations/OperationPaths.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "preferences/AppPreferences.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

// The reload, the wait for the listing and the search follow in this order so that the search
// works on the fresh items. The tab is taken by value: the coroutine's copy keeps the tab, and
// with it the browser reference, alive across the waits.
QCoro::Task<> BrowserWorkspaceModel::refreshTab(TabPointer tab) {
    QPointer<BrowserWorkspaceModel> self(this);
    BrowserModel& browser = tab->browser();
    browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
    QCoro::Task<> loaded = browser.waitUntilLoaded();
    co_await std::move(loaded);
    // The workspace can be gone after a wait, and rerunSearch() is a call on it. The second wait
    // needs no such test, because nothing is used after it.
    if (!self)
        co_return;
    rerunSearch(*tab, std::nullopt, std::nullopt, false);
    QCoro::Task<> idle = tab->waitUntilSearchIdle();
    co_await std::move(idle);
}

namespace {

// The URLs of the shown items that are among `urls`, compared as standardized paths.
QSet<QString> shownResults(const QStringList& urls, const QList<FileItem>& shown) {
    QSet<QString> wanted;
    wanted.reserve(urls.size());
    for (const QString& url : urls)
        wanted.insert(WorkspacePaths::standardized(url));
    QSet<QString> selection;
    for (const FileItem& item : shown) {
        // What goes into the selection is the item's own url, not the spelling in the wanted list,
        // since selectedItems() looks for item.url in the selection. A result that is not shown is
        // left out.
        if (wanted.contains(WorkspacePaths::standardized(item.url)))
            selection.insert(item.url);
    }
    return selection;
}

// The folders that held or now hold the items of the transfers.
QSet<QString> transferEndpointFolders(const QList<FileOperationTransfer>& transfers) {
    // A set, because the same folders come up again and again: 10,000 files moved from /a to /b
    // leave two entries.
    QSet<QString> folders;
    for (const FileOperationTransfer& transfer : transfers) {
        folders.insert(PathCodec::parent(WorkspacePaths::standardized(transfer.sourceURL)));
        folders.insert(PathCodec::parent(WorkspacePaths::standardized(transfer.destinationURL)));
    }
    return folders;
}

} // namespace

// The arguments are taken by value because the waits outlast the caller. Both reloads come before
// the selection, which is matched against the items the acting tab shows after its reload.
QCoro::Task<> BrowserWorkspaceModel::finishManagedFileOperation(FileOperationBatchResult result,
                                                                TabPointer tab, QString action,
                                                                bool selectsRemainingSources) {
    QPointer<BrowserWorkspaceModel> self(this);
    QCoro::Task<> refreshed = refreshTab(tab);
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
    // The task receives its own copies of both lists, so it touches neither the tab nor the
    // workspace while it runs on the pool thread.
    QFuture<QSet<QString>> matching =
        QtConcurrent::run(ThreadPools::userInitiated(), &shownResults, wanted, shown);
    QSet<QString> selection = co_await matching;
    if (!self)
        co_return;
    // isSharedWith() settles the unchanged case without looking at the items; they are compared
    // one by one when the list has other storage. There is no wait between this and
    // setSelectedURLs(), so the list cannot be exchanged again in between by a resumed coroutine.
    if (const QList<FileItem> now = tab->itemsForSearch(); !now.isSharedWith(shown) && now != shown)
        selection = shownResults(wanted, now);
    tab->setSelectedURLs(selection);

    // A cancelled operation reports nothing here, even if items failed before it stopped.
    // Otherwise a single skipped item, failure or note is enough for a report.
    if ((!result.skippedURLs.isEmpty() || !result.failures.isEmpty() || !result.notes.isEmpty()) &&
        !result.wasCancelled)
        tab->browser().reportError(FileOperationBatchIssue{action, result}.error());
}

QCoro::Task<> BrowserWorkspaceModel::reloadTabsShowingTransferEndpoints(FileOperationBatchResult result,
                                                                        QUuid excluding) {
    QPointer<BrowserWorkspaceModel> self(this);
    // Off the main thread: a transfer may hold tens of thousands of items.
    QFuture<QSet<QString>> collecting =
        QtConcurrent::run(ThreadPools::userInitiated(), &transferEndpointFolders, result.successfulTransfers);
    const QSet<QString> folders = co_await collecting;
    if (!self || folders.isEmpty())
        co_return;
    // Collected before the first reload: m_tabs may change during the waits, while this list has
    // its own references to the tabs.
    QList<TabPointer> affected;
    for (const TabPointer& tab : std::as_const(m_tabs)) {
        // The folder itself has to match. After a move out of /a/b a tab on /a/b is reloaded, a
        // tab on /a is not.
        if (tab->id() != excluding &&
            folders.contains(BrowserModel::standardizedLocation(tab->browser().currentURL())))
            affected.append(tab);
    }
    for (const TabPointer& tab : std::as_const(affected)) {
        QCoro::Task<> refreshed = refreshTab(tab);
        co_await std::move(refreshed);
        if (!self)
            co_return;
    }
}

QCoro::Task<> BrowserWorkspaceModel::recordTransferHistory(FileTransferOperation operation,
                                                           QList<FileOperationTransfer> transfers,
                                                           FileConflictResolutionPlan conflictResolution) {
    // Undo cannot bring back what a replacement overwrote, so the history does not pretend it can.
    if (conflictResolution.canReplace()) {
        // canReplace() asks what the plan allows, not what it did in the end. The whole history
        // goes, earlier entries included, and the action names are refreshed afterwards so that
        // they reflect the emptied history.
        m_fileOperationHistory->removeAll();
        refreshFileHistoryActionNames();
        co_return;
    }
    if (operation == FileTransferOperation::move) {
        // A transfer with the same path at both ends moved nothing and is left out. Of /a/x to
        // /a/x and /a/y to /b/y the second alone is recorded; if none remains, the history stays
        // as it was.
        QList<FileOperationTransfer> moved;
        for (const FileOperationTransfer& transfer : std::as_const(transfers)) {
            if (WorkspacePaths::standardized(transfer.sourceURL) !=
                WorkspacePaths::standardized(transfer.destinationURL))
                moved.append(transfer);
        }
        if (moved.isEmpty())
            co_return;
        QCoro::Task<> recording = recordHistoryAsynchronously(FileOperationHistory::Operation::move(moved));
        co_await std::move(recording);
        co_return;
    }
    QCoro::Task<> recording =
        recordHistoryAsynchronously(FileOperationHistory::Operation::copy(transfers, u"コピー"_s));
    co_await std::move(recording);
}

QList<FileOperationTransfer>
BrowserWorkspaceModel::directoryRelocations(const QList<FileOperationTransfer>& transfers) {
    // Picks the folders whose path changed. The destination is the end examined, because after a
    // move the source path no longer leads to the folder; the transfers must therefore have been
    // carried out before this is called.
    QList<FileOperationTransfer> moved;
    for (const FileOperationTransfer& transfer : transfers) {
        if (WorkspacePaths::standardized(transfer.sourceURL) !=
                WorkspacePaths::standardized(transfer.destinationURL) &&
            isDirectory(transfer.destinationURL))
            moved.append(transfer);
    }
    return moved;
}

void BrowserWorkspaceModel::scheduleFileProviderRefreshAfterTransfer(
    const QList<FileOperationTransfer>& transfers) {
    if (transfers.isEmpty())
        return;
    const QString home = m_environment.browser.homeDirectory ? m_environment.browser.homeDirectory()
                                                             : QString::fromLocal8Bit(qgetenv("HOME"));
    const auto inCloud = [&](const QString& url) {
        const QString path = WorkspacePaths::standardized(url);
        return FileProviderLocationPolicy::isCloudProviderMount(path, home) ||
               UbiquitousLocationCache::shared().isUbiquitous(path);
    };
    const bool touchesCloud =
        std::any_of(transfers.begin(), transfers.end(), [&](const FileOperationTransfer& t) {
            return inCloud(t.sourceURL) || inCloud(t.destinationURL);
        });
    if (!touchesCloud)
        return;
    QList<QStringList> parents;
    // Once one transfer touches the cloud, the folders at both ends of each transfer count, the
    // purely local ones included.
    for (const FileOperationTransfer& transfer : transfers) {
        parents.append(
            WorkspacePaths::components(PathCodec::parent(WorkspacePaths::standardized(transfer.sourceURL))));
        parents.append(WorkspacePaths::components(
            PathCodec::parent(WorkspacePaths::standardized(transfer.destinationURL))));
    }
    FileProviderRefresh::TabList tabs;
    for (const TabPointer& tab : std::as_const(m_tabs)) {
        // Paths are compared as lists of components, not as strings, so that /a/bc is not taken
        // for a folder inside /a/b.
        const QStringList folder =
            WorkspacePaths::components(BrowserModel::standardizedLocation(tab->browser().currentURL()));
        if (std::any_of(parents.begin(), parents.end(), [&](const QStringList& parent) {
                return WorkspacePaths::beginsWith(folder, parent) ||
                       WorkspacePaths::beginsWith(parent, folder);
            }))
            tabs.append(tab);
    }
    // Joins the list even when it shows an unrelated folder, unless the loop above has already
    // found it.
    const TabPointer selected = selectedTab();
    if (std::none_of(tabs.begin(), tabs.end(),
                     [&](const TabPointer& t) { return t->id() == selected->id(); }))
        tabs.append(selected);
    m_fileProviderRefresh->scheduleFileProviderRefresh(tabs, FileProviderRefresh::cloudTransferReason);
}

} // namespace sorvandel
