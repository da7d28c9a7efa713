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
        for (const QString& name : names)
            id[name] = ws.addTab(u"/f/"_s + name, BrowserViewMode::list, false);
    }
    QList<QUuid> ids(const QStringList& names) const { return namedTabIDs(id, names); }
    QList<QUuid> paneList(const BrowserPaneID& pane) const { return paneListOf(ws.paneTabIDs(), pane); }
    QUuid paneSelection(const BrowserPaneID& pane) const {
        return ws.paneSelectedTabIDs().contains(pane) ? ws.paneSelectedTabIDs().at(pane) : QUuid{};
    }
    int writes() const { return harness.sessionDefaults.writeCount(); }

    WorkspaceHarness harness;
    BrowserWorkspaceModel& ws;
    QHash<QString, QUuid> id{{u"A"_s, ws.selectedTabID()}};
};

TEST_F(WorkspaceStructureTest, NewTabsAreAppendedToTheActivePaneAndSelectedOnRequest) {
    EXPECT_EQ(ws.tabs().size(), 1);
    EXPECT_EQ(paneList(primary), ids({u"A"_s}));
    const int before = writes();
    open({u"B"_s, u"C"_s});
    EXPECT_EQ(paneList(primary), ids({u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(ws.selectedTabID(), id[u"A"_s]); // not selected, but saved
    EXPECT_GT(writes(), before);

    const QUuid d = ws.addTab(std::nullopt, BrowserViewMode::icons, true);
    EXPECT_EQ(ws.selectedTabID(), d);
    EXPECT_EQ(paneSelection(primary), d);
    EXPECT_EQ(ws.tab(d)->browser().currentURL(), u"/home/user"_s); // the selected tab's folder
    EXPECT_EQ(ws.tab(d)->viewMode(), BrowserViewMode::icons);
    EXPECT_EQ(harness.quickLook.size(), 1);
}

TEST_F(WorkspaceStructureTest, SelectingByIdPositionAndCycling) {
    open({u"B"_s, u"C"_s});
    struct Step {
        std::function<void()> action;
        QString selected;
    };
    const std::vector<Step> steps = {
        {[&] { ws.selectTab(id[u"C"_s]); }, u"C"_s},
        {[&] { ws.selectNextTab(); }, u"A"_s}, // wraps from the last to the first
        {[&] { ws.selectPreviousTab(); }, u"C"_s},
        {[&] { ws.selectTab(qsizetype(1)); }, u"B"_s},
        {[&] { ws.selectTab(qsizetype(8)); }, u"B"_s},
        {[&] { ws.selectTab(qsizetype(-1)); }, u"B"_s},
        {[&] { ws.selectTab(QUuid::createUuid()); }, u"B"_s},
        {[&] { ws.selectLastTab(); }, u"C"_s},
    };
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(ws.selectedTabID(), id[step.selected]);
        EXPECT_EQ(paneSelection(primary), id[step.selected]);
    }

    // Selecting the selected tab again changes and saves nothing.
    QSignalSpy spy(&ws, &BrowserWorkspaceModel::selectedTabIDChanged);
    const int before = writes();
    const qsizetype previews = harness.quickLook.size();
    ws.selectTab(id[u"C"_s]);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(harness.quickLook.size(), previews);
}

TEST_F(WorkspaceStructureTest, NewTabsTakeTheSortOfTheSelectedTabUnlessItIsPinned) {
    harness.preferences.setFileSortOption(FileSortOption::fileSize);
    harness.preferences.setSortsAscending(false);
    ws.selectedTab()->setSortOption(FileSortOption::kind);
    // A folder with no remembered settings, which would take precedence.
    const QUuid b = ws.addTab(u"/f/b"_s, BrowserViewMode::list, true);
    EXPECT_EQ(ws.tab(b)->sortOption(), FileSortOption::kind);
    EXPECT_TRUE(ws.tab(b)->sortsAscending());

    ws.setTabPinned(b, true);
    const QUuid copy = ws.duplicateSelectedTab();
    EXPECT_EQ(ws.tab(copy)->sortOption(), FileSortOption::fileSize);
    EXPECT_FALSE(ws.tab(copy)->sortsAscending());
    EXPECT_FALSE(ws.tab(copy)->isPinned());
    EXPECT_EQ(paneList(primary).last(), copy);
}

TEST_F(WorkspaceStructureTest, PinnedTabsStayInFront) {
    open({u"P1"_s, u"B"_s, u"P2"_s});
    ws.setTabPinned(id[u"P1"_s], true);
    ws.setTabPinned(id[u"P2"_s], true);
    EXPECT_EQ(paneList(primary), ids({u"P1"_s, u"P2"_s, u"A"_s, u"B"_s}));
    ws.setTabPinned(id[u"P1"_s], false); // to the front of the unpinned group
    EXPECT_EQ(paneList(primary), ids({u"P2"_s, u"P1"_s, u"A"_s, u"B"_s}));

    const int before = writes();
    ws.setTabPinned(id[u"P2"_s], true);
    EXPECT_EQ(writes(), before);

    ws.selectTab(id[u"P2"_s]);
    EXPECT_FALSE(ws.canCloseSelectedTab());
    ws.selectTab(id[u"B"_s]);
    EXPECT_TRUE(ws.canCloseSelectedTab());
}

TEST_F(WorkspaceStructureTest, SelectedPathsAreOrderedByTheLocalizedStandardComparison) {
    harness.completeListings();
    ws.selectedTab()->setSelectedURLs({u"/home/user/file10"_s, u"/home/user/File3"_s, u"/home/user/file2"_s});
    EXPECT_EQ(ws.selectedURLList(),
              (QStringList{u"/home/user/file2"_s, u"/home/user/File3"_s, u"/home/user/file10"_s}));
    // Only the selected items the tab shows, in the order shown.
    EXPECT_TRUE(ws.selectedItems().isEmpty());
    EXPECT_EQ(harness.quickLook.last(), ws.selectedURLList());
}

TEST_F(WorkspaceStructureTest, TabsOfAPaneFallBackToAllTabsOrTheSelectedOne) {
    open({u"B"_s});
    const auto idsOf = [](const QList<BrowserWorkspaceModel::TabPointer>& tabs) {
        QList<QUuid> list;
        for (const auto& tab : tabs)
            list.append(tab->id());
        return list;
    };
    EXPECT_EQ(idsOf(ws.tabs(secondary)), ids({u"A"_s, u"B"_s})); // no list: every tab
    EXPECT_EQ(idsOf(ws.tabs(primary)), ids({u"A"_s, u"B"_s}));
}

TEST_F(WorkspaceStructureTest, ClosingSelectsTheMostRecentlyActivatedTabElseTheOneInItsPlace) {
    open({u"B"_s, u"C"_s, u"D"_s});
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
        WorkspaceHarness fresh;
        BrowserWorkspaceModel& w = fresh.make();
        QHash<QString, QUuid> t{{u"A"_s, w.selectedTabID()}};
        for (const QString& name : {u"B"_s, u"C"_s, u"D"_s})
            t[name] = w.addTab(u"/f/"_s + name, BrowserViewMode::list, false);
        for (const QString& name : c.activations)
            w.selectTab(t[name]);
        w.closeTab(t[c.closed]);
        EXPECT_FALSE(w.tab(t[c.closed]));
        EXPECT_EQ(w.paneSelectedTabIDs().at(primary), t[c.paneSelection]);
        EXPECT_EQ(w.selectedTabID(), t[c.windowSelection]);
    }
}

TEST_F(WorkspaceStructureTest, RefusedClosesChangeAndSaveNothing) {
    open({u"P"_s});
    ws.setTabPinned(id[u"P"_s], true);
    ws.showTwoPanes(BrowserSplitAxis::horizontal);
    const QUuid copy = paneList(secondary).first();
    const int before = writes();
    const qsizetype count = ws.tabs().size();
    ws.closeTab(copy);       // the only tab of its pane
    ws.closeTab(id[u"P"_s]); // pinned
    ws.closeTab(QUuid::createUuid());
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(ws.tabs().size(), count);
    EXPECT_TRUE(ws.closedTabs().isEmpty());
    ws.closeOtherTabs(id[u"P"_s]); // A is unpinned and closes
    EXPECT_EQ(ws.tabs().size(), count - 1);
    const int afterOthers = writes();
    EXPECT_GT(afterOthers, before);
    ws.closeOtherTabs(id[u"P"_s]); // nothing left to close
    EXPECT_EQ(writes(), afterOthers);
    EXPECT_EQ(paneList(secondary), QList<QUuid>{copy}); // the other pane is untouched
}

TEST_F(WorkspaceStructureTest, CloseOtherTabsKeepsPinnedTabsAndTheOtherPane) {
    open({u"K1"_s, u"K2"_s, u"B"_s, u"C"_s});
    ws.setTabPinned(id[u"K1"_s], true);
    ws.setTabPinned(id[u"K2"_s], true);
    ws.showTwoPanes(BrowserSplitAxis::vertical);
    const QList<QUuid> other = paneList(secondary);
    ws.closeOtherTabs(id[u"B"_s]);
    EXPECT_EQ(paneList(primary), ids({u"K1"_s, u"K2"_s, u"B"_s}));
    EXPECT_EQ(paneSelection(primary), id[u"B"_s]);
    EXPECT_EQ(ws.selectedTabID(), id[u"B"_s]);
    EXPECT_EQ(paneList(secondary), other);
    // Remembered in tab-list order: A, then C.
    ASSERT_EQ(ws.closedTabs().size(), 2);
    EXPECT_EQ(ws.closedTabs().at(0).url, u"/home/user"_s);
    EXPECT_EQ(ws.closedTabs().at(1).url, u"/f/C"_s);
}

TEST_F(WorkspaceStructureTest, ClosingStopsLoadingMonitoringAndSearchAtOnce) {
    QStringList names;
    for (int i = 0; i < 5; ++i)
        names.append(u"T%1"_s.arg(i));
    open(names);
    harness.completeListings();
    const auto monitoring = [](const QList<std::shared_ptr<BrowserTab>>& tabs) {
        return std::count_if(tabs.begin(), tabs.end(),
                             [](const auto& tab) { return tab->browser().monitoredURL().has_value(); });
    };
    QList<std::shared_ptr<BrowserTab>> everyTab = ws.tabs(); // kept alive, as a coroutine might
    EXPECT_EQ(monitoring(everyTab), 6);

    const std::shared_ptr<BrowserTab> closed = ws.tab(id[u"T1"_s]);
    closed->browser().performNavigation(u"/f/T1"_s, NavigationTransition::reload);
    ASSERT_TRUE(closed->browser().isLoading());
    const int generation = closed->searchGeneration();
    ws.closeTab(closed->id());
    EXPECT_FALSE(closed->browser().isLoading());
    EXPECT_GT(closed->searchGeneration(), generation);
    EXPECT_EQ(monitoring(everyTab), 5);

    ws.closeOtherTabs(id[u"T3"_s]);
    EXPECT_EQ(monitoring(everyTab), 1);
    EXPECT_EQ(monitoring(ws.tabs()), 1);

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
        harness.existing.insert(u"/f/"_s + name);
        ws.closeTab(id[name]);
    }
    ASSERT_EQ(ws.closedTabs().size(), 20); // T0 was pushed out
    harness.existing.remove(u"/f/T20"_s);  // deleted meanwhile: skipped for good

    ws.showTwoPanes(BrowserSplitAxis::horizontal);
    ws.activatePane(secondary);
    const std::optional<QUuid> reopened = ws.reopenClosedTab();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(ws.tab(*reopened)->browser().currentURL(), u"/f/T19"_s);
    EXPECT_EQ(paneList(secondary).last(), *reopened); // the active pane, whatever it was closed from
    EXPECT_EQ(ws.selectedTabID(), *reopened);
    EXPECT_EQ(ws.closedTabs().size(), 18);

    int reopenedCount = 1;
    while (ws.reopenClosedTab())
        ++reopenedCount;
    EXPECT_EQ(reopenedCount, 19);
    QSignalSpy changed(&ws, &BrowserWorkspaceModel::changed);
    EXPECT_FALSE(ws.reopenClosedTab());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(WorkspaceStructureTest, SplittingCopiesTheFirstPanesSelectedTab) {
    ws.selectedTab()->setViewMode(BrowserViewMode::columns);
    ws.selectedTab()->setSearchText(u"x"_s);
    ws.setTabPinned(id[u"A"_s], true);
    ws.showTwoPanes(BrowserSplitAxis::horizontal);
    ASSERT_EQ(paneList(secondary).size(), 1);
    const auto copy = ws.tab(paneList(secondary).first());
    EXPECT_EQ(copy->browser().currentURL(), u"/home/user"_s);
    EXPECT_EQ(copy->viewMode(), BrowserViewMode::columns);
    EXPECT_FALSE(copy->isPinned());
    EXPECT_TRUE(copy->searchText().isEmpty());
    EXPECT_EQ(paneList(primary), ids({u"A"_s}));
    EXPECT_EQ(ws.paneLayout().activePaneID, primary);
    EXPECT_EQ(ws.selectedTabID(), id[u"A"_s]);
    EXPECT_EQ(ws.paneLayout().visiblePanes, (QList<BrowserPaneID>{primary, secondary}));

    // With two panes, only the axis changes.
    ws.showTwoPanes(BrowserSplitAxis::vertical);
    EXPECT_EQ(ws.tabs().size(), 2);
    EXPECT_EQ(ws.paneLayout().splitAxis, BrowserSplitAxis::vertical);

    // The divider is bounded; joining keeps axis and fraction for the next split.
    ws.setSplitFraction(0.1);
    EXPECT_DOUBLE_EQ(ws.paneLayout().splitFraction, 0.2);
    ws.setSplitFraction(0.95);
    EXPECT_DOUBLE_EQ(ws.paneLayout().splitFraction, 0.8);
    ws.setSplitFraction(0.3);
    ws.showSinglePane();
    EXPECT_EQ(ws.tabs().size(), 2);
    ws.showTwoPanes(BrowserSplitAxis::vertical);
    EXPECT_DOUBLE_EQ(ws.paneLayout().splitFraction, 0.3);
    EXPECT_EQ(ws.paneLayout().splitAxis, BrowserSplitAxis::vertical);
}

TEST_F(WorkspaceStructureTest, JoiningPutsPinnedTabsOfBothPanesFirst) {
    open({u"B"_s});
    ws.showTwoPanes(BrowserSplitAxis::horizontal);
    id[u"P"_s] = paneList(secondary).first();
    ws.activatePane(secondary);
    id[u"C"_s] = ws.addTab(u"/f/C"_s, BrowserViewMode::list, true);
    ws.setTabPinned(id[u"P"_s], true);
    EXPECT_EQ(paneList(secondary), ids({u"P"_s, u"C"_s}));
    ws.showSinglePane();
    EXPECT_EQ(paneList(primary), ids({u"P"_s, u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_FALSE(ws.paneTabIDs().contains(secondary));
    EXPECT_EQ(ws.paneLayout().activePaneID, primary);
    EXPECT_EQ(ws.selectedTabID(), id[u"A"_s]);
    EXPECT_EQ(ws.paneSelectedTabIDs(), (BrowserPaneSelectedTabIDs{{primary, id[u"A"_s]}}));
}

TEST_F(WorkspaceStructureTest, ActivatingPanesAndSelectingWithinThem) {
    EXPECT_FALSE(ws.activateOtherPane());
    ws.showTwoPanes(BrowserSplitAxis::horizontal);
    const QUuid copy = paneList(secondary).first();
    EXPECT_TRUE(ws.activateOtherPane());
    EXPECT_EQ(ws.paneLayout().activePaneID, secondary);
    EXPECT_EQ(ws.selectedTabID(), copy);
    EXPECT_TRUE(ws.activateOtherPane());
    EXPECT_EQ(ws.paneLayout().activePaneID, primary);
    EXPECT_EQ(ws.selectedTabID(), id[u"A"_s]);

    // Selecting in the inactive pane changes what it shows, not the window's selected tab.
    ws.activatePane(secondary);
    const QUuid second = ws.addTab(u"/f/S"_s, BrowserViewMode::list, false);
    ws.activatePane(primary);
    ws.selectTab(second, secondary);
    EXPECT_EQ(paneSelection(secondary), second);
    EXPECT_EQ(ws.selectedTabID(), id[u"A"_s]);
    ws.selectTab(id[u"A"_s], secondary); // not in that pane: nothing
    EXPECT_EQ(paneSelection(secondary), second);

    ws.activatePane(secondary, copy);
    EXPECT_EQ(ws.paneLayout().activePaneID, secondary);
    EXPECT_EQ(ws.selectedTabID(), copy);
}

TEST_F(WorkspaceStructureTest, MovingTabsWithinAPaneAndToTheOtherAndBack) {
    open({u"P"_s, u"B"_s});
    ws.setTabPinned(id[u"P"_s], true);
    ASSERT_EQ(paneList(primary), ids({u"P"_s, u"A"_s, u"B"_s}));
    EXPECT_FALSE(ws.canMoveTabToOtherPane(id[u"B"_s])); // one pane

    EXPECT_TRUE(ws.moveTab(id[u"B"_s], id[u"P"_s], primary));
    EXPECT_EQ(paneList(primary), ids({u"P"_s, u"B"_s, u"A"_s}));
    const int before = writes();
    EXPECT_FALSE(ws.moveTab(id[u"B"_s], id[u"P"_s], primary));     // the order stays
    EXPECT_FALSE(ws.moveTab(id[u"P"_s], std::nullopt, primary));   // pinned
    EXPECT_FALSE(ws.moveTab(id[u"B"_s], id[u"B"_s], primary));     // before itself
    EXPECT_FALSE(ws.moveTab(id[u"B"_s], std::nullopt, secondary)); // no such pane
    EXPECT_EQ(writes(), before);

    ws.showTwoPanes(BrowserSplitAxis::horizontal);
    const QUuid copy = paneList(secondary).first();
    EXPECT_FALSE(ws.moveTabToOtherPane(copy)); // the only tab of its pane
    EXPECT_FALSE(ws.moveTab(copy, std::nullopt, primary));
    EXPECT_FALSE(ws.moveTab(id[u"A"_s], id[u"B"_s], secondary)); // target not in the destination

    // The selected, last tab goes over: the source selects its new last tab.
    ws.selectTab(id[u"A"_s]);
    ASSERT_EQ(paneList(primary).last(), id[u"A"_s]);
    EXPECT_TRUE(ws.moveTabToOtherPane(id[u"A"_s]));
    EXPECT_EQ(paneList(primary), ids({u"P"_s, u"B"_s}));
    EXPECT_EQ(paneList(secondary), (QList<QUuid>{copy, id[u"A"_s]}));
    EXPECT_EQ(paneSelection(primary), id[u"B"_s]);
    EXPECT_EQ(paneSelection(secondary), id[u"A"_s]);
    EXPECT_EQ(ws.paneLayout().activePaneID, secondary);
    EXPECT_EQ(ws.selectedTabID(), id[u"A"_s]);

    // And back by dragging, before B.
    EXPECT_TRUE(ws.moveTab(id[u"A"_s], id[u"B"_s], primary));
    EXPECT_EQ(paneList(primary), ids({u"P"_s, u"A"_s, u"B"_s}));
    EXPECT_EQ(paneList(secondary), QList<QUuid>{copy});
    EXPECT_EQ(paneSelection(secondary), copy);
    EXPECT_EQ(ws.paneLayout().activePaneID, primary);
    EXPECT_EQ(ws.selectedTabID(), id[u"A"_s]);
}

TEST_F(WorkspaceStructureTest, TabStripOverflowIsPublishedOnlyOnChange) {
    QSignalSpy spy(&ws, &BrowserWorkspaceModel::tabStripOverflowingPanesChanged);
    ws.setTabStripOverflow(true, secondary);
    ws.setTabStripOverflow(true, secondary);
    ws.setTabStripOverflow(true, primary);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(ws.tabStripOverflowingPanes(), (BrowserPaneSet{primary, secondary}));
    EXPECT_EQ(ws.tabStripOverflowingPanes().begin()->rawValue, u"primary"_s);
    ws.setTabStripOverflow(false, primary);
    EXPECT_EQ(ws.tabStripOverflowingPanes(), BrowserPaneSet{secondary});
}

TEST_F(WorkspaceStructureTest, RequestsToTheWindowOnlyIncrease) {
    QSignalSpy rename(&ws, &BrowserWorkspaceModel::renameRequestChanged);
    ws.requestRename(); // nothing selected
    ws.selectedTab()->setSelectedURLs({u"/home/user/a"_s, u"/home/user/b"_s});
    ws.requestRename(); // two selected
    EXPECT_EQ(rename.count(), 0);
    ws.selectedTab()->setSelectedURLs({u"/home/user/a"_s});
    ws.requestRename();
    EXPECT_EQ(ws.renameRequest(), 1);

    ws.showTwoPanes(BrowserSplitAxis::horizontal);
    ws.activatePane(secondary);
    ws.requestSearchFocus(BrowserSearchScope::subfolders);
    ws.requestSearchFocus(BrowserSearchScope::subfolders);
    EXPECT_EQ(ws.searchFocusRequest(), (BrowserPaneSearchFocusRequest{2, secondary}));
    EXPECT_EQ(ws.selectedTab()->searchScope(), BrowserSearchScope::subfolders);

    ws.requestPathFocus();
    ws.requestNewFolder();
    ws.requestNewFolder();
    ws.requestNewFile();
    EXPECT_EQ(ws.pathFocusRequest(), 1);
    EXPECT_EQ(ws.newFolderRequest(), 2);
    EXPECT_EQ(ws.newFileRequest(), 1);

    const int before = writes();
    DetailedSearchCriteria criteria;
    criteria.kind = DetailedSearchKind::folder;
    ws.setDetailedSearchCriteria(criteria, QUuid::createUuid());
    EXPECT_EQ(writes(), before);
    ws.setDetailedSearchCriteria(criteria, id[u"A"_s]);
    EXPECT_EQ(ws.tab(id[u"A"_s])->detailedSearchCriteria(), criteria);
    EXPECT_GT(writes(), before);
}

TEST_F(WorkspaceStructureTest, ResettingViewModesUsesTheNewTabSetting) {
    open({u"B"_s, u"C"_s});
    ws.tab(id[u"B"_s])->setViewMode(BrowserViewMode::icons);
    ws.tab(id[u"C"_s])->setViewMode(BrowserViewMode::columns);
    harness.folderSettings.setViewMode(BrowserViewMode::columns, u"/elsewhere"_s);
    ws.resetAllDirectoryViewModes();
    for (const auto& tab : ws.tabs())
        EXPECT_EQ(tab->viewMode(), BrowserViewMode::list);
    EXPECT_FALSE(harness.folderSettings.settings(u"/elsewhere"_s));

    harness.preferences.setNewTabViewPreference(NewTabViewPreference::icons);
    ws.resetAllDirectoryViewModes();
    for (const auto& tab : ws.tabs())
        EXPECT_EQ(tab->viewMode(), BrowserViewMode::icons);

    ws.tab(id[u"B"_s])->setIconZoomScale(2.0);
    ws.resetAllIconZoomScales();
    for (const auto& tab : ws.tabs())
        EXPECT_EQ(tab->iconZoomScale(), 1.0);
}

TEST_F(WorkspaceStructureTest, TabChangesAreRelayedOncePerTurn) {
    QStringList names;
    for (int i = 1; i < 50; ++i)
        names.append(u"T%1"_s.arg(i));
    open(names);
    flushTurns();
    QSignalSpy changed(&ws, &BrowserWorkspaceModel::changed);
    const QList<std::shared_ptr<BrowserTab>> tabs = ws.tabs();
    ASSERT_EQ(tabs.size(), 50);
    for (int i = 0; i < 1000; ++i) {
        const auto& tab = tabs.at(i % tabs.size());
        if (i % 2 == 0)
            tab->setIconZoomScale(1.0 + i / 1000.0);
        else
            tab->browser().setAddressText(u"/f/%1"_s.arg(i));
    }
    EXPECT_EQ(changed.count(), 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(changed.count(), 1);
    flushTurns();
    EXPECT_EQ(changed.count(), 1);

    // A closed tab is no longer relayed.
    const std::shared_ptr<BrowserTab> closed = tabs.at(3);
    ws.closeTab(closed->id());
    flushTurns();
    changed.clear();
    closed->setIconZoomScale(3.0);
    flushTurns();
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
