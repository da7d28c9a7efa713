// Moving the selection to the Trash and emptying the Trash.

#include "BrowserWorkspaceModel.h"

#include "browser/FinderTrashEmptying.h"
#include "browser/WorkspacePaths.h"
#include "files/FileItemSort.h"
#include "operations/FileOperationManager.h"
#include "operations/OperationPaths.h"
#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"
#include "sidebar/SidebarModel.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Japanese for "move to Trash"; performManagedTrash passes it to finishManagedFileOperation.
const QString trashActionWord = u"ゴミ箱に移動"_s;

} // namespace

// True while the selected tab shows the Trash folder. The sidebar may be absent or have no Trash
// path, and both count as no. Both paths are standardized, so two spellings of the same folder
// still agree.
bool BrowserWorkspaceModel::canEmptyTrash() const {
    const SidebarModel* sidebar = m_configuration.sidebar;
    return sidebar && !sidebar->trashURL().isEmpty() &&
           BrowserModel::standardizedLocation(selectedTab()->browser().currentURL()) ==
               BrowserModel::standardizedLocation(sidebar->trashURL());
}

QCoro::Task<> BrowserWorkspaceModel::emptyTrash() {
    if (!canEmptyTrash())
        co_return;
    // The model can be destroyed while the coroutine is suspended. The guard turns null then and
    // is tested after the wait, before any member is used.
    QPointer<BrowserWorkspaceModel> self(this);
    // Taken before the wait, so a failure is reported in the tab where the command was given, even
    // if another tab has been selected since.
    const TabPointer tab = selectedTab();
    QCoro::Task<Result<void>> emptying = m_trashEmptier->emptyTrash();
    const Result<void> emptied = co_await std::move(emptying);
    if (!self)
        co_return;
    if (!emptied) {
        tab->browser().reportError(emptied.error());
        co_return;
    }
    QCoro::Task<> reloading = reloadTabsShowingTrash();
    co_await std::move(reloading);
}

QCoro::Task<> BrowserWorkspaceModel::reloadTabsShowingTrash() {
    const SidebarModel* sidebar = m_configuration.sidebar;
    if (!sidebar || sidebar->trashURL().isEmpty())
        co_return;
    QPointer<BrowserWorkspaceModel> self(this);
    const QString trash = BrowserModel::standardizedLocation(sidebar->trashURL());
    // The matching tabs are gathered before the first wait, because the model's tab list may
    // change while a refresh is suspended and iterating it directly would then break.
    QList<TabPointer> showing;
    for (const TabPointer& candidate : tabs()) {
        if (BrowserModel::standardizedLocation(candidate->browser().currentURL()) == trash)
            showing.append(candidate);
    }
    for (const TabPointer& candidate : std::as_const(showing)) {
        QCoro::Task<> refreshed = refreshTab(candidate);
        co_await std::move(refreshed);
        // Tested after each refresh, since the next turn of the loop calls refreshTab on this
        // model again.
        if (!self)
            co_return;
    }
}

// Picks the item to show once the removed ones are gone: the nearest one after the last removed
// row, else the nearest one before the first. With a, b, c, d, e listed, removing b and d gives e,
// and removing d and e gives c. If none of the removed paths is listed, there is no answer.
std::optional<QString> BrowserWorkspaceModel::urlFollowingRemoval(const QList<QString>& removed,
                                                                  const BrowserTab& tab) {
    // Sorted by the tab's own options, so that "after" and "before" follow the tab's order and not
    // the order in which the items are held.
    const QList<FileItem> items =
        FileItemSort::sorted(tab.itemsForSearch(), tab.sortOption(), tab.sortsAscending());
    QSet<QString> gone;
    for (const QString& url : removed)
        gone.insert(WorkspacePaths::standardized(url));
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (gone.contains(WorkspacePaths::standardized(items.at(i).url))) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return std::nullopt;
    for (qsizetype i = last + 1; i < items.size(); ++i) {
        if (!gone.contains(WorkspacePaths::standardized(items.at(i).url)))
            return items.at(i).url;
    }
    for (qsizetype i = first - 1; i >= 0; --i) {
        if (!gone.contains(WorkspacePaths::standardized(items.at(i).url)))
            return items.at(i).url;
    }
    return std::nullopt;
}

QCoro::Task<> BrowserWorkspaceModel::moveSelectionToTrash() {
    const QList<QString> sources = topLevelTransferURLs(selectedURLList());
    if (sources.isEmpty())
        co_return;
    QPointer<BrowserWorkspaceModel> self(this);
    const TabPointer tab = selectedTab();
    std::optional<QString> following;
    // Worked out before the operation, while the sources are still listed; afterwards their rows,
    // and so their neighbours, could not be found.
    if (m_environment.isQuickLookVisible())
        following = urlFollowingRemoval(sources, *tab);
    bool keepsPreviewOpen = false;
    if (m_environment.isQuickLookVisible()) {
        keepsPreviewOpen = true;
        // Set before the operation starts, because trashing the files can empty the selection and
        // the preview would then close. It is taken back after the wait.
        m_environment.setQuickLookKeepsOpenWhenSelectionEmpties(true);
        // The preview moves on to the next item at once, without waiting for the files to be
        // moved.
        if (following)
            m_environment.updateQuickLook([&following] { return QStringList{*following}; });
    }
    QCoro::Task<FileOperationBatchResult> trashing = performManagedTrash(tab, sources);
    const FileOperationBatchResult result = co_await std::move(trashing);
    if (!self)
        co_return;
    if (keepsPreviewOpen) {
        m_environment.setQuickLookKeepsOpenWhenSelectionEmpties(false);
        // The selection moves on only when no source is left behind and the chosen item is still
        // listed after the operation. Otherwise it stays as the operation left it.
        if (result.remainingSourceURLs().isEmpty() && following) {
            const QList<FileItem> shown = tab->itemsForSearch();
            if (std::any_of(shown.begin(), shown.end(),
                            [&](const FileItem& item) { return item.url == *following; }))
                tab->setSelectedURLs({*following});
        }
        updateQuickLook();
    }
    QSet<QString> trashed;
    for (const QString& url : result.succeededURLs)
        trashed.insert(WorkspacePaths::standardized(url));
    // A request is withdrawn for a trashed item and for anything inside it. Paths are compared by
    // component, so trashing /a/b covers /a/b/c but not /a/bc.
    withdrawFileInfoRequest([&](const QString& url) {
        const QStringList components = WorkspacePaths::components(WorkspacePaths::standardized(url));
        return std::any_of(trashed.begin(), trashed.end(), [&](const QString& gone) {
            return WorkspacePaths::beginsWith(components, WorkspacePaths::components(gone));
        });
    });
    // A batch in which nothing succeeded leaves no history entry; after a partial success only the
    // successful transfers are recorded.
    if (result.succeededURLs.isEmpty())
        co_return;
    // One look per item at where it went: off the main thread, on the pool of the items' mount.
    QCoro::Task<> recording = recordHistoryAsynchronously(
        FileOperationHistory::Operation::trash(result.successfulTransfers, result.recoveryURLs));
    co_await std::move(recording);
}

// Queues the move and returns its result once the follow-up work is done. The parameters are taken
// by value because the coroutine outlives the call expression, and references to the caller's
// objects could dangle after a suspension.
QCoro::Task<FileOperationBatchResult> BrowserWorkspaceModel::performManagedTrash(TabPointer tab,
                                                                                 QList<QString> sourceURLs) {
    QPointer<BrowserWorkspaceModel> self(this);
    // The job captures copies of the executor and the paths and no pointer to the model, so it
    // does not depend on the model while it runs.
    FileOperationManager::Job job =
        FileOperationManager::blockingJob([executor = managedFileOperationExecutor(), sourceURLs](
                                              const FileOperationCancellationTokenPtr& token,
                                              const FileOperationManager::ProgressCallback& progress) {
            return executor.trash(sourceURLs, token, progress);
        });
    QCoro::Task<FileOperationBatchResult> queued = fileOperationManager().enqueue(
        ManagedFileOperationKind::trash, sourceURLs, std::nullopt, std::move(job));
    FileOperationBatchResult result = co_await std::move(queued);
    qCInfo(AppDiagnostics::fileOperations()).noquote()
        << u"ゴミ箱操作を完了しました success=%1 skipped=%2 failed=%3"_s.arg(result.succeededURLs.size())
               .arg(result.skippedURLs.size())
               .arg(result.failures.size());
    // If the model is gone, the follow-up is skipped but the caller still gets the result. The log
    // entry above uses no member, so it is written in both cases.
    if (!self)
        co_return result;
    // Awaited before returning, so moveSelectionToTrash looks at the tab's items only after this
    // step has finished.
    QCoro::Task<> finished = finishManagedFileOperation(result, tab, trashActionWord, true);
    co_await std::move(finished);
    co_return result;
}

} // namespace sorvandel
