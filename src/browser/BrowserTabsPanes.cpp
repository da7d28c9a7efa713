// One or two panes: splitting and joining, the active pane, selection within a pane and moving tabs.

#include "BrowserTabs.h"

#include "browser/BrowserTab.h"

#include <algorithm>
#include <cmath>

namespace sorvandel {

// Both comparisons are false for a value that is not a number, so it would come back unchanged.
// This is why setSplitFraction replaces such a value before calling.
double BrowserTabs::boundedSplitFraction(double fraction) {
    if (fraction <= minimumSplitFraction)
        return minimumSplitFraction;
    if (fraction > maximumSplitFraction)
        return maximumSplitFraction;
    return fraction;
}

void BrowserTabs::setSplitFraction(double fraction) {
    BrowserPaneLayout layout = m_paneLayout;
    // A fraction that is not a number is no position at all; the divider keeps the middle.
    layout.splitFraction = std::isnan(fraction) ? 0.5 : boundedSplitFraction(fraction);
    setPaneLayout(layout);
    m_host.persistSession();
}

// When two panes are already shown, only the axis changes. Otherwise the second pane opens with a
// new tab on the folder and view mode of the primary pane's selected tab.
void BrowserTabs::showTwoPanes(BrowserSplitAxis axis) {
    if (m_paneLayout.visiblePanes.size() == 2) {
        BrowserPaneLayout layout = m_paneLayout;
        layout.splitAxis = axis;
        setPaneLayout(layout);
        m_host.persistSession();
        return;
    }
    const BrowserPaneID primary = BrowserPaneID::primary();
    const BrowserPaneID secondary = BrowserPaneID::secondary();
    const auto primaryEntry = m_paneSelectedTabIDs.find(primary);
    const QUuid primarySelection =
        primaryEntry != m_paneSelectedTabIDs.end() ? primaryEntry->second : m_selectedTabID;
    TabPointer source = tab(primarySelection);
    if (!source)
        source = selectedTab();

    // The copy is added unselected, so the tab in use stays selected while the panes are arranged.
    const QUuid copy = addTab(source->browser().currentURL(), source->viewMode(), false);

    // The copy is taken out of the primary list and becomes the whole secondary list, because a
    // tab may be listed in only one pane.
    BrowserPaneTabIDs ids = m_paneTabIDs;
    if (const auto entry = ids.find(primary); entry != ids.end())
        entry->second.removeAll(copy);
    ids.insert_or_assign(secondary, QList<QUuid>{copy});
    setPaneTabIDs(std::move(ids));

    BrowserPaneLayout layout = m_paneLayout;
    layout.visiblePanes = {primary, secondary};
    // The stored fraction is bounded again before the divider is shown.
    layout.splitFraction = boundedSplitFraction(layout.splitFraction);
    layout.splitAxis = axis;
    setPaneLayout(layout);

    BrowserPaneSelectedTabIDs selections = m_paneSelectedTabIDs;
    selections.insert_or_assign(primary, primarySelection);
    selections.insert_or_assign(secondary, copy);
    setPaneSelectedTabIDs(std::move(selections));
    // The selection stays with the original tab, not with the copy in the new pane.
    setSelectedTabID(primarySelection);
    m_host.persistSession();
}

// Appends the secondary pane's tabs to the primary list and shows only that pane. A, B and C, D
// become A, B, C, D before pinnedTabsFirst is applied; an ID already in the first list is not
// added twice.
void BrowserTabs::showSinglePane() {
    const BrowserPaneID primary = BrowserPaneID::primary();
    const BrowserPaneID secondary = BrowserPaneID::secondary();
    BrowserPaneTabIDs ids = m_paneTabIDs;
    const QList<QUuid> second = ids.contains(secondary) ? ids.at(secondary) : QList<QUuid>{};
    QList<QUuid> first = ids.contains(primary) ? ids.at(primary) : QList<QUuid>{};
    for (const QUuid& id : second) {
        if (!first.contains(id))
            first.append(id);
    }
    ids.insert_or_assign(primary, pinnedTabsFirst(first));
    ids.erase(secondary);
    setPaneTabIDs(std::move(ids));

    BrowserPaneLayout layout = m_paneLayout;
    layout.visiblePanes = {primary};
    layout.activePaneID = primary;
    setPaneLayout(layout);

    // The primary pane's own selection wins, even when the secondary pane was active. Without one,
    // the window's selected tab stays. The pane's selection is then written from m_selectedTabID,
    // so the two agree and the secondary entry disappears.
    if (const auto entry = m_paneSelectedTabIDs.find(primary); entry != m_paneSelectedTabIDs.end())
        setSelectedTabID(entry->second);
    setPaneSelectedTabIDs({{primary, m_selectedTabID}});
    m_host.persistSession();
}

// Makes the pane active and lets the window's selected tab follow the selection that the pane
// already has.
void BrowserTabs::activatePane(const BrowserPaneID& pane) {
    if (m_paneLayout.visiblePanes.contains(pane)) {
        BrowserPaneLayout layout = m_paneLayout;
        layout.activePaneID = pane;
        setPaneLayout(layout);
    }
    if (const auto entry = m_paneSelectedTabIDs.find(pane); entry != m_paneSelectedTabIDs.end())
        setSelectedTabID(entry->second);
    m_host.persistSession();
}

bool BrowserTabs::activateOtherPane() {
    const QList<BrowserPaneID>& visible = m_paneLayout.visiblePanes;
    if (visible.size() < 2)
        return false;
    const qsizetype i = visible.indexOf(m_paneLayout.activePaneID);
    if (i < 0)
        return false;
    // The remainder wraps around: with two panes, index 0 leads to 1 and index 1 leads back to 0.
    activatePane(visible.at((i + 1) % visible.size()));
    return true;
}

// Each pane keeps its own selection. Selecting in the inactive pane changes that pane's entry but
// not the window's selected tab, which follows the active pane.
void BrowserTabs::selectTab(const QUuid& id, const BrowserPaneID& pane) {
    const auto entry = m_paneTabIDs.find(pane);
    if (entry == m_paneTabIDs.end() || !entry->second.contains(id))
        return;
    setPaneSelectedTab(pane, id);
    recordTabActivation(id, pane);
    if (m_paneLayout.activePaneID == pane)
        setSelectedTabID(id);
    m_host.persistSession();
}

// Activates the pane and selects a tab in it as one step, with a single save at the end. If the
// tab is not in the pane, the pane keeps its earlier selection and that tab becomes the window's
// selected tab.
void BrowserTabs::activatePane(const BrowserPaneID& pane, const QUuid& selectingTab) {
    if (m_paneLayout.visiblePanes.contains(pane)) {
        BrowserPaneLayout layout = m_paneLayout;
        layout.activePaneID = pane;
        setPaneLayout(layout);
    }
    if (const auto entry = m_paneTabIDs.find(pane);
        entry != m_paneTabIDs.end() && entry->second.contains(selectingTab)) {
        setPaneSelectedTab(pane, selectingTab);
        recordTabActivation(selectingTab, pane);
    }
    if (const auto entry = m_paneSelectedTabIDs.find(pane); entry != m_paneSelectedTabIDs.end())
        setSelectedTabID(entry->second);
    m_host.persistSession();
}

// Moves an unpinned tab before another one, or to the end when before is empty, within its pane or
// into the other pane. Returns false when nothing changed, and then nothing is saved.
bool BrowserTabs::moveTab(const QUuid& id, const std::optional<QUuid>& before,
                          const BrowserPaneID& destination) {
    const std::optional<BrowserPaneID> source = pane(id);
    if (!source)
        return false;
    const auto destinationEntry = m_paneTabIDs.find(destination);
    if (destinationEntry == m_paneTabIDs.end())
        return false;
    const QList<QUuid> sourceList = m_paneTabIDs.at(*source);
    const qsizetype index = sourceList.indexOf(id);
    if (const TabPointer moving = tab(id); moving && moving->isPinned())
        return false;
    // The target must be in the destination list and cannot be the moved tab itself, which is
    // taken out of the list before the target is looked up.
    if (before && (!destinationEntry->second.contains(*before) || *before == id))
        return false;

    if (destination == *source) {
        QList<QUuid> list = sourceList;
        list.removeAt(index);
        // The index is looked up after the removal, so it fits the shortened list. Moving A before
        // C in A, B, C leaves B, C, finds index 1 and gives B, A, C.
        const qsizetype at = before ? list.indexOf(*before) : -1;
        list.insert(at < 0 ? list.size() : at, id);
        list = pinnedTabsFirst(list);
        // Compared after pinnedTabsFirst, so a drop that ends in the same order counts as no move.
        if (list == sourceList)
            return false;
        setPaneTabList(*source, std::move(list));
        m_host.persistSession();
        return true;
    }

    // A pane must keep at least one tab, so its only tab cannot be moved away.
    // finishMoveToOtherPane relies on this when it picks a tab from the remainder.
    if (m_paneLayout.visiblePanes.size() != 2 || sourceList.size() <= 1)
        return false;
    QList<QUuid> remainder = sourceList;
    remainder.removeAt(index);
    QList<QUuid> extended = destinationEntry->second;
    const qsizetype at = before ? extended.indexOf(*before) : -1;
    extended.insert(at < 0 ? extended.size() : at, id);
    // Both lists change in one copy that is set once, so the tab is never stored in both panes or
    // in neither.
    BrowserPaneTabIDs ids = m_paneTabIDs;
    ids.insert_or_assign(*source, pinnedTabsFirst(remainder));
    ids.insert_or_assign(destination, pinnedTabsFirst(extended));
    setPaneTabIDs(std::move(ids));
    finishMoveToOtherPane(id, *source, destination, remainder, index);
    return true;
}

// Has the same conditions that moveTab sets for a move between panes. An ID that no pane holds
// gives false.
bool BrowserTabs::canMoveTabToOtherPane(const QUuid& id) const {
    if (const TabPointer moving = tab(id); moving && moving->isPinned())
        return false;
    if (m_paneLayout.visiblePanes.size() != 2)
        return false;
    const std::optional<BrowserPaneID> holder = pane(id);
    return holder && m_paneTabIDs.at(*holder).size() > 1;
}

// Always puts the tab at the end of the other pane's list.
bool BrowserTabs::moveTabToOtherPane(const QUuid& id) {
    if (!canMoveTabToOtherPane(id))
        return false;
    const BrowserPaneID source = *pane(id);
    const QList<BrowserPaneID>& visible = m_paneLayout.visiblePanes;
    const auto other = std::find_if(visible.begin(), visible.end(),
                                    [&source](const BrowserPaneID& pane) { return pane != source; });
    if (other == visible.end())
        return false;
    const BrowserPaneID destination = *other;
    QList<QUuid> remainder = m_paneTabIDs.at(source);
    const qsizetype index = remainder.indexOf(id);
    remainder.removeAt(index);
    BrowserPaneTabIDs ids = m_paneTabIDs;
    ids.insert_or_assign(source, remainder);
    // The subscript creates an empty list when the destination has none yet, whereas moveTab
    // refuses such a destination.
    ids[destination].append(id);
    setPaneTabIDs(std::move(ids));
    finishMoveToOtherPane(id, source, destination, remainder, index);
    return true;
}

// The source pane selects the tab that followed the moved one (or its new last tab) when the moved tab
// was its selection; the moved tab is selected in the destination, which becomes active.
void BrowserTabs::finishMoveToOtherPane(const QUuid& id, const BrowserPaneID& source,
                                        const BrowserPaneID& destination, const QList<QUuid>& remainder,
                                        qsizetype index) {
    BrowserPaneSelectedTabIDs selections = m_paneSelectedTabIDs;
    // The old index now points at the tab that followed. Moving B from A, B, C leaves A, C, and
    // index 1 gives C; moving C leaves A, B, and index 2 is limited to 1, which gives B. The
    // remainder must not be empty.
    if (const auto entry = selections.find(source); entry != selections.end() && entry->second == id)
        entry->second = remainder.at(std::min(remainder.size() - 1, index));
    selections.insert_or_assign(destination, id);
    setPaneSelectedTabIDs(std::move(selections));
    if (m_paneLayout.visiblePanes.contains(destination)) {
        BrowserPaneLayout layout = m_paneLayout;
        layout.activePaneID = destination;
        setPaneLayout(layout);
    }
    setSelectedTabID(id);
    m_host.updateQuickLook();
    m_host.persistSession();
}

// Returns early when the pane's state is already recorded, so repeated reports of the same state
// emit no signals.
void BrowserTabs::setTabStripOverflow(bool overflowing, const BrowserPaneID& pane) {
    if (overflowing == m_tabStripOverflowingPanes.contains(pane))
        return;
    if (overflowing)
        m_tabStripOverflowingPanes.insert(pane);
    else
        m_tabStripOverflowingPanes.erase(pane);
    Q_EMIT tabStripOverflowingPanesChanged(m_tabStripOverflowingPanes);
    Q_EMIT changed();
}

} // namespace sorvandel
