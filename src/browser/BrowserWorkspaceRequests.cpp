// Requests the workspace makes of the window, the information request, select all, and the resets of
// remembered per-folder view settings.

#include "BrowserWorkspaceModel.h"

#include "platform/PublishedProperty.h"
#include "preferences/AppPreferences.h"
#include "preferences/DirectoryViewPreferencesStore.h"

#include <QSet>
#include <algorithm>

namespace sorvandel {

// Publishes requests as signals with a rising number, so asking twice for the same thing still
// gives the receiver a new value. A search focus request also carries the active pane's id, and it
// sets the tab's scope before it is sent. The remaining methods change tab or view state directly:
// search criteria, zoom, view modes and the selection. Where they alter what the session
// remembers, they save it after the tabs have been updated.
void BrowserWorkspaceModel::requestSearchFocus(BrowserSearchScope scope) {
    m_browserTabs->selectedTab()->setSearchScope(scope);
    m_searchFocusRequest = {m_searchFocusRequest.sequence + 1, m_browserTabs->paneLayout().activePaneID};
    Q_EMIT searchFocusRequestChanged(m_searchFocusRequest);
    Q_EMIT changed();
}

// Renaming in place needs exactly one item; with none or several selected, the number stays as it
// is and no signal is sent.
void BrowserWorkspaceModel::requestRename() {
    if (m_browserTabs->selectedTab()->selectedURLs().size() != 1)
        return;
    Q_EMIT renameRequestChanged(++m_renameRequest);
    Q_EMIT changed();
}

void BrowserWorkspaceModel::setFileInfoRequest(std::optional<FileInfoSnapshot> request) {
    publish(this, m_fileInfoRequest, std::move(request), &BrowserWorkspaceModel::fileInfoRequestChanged);
}

void BrowserWorkspaceModel::requestPathFocus() {
    // Incremented before the signal, so the receiver gets the new number: after 4, two calls send
    // 5 and then 6.
    Q_EMIT pathFocusRequestChanged(++m_pathFocusRequest);
    Q_EMIT changed();
}

void BrowserWorkspaceModel::requestNewFolder() {
    Q_EMIT newFolderRequestChanged(++m_newFolderRequest);
    Q_EMIT changed();
}

void BrowserWorkspaceModel::requestNewFile() {
    Q_EMIT newFileRequestChanged(++m_newFileRequest);
    Q_EMIT changed();
}

void BrowserWorkspaceModel::setDetailedSearchCriteria(const DetailedSearchCriteria& criteria,
                                                      const QUuid& forTab) {
    const TabPointer found = m_browserTabs->tab(forTab);
    // The tab is named by id and may have been closed since; then nothing is changed or saved.
    if (!found)
        return;
    found->setDetailedSearchCriteria(criteria);
    m_session->persistSession();
}

void BrowserWorkspaceModel::resetAllIconZoomScales() {
    m_directoryViewPreferences->resetAllIconZoomScales();
    // The tabs' observation records 1.0 for each folder shown, so open folders keep a remembered zoom.
    for (const BrowserPaneID& pane : {BrowserPaneID::primary(), BrowserPaneID::secondary()}) {
        // Each pane is asked for its own tabs, so the pane that is not active is reset too.
        for (const TabPointer& tab : m_browserTabs->tabs(pane))
            tab->setIconZoomScale(1.0);
    }
}

void BrowserWorkspaceModel::resetAllDirectoryViewModes() {
    BrowserViewMode defaultMode = BrowserViewMode::list;
    switch (m_preferences->newTabViewPreference()) {
    // A reset of all tabs has no single current view to inherit, so this choice falls back to the
    // list.
    case NewTabViewPreference::inheritCurrent:
    case NewTabViewPreference::list:
        defaultMode = BrowserViewMode::list;
        break;
    case NewTabViewPreference::icons:
        defaultMode = BrowserViewMode::icons;
        break;
    case NewTabViewPreference::columns:
        defaultMode = BrowserViewMode::columns;
        break;
    }
    for (const TabPointer& tab : m_browserTabs->tabs()) {
        // Tabs already in the default mode are left alone, which avoids needless view changes.
        if (tab->viewMode() != defaultMode)
            tab->setViewMode(defaultMode);
    }
    // After the tabs, so that what their observation just recorded is forgotten too.
    m_directoryViewPreferences->resetAllViewModes();
    m_session->schedulePersistence();
}

void BrowserWorkspaceModel::selectAllItems() {
    const TabPointer tab = m_browserTabs->selectedTab();
    const QList<FileItem> items = tab->itemsForSearch();
    QSet<QString> all;
    all.reserve(items.size());
    for (const FileItem& item : items)
        all.insert(item.url);
    tab->setSelectedURLs(all);
    updateQuickLook();
}

void BrowserWorkspaceModel::withdrawFileInfoRequest(const std::function<bool(const QString& url)>& affects) {
    if (!m_fileInfoRequest)
        return;
    const QList<QString>& urls = m_fileInfoRequest->urls;
    // With a request for /a and /b, a predicate that matches just /b clears the request for both.
    if (std::any_of(urls.begin(), urls.end(), affects))
        setFileInfoRequest(std::nullopt);
}

void BrowserWorkspaceModel::applySavedSearch(const SavedSearch& search) {
    const TabPointer target = m_browserTabs->selectedTab();
    target->setSearchText(search.query);
    target->setSearchScope(search.scope);
    target->setDetailedSearchCriteria(search.criteria);
    // Runs after the text, scope and criteria are set, so the search uses the three saved values
    // together and not a mix with the tab's earlier ones.
    m_observation->rerunSearch(*target, std::nullopt, std::nullopt, false);
    m_session->persistSession();
}

} // namespace sorvandel
