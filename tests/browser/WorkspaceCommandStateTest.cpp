// The state the workspace's file commands share: the clipboard record and its writer, the reduction of a
// selection to its top-level items, the guards, the conflict question and the batch-issue text.
#include "WorkspaceTestSupport.h"

#include "browser/FileOperationBatchIssue.h"
#include "operations/FileDragDrop.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"

#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> collectDecision(BrowserWorkspaceModel& ws, FileConflictRequest request,
                              std::shared_ptr<std::optional<std::optional<FileConflictDecision>>> out) {
    *out = co_await ws.askFileConflict(std::move(request));
}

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
        harness.listing->complete(0, items);
        flushTurns();
        ws.selectedTab()->setSelectedURLs(selected);
    }

    FileConflictRequest request(int conflicts = 1) const {
        FileConflictRequest question{QUuid::createUuid(), FileTransferOperation::copy, {}};
        for (int i = 0; i < conflicts; ++i)
            question.conflicts.append({u"/a/%1"_s.arg(i), u"/b/%1"_s.arg(i)});
        return question;
    }

    WorkspaceHarness harness;
    BrowserWorkspaceModel& ws;
};

} // namespace

TEST_F(WorkspaceCommandStateTest, TopLevelReductionKeepsOrderAndDropsWhatLiesInsideListedFolders) {
    home.create(
        {u"top/"_s, u"top/sub/"_s, u"top/sub/f"_s, u"top/g"_s, u"Proj/"_s, u"Project/x"_s, u"file"_s});
    const QString h = home.root();
    struct Case {
        const char* what;
        QStringList input;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"a folder absorbs its descendants, at any depth",
         {h + u"/top/sub/f"_s, h + u"/top"_s, h + u"/top/g"_s},
         {h + u"/top"_s}},
        {"repeats and dot components fold onto the first",
         {h + u"/top/./g"_s, h + u"/top/g"_s, h + u"/top/sub/../g"_s},
         {h + u"/top/g"_s}},
        {"components, not string prefixes",
         {h + u"/Proj"_s, h + u"/Project/x"_s},
         {h + u"/Proj"_s, h + u"/Project/x"_s}},
        {"a listed folder that does not exist absorbs nothing",
         {h + u"/gone"_s, h + u"/gone/child"_s},
         {h + u"/gone"_s, h + u"/gone/child"_s}},
        {"a listed file absorbs nothing",
         {h + u"/file"_s, h + u"/file/x"_s},
         {h + u"/file"_s, h + u"/file/x"_s}},
        {"file URLs are read as paths",
         {PathCodec::fileUrlString(h + u"/top"_s), h + u"/top/g"_s},
         {h + u"/top"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserWorkspaceModel::topLevelTransferURLs(c.input), c.expected) << c.what;
}

// On a network mount the main thread's folder test answers yes without looking; off the main thread
// the reduction is given the real look, so a listed file there absorbs nothing.
TEST_F(WorkspaceCommandStateTest, TopLevelReductionAsksTheFolderTestItIsGiven) {
    home.create({u"file"_s});
    const QList<QString> listed{home.path(u"file"_s), home.path(u"file/x"_s)};
    const auto unseen = [](const QString&) { return true; };
    EXPECT_EQ(BrowserWorkspaceModel::topLevelTransferURLs(listed, unseen), QList<QString>{listed.first()});
    EXPECT_EQ(BrowserWorkspaceModel::topLevelTransferURLs(listed, &FileSystemCalls::isFolder), listed);
}

TEST_F(WorkspaceCommandStateTest, CopyAndCutWriteTheTopLevelSelectionAndRememberTheRecord) {
    home.create({u"d/"_s, u"d/inner"_s, u"e"_s});
    const QString d = home.path(u"d"_s), inner = home.path(u"d/inner"_s), e = home.path(u"e"_s);
    showAndSelect({stateItem(d), stateItem(inner), stateItem(e)}, {d, inner, e});

    ws.writeSelectionToPasteboard(FileTransferOperation::move);
    ASSERT_TRUE(ws.transferPayload());
    EXPECT_EQ(ws.transferPayload()->operation, FileTransferOperation::move);
    EXPECT_EQ(ws.transferPayload()->urls, (QList<QString>{d, e}));
    EXPECT_EQ(ws.transferPayload()->pasteboardChangeCount, harness.pasteboard.changeCount());
    EXPECT_EQ(FileDragDrop::URLs(harness.pasteboard), (QList<QString>{d, e}));
    EXPECT_TRUE(harness.pasteboard.mimeData()->hasFormat(u"application/x-kde-cutselection"_s));
    // The stored cut is what a paste takes while the pasteboard is unchanged.
    EXPECT_EQ(ws.resolvedTransferPayload(), ws.transferPayload());

    // Someone else writes files: they come back as a copy; text: nothing to paste.
    FileDragDrop::write({e}, harness.pasteboard);
    const auto external = ws.resolvedTransferPayload();
    ASSERT_TRUE(external);
    EXPECT_EQ(external->operation, FileTransferOperation::copy);
    EXPECT_EQ(external->urls, QList<QString>{e});
    auto text = std::make_unique<QMimeData>();
    text->setText(u"hello"_s);
    harness.pasteboard.setMimeData(std::move(text));
    EXPECT_FALSE(ws.resolvedTransferPayload());
    EXPECT_TRUE(ws.transferPayload()); // kept, but stale
}

TEST_F(WorkspaceCommandStateTest, AFailedClipboardWriteClearsTheRecordAndReportsOnTheBrowser) {
    harness.completeListings();
    ws.writeTransferPayload({home.path(u"x"_s)}, FileTransferOperation::copy);
    ASSERT_TRUE(ws.transferPayload());
    const int before = harness.pasteboard.changeCount();

    EXPECT_FALSE(ws.writeTransferPayload({u"https://example.invalid/a"_s}, FileTransferOperation::copy));
    EXPECT_FALSE(ws.transferPayload());
    EXPECT_EQ(harness.pasteboard.changeCount(), before); // untouched
    const auto& message = ws.selectedTab()->browser().errorMessage();
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->contains(u"クリップボードへファイル情報を書き込めませんでした。"_s))
        << message->toStdString();
}

TEST_F(WorkspaceCommandStateTest, AConflictQuestionBlocksBothGuardsUntilAnsweredOnce) {
    harness.completeListings();
    EXPECT_FALSE(ws.isBusy());
    EXPECT_TRUE(ws.canPrepareQueuedFileOperation());
    QSignalSpy requests(&ws, &BrowserWorkspaceModel::fileConflictRequestChanged);

    auto answer = std::make_shared<std::optional<std::optional<FileConflictDecision>>>();
    const FileConflictRequest asked = request(2);
    QCoro::Task<> waiting = collectDecision(ws, asked, answer);
    EXPECT_EQ(ws.fileConflictRequest(), asked);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_TRUE(ws.isBusy());
    EXPECT_FALSE(ws.canPrepareQueuedFileOperation());

    ws.resolveFileConflict(FileConflictResolution::replace, true);
    EXPECT_FALSE(ws.fileConflictRequest());
    ws.resolveFileConflict(FileConflictResolution::skip, false); // nobody waits any more
    ws.cancelFileConflict();
    flushTurns();
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, (FileConflictDecision{FileConflictResolution::replace, true}));
    EXPECT_FALSE(ws.isBusy());
    EXPECT_TRUE(ws.canPrepareQueuedFileOperation());
}

TEST_F(WorkspaceCommandStateTest, CancellingOrLosingTheQuestionResumesWithNoDecision) {
    harness.completeListings();
    auto cancelled = std::make_shared<std::optional<std::optional<FileConflictDecision>>>();
    QCoro::Task<> first = collectDecision(ws, request(), cancelled);
    ws.cancelFileConflict();
    flushTurns();
    ASSERT_TRUE(cancelled->has_value());
    EXPECT_FALSE(cancelled->value());

    // A second question asked over an open one ends the older one unanswered.
    auto older = std::make_shared<std::optional<std::optional<FileConflictDecision>>>();
    auto newer = std::make_shared<std::optional<std::optional<FileConflictDecision>>>();
    QCoro::Task<> second = collectDecision(ws, request(), older);
    QCoro::Task<> third = collectDecision(ws, request(), newer);
    flushTurns();
    ASSERT_TRUE(older->has_value());
    EXPECT_FALSE(older->value());
    EXPECT_FALSE(newer->has_value());

    // The workspace going away answers the open question with nothing.
    harness.workspace.reset();
    flushTurns();
    ASSERT_TRUE(newer->has_value());
    EXPECT_FALSE(newer->value());
}

TEST_F(WorkspaceCommandStateTest, SelectionQueriesForCloudItemsAndFolders) {
    FileItem folder = stateItem(u"/home/user/dir"_s);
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
    const std::vector<Case> cases = {
        {{folder.url, missing.url}, true, {folder.url}},
        {{loading.url, u"/home/user/plain"_s}, false, {}},
        {{broken.url}, true, {}},
    };
    for (const Case& c : cases) {
        ws.selectedTab()->setSelectedURLs(c.selected);
        EXPECT_EQ(ws.hasDownloadableCloudSelection(), c.downloadable);
        EXPECT_EQ(ws.selectedDirectoryURLs(), c.directories);
    }
}

TEST(FileOperationBatchIssueTest, DescribesSucceededSkippedAndFailedItemsInThatOrder) {
    FileOperationBatchResult mixed;
    mixed.succeededURLs = {u"/d/a"_s, u"/d/b"_s};
    mixed.skippedURLs = {u"/s/c"_s};
    mixed.failures = {{u"/s/報告書.pdf"_s, u"アクセス権がありません。"_s}};
    EXPECT_EQ(
        (FileOperationBatchIssue{u"移動"_s, mixed}.errorDescription()),
        u"2項目を移動しました。 1項目をスキップしました。 1項目を処理できませんでした。 報告書.pdf: アクセス権がありません。"_s);

    FileOperationBatchResult onlySkipped;
    onlySkipped.skippedURLs = {u"/s/c"_s};
    onlySkipped.wasCancelled = true;
    EXPECT_EQ((FileOperationBatchIssue{u"コピー"_s, onlySkipped}.errorDescription()),
              u"1項目をスキップしました。"_s);
    EXPECT_EQ((FileOperationBatchIssue{u"コピー"_s, {}}.errorDescription()), QString());

    // Notes of a completed operation follow the counts.
    FileOperationBatchResult noted;
    noted.succeededURLs = {u"/d/x"_s};
    noted.notes = {u"注意します。"_s};
    EXPECT_EQ((FileOperationBatchIssue{u"ZIP展開"_s, noted}.errorDescription()),
              u"1項目をZIP展開しました。 注意します。"_s);
}

namespace {

// Counts the reads of its contents, which on the system clipboard are round trips to the display server.
class CountingPasteboard final : public Pasteboard {
public:
    const QMimeData* mimeData() const override {
        ++reads;
        return m_memory.mimeData();
    }
    void setMimeData(std::unique_ptr<QMimeData> data) override {
        m_memory.setMimeData(std::move(data));
        raiseChangeCount();
    }
    void clear() override {
        m_memory.clear();
        raiseChangeCount();
    }

    mutable int reads = 0;

private:
    MemoryPasteboard m_memory;
};

} // namespace

// The menus ask what a paste would take on every change of the window: the pasteboard is read once per
// change of its contents, and a change is read anew.
TEST(WorkspacePasteboardTest, ThePasteboardIsReadOncePerChange) {
    CountingPasteboard pasteboard;
    BrowserWorkspaceConfiguration configuration;
    configuration.pasteboard = &pasteboard;
    WorkspaceHarness harness(configuration);
    BrowserWorkspaceModel& ws = harness.make();

    FileDragDrop::write({u"/x/a"_s}, pasteboard);
    ASSERT_TRUE(ws.resolvedTransferPayload());
    const int reads = pasteboard.reads;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ws.resolvedTransferPayload()->urls, QList<QString>{u"/x/a"_s});
    EXPECT_EQ(pasteboard.reads, reads);

    FileDragDrop::write({u"/x/b"_s}, pasteboard);
    EXPECT_EQ(ws.resolvedTransferPayload()->urls, QList<QString>{u"/x/b"_s});
    pasteboard.clear();
    EXPECT_FALSE(ws.resolvedTransferPayload());
}
