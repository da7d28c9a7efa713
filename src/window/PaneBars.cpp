/*
 * Keeps one pane's address bar and status bar in step with the tab shown there, and sends what the
 * user does in them back to that tab, the workspace or the operation queue. sync picks up the
 * view's tab and observe attaches to its change signals; those signals, preference changes and
 * operation changes end in scheduleUpdate, which defers the work to a zero timer. update then
 * builds two whole state values from the tab and hands them to the bars. The tab is held weakly
 * and looked up again at each use, so a closed tab turns pending work and late signals into
 * nothing.
 */
#include "window/PaneBars.h"

#include "browser/BrowserWorkspaceModel.h"
#include "files/VirtualLocation.h"
#include "files/WorkspaceActivityStore.h"
#include "operations/FileOperationManager.h"
#include "platform/Pasteboard.h"
#include "preferences/AppPreferences.h"
#include "window/AddressBar.h"
#include "window/AppWindowIdentifiers.h"
#include "window/BrowserPaneController.h"
#include "window/BrowserPaneView.h"
#include "window/BrowserStatusBar.h"
#include "window/BrowserWindowBars.h"

#include <QMimeData>
#include <QTimer>

namespace sorvandel {

BrowserPaneController* PaneBars::view() const {
    return m_view;
}

// The bars exist and sit in the pane before connectBars wires them, and sync runs last because the
// update it schedules needs both bars and a tab.
PaneBars::PaneBars(BrowserWindowBars& bars, BrowserPaneController* view)
    : QObject(view)
    , m_bars(bars)
    , m_view(view) {
    setObjectName(QStringLiteral("paneBars"));
    m_addressBar = new AddressBar;
    m_statusBar = new BrowserStatusBar;
    view->pane()->setAddressBar(m_addressBar);
    view->pane()->setStatusBar(m_statusBar);
    connect(view->pane(), &BrowserPaneView::errorDismissed, this, [this] {
        // The tab is looked up when the signal arrives, so the message cleared belongs to the tab
        // the bars follow at that moment.
        if (auto tab = m_tab.lock())
            tab->browser().setErrorMessage(std::nullopt);
    });
    connect(view->pane(), &BrowserPaneView::fileInfoOfferTaken, this, [this] {
        if (auto tab = m_tab.lock()) {
            // The offered items are copied out before the error message is cleared, so clearing it
            // cannot change what is handed to the command.
            const QList<FileItem> items = tab->browser().fileInfoOffer();
            tab->browser().setErrorMessage(std::nullopt);
            m_bars.workspace().openCommands().showOwnFileInfo(items);
        }
    });
    connect(&m_bars.preferences(), &AppPreferences::changed, this, &PaneBars::scheduleUpdate);
    // The manager may be null; the bars then work without following operations.
    if (FileOperationManager* manager = m_bars.operationManager())
        connect(manager, &FileOperationManager::changed, this, &PaneBars::scheduleUpdate);
    connectBars();
    sync();
}

// Can be called at any time and repeatedly: without a view or a tab it leaves everything as it
// was, and with an unchanged tab it does no more than schedule an update.
void PaneBars::sync() {
    if (!m_view)
        return;
    const std::shared_ptr<BrowserTab> tab = m_view->tab();
    if (!tab)
        return;
    // The tab object and its identifier are compared separately. A new object with the same
    // identifier is observed afresh, but path editing and search focus are left alone.
    if (m_tab.lock() != tab)
        observe(tab);
    if (m_tabID != tab->id()) {
        // Another tab: its address bar starts at rest.
        const bool first = !m_tabID.has_value();
        m_tabID = tab->id();
        if (!first && m_addressBar) {
            m_addressBar->endPathEditing();
            m_addressBar->releaseSearchFocus();
        }
    }
    scheduleUpdate();
}

// The connections use a throwaway object as their context, so deleting it drops both links to the
// previous tab at once. Without this, an earlier tab that is still alive would go on scheduling
// updates here.
void PaneBars::observe(const std::shared_ptr<BrowserTab>& tab) {
    delete m_observation.data();
    m_tab = tab;
    auto* observation = new QObject(this);
    m_observation = observation;
    connect(tab.get(), &BrowserTab::changed, observation, [this] { scheduleUpdate(); });
    connect(&tab->browser(), &BrowserModel::changed, observation, [this] { scheduleUpdate(); });
}

// Several changes in one turn cost one update: the first sets the flag and starts the timer, the
// following ones return early.
void PaneBars::scheduleUpdate() {
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // updateNow may have done the work before the timer fires; the flag is then false and the
        // timer does nothing.
        if (m_updateScheduled)
            update();
    });
}

void PaneBars::updateNow() {
    update();
}

void PaneBars::update() {
    // Cleared before the bars are set, so a change that arises while they take their new state
    // schedules another update instead of being swallowed.
    m_updateScheduled = false;
    // With the tab gone the bars keep the state they last received.
    if (!m_view || !m_tab.lock())
        return;
    if (m_addressBar)
        m_addressBar->setState(addressBarState());
    if (m_statusBar)
        m_statusBar->setState(statusBarState());
}

// Returns a default state when the tab is gone.
AddressBarState PaneBars::addressBarState() const {
    AddressBarState state;
    const std::shared_ptr<BrowserTab> tab = m_tab.lock();
    if (!tab)
        return state;
    const BrowserModel& browser = tab->browser();
    state.currentURL = browser.currentURL();
    state.addressText = browser.addressText();
    state.statusText = browser.statusText();
    state.isLoading = browser.isLoading();
    state.searchText = tab->searchText();
    state.searchScope = tab->searchScope();
    state.isSearching = tab->recursiveSearchState().isSearching;
    state.rootVolumeDisplayName = m_bars.environment().rootVolumeDisplayName;
    return state;
}

// Needs the view as well as the tab, because the item count comes from what the pane presents.
StatusBarState PaneBars::statusBarState() const {
    StatusBarState state;
    const std::shared_ptr<BrowserTab> tab = m_tab.lock();
    if (!tab || !m_view)
        return state;
    const BrowserModel& browser = tab->browser();
    // Without a manager the active record keeps its default.
    if (FileOperationManager* manager = m_bars.operationManager())
        state.activeRecord = manager->activeRecord();
    state.fileOperationStatusText = m_bars.workspace().fileOperationActivity().statusText();
    const QList<FileItem>& presented = m_view->filteredItems();
    SearchStatusInputs inputs;
    inputs.selectionCount = int(tab->selectedURLs().size());
    // The presented items are the tab's items for its search, sorted: the tab keeps their selection's
    // totals, so every update of the bars does not sum a large selection again.
    inputs.selectedItemsTotalSize = StatusBarText::selectedItemsTotalSize(tab->selectionTotals());
    inputs.searchText = tab->searchText();
    inputs.filtersByDetailedCriteria = tab->detailedSearchCriteria().isActive();
    inputs.scope = tab->searchScope();
    inputs.browserStatusText = browser.statusText();
    const RecursiveSearchState& search = tab->recursiveSearchState();
    inputs.isSearching = search.isSearching;
    inputs.isTruncated = search.isTruncated;
    inputs.errorCount = search.errorCount;
    // Presented items and listed items are counted apart: a listing of 40 filtered down to 3 gives
    // an item count of 3 and a listing count of 40.
    inputs.itemCount = int(presented.size());
    inputs.listingCount = int(browser.items().size());
    state.statusText = StatusBarText::searchStatusText(inputs);
    state.currentPath = VirtualLocation::addressText(browser.currentURL());
    state.zoomPercent = StatusBarZoom::currentZoomPercent(tab->viewMode(), tab->iconZoomScale(),
                                                          m_bars.preferences().uiZoomPercent());
    return state;
}

// Called once, from the constructor; a second call would connect the lambdas again and run each
// action twice.
void PaneBars::connectBars() {
    // Each acts on the tab the pane shows when the user acts.
    const auto withTab = [this](auto action) {
        // Wraps an action into a slot that accepts whatever arguments the signal carries, puts the
        // current tab in front of them, and drops the signal when the tab is gone.
        return [this, action](auto&&... arguments) {
            if (const std::shared_ptr<BrowserTab> tab = m_tab.lock())
                action(*tab, arguments...);
        };
    };
    BrowserWorkspaceModel* workspace = &m_bars.workspace();
    const BrowserCommandTarget target = m_bars.environment().commandTarget;

    AddressBar* address = m_addressBar;
    address->setCommandWorkspace(workspace);
    connect(address, &AddressBar::addressTextEdited, this,
            withTab([](BrowserTab& tab, const QString& text) { tab.browser().setAddressText(text); }));
    connect(address, &AddressBar::addressSubmitted, this,
            withTab([](BrowserTab& tab) { tab.browser().submitAddress(); }));
    connect(address, &AddressBar::navigationRequested, this,
            withTab([](BrowserTab& tab, const QString& url) { tab.browser().navigate(url); }));
    // The command runs on the folder the signal names, which need not be the one the tab shows.
    connect(address, &AddressBar::folderCommandRequested, this,
            [target](BrowserCommand command, const QString& url) {
                BrowserCommandTable::run(command, target.withFolder(url));
            });
    connect(address, &AddressBar::searchScopeChosen, this,
            withTab([](BrowserTab& tab, BrowserSearchScope scope) { tab.setSearchScope(scope); }));
    connect(address, &AddressBar::searchTextEdited, this,
            withTab([](BrowserTab& tab, const QString& text) { tab.setSearchText(text); }));
    // Submitting just records the text in the activity store; the tab has already received it
    // through searchTextEdited.
    connect(address, &AddressBar::searchSubmitted, this,
            [workspace](const QString& text) { workspace->activityStore().recordSearch(text); });
    // The pane is activated before the command runs, because the target passed here is not
    // narrowed to this pane's tab as it is for the status bar. The pane identifier is read once,
    // when connecting.
    connect(address, &AddressBar::commandRequested, this,
            [target, workspace, paneID = m_view->paneID()](BrowserCommand command) {
                workspace->browserTabs().activatePane(paneID);
                BrowserCommandTable::run(command, target);
            });

    BrowserStatusBar* status = m_statusBar;
    connect(status, &BrowserStatusBar::progressWindowRequested, &m_bars,
            [bars = &m_bars] { Q_EMIT bars->windowRequested(AppWindowIdentifiers::fileTransferProgress); });
    if (FileOperationManager* manager = m_bars.operationManager()) {
        // The running operation is looked up at the click, so nothing is cancelled if it has
        // finished by then. The manager is the context object, which ends the connection when the
        // manager is destroyed.
        connect(status, &BrowserStatusBar::cancelOperationRequested, manager, [manager] {
            if (const std::optional<ManagedFileOperationRecord> running = manager->activeRecord())
                manager->cancelOperation(running->id);
        });
    }
    connect(status, &BrowserStatusBar::commandRequested, this,
            withTab([target](BrowserTab& tab, BrowserCommand command) {
                // The path copies the shown folder; the zoom acts on the shown tab.
                BrowserCommandTable::run(command, command == BrowserCommand::copyPath
                                                      ? target.withFolder(tab.browser().currentURL())
                                                      : target.withTab(tab.id()));
            }));
}

} // namespace sorvandel
