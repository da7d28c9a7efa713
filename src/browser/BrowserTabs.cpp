// The tab list, selection and pins, the lookups, and the order in which each pane's tabs were activated.

#include "BrowserTabs.h"

#include "browser/BrowserModel.h"
#include "browser/BrowserPaneNormalization.h"
#include "browser/BrowserTab.h"
#include "platform/Location.h"
#include "platform/PublishedProperty.h"

#include <QHash>
#include <algorithm>

namespace sorvandel {

// Starts with one pane and no tabs. selectedTab() falls back to the first tab, so a list must be
// put in with setTabs() before the lookups that depend on it, or addTab(), are called.
BrowserTabs::BrowserTabs(BrowserTabsHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host) {}

// ----- Published setters -----

void BrowserTabs::setTabs(QList<TabPointer> tabs) {
    publish(this, m_tabs, std::move(tabs), &BrowserTabs::tabsChanged);
}

void BrowserTabs::setSelectedTabID(const QUuid& id) {
    publish(this, m_selectedTabID, id, &BrowserTabs::selectedTabIDChanged);
}

void BrowserTabs::setPaneLayout(const BrowserPaneLayout& layout) {
    publish(this, m_paneLayout, layout, &BrowserTabs::paneLayoutChanged);
}

void BrowserTabs::setPaneTabIDs(BrowserPaneTabIDs ids) {
    publish(this, m_paneTabIDs, std::move(ids), &BrowserTabs::paneTabIDsChanged);
}

void BrowserTabs::setPaneSelectedTabIDs(BrowserPaneSelectedTabIDs ids) {
    publish(this, m_paneSelectedTabIDs, std::move(ids), &BrowserTabs::paneSelectedTabIDsChanged);
}

// Changes a copy and stores it whole, so that the change goes through the publishing setter; an
// edit of m_paneTabIDs in place would send no signal. A pane without an entry gains one.
void BrowserTabs::setPaneTabList(const BrowserPaneID& pane, QList<QUuid> ids) {
    BrowserPaneTabIDs map = m_paneTabIDs;
    map.insert_or_assign(pane, std::move(ids));
    setPaneTabIDs(std::move(map));
}

void BrowserTabs::setPaneSelectedTab(const BrowserPaneID& pane, const QUuid& id) {
    BrowserPaneSelectedTabIDs map = m_paneSelectedTabIDs;
    map.insert_or_assign(pane, id);
    setPaneSelectedTabIDs(std::move(map));
}

// ----- Lookups -----

BrowserTabs::TabPointer BrowserTabs::tab(const QUuid& id) const {
    for (const TabPointer& tab : m_tabs) {
        if (tab->id() == id)
            return tab;
    }
    return nullptr;
}

BrowserTabs::TabPointer BrowserTabs::selectedTab() const {
    if (TabPointer found = tab(m_selectedTabID))
        return found;
    return m_tabs.first();
}

BrowserTabs::TabPointer BrowserTabs::selectedTab(const BrowserPaneID& pane) const {
    const auto entry = m_paneSelectedTabIDs.find(pane);
    // A pane without an entry borrows the window's selection. An entry naming a tab that is no
    // longer open falls through to selectedTab(), so the result may be a tab of another pane.
    const QUuid id = entry != m_paneSelectedTabIDs.end() ? entry->second : m_selectedTabID;
    if (TabPointer found = tab(id))
        return found;
    return selectedTab();
}

QList<BrowserTabs::TabPointer> BrowserTabs::tabs(const BrowserPaneID& pane) const {
    QHash<QUuid, TabPointer> byID;
    for (const TabPointer& tab : m_tabs)
        byID.insert(tab->id(), tab);
    QList<TabPointer> result;
    const auto entry = m_paneTabIDs.find(pane);
    // No entry and an empty entry differ: without one the pane shows all tabs, while an empty
    // list, or one whose ids all name unknown tabs, ends in the single fallback below.
    if (entry == m_paneTabIDs.end()) {
        result = m_tabs;
    } else {
        for (const QUuid& id : entry->second) {
            if (TabPointer found = byID.value(id))
                result.append(found);
        }
    }
    if (result.isEmpty())
        result.append(selectedTab(pane));
    return result;
}

std::optional<BrowserPaneID> BrowserTabs::pane(const QUuid& holdingTab) const {
    for (const auto& [pane, ids] : m_paneTabIDs) {
        if (ids.contains(holdingTab))
            return pane;
    }
    return std::nullopt;
}

bool BrowserTabs::canCloseSelectedTab() const {
    // The count is that of the active pane alone: one tab here and three in the other pane still
    // gives false.
    return tabs(m_paneLayout.activePaneID).size() >= 2 && !selectedTab()->isPinned();
}

BrowserViewMode BrowserTabs::newTabViewMode() const {
    switch (m_host.newTabViewPreference()) {
    case NewTabViewPreference::inheritCurrent:
        return selectedTab()->viewMode();
    case NewTabViewPreference::list:
        return BrowserViewMode::list;
    case NewTabViewPreference::icons:
        return BrowserViewMode::icons;
    case NewTabViewPreference::columns:
        return BrowserViewMode::columns;
    }
    return BrowserViewMode::list;
}

QList<QUuid> BrowserTabs::pinnedTabsFirst(const QList<QUuid>& ids) const {
    QList<BrowserPaneTab> paneTabs;
    paneTabs.reserve(m_tabs.size());
    for (const TabPointer& tab : m_tabs)
        paneTabs.append({tab->id(), tab->isPinned()});
    // The qualification is needed: inside the class the plain name finds this one-argument member,
    // not the free function that does the ordering. That function receives the pin flags of all
    // open tabs, not just those in `ids`.
    return sorvandel::pinnedTabsFirst(ids, paneTabs);
}

// ----- Tab list, selection, pins -----

QUuid BrowserTabs::addTab(const std::optional<QString>& url, BrowserViewMode viewMode, bool select) {
    // Held from the start, since the selection may change further down; sort and default location
    // come from the tab selected at the call.
    const TabPointer current = selectedTab();
    BrowserTabSettings settings;
    settings.viewMode = viewMode;
    if (current->isPinned()) {
        settings.sortOption = m_host.defaultSortOption();
        settings.sortsAscending = m_host.defaultSortsAscending();
    } else {
        settings.sortOption = current->sortOption();
        settings.sortsAscending = current->sortsAscending();
    }
    const QString location = url ? Location::standardized(*url) : current->browser().currentURL();
    TabPointer added = m_host.makeTab(QUuid::createUuid(), location, settings);
    const QUuid id = added->id();

    QList<TabPointer> tabs = m_tabs;
    tabs.append(added);
    // The tab joins the list before its id enters the pane's. Each setter emits at once, and a
    // listener calling tabs(pane) in between would find an id without a tab, which that lookup
    // skips.
    setTabs(std::move(tabs));
    const BrowserPaneID active = m_paneLayout.activePaneID;
    const auto entry = m_paneTabIDs.find(active);
    QList<QUuid> list = entry != m_paneTabIDs.end() ? entry->second : QList<QUuid>{};
    list.append(id);
    setPaneTabList(active, std::move(list));
    m_host.observe(added, true);
    // A tab opened unselected gets no history entry, so mostRecentlyActivatedTab() cannot choose
    // it until it has been activated.
    if (select) {
        setSelectedTabID(id);
        setPaneSelectedTab(active, id);
        recordTabActivation(id, active);
        m_host.updateQuickLook();
    }
    m_host.persistSession();
    return id;
}

QUuid BrowserTabs::duplicateSelectedTab() {
    const TabPointer current = selectedTab();
    // The sort is chosen by addTab(), so the copy of a pinned tab takes the settings' sort rather
    // than the pinned tab's. Pin, search and selected files are not passed on.
    return addTab(current->browser().currentURL(), current->viewMode(), true);
}

void BrowserTabs::selectTab(const QUuid& id) {
    // Membership of the active pane is not checked here, so the id must come from that pane's
    // list, as it does in the positional overload below.
    if (!tab(id) || m_selectedTabID == id)
        return;
    const BrowserPaneID active = m_paneLayout.activePaneID;
    setSelectedTabID(id);
    setPaneSelectedTab(active, id);
    recordTabActivation(id, active);
    m_host.updateQuickLook();
    m_host.persistSession();
}

void BrowserTabs::selectTab(qsizetype at) {
    const QList<TabPointer> list = tabs(m_paneLayout.activePaneID);
    if (at >= 0 && at < list.size())
        selectTab(list.at(at)->id());
}

void BrowserTabs::selectLastTab() {
    const QList<TabPointer> list = tabs(m_paneLayout.activePaneID);
    if (!list.isEmpty())
        selectTab(list.last()->id());
}

void BrowserTabs::selectNextTab() {
    selectTabBeside(1);
}

void BrowserTabs::selectPreviousTab() {
    selectTabBeside(-1);
}

void BrowserTabs::selectTabBeside(qsizetype step) {
    const QList<TabPointer> list = tabs(m_paneLayout.activePaneID);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [this](const TabPointer& tab) { return tab->id() == m_selectedTabID; });
    if (found == list.end())
        return;
    const qsizetype n = list.size();
    const qsizetype i = found - list.begin();
    // Adding n keeps the dividend from going negative, as % takes its sign in C++. With three
    // tabs, stepping back from index 0 gives (0 + 3 - 1) % 3 = 2, and forward from 2 gives 6 % 3 =
    // 0. A lone tab leads back to itself, which selectTab() ignores.
    selectTab(list.at((i + n + step) % n)->id());
}

void BrowserTabs::setTabPinned(const QUuid& id, bool pinned) {
    const TabPointer found = tab(id);
    if (!found || found->isPinned() == pinned)
        return;
    // The flag is set first because pinnedTabsFirst() reads it from the tab. Pinning C in A
    // (pinned), B, C gives A, C, B; unpinning A in A, B (both pinned) gives B, A.
    found->setIsPinned(pinned);
    if (const std::optional<BrowserPaneID> holder = pane(id))
        setPaneTabList(*holder, pinnedTabsFirst(m_paneTabIDs.at(*holder)));
    m_host.persistSession();
}

void BrowserTabs::openLocationFromPinnedTab(const QString& url, const BrowserTab& sourceTab) {
    if (!sourceTab.isPinned())
        return;
    // Decided by the tab selected when the location was asked for, before the pinned tab is selected.
    const BrowserViewMode viewMode = newTabViewMode();
    const std::optional<BrowserPaneID> holder = pane(sourceTab.id());
    if (!holder)
        return;
    // addTab() appends to the active pane and takes its sort by the selected tab, so the pane and
    // the pinned tab are made current first. Otherwise the new tab could land in another pane with
    // another tab's sort. The session is saved once, by addTab().
    if (m_paneLayout.visiblePanes.contains(*holder)) {
        BrowserPaneLayout layout = m_paneLayout;
        layout.activePaneID = *holder;
        setPaneLayout(layout);
    }
    setPaneSelectedTab(*holder, sourceTab.id());
    setSelectedTabID(sourceTab.id());
    // addTab() standardizes the location it opens.
    addTab(url, viewMode, true);
}

// ----- Activation history -----

void BrowserTabs::recordTabActivation(const QUuid& id, const BrowserPaneID& pane) {
    // A history holds each id once, newest last: activating A in A, B, C gives B, C, A.
    QList<QUuid>& history = m_paneTabActivationHistory[pane];
    history.removeAll(id);
    history.append(id);
}

void BrowserTabs::forgetTabActivation(const QUuid& id, const BrowserPaneID& pane) {
    // Uses find() so that forgetting a tab does not create a history for a pane that has none.
    const auto entry = m_paneTabActivationHistory.find(pane);
    if (entry != m_paneTabActivationHistory.end())
        entry->second.removeAll(id);
}

std::optional<QUuid> BrowserTabs::mostRecentlyActivatedTab(const BrowserPaneID& pane,
                                                           const QList<QUuid>& among) const {
    const auto entry = m_paneTabActivationHistory.find(pane);
    if (entry == m_paneTabActivationHistory.end())
        return std::nullopt;
    const QList<QUuid>& history = entry->second;
    // Read from the newest end. Ids outside `among` are passed over, so the history may name tabs
    // that are no longer candidates.
    for (auto it = history.crbegin(); it != history.crend(); ++it) {
        if (among.contains(*it))
            return *it;
    }
    return std::nullopt;
}

QUuid BrowserTabs::successor(const BrowserPaneID& pane, const QList<QUuid>& remaining,
                             qsizetype position) const {
    // The argument of value_or() is evaluated even when the history has an answer, so `remaining`
    // must not be empty in either case. With three tabs left, position 1 gives the tab that moved
    // up into the gap, and position 3 (the last of four left) gives min(2, 3) = 2, the new last.
    return mostRecentlyActivatedTab(pane, remaining)
        .value_or(remaining.at(std::min(remaining.size() - 1, position)));
}

} // namespace sorvandel
