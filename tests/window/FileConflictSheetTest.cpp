#include "window/FileConflictSheet.h"

#include "browser/WorkspaceTestSupport.h"
#include "window/FileConflictResolutionSheet.h"
#include "window/SheetPresenter.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

using Outcome = std::optional<std::optional<FileConflictDecision>>;

QCoro::Task<> ask(BrowserWorkspaceModel& workspace, int conflicts, std::shared_ptr<Outcome> out) {
    FileConflictRequest request{QUuid::createUuid(), FileTransferOperation::copy, {}};
    for (int i = 0; i < conflicts; ++i)
        request.conflicts.append({u"/a/%1"_s.arg(i), u"/b/%1"_s.arg(i)});
    *out = co_await workspace.transfers().askFileConflict(std::move(request));
}

// A paste waiting on the workspace's question always gets its answer through the window's sheet.
TEST(FileConflictSheetTest, TheSheetAnswersCancelsOrGoesWithTheQuestion) {
    WorkspaceHarness harness;
    BrowserWorkspaceModel& workspace = harness.make();
    QWidget window;
    window.show();
    SheetPresenter sheets(&window);
    FileConflictSheet binder(workspace.transfers(), sheets);

    // Answered with a button: the decision reaches the waiting command and the question closes.
    auto answered = std::make_shared<Outcome>();
    ask(workspace, 2, answered);
    ASSERT_NE(binder.shownSheet(), nullptr);
    EXPECT_EQ(sheets.currentSheet(), binder.shownSheet());
    binder.shownSheet()->findChild<QPushButton*>(u"replaceConflictButton"_s)->click();
    flushTurns();
    ASSERT_TRUE(answered->has_value());
    EXPECT_EQ(**answered, (FileConflictDecision{FileConflictResolution::replace, true}));
    EXPECT_FALSE(workspace.transfers().fileConflictRequest());
    EXPECT_EQ(binder.shownSheet(), nullptr);

    // Escape cancels: the command resumes without a decision.
    auto escaped = std::make_shared<Outcome>();
    ask(workspace, 1, escaped);
    flushTurns();
    ASSERT_NE(binder.shownSheet(), nullptr);
    QTest::keyClick(binder.shownSheet(), Qt::Key_Escape);
    flushTurns();
    ASSERT_TRUE(escaped->has_value());
    EXPECT_FALSE(escaped->value().has_value());
    EXPECT_FALSE(workspace.transfers().fileConflictRequest());

    // Withdrawn by the workspace: the sheet closes and answers nothing more.
    auto withdrawn = std::make_shared<Outcome>();
    ask(workspace, 1, withdrawn);
    flushTurns();
    ASSERT_NE(binder.shownSheet(), nullptr);
    workspace.transfers().cancelFileConflict();
    flushTurns();
    EXPECT_EQ(binder.shownSheet(), nullptr);
    EXPECT_FALSE(sheets.isBusy());
    ASSERT_TRUE(withdrawn->has_value());
    EXPECT_FALSE(withdrawn->value().has_value());
}

} // namespace
