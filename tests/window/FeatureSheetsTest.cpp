/*
 * Drives the feature sheets through a real presenter by clicking and typing into child widgets
 * found by object name, then checks what reached the tab, the presenter or the disk. The fixture
 * test covers reopening, answers that go to the selected tab, and queueing behind an open sheet.
 * The second test builds its own workspace on a directory service over a temporary tree, so the
 * rename changes real files. Closing finishes later than the click, so each check for a null sheet
 * follows a flush or a wait.
 */
#include "window/FeatureSheets.h"

#include "browser/BrowserTab.h"
#include "browser/WorkspaceTestSupport.h"
#include "files/DirectoryService.h"
#include "files/WorkspaceActivityStore.h"
#include "panels/ActivityHistoryView.h"
#include "panels/BatchRenameView.h"
#include "panels/DetailedSearchView.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"
#include "window/SheetPresenter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

class FeatureSheetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.make();
        harness.completeListings();
        window.show();
    }

    BrowserWorkspaceModel& workspace() { return *harness.workspace; }

    WorkspaceHarness harness;
    // Declared before the presenter, whose initialiser takes this window's address; members are
    // destroyed in reverse order, so the presenter goes first.
    QWidget window;
    SheetPresenter sheets{&window};
};

} // namespace

TEST_F(FeatureSheetsTest, EachSheetOpensOnceAndItsAnswersReachTheTab) {
    FeatureSheets features(workspace(), sheets);
    const BrowserWorkspaceModel::TabPointer tab = workspace().browserTabs().selectedTab();

    // The detailed search writes the pane's tab through the workspace.
    features.showDetailedSearch(BrowserPaneID::primary());
    // The repeated call must neither queue a second sheet nor replace the open one, hence one
    // current sheet and a queue of 0.
    features.showDetailedSearch(BrowserPaneID::primary());
    ASSERT_NE(features.detailedSearch(), nullptr);
    EXPECT_EQ(sheets.currentSheet(), features.detailedSearch());
    EXPECT_EQ(sheets.queuedCount(), 0);
    features.detailedSearch()->findChild<QComboBox*>(u"detailedSearchKindPicker"_s)->setCurrentIndex(3);
    EXPECT_EQ(tab->detailedSearchCriteria().kind, DetailedSearchKind::image);
    // The field counts in millions of bytes: 1.5 typed becomes 1'500'000. That is checked before
    // the turns are flushed, so the criteria must be in the tab by the time the close click
    // returns.
    QTest::keyClicks(features.detailedSearch()->findChild<QLineEdit*>(u"minimumSizeField"_s), u"1.5"_s);
    features.detailedSearch()->findChild<QPushButton*>(u"closeDetailedSearchButton"_s)->click();
    EXPECT_EQ(tab->detailedSearchCriteria().minimumSize, 1'500'000);
    flushTurns();
    EXPECT_EQ(features.detailedSearch(), nullptr);
    EXPECT_FALSE(sheets.isBusy());

    // The activity history: a recent search becomes the tab's search text.
    workspace().activityStore().recordSearch(u"請求書"_s);
    features.showActivityHistory(BrowserPaneID::primary());
    ASSERT_NE(features.activityHistory(), nullptr);
    features.activityHistory()->findChild<QPushButton*>(u"searchHistoryRow"_s)->click();
    EXPECT_EQ(tab->searchText(), u"請求書"_s);
    flushTurns();
    EXPECT_EQ(features.activityHistory(), nullptr);

    // With nothing selected the rename sheet opens, but offers nothing to rename; the tag editor waits for
    // its turn.
    features.showBatchRename(BrowserPaneID::primary());
    ASSERT_NE(features.batchRename(), nullptr);
    EXPECT_FALSE(features.batchRename()->findChild<QPushButton*>(u"applyBatchRenameButton"_s)->isEnabled());
    features.showTagEditor(BrowserPaneID::primary());
    // The rename sheet is still open, so the tag editor is the one entry waiting.
    EXPECT_EQ(sheets.queuedCount(), 1);
}

TEST(FeatureSheetsCommandTest, TheRenameSheetRenamesTheActivePanesSelectionByItsRule) {
    TempTree tree{{u"b.txt"_s, u"a.txt"_s}};
    BrowserWorkspaceConfiguration configuration;
    configuration.initialURL = tree.root();
    WorkspaceHarness harness(configuration);
    // Set before make(), which builds the workspace on this listing.
    harness.diskListing = std::make_shared<DirectoryService>();
    BrowserWorkspaceModel& workspace = harness.make();
    ASSERT_TRUE(
        waitUntil([&] { return workspace.browserTabs().selectedTab()->browser().items().size() == 2; }));
    // The selection can name these files once the listing has arrived, hence the wait for 2 items
    // above.
    workspace.browserTabs().selectedTab()->setSelectedURLs({tree.path(u"a.txt"_s), tree.path(u"b.txt"_s)});
    QWidget window;
    window.show();
    SheetPresenter sheets(&window);

    FeatureSheets features(workspace, sheets);
    features.showBatchRename(BrowserPaneID::primary());
    auto* sheet = qobject_cast<BatchRenameView*>(features.batchRename());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->isPreviewCurrent(); }));
    EXPECT_EQ(sheet->previewModel()->rowCount(), 2);
    QTest::keyClicks(sheet->findChild<QLineEdit*>(u"batchRenamePrefixField"_s), u"new-"_s);
    // Typing makes the earlier preview stale, and the new one arrives later, so the names are read
    // after a second wait.
    ASSERT_TRUE(waitUntil([&] { return sheet->isPreviewCurrent(); }));
    // Row 0 is a.txt although the tree was given b.txt first; column 1 holds the new name, "new-"
    // + "a.txt".
    EXPECT_EQ(sheet->previewModel()->index(0, 1).data().toString(), u"new-a.txt"_s);
    sheet->findChild<QPushButton*>(u"applyBatchRenameButton"_s)->click();
    // The workspace renames the selection by the sheet's rule; the sheet closes once it has.
    ASSERT_TRUE(waitUntil([&] { return features.batchRename() == nullptr; }));
    EXPECT_TRUE(tree.exists(u"new-a.txt"_s));
    EXPECT_TRUE(tree.exists(u"new-b.txt"_s));
    EXPECT_FALSE(tree.exists(u"a.txt"_s));
}
