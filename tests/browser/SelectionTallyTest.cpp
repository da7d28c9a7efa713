#include "WorkspaceTestSupport.h"

#include "browser/BrowserTab.h"
#include "browser/SelectionTally.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

FileItem fileItem(const QString& name, qint64 size) {
    FileItem made = itemIn(u"/d"_s, name);
    made.fileSize = size;
    return made;
}

FileItem folderItem(const QString& name) {
    FileItem made = itemIn(u"/d"_s, name);
    made.isDirectory = true;
    made.navigationURL = made.url;
    return made;
}

SelectionTotals counted(const QList<FileItem>& items, const QSet<QString>& selection) {
    SelectionTally tally;
    tally.recount(items, selection);
    return tally.totals();
}

} // namespace

// Following a patch comes to what counting the patched list anew comes to: removed, inserted and changed
// items, selected or not.
TEST(SelectionTally, FollowingAPatchComesToCountingAnew) {
    const QList<FileItem> before = {fileItem(u"a"_s, 10), fileItem(u"b"_s, 20), folderItem(u"c"_s),
                                    fileItem(u"d"_s, 40), fileItem(u"e"_s, 50)};
    const QSet<QString> selection = {u"/d/a"_s, u"/d/c"_s, u"/d/d"_s, u"/d/f"_s, u"/d/g"_s};
    struct Case {
        const char* name;
        FileItemPatch patch;
        QList<FileItem> after;
    };
    FileItemPatch mixed;
    mixed.removed = {fileItem(u"a"_s, 10), fileItem(u"b"_s, 20)};
    mixed.updated = {{fileItem(u"d"_s, 40), fileItem(u"d"_s, 400)},
                     {fileItem(u"e"_s, 50), fileItem(u"e"_s, 5)}};
    mixed.inserted = {fileItem(u"f"_s, 60), folderItem(u"g"_s), fileItem(u"h"_s, 80)};
    FileItemPatch folderGone;
    folderGone.removed = {folderItem(u"c"_s)};
    const std::vector<Case> cases{
        {"removed, changed and new items",
         mixed,
         {folderItem(u"c"_s), fileItem(u"d"_s, 400), fileItem(u"e"_s, 5), fileItem(u"f"_s, 60),
          folderItem(u"g"_s), fileItem(u"h"_s, 80)}},
        {"the one selected folder removed",
         folderGone,
         {fileItem(u"a"_s, 10), fileItem(u"b"_s, 20), fileItem(u"d"_s, 40), fileItem(u"e"_s, 50)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionTally tally;
        tally.recount(before, selection);
        tally.follow(c.patch);
        EXPECT_EQ(tally.totals(), counted(c.after, selection));
        EXPECT_EQ(tally.recounts(), 1);
    }
    const SelectionTotals mixedAfter = counted(cases[0].after, selection);
    EXPECT_EQ(mixedAfter.shown, 4);
    EXPECT_EQ(mixedAfter.navigable, 2);
    EXPECT_EQ(mixedAfter.files, 2);
    EXPECT_EQ(mixedAfter.fileBytes, 460);
}

// A selection that only lost paths loses what their items added, listed or not; one that holds another
// path is refused and leaves the totals as they were.
TEST(SelectionTally, NarrowingComesToCountingAnewAndRefusesOtherPaths) {
    const QList<FileItem> items = {fileItem(u"a"_s, 10), folderItem(u"c"_s), fileItem(u"d"_s, 40)};
    SelectionTally tally;
    tally.recount(items, {u"/d/a"_s, u"/d/c"_s, u"/d/d"_s, u"/d/gone"_s});
    EXPECT_FALSE(tally.narrow({u"/d/a"_s, u"/d/other"_s}));
    EXPECT_EQ(tally.totals(), counted(items, {u"/d/a"_s, u"/d/c"_s, u"/d/d"_s}));
    ASSERT_TRUE(tally.narrow({u"/d/c"_s, u"/d/d"_s}));
    EXPECT_EQ(tally.totals(), counted(items, {u"/d/c"_s, u"/d/d"_s}));
    ASSERT_TRUE(tally.narrow({}));
    EXPECT_EQ(tally.totals(), SelectionTotals{});
    EXPECT_EQ(tally.recounts(), 1);
}

// A tab's selection totals, which the workspace's summary and the status bar read: read again with nothing
// changed, after its listing was patched, or after the selection lost paths, they are not counted anew;
// another selection or a search is.
TEST(SelectionTally, ATabCountsItsSelectionAnewOnlyWhenAPatchCannotTellTheChange) {
    WorkspaceHarness harness(BrowserWorkspaceConfiguration{.initialURL = u"/d"_s});
    BrowserWorkspaceModel& workspace = harness.make();
    QList<FileItem> listing;
    for (int i = 0; i < 50; ++i)
        listing.append(fileItem(u"f%1"_s.arg(i, 2, 10, QChar(u'0')), i));
    harness.listing->complete(0, listing);
    flushTurns();
    const std::shared_ptr<BrowserTab> tab = workspace.browserTabs().selectedTab();
    ASSERT_EQ(tab->browser().items().size(), 50);
    tab->setSelectedURLs({u"/d/f01"_s, u"/d/f02"_s, u"/d/f03"_s});
    EXPECT_EQ(tab->selectionTotals().fileBytes, 6);
    EXPECT_FALSE(workspace.selectionSummary().hasDirectory);
    const int recounts = tab->selectionTotalsRecounts();
    EXPECT_EQ(recounts, 1);
    (void)tab->selectionTotals();
    (void)workspace.selectionSummary();
    EXPECT_EQ(tab->selectionTotalsRecounts(), recounts);

    // f02 goes to the trash and f03 grows: the listing is patched by name.
    const int revision = tab->browser().itemsRevision();
    harness.monitors.fireNames(u"/d"_s, {u"f02"_s, u"f03"_s});
    flushTurns();
    ASSERT_EQ(harness.listing->entryCalls.size(), 1u);
    harness.listing->completeEntries(0, QList<FileItem>{fileItem(u"f03"_s, 300)});
    ASSERT_TRUE(waitUntil([&] { return tab->browser().itemsRevision() == revision + 1; }));
    ASSERT_TRUE(tab->browser().itemsPatch());
    EXPECT_EQ(tab->selectionTotals().fileBytes, 301);
    EXPECT_EQ(tab->selectionTotals().shown, 2);
    EXPECT_EQ(tab->selectionTotals(), counted(tab->itemsForSearch(), tab->selectedURLs()));
    EXPECT_EQ(tab->selectionTotalsRecounts(), recounts);

    // The gone item's path leaves the selection, and so does f01: nothing is counted anew.
    tab->setSelectedURLs({u"/d/f03"_s});
    EXPECT_EQ(tab->selectionTotals().fileBytes, 300);
    EXPECT_EQ(tab->selectionTotals(), counted(tab->itemsForSearch(), tab->selectedURLs()));
    EXPECT_EQ(tab->selectionTotalsRecounts(), recounts);

    // Another selection, and a search text, are counted anew.
    tab->setSelectedURLs({u"/d/f04"_s});
    EXPECT_EQ(tab->selectionTotals().fileBytes, 4);
    EXPECT_EQ(tab->selectionTotalsRecounts(), recounts + 1);
    tab->setSearchText(u"f0"_s);
    EXPECT_EQ(tab->selectionTotals().fileBytes, 4);
    EXPECT_EQ(tab->selectionTotalsRecounts(), recounts + 2);
}
