// Setting up the file commands (the transfers and the relay of their changes), the selection queries they
// share, and the tab reloads that follow an operation.

#include "BrowserWorkspaceModel.h"

#include "browser/BrowserCommandTable.h"

#include "browser/FileProviderRefresh.h"
#include "files/FileManagerHandOff.h"
#include "files/FileProviderLocationPolicy.h"
#include "files/QuickLookController.h"
#include "files/TerminalAppService.h"
#include "files/UbiquitousLocationCache.h"
#include "operations/DirectorySizeCalculationManager.h"
#include "platform/Location.h"
#include "platform/MailShare.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"
#include "sidebar/WorkspacePaths.h"

#include <QPointer>
#include <algorithm>

namespace sorvandel {

// Fills the file services and callbacks that the environment left empty, then builds the
// transfers, the size calculation and the provider refresh. The constructor has to run this before
// it makes the item and open commands, since those dereference or copy what is set here.
void BrowserWorkspaceModel::setUpFileCommands() {
    if (!m_environment.fileOperationService)
        m_environment.fileOperationService = FileOperationService();
    if (!m_environment.managedFileOperationExecutor)
        m_environment.managedFileOperationExecutor = ManagedFileOperationExecutor();
    if (!m_environment.isQuickLookVisible)
        m_environment.isQuickLookVisible = [] { return QuickLookController::shared()->isPanelVisible(); };
    if (!m_environment.setQuickLookKeepsOpenWhenSelectionEmpties) {
        m_environment.setQuickLookKeepsOpenWhenSelectionEmpties = [](bool keepsOpen) {
            QuickLookController::shared()->setKeepsOpenWhenSelectionEmpties(keepsOpen);
        };
    }
    // The host and the activity are dereferenced here, so the constructor must have made both by
    // now; the two services need the defaults set above for the same reason.
    m_transfers = std::make_unique<BrowserTransfers>(
        *m_transferHost, *m_fileOperationActivity,
        BrowserTransfersEnvironment{m_configuration.pasteboard, m_environment.clock, m_environment.scheduler,
                                    *m_environment.fileOperationService,
                                    *m_environment.managedFileOperationExecutor});
    relayTransfers();
    m_directorySizeCalculationManager = std::make_unique<DirectorySizeCalculationManager>();
    if (!m_environment.openWithService)
        m_environment.openWithService = OpenWithService();
    if (!m_environment.showItemsInFileManager)
        m_environment.showItemsInFileManager = [](const QStringList& paths,
                                                  FileManagerHandOff::Completion done) {
            FileManagerHandOff::showItems(paths, std::move(done));
        };
    if (!m_environment.showItemPropertiesInFileManager)
        m_environment.showItemPropertiesInFileManager = [](const QStringList& paths,
                                                           FileManagerHandOff::Completion done) {
            FileManagerHandOff::showItemProperties(paths, std::move(done));
        };
    if (!m_environment.openTerminal)
        m_environment.openTerminal = &TerminalAppService::openDirectory;
    if (!m_environment.canShareByMail)
        m_environment.canShareByMail = &MailShare::isAvailable;
    // Both lambdas read the workspace when they are called, so a refresh works on the tabs open at
    // that moment and on the current hidden-files setting, not on a copy taken during set-up.
    m_fileProviderRefresh = std::make_unique<FileProviderRefresh>(
        [this] { return m_browserTabs->tabs(); }, [this] { return m_preferences->showsHiddenFiles(); },
        FileProviderRefreshEnvironment{m_environment.scheduler, m_environment.browser.homeDirectory, {}});
}

void BrowserWorkspaceModel::relayTransfers() {
    const BrowserTransfers* transfers = m_transfers.get();
    connect(transfers, &BrowserTransfers::changed, this, &BrowserWorkspaceModel::changed);
    connect(m_fileOperationActivity.get(), &FileOperationActivity::changed, this,
            &BrowserWorkspaceModel::changed);
    // The queue running dry or filling, or a transfer still to be recorded, changes isBusy, which the
    // menus read on every relay.
    connect(transfers, &BrowserTransfers::busyChanged, this, [this] { scheduleObjectWillChangeRelay(); });
}

void BrowserWorkspaceModel::reloadTab(const QUuid& id) {
    m_fileProviderRefresh->reloadTab(id);
}

// ----- Guards and queries -----

bool BrowserWorkspaceModel::hasDownloadableCloudSelection() const {
    return selectionSummary().hasDownloadableCloudItem;
}

QStringList BrowserWorkspaceModel::selectedDirectoryURLs() const {
    QStringList urls;
    // Goes through selectedItems(), so the result keeps the order of the tab's items. What is
    // appended is the navigation URL, and an item without one is left out: two selected items of
    // which one has it give a list of one.
    for (const FileItem& item : selectedItems()) {
        if (item.navigationURL)
            urls.append(*item.navigationURL);
    }
    return urls;
}

bool BrowserWorkspaceModel::selectionHasDirectory() const {
    return selectionSummary().hasDirectory;
}

namespace {

// The count and the ZIP test come from the selected paths alone, the four flags from the tab's
// totals, each true from a total of one upwards. Five selected items with a navigable total of 2
// give count 5 and hasDirectory true.
BrowserWorkspaceModel::SelectionSummary summarize(const BrowserTab& tab) {
    BrowserWorkspaceModel::SelectionSummary summary;
    const QSet<QString>& selected = tab.selectedURLs();
    summary.count = int(selected.size());
    // The count has to be tested first: it is what guarantees that cbegin() points at an element.
    summary.isOneZIP = summary.count == 1 && BrowserCommandTable::isZIPPath(*selected.cbegin());
    if (selected.isEmpty())
        return summary;
    const SelectionTotals& totals = tab.selectionTotals();
    summary.hasDirectory = totals.navigable > 0;
    summary.hasDownloadableCloudItem = totals.downloadableCloud > 0;
    summary.hasEvictableCloudItem = totals.evictableCloud > 0;
    summary.hasOneDriveItem = totals.oneDrive > 0;
    return summary;
}

} // namespace

// Keeps the last summary together with the state it was derived from and derives it again when a
// part of that state differs. The returned reference points into m_selectionSummary, so a later
// call may overwrite what it shows; copy the struct to keep it.
const BrowserWorkspaceModel::SelectionSummary& BrowserWorkspaceModel::selectionSummary() const {
    const TabPointer tab = m_browserTabs->selectedTab();
    const BrowserModel& browser = tab->browser();
    const SelectionSummaryMemo* memo = m_selectionSummary ? &*m_selectionSummary : nullptr;
    // The memo holds while the same tab shows the same items, search and selection. Anything new
    // that summarize() comes to depend on needs a field in the memo and a test here, or an
    // outdated summary would go on being returned.
    const bool current = memo && memo->tab == tab->id() && memo->browser == &browser &&
                         memo->itemsRevision == browser.itemsRevision() &&
                         memo->recursiveSearchRevision == tab->recursiveSearchRevision() &&
                         memo->searchScope == tab->searchScope() && memo->searchText == tab->searchText() &&
                         memo->criteria == tab->detailedSearchCriteria() &&
                         memo->selection == tab->selectedURLs();
    if (!current) {
        m_selectionSummary = SelectionSummaryMemo{tab->id(),
                                                  &browser,
                                                  tab->selectedURLs(),
                                                  browser.itemsRevision(),
                                                  tab->searchText(),
                                                  tab->searchScope(),
                                                  tab->detailedSearchCriteria(),
                                                  tab->recursiveSearchRevision(),
                                                  summarize(*tab)};
    }
    return m_selectionSummary->summary;
}

// ----- After an operation -----

QCoro::Task<> BrowserWorkspaceModel::refreshTab(TabPointer tab) {
    // Not itself a coroutine: the reload starts within the call, and the returned task then waits
    // for this tab's listing and after that for its search.
    BrowserModel& browser = tab->browser();
    browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
    return awaitListingsAndSearches({tab}, {tab});
}

QCoro::Task<> BrowserWorkspaceModel::awaitListingsAndSearches(QList<TabPointer> listed,
                                                              QList<TabPointer> searched) {
    // The lists are taken by value, so the coroutine keeps its tabs alive through the waits. The
    // workspace is not kept alive, which is why this pointer is tested after each wait, before a
    // member is used again.
    QPointer<BrowserWorkspaceModel> self(this);
    for (const TabPointer& tab : std::as_const(listed)) {
        QCoro::Task<> loaded = tab->browser().waitUntilLoaded();
        co_await std::move(loaded);
        if (!self)
            co_return;
    }
    // The listings are all in before the first search is rerun, so no search starts on items that
    // a listing waited for here is about to replace. The tabs are handled one at a time.
    for (const TabPointer& tab : std::as_const(searched)) {
        m_observation->rerunSearch(*tab, std::nullopt, std::nullopt, false);
        QCoro::Task<> idle = tab->waitUntilSearchIdle();
        co_await std::move(idle);
        if (!self)
            co_return;
    }
}

void BrowserWorkspaceModel::scheduleFileProviderRefreshAfterTransfer(
    const QList<FileOperationTransfer>& transfers) {
    if (transfers.isEmpty())
        return;
    const QString home = m_environment.browser.homeDirectory ? m_environment.browser.homeDirectory()
                                                             : QString::fromLocal8Bit(qgetenv("HOME"));
    const auto inCloud = [&](const QString& url) {
        const QString path = Location::standardized(url);
        return FileProviderLocationPolicy::isCloudProviderMount(path, home) ||
               UbiquitousLocationCache::shared().isUbiquitous(path);
    };
    // One cloud end is enough for the whole batch. With five local transfers and a sixth into a
    // cloud folder, the loop below gathers the parents of all six, twelve entries in total.
    const bool touchesCloud =
        std::any_of(transfers.begin(), transfers.end(), [&](const FileOperationTransfer& t) {
            return inCloud(t.sourceURL) || inCloud(t.destinationURL);
        });
    if (!touchesCloud)
        return;
    QList<QStringList> parents;
    for (const FileOperationTransfer& transfer : transfers) {
        parents.append(
            WorkspacePaths::components(PathCodec::parent(Location::standardized(transfer.sourceURL))));
        parents.append(
            WorkspacePaths::components(PathCodec::parent(Location::standardized(transfer.destinationURL))));
    }
    FileProviderRefresh::TabList tabs;
    for (const TabPointer& tab : m_browserTabs->tabs()) {
        const QStringList folder = WorkspacePaths::components(tab->browser().currentURL());
        // The match goes both ways. For the parent /Cloud/A, a tab on /Cloud/A/B lies below it and
        // a tab on /Cloud lies above it, so both are refreshed; a tab on /Cloud/C is neither.
        if (std::any_of(parents.begin(), parents.end(), [&](const QStringList& parent) {
                return WorkspacePaths::beginsWith(folder, parent) ||
                       WorkspacePaths::beginsWith(parent, folder);
            }))
            tabs.append(tab);
    }
    const TabPointer selected = m_browserTabs->selectedTab();
    // The selected tab is refreshed whatever folder it shows. The comparison by id keeps it from
    // being listed twice.
    if (std::none_of(tabs.begin(), tabs.end(),
                     [&](const TabPointer& t) { return t->id() == selected->id(); }))
        tabs.append(selected);
    m_fileProviderRefresh->scheduleFileProviderRefresh(tabs, FileProviderRefresh::cloudTransferReason);
}

} // namespace sorvandel
