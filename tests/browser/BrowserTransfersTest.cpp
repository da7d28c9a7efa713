// The transfers on their own, against a fake of the workspace around them: the clipboard record and
// its writer, the reduction of a selection to its top-level items, the guards and the conflict question.
#include "WorkspaceTestSupport.h"

#include "browser/BrowserTab.h"
#include "browser/BrowserTransfers.h"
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

// One tab that never lists, the selection the test sets, and no reload, search or relocation.
class FakeTransferHost final : public BrowserTransferHost {
public:
    // Member initializers run before this body, so m_listing already exists when the tab is given
    // it.
    FakeTransferHost() { m_tabs.append(idleTab(u"/f"_s, m_listing)); }

    const QList<TabPointer>& tabs() const override { return m_tabs; }
    TabPointer selectedTab() const override { return m_tabs.first(); }
    // Read at the moment of the call, so a test has to set the selection before it asks the
    // transfers to write.
    QStringList selectedURLList() const override { return selection; }
    FileConflictBehavior fileConflictBehavior() const override { return FileConflictBehavior::ask; }
    // Hands back the pool it was given whatever the two paths are, so no test here depends on a
    // choice of pool.
    QThreadPool* poolForEither(QThreadPool* pool, const QString&, const QString&) const override {
        return pool;
    }
    // A coroutine that returns without suspending: whoever awaits it goes straight on, and no
    // event loop turn is needed.
    QCoro::Task<> refreshTab(TabPointer) override { co_return; }
    QCoro::Task<> awaitListingsAndSearches(QList<TabPointer>, QList<TabPointer>) override { co_return; }
    AnnouncedRelocations announceDirectoryRelocations(const QList<FileOperationTransfer>&) override {
        return {};
    }
    QCoro::Task<> followDirectoryRelocations(AnnouncedRelocations) override { co_return; }
    void updateQuickLook() override {}
    void scheduleFileProviderRefreshAfterTransfer(const QList<FileOperationTransfer>&) override {}

    QStringList selection;

private:
    std::shared_ptr<ManualDirectoryService> m_listing = std::make_shared<ManualDirectoryService>();
    QList<TabPointer> m_tabs;
};

// The outer optional tells whether the question has ended at all, the inner one whether it ended
// with a decision. Nothing is read from the transfers after the wait, so a test may destroy them
// while this is suspended; the shared result keeps the place it is written to alive.
QCoro::Task<> awaitDecision(BrowserTransfers& transfers, FileConflictRequest request,
                            std::shared_ptr<std::optional<std::optional<FileConflictDecision>>> out) {
    *out = co_await transfers.askFileConflict(std::move(request));
}

// Each request gets a fresh id, so two of them differ even with equal conflicts. With conflicts =
// 2 the pairs are /a/0 with /b/0 and /a/1 with /b/1.
FileConflictRequest conflictRequest(int conflicts = 1) {
    FileConflictRequest question{QUuid::createUuid(), FileTransferOperation::copy, {}};
    for (int i = 0; i < conflicts; ++i)
        question.conflicts.append({u"/a/%1"_s.arg(i), u"/b/%1"_s.arg(i)});
    return question;
}

class BrowserTransfersTest : public TempHomeTest {
protected:
    // The environment carries only a pointer, so the pasteboard must outlive the transfers
    // returned here.
    std::unique_ptr<BrowserTransfers> make(Pasteboard& on) {
        BrowserTransfersEnvironment environment;
        environment.pasteboard = &on;
        return std::make_unique<BrowserTransfers>(host, activity, environment);
    }

    // The order of these members matters: the initializer of transfers calls make(), which needs
    // the three above it, and destruction in reverse order takes the transfers away first.
    FakeTransferHost host;
    FileOperationActivity activity;
    MemoryPasteboard pasteboard;
    std::unique_ptr<BrowserTransfers> transfers = make(pasteboard);
};

} // namespace

TEST_F(BrowserTransfersTest, TopLevelReductionKeepsOrderAndDropsWhatLiesInsideListedFolders) {
    // Proj and Project share their first letters but not a path component, and "file" is the one
    // top-level entry that is not a folder; the cases below rest on both.
    home.create(
        {u"top/"_s, u"top/sub/"_s, u"top/sub/f"_s, u"top/g"_s, u"Proj/"_s, u"Project/x"_s, u"file"_s});
    const QString h = home.root();
    struct Case {
        const char* what;
        QStringList input;
        QStringList expected;
    };
    // The expected lists keep the order of the input. In the first case top/sub/f comes before its
    // folder and is still dropped, so the reduction cannot decide by looking only at what came
    // earlier. In the second all three spellings mean top/g, and one standardized path is left.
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
        EXPECT_EQ(BrowserTransfers::topLevelTransferURLs(c.input, &FileSystemCalls::isFolder), c.expected)
            << c.what;
}

// On a network mount the main thread's folder test answers yes without looking; off the main thread
// the reduction is given the real look, so a listed file there absorbs nothing.
TEST_F(BrowserTransfersTest, TopLevelReductionAsksTheFolderTestItIsGiven) {
    home.create({u"file"_s});
    // file/x cannot exist, since file is not a folder; only the paths are compared.
    const QList<QString> listed{home.path(u"file"_s), home.path(u"file/x"_s)};
    // Says yes for the plain file as well, which makes file/x look like something inside a listed
    // folder, so only the first path is left. The real test in the last line keeps both.
    const auto unseen = [](const QString&) { return true; };
    EXPECT_EQ(BrowserTransfers::topLevelTransferURLs(listed, unseen), QList<QString>{listed.first()});
    EXPECT_EQ(BrowserTransfers::topLevelTransferURLs(listed, &FileSystemCalls::isFolder), listed);
}

TEST_F(BrowserTransfersTest, CopyAndCutWriteTheTopLevelSelectionAndRememberTheRecord) {
    home.create({u"d/"_s, u"d/inner"_s, u"e"_s});
    const QString d = home.path(u"d"_s), inner = home.path(u"d/inner"_s), e = home.path(u"e"_s);
    // d/inner lies in d, so three selected paths become the two that every check below expects.
    host.selection = {d, inner, e};
    // The spy has to be connected before the write, or the one signal would be missed.
    QSignalSpy records(transfers.get(), &BrowserTransfers::transferPayloadChanged);

    transfers->writeSelectionToPasteboard(FileTransferOperation::move);
    ASSERT_TRUE(transfers->transferPayload());
    EXPECT_EQ(records.size(), 1);
    EXPECT_EQ(transfers->transferPayload()->operation, FileTransferOperation::move);
    EXPECT_EQ(transfers->transferPayload()->urls, (QList<QString>{d, e}));
    // The record carries the count as it stands after its own write. A later difference between
    // the two is what shows that someone else has written since.
    EXPECT_EQ(transfers->transferPayload()->pasteboardChangeCount, pasteboard.changeCount());
    EXPECT_EQ(FileDragDrop::URLs(pasteboard), (QList<QString>{d, e}));
    // This format marks the files as cut rather than copied for other file managers.
    EXPECT_TRUE(pasteboard.mimeData()->hasFormat(u"application/x-kde-cutselection"_s));
    // The stored cut is what a paste takes while the pasteboard is unchanged.
    EXPECT_EQ(transfers->resolvedTransferPayload(), transfers->transferPayload());

    // Someone else writes files: they come back as a copy; text: nothing to paste.
    FileDragDrop::write({e}, pasteboard);
    // The write above raised the change count, so the stored move of d and e no longer applies and
    // the contents are read instead.
    const auto external = transfers->resolvedTransferPayload();
    ASSERT_TRUE(external);
    EXPECT_EQ(external->operation, FileTransferOperation::copy);
    EXPECT_EQ(external->urls, QList<QString>{e});
    auto text = std::make_unique<QMimeData>();
    // The text is set before the data is moved into the pasteboard, which owns it from then on.
    text->setText(u"hello"_s);
    pasteboard.setMimeData(std::move(text));
    EXPECT_FALSE(transfers->resolvedTransferPayload());
    EXPECT_TRUE(transfers->transferPayload()); // kept, but stale

    // Nothing selected writes nothing.
    host.selection.clear();
    // Taken after the writes above, so that any further write would show as a higher count.
    const int before = pasteboard.changeCount();
    transfers->writeSelectionToPasteboard(FileTransferOperation::copy);
    EXPECT_EQ(pasteboard.changeCount(), before);
}

TEST_F(BrowserTransfersTest, AFailedClipboardWriteClearsTheRecordAndReportsOnTheSelectedTab) {
    // Puts a record in place first, so that the failure below has something to clear. The file x
    // is not created in this test, and the write succeeds all the same.
    transfers->writeTransferPayload({home.path(u"x"_s)}, FileTransferOperation::copy);
    ASSERT_TRUE(transfers->transferPayload());
    const int before = pasteboard.changeCount();

    // A web address is not a local file, so the write is refused before the pasteboard is changed.
    EXPECT_FALSE(
        transfers->writeTransferPayload({u"https://example.invalid/a"_s}, FileTransferOperation::copy));
    EXPECT_FALSE(transfers->transferPayload());
    EXPECT_EQ(pasteboard.changeCount(), before); // untouched
    // The host has a single tab, which is also the selected one, and the message is looked for
    // there.
    const auto& message = host.selectedTab()->browser().errorMessage();
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->contains(u"クリップボードへファイル情報を書き込めませんでした。"_s))
        << message->toStdString();
}

TEST_F(BrowserTransfersTest, AConflictQuestionBlocksBothGuardsUntilAnsweredOnce) {
    EXPECT_FALSE(transfers->isBusy());
    EXPECT_TRUE(transfers->canPrepareQueuedFileOperation());
    QSignalSpy requests(transfers.get(), &BrowserTransfers::fileConflictRequestChanged);

    auto answer = std::make_shared<std::optional<std::optional<FileConflictDecision>>>();
    const FileConflictRequest asked = conflictRequest(2);
    // A QCoro task runs at once up to its first suspension, so the question is already open in the
    // next line without a turn of the event loop.
    QCoro::Task<> waiting = awaitDecision(*transfers, asked, answer);
    EXPECT_EQ(transfers->fileConflictRequest(), asked);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_TRUE(transfers->isBusy());
    EXPECT_FALSE(transfers->canPrepareQueuedFileOperation());

    transfers->resolveFileConflict(FileConflictResolution::replace, true);
    // The request is gone as soon as it is answered, while the waiting coroutine is given turns
    // before its result is checked.
    EXPECT_FALSE(transfers->fileConflictRequest());
    transfers->resolveFileConflict(FileConflictResolution::skip, false); // nobody waits any more
    // Comes too late as well: the decision checked below is still the first one, replace with
    // true.
    transfers->cancelFileConflict();
    flushTurns();
    ASSERT_TRUE(answer->has_value());
    // The first star follows the shared pointer, the second opens the outer optional; what is
    // compared is the decision itself.
    EXPECT_EQ(**answer, (FileConflictDecision{FileConflictResolution::replace, true}));
    EXPECT_FALSE(transfers->isBusy());
    EXPECT_TRUE(transfers->canPrepareQueuedFileOperation());
}

TEST_F(BrowserTransfersTest, CancellingOrLosingTheQuestionResumesWithNoDecision) {
    auto cancelled = std::make_shared<std::optional<std::optional<FileConflictDecision>>>();
    QCoro::Task<> first = awaitDecision(*transfers, conflictRequest(), cancelled);
    transfers->cancelFileConflict();
    flushTurns();
    // The wait has ended, yet the inner optional is empty: cancelling is an answer without a
    // decision, not a question left open.
    ASSERT_TRUE(cancelled->has_value());
    EXPECT_FALSE(cancelled->value());

    // A second question asked over an open one ends the older one unanswered.
    auto older = std::make_shared<std::optional<std::optional<FileConflictDecision>>>();
    auto newer = std::make_shared<std::optional<std::optional<FileConflictDecision>>>();
    QCoro::Task<> second = awaitDecision(*transfers, conflictRequest(), older);
    // Asked while the second is still waiting, so it takes the place of the older question.
    QCoro::Task<> third = awaitDecision(*transfers, conflictRequest(), newer);
    flushTurns();
    ASSERT_TRUE(older->has_value());
    EXPECT_FALSE(older->value());
    // Ending the older question must not end the one that replaced it.
    EXPECT_FALSE(newer->has_value());

    // The transfers going away answer the open question with nothing.
    transfers.reset();
    // The third coroutine is still suspended when the transfers are destroyed, and needs this turn
    // to store its empty answer.
    flushTurns();
    ASSERT_TRUE(newer->has_value());
    EXPECT_FALSE(newer->value());
}

namespace {

// Counts the reads of its contents, which on the system clipboard are round trips to the display server.
class CountingPasteboard final : public Pasteboard {
public:
    // The counter is mutable because reading is a const call.
    const QMimeData* mimeData() const override {
        ++reads;
        return m_memory.mimeData();
    }
    // The count is raised on this object because it is the one the transfers watch; a change noted
    // only by m_memory would go unseen.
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
TEST_F(BrowserTransfersTest, ThePasteboardIsReadOncePerChange) {
    // Declared before the transfers that point to it, so it is destroyed after them.
    CountingPasteboard counting;
    const std::unique_ptr<BrowserTransfers> reading = make(counting);

    // Written past the transfers, so there is no stored record and the answer has to come from the
    // contents.
    FileDragDrop::write({u"/x/a"_s}, counting);
    ASSERT_TRUE(reading->resolvedTransferPayload());
    // The baseline is taken after the first answer, because one answer may read the contents more
    // than once. What counts is that the three that follow add nothing.
    const int reads = counting.reads;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reading->resolvedTransferPayload()->urls, QList<QString>{u"/x/a"_s});
    EXPECT_EQ(counting.reads, reads);

    FileDragDrop::write({u"/x/b"_s}, counting);
    EXPECT_EQ(reading->resolvedTransferPayload()->urls, QList<QString>{u"/x/b"_s});
    // Clearing is a change too, so the remembered /x/b must not be given again.
    counting.clear();
    EXPECT_FALSE(reading->resolvedTransferPayload());
}
