// Carrying every open reference over to folders the program moved or renamed.

#include "BrowserRelocations.h"

#include "browser/BrowserTab.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "sidebar/SidebarModel.h"
#include "sidebar/WorkspacePaths.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

BrowserRelocations::BrowserRelocations(BrowserRelocationHost& host, SidebarModel* sidebar, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_sidebar(sidebar) {}

QList<FileOperationTransfer>
BrowserRelocations::relocationList(const QList<FileOperationTransfer>& transfers) {
    QList<FileOperationTransfer> list;
    for (const FileOperationTransfer& transfer : transfers) {
        FileOperationTransfer standardized{Location::standardized(transfer.sourceURL),
                                           Location::standardized(transfer.destinationURL)};
        // Compared after standardizing, so two spellings of the same path count as staying in
        // place.
        if (standardized.sourceURL != standardized.destinationURL)
            list.append(std::move(standardized));
    }
    // The deepest moved folder that holds a location decides where it goes.
    std::stable_sort(list.begin(), list.end(),
                     [](const FileOperationTransfer& a, const FileOperationTransfer& b) {
                         // With moves /a → /x and /a/b → /y, /a/b has more components and sorts
                         // first, so /a/b/c becomes /y/c and not /x/b/c.
                         return WorkspacePaths::components(a.sourceURL).size() >
                                WorkspacePaths::components(b.sourceURL).size();
                     });
    return list;
}

QString BrowserRelocations::relocated(const QString& url, const QList<FileOperationTransfer>& through) {
    return WorkspacePaths::relocated(url, through);
}

QCoro::Task<> BrowserRelocations::applyDirectoryRelocations(QList<FileOperationTransfer> transfers) {
    // The announcement is the argument, so every tab has heard of the moves before the following
    // coroutine starts.
    return followDirectoryRelocations(announceDirectoryRelocations(transfers));
}

AnnouncedRelocations
BrowserRelocations::announceDirectoryRelocations(const QList<FileOperationTransfer>& transfers) {
    QList<FileOperationTransfer> relocations = relocationList(transfers);
    if (!relocations.isEmpty()) {
        for (const TabPointer& tab : m_host.tabs())
            tab->announceRelocations(relocations);
    }
    return AnnouncedRelocations(std::move(relocations));
}

QCoro::Task<> BrowserRelocations::followDirectoryRelocations(AnnouncedRelocations announced) {
    const QList<FileOperationTransfer> relocations = announced.transfers();
    if (relocations.isEmpty())
        co_return;
    // The wait further down can outlast this object, so the pointer is tested before any member is
    // used again.
    QPointer<BrowserRelocations> self(this);

    QList<TabPointer> awaited;
    QList<TabPointer> searchedAgain;
    // Iterates over a copy, which keeps the tabs alive and the loop valid should a call below
    // change the host's list.
    for (const TabPointer& tab : QList<TabPointer>(m_host.tabs())) {
        // Read first: a change of location clears both.
        const QString searchText = tab->searchText();
        const QSet<QString> selected = tab->selectedURLs();
        BrowserModel& browser = tab->browser();
        const bool moved = browser.rebaseLocations(relocations);
        if (moved)
            tab->setSearchText(searchText);
        // Done for tabs that did not move as well: one showing the parent of a renamed folder may
        // have that folder selected.
        QSet<QString> mapped;
        for (const QString& url : selected)
            mapped.insert(relocated(url, relocations));
        tab->setSelectedURLs(mapped);

        // Read after the rebase, so the tests below work with the tab's new location.
        const QString current = browser.currentURL();
        // For a move /a/b → /c/b this holds for tabs showing /a, which lost an item, and /c, which
        // gained one.
        const bool heldMovedItem =
            std::any_of(relocations.begin(), relocations.end(), [&](const FileOperationTransfer& r) {
                return PathCodec::parent(r.sourceURL) == current ||
                       PathCodec::parent(r.destinationURL) == current;
            });
        if (heldMovedItem && !moved && !announced.m_holdersListedAgain)
            browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
        // A tab that needed no reload here is still awaited, since the deselection after the wait
        // needs its finished listing.
        if (moved || heldMovedItem)
            awaited.append(tab);
        // A subfolder search at /a is affected by a move /a/x/y → /b/y even though /a is the
        // parent of neither path: the source begins with the components of /a.
        if (tab->searchScope() == BrowserSearchScope::subfolders && !searchText.trimmed().isEmpty()) {
            const QStringList folder = WorkspacePaths::components(current);
            const bool covers =
                std::any_of(relocations.begin(), relocations.end(), [&](const FileOperationTransfer& r) {
                    return WorkspacePaths::beginsWith(WorkspacePaths::components(r.sourceURL), folder) ||
                           WorkspacePaths::beginsWith(WorkspacePaths::components(r.destinationURL), folder);
                });
            if (covers)
                searchedAgain.append(tab);
        }
    }

    m_host.relocateClosedTabs([&relocations](const QString& url) { return relocated(url, relocations); });

    if (m_sidebar)
        m_sidebar->rebaseFavorites(relocations);

    m_host.carryTransferPayload(relocations);

    // The information shown about a moved item is withdrawn rather than rewritten.
    m_host.withdrawFileInfoRequest(
        [&](const QString& url) { return relocated(url, relocations) != Location::standardized(url); });

    // Both lists are passed as copies because they are read again after the wait.
    QCoro::Task<> settled = m_host.awaitListingsAndSearches(awaited, searchedAgain);
    co_await std::move(settled);
    if (!self)
        co_return;

    // Collects ids rather than comparing pointers: the loop below goes over the tabs live by now,
    // so a tab closed during the wait is skipped and one replaced under the same id is still
    // found.
    QSet<QUuid> touched;
    for (const TabPointer& tab : std::as_const(awaited))
        touched.insert(tab->id());
    for (const TabPointer& tab : std::as_const(searchedAgain))
        touched.insert(tab->id());
    for (const TabPointer& tab : m_host.tabs()) {
        if (touched.contains(tab->id()))
            tab->deselectItemsNotShown();
    }
    // Comes after the deselection, so that the preview and the saved session see the final
    // selection.
    m_host.updateQuickLook();
    m_host.persistSession();
}

} // namespace sorvandel
