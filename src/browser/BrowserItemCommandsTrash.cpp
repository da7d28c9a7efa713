// Moving the selection to the Trash and emptying the Trash.

#include "BrowserItemCommands.h"

#include "browser/BrowserTab.h"
#include "browser/BrowserTransfers.h"
#include "browser/FinderTrashEmptying.h"
#include "files/FileItemSort.h"
#include "platform/Location.h"
#include "preferences/AppDiagnostics.h"
#include "sidebar/WorkspacePaths.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

const QString trashActionWord = u"ゴミ箱に移動"_s;

} // namespace

// Gives an empty string when no Trash provider is set or it names no location, and callers treat
// that as having no Trash. Otherwise the path is standardized, so that it can be compared directly
// with a tab's current location.
QString BrowserItemCommands::trashLocation() const {
    const QString trash = m_environment.trashURL ? m_environment.trashURL() : QString();
    return trash.isEmpty() ? QString() : Location::standardized(trash);
}

// A panel the commands cannot both keep open and move on counts as not up.
bool BrowserItemCommands::isQuickLookVisible() const {
    // Checks that every hook the preview needs is set before calling one. moveSelectionToTrash()
    // relies on this: once it has seen true, it calls the two setters without testing them again.
    return m_environment.isQuickLookVisible && m_environment.setQuickLookKeepsOpenWhenSelectionEmpties &&
           m_environment.updateQuickLook && m_environment.isQuickLookVisible();
}

// The selected tab must show the Trash itself; a folder inside it does not count. The empty test
// comes before the comparison, so a missing Trash location can match no tab.
bool BrowserItemCommands::canEmptyTrash() const {
    const QString trash = trashLocation();
    return m_environment.trashEmptier && !trash.isEmpty() &&
           m_selection.selectedTab()->browser().currentURL() == trash;
}

QCoro::Task<> BrowserItemCommands::emptyTrash() {
    if (!canEmptyTrash())
        co_return;
    // The commands may be destroyed during either wait below, so members are used again only after
    // this pointer has been tested.
    QPointer<BrowserItemCommands> self(this);
    // Taken before the first wait: the user may select another tab meanwhile, and the message
    // belongs to the tab the command was given in.
    const TabPointer tab = m_selection.selectedTab();
    QCoro::Task<Result<void>> emptying = m_environment.trashEmptier->emptyTrash();
    const Result<void> emptied = co_await std::move(emptying);
    if (!self)
        co_return;
    // A failed emptying may still have emptied some trashes (the volumes that answered): the Trash is
    // listed again either way, and the error shown after, so that the listing does not clear it.
    QCoro::Task<> reloading = reloadTabsShowingTrash();
    co_await std::move(reloading);
    // A Result converts to true on success, so from here on there is an error to show.
    if (!self || emptied)
        co_return;
    // Only the volumes that did not answer were left alone: the rest was emptied, which is no failure.
    if (SystemFinderTrashEmptier::isUnansweredVolumesError(emptied.error()))
        tab->browser().setNoteMessage(u"ゴミ箱を空にしました。ただし、"_s + emptied.error().description);
    else
        tab->browser().reportError(emptied.error());
}

QCoro::Task<> BrowserItemCommands::reloadTabsShowingTrash() {
    const QString trash = trashLocation();
    if (trash.isEmpty())
        co_return;
    QPointer<BrowserItemCommands> self(this);
    // The tabs are gathered before the first wait, because tabs may be opened, closed or moved to
    // another folder while a refresh is awaited. They are then refreshed one after the other.
    QList<TabPointer> showing;
    for (const TabPointer& candidate : m_selection.tabs()) {
        if (candidate->browser().currentURL() == trash)
            showing.append(candidate);
    }
    for (const TabPointer& candidate : std::as_const(showing)) {
        QCoro::Task<> refreshed = m_host.refreshTab(candidate);
        co_await std::move(refreshed);
        if (!self)
            co_return;
    }
}

// Picks the entry to show once the removed ones are gone, in the tab's own sort order. With A B C
// D E listed and B and D removed, first is 1 and last is 3, so the search after last gives E. With
// D and E removed nothing follows, and the search back from first gives C. Entries lying between
// first and last are not considered. Returns nothing when no removed entry is listed or neither
// search finds one.
std::optional<QString> BrowserItemCommands::urlFollowingRemoval(const QList<QString>& removed,
                                                                const BrowserTab& tab) {
    const QList<FileItem> items =
        FileItemSort::sorted(tab.itemsForSearch(), tab.sortOption(), tab.sortsAscending());
    QSet<QString> gone;
    for (const QString& url : removed)
        gone.insert(Location::standardized(url));
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (gone.contains(items.at(i).url)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return std::nullopt;
    for (qsizetype i = last + 1; i < items.size(); ++i) {
        if (!gone.contains(items.at(i).url))
            return items.at(i).url;
    }
    for (qsizetype i = first - 1; i >= 0; --i) {
        if (!gone.contains(items.at(i).url))
            return items.at(i).url;
    }
    return std::nullopt;
}

QCoro::Task<> BrowserItemCommands::moveSelectionToTrash() {
    const QList<QString> sources = BrowserTransfers::topLevelTransferURLs(
        m_selection.selectedURLList(), BrowserTransfers::listedFolderTest(*m_selection.selectedTab()));
    if (sources.isEmpty())
        co_return;
    QPointer<BrowserItemCommands> self(this);
    const TabPointer tab = m_selection.selectedTab();
    // Worked out before the move, while the listing still holds the sources and so their places in
    // it.
    std::optional<QString> following;
    if (isQuickLookVisible())
        following = urlFollowingRemoval(sources, *tab);
    bool keepsPreviewOpen = false;
    if (isQuickLookVisible()) {
        keepsPreviewOpen = true;
        // The selection may empty while the items are moved, which would otherwise close the
        // panel. Meanwhile the panel shows the following entry, if there is one.
        m_environment.setQuickLookKeepsOpenWhenSelectionEmpties(true);
        if (following)
            m_environment.updateQuickLook([&following] { return QStringList{*following}; });
    }
    QCoro::Task<FileOperationBatchResult> trashing = performManagedTrash(tab, sources);
    const FileOperationBatchResult result = co_await std::move(trashing);
    if (!self)
        co_return;
    if (keepsPreviewOpen) {
        m_environment.setQuickLookKeepsOpenWhenSelectionEmpties(false);
        // The selection moves on only when no source is left behind, and only to an entry still
        // listed, since the folder may have changed during the wait. In the other cases the
        // selection stays as it is.
        if (result.remainingSourceURLs().isEmpty() && following) {
            const QList<FileItem> shown = tab->itemsForSearch();
            if (std::any_of(shown.begin(), shown.end(),
                            [&](const FileItem& item) { return item.url == *following; }))
                tab->setSelectedURLs({*following});
        }
        // Hands the panel back to the real selection, whichever way the move ended.
        m_environment.updateQuickLook([this] { return m_selection.selectedURLList(); });
    }
    QSet<QString> trashed;
    for (const QString& url : result.succeededURLs)
        trashed.insert(Location::standardized(url));
    // Matches a trashed item and anything below it. Whole path components are compared, so
    // trashing /a/b covers /a/b/c but not /a/bc.
    m_host.withdrawFileInfoRequest([&](const QString& url) {
        const QStringList components = WorkspacePaths::components(Location::standardized(url));
        return std::any_of(trashed.begin(), trashed.end(), [&](const QString& gone) {
            return WorkspacePaths::beginsWith(components, WorkspacePaths::components(gone));
        });
    });
    // A batch that moved nothing leaves no history entry; one that partly failed records just its
    // successful transfers.
    if (result.succeededURLs.isEmpty())
        co_return;
    // One look per item at where it went: off the main thread, on the pool of the items' mount.
    QCoro::Task<> recording = m_history.recordHistoryAsynchronously(
        FileOperationHistory::Operation::trash(result.successfulTransfers, result.recoveryURLs));
    co_await std::move(recording);
}

// Queues the move, then lets the queue finish it before the result goes back to the caller. The
// parameters are taken by value because the coroutine's frame must keep them across its waits.
QCoro::Task<FileOperationBatchResult> BrowserItemCommands::performManagedTrash(TabPointer tab,
                                                                               QList<QString> sourceURLs) {
    QPointer<BrowserItemCommands> self(this);
    // The job holds its own copies of the executor and the sources, so it does not depend on this
    // object still existing when it runs.
    FileOperationManager::Job job =
        FileOperationManager::blockingJob([executor = m_environment.managedFileOperationExecutor, sourceURLs](
                                              const FileOperationCancellationTokenPtr& token,
                                              const FileOperationManager::ProgressCallback& progress) {
            return executor.trash(sourceURLs, token, progress);
        });
    QCoro::Task<FileOperationBatchResult> queued = m_queue.enqueueFileOperation(
        ManagedFileOperationKind::trash, sourceURLs, std::nullopt, std::move(job));
    FileOperationBatchResult result = co_await std::move(queued);
    qCInfo(AppDiagnostics::fileOperations()).noquote()
        << u"ゴミ箱操作を完了しました success=%1 skipped=%2 failed=%3"_s.arg(result.succeededURLs.size())
               .arg(result.skippedURLs.size())
               .arg(result.failures.size());
    // The move has already happened: the outcome is logged and returned even when the commands are
    // gone, and only the finishing step is left out.
    if (!self)
        co_return result;
    QCoro::Task<> finished = m_queue.finishManagedFileOperation(result, tab, trashActionWord, true);
    co_await std::move(finished);
    co_return result;
}

} // namespace sorvandel
