// The undo history of the workspace's own file operations: entering finished operations, and undo and
// redo, where the history carries the step out and the transfers follow moved folders, bring the affected
// tabs up to date, select what came back and report a failure after reloading every tab.

#include "BrowserTransfers.h"

#include "browser/BrowserTab.h"
#include "platform/Location.h"
#include "sidebar/WorkspacePaths.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

bool liesInOrBelow(const QString& url, const QString& folder) {
    return WorkspacePaths::beginsWith(WorkspacePaths::components(Location::standardized(url)),
                                      WorkspacePaths::components(Location::standardized(folder)));
}

bool searchesSubfolders(const BrowserTab& tab) {
    return tab.searchScope() == BrowserSearchScope::subfolders && !tab.searchText().trimmed().isEmpty();
}

} // namespace

QCoro::Task<> BrowserTransfers::recordHistoryAsynchronously(FileOperationHistory::Operation operation) {
    QPointer<BrowserTransfers> self(this);
    QCoro::Task<HistoryResult<void>> recording =
        m_fileOperationHistory->recordAsynchronously(std::move(operation));
    const HistoryResult<void> recorded = co_await std::move(recording);
    if (self)
        handleHistoryRecording(recorded);
}

void BrowserTransfers::clearFileHistory() {
    m_fileOperationHistory->removeAll();
    refreshFileHistoryActionNames();
}

void BrowserTransfers::handleHistoryRecording(const HistoryResult<void>& recorded) {
    // The step that could not be recorded is told as such; the earlier steps stay: each is proved against
    // the disk before it is undone, so an unrecorded step in between can only make one refuse.
    if (!recorded) {
        m_host.selectedTab()->browser().reportError(AppError::service(
            u"FileOperationHistoryError"_s, 0,
            u"この操作は取り消しの履歴に記録できませんでした。"_s + recorded.error().errorDescription()));
    }
    refreshFileHistoryActionNames();
}

QCoro::Task<> BrowserTransfers::undoLastFileOperation() {
    return applyHistoryOperation(u"操作を取り消し中…"_s, FileOperationHistory::Direction::undo);
}

QCoro::Task<> BrowserTransfers::redoLastFileOperation() {
    return applyHistoryOperation(u"操作をやり直し中…"_s, FileOperationHistory::Direction::redo);
}

QCoro::Task<> BrowserTransfers::applyHistoryOperation(QString statusText,
                                                      FileOperationHistory::Direction direction) {
    if (isBusy())
        co_return;
    m_activity.begin(statusText);
    QPointer<BrowserTransfers> self(this);

    QCoro::Task<HistoryResult<FileOperationHistoryResult>> performing =
        m_fileOperationHistory->performAsynchronously(direction);
    HistoryResult<FileOperationHistoryResult> outcome = co_await std::move(performing);
    if (!self)
        co_return;
    refreshFileHistoryActionNames();

    if (outcome) {
        QCoro::Task<> finished = finishSuccessfulHistoryOperation(std::move(*outcome));
        co_await std::move(finished);
    } else {
        QCoro::Task<> finished = finishFailedHistoryOperation(std::move(outcome.error()));
        co_await std::move(finished);
    }
    if (!self)
        co_return;
    m_host.updateQuickLook();
    m_activity.setStatusText(std::nullopt);
    m_activity.setPerforming(false);
}

QCoro::Task<> BrowserTransfers::applyDirectoryRelocations(QList<FileOperationTransfer> transfers) {
    return m_host.followDirectoryRelocations(m_host.announceDirectoryRelocations(transfers));
}

QCoro::Task<> BrowserTransfers::finishSuccessfulHistoryOperation(FileOperationHistoryResult result) {
    QPointer<BrowserTransfers> self(this);
    QCoro::Task<> relocated = applyDirectoryRelocations(result.directoryRelocations);
    co_await std::move(relocated);
    if (!self)
        co_return;

    // Tabs are matched against the reload set after the relocation, at the places they followed to.
    QSet<QString> reloadPaths;
    for (const QString& url : std::as_const(result.reloadParentURLs))
        reloadPaths.insert(Location::standardized(url));
    QList<TabPointer> reloaded;
    for (const TabPointer& tab : QList<TabPointer>(m_host.tabs())) {
        if (reloadPaths.contains(tab->browser().currentURL()))
            reloaded.append(tab);
    }
    for (const TabPointer& tab : std::as_const(reloaded))
        tab->browser().performNavigation(tab->browser().currentURL(), NavigationTransition::reload);
    QCoro::Task<> listed = m_host.awaitListingsAndSearches(reloaded, {});
    co_await std::move(listed);
    if (!self)
        co_return;

    QList<TabPointer> searched;
    for (const TabPointer& tab : QList<TabPointer>(m_host.tabs())) {
        if (!searchesSubfolders(*tab))
            continue;
        const QString folder = tab->browser().currentURL();
        if (std::any_of(result.reloadParentURLs.begin(), result.reloadParentURLs.end(),
                        [&](const QString& url) { return liesInOrBelow(url, folder); }))
            searched.append(tab);
    }
    QCoro::Task<> searchedAgain = m_host.awaitListingsAndSearches({}, searched);
    co_await std::move(searchedAgain);
    if (!self)
        co_return;

    QSet<QUuid> refreshed;
    for (const TabPointer& tab : std::as_const(reloaded))
        refreshed.insert(tab->id());
    for (const TabPointer& tab : std::as_const(searched))
        refreshed.insert(tab->id());
    QSet<QString> wanted;
    for (const QString& url : std::as_const(result.selectedURLs))
        wanted.insert(Location::standardized(url));
    for (const TabPointer& tab : m_host.tabs()) {
        if (!refreshed.contains(tab->id()))
            continue;
        QSet<QString> selection;
        for (const FileItem& item : tab->itemsForSearch()) {
            if (wanted.contains(item.url))
                selection.insert(item.url);
        }
        tab->setSelectedURLs(selection);
    }
    // After the reloads, which clear the banners, in the tab selected now.
    if (!result.notes.isEmpty())
        m_host.selectedTab()->browser().setNoteMessage(result.notes.join(u' '));
}

QCoro::Task<> BrowserTransfers::finishFailedHistoryOperation(FileOperationHistoryFailure failure) {
    QPointer<BrowserTransfers> self(this);
    // Folders that did move before the step stopped are followed first.
    if (const auto* partial = std::get_if<FileOperationHistoryPartialFailure>(&failure.failure)) {
        QCoro::Task<> relocated = applyDirectoryRelocations(partial->directoryRelocations);
        co_await std::move(relocated);
        if (!self)
            co_return;
    }
    // What the disk now holds is not known: every tab is brought up to date.
    const QList<TabPointer> all = m_host.tabs();
    for (const TabPointer& tab : all)
        tab->browser().performNavigation(tab->browser().currentURL(), NavigationTransition::reload);
    QCoro::Task<> listed = m_host.awaitListingsAndSearches(all, {});
    co_await std::move(listed);
    if (!self)
        co_return;
    QList<TabPointer> searching;
    for (const TabPointer& tab : all) {
        if (searchesSubfolders(*tab))
            searching.append(tab);
    }
    QCoro::Task<> searched = m_host.awaitListingsAndSearches({}, searching);
    co_await std::move(searched);
    if (!self)
        co_return;
    for (const TabPointer& tab : m_host.tabs())
        tab->deselectItemsNotShown();
    // Reloads clear the banners, so the failure is shown after them, in the tab selected now.
    const bool partial = std::holds_alternative<FileOperationHistoryPartialFailure>(failure.failure);
    m_host.selectedTab()->browser().reportError(
        AppError::service(partial ? u"FileOperationHistoryPartialFailure"_s : u"FileOperationHistoryError"_s,
                          0, failure.errorDescription()));
}

} // namespace sorvandel
