// The saved session: the version gate, the restore of tabs and panes at start-up, and the record written
// from the live tabs and panes.

#include "BrowserWorkspaceModel.h"

#include "browser/BrowserPaneNormalization.h"
#include "browser/BrowserSessionStore.h"
#include "browser/SavedWorkspaceStore.h"
#include "files/SessionFileReferenceResolver.h"
#include "files/VirtualLocation.h"
#include "preferences/AppPreferences.h"

#include <QSet>

namespace sorvandel {

std::optional<qint64> BrowserWorkspaceModel::storedSessionVersion(const DefaultsStore& defaults,
                                                                  const QString& key) {
    return BrowserSessionStore::storedSessionVersion(defaults, key);
}

std::optional<BrowserSessionState> BrowserWorkspaceModel::restoreState(const DefaultsStore& defaults,
                                                                       const QString& key) {
    return BrowserSessionStore::restoreState(defaults, key);
}

// Entries come back as SavedWorkspaceStore reads them; nothing is filtered or repaired on the way
// through.
QList<SavedWorkspace> BrowserWorkspaceModel::loadSavedWorkspaces(const DefaultsStore& defaults,
                                                                 const QString& key) {
    return SavedWorkspaceStore::loadSavedWorkspaces(defaults, key);
}

// Chooses the folder to show and, when the saved one cannot be shown now, the reference to keep
// for it. The applications location passes without a directory check, and any other path that does
// not start with a slash gives the fallback with nothing kept. Example: a tab saved at
// /Volumes/Work while directoryExists answers false gets the fallback folder plus a reference to
// /Volumes/Work, which restoreTabs hands on as preservedSessionReference.
RestoredBrowserLocation
BrowserWorkspaceModel::restoredLocation(const SavedBrowserTab& savedTab, const QString& fallback,
                                        const SessionFileReferenceResolving& resolver,
                                        const std::function<bool(const QString&)>& directoryExists) {
    const QString fallbackFolder = BrowserModel::standardizedLocation(fallback);
    const SessionFileReference& reference = savedTab.reference;
    if (reference.path == VirtualLocation::applicationsURL())
        return {VirtualLocation::applicationsURL(), std::nullopt};
    if (!reference.path.startsWith(u'/'))
        return {fallbackFolder, std::nullopt};
    QString candidate = reference.path;
    if (reference.hasPersistentIdentity()) {
        const std::optional<QString> resolved = resolver.currentURL(reference);
        // With no resolved path there is nothing newer to record, so the reference is kept exactly
        // as it was stored.
        if (!resolved)
            return {fallbackFolder, reference};
        candidate = *resolved;
    }
    candidate = BrowserModel::standardizedLocation(candidate);
    // The slash is tested again because the candidate may now come from the resolver instead of
    // the record.
    if (candidate.startsWith(u'/') && directoryExists(candidate))
        return {candidate, std::nullopt};
    // The copy keeps the rest of the reference but takes the newest path: a folder resolved from
    // /a to /b that does not exist at present is remembered as /b.
    SessionFileReference preserved = reference;
    preserved.path = candidate;
    return {fallbackFolder, preserved};
}

// Sets the tabs, then the selection, then the panes. The order matters: replacePaneStateFromRecord
// reads tabs() to decide which stored ids still mean something, and it may replace the selection
// made here. With no record, or a record without tabs, a single new tab is made.
void BrowserWorkspaceModel::restoreTabs(const std::optional<BrowserSessionState>& stored) {
    QList<TabPointer> restored;
    QUuid selection;
    if (stored) {
        QSet<QUuid> seen;
        for (const SavedBrowserTab& saved : stored->tabs) {
            // Panes and the selection refer to tabs by id, so an id may occur once; the first
            // entry with it wins.
            if (seen.contains(saved.id))
                continue;
            seen.insert(saved.id);
            const RestoredBrowserLocation location = restoredLocation(
                saved, m_configuration.initialURL, *m_resolver, m_environment.directoryExists);
            TabSettings settings;
            // A field missing from the record falls back by itself: the view mode to list,
            // whatever the new-tab preference says, and the sorting to the current preferences.
            settings.viewMode = saved.viewMode.value_or(BrowserViewMode::list);
            settings.sortOption = saved.sortOption.value_or(m_preferences->fileSortOption());
            settings.sortsAscending = saved.sortsAscending.value_or(m_preferences->sortsAscending());
            settings.isPinned = saved.isPinned.value_or(false);
            settings.detailedSearchCriteria = saved.detailedSearchCriteria.value_or(DetailedSearchCriteria{});
            settings.preservedSessionReference = location.preservedReference;
            restored.append(makeTab(saved.id, location.visibleURL, settings));
            // Only an id that was really restored becomes the selection. A stored id that names no
            // tab leaves it null, and the first tab is taken further down.
            if (saved.id == stored->selectedTabID && selection.isNull())
                selection = saved.id;
        }
    }
    if (restored.isEmpty()) {
        TabSettings fresh;
        switch (m_preferences->newTabViewPreference()) {
        // No tab was restored whose view could be inherited, so inheritCurrent gives the list view
        // too.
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
        fresh.sortOption = m_preferences->fileSortOption();
        fresh.sortsAscending = m_preferences->sortsAscending();
        restored.append(makeTab(QUuid::createUuid(), m_configuration.initialURL, fresh));
    }
    // The list holds at least one tab by now, so first() is valid.
    if (selection.isNull())
        selection = restored.first()->id();
    setTabs(restored);
    setSelectedTabID(selection);

    // The layout and the tabs of each pane are needed together; if either is missing, the other is
    // ignored. Missing pane selections count as an empty map.
    if (stored && stored->paneLayout && stored->paneTabIDs) {
        replacePaneStateFromRecord(*stored->paneLayout, *stored->paneTabIDs,
                                   stored->paneSelectedTabIDs.value_or(BrowserPaneSelectedTabIDs{}),
                                   selection);
        return;
    }
    // Without a usable pane record every tab goes to the primary pane, in tab order. The pane
    // layout is not set on this path.
    QList<QUuid> all;
    for (const TabPointer& tab : tabs())
        all.append(tab->id());
    setPaneTabIDs({{BrowserPaneID::primary(), all}});
    setPaneSelectedTabIDs({{BrowserPaneID::primary(), selection}});
}

// Takes a stored pane arrangement, cut down to the tabs that exist, repairs it and selects the active
// pane's selected tab (else the fallback).
void BrowserWorkspaceModel::replacePaneStateFromRecord(const BrowserPaneLayout& layout,
                                                       const BrowserPaneTabIDs& paneTabIDs,
                                                       const BrowserPaneSelectedTabIDs& paneSelectedTabIDs,
                                                       const QUuid& fallback) {
    QSet<QUuid> existing;
    QList<BrowserPaneTab> paneTabs;
    for (const TabPointer& tab : tabs()) {
        existing.insert(tab->id());
        paneTabs.append({tab->id(), tab->isPinned()});
    }
    BrowserPaneState state;
    // Ids without a live tab are dropped and the order of the others stays: A, B, C with B gone
    // becomes A, C. A pane that loses all its ids keeps an entry with an empty list.
    for (const auto& [pane, ids] : paneTabIDs) {
        QList<QUuid> kept;
        for (const QUuid& id : ids) {
            if (existing.contains(id))
                kept.append(id);
        }
        state.paneTabIDs.insert_or_assign(pane, kept);
    }
    for (const auto& [pane, id] : paneSelectedTabIDs) {
        if (existing.contains(id))
            state.paneSelectedTabIDs.insert_or_assign(pane, id);
    }
    // The repair comes before the setters, so the model is never given the half-filtered maps. A
    // tab that no stored pane names, such as a freshly made one, reaches this call only through
    // paneTabs and the fallback.
    state = normalizePaneState(std::move(state), paneTabs, layout.visiblePanes, fallback);
    setPaneLayout(layout);
    setPaneTabIDs(std::move(state.paneTabIDs));
    setPaneSelectedTabIDs(std::move(state.paneSelectedTabIDs));
    // The explicit this is needed because the parameter of the same name hides the getter. The
    // lookup must use the repaired map, since the parameter may still name tabs that are gone.
    const auto active = this->paneSelectedTabIDs().find(layout.activePaneID);
    setSelectedTabID(active != this->paneSelectedTabIDs().end() ? active->second : fallback);
}

// Fills every optional field, so the defaults in restoreTabs serve only records that lack one.
SavedBrowserTab BrowserWorkspaceModel::savedTab(BrowserTab& tab) const {
    SavedBrowserTab saved;
    saved.id = tab.id();
    saved.reference = tab.sessionReference(*m_resolver);
    saved.viewMode = tab.viewMode();
    saved.sortOption = tab.sortOption();
    saved.sortsAscending = tab.sortsAscending();
    saved.isPinned = tab.isPinned();
    saved.detailedSearchCriteria = tab.detailedSearchCriteria();
    return saved;
}

// The tabs are written in tabs() order, which restoreTabs keeps. The layout and pane tabs are both
// filled in, so a restore from this state takes the pane branch.
BrowserSessionState BrowserWorkspaceModel::sessionState() const {
    BrowserSessionState state;
    state.tabs.reserve(tabs().size());
    for (const TabPointer& tab : tabs())
        state.tabs.append(savedTab(*tab));
    state.selectedTabID = selectedTabID();
    state.paneLayout = paneLayout();
    state.paneTabIDs = paneTabIDs();
    state.paneSelectedTabIDs = paneSelectedTabIDs();
    return state;
}

void BrowserWorkspaceModel::persistSession() {
    // While persistence is off, neither the stored session nor the active workspace's snapshot is
    // touched.
    if (!m_sessionPersistenceEnabled)
        return;
    // A record that cannot be encoded is logged by the store, which keeps the stored one; the active
    // workspace is still brought up to date.
    (void)m_sessionStore->write(sessionState());
    persistActiveWorkspaceSnapshot();
}

} // namespace sorvandel
