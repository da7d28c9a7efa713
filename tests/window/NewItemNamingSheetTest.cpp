/*
 * Follows the workspace's requests for a new file or folder into the naming prompt and on to the
 * disk. A request opens the prompt with a default name; only the create button leads to an item,
 * and the test checks a temporary folder for what was and was not made.
 */
#include "window/NewItemNamingSheet.h"

#include "browser/WorkspaceTestSupport.h"
#include "files/DirectoryService.h"
#include "support/TempTree.h"
#include "window/SheetPresenter.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The menus' new-folder and new-file requests become the naming prompt; its create button makes the
// item in the selected tab's folder, and every other close makes nothing.
TEST(NewItemNamingSheetTest, ThePromptCreatesWithTheNameGivenAndOtherClosesCreateNothing) {
    TempHome home({u"work/"_s});
    WorkspaceHarness harness;
    harness.diskListing = std::make_shared<DirectoryService>();
    // Set before make(), which opens the first tab in this folder.
    harness.configuration.initialURL = home.path(u"work"_s);
    BrowserWorkspaceModel& workspace = harness.make();
    ASSERT_TRUE(finishes(workspace.browserTabs().selectedTab()->browser().waitUntilLoaded()));
    QWidget window;
    window.show();
    SheetPresenter sheets(&window);
    NewItemNamingSheet binder(workspace, sheets);
    EXPECT_EQ(binder.shownPrompt(), nullptr);

    workspace.requestNewFile();
    ASSERT_NE(binder.shownPrompt(), nullptr);
    EXPECT_EQ(binder.shownPrompt()->name(), u"新規ファイル.txt"_s);
    QTest::keyClick(binder.shownPrompt()->field(), Qt::Key_Escape);
    flushTurns();
    EXPECT_EQ(binder.shownPrompt(), nullptr);

    // A second request replaces a prompt still open.
    workspace.requestNewFile();
    workspace.requestNewFolder();
    flushTurns();
    ASSERT_NE(binder.shownPrompt(), nullptr);
    EXPECT_EQ(binder.shownPrompt()->name(), u"新規フォルダ"_s);
    binder.shownPrompt()->setName(u"資料"_s);
    binder.shownPrompt()->findChild<QPushButton*>(u"namingPromptCreateButton"_s)->click();
    // The folder can appear before its transfer has finished, so both are awaited.
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"work/資料"_s) && !workspace.transfers().isBusy(); }));
    EXPECT_EQ(binder.shownPrompt(), nullptr);
    // Neither the escaped prompt nor the replaced one left a file behind.
    EXPECT_FALSE(home.exists(u"work/新規ファイル.txt"_s));
    EXPECT_FALSE(sheets.isBusy());
    // The workspace goes first and its background work settles while the temporary folder still
    // exists.
    harness.workspace.reset();
    settleBackgroundWork();
}

} // namespace
