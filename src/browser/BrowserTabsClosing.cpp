// Closing tabs, closing the other tabs of a pane, and the stack of closed tabs.

#include "BrowserTabs.h"

#include "browser/BrowserModel.h"
#include "browser/BrowserTab.h"
#include "browser/FutureDelivery.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace sorvandel {

// The newest entry is at the end, where takeClosedTabFor takes it. Beyond closedTabCapacity the
// oldest entries are dropped from the front: one entry too many removes exactly one.
void BrowserTabs::rememberClosedTab(BrowserTab& tab) {
    m_closedTabs.append({tab.sessionURL(), tab.viewMode()});
    if (m_closedTabs.size() > closedTabCapacity)
        m_closedTabs.remove(0, m_closedTabs.size() - closedTabCapacity);
}

// A closed tab may live on in a coroutine that holds it; its work stops now, not when it is released.
void BrowserTabs::stopWork(BrowserTab& tab) {
    tab.cancelRecursiveSearch();
    tab.browser().stopLoadingAndMonitoring();
    tab.browser().setIsLoading(false);
}

// Does nothing for a pinned tab, for an unknown ID or for the only tab of its pane, so closing a
// tab never empties a pane.
void BrowserTabs::closeTab(const QUuid& id) {
    const std::optional<BrowserPaneID> holder = pane(id);
    if (!holder)
        return;
    const QList<QUuid> list = m_paneTabIDs.at(*holder);
    const TabPointer closing = tab(id);
    if (list.size() < 2 || m_tabs.size() < 2 || !closing || closing->isPinned())
        return;
    const qsizetype position = list.indexOf(id);

    // The folder and view mode must be read while the tab still has its state, so this comes
    // before stopping and removing it.
    rememberClosedTab(*closing);
    stopWork(*closing);

    m_host.stopObserving(id);
    QList<TabPointer> tabs = m_tabs;
    tabs.removeIf([&id](const TabPointer& tab) { return tab->id() == id; });
    setTabs(std::move(tabs));
    QList<QUuid> remaining = list;
    remaining.removeAll(id);
    setPaneTabList(*holder, remaining);
    forgetTabActivation(id, *holder);

    // The pane has at least one tab left here, because of the size test above. The window's
    // selected tab changes only when it was the closed one; closing a tab in the other pane leaves
    // it alone.
    const QUuid next = successor(*holder, remaining, position);
    setPaneSelectedTab(*holder, next);
    if (m_selectedTabID == id)
        setSelectedTabID(next);
    m_host.updateQuickLook();
    m_host.persistSession();
}

// Works on the pane that holds the kept tab; tabs in the other pane and pinned tabs stay open.
void BrowserTabs::closeOtherTabs(const QUuid& keeping) {
    const std::optional<BrowserPaneID> holder = pane(keeping);
    if (!holder)
        return;
    const QList<QUuid>& list = m_paneTabIDs.at(*holder);
    QSet<QUuid> closing;
    for (const QUuid& id : list) {
        if (id == keeping)
            continue;
        const TabPointer found = tab(id);
        // A listed ID that has no tab counts as closing too, so it is cleared from the pane list.
        if (!found || !found->isPinned())
            closing.insert(id);
    }
    if (closing.isEmpty())
        return;

    // Closed tabs are remembered in the order of m_tabs, so the last of them is the first to be
    // reopened.
    QList<TabPointer> kept;
    for (const TabPointer& tab : std::as_const(m_tabs)) {
        if (!closing.contains(tab->id())) {
            kept.append(tab);
            continue;
        }
        rememberClosedTab(*tab);
        stopWork(*tab);
    }
    for (const QUuid& id : std::as_const(closing))
        m_host.stopObserving(id);
    setTabs(std::move(kept));
    QList<QUuid> remaining = m_paneTabIDs.at(*holder);
    remaining.removeIf([&closing](const QUuid& id) { return closing.contains(id); });
    setPaneTabList(*holder, std::move(remaining));
    for (const QUuid& id : std::as_const(closing))
        forgetTabActivation(id, *holder);

    setPaneSelectedTab(*holder, keeping);
    setSelectedTabID(keeping);
    m_host.updateQuickLook();
    m_host.persistSession();
}

// Each request gets a higher number than the one before. The folder checks may finish in another
// order, and the numbers let openReopenedTab restore the order of the requests.
void BrowserTabs::reopenClosedTab() {
    takeClosedTabFor(++m_reopenOrder);
}

// Takes the newest entry and checks its folder. If the folder is gone, the entry is dropped and
// the same request goes on with the next one, until a folder exists or the stack is empty.
void BrowserTabs::takeClosedTabFor(quint64 order) {
    if (m_closedTabs.isEmpty()) {
        endReopen(order);
        // The reopen commands are disabled while the stack is empty; views re-evaluate them on a change.
        Q_EMIT changed();
        return;
    }
    const ClosedBrowserTab entry = m_closedTabs.takeLast();
    m_reopensChecking.insert(order);
    deliverWhileAlive(m_host.directoryExists(entry.url), this,
                      [self = QPointer(this), entry, order](bool exists) {
                          if (!self)
                              return;
                          if (exists)
                              self->openReopenedTab(order, entry);
                          else
                              self->takeClosedTabFor(order);
                      });
}

// A reopen whose check was held opens before the reopens asked after it that opened meanwhile, and leaves
// the selection to the newest of them.
void BrowserTabs::openReopenedTab(quint64 order, const ClosedBrowserTab& entry) {
    // Suppose requests 1 and 2 are waiting and 2 opens tab B first. When 1 finishes,
    // upper_bound(1) finds request 2, so its tab opens unselected and is moved before B.
    const auto later = m_reopenedEarly.upper_bound(order);
    const bool newest = later == m_reopenedEarly.end();
    const QUuid id = addTab(entry.url, entry.viewMode, newest);
    const BrowserPaneID active = m_paneLayout.activePaneID;
    const auto list = m_paneTabIDs.find(active);
    if (!newest && list != m_paneTabIDs.end()) {
        std::optional<QUuid> before;
        for (const QUuid& tabID : list->second) {
            const bool openedLater =
                std::any_of(later, m_reopenedEarly.end(),
                            [&tabID](const auto& reopened) { return reopened.second == tabID; });
            if (openedLater) {
                before = tabID;
                break;
            }
        }
        if (before)
            moveTab(id, before, active);
    }
    m_reopenedEarly.insert_or_assign(order, id);
    endReopen(order);
}

void BrowserTabs::endReopen(quint64 order) {
    m_reopensChecking.erase(order);
    // A tab opened by a reopen matters only while one asked before it still waits for its check.
    const quint64 oldestWaiting = m_reopensChecking.empty() ? m_reopenOrder + 1 : *m_reopensChecking.begin();
    std::erase_if(m_reopenedEarly,
                  [oldestWaiting](const auto& reopened) { return reopened.first < oldestWaiting; });
}

// A reopen whose check is running has already taken its entry off the stack, so it can still open
// its tab after this.
void BrowserTabs::clearClosedTabs() {
    m_closedTabs.clear();
    Q_EMIT changed();
}

// Replaces each stored folder with what carry returns for it. The number and order of the entries
// stay the same.
void BrowserTabs::relocateClosedTabs(const std::function<QString(const QString& url)>& carry) {
    for (ClosedBrowserTab& closed : m_closedTabs)
        closed.url = carry(closed.url);
}

} // namespace sorvandel
