// Carrying every open reference over to folders the program moved or renamed.

#include "BrowserWorkspaceModel.h"

#include "browser/WorkspacePaths.h"
#include "operations/OperationPaths.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"
#include "sidebar/SidebarModel.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

// Carries paths held by tabs, closed tabs, favourites, the transfer payload and the information
// request from old folder locations to new ones. relocationList standardizes the moves, drops
// those that lead nowhere new and puts the deepest sources first. The moves are announced to the
// tabs before followDirectoryRelocations changes anything, and the AnnouncedRelocations value
// links the two steps. Following rewrites the references, waits for the affected listings and then
// the searches, and only then prunes selections and saves the session. An empty list of moves ends
// the work at once.
QList<FileOperationTransfer>
BrowserWorkspaceModel::relocationList(const QList<FileOperationTransfer>& transfers) {
    QList<FileOperationTransfer> list;
    for (const FileOperationTransfer& transfer : transfers) {
        FileOperationTransfer standardized{WorkspacePaths::standardized(transfer.sourceURL),
                                           WorkspacePaths::standardized(transfer.destinationURL)};
        if (standardized.sourceURL != standardized.destinationURL)
            list.append(std::move(standardized));
    }
    // The deepest moved folder that holds a location decides where it goes.
    std::stable_sort(list.begin(), list.end(),
                     [](const FileOperationTransfer& a, const FileOperationTransfer& b) {
                         // For moves of /a and /a/b, the second source has more components and
                         // comes first. Moves of equal depth keep their incoming order because the
                         // sort is stable.
                         return WorkspacePaths::components(a.sourceURL).size() >
                                WorkspacePaths::components(b.sourceURL).size();
                     });
    return list;
}

QString BrowserWorkspaceModel::relocated(const QString& url, const QList<FileOperationTransfer>& through) {
    return WorkspacePaths::relocated(url, through);
}

// Not a coroutine itself: the announcement is complete before the following step is called, and
// that step's task is handed straight to the caller.
QCoro::Task<> BrowserWorkspaceModel::applyDirectoryRelocations(QList<FileOperationTransfer> transfers) {
    return followDirectoryRelocations(announceDirectoryRelocations(transfers));
}

// Separate from the following step so that a caller can announce first and follow later. If
// nothing remains after standardizing, no tab is told and the empty result makes the following
// step return.
BrowserWorkspaceModel::AnnouncedRelocations
BrowserWorkspaceModel::announceDirectoryRelocations(const QList<FileOperationTransfer>& transfers) {
    QList<FileOperationTransfer> relocations = relocationList(transfers);
    if (!relocations.isEmpty()) {
        for (const TabPointer& tab : m_browserTabs->tabs())
            tab->announceRelocations(relocations);
    }
    return AnnouncedRelocations(std::move(relocations));
}

QCoro::Task<> BrowserWorkspaceModel::followDirectoryRelocations(AnnouncedRelocations announced) {
    const QList<FileOperationTransfer> relocations = announced.transfers();
    if (relocations.isEmpty())
        co_return;
    QPointer<BrowserWorkspaceModel> self(this);

    QList<TabPointer> awaited;
    QList<TabPointer> searchedAgain;
    // Walks a copy of the list, so a change to the tabs set off by the calls below cannot
    // invalidate the iteration.
    for (const TabPointer& tab : QList<TabPointer>(m_browserTabs->tabs())) {
        // Read first: a change of location clears both.
        const QString searchText = tab->searchText();
        const QSet<QString> selected = tab->selectedURLs();
        BrowserModel& browser = tab->browser();
        const bool moved = browser.rebaseLocations(relocations);
        if (moved)
            tab->setSearchText(searchText);
        QSet<QString> mapped;
        // Done for tabs that did not move as well, since a tab showing the parent folder may have
        // a renamed item selected.
        for (const QString& url : selected)
            mapped.insert(relocated(url, relocations));
        tab->setSelectedURLs(mapped);

        // Read after rebaseLocations, so for a tab that moved it is the new location.
        const QString current = BrowserModel::standardizedLocation(browser.currentURL());
        const bool heldMovedItem =
            std::any_of(relocations.begin(), relocations.end(), [&](const FileOperationTransfer& r) {
                // Moving /a/b to /c/b affects the tabs showing /a, which loses an item, and /c,
                // which gains one.
                return PathCodec::parent(r.sourceURL) == current ||
                       PathCodec::parent(r.destinationURL) == current;
            });
        // No reload is started for a tab that was just rebased or when the announcement carries
        // m_holdersListedAgain. Such a tab is still awaited below.
        if (heldMovedItem && !moved && !announced.m_holdersListedAgain)
            browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
        if (moved || heldMovedItem)
            awaited.append(tab);
        // A blank search text has no results to renew, so the tab is left out.
        if (tab->searchScope() == BrowserSearchScope::subfolders && !searchText.trimmed().isEmpty()) {
            const QStringList folder = WorkspacePaths::components(current);
            const bool covers =
                std::any_of(relocations.begin(), relocations.end(), [&](const FileOperationTransfer& r) {
                    // True when either end of the move lies at or below the tab's folder: moving
                    // /a/x/y to /b/y touches a subfolder search in /a through its source.
                    return WorkspacePaths::beginsWith(WorkspacePaths::components(r.sourceURL), folder) ||
                           WorkspacePaths::beginsWith(WorkspacePaths::components(r.destinationURL), folder);
                });
            if (covers)
                searchedAgain.append(tab);
        }
    }

    m_browserTabs->relocateClosedTabs(
        [&relocations](const QString& url) { return relocated(url, relocations); });

    if (SidebarModel* sidebar = m_configuration.sidebar)
        sidebar->rebaseFavorites(relocations);

    m_transfers->carryTransferPayload(relocations);

    // The information shown about a moved item is withdrawn rather than rewritten.
    withdrawFileInfoRequest(
        [&](const QString& url) { return relocated(url, relocations) != WorkspacePaths::standardized(url); });

    // Waits only after the references above are rewritten, so none of them still holds an old path
    // while the event loop runs.
    QCoro::Task<> settled = awaitListingsAndSearches(awaited, searchedAgain);
    co_await std::move(settled);
    if (!self)
        co_return;

    // Ids are collected instead of using the saved tabs directly, so a tab closed during the wait
    // is passed over below.
    QSet<QUuid> touched;
    for (const TabPointer& tab : std::as_const(awaited))
        touched.insert(tab->id());
    for (const TabPointer& tab : std::as_const(searchedAgain))
        touched.insert(tab->id());
    for (const TabPointer& tab : m_browserTabs->tabs()) {
        // Must follow the listings: before they are loaded, a moved item's new URL would not be
        // among the items shown and its selection would be lost.
        if (touched.contains(tab->id()))
            tab->deselectItemsNotShown();
    }
    updateQuickLook();
    // Last, so that the saved session follows the new locations and the pruned selections.
    m_session->persistSession();
}

// Finishes the listings before any search is rerun, then runs the searches one after another. The
// lists are taken by value because they are used across the waits.
QCoro::Task<> BrowserWorkspaceModel::awaitListingsAndSearches(QList<TabPointer> listed,
                                                              QList<TabPointer> searched) {
    QPointer<BrowserWorkspaceModel> self(this);
    for (const TabPointer& tab : std::as_const(listed)) {
        QCoro::Task<> loaded = tab->browser().waitUntilLoaded();
        co_await std::move(loaded);
        if (!self)
            co_return;
    }
    for (const TabPointer& tab : std::as_const(searched)) {
        rerunSearch(*tab, std::nullopt, std::nullopt, false);
        QCoro::Task<> idle = tab->waitUntilSearchIdle();
        co_await std::move(idle);
        if (!self)
            co_return;
    }
}

} // namespace sorvandel
