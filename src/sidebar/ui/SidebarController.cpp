/*
 * Turns clicks and menu commands of a sidebar into actions on the workspace and the sidebar's
 * model, and holds the short-lived state in between. A plain click marks its row as pending,
 * navigates the selected tab and drops the mark once the load ends. Row commands run through
 * BrowserCommandTable on a target built from m_environment; the share commands come back to
 * lambdas the constructor installs. A share that is not mounted yet is kept as one pending
 * request, which a later list of shares completes or a new connection error drops. Dialogs leave
 * through present().
 */
#include "sidebar/ui/SidebarController.h"

#include "panels/FavoriteEditorView.h"

#include "browser/BrowserWorkspaceModel.h"
#include "cloud/NetworkShareCatalog.h"
#include "cloud/OneDriveOnlineMenu.h"
#include "files/WorkspaceActivityStore.h"
#include "preferences/AppPreferences.h"
#include "sidebar/SidebarModel.h"
#include "sidebar/ui/NetworkShareConnectionView.h"
#include "views/SorvandelNewWindowLauncher.h"

#include <QDialog>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QTimer>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

bool commandKeyHeld(Qt::KeyboardModifiers modifiers) {
    // The new-tab key of a click is Ctrl; other keys held as well do not matter.
    return modifiers.testFlag(Qt::ControlModifier);
}

// A coroutine whose parameters are taken by value, because they must outlive the caller while it
// is suspended. Holding the tab by shared_ptr keeps its browser valid even if the tab is closed
// meanwhile; the controller is held weakly and may be gone on resumption.
QCoro::Task<> clearOnceLoaded(std::shared_ptr<BrowserTab> tab, QPointer<SidebarController> self,
                              QString target, std::function<void()> clear) {
    // The browser stays alive with its tab until every load started meanwhile has finished.
    QCoro::Task<> loaded = tab->browser().waitUntilLoaded();
    co_await std::move(loaded);
    // A newer click owns the highlight: after a click on A and then on B, the wait for A ends with
    // B pending, the comparison fails and B stays highlighted.
    if (self && self->pendingSidebarSelection() == target)
        clear();
}

} // namespace

// Fills the empty members of the environment before anything can run a command, then connects the
// models, then takes up the hosting pane. m_lastConnectionError starts with the message the model
// already holds, so an error from before this sidebar existed does not count as a new one.
SidebarController::SidebarController(BrowserWorkspaceModel& workspace, AppPreferences& preferences,
                                     SidebarModel& sidebar, std::optional<BrowserPaneID> hostPane,
                                     SidebarEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_preferences(preferences)
    , m_sidebar(sidebar)
    , m_activityStore(workspace.activityStore())
    , m_hostPane(std::move(hostPane))
    , m_environment(std::move(environment))
    , m_lastConnectionError(sidebar.connectionErrorMessage()) {
    if (!m_environment.commands.openFolderInNewWindow)
        m_environment.commands.openFolderInNewWindow = [](const QString& folder) {
            SorvandelNewWindowLauncher::open(folder);
        };
    // The rows run these on a copy of the target, synchronously, while the controller lives.
    BrowserCommandTarget::NetworkShareRequests& shares = m_environment.commands.networkShares;
    // Assigned without a test for empty, unlike the members around them, so requests passed in by
    // the caller are replaced. Connecting goes straight to the model and leaves a pending open
    // request as it is.
    shares.connect = [this](const NetworkShare& share) { m_sidebar.connectNetworkShare(share.remoteURL); };
    shares.disconnect = [this](const NetworkShare& share) { m_sidebar.disconnectNetworkShare(share); };
    shares.forget = [this](const NetworkShare& share) { m_sidebar.forgetNetworkShare(share); };
    shares.openInNewTab = [this](const NetworkShare& share) { openShare(share, false); };
    shares.openInNewWindow = [this](const NetworkShare& share) { openShare(share, true); };
    if (!m_environment.appliesOnline)
        m_environment.appliesOnline = [](const QString& folder) {
            return OneDriveOnlineMenu::applies({folder});
        };
    if (!m_environment.commands.workspace)
        m_environment.commands.workspace = &workspace;
    if (!m_environment.commands.openOnline)
        m_environment.commands.openOnline = [](const QStringList& items) { OneDriveOnlineMenu::open(items); };
    // The factories live in the controller and are called only by it; the saves reach it while it lives.
    if (!m_environment.makeFavoriteEditor) {
        m_environment.makeFavoriteEditor = [this](const SidebarLocation& favorite) -> QDialog* {
            auto* sheet = new FavoriteEditorView(favorite);
            // The lambda keeps its own copy of the favourite as it was when the sheet was made;
            // its URL is what the save uses to find the entry again.
            connect(sheet, &FavoriteEditorView::saved, this,
                    [this, favorite](const QString& name, const QString& group,
                                     const std::optional<QString>& url) {
                        saveFavorite(favorite, name, group, url);
                    });
            return sheet;
        };
    }
    if (!m_environment.makeGroupRename) {
        m_environment.makeGroupRename = [this](const QString& group,
                                               const QStringList& existingNames) -> QDialog* {
            auto* sheet = new FavoriteGroupRenameView(group, existingNames);
            // The old group name is captured by value, since the model needs both the old and the
            // new name at the time of the save.
            connect(sheet, &FavoriteGroupRenameView::saved, this,
                    [this, group](const QString& name) { m_sidebar.renameFavoriteGroup(group, name); });
            return sheet;
        };
    }

    connect(&m_sidebar, &SidebarModel::changed, this, &SidebarController::rowsChanged);
    connect(&m_preferences, &AppPreferences::showsFrequentlyUsedChanged, this,
            &SidebarController::rowsChanged);
    connect(&m_activityStore, &WorkspaceActivityStore::savedSearchesChanged, this,
            &SidebarController::rowsChanged);
    // Tab and folder changes arrive as the workspace's one change per turn.
    connect(&m_workspace, &BrowserWorkspaceModel::changed, this, [this] {
        // The pane is followed first, so a receiver of rowsChanged() already finds the old tab's
        // highlight dropped.
        followHostPane();
        Q_EMIT rowsChanged();
    });
    connect(&m_sidebar, &SidebarModel::networkSharesChanged, this,
            &SidebarController::completePendingNetworkShareTab);
    connect(&m_sidebar, &SidebarModel::connectionErrorMessageChanged, this,
            &SidebarController::connectionErrorChanged);
    followHostPane();
}

SidebarController::~SidebarController() = default;

// Builds the list anew at each call from the models' present state; nothing is cached here. The
// current folder is that of the workspace's selected tab, which need not be in the hosting pane.
QList<SidebarRow> SidebarController::rows() const {
    SidebarRowInputs inputs;
    inputs.showsFrequentlyUsed = m_preferences.showsFrequentlyUsed();
    inputs.savedSearches = m_activityStore.savedSearches();
    inputs.currentFolder = m_workspace.browserTabs().selectedTab()->browser().currentURL();
    return sidebarRows(m_sidebar, inputs);
}

// --- Selection ------------------------------------------------------------------------------------------

void SidebarController::setPendingSelection(std::optional<QString> url) {
    // Setting the same value again emits nothing, so a second click on the row being loaded causes
    // no extra repaint signal.
    if (m_pendingSelection == url)
        return;
    m_pendingSelection = std::move(url);
    Q_EMIT pendingSidebarSelectionChanged(m_pendingSelection);
}

// Looks the URL up among the frequently used places, the favourites and the mounted shares.
// Separators among the favourites are passed over, and a share without a mount path matches
// nothing, since an empty optional equals no string.
bool SidebarController::opensInNewTabWithCommandClick(const QString& url) const {
    for (const QuickLocation& place : SidebarPlaces::frequentlyUsedLocations(m_sidebar)) {
        if (place.url == url)
            return true;
    }
    for (const SidebarLocation& entry : m_sidebar.favorites()) {
        if (!entry.isSeparator && entry.url == url)
            return true;
    }
    for (const NetworkShare& share : m_sidebar.networkShares()) {
        if (share.mountPath == url)
            return true;
    }
    return false;
}

void SidebarController::select(const std::optional<QString>& url, Qt::KeyboardModifiers modifiers) {
    if (!url)
        return;
    // A row's location entered the sidebar standardized; the browser standardizes what it is asked to
    // show in navigate(), so the click passes the row's location on as it is.
    const QString& target = *url;
    // Both conditions must hold: a Ctrl-click on a row outside those lists falls through and
    // navigates the selected tab like a plain click. The new-tab path sets no highlight, because
    // the selected tab's folder is not being replaced.
    if (commandKeyHeld(modifiers) && opensInNewTabWithCommandClick(target)) {
        m_workspace.browserTabs().addTab(target, m_workspace.browserTabs().newTabViewMode(), true);
        Q_EMIT navigated();
        return;
    }
    std::shared_ptr<BrowserTab> tab = m_workspace.browserTabs().selectedTab();
    // Highlighted before the navigation starts, so the row shows it at once.
    setPendingSelection(target);
    tab->browser().navigate(target);
    // The tab is handed over as fetched before the navigation, so the wait concerns the tab that
    // was clicked for, even if another one becomes selected in the meantime.
    settleAndClear(std::move(tab), target);
    Q_EMIT navigated();
}

// Schedules the end of the highlight. The timer has no context object, so it fires even after the
// controller is gone; the QPointer is what makes the callback harmless then.
void SidebarController::settleAndClear(std::shared_ptr<BrowserTab> tab, QString target) {
    QPointer<SidebarController> self(this);
    // The wait starts on the next turn, as a task of its own; the click handler does not wait.
    QTimer::singleShot(0, [tab = std::move(tab), self, target = std::move(target)] {
        QCoro::Task<> task = clearOnceLoaded(tab, self, target, [self] {
            if (self)
                self->setPendingSelection(std::nullopt);
        });
        // The handle may be dropped here: a QCoro task starts running when called, and its
        // coroutine continues to its end without the Task object.
        Q_UNUSED(task);
    });
}

// Moves the watch to the tab now selected in the hosting pane. It runs on every workspace change,
// so it must return early while the tab is the same; without a hosting pane it does nothing.
void SidebarController::followHostPane() {
    if (!m_hostPane)
        return;
    std::shared_ptr<BrowserTab> tab = m_workspace.browserTabs().selectedTab(*m_hostPane);
    if (m_hostTabID && *m_hostTabID == tab->id())
        return;
    // On the first call, from the constructor, no tab has been watched yet and there is no
    // highlight to drop.
    if (m_hostTabID)
        setPendingSelection(std::nullopt); // the hosting pane shows another tab
    m_hostTabID = tab->id();
    m_hostFolder = tab->browser().currentURL();
    // The observation object is the context of both connections below, so deleting it cuts the old
    // tab's browser off in one step. On the first call the pointer is null and the delete has no
    // effect.
    delete m_hostObservation.data();
    auto* observation = new QObject(this);
    m_hostObservation = observation;
    BrowserModel* browser = &tab->browser();
    connect(browser, &BrowserModel::currentURLChanged, observation, [this](const QString& url) {
        // Only a real move counts. With m_hostFolder at /a, a signal carrying /a keeps the
        // highlight, while one carrying /b stores /b and drops it.
        if (m_hostFolder == url)
            return;
        m_hostFolder = url;
        setPendingSelection(std::nullopt);
    });
    connect(browser, &BrowserModel::errorMessageChanged, observation,
            [this](const std::optional<QString>& message) {
                // A message going back to none is not a failure, so it leaves the highlight alone.
                if (message)
                    setPendingSelection(std::nullopt);
            });
}

// --- Row commands ---------------------------------------------------------------------------------------

void SidebarController::openInNewTab(const QString& folder) {
    // navigated() moves the keyboard to the pane's items, so it is emitted only when the command
    // reports that it ran. openInNewWindow() omits it, as its folder does not open in this window.
    if (BrowserCommandTable::run(BrowserCommand::openFolderInNewTab,
                                 m_environment.commands.withFolder(folder)))
        Q_EMIT navigated();
}

void SidebarController::openInNewWindow(const QString& folder) {
    BrowserCommandTable::run(BrowserCommand::openFolderInNewWindow,
                             m_environment.commands.withFolder(folder));
}

bool SidebarController::appliesOnline(const QString& folder) const {
    const auto applies = m_environment.appliesOnline;
    return applies(folder);
}

void SidebarController::openOnline(const QString& folder) {
    BrowserCommandTable::run(BrowserCommand::openOnline, m_environment.commands.withItems({folder}));
}

void SidebarController::revealInFileManager(const QString& folder) {
    BrowserCommandTable::run(BrowserCommand::revealInFinder, m_environment.commands.withItems({folder}));
}

bool SidebarController::isEnabled(BrowserCommand command) const {
    // The state is taken from the workspace at each call, so an answer holds only for that moment
    // and has to be asked for again after a change.
    return BrowserCommandTable::isEnabled(command, BrowserCommandState::of(m_workspace));
}

void SidebarController::moveFrequentlyUsedLocations(const QList<int>& fromOffsets, int toOffset) {
    QList<QString> urls;
    for (const QuickLocation& place : SidebarPlaces::allFrequentlyUsedLocations(m_sidebar))
        urls.append(place.url);
    m_sidebar.moveFrequentlyUsedLocations(urls, fromOffsets, toOffset);
}

void SidebarController::hideFrequentlyUsedLocation(const QString& url) {
    m_sidebar.hideFrequentlyUsedLocation(url);
}

void SidebarController::addCurrentFolder(const QString& group) {
    m_sidebar.addFavorite(m_workspace.browserTabs().selectedTab()->browser().currentURL(), std::nullopt,
                          group);
}

void SidebarController::moveFavoriteRows(const QList<int>& fromOffsets, int toOffset) {
    m_sidebar.moveFavoriteRows(fromOffsets, toOffset);
}

void SidebarController::addDroppedFavorites(const QList<QString>& urls) {
    m_sidebar.addFavorites(urls);
}

void SidebarController::applySavedSearch(const SavedSearch& search) {
    BrowserCommandTable::run(BrowserCommand::applySavedSearch,
                             m_environment.commands.withSavedSearch(search));
}

void SidebarController::removeSavedSearch(const QUuid& id) {
    m_activityStore.removeSavedSearch(id);
}

// --- Sheets ---------------------------------------------------------------------------------------------

void SidebarController::editFavorite(const SidebarLocation& favorite) {
    m_editingFavorite = favorite;
    const auto make = m_environment.makeFavoriteEditor;
    if (QDialog* sheet = make(favorite)) {
        // Connected before the sheet is presented, so that however it finishes, saved or
        // cancelled, m_editingFavorite is reset.
        connect(sheet, &QDialog::finished, this, &SidebarController::closeFavoriteEditor);
        present(sheet);
    }
}

void SidebarController::closeFavoriteEditor() {
    m_editingFavorite.reset();
}

void SidebarController::saveFavorite(const SidebarLocation& favorite, const QString& name,
                                     const QString& group, const std::optional<QString>& url) {
    // The name and the group stay with the favourite when its folder changes afterwards, once the new
    // folder has been looked at off the main thread.
    m_sidebar.renameFavorite(favorite.url, name);
    m_sidebar.setFavoriteGroup(favorite.url, group);
    // This has to come last: all three calls identify the favourite by its old URL, which stops
    // naming it once the new folder is accepted. Without a URL the folder stays as it was.
    if (url)
        m_sidebar.setFavoriteURLWhenChecked(favorite.url, *url);
}

void SidebarController::renameGroup(const QString& group) {
    m_renamingGroup = group;
    const auto make = m_environment.makeGroupRename;
    // The names offered are those of the moment the sheet is made.
    if (QDialog* sheet = make(group, m_sidebar.favoriteGroups())) {
        connect(sheet, &QDialog::finished, this, &SidebarController::closeGroupRename);
        present(sheet);
    }
}

void SidebarController::closeGroupRename() {
    m_renamingGroup.reset();
}

void SidebarController::showNetworkConnection() {
    // The flag admits one connection sheet at a time; a second request while it is open is
    // ignored.
    if (m_showsNetworkConnection)
        return;
    m_showsNetworkConnection = true;
    // The sheet starts with an empty address; closing it by any means ends the flag.
    auto* view = new NetworkShareConnectionView(&m_sidebar);
    view->setObjectName(u"networkShareConnectionSheet"_s);
    connect(view, &QDialog::finished, this, [this] { m_showsNetworkConnection = false; });
    present(view);
}

// --- Network shares -------------------------------------------------------------------------------------

void SidebarController::activateDisconnectedShare(const NetworkShare& share,
                                                  Qt::KeyboardModifiers modifiers) {
    // With Ctrl the request passes through the command table to openShare(), which finds no mount
    // path and records the share as pending; without Ctrl nothing is recorded and no tab opens
    // after mounting.
    if (commandKeyHeld(modifiers))
        openNetworkShareInNewTab(share);
    else
        connectShare(share);
}

// The shared way for the five share commands below. The target copy carries the share, and the
// command ends in one of the lambdas set in the constructor.
void SidebarController::runShareCommand(BrowserCommand command, const NetworkShare& share) {
    BrowserCommandTable::run(command, m_environment.commands.withNetworkShare(share));
}

void SidebarController::connectShare(const NetworkShare& share) {
    runShareCommand(BrowserCommand::connectNetworkShare, share);
}

void SidebarController::disconnectShare(const NetworkShare& share) {
    runShareCommand(BrowserCommand::disconnectNetworkShare, share);
}

void SidebarController::forgetShare(const NetworkShare& share) {
    runShareCommand(BrowserCommand::forgetNetworkShare, share);
}

void SidebarController::openNetworkShareInNewTab(const NetworkShare& share) {
    runShareCommand(BrowserCommand::openNetworkShareInNewTab, share);
}

void SidebarController::openNetworkShareInNewWindow(const NetworkShare& share) {
    runShareCommand(BrowserCommand::openNetworkShareInNewWindow, share);
}

// A mounted share is just a folder from here on and takes the same path as any other location. An
// unmounted one has no path to open yet, so the wish is stored and the connection started.
void SidebarController::openShare(const NetworkShare& share, bool inNewWindow) {
    if (!share.mountPath) {
        recordPendingShare(share, inNewWindow);
        return;
    }
    if (inNewWindow)
        openInNewWindow(*share.mountPath);
    else
        openInNewTab(*share.mountPath);
}

void SidebarController::recordPendingShare(const NetworkShare& share, bool opensInNewWindow) {
    // Recorded before the connect call, so an error that call reports drops this request.
    m_pendingShareURL = NetworkShareCatalog::normalizedRemoteURL(share.remoteURL);
    // The pane active now is remembered, because mounting may take a while and the user may have
    // moved to the other pane by then. Each request overwrites the three fields, so a newer one
    // replaces an older one.
    m_pendingSharePane = m_workspace.browserTabs().paneLayout().activePaneID;
    m_pendingShareOpensInNewWindow = opensInNewWindow;
    m_sidebar.connectNetworkShare(share.remoteURL);
}

void SidebarController::dropPendingShare() {
    m_pendingShareURL.reset();
    m_pendingSharePane.reset();
    m_pendingShareOpensInNewWindow = false;
}

void SidebarController::completePendingNetworkShareTab(const QList<NetworkShare>& shares) {
    if (!m_pendingShareURL || !m_pendingSharePane)
        return;
    const NetworkShare* found = nullptr;
    for (const NetworkShare& share : shares) {
        // Both sides are compared in normalized form, since the published spelling of the address
        // may differ from the requested one. A matching share that is still unmounted does not
        // count, and the request waits for a later list.
        if (share.mountPath &&
            NetworkShareCatalog::normalizedRemoteURL(share.remoteURL) == *m_pendingShareURL) {
            found = &share;
            break;
        }
    }
    if (!found)
        return;
    const QString mountPath = *found->mountPath;
    const BrowserPaneID pane = *m_pendingSharePane;
    const bool newWindow = m_pendingShareOpensInNewWindow;
    // The values are copied out and the request dropped before anything opens, so a further list
    // of shares arriving during the opening finds nothing pending and cannot open the share twice.
    dropPendingShare();
    if (newWindow) {
        openInNewWindow(mountPath);
        return;
    }
    m_workspace.browserTabs().activatePane(pane);
    // The view mode is read after the activation: the pane's own tab may decide it.
    m_workspace.browserTabs().addTab(mountPath, m_workspace.browserTabs().newTabViewMode(), true);
}

QMessageBox* SidebarController::connectionErrorAlert() const {
    return m_alert;
}

void SidebarController::connectionErrorChanged(const std::optional<QString>& message) {
    // True for a message that differs from the last one seen: none to "A" counts, "A" to "A" does
    // not, "A" to none does not, and "A" after that none counts again. Only a counted message
    // drops the pending share.
    const bool becamePresent = message && message != m_lastConnectionError;
    m_lastConnectionError = message;
    if (becamePresent)
        dropPendingShare();
    if (!message) {
        // Cleared elsewhere (a new connection started): the alert goes.
        if (QMessageBox* alert = m_alert) {
            // Forgotten before done() runs, because done() emits finished and whatever that
            // triggers must no longer find this alert.
            m_alert = nullptr;
            alert->done(QDialog::Accepted);
        }
        return;
    }
    // One alert is shown at a time; a further error replaces the text of the open one.
    if (m_alert) {
        m_alert->setText(*message);
        return;
    }
    auto* alert =
        new QMessageBox(QMessageBox::Warning, u"ネットワーク共有"_s, *message, QMessageBox::NoButton);
    alert->setObjectName(u"networkShareErrorAlert"_s);
    // Plain text keeps characters such as < in an error message from being read as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(u"OK"_s, QMessageBox::AcceptRole);
    m_alert = alert;
    // Any dismissal clears the message, also after this sidebar went away.
    QPointer<SidebarModel> sidebar(&m_sidebar);
    connect(alert, &QDialog::finished, &m_sidebar, [sidebar] {
        // Clearing the message leads back to connectionErrorChanged(), which may finish the alert
        // again; testing for a message first ends that circle.
        if (sidebar && sidebar->connectionErrorMessage())
            sidebar->setConnectionErrorMessage(std::nullopt);
    });
    present(alert);
}

void SidebarController::present(QDialog* dialog) {
    // With a receiver, ownership and display pass to it. Otherwise the dialog, made without a
    // parent, needs WA_DeleteOnClose to be freed; open() returns at once, so callers must not
    // expect a result.
    if (isSignalConnected(QMetaMethod::fromSignal(&SidebarController::sheetRequested))) {
        Q_EMIT sheetRequested(dialog);
        return;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace sorvandel
