#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "browser/BrowserPaneMap.h"
#include "browser/BrowserTab.h"
#include "browser/BrowserTabTransferState.h"
#include "files/DetailedSearchCriteria.h"
#include "files/SessionFileReference.h"
#include "preferences/BrowserPaneLayout.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/FileSortOption.h"
#include "preferences/NewTabViewPreference.h"

namespace sorvandel {

class BrowserTab;

// One entry of the closed-tab stack: the closed tab's saved location (standardized) and view mode.
struct ClosedBrowserTab {
    QString url;
    BrowserViewMode viewMode = BrowserViewMode::list;

    friend bool operator==(const ClosedBrowserTab&, const ClosedBrowserTab&) = default;
};

// The panes whose tab strip is wider than its space, walked primary first.
using BrowserPaneSet = std::set<BrowserPaneID, BrowserPaneOrder>;

// What the tabs and panes reach of the workspace around them: making a tab, relaying a tab's changes
// while it is open, whether a folder exists, the settings' sort and new-tab view, the preview panel and
// the session.
// Main thread; it outlives the tabs and panes.
class BrowserTabsHost {
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    virtual ~BrowserTabsHost() = default;

    // A new tab at the standardized folder, not yet observed; never null.
    virtual TabPointer makeTab(const QUuid& id, const QString& location,
                               const BrowserTabSettings& settings) = 0;
    // Starts relaying the changes of a tab that joined the list (applying its folder's stored settings
    // when asked); stops relaying those of a tab about to leave it.
    virtual void observe(const TabPointer& tab, bool applyingStoredDirectorySettings) = 0;
    virtual void stopObserving(const QUuid& id) = 0;
    // Whether a folder exists at the standardized path (a reopened tab's, a tab's from another window),
    // answered by a check on a worker of the path's pool, never on the main thread.
    virtual QFuture<bool> directoryExists(const QString& path) const = 0;
    // The sort of the settings, which a new tab takes when the selected tab is pinned.
    virtual FileSortOption defaultSortOption() const = 0;
    virtual bool defaultSortsAscending() const = 0;
    // The view of a tab opened by a command, as the settings choose it.
    virtual NewTabViewPreference newTabViewPreference() const = 0;
    // Lets the preview panel follow the selected tab's selection.
    virtual void updateQuickLook() = 0;
    // Writes the session at once.
    virtual void persistSession() = 0;
};

// The tabs and panes of one browser window: its tabs, shown in one pane or in two panes split side by
// side ("horizontal") or one above the other ("vertical"); each pane's tab order (pinned tabs first) and
// selected tab; the active pane, whose selected tab is the window's selected tab; the order in which
// each pane's tabs were last activated; the stack of closed tabs; and the tabs handed to and taken from
// other windows.
//
// Ownership: the workspace (BrowserWorkspaceModel) makes and owns it, is its host, and hands it out
// (browserTabs()) to whoever works on the tabs and panes: the window's strips and bars, the command
// table, the sidebar and the application. It holds the open tabs (std::shared_ptr, so a coroutine may
// keep a tab alive across an await); the host makes them and observes each while it is in the list. A tab
// leaving the list (closed, or taken by another window) stops its loading, folder monitoring and recursive
// search at once, and the host stops observing it before the list is announced.
//
// Order: panes are always walked primary, then secondary (BrowserPaneOrder), never in hash order. The
// tab list `tabs()` is in order of creation or arrival; what a pane shows, and every positional
// operation, uses the pane's own list `paneTabIDs()`.
//
// Invariants kept by every operation once the workspace has put its first tabs in (setTabs and the pane
// setters, which replace the state whole for a restore or a switch of saved workspace): `tabs()` is never
// empty and its identifiers are unique; every tab stands in one visible pane's list, pinned tabs first;
// `selectedTabID()` names a tab of the active pane. An operation that refuses changes nothing, announces
// nothing and saves nothing; every other operation that changes the arrangement saves the session
// through the host at its end.
//
// Thread: main thread only.
//
// Signals: each published property has a NOTIFY signal carrying the new value, emitted after it is
// stored, on every assignment (equal values included), followed by changed(). They cover the arrangement
// only: a change inside a tab (its folder, its selection) is announced by the tab and its browser, and
// relayed by the workspace's changed().
class BrowserTabs : public QObject {
    Q_OBJECT
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    static constexpr qsizetype closedTabCapacity = 20;
    static constexpr double minimumSplitFraction = 0.2;
    static constexpr double maximumSplitFraction = 0.8;

    explicit BrowserTabs(BrowserTabsHost& host, QObject* parent = nullptr);

    // ----- Published properties -----

    // Every open tab in order of creation or arrival.
    const QList<TabPointer>& tabs() const { return m_tabs; }
    // The tab the window's commands act on: the selected tab of the active pane.
    const QUuid& selectedTabID() const { return m_selectedTabID; }
    const BrowserPaneLayout& paneLayout() const { return m_paneLayout; }
    // Each pane's tabs in strip order, pinned first.
    const BrowserPaneTabIDs& paneTabIDs() const { return m_paneTabIDs; }
    const BrowserPaneSelectedTabIDs& paneSelectedTabIDs() const { return m_paneSelectedTabIDs; }
    const BrowserPaneSet& tabStripOverflowingPanes() const { return m_tabStripOverflowingPanes; }

    // ----- Replacing the state whole -----
    //
    // For the restore at start-up and the switch of saved workspace, which build every tab anew and
    // repair the pane maps themselves: each stores and announces its value; the caller keeps the
    // invariants. The tabs of a replaced list are neither stopped nor remembered as closed.
    void setTabs(QList<TabPointer> tabs);
    void setSelectedTabID(const QUuid& id);
    void setPaneLayout(const BrowserPaneLayout& layout);
    void setPaneTabIDs(BrowserPaneTabIDs ids);
    void setPaneSelectedTabIDs(BrowserPaneSelectedTabIDs ids);

    // ----- Lookups -----

    // The tab with the id, or null.
    TabPointer tab(const QUuid& id) const;
    // The tab whose id is selectedTabID(), else the first tab. Never null.
    TabPointer selectedTab() const;
    // The pane's selected tab: its entry in paneSelectedTabIDs() (else selectedTabID()), else selectedTab().
    TabPointer selectedTab(const BrowserPaneID& pane) const;
    // The pane's tabs in strip order (all tabs when the pane has no list); never empty.
    QList<TabPointer> tabs(const BrowserPaneID& pane) const;
    // The first pane, primary first, whose list holds the id.
    std::optional<BrowserPaneID> pane(const QUuid& holdingTab) const;
    // The active pane shows two or more tabs and the selected tab is not pinned.
    bool canCloseSelectedTab() const;
    // The view mode of a tab opened by a command: the host's setting, or the selected tab's for "inherit".
    BrowserViewMode newTabViewMode() const;
    // The ids reordered so that the pinned tabs come first, each group in its given order.
    QList<QUuid> pinnedTabsFirst(const QList<QUuid>& ids) const;

    // ----- Tab list, selection, pins -----

    // Opens a tab at `url` (none: the selected tab's folder) at the end of the active pane, with the
    // selected tab's sort (the settings' sort when the selected tab is pinned); selects it when asked;
    // saves the session. Returns its id.
    QUuid addTab(const std::optional<QString>& url, BrowserViewMode viewMode, bool select);
    QUuid duplicateSelectedTab();
    // Selects an existing tab in the active pane; nothing when it is already selected or unknown.
    void selectTab(const QUuid& id);
    // Selects the tab at the zero-based position of the active pane; nothing outside it.
    void selectTab(qsizetype at);
    void selectLastTab();
    // Cycle through the active pane with wrap-around; nothing when the selected tab is not in it.
    void selectNextTab();
    void selectPreviousTab();
    // Pins or unpins and reorders the tab's pane pinned first; nothing when the flag is unchanged.
    void setTabPinned(const QUuid& id, bool pinned);
    // Opens `url` from a pinned tab, which keeps its folder: a new selected tab at the end of the pinned
    // tab's pane, which becomes active, in the view mode of a tab opened by a command (as the selected
    // tab at the call decides it). Nothing for an unpinned tab or one in no pane.
    void openLocationFromPinnedTab(const QString& url, const BrowserTab& sourceTab);

    // ----- Closing and reopening -----

    // Closes the tab unless it is pinned or the last of its pane or of the window. The pane selects the
    // tab it activated most recently (else the tab now at the closed one's position).
    void closeTab(const QUuid& id);
    // Closes every unpinned tab of the kept tab's pane but the kept one, and selects it.
    void closeOtherTabs(const QUuid& keeping);
    // The closed tabs, oldest first; at most closedTabCapacity (the oldest go first).
    const QList<ClosedBrowserTab>& closedTabs() const { return m_closedTabs; }
    bool canReopenClosedTab() const { return !m_closedTabs.isEmpty(); }
    // Reopens the newest closed tab whose folder still exists (older ones that vanished are dropped) at
    // the end of the active pane, selected; when the stack runs empty, changed() is sent. The newest
    // entry leaves the stack at once; the tab opens once the check of its folder is back (on the main
    // thread, while the tabs live), and a vanished one's check moves on to the next entry. Each reopen's
    // check runs at once: one held by a volume that does not answer holds no other. The tabs stand in the
    // order asked: one that opens after reopens asked later opened goes before their tabs, and the newest
    // of them stays selected.
    void reopenClosedTab();
    // Forgets every closed tab; announced by changed().
    void clearClosedTabs();
    // Replaces each closed tab's location by what `carry` makes of it (folders that moved); silent.
    void relocateClosedTabs(const std::function<QString(const QString& url)>& carry);

    // ----- Panes -----

    // The divider writes the fraction itself: bounded to 0.2–0.8 (not a number: 0.5), then saved.
    void setSplitFraction(double fraction);
    // Shows the second pane with a copy of the first pane's selected tab (the first pane stays active),
    // or only changes the axis when two panes are shown.
    void showTwoPanes(BrowserSplitAxis axis);
    // Joins the second pane's tabs into the first (pinned first) and shows one pane; closes no tab.
    void showSinglePane();
    // Makes a visible pane active and selects its selected tab.
    void activatePane(const BrowserPaneID& pane);
    // Activates the visible pane after the active one; false with one pane.
    bool activateOtherPane();
    // Selects a tab within a pane without changing the active pane.
    void selectTab(const QUuid& id, const BrowserPaneID& pane);
    // Selects a tab within a pane and makes the pane active.
    void activatePane(const BrowserPaneID& pane, const QUuid& selectingTab);
    // Reorders a tab within its pane, or moves it into the other pane before `before` (at the end when
    // none); false, changing nothing, for a pinned tab, an unknown tab or target, a pane that would
    // become empty, or an order that does not change.
    bool moveTab(const QUuid& id, const std::optional<QUuid>& before, const BrowserPaneID& destination);
    bool canMoveTabToOtherPane(const QUuid& id) const;
    // Moves the tab to the end of the other visible pane, selected there and active.
    bool moveTabToOtherPane(const QUuid& id);
    // Published only when the pane's flag changes; not saved.
    void setTabStripOverflow(bool overflowing, const BrowserPaneID& pane);

    // ----- Tabs between windows -----

    // The record a drag of the tab to another window carries; none for an unknown tab.
    std::optional<BrowserTabTransferState> transferState(const QUuid& ofTab) const;
    // Creates a tab from another window in the pane before `before` (at the end when none), selected, with
    // the pane active. Refused at once (false, nothing changed, `inserted` not called): a pinned tab, an
    // id this window has, a pane without a list, an unknown target, a folder that is not absolute.
    // Otherwise true, and whether the folder exists here is checked off the main thread; once it is back,
    // on the main thread and while the tabs live, the tab is created when the folder exists, the record
    // still fits (the same refusals) and `answerBy` has not passed (the sender stops waiting for an
    // answer then, and opens the tab elsewhere itself), and `inserted` is told whether it was.
    using InsertionAnswer = std::function<void(bool inserted)>;
    bool insertTransferredTab(const BrowserTabTransferState& state, const std::optional<QUuid>& before,
                              const BrowserPaneID& in, InsertionAnswer inserted = {},
                              QDeadlineTimer answerBy = QDeadlineTimer(QDeadlineTimer::Forever));
    // The same from the record as it arrives from another process: a record that does not decode is
    // refused whole; selected paths outside the tab's folder are dropped by the decoder.
    bool insertTransferredTab(const QByteArray& envelope, const std::optional<QUuid>& before,
                              const BrowserPaneID& in, InsertionAnswer inserted = {},
                              QDeadlineTimer answerBy = QDeadlineTimer(QDeadlineTimer::Forever));
    // Removes the tab after another window took it: its work stops, it is not remembered as closed; an
    // emptied second pane joins the window back into one pane. Refused for the window's last tab, an
    // unknown tab and a pinned one.
    bool detachTab(const QUuid& id);

Q_SIGNALS:
    void tabsChanged(const QList<std::shared_ptr<sorvandel::BrowserTab>>& tabs);
    void selectedTabIDChanged(const QUuid& selectedTabID);
    void paneLayoutChanged(const sorvandel::BrowserPaneLayout& paneLayout);
    void paneTabIDsChanged(const sorvandel::BrowserPaneTabIDs& paneTabIDs);
    void paneSelectedTabIDsChanged(const sorvandel::BrowserPaneSelectedTabIDs& paneSelectedTabIDs);
    void tabStripOverflowingPanesChanged(const sorvandel::BrowserPaneSet& panes);
    void changed();

private:
    void setPaneTabList(const BrowserPaneID& pane, QList<QUuid> ids);
    void setPaneSelectedTab(const BrowserPaneID& pane, const QUuid& id);

    // Selects the tab `step` (1 or -1) places from the selected one in the active pane, wrapping around.
    void selectTabBeside(qsizetype step);

    // Activation history: which tab a pane falls back to when its selected tab leaves.
    void recordTabActivation(const QUuid& id, const BrowserPaneID& pane);
    void forgetTabActivation(const QUuid& id, const BrowserPaneID& pane);
    std::optional<QUuid> mostRecentlyActivatedTab(const BrowserPaneID& pane, const QList<QUuid>& among) const;
    // The tab a pane selects when one of its tabs, at `position` of its list, leaves it: the most recently
    // activated of the `remaining` ones (never empty), else the one now in its place (else the new last).
    QUuid successor(const BrowserPaneID& pane, const QList<QUuid>& remaining, qsizetype position) const;

    // Closing.
    void rememberClosedTab(BrowserTab& tab);
    // Takes the newest entry off the stack for the reopen asked as `order`, and checks its folder: the tab
    // opens once it exists, else the reopen takes the next entry. With the stack empty, the reopen ends.
    void takeClosedTabFor(quint64 order);
    void openReopenedTab(quint64 order, const ClosedBrowserTab& entry);
    void endReopen(quint64 order);
    // Tabs between windows: what the record decides alone (refusals), and the insertion.
    bool acceptsTransferredTab(const BrowserTabTransferState& state, const std::optional<QUuid>& before,
                               const BrowserPaneID& in) const;
    void insertCheckedTransferredTab(const BrowserTabTransferState& state, const std::optional<QUuid>& before,
                                     const BrowserPaneID& in);
    static void stopWork(BrowserTab& tab);

    // Panes.
    static double boundedSplitFraction(double fraction);
    void finishMoveToOtherPane(const QUuid& id, const BrowserPaneID& source, const BrowserPaneID& destination,
                               const QList<QUuid>& remainder, qsizetype index);

    BrowserTabsHost& m_host;
    QList<TabPointer> m_tabs;
    QUuid m_selectedTabID;
    BrowserPaneLayout m_paneLayout = BrowserPaneLayout::single();
    BrowserPaneTabIDs m_paneTabIDs;
    BrowserPaneSelectedTabIDs m_paneSelectedTabIDs;
    BrowserPaneSet m_tabStripOverflowingPanes;
    BrowserPaneMap<QList<QUuid>> m_paneTabActivationHistory;
    QList<ClosedBrowserTab> m_closedTabs;
    // Reopens are numbered in the order asked; those whose check has not answered yet, and the tabs
    // opened by reopens while one asked before them still waits, by the reopen's number.
    quint64 m_reopenOrder = 0;
    std::set<quint64> m_reopensChecking;
    std::map<quint64, QUuid> m_reopenedEarly;
};

} // namespace sorvandel
