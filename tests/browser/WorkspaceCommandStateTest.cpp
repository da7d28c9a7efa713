// The state the workspace's file commands share, as the workspace answers for it: its transfers relayed,
// the selection queries, and the batch-issue text. The transfers on their own: BrowserTransfersTest.
#include "WorkspaceTestSupport.h"

#include "browser/FileOperationBatchIssue.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The outer optional stays empty until the question has ended; the inner one is empty when it
// ended without a decision. The shared pointer keeps the result readable after the workspace that
// asked is gone.
QCoro::Task<> collectDecision(BrowserWorkspaceModel& ws, FileConflictRequest request,
                              std::shared_ptr<std::optional<std::optional<FileConflictDecision>>> out) {
    *out = co_await ws.transfers().askFileConflict(std::move(request));
}

// The name is taken from the path, so "/home/user/dir" becomes "dir". No navigationURL is set, so
// a test that wants a folder has to add one.
FileItem stateItem(const QString& path, CloudItemState state = {}) {
    FileItem result;
    result.url = path;
    result.name = PathCodec::fileName(path);
    result.cloudState = state;
    return result;
}

class WorkspaceCommandStateTest : public TempHomeTest {
protected:
    WorkspaceCommandStateTest()
        : ws(harness.make()) {}

    // Lists the selected tab's folder with the items and selects the given ones.
    void showAndSelect(const QList<FileItem>& items, const QSet<QString>& selected) {
        // The listing is completed and its turns are run before the selection is set, so that the
        // selection refers to items the tab already shows.
        harness.listing->complete(0, items);
        flushTurns();
        ws.browserTabs().selectedTab()->setSelectedURLs(selected);
    }

    // request(2) asks about /a/0 against /b/0 and /a/1 against /b/1. The identifier is new each
    // time, so comparisons need the same object.
    FileConflictRequest request(int conflicts = 1) const {
        FileConflictRequest question{QUuid::createUuid(), FileTransferOperation::copy, {}};
        for (int i = 0; i < conflicts; ++i)
            question.conflicts.append({u"/a/%1"_s.arg(i), u"/b/%1"_s.arg(i)});
        return question;
    }

    // Declared before ws, because members are initialised in this order and the constructor takes
    // ws from the harness.
    WorkspaceHarness harness;
    BrowserWorkspaceModel& ws;
};

} // namespace

// The workspace answers for its transfers: it forwards to them and relays each published value, then
// changed(), as its own; going away, it ends the question that is still open.
TEST_F(WorkspaceCommandStateTest, TheWorkspaceRelaysItsTransfersAndTheirQuestion) {
    harness.completeListings();
    QStringList heard;
    QObject::connect(&ws.transfers(), &BrowserTransfers::fileConflictRequestChanged, &ws,
                     [&heard] { heard.append(u"request"_s); });
    QObject::connect(&ws, &BrowserWorkspaceModel::changed, &ws, [&heard] { heard.append(u"changed"_s); });

    auto answer = std::make_shared<std::optional<std::optional<FileConflictDecision>>>();
    const FileConflictRequest asked = request(2);
    // The task runs at once up to the point where it waits for the answer, so both signals have
    // been heard when this call returns.
    QCoro::Task<> waiting = collectDecision(ws, asked, answer);
    EXPECT_EQ(heard, (QStringList{u"request"_s, u"changed"_s}));
    EXPECT_EQ(ws.transfers().fileConflictRequest(), asked);
    // Asked a second time on purpose: reading the question does not use it up.
    EXPECT_EQ(ws.transfers().fileConflictRequest(), asked);
    EXPECT_TRUE(ws.transfers().isBusy());
    EXPECT_FALSE(ws.transfers().canPrepareQueuedFileOperation());

    // From here on ws refers to a destroyed workspace. Only the shared answer may still be looked
    // at.
    harness.workspace.reset();
    flushTurns();
    ASSERT_TRUE(answer->has_value());
    // The question has ended, but without a decision.
    EXPECT_FALSE(answer->value());
}

TEST_F(WorkspaceCommandStateTest, SelectionQueriesForCloudItemsAndFolders) {
    FileItem folder = stateItem(u"/home/user/dir"_s);
    // This is what makes the item count as a folder; the other items have no navigation path and
    // never appear among the directories.
    folder.navigationURL = folder.url;
    const FileItem missing =
        stateItem(u"/home/user/cloud"_s, CloudItemState::of(CloudItemState::Kind::notDownloaded));
    const FileItem loading =
        stateItem(u"/home/user/loading"_s, CloudItemState::of(CloudItemState::Kind::downloading));
    const FileItem broken = stateItem(u"/home/user/broken"_s, CloudItemState::error(u"x"_s));
    showAndSelect({folder, missing, loading, broken, stateItem(u"/home/user/plain"_s)}, {});
    struct Case {
        QSet<QString> selected;
        bool downloadable;
        QStringList directories;
    };
    // One item that is not downloaded is enough, even beside a folder. An item that is already
    // loading does not count, whereas one whose download failed can be tried again.
    const std::vector<Case> cases = {
        {{folder.url, missing.url}, true, {folder.url}},
        {{loading.url, u"/home/user/plain"_s}, false, {}},
        {{broken.url}, true, {}},
    };
    for (const Case& c : cases) {
        ws.browserTabs().selectedTab()->setSelectedURLs(c.selected);
        EXPECT_EQ(ws.hasDownloadableCloudSelection(), c.downloadable);
        EXPECT_EQ(ws.selectedDirectoryURLs(), c.directories);
    }
}

TEST(FileOperationBatchIssueTest, DescribesSucceededSkippedAndFailedItemsInThatOrder) {
    FileOperationBatchResult mixed;
    mixed.succeededURLs = {u"/d/a"_s, u"/d/b"_s};
    mixed.skippedURLs = {u"/s/c"_s};
    // The message names the failed item by the last part of its path, followed by the reason.
    mixed.failures = {{u"/s/報告書.pdf"_s, u"アクセス権がありません。"_s}};
    EXPECT_EQ(
        (FileOperationBatchIssue{u"移動"_s, mixed}.errorDescription()),
        u"2項目を移動しました。 1項目をスキップしました。 1項目を処理できませんでした。 報告書.pdf: アクセス権がありません。"_s);

    FileOperationBatchResult onlySkipped;
    onlySkipped.skippedURLs = {u"/s/c"_s};
    // The cancellation adds no text of its own; only the skipped item is described.
    onlySkipped.wasCancelled = true;
    EXPECT_EQ((FileOperationBatchIssue{u"コピー"_s, onlySkipped}.errorDescription()),
              u"1項目をスキップしました。"_s);
    // A result without any items gives an empty text, not a sentence with zeros.
    EXPECT_EQ((FileOperationBatchIssue{u"コピー"_s, {}}.errorDescription()), QString());

    // Notes of a completed operation follow the counts.
    FileOperationBatchResult noted;
    // The action's name is put into the sentence as it is: one item and "ZIP展開" give
    // "1項目をZIP展開しました。".
    noted.succeededURLs = {u"/d/x"_s};
    noted.notes = {u"注意します。"_s};
    EXPECT_EQ((FileOperationBatchIssue{u"ZIP展開"_s, noted}.errorDescription()),
              u"1項目をZIP展開しました。 注意します。"_s);
}
