// The saved session: the version gate, the restore of tabs and panes at start-up, and the record written
// from the live tabs and panes.

#include "BrowserSession.h"

#include "browser/BrowserPaneNormalization.h"
#include "browser/BrowserSessionStore.h"
#include "browser/FutureDelivery.h"
#include "browser/SavedWorkspaceStore.h"
#include "files/SessionFileReferenceResolver.h"
#include "files/VirtualLocation.h"
#include "platform/Location.h"
#include "platform/ThreadPools.h"
#include "preferences/AppPreferences.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrentRun>

namespace sorvandel {

BrowserSession::BrowserSession(BrowserSessionHost& host, Environment environment, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_environment(std::move(environment))
    , m_save(this, [this] { persistSession(); }) {
    // Filled in before anything can call poolFor(), which invokes the function without testing it.
    if (!m_environment.poolForPath)
        m_environment.poolForPath = &ThreadPools::forPath;
    DefaultsStore& defaults = *m_environment.defaults;
    // A stored session of another format must be neither read nor overwritten by this process.
    m_persistenceEnabled =
        m_environment.sessionPersistenceEnabled &&
        BrowserSessionStore::versionAllowsWriting(storedSessionVersion(defaults, m_environment.sessionKey));
    m_sessionStore = std::make_unique<BrowserSessionStore>(defaults, m_environment.sessionKey);
    m_savedWorkspaceStore = std::make_unique<SavedWorkspaceStore>(defaults, m_environment.sessionKey);
    // Loaded even when the gate above refused, as that decision concerns the session record and
    // not the workspace list.
    m_savedWorkspaces = m_savedWorkspaceStore->loadSavedWorkspaces();
}

BrowserSession::~BrowserSession() {
    // Set before sessionState() runs below: savedTab() would otherwise start new captures for a
    // session that is being destroyed.
    m_capturesStopped = true;
    bool captured = false;
    for (auto capture = m_referenceCaptures.cbegin(); capture != m_referenceCaptures.cend(); ++capture) {
        // Asking an unfinished future for its result would block the main thread until the worker
        // is done.
        if (!capture->reference.isFinished())
            continue;
        for (const TabPointer& tab : m_host.tabs()) {
            // The call stands left of `|| captured` so that it runs for each finished capture; the
            // other way round, the first success would skip the rest.
            if (tab->id() == capture.key())
                captured =
                    tab->takeCapturedSessionReference(capture->location, capture->reference.result()) ||
                    captured;
        }
    }
    m_referenceCaptures.clear();
    // Only the record holds references; written without a word, as what listens may be gone already.
    if (captured && m_persistenceEnabled)
        (void)m_sessionStore->write(sessionState());
}

QThreadPool* BrowserSession::poolFor(const QString& path) const {
    return m_environment.poolForPath(ThreadPools::utility(), path);
}

std::optional<qint64> BrowserSession::storedSessionVersion(const DefaultsStore& defaults,
                                                           const QString& key) {
    return BrowserSessionStore::storedSessionVersion(defaults, key);
}

std::optional<BrowserSessionState> BrowserSession::restoreState(const DefaultsStore& defaults,
                                                                const QString& key) {
    return BrowserSessionStore::restoreState(defaults, key);
}

QList<SavedWorkspace> BrowserSession::loadSavedWorkspaces(const DefaultsStore& defaults, const QString& key) {
    return SavedWorkspaceStore::loadSavedWorkspaces(defaults, key);
}

// `stored` stays empty when saving or restoring is off, which restoreTabs() treats like a first
// launch. The tabs must be in place before the workspace is settled, because settling may save the
// live tabs as a new workspace.
void BrowserSession::restore() {
    std::optional<BrowserSessionState> stored;
    if (m_persistenceEnabled && m_environment.sessionRestorationEnabled)
        stored = restoreState(*m_environment.defaults, m_environment.sessionKey);
    restoreTabs(stored);
    settleActiveWorkspace();
}

void BrowserSession::finishLaunch() {
    // Taken before the save below, which also updates the active workspace and must find the
    // launch state to compare with. Id, name and date are left empty as only the tabs and panes
    // matter.
    m_launchState = currentWorkspaceSnapshot({}, {}, {});
    persistSession();
    if (m_savedWorkspaceStore->unreadableAtLoad())
        m_host.showBanner(savedWorkspacesUnreadableMessage());
}

// Static and fed only through its arguments, so that a worker can run it without touching the
// session. A saved /a/b without persistent identity gives /a/b when the folder exists; otherwise
// it gives the fallback, with a reference to /a/b kept.
RestoredBrowserLocation
BrowserSession::restoredLocation(const SavedBrowserTab& savedTab, const QString& fallback,
                                 const SessionFileReferenceResolving& resolver,
                                 const std::function<bool(const QString&)>& directoryExists) {
    const QString fallbackFolder = Location::standardized(fallback);
    const SessionFileReference& reference = savedTab.reference;
    if (reference.path == VirtualLocation::applicationsURL())
        return {VirtualLocation::applicationsURL(), std::nullopt};
    if (!reference.path.startsWith(u'/'))
        return {fallbackFolder, std::nullopt};
    QString candidate = reference.path;
    if (reference.hasPersistentIdentity()) {
        const std::optional<QString> resolved = resolver.currentURL(reference);
        // Without a resolved path there is nothing to update, so the reference is kept exactly as
        // saved.
        if (!resolved)
            return {fallbackFolder, reference};
        candidate = *resolved;
    }
    candidate = Location::standardized(candidate);
    if (candidate.startsWith(u'/') && directoryExists(candidate))
        return {candidate, std::nullopt};
    // The kept reference takes the path found last. If /a/b resolved to /c/b but no folder is
    // found there, the tab opens at the fallback and goes on saving /c/b.
    SessionFileReference preserved = reference;
    preserved.path = candidate;
    return {fallbackFolder, preserved};
}

void BrowserSession::restoreTabs(const std::optional<BrowserSessionState>& stored) {
    QList<TabPointer> restored;
    std::vector<PendingRestore> pending;
    QUuid selection;
    if (stored) {
        QSet<QUuid> seen;
        for (const SavedBrowserTab& saved : stored->tabs) {
            // Tabs are found by id in the panes, the captures and the restore checks, so of two
            // records with one id only the first is kept.
            if (seen.contains(saved.id))
                continue;
            seen.insert(saved.id);
            BrowserTabSettings settings;
            settings.viewMode = saved.viewMode.value_or(BrowserViewMode::list);
            settings.sortOption = saved.sortOption.value_or(m_environment.preferences->fileSortOption());
            settings.sortsAscending =
                saved.sortsAscending.value_or(m_environment.preferences->sortsAscending());
            settings.isPinned = saved.isPinned.value_or(false);
            settings.detailedSearchCriteria = saved.detailedSearchCriteria.value_or(DetailedSearchCriteria{});
            const QString& path = saved.reference.path;
            // Both cases return from restoredLocation() before the resolver or the folder test is
            // reached, so the callback answering false is never asked.
            if (path == VirtualLocation::applicationsURL() || !path.startsWith(u'/')) {
                // Decided by the text alone: nothing to look at.
                const RestoredBrowserLocation location =
                    restoredLocation(saved, m_environment.initialURL, *m_environment.resolver,
                                     [](const QString&) { return false; });
                settings.preservedSessionReference = location.preservedReference;
                restored.append(m_host.makeTab(saved.id, location.visibleURL, settings));
            } else {
                PendingRestore check{saved, Location::standardized(path)};
                BrowserTabSettings standIn = settings;
                standIn.preservedSessionReference = saved.reference;
                // Keeps the tab from listing a folder that has not been checked; startLoading() or
                // a replacement tab ends this state.
                standIn.defersLoading = true;
                restored.append(m_host.makeTab(saved.id, check.shownURL, standIn));
                pending.push_back(std::move(check));
            }
            if (saved.id == stored->selectedTabID && selection.isNull())
                selection = saved.id;
        }
    }
    // Covers a missing record as well as one without tabs, and guarantees that first() below has a
    // tab to return and that the host never receives an empty list.
    if (restored.isEmpty())
        restored.append(m_host.makeTab(QUuid::createUuid(), m_environment.initialURL, freshTabSettings()));
    if (selection.isNull())
        selection = restored.first()->id();
    // Must precede the pane arrangement, which reads the tabs back from the host to learn which
    // ids exist.
    m_host.replaceTabs(restored);
    for (PendingRestore& check : pending)
        checkRestoredLocation(std::move(check));

    // Layout and pane tabs are only usable together; missing pane selections are tolerated as an
    // empty map. Otherwise all tabs go to the primary pane under the host's present layout.
    if (stored && stored->paneLayout && stored->paneTabIDs) {
        replacePaneStateFromRecord(*stored->paneLayout, *stored->paneTabIDs,
                                   stored->paneSelectedTabIDs.value_or(BrowserPaneSelectedTabIDs{}),
                                   selection);
        return;
    }
    QList<QUuid> all;
    for (const TabPointer& tab : std::as_const(restored))
        all.append(tab->id());
    m_host.replacePanes(m_host.paneLayout(), {{BrowserPaneID::primary(), all}},
                        {{BrowserPaneID::primary(), selection}});
    m_host.setSelectedTabID(selection);
}

void BrowserSession::checkRestoredLocation(PendingRestore pending) {
    ++m_restoreChecksPending;
    // The worker gets copies and the shared resolver, never `this`, because a check on a slow
    // volume can outlast the session.
    QFuture<RestoredBrowserLocation> checked =
        QtConcurrent::run(poolFor(pending.shownURL),
                          [saved = pending.saved, fallback = m_environment.initialURL,
                           resolver = m_environment.resolver, exists = m_environment.directoryExists] {
                              return restoredLocation(saved, fallback, *resolver, exists);
                          });
    // Delivered on the main thread while the session lives, always on a later turn of its loop (a check
    // that ended before this line would otherwise be settled here, inside the restore).
    deliverWhileAlive(
        std::move(checked), this,
        [self = QPointer(this), pending = std::move(pending)](const RestoredBrowserLocation& location) {
            QMetaObject::invokeMethod(
                self,
                [self, pending, location] {
                    if (!self)
                        return;
                    // Counted down before settling, so a check also counts as back when its tab
                    // was closed or taken elsewhere.
                    --self->m_restoreChecksPending;
                    self->settleRestoredLocation(pending, location);
                },
                Qt::QueuedConnection);
        });
}

// The tab stands in for the saved one until here; one the user took elsewhere (which dropped the saved
// reference it kept) or closed is left alone.
void BrowserSession::settleRestoredLocation(const PendingRestore& pending,
                                            const RestoredBrowserLocation& location) {
    TabPointer standIn;
    for (const TabPointer& tab : m_host.tabs()) {
        if (tab->id() == pending.saved.id)
            standIn = tab;
    }
    // A closed tab is not found, and one that navigated no longer holds the saved reference; in
    // both cases the result is dropped, without a save.
    if (!standIn || standIn->preservedSessionReference() != pending.saved.reference)
        return;
    // The usual case is a folder still at its saved path. It also holds when the check fell back
    // and the fallback is the very path shown, which is why the preserved reference is passed on.
    // A saved /a/b that resolved to /c/b differs and gets a new tab under the same id.
    if (location.visibleURL == pending.shownURL) {
        standIn->settleRestoredSessionReference(location.preservedReference);
        m_host.startLoading(standIn);
    } else {
        // The tab's settings as the user may have changed them on the stand-in meanwhile (a pin, a sort).
        BrowserTabSettings settings;
        settings.viewMode = standIn->viewMode();
        settings.sortOption = standIn->sortOption();
        settings.sortsAscending = standIn->sortsAscending();
        settings.isPinned = standIn->isPinned();
        settings.detailedSearchCriteria = standIn->detailedSearchCriteria();
        settings.preservedSessionReference = location.preservedReference;
        m_host.replaceTab(m_host.makeTab(pending.saved.id, location.visibleURL, settings));
    }
    // What the launch opened is what the check found: the launch alone still changes no saved workspace.
    if (m_launchState) {
        // A tab opened at the fallback is noted under the path it goes on saving: with /a/b
        // missing, the entry reads /a/b and not the fallback folder.
        for (SavedWorkspaceTab& tab : m_launchState->tabs) {
            if (tab.id == pending.saved.id)
                tab.path = location.preservedReference
                               ? Location::standardized(location.preservedReference->path)
                               : location.visibleURL;
        }
    }
    // Requested rather than written at once, so several checks settling in one turn lead to a
    // single save.
    schedulePersistence();
}

BrowserTabSettings BrowserSession::freshTabSettings() const {
    const AppPreferences& preferences = *m_environment.preferences;
    BrowserTabSettings fresh;
    // Inheriting gives the list view as well, since no current tab is consulted here.
    switch (preferences.newTabViewPreference()) {
    case NewTabViewPreference::inheritCurrent:
    case NewTabViewPreference::list:
        fresh.viewMode = BrowserViewMode::list;
        break;
    case NewTabViewPreference::icons:
        fresh.viewMode = BrowserViewMode::icons;
        break;
    case NewTabViewPreference::columns:
        fresh.viewMode = BrowserViewMode::columns;
        break;
    }
    fresh.sortOption = preferences.fileSortOption();
    fresh.sortsAscending = preferences.sortsAscending();
    return fresh;
}

// Takes a stored pane arrangement, cut down to the tabs that exist, repairs it and selects the active
// pane's selected tab (else the fallback).
void BrowserSession::replacePaneStateFromRecord(const BrowserPaneLayout& layout,
                                                const BrowserPaneTabIDs& paneTabIDs,
                                                const BrowserPaneSelectedTabIDs& paneSelectedTabIDs,
                                                const QUuid& fallback) {
    QSet<QUuid> existing;
    QList<BrowserPaneTab> paneTabs;
    for (const TabPointer& tab : m_host.tabs()) {
        existing.insert(tab->id());
        paneTabs.append({tab->id(), tab->isPinned()});
    }
    BrowserPaneState state;
    for (const auto& [pane, ids] : paneTabIDs) {
        QList<QUuid> kept;
        for (const QUuid& id : ids) {
            if (existing.contains(id))
                kept.append(id);
        }
        // A pane that lost all its tabs keeps an empty entry, leaving it to normalizePaneState()
        // to deal with it.
        state.paneTabIDs.insert_or_assign(pane, kept);
    }
    for (const auto& [pane, id] : paneSelectedTabIDs) {
        if (existing.contains(id))
            state.paneSelectedTabIDs.insert_or_assign(pane, id);
    }
    state = normalizePaneState(std::move(state), paneTabs, layout.visiblePanes, fallback);
    // Looked up after the repair, which may have changed the selections, and before the maps are
    // moved into the host below.
    const auto active = state.paneSelectedTabIDs.find(layout.activePaneID);
    const QUuid selected = active != state.paneSelectedTabIDs.end() ? active->second : fallback;
    m_host.replacePanes(layout, std::move(state.paneTabIDs), std::move(state.paneSelectedTabIDs));
    m_host.setSelectedTabID(selected);
}

SavedBrowserTab BrowserSession::savedTab(BrowserTab& tab) {
    SavedBrowserTab saved;
    saved.id = tab.id();
    // Only starts the capture and does not wait: the record takes the reference known now, and a
    // later save picks up the captured one.
    if (tab.needsSessionReferenceCapture() && !m_capturesStopped)
        captureReference(tab);
    saved.reference = tab.knownSessionReference(*m_environment.resolver);
    saved.viewMode = tab.viewMode();
    saved.sortOption = tab.sortOption();
    saved.sortsAscending = tab.sortsAscending();
    saved.isPinned = tab.isPinned();
    saved.detailedSearchCriteria = tab.detailedSearchCriteria();
    return saved;
}

void BrowserSession::captureReference(BrowserTab& tab) {
    const QString location = tab.sessionURL();
    const auto running = m_referenceCaptures.constFind(tab.id());
    // Repeated saves would otherwise pile up workers for one folder. For a different location the
    // entry is overwritten further down, and the older capture runs on but is ignored when it
    // arrives.
    if (running != m_referenceCaptures.cend() && running->location == location)
        return;
    QFuture<SessionFileReference> reference =
        QtConcurrent::run(poolFor(location), [resolver = m_environment.resolver, location] {
            return resolver->reference(location);
        });
    // Stored before the delivery is attached, because takeCapturedReference() discards a result
    // that has no entry, and a capture that has already ended may be delivered at once.
    m_referenceCaptures.insert(tab.id(), {location, reference});
    // Delivered on the main thread while the session lives.
    deliverWhileAlive(reference, this,
                      [self = QPointer(this), id = tab.id(), location](const SessionFileReference& captured) {
                          if (self)
                              self->takeCapturedReference(id, location, captured);
                      });
}

void BrowserSession::takeCapturedReference(const QUuid& id, const QString& location,
                                           const SessionFileReference& reference) {
    const auto capture = m_referenceCaptures.find(id);
    // If the tab went from /a to /b while /a was being captured, the entry now says /b: the result
    // for /a is dropped and the entry stays for the capture still due.
    if (capture == m_referenceCaptures.end() || capture->location != location)
        return; // a capture of the tab's newer location runs
    m_referenceCaptures.erase(capture);
    for (const TabPointer& tab : m_host.tabs()) {
        // The tab decides whether it still wants the reference; a save is requested only when it
        // took it, so a late result causes no needless write.
        if (tab->id() == id && tab->takeCapturedSessionReference(location, reference))
            schedulePersistence();
    }
}

BrowserSessionState BrowserSession::sessionState() {
    const QList<TabPointer>& tabs = m_host.tabs();
    BrowserSessionState state;
    state.tabs.reserve(tabs.size());
    // Not a pure read: savedTab() may start a capture for each tab, which is why this method is
    // not const.
    for (const TabPointer& tab : tabs)
        state.tabs.append(savedTab(*tab));
    copyLivePanes(state);
    return state;
}

void BrowserSession::persistSession() {
    // Returns before the workspace update too, so with saving off the live tabs reach neither
    // record.
    if (!m_persistenceEnabled)
        return;
    // A record that cannot be encoded is logged by the store, which keeps the stored one; the active
    // workspace is still brought up to date.
    (void)m_sessionStore->write(sessionState());
    persistActiveWorkspaceSnapshot();
}

void BrowserSession::schedulePersistence() {
    // Ends in persistSession(), which tests m_persistenceEnabled when the save runs and not when
    // it was requested, so switching saving off also stops a save still waiting.
    m_save.request();
}

} // namespace sorvandel
