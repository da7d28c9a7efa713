/*
 * Checks how a browser workspace keeps its tabs and panes: adding, selecting, pinning, closing,
 * reopening, splitting, joining and moving. A test starts from a harness-built workspace with one
 * tab, drives it through browserTabs() or the workspace itself, and reads back pane lists,
 * selections and layout. Saves are checked by comparing the session write count before and after a
 * step. Work that finishes later, such as folder checks, listings and relayed change signals, has
 * to be pushed along or waited for before its result is read.
 */
#include "WorkspaceTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

class WorkspaceStructureTest : public ::testing::Test {
protected:
    WorkspaceStructureTest()
        : ws(harness.make()) {}

    // Opens tabs at /f/<name> in the active pane without selecting them; the workspace's first tab is "A".
    void open(const QStringList& names) {
        // The returned ids are kept by name, which lets ids() turn a list of names into the order
        // expected of a pane. Opening the same name twice would make the second id replace the
        // first.
        for (const QString& name : names)
            id[name] = ws.browserTabs().addTab(u"/f/"_s + name, BrowserViewMode::list, false);
    }
    QList<QUuid> ids(const QStringList& names) const { return namedTabIDs(id, names); }
    QList<QUuid> paneList(const BrowserPaneID& pane) const {
        return paneListOf(ws.browserTabs().paneTabIDs(), pane);
    }
    // A pane without a recorded selection gives a null id, so at() is only reached for a key that
    // is present.
    QUuid paneSelection(const BrowserPaneID& pane) const {
        return ws.browserTabs().paneSelectedTabIDs().contains(pane)
                   ? ws.browserTabs().paneSelectedTabIDs().at(pane)
                   : QUuid{};
    }
    // Tests compare this count before and after a step instead of with a fixed number, so saves
    // made during setup do not matter.
    int writes() const { return harness.sessionDefaults.writeCount(); }

    // Declaration order matters here: ws is bound to what harness.make() returns, and id reads the
    // first tab from ws. Members are initialized in this order and destroyed in reverse.
    WorkspaceHarness harness;
    BrowserWorkspaceModel& ws;
    // The non-const operator[] adds a null id for an unknown name, so a misspelled name in a test
    // shows up as a null id and not as a lookup error.
    QHash<QString, QUuid> id{{u"A"_s, ws.browserTabs().selectedTabID()}};
};

TEST_F(WorkspaceStructureTest, NewTabsAreAppendedToTheActivePaneAndSelectedOnRequest) {
    EXPECT_EQ(ws.browserTabs().tabs().size(), 1);
    EXPECT_EQ(paneList(primary), ids({u"A"_s}));
    const int before = writes();
    open({u"B"_s, u"C"_s});
    EXPECT_EQ(paneList(primary), ids({u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(ws.browserTabs().selectedTabID(), id[u"A"_s]); // not selected, but saved
    EXPECT_GT(writes(), before);

    const QUuid d = ws.browserTabs().addTab(std::nullopt, BrowserViewMode::icons, true);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), d);
    EXPECT_EQ(paneSelection(primary), d);
    EXPECT_EQ(ws.browserTabs().tab(d)->browser().currentURL(), u"/home/user"_s); // the selected tab's folder
    EXPECT_EQ(ws.browserTabs().tab(d)->viewMode(), BrowserViewMode::icons);
    // Four tabs exist by now but only one entry is expected, so tabs added without being selected
    // must not each add a preview.
    EXPECT_EQ(harness.quickLook.size(), 1);
}

TEST_F(WorkspaceStructureTest, SelectingByIdPositionAndCycling) {
    open({u"B"_s, u"C"_s});
    // The steps form one sequence: each action starts from the selection the previous one left, so
    // they cannot be reordered or run alone.
    struct Step {
        std::function<void()> action;
        QString selected;
    };
    // The qsizetype casts choose the overload that takes a position instead of an id. Positions
    // count from zero, so 1 is B; 8, -1 and an unknown id match no tab and leave B selected.
    const std::vector<Step> steps = {
        {[&] { ws.browserTabs().selectTab(id[u"C"_s]); }, u"C"_s},
        {[&] { ws.browserTabs().selectNextTab(); }, u"A"_s}, // wraps from the last to the first
        {[&] { ws.browserTabs().selectPreviousTab(); }, u"C"_s},
        {[&] { ws.browserTabs().selectTab(qsizetype(1)); }, u"B"_s},
        {[&] { ws.browserTabs().selectTab(qsizetype(8)); }, u"B"_s},
        {[&] { ws.browserTabs().selectTab(qsizetype(-1)); }, u"B"_s},
        {[&] { ws.browserTabs().selectTab(QUuid::createUuid()); }, u"B"_s},
        {[&] { ws.browserTabs().selectLastTab(); }, u"C"_s},
    };
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(ws.browserTabs().selectedTabID(), id[step.selected]);
        // The primary pane is the active one throughout, so its own selection and the window's
        // selection have to agree after every step.
        EXPECT_EQ(paneSelection(primary), id[step.selected]);
    }

    // Selecting the selected tab again changes and saves nothing.
    QSignalSpy spy(&ws.browserTabs(), &BrowserTabs::selectedTabIDChanged);
    const int before = writes();
    // C is already selected by the last step above, so the call below is a true repeat. The
    // signal, the save count and the preview count are checked separately because each could
    // change without the others.
    const qsizetype previews = harness.quickLook.size();
    ws.browserTabs().selectTab(id[u"C"_s]);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(harness.quickLook.size(), previews);
}

TEST_F(WorkspaceStructureTest, NewTabsTakeTheSortOfTheSelectedTabUnlessItIsPinned) {
    // The preferences are set to size, descending, and differ from the tab's own sort in both
    // option and direction. That way each result below shows which source it came from.
    harness.preferences.setFileSortOption(FileSortOption::fileSize);
    harness.preferences.setSortsAscending(false);
    ws.browserTabs().selectedTab()->setSortOption(FileSortOption::kind);
    // A folder with no remembered settings, which would take precedence.
    const QUuid b = ws.browserTabs().addTab(u"/f/b"_s, BrowserViewMode::list, true);
    EXPECT_EQ(ws.browserTabs().tab(b)->sortOption(), FileSortOption::kind);
    // The direction comes from the selected tab as well: it is still ascending although the
    // preference now says descending.
    EXPECT_TRUE(ws.browserTabs().tab(b)->sortsAscending());

    // b was selected when it was added, so pinning it makes the selected tab a pinned one. The
    // duplicate then falls back to the preferences, and does not inherit the pin either.
    ws.browserTabs().setTabPinned(b, true);
    const QUuid copy = ws.browserTabs().duplicateSelectedTab();
    EXPECT_EQ(ws.browserTabs().tab(copy)->sortOption(), FileSortOption::fileSize);
    EXPECT_FALSE(ws.browserTabs().tab(copy)->sortsAscending());
    EXPECT_FALSE(ws.browserTabs().tab(copy)->isPinned());
    EXPECT_EQ(paneList(primary).last(), copy);
}

TEST_F(WorkspaceStructureTest, PinnedTabsStayInFront) {
    open({u"P1"_s, u"B"_s, u"P2"_s});
    // Pinning moves a tab behind those already pinned. From A P1 B P2, pinning P1 gives P1 A B P2,
    // and pinning P2 then gives P1 P2 A B.
    ws.browserTabs().setTabPinned(id[u"P1"_s], true);
    ws.browserTabs().setTabPinned(id[u"P2"_s], true);
    EXPECT_EQ(paneList(primary), ids({u"P1"_s, u"P2"_s, u"A"_s, u"B"_s}));
    ws.browserTabs().setTabPinned(id[u"P1"_s], false); // to the front of the unpinned group
    EXPECT_EQ(paneList(primary), ids({u"P2"_s, u"P1"_s, u"A"_s, u"B"_s}));

    // Pinning a tab that is already pinned is no change and must not cause a save.
    const int before = writes();
    ws.browserTabs().setTabPinned(id[u"P2"_s], true);
    EXPECT_EQ(writes(), before);

    ws.browserTabs().selectTab(id[u"P2"_s]);
    EXPECT_FALSE(ws.browserTabs().canCloseSelectedTab());
    ws.browserTabs().selectTab(id[u"B"_s]);
    EXPECT_TRUE(ws.browserTabs().canCloseSelectedTab());
}

TEST_F(WorkspaceStructureTest, SelectedPathsAreOrderedByTheLocalizedStandardComparison) {
    harness.completeListings();
    ws.browserTabs().selectedTab()->setSelectedURLs(
        {u"/home/user/file10"_s, u"/home/user/File3"_s, u"/home/user/file2"_s});
    // Digits compare as numbers and case does not decide, giving 2, 3, 10. A plain character
    // comparison would give File3, file10, file2.
    EXPECT_EQ(ws.selectedURLList(),
              (QStringList{u"/home/user/file2"_s, u"/home/user/File3"_s, u"/home/user/file10"_s}));
    // Only the selected items the tab shows, in the order shown.
    EXPECT_TRUE(ws.selectedItems().isEmpty());
    EXPECT_EQ(harness.quickLook.last(), ws.selectedURLList());
}

TEST_F(WorkspaceStructureTest, TabsOfAPaneFallBackToAllTabsOrTheSelectedOne) {
    open({u"B"_s});
    // Reduces tabs to their ids in the same order, so that the result can be compared directly
    // with ids().
    const auto idsOf = [](const QList<BrowserWorkspaceModel::TabPointer>& tabs) {
        QList<QUuid> list;
        for (const auto& tab : tabs)
            list.append(tab->id());
        return list;
    };
    EXPECT_EQ(idsOf(ws.browserTabs().tabs(secondary)), ids({u"A"_s, u"B"_s})); // no list: every tab
    EXPECT_EQ(idsOf(ws.browserTabs().tabs(primary)), ids({u"A"_s, u"B"_s}));
}

TEST_F(WorkspaceStructureTest, ClosingSelectsTheMostRecentlyActivatedTabElseTheOneInItsPlace) {
    open({u"B"_s, u"C"_s, u"D"_s});
    // The pane's selection and the window's are expected separately because they can differ. With
    // no history, closing C selects D, which moves into its place; closing D, the last tab, leaves
    // nothing in its place and selects C. In both cases the window stays on A. With B, D, C
    // activated, closing D leaves C, the most recent, selected.
    struct Case {
        QString name;
        QStringList activations; // before closing
        QString closed;
        QString paneSelection;   // after closing
        QString windowSelection; // after closing
    };
    // Each case starts from a fresh workspace with A B C D and no activation history.
    const std::vector<Case> cases = {
        {u"history"_s, {u"D"_s, u"C"_s}, u"C"_s, u"D"_s, u"D"_s},
        {u"no history, middle"_s, {}, u"C"_s, u"D"_s, u"A"_s},
        {u"no history, last"_s, {}, u"D"_s, u"C"_s, u"A"_s},
        {u"selected survives as most recent"_s, {u"B"_s, u"D"_s, u"C"_s}, u"D"_s, u"C"_s, u"C"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A new harness for each case keeps the activations of one case out of the history of the
        // next.
        WorkspaceHarness fresh;
        BrowserWorkspaceModel& w = fresh.make();
        QHash<QString, QUuid> t{{u"A"_s, w.browserTabs().selectedTabID()}};
        for (const QString& name : {u"B"_s, u"C"_s, u"D"_s})
            t[name] = w.browserTabs().addTab(u"/f/"_s + name, BrowserViewMode::list, false);
        for (const QString& name : c.activations)
            w.browserTabs().selectTab(t[name]);
        w.browserTabs().closeTab(t[c.closed]);
        // Looking up the id of a closed tab gives a null pointer, which is how the test sees that
        // the tab is gone.
        EXPECT_FALSE(w.browserTabs().tab(t[c.closed]));
        EXPECT_EQ(w.browserTabs().paneSelectedTabIDs().at(primary), t[c.paneSelection]);
        EXPECT_EQ(w.browserTabs().selectedTabID(), t[c.windowSelection]);
    }
}

TEST_F(WorkspaceStructureTest, RefusedClosesChangeAndSaveNothing) {
    open({u"P"_s});
    ws.browserTabs().setTabPinned(id[u"P"_s], true);
    ws.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    // Splitting puts a copy of the selected tab A into the second pane, where it is the only tab.
    // With P that makes three tabs in all.
    const QUuid copy = paneList(secondary).first();
    const int before = writes();
    const qsizetype count = ws.browserTabs().tabs().size();
    ws.browserTabs().closeTab(copy);       // the only tab of its pane
    ws.browserTabs().closeTab(id[u"P"_s]); // pinned
    ws.browserTabs().closeTab(QUuid::createUuid());
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(ws.browserTabs().tabs().size(), count);
    // A refused close must not be remembered either, or reopening would produce a second copy of a
    // tab that is still there.
    EXPECT_TRUE(ws.browserTabs().closedTabs().isEmpty());
    ws.browserTabs().closeOtherTabs(id[u"P"_s]); // A is unpinned and closes
    EXPECT_EQ(ws.browserTabs().tabs().size(), count - 1);
    const int afterOthers = writes();
    EXPECT_GT(afterOthers, before);
    ws.browserTabs().closeOtherTabs(id[u"P"_s]); // nothing left to close
    EXPECT_EQ(writes(), afterOthers);
    EXPECT_EQ(paneList(secondary), QList<QUuid>{copy}); // the other pane is untouched
}

TEST_F(WorkspaceStructureTest, CloseOtherTabsKeepsPinnedTabsAndTheOtherPane) {
    open({u"K1"_s, u"K2"_s, u"B"_s, u"C"_s});
    // After both pins the pane reads K1 K2 A B C, so closing the others of B has candidates on
    // both sides of it, and pinned tabs that have to be passed over.
    ws.browserTabs().setTabPinned(id[u"K1"_s], true);
    ws.browserTabs().setTabPinned(id[u"K2"_s], true);
    ws.browserTabs().showTwoPanes(BrowserSplitAxis::vertical);
    const QList<QUuid> other = paneList(secondary);
    ws.browserTabs().closeOtherTabs(id[u"B"_s]);
    EXPECT_EQ(paneList(primary), ids({u"K1"_s, u"K2"_s, u"B"_s}));
    // A was selected and is among the closed tabs, so the selection has to move to the tab that
    // was kept.
    EXPECT_EQ(paneSelection(primary), id[u"B"_s]);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), id[u"B"_s]);
    EXPECT_EQ(paneList(secondary), other);
    // Remembered in tab-list order: A, then C.
    ASSERT_EQ(ws.browserTabs().closedTabs().size(), 2);
    // The oldest closed tab stands first in the list. A is recognized by its folder, /home/user,
    // since it was not opened under /f.
    EXPECT_EQ(ws.browserTabs().closedTabs().at(0).url, u"/home/user"_s);
    EXPECT_EQ(ws.browserTabs().closedTabs().at(1).url, u"/f/C"_s);
}

TEST_F(WorkspaceStructureTest, ClosingStopsLoadingMonitoringAndSearchAtOnce) {
    QStringList names;
    for (int i = 0; i < 5; ++i)
        names.append(u"T%1"_s.arg(i));
    open(names);
    harness.completeListings();
    // Counts the tabs whose browser still watches a folder. It takes the list as an argument, so
    // it can look at tabs the workspace has already dropped.
    const auto monitoring = [](const QList<std::shared_ptr<BrowserTab>>& tabs) {
        return std::count_if(tabs.begin(), tabs.end(),
                             [](const auto& tab) { return tab->browser().monitoredURL().has_value(); });
    };
    QList<std::shared_ptr<BrowserTab>> everyTab = ws.browserTabs().tabs(); // kept alive, as a coroutine might
    // Five opened tabs plus the workspace's first one.
    EXPECT_EQ(monitoring(everyTab), 6);

    const std::shared_ptr<BrowserTab> closed = ws.browserTabs().tab(id[u"T1"_s]);
    // The reload stays pending until the harness completes listings, so the tab is closed in the
    // middle of loading.
    closed->browser().performNavigation(u"/f/T1"_s, NavigationTransition::reload);
    ASSERT_TRUE(closed->browser().isLoading());
    const int generation = closed->searchGeneration();
    ws.browserTabs().closeTab(closed->id());
    EXPECT_FALSE(closed->browser().isLoading());
    // Only a rise is required, not a step of exactly one.
    EXPECT_GT(closed->searchGeneration(), generation);
    EXPECT_EQ(monitoring(everyTab), 5);

    // T1 is already gone, so this closes A, T0, T2 and T4. Both counts below must be 1: the first
    // covers the closed tabs too, the second shows that the one still watching is an open tab.
    ws.browserTabs().closeOtherTabs(id[u"T3"_s]);
    EXPECT_EQ(monitoring(everyTab), 1);
    EXPECT_EQ(monitoring(ws.browserTabs().tabs()), 1);

    // A listing of a closed tab that arrives late changes nothing.
    harness.completeListings();
    EXPECT_EQ(monitoring(everyTab), 1);
    EXPECT_FALSE(closed->browser().isLoading());
}

TEST_F(WorkspaceStructureTest, ReopeningTakesTheNewestExistingFolderAndEndsWithChangeNotice) {
    QStringList names;
    for (int i = 0; i < 21; ++i)
        names.append(u"T%1"_s.arg(i));
    open(names);
    for (const QString& name : names) {
        // The folder has to be registered as existing, because reopening passes over closed tabs
        // whose folder is missing.
        harness.existing.insert(u"/f/"_s + name);
        ws.browserTabs().closeTab(id[name]);
    }
    // Twenty-one tabs were closed but only twenty are remembered, leaving T1 to T20 with T20 the
    // newest.
    ASSERT_EQ(ws.browserTabs().closedTabs().size(), 20); // T0 was pushed out
    harness.existing.remove(u"/f/T20"_s);                // deleted meanwhile: skipped for good

    // The tabs were closed from the first pane. Making the second one active shows that a reopened
    // tab does not go back to where it came from.
    ws.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    ws.browserTabs().activatePane(secondary);
    const qsizetype tabsBefore = ws.browserTabs().tabs().size();
    ws.browserTabs().reopenClosedTab();
    // The folder check runs in the background, so the new tab is not there when reopenClosedTab()
    // returns.
    ASSERT_TRUE(waitUntil([&] { return ws.browserTabs().tabs().size() == tabsBefore + 1; }));
    const QUuid reopened = ws.browserTabs().tabs().last()->id();
    EXPECT_EQ(ws.browserTabs().tab(reopened)->browser().currentURL(), u"/f/T19"_s);
    EXPECT_EQ(paneList(secondary).last(), reopened); // the active pane, whatever it was closed from
    EXPECT_EQ(ws.browserTabs().selectedTabID(), reopened);
    // One request used up two entries: T20 was dropped because its folder is gone, and T19 was
    // opened. T1 to T18 remain.
    EXPECT_EQ(ws.browserTabs().closedTabs().size(), 18);

    // Asked many times at once, the reopens check their folders side by side; the tabs stand in the pane
    // in the order asked: the newest closed tab first.
    for (int i = 0; i < 30; ++i)
        ws.browserTabs().reopenClosedTab();
    // Only 18 of the 30 requests find a tab to reopen; with T19 from before that makes 19 more
    // than tabsBefore.
    ASSERT_TRUE(waitUntil([&] { return ws.browserTabs().tabs().size() == tabsBefore + 19; }));
    // The surplus requests may still be running once the count is reached, so they are allowed to
    // finish before the order is read.
    settleBackgroundWork();
    const QList<QUuid> pane = paneList(secondary);
    QStringList order;
    // Starting behind T19 skips the pane's split copy and T19 itself, leaving only the tabs of
    // this batch.
    for (const QUuid& tab : pane.mid(pane.indexOf(reopened) + 1))
        order.append(ws.browserTabs().tab(tab)->browser().currentURL());
    EXPECT_EQ(order.size(), 18);
    EXPECT_EQ(order.first(), u"/f/T18"_s);
    EXPECT_EQ(order.last(), u"/f/T1"_s);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), pane.last());
    EXPECT_FALSE(ws.browserTabs().canReopenClosedTab());
    // With nothing left to reopen, a request still emits changed once, so a caller waiting for it
    // to end gets an answer.
    QSignalSpy changed(&ws, &BrowserWorkspaceModel::changed);
    ws.browserTabs().reopenClosedTab();
    settleBackgroundWork();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(WorkspaceStructureTest, SplittingCopiesTheFirstPanesSelectedTab) {
    // View mode, search text and pin are all set before the split, to show which of them the copy
    // takes: the view mode, but not the search or the pin.
    ws.browserTabs().selectedTab()->setViewMode(BrowserViewMode::columns);
    ws.browserTabs().selectedTab()->setSearchText(u"x"_s);
    ws.browserTabs().setTabPinned(id[u"A"_s], true);
    ws.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    ASSERT_EQ(paneList(secondary).size(), 1);
    const auto copy = ws.browserTabs().tab(paneList(secondary).first());
    EXPECT_EQ(copy->browser().currentURL(), u"/home/user"_s);
    EXPECT_EQ(copy->viewMode(), BrowserViewMode::columns);
    EXPECT_FALSE(copy->isPinned());
    EXPECT_TRUE(copy->searchText().isEmpty());
    EXPECT_EQ(paneList(primary), ids({u"A"_s}));
    EXPECT_EQ(ws.browserTabs().paneLayout().activePaneID, primary);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), id[u"A"_s]);
    EXPECT_EQ(ws.browserTabs().paneLayout().visiblePanes, (QList<BrowserPaneID>{primary, secondary}));

    // With two panes, only the axis changes.
    ws.browserTabs().showTwoPanes(BrowserSplitAxis::vertical);
    EXPECT_EQ(ws.browserTabs().tabs().size(), 2);
    EXPECT_EQ(ws.browserTabs().paneLayout().splitAxis, BrowserSplitAxis::vertical);

    // The divider is bounded; joining keeps axis and fraction for the next split.
    ws.browserTabs().setSplitFraction(0.1);
    // The fraction is clamped to the range 0.2 to 0.8 instead of being refused: 0.1 becomes 0.2
    // and 0.95 becomes 0.8.
    EXPECT_DOUBLE_EQ(ws.browserTabs().paneLayout().splitFraction, 0.2);
    ws.browserTabs().setSplitFraction(0.95);
    EXPECT_DOUBLE_EQ(ws.browserTabs().paneLayout().splitFraction, 0.8);
    ws.browserTabs().setSplitFraction(0.3);
    ws.browserTabs().showSinglePane();
    // Joining moves the second pane's tab over and closes nothing, so there are still two tabs.
    EXPECT_EQ(ws.browserTabs().tabs().size(), 2);
    ws.browserTabs().showTwoPanes(BrowserSplitAxis::vertical);
    EXPECT_DOUBLE_EQ(ws.browserTabs().paneLayout().splitFraction, 0.3);
    EXPECT_EQ(ws.browserTabs().paneLayout().splitAxis, BrowserSplitAxis::vertical);
}

TEST_F(WorkspaceStructureTest, JoiningPutsPinnedTabsOfBothPanesFirst) {
    open({u"B"_s});
    ws.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    // The split copy is named P because it is pinned below. Pinning it in the second pane puts a
    // pinned tab behind A and B, where a plain appending join would leave it.
    id[u"P"_s] = paneList(secondary).first();
    ws.browserTabs().activatePane(secondary);
    id[u"C"_s] = ws.browserTabs().addTab(u"/f/C"_s, BrowserViewMode::list, true);
    ws.browserTabs().setTabPinned(id[u"P"_s], true);
    EXPECT_EQ(paneList(secondary), ids({u"P"_s, u"C"_s}));
    ws.browserTabs().showSinglePane();
    EXPECT_EQ(paneList(primary), ids({u"P"_s, u"A"_s, u"B"_s, u"C"_s}));
    // The second pane's entry is removed altogether, not left behind as an empty list.
    EXPECT_FALSE(ws.browserTabs().paneTabIDs().contains(secondary));
    EXPECT_EQ(ws.browserTabs().paneLayout().activePaneID, primary);
    // The second pane was active with C selected, yet after joining the first pane's own selection
    // is the one that stays.
    EXPECT_EQ(ws.browserTabs().selectedTabID(), id[u"A"_s]);
    EXPECT_EQ(ws.browserTabs().paneSelectedTabIDs(), (BrowserPaneSelectedTabIDs{{primary, id[u"A"_s]}}));
}

TEST_F(WorkspaceStructureTest, ActivatingPanesAndSelectingWithinThem) {
    // With a single pane there is no other one to activate, and the result reports that.
    EXPECT_FALSE(ws.browserTabs().activateOtherPane());
    ws.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    const QUuid copy = paneList(secondary).first();
    EXPECT_TRUE(ws.browserTabs().activateOtherPane());
    EXPECT_EQ(ws.browserTabs().paneLayout().activePaneID, secondary);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), copy);
    EXPECT_TRUE(ws.browserTabs().activateOtherPane());
    EXPECT_EQ(ws.browserTabs().paneLayout().activePaneID, primary);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), id[u"A"_s]);

    // Selecting in the inactive pane changes what it shows, not the window's selected tab.
    ws.browserTabs().activatePane(secondary);
    // The tab lands in the second pane because that pane is active at this moment. It is not
    // selected, so the copy stays selected there until the call below.
    const QUuid second = ws.browserTabs().addTab(u"/f/S"_s, BrowserViewMode::list, false);
    ws.browserTabs().activatePane(primary);
    ws.browserTabs().selectTab(second, secondary);
    EXPECT_EQ(paneSelection(secondary), second);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), id[u"A"_s]);
    ws.browserTabs().selectTab(id[u"A"_s], secondary); // not in that pane: nothing
    EXPECT_EQ(paneSelection(secondary), second);

    // Naming a tab activates the pane and selects that tab in one call; without it the pane would
    // come back with S.
    ws.browserTabs().activatePane(secondary, copy);
    EXPECT_EQ(ws.browserTabs().paneLayout().activePaneID, secondary);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), copy);
}

TEST_F(WorkspaceStructureTest, MovingTabsWithinAPaneAndToTheOtherAndBack) {
    open({u"P"_s, u"B"_s});
    ws.browserTabs().setTabPinned(id[u"P"_s], true);
    ASSERT_EQ(paneList(primary), ids({u"P"_s, u"A"_s, u"B"_s}));
    EXPECT_FALSE(ws.browserTabs().canMoveTabToOtherPane(id[u"B"_s])); // one pane

    // The second argument is the tab to insert before. P is pinned, so B cannot go in front of it
    // and takes the first unpinned place instead.
    EXPECT_TRUE(ws.browserTabs().moveTab(id[u"B"_s], id[u"P"_s], primary));
    EXPECT_EQ(paneList(primary), ids({u"P"_s, u"B"_s, u"A"_s}));
    const int before = writes();
    // The request comes out at the place B already has, so it counts as no move and saves nothing.
    EXPECT_FALSE(ws.browserTabs().moveTab(id[u"B"_s], id[u"P"_s], primary));     // the order stays
    EXPECT_FALSE(ws.browserTabs().moveTab(id[u"P"_s], std::nullopt, primary));   // pinned
    EXPECT_FALSE(ws.browserTabs().moveTab(id[u"B"_s], id[u"B"_s], primary));     // before itself
    EXPECT_FALSE(ws.browserTabs().moveTab(id[u"B"_s], std::nullopt, secondary)); // no such pane
    EXPECT_EQ(writes(), before);

    ws.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    const QUuid copy = paneList(secondary).first();
    // A pane must keep at least one tab while split, so its only tab can leave neither by this
    // call nor by a direct move.
    EXPECT_FALSE(ws.browserTabs().moveTabToOtherPane(copy)); // the only tab of its pane
    EXPECT_FALSE(ws.browserTabs().moveTab(copy, std::nullopt, primary));
    EXPECT_FALSE(
        ws.browserTabs().moveTab(id[u"A"_s], id[u"B"_s], secondary)); // target not in the destination

    // The selected, last tab goes over: the source selects its new last tab.
    ws.browserTabs().selectTab(id[u"A"_s]);
    // The fallback tested next depends on A being last: when it leaves, no tab follows into its
    // place, so B is selected.
    ASSERT_EQ(paneList(primary).last(), id[u"A"_s]);
    EXPECT_TRUE(ws.browserTabs().moveTabToOtherPane(id[u"A"_s]));
    EXPECT_EQ(paneList(primary), ids({u"P"_s, u"B"_s}));
    EXPECT_EQ(paneList(secondary), (QList<QUuid>{copy, id[u"A"_s]}));
    EXPECT_EQ(paneSelection(primary), id[u"B"_s]);
    EXPECT_EQ(paneSelection(secondary), id[u"A"_s]);
    // The moved tab stays the window's selected one, so the pane it lands in becomes active.
    EXPECT_EQ(ws.browserTabs().paneLayout().activePaneID, secondary);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), id[u"A"_s]);

    // And back by dragging, before B.
    EXPECT_TRUE(ws.browserTabs().moveTab(id[u"A"_s], id[u"B"_s], primary));
    EXPECT_EQ(paneList(primary), ids({u"P"_s, u"A"_s, u"B"_s}));
    EXPECT_EQ(paneList(secondary), QList<QUuid>{copy});
    EXPECT_EQ(paneSelection(secondary), copy);
    EXPECT_EQ(ws.browserTabs().paneLayout().activePaneID, primary);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), id[u"A"_s]);
}

TEST_F(WorkspaceStructureTest, TabStripOverflowIsPublishedOnlyOnChange) {
    QSignalSpy spy(&ws.browserTabs(), &BrowserTabs::tabStripOverflowingPanesChanged);
    ws.browserTabs().setTabStripOverflow(true, secondary);
    ws.browserTabs().setTabStripOverflow(true, secondary);
    ws.browserTabs().setTabStripOverflow(true, primary);
    // Three calls but two changes, as the second repeats the first. The second pane's state is
    // kept even though the workspace is not split here.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(ws.browserTabs().tabStripOverflowingPanes(), (BrowserPaneSet{primary, secondary}));
    // The second pane was added first, yet the first pane leads the set, so its order is not the
    // order of insertion.
    EXPECT_EQ(ws.browserTabs().tabStripOverflowingPanes().begin()->rawValue, u"primary"_s);
    ws.browserTabs().setTabStripOverflow(false, primary);
    EXPECT_EQ(ws.browserTabs().tabStripOverflowingPanes(), BrowserPaneSet{secondary});
}

TEST_F(WorkspaceStructureTest, RequestsToTheWindowOnlyIncrease) {
    QSignalSpy rename(&ws, &BrowserWorkspaceModel::renameRequestChanged);
    // A rename needs exactly one selected path; with none or two the counter stays put and no
    // signal is sent.
    ws.requestRename(); // nothing selected
    ws.browserTabs().selectedTab()->setSelectedURLs({u"/home/user/a"_s, u"/home/user/b"_s});
    ws.requestRename(); // two selected
    EXPECT_EQ(rename.count(), 0);
    ws.browserTabs().selectedTab()->setSelectedURLs({u"/home/user/a"_s});
    ws.requestRename();
    EXPECT_EQ(ws.renameRequest(), 1);

    ws.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    ws.browserTabs().activatePane(secondary);
    ws.requestSearchFocus(BrowserSearchScope::subfolders);
    ws.requestSearchFocus(BrowserSearchScope::subfolders);
    // The request holds a counter and the pane it was made for. The counter makes a second
    // identical request differ from the first, and the pane is the one active when asked.
    EXPECT_EQ(ws.searchFocusRequest(), (BrowserPaneSearchFocusRequest{2, secondary}));
    // The scope is stored on the selected tab, here the copy in the second pane.
    EXPECT_EQ(ws.browserTabs().selectedTab()->searchScope(), BrowserSearchScope::subfolders);

    ws.requestPathFocus();
    ws.requestNewFolder();
    ws.requestNewFolder();
    ws.requestNewFile();
    // Each kind of request has its own counter, starting at zero, so asking for a folder does not
    // look like asking for a file.
    EXPECT_EQ(ws.pathFocusRequest(), 1);
    EXPECT_EQ(ws.newFolderRequest(), 2);
    EXPECT_EQ(ws.newFileRequest(), 1);

    const int before = writes();
    DetailedSearchCriteria criteria;
    criteria.kind = DetailedSearchKind::folder;
    // An id that belongs to no tab is ignored without a save.
    ws.setDetailedSearchCriteria(criteria, QUuid::createUuid());
    EXPECT_EQ(writes(), before);
    ws.setDetailedSearchCriteria(criteria, id[u"A"_s]);
    EXPECT_EQ(ws.browserTabs().tab(id[u"A"_s])->detailedSearchCriteria(), criteria);
    EXPECT_GT(writes(), before);
}

TEST_F(WorkspaceStructureTest, ResettingViewModesUsesTheNewTabSetting) {
    open({u"B"_s, u"C"_s});
    ws.browserTabs().tab(id[u"B"_s])->setViewMode(BrowserViewMode::icons);
    ws.browserTabs().tab(id[u"C"_s])->setViewMode(BrowserViewMode::columns);
    // A remembered setting for a folder that no tab shows, to prove that the reset also clears
    // stored settings and not just the open tabs.
    harness.folderSettings.setViewMode(BrowserViewMode::columns, u"/elsewhere"_s);
    ws.resetAllDirectoryViewModes();
    for (const auto& tab : ws.browserTabs().tabs())
        EXPECT_EQ(tab->viewMode(), BrowserViewMode::list);
    EXPECT_FALSE(harness.folderSettings.settings(u"/elsewhere"_s));

    // The preference is read again at each reset, so the same call now gives icons where it gave
    // list before.
    harness.preferences.setNewTabViewPreference(NewTabViewPreference::icons);
    ws.resetAllDirectoryViewModes();
    for (const auto& tab : ws.browserTabs().tabs())
        EXPECT_EQ(tab->viewMode(), BrowserViewMode::icons);

    ws.browserTabs().tab(id[u"B"_s])->setIconZoomScale(2.0);
    ws.resetAllIconZoomScales();
    for (const auto& tab : ws.browserTabs().tabs())
        EXPECT_EQ(tab->iconZoomScale(), 1.0);
}

TEST_F(WorkspaceStructureTest, TabChangesAreRelayedOncePerTurn) {
    QStringList names;
    for (int i = 1; i < 50; ++i)
        names.append(u"T%1"_s.arg(i));
    open(names);
    // Opening the tabs leaves notices of its own pending; they are delivered before the spy is
    // attached so that they are not counted.
    flushTurns();
    QSignalSpy changed(&ws, &BrowserWorkspaceModel::changed);
    const QList<std::shared_ptr<BrowserTab>> tabs = ws.browserTabs().tabs();
    ASSERT_EQ(tabs.size(), 50);
    // There are 50 tabs, an even number, so a tab gets the same kind of change on every round:
    // even positions a new zoom, odd ones a new address. This covers changes from the tab itself
    // and from its browser.
    for (int i = 0; i < 1000; ++i) {
        const auto& tab = tabs.at(i % tabs.size());
        if (i % 2 == 0)
            tab->setIconZoomScale(1.0 + i / 1000.0);
        else
            tab->browser().setAddressText(u"/f/%1"_s.arg(i));
    }
    // Nothing may be sent while the changes are being made. The relay is a posted event, and
    // delivering it once has to cover all 1000 changes.
    EXPECT_EQ(changed.count(), 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(changed.count(), 1);
    // Another turn shows that no second notice was queued behind the first.
    flushTurns();
    EXPECT_EQ(changed.count(), 1);

    // A closed tab is no longer relayed.
    const std::shared_ptr<BrowserTab> closed = tabs.at(3);
    ws.browserTabs().closeTab(closed->id());
    // Closing causes a notice of its own, which has to be delivered before the spy is cleared or
    // it would be mistaken for the closed tab's.
    flushTurns();
    changed.clear();
    closed->setIconZoomScale(3.0);
    flushTurns();
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
