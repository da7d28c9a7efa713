// Carrying every open reference over to folders the program moved or renamed, and the one place where
// a finished operation enters the undo history.

#include "BrowserWorkspaceModel.h"

#include "browser/WorkspacePaths.h"
#include "operations/OperationPaths.h"
#include "platform/Pasteboard.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"
#include "sidebar/SidebarModel.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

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
                         return WorkspacePaths::components(a.sourceURL).size() >
                                WorkspacePaths::components(b.sourceURL).size();
                     });
    return list;
}

QString BrowserWorkspaceModel::relocated(const QString& url, const QList<FileOperationTransfer>& through) {
    return WorkspacePaths::relocated(url, through);
}

QCoro::Task<> BrowserWorkspaceModel::applyDirectoryRelocations(QList<FileOperationTransfer> transfers) {
    return followDirectoryRelocations(announceDirectoryRelocations(transfers));
}

BrowserWorkspaceModel::AnnouncedRelocations
BrowserWorkspaceModel::announceDirectoryRelocations(const QList<FileOperationTransfer>& transfers) {
    QList<FileOperationTransfer> relocations = relocationList(transfers);
    if (!relocations.isEmpty()) {
        for (const TabPointer& tab : std::as_const(m_tabs))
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
    for (const TabPointer& tab : QList<TabPointer>(m_tabs)) {
        // Read first: a change of location clears both.
        const QString searchText = tab->searchText();
        const QSet<QString> selected = tab->selectedURLs();
        BrowserModel& browser = tab->browser();
        const bool moved = browser.rebaseLocations(relocations);
        if (moved)
            tab->setSearchText(searchText);
        QSet<QString> mapped;
        for (const QString& url : selected)
            mapped.insert(relocated(url, relocations));
        tab->setSelectedURLs(mapped);

        const QString current = BrowserModel::standardizedLocation(browser.currentURL());
        const bool heldMovedItem =
            std::any_of(relocations.begin(), relocations.end(), [&](const FileOperationTransfer& r) {
                return PathCodec::parent(r.sourceURL) == current ||
                       PathCodec::parent(r.destinationURL) == current;
            });
        if (heldMovedItem && !moved && !announced.m_holdersListedAgain)
            browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
        if (moved || heldMovedItem)
            awaited.append(tab);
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

    for (ClosedBrowserTab& closed : m_closedTabs)
        closed.url = relocated(closed.url, relocations);

    if (SidebarModel* sidebar = m_configuration.sidebar)
        sidebar->rebaseFavorites(relocations);

    if (m_transferPayload) {
        QList<QString> mapped;
        for (const QString& url : std::as_const(m_transferPayload->urls))
            mapped.append(relocated(url, relocations));
        if (mapped != m_transferPayload->urls) {
            if (m_pasteboard->changeCount() == m_transferPayload->pasteboardChangeCount)
                writeTransferPayload(mapped, m_transferPayload->operation);
            else
                setTransferPayload(std::nullopt);
        }
    }

    // The information shown about a moved item is withdrawn rather than rewritten.
    withdrawFileInfoRequest(
        [&](const QString& url) { return relocated(url, relocations) != WorkspacePaths::standardized(url); });

    for (const TabPointer& tab : std::as_const(awaited)) {
        QCoro::Task<> loaded = tab->browser().waitUntilLoaded();
        co_await std::move(loaded);
        if (!self)
            co_return;
    }
    for (const TabPointer& tab : std::as_const(searchedAgain)) {
        rerunSearch(*tab, std::nullopt, std::nullopt, false);
        QCoro::Task<> idle = tab->waitUntilSearchIdle();
        co_await std::move(idle);
        if (!self)
            co_return;
    }

    QSet<QUuid> touched;
    for (const TabPointer& tab : std::as_const(awaited))
        touched.insert(tab->id());
    for (const TabPointer& tab : std::as_const(searchedAgain))
        touched.insert(tab->id());
    for (const TabPointer& tab : std::as_const(m_tabs)) {
        if (!touched.contains(tab->id()))
            continue;
        QSet<QString> shown;
        for (const FileItem& item : tab->itemsForSearch())
            shown.insert(WorkspacePaths::standardized(item.url));
        QSet<QString> kept;
        for (const QString& url : tab->selectedURLs()) {
            if (shown.contains(WorkspacePaths::standardized(url)))
                kept.insert(url);
        }
        tab->setSelectedURLs(kept);
    }
    updateQuickLook();
    persistSession();
}

QCoro::Task<> BrowserWorkspaceModel::recordHistoryAsynchronously(FileOperationHistory::Operation operation) {
    QPointer<BrowserWorkspaceModel> self(this);
    QCoro::Task<HistoryResult<void>> recording =
        m_fileOperationHistory->recordAsynchronously(std::move(operation));
    const HistoryResult<void> recorded = co_await std::move(recording);
    if (self)
        handleHistoryRecording(recorded);
}

void BrowserWorkspaceModel::handleHistoryRecording(const HistoryResult<void>& recorded) {
    if (!recorded) {
        m_fileOperationHistory->removeAll();
        selectedTab()->browser().reportError(
            AppError::service(u"FileOperationHistoryError"_s, 0, recorded.error().errorDescription()));
    }
    refreshFileHistoryActionNames();
}

} // namespace sorvandel
