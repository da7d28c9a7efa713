// Tabs moving between windows (processes): the record a dragged tab carries, receiving it, and letting
// the tab go once the other window has taken it.

#include "BrowserTabs.h"

#include "browser/BrowserModel.h"
#include "browser/BrowserTab.h"
#include "browser/FutureDelivery.h"

#include "platform/Location.h"
#include "preferences/AppDiagnostics.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace sorvandel {

// Copies what the receiving window needs to rebuild the tab into a plain record and leaves the tab
// itself untouched. Taking the tab out of this window is a separate step, done by detachTab. An ID
// without a tab gives no record.
std::optional<BrowserTabTransferState> BrowserTabs::transferState(const QUuid& ofTab) const {
    const TabPointer source = tab(ofTab);
    if (!source)
        return std::nullopt;
    BrowserTabTransferState state;
    state.id = source->id();
    state.directoryPath = source->browser().currentURL();
    state.viewMode = source->viewMode();
    state.iconZoomScale = source->iconZoomScale();
    state.sortOption = source->sortOption();
    state.sortsAscending = source->sortsAscending();
    state.searchText = source->searchText();
    state.searchScope = source->searchScope();
    state.isPinned = source->isPinned();
    QStringList paths(source->selectedURLs().begin(), source->selectedURLs().end());
    // The selection is an unordered set, so sorting makes the same selection give the same list
    // each time.
    std::sort(paths.begin(), paths.end());
    state.selectedPaths = paths;
    return state;
}

// Decodes the envelope and hands the record to the overload below. When decoding fails it returns
// false and inserted is never called, so the caller must treat that return value as the final
// answer.
bool BrowserTabs::insertTransferredTab(const QByteArray& envelope, const std::optional<QUuid>& before,
                                       const BrowserPaneID& in, InsertionAnswer inserted,
                                       QDeadlineTimer answerBy) {
    const auto decoded = BrowserTabTransferEnvelope::decode(envelope);
    if (!decoded) {
        qCWarning(AppDiagnostics::browsing()).noquote()
            << u"受け取ったタブを読み込めません error="_s +
                   AppDiagnostics::privateValue(decoded.error().description);
        return false;
    }
    return insertTransferredTab(decoded->tab, before, in, std::move(inserted), answerBy);
}

// Holds the conditions for taking a record without changing anything, so it can run both before
// and after the folder check. The pane must have a tab list here, and before, when given, must be
// in that list.
bool BrowserTabs::acceptsTransferredTab(const BrowserTabTransferState& state,
                                        const std::optional<QUuid>& before, const BrowserPaneID& in) const {
    // A moved tab keeps its ID, so a record whose ID is already open here is refused. This also
    // covers a tab dropped back on its own window.
    if (state.isPinned || tab(state.id))
        return false;
    const auto entry = m_paneTabIDs.find(in);
    if (entry == m_paneTabIDs.end() || (before && !entry->second.contains(*before)))
        return false;
    return Location::standardized(state.directoryPath).startsWith(u'/');
}

// Returning true means only that the folder check has started; the real outcome comes through
// inserted. Returning false means that inserted will not be called. A check that ends after
// answerBy inserts nothing and answers false, so a late result cannot add a tab that the sender
// has stopped waiting for.
bool BrowserTabs::insertTransferredTab(const BrowserTabTransferState& state,
                                       const std::optional<QUuid>& before, const BrowserPaneID& in,
                                       InsertionAnswer inserted, QDeadlineTimer answerBy) {
    if (!acceptsTransferredTab(state, before, in))
        return false;
    const QString folder = Location::standardized(state.directoryPath);
    // The lambda copies the record, the position and the pane, because the caller's references may
    // be gone when the check ends.
    deliverWhileAlive(
        m_host.directoryExists(folder), this,
        [self = QPointer(this), state, before, in, inserted = std::move(inserted), answerBy](bool exists) {
            if (!self)
                return;
            // The window may have changed while the folder was checked: the record must still fit.
            const bool fits =
                exists && !answerBy.hasExpired() && self->acceptsTransferredTab(state, before, in);
            if (fits)
                self->insertCheckedTransferredTab(state, before, in);
            // The answer follows the insertion, so a true answer tells the sender that the tab
            // already exists here.
            if (inserted)
                inserted(fits);
        });
    return true;
}

// Requires that acceptsTransferredTab has just returned true for the same arguments: the pane
// entry and the position of before are used without another test.
void BrowserTabs::insertCheckedTransferredTab(const BrowserTabTransferState& state,
                                              const std::optional<QUuid>& before, const BrowserPaneID& in) {
    const auto entry = m_paneTabIDs.find(in);
    const QString folder = Location::standardized(state.directoryPath);
    BrowserTabSettings settings;
    settings.viewMode = state.viewMode;
    settings.sortOption = state.sortOption;
    settings.sortsAscending = state.sortsAscending;
    const TabPointer arrived = m_host.makeTab(state.id, folder, settings);
    arrived->setIconZoomScale(state.iconZoomScale);
    arrived->setSearchScope(state.searchScope);
    // The record is outside data: only items inside the tab's own folder may be selected.
    QSet<QString> selected;
    // The root already ends in a slash; adding another would give two slashes, which no
    // standardized path starts with. For /a/b the prefix is /a/b/, so /a/b/c passes and /a/bc does
    // not.
    const QString prefix = folder == u"/"_s ? folder : folder + u'/';
    for (const QString& path : state.selectedPaths) {
        const QString standardized = Location::standardized(path);
        // The length test matters for the root folder, where the path / equals the prefix and
        // would otherwise select the folder itself.
        if (standardized.startsWith(prefix) && standardized.size() > prefix.size())
            selected.insert(standardized);
    }
    arrived->setSelectedURLs(selected);

    // The tab joins m_tabs before its ID enters a pane list, so the listed ID can already be
    // looked up.
    QList<TabPointer> tabs = m_tabs;
    tabs.append(arrived);
    setTabs(std::move(tabs));
    QList<QUuid> list = entry->second;
    // With the list A, B and before set to B, the index is 1 and the result is A, new, B. Without
    // before the index is 2 and the tab goes last.
    const qsizetype at = before ? list.indexOf(*before) : list.size();
    list.insert(at, state.id);
    setPaneTabList(in, pinnedTabsFirst(list));
    m_host.observe(arrived, false);
    // Set after observe, unlike the search scope above, so the host is already observing the tab
    // when its text changes.
    arrived->setSearchText(state.searchText);

    setPaneSelectedTab(in, state.id);
    if (m_paneLayout.visiblePanes.contains(in)) {
        BrowserPaneLayout layout = m_paneLayout;
        layout.activePaneID = in;
        setPaneLayout(layout);
    }
    setSelectedTabID(state.id);
    m_host.updateQuickLook();
    m_host.persistSession();
}

// Removes a tab that now lives in another window. Unlike closeTab, it does not put the tab on the
// closed stack, and it may take the last tab of a pane as long as the window has another tab. A
// false return leaves everything unchanged.
bool BrowserTabs::detachTab(const QUuid& id) {
    if (m_tabs.size() <= 1)
        return false;
    const std::optional<BrowserPaneID> holder = pane(id);
    const TabPointer leaving = tab(id);
    if (!holder || !leaving || leaving->isPinned())
        return false;
    const QList<QUuid> list = m_paneTabIDs.at(*holder);
    // The position is read before the removal, because successor needs to know where the tab used
    // to be.
    const qsizetype index = list.indexOf(id);

    stopWork(*leaving);
    m_host.stopObserving(id);
    QList<TabPointer> tabs = m_tabs;
    tabs.removeAll(leaving);
    setTabs(std::move(tabs));
    QList<QUuid> remaining = list;
    remaining.removeAll(id);
    setPaneTabList(*holder, remaining);
    forgetTabActivation(id, *holder);

    if (!remaining.isEmpty()) {
        const QUuid next = successor(*holder, remaining, index);
        setPaneSelectedTab(*holder, next);
        if (m_selectedTabID == id)
            setSelectedTabID(next);
    } else if (m_paneLayout.visiblePanes.size() == 2) {
        // The emptied pane disappears and the other one always continues as the primary pane. With
        // A in primary and B, C in secondary with C selected, detaching A leaves B, C in primary
        // with C selected.
        const BrowserPaneID other =
            *holder == BrowserPaneID::primary() ? BrowserPaneID::secondary() : BrowserPaneID::primary();
        const QList<QUuid> otherList = m_paneTabIDs.contains(other) ? m_paneTabIDs.at(other) : QList<QUuid>{};
        const auto otherSelection = m_paneSelectedTabIDs.find(other);
        // The pane's recorded selection wins, then its first tab.
        QUuid selection;
        if (otherSelection != m_paneSelectedTabIDs.end())
            selection = otherSelection->second;
        else if (!otherList.isEmpty())
            selection = otherList.first();
        setPaneTabIDs({{BrowserPaneID::primary(), otherList}});
        setPaneSelectedTabIDs({{BrowserPaneID::primary(), selection}});
        BrowserPaneLayout layout = m_paneLayout;
        layout.visiblePanes = {BrowserPaneID::primary()};
        layout.activePaneID = BrowserPaneID::primary();
        setPaneLayout(layout);
        setSelectedTabID(selection);
    }
    m_host.updateQuickLook();
    m_host.persistSession();
    return true;
}

} // namespace sorvandel
