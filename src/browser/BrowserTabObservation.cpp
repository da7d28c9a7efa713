/*
 * Connects signals of each open tab and its browser to the session, the per-folder view settings,
 * the activity history, the search and the host. observe() wires up one tab and files its
 * connections under the tab's id, so stopObserving() can end them together. A folder change runs
 * handleFolderChange(), which resets the tab and loads the new folder's settings. Meanwhile a flag
 * shared with the signal handlers tells loaded values from user changes, and only the latter are
 * stored. observePreferences() separately follows the two hidden-item switches across the tabs.
 */
#include "browser/BrowserTabObservation.h"

#include "browser/BrowserListColumns.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserSession.h"
#include "browser/BrowserTab.h"
#include "browser/BrowserTabs.h"

#include "files/WorkspaceActivityStore.h"
#include "platform/PathCodec.h"
#include "preferences/AppPreferences.h"
#include "preferences/DirectoryViewPreferencesStore.h"

#include <QPointer>
#include <QUrl>

namespace sorvandel {

namespace {

// What one tab's handlers share: whether the workspace itself is writing a folder's remembered
// settings into the tab (those writes are not stored back), and the last folder seen.
struct TabObservation {
    bool applying = false;
    QString lastURL;
};

// An absolute path goes through PathCodec first, because QUrl parsing a raw path takes '#' and '?'
// as delimiters: "/a/b#c" would become path "/a/b" with fragment "c". Anything else, the empty
// string included, is parsed as a URL as it stands.
QUrl locationURL(const QString& location) {
    if (location.startsWith(u'/'))
        return QUrl(PathCodec::fileUrlString(location), QUrl::StrictMode);
    return QUrl(location);
}

} // namespace

// Stores references only; nothing is followed until observe() or observePreferences() is called.
BrowserTabObservation::BrowserTabObservation(BrowserTabObservationHost& host, BrowserTabs& tabs,
                                             BrowserSession& session, BrowserListColumns& listColumns,
                                             DirectoryViewPreferencesStore& viewPreferences,
                                             WorkspaceActivityStore& activity, AppPreferences& preferences,
                                             QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_tabs(tabs)
    , m_session(session)
    , m_listColumns(listColumns)
    , m_viewPreferences(viewPreferences)
    , m_activity(activity)
    , m_preferences(preferences) {}

// Disconnects the tabs while the members their handlers use still exist; QObject's own disconnect
// comes only after those members are destroyed.
BrowserTabObservation::~BrowserTabObservation() {
    stopObservingAll();
}

void BrowserTabObservation::observe(const TabPointer& tab, bool applyingStoredDirectorySettings) {
    BrowserModel& browser = tab->browser();
    QPointer<BrowserTabObservation> self(this);
    QPointer<BrowserTab> weakTab(tab.get());
    // True means the request was taken over here, false that the tab is not pinned or is gone. The
    // pin is read at each request, so pinning or unpinning needs no new observe(). This handler
    // and the next are no signal connections and stopObserving() leaves them set, hence the
    // guarded pointers.
    browser.navigationRequestHandler = [self, weakTab](const QString& location) {
        if (!self || !weakTab || !weakTab->isPinned())
            return false;
        self->m_tabs.openLocationFromPinnedTab(location, *weakTab);
        return true;
    };
    browser.zipOpenHandler = [self](const QString& archive) {
        if (self)
            self->m_host.openZipArchive(archive);
    };

    // Without an entry for the folder only the zoom is reset and the tab keeps the view mode and
    // sort it was made with; handleFolderChange() falls back to defaults instead. The setters
    // signal on every assignment, so view mode and sort are compared first.
    if (applyingStoredDirectorySettings) {
        const auto stored = m_viewPreferences.settings(browser.currentURL());
        if (!stored) {
            tab->setIconZoomScale(1.0);
        } else {
            if (stored->viewMode && *stored->viewMode != tab->viewMode())
                tab->setViewMode(*stored->viewMode);
            tab->setIconZoomScale(stored->iconZoomScale.value_or(1.0));
            if (stored->sortOption && *stored->sortOption != tab->sortOption())
                tab->setSortOption(*stored->sortOption);
            if (stored->sortsAscending && *stored->sortsAscending != tab->sortsAscending())
                tab->setSortsAscending(*stored->sortsAscending);
        }
    }
    tab->setListColumnConfiguration(m_listColumns.resolved(browser.currentURL()));

    // Held by shared pointer because several handlers use it after observe() returns; it lives as
    // long as one of them stays connected.
    auto state = std::make_shared<TabObservation>();
    state->lastURL = browser.currentURL();
    BrowserTab* observed = tab.get();
    QList<QMetaObject::Connection> connections;
    const auto relay = [this] { m_host.relayChange(); };
    connections.append(connect(observed, &BrowserTab::changed, this, relay));
    connections.append(connect(&browser, &BrowserModel::changed, this, relay));
    connections.append(connect(&browser, &BrowserModel::currentURLChanged, this,
                               [this, observed, state](const QString& url) {
                                   // A repeated announcement of the same folder must not clear the
                                   // selection and search text. The starting value is the folder
                                   // at observe() time, so only a real move counts.
                                   if (url == state->lastURL)
                                       return;
                                   state->lastURL = url;
                                   handleFolderChange(*observed, url, state->applying);
                               }));
    connections.append(
        connect(observed, &BrowserTab::viewModeChanged, this, [this, observed, state](BrowserViewMode mode) {
            // The session saves the view mode whoever set it; the folder's settings take it only
            // when the change did not come from those settings.
            m_session.schedulePersistence();
            if (!state->applying)
                m_viewPreferences.setViewMode(mode, observed->browser().currentURL());
        }));
    connections.append(
        connect(observed, &BrowserTab::iconZoomScaleChanged, this, [this, observed, state](double scale) {
            if (!state->applying)
                m_viewPreferences.setIconZoomScale(scale, observed->browser().currentURL());
        }));
    // Serves both sort signals and stores option and direction together: turning a name sort to
    // descending saves name and false, so the folder does not keep half a pair.
    const auto sortChanged = [this, observed, state] {
        m_session.schedulePersistence();
        if (state->applying)
            return;
        const QString folder = observed->browser().currentURL();
        m_viewPreferences.setSortOption(observed->sortOption(), folder);
        m_viewPreferences.setSortsAscending(observed->sortsAscending(), folder);
    };
    connections.append(connect(observed, &BrowserTab::sortOptionChanged, this, sortChanged));
    connections.append(connect(observed, &BrowserTab::sortsAscendingChanged, this, sortChanged));
    connections.append(
        connect(observed, &BrowserTab::searchTextChanged, this, [this, weakTab](const QString& text) {
            // Queued, so the search restarts after the code that set the text has finished; during
            // a folder change that is after the new settings are applied. The tab may be destroyed
            // before then, hence the weak pointer. The text is the one signalled, the scope the
            // one current when the call runs.
            QMetaObject::invokeMethod(
                this,
                [this, weakTab, text] {
                    if (weakTab)
                        rerunSearch(*weakTab, text, weakTab->searchScope(), true);
                },
                Qt::QueuedConnection);
        }));
    connections.append(connect(observed, &BrowserTab::detailedSearchCriteriaChanged, this, [this, observed] {
        // The old selection may hold items the new criteria hide. The criteria are already stored
        // when this signal arrives, so the search can run directly with the tab's own text and
        // scope.
        observed->setSelectedURLs({});
        rerunSearch(*observed, std::nullopt, std::nullopt, true);
        m_session.schedulePersistence();
    }));
    connections.append(
        connect(observed, &BrowserTab::isPinnedChanged, this, [this] { m_session.schedulePersistence(); }));
    connections.append(
        connect(observed, &BrowserTab::searchScopeChanged, this, [this, weakTab](BrowserSearchScope scope) {
            QMetaObject::invokeMethod(
                this,
                [this, weakTab, scope] {
                    if (!weakTab)
                        return;
                    weakTab->setSelectedURLs({});
                    rerunSearch(*weakTab, weakTab->searchText(), scope, true);
                },
                Qt::QueuedConnection);
        }));
    connections.append(connect(observed, &BrowserTab::selectedURLsChanged, this, [this, observed] {
        // The preview follows the selected tab only; a background tab's selection still reaches
        // the host through changed().
        if (observed->id() != m_tabs.selectedTabID())
            return;
        m_host.relayChange();
        m_host.updateQuickLook();
    }));
    // The map still holds the connections of an earlier observe(), so this ends just those.
    // Inserting first would make it cut the new ones and leave the old ones connected.
    stopObserving(tab->id());
    m_tabSubscriptions.insert(tab->id(), connections);
}

// Taking the entry out makes a second call, or one with an unknown id, do nothing.
void BrowserTabObservation::stopObserving(const QUuid& id) {
    const QList<QMetaObject::Connection> connections = m_tabSubscriptions.take(id);
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
}

void BrowserTabObservation::stopObservingAll() {
    // keys() returns a separate list, so stopObserving() may remove entries during the loop.
    for (const QUuid& id : m_tabSubscriptions.keys())
        stopObserving(id);
}

void BrowserTabObservation::rerunSearch(BrowserTab& tab, std::optional<QString> query,
                                        std::optional<BrowserSearchScope> scope, bool debounces) {
    tab.updateRecursiveSearch(std::move(query), scope, m_preferences.showsHiddenFiles(), debounces);
}

// The tab committed a navigation to another folder: a fresh start there, with that folder's remembered
// view settings, which are not written back.
void BrowserTabObservation::handleFolderChange(BrowserTab& tab, const QString& url, bool& applying) {
    tab.setSelectedURLs({});
    tab.setSearchText(QString());
    m_activity.recordLocation(locationURL(url));
    // The tab must take the new location before the session is written, or the old folder would be
    // saved. View mode and sort changes made further down are saved through their handlers, which
    // schedule another write even while `applying` is set.
    tab.sessionURL(url);
    m_session.persistSession();

    // Each setting falls back by itself: a folder that stored only a zoom of 1.5 opens at 1.5, in
    // list view, with the sort from the preferences.
    const auto stored = m_viewPreferences.settings(url);
    const BrowserViewMode viewMode = stored && stored->viewMode ? *stored->viewMode : BrowserViewMode::list;
    const FileSortOption sortOption =
        stored && stored->sortOption ? *stored->sortOption : m_preferences.fileSortOption();
    const bool sortsAscending =
        stored && stored->sortsAscending ? *stored->sortsAscending : m_preferences.sortsAscending();
    const double zoom = stored && stored->iconZoomScale ? *stored->iconZoomScale : 1.0;

    // This is the flag the tab's handlers read. They run inside the setters, on the same thread,
    // so it covers exactly these writes; without it the defaults would be stored as the folder's
    // own settings.
    applying = true;
    if (tab.viewMode() != viewMode)
        tab.setViewMode(viewMode);
    tab.setIconZoomScale(zoom);
    if (tab.sortOption() != sortOption)
        tab.setSortOption(sortOption);
    if (tab.sortsAscending() != sortsAscending)
        tab.setSortsAscending(sortsAscending);
    tab.setListColumnConfiguration(m_listColumns.resolved(url));
    applying = false;
}

// The browsers whose switch differs from `value` take it and list their folder again.
void BrowserTabObservation::relistWithSwitch(bool value, bool (BrowserModel::*shows)() const,
                                             void (BrowserModel::*setShows)(bool)) {
    // The member pointers let both hidden-item switches share this loop. A browser already at
    // `value` is not listed again.
    for (const TabPointer& tab : m_tabs.tabs()) {
        BrowserModel& browser = tab->browser();
        if ((browser.*shows)() != value) {
            (browser.*setShows)(value);
            browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
        }
    }
}

// Call it once: each call adds another pair of connections, which last as long as this object and
// are not ended by stopObservingAll().
void BrowserTabObservation::observePreferences() {
    AppPreferences* preferences = &m_preferences;
    // Remembers the last value handled, so a signal repeating it causes no reload.
    auto lastHidden = std::make_shared<bool>(preferences->showsHiddenFiles());
    connect(preferences, &AppPreferences::showsHiddenFilesChanged, this, [this, lastHidden](bool value) {
        if (value == *lastHidden)
            return;
        *lastHidden = value;
        relistWithSwitch(value, &BrowserModel::showsHiddenFiles, &BrowserModel::setShowsHiddenFiles);
        // Runs for every tab, also those whose listing already matched, since the search takes the
        // hidden setting separately. No query or scope is passed, so each tab keeps its own.
        for (const TabPointer& tab : m_tabs.tabs())
            tab->updateRecursiveSearch(std::nullopt, std::nullopt, value, true);
    });
    // Only the listings follow this switch; updateRecursiveSearch() has no parameter for it, so no
    // search is restarted.
    auto lastDSStore = std::make_shared<bool>(preferences->showsDSStoreFiles());
    connect(preferences, &AppPreferences::showsDSStoreFilesChanged, this, [this, lastDSStore](bool value) {
        if (value == *lastDSStore)
            return;
        *lastDSStore = value;
        relistWithSwitch(value, &BrowserModel::showsDSStoreFiles, &BrowserModel::setShowsDSStoreFiles);
    });
}

} // namespace sorvandel
