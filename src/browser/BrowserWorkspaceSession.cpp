// The saved session: the record written from the live tabs and panes.

#include "BrowserWorkspaceModel.h"

#include "browser/BrowserSessionStore.h"

namespace sorvandel {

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

BrowserSessionState BrowserWorkspaceModel::sessionState() const {
    BrowserSessionState state;
    state.tabs.reserve(m_tabs.size());
    for (const TabPointer& tab : m_tabs)
        state.tabs.append(savedTab(*tab));
    state.selectedTabID = m_selectedTabID;
    state.paneLayout = m_paneLayout;
    state.paneTabIDs = m_paneTabIDs;
    state.paneSelectedTabIDs = m_paneSelectedTabIDs;
    return state;
}

void BrowserWorkspaceModel::persistSession() {
    if (!m_sessionPersistenceEnabled)
        return;
    // A failure is logged by the store, which then keeps the stored record as it was.
    (void)m_sessionStore->write(sessionState());
}

} // namespace sorvandel
