// Paste, drop, duplicate and the Trash on real folders through the real queue: conflict questions
// answered by the test, the reload of the affected tabs, the selection of the results, the history and
// the reports of skipped and failed items.
#include "WorkspaceTestSupport.h"

#include "../sidebar/SidebarTestSupport.h"

#include "browser/FinderTrashEmptying.h"
#include "operations/FileDragDrop.h"
#include "operations/FileOperationHistoryFileSystem.h"
#include "operations/FileOperationManager.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "preferences/UserFacingErrorFormatter.h"
#include "support/FixtureMountTable.h"
#include "support/HeldVolume.h"
#include "support/TempTree.h"

#include <QMimeData>
#include <QSemaphore>
#include <QThreadPool>
#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Runs a command to its end while answering its conflict questions from `answers` in order (none:
// cancel); fails the test when it does not end.
bool runAnswering(BrowserWorkspaceModel& ws, QCoro::Task<> command,
                  QList<std::optional<FileConflictDecision>> answers = {},
                  QList<qsizetype>* questionSizes = nullptr) {
    auto done = std::make_shared<bool>(false);
    auto continuation = command.then([done] { *done = true; });
    return waitUntil([&] {
        if (ws.transfers().fileConflictRequest()) {
            if (questionSizes)
                questionSizes->append(ws.transfers().fileConflictRequest()->conflicts.size());
            if (answers.isEmpty() || !answers.first()) {
                if (!answers.isEmpty())
                    answers.removeFirst();
                ws.transfers().cancelFileConflict();
            } else {
                const FileConflictDecision decision = *answers.takeFirst();
                ws.transfers().resolveFileConflict(decision.resolution, decision.appliesToAll);
            }
        }
        return *done;
    });
}

// The commands awaited one after another, in the order given.
template <class... Commands>
QCoro::Task<> inTurn(Commands... commands) {
    (co_await std::move(commands), ...);
}

class WorkspaceTransferTest : public DiskWorkspaceTest<> {
protected:
    WorkspaceTransferTest()
        : DiskWorkspaceTest(u"src"_s) {
        home.create({u"src/"_s, u"dst/"_s});
        home.write(u"src/a.txt"_s, "alpha");
        home.write(u"src/b.txt"_s, "beta");
    }

    // One thread that looks at every item of src/, for the workspace made next: what the test holds it
    // with stands for a server that stopped answering, and runs in the order it was asked for.
    std::shared_ptr<QThreadPool> poolOfTheSourceFolder() {
        auto sourcePool = std::make_shared<QThreadPool>();
        sourcePool->setMaxThreadCount(1);
        harness.adjustEnvironment = [sourcePool,
                                     folder = home.path(u"src/"_s)](BrowserWorkspaceEnvironment& env) {
            env.poolForPath = [sourcePool, folder](QThreadPool* pool, const QString& path) {
                return path.startsWith(folder) ? sourcePool.get() : pool;
            };
        };
        return sourcePool;
    }

    // Copies `item` (relative to the home) and pastes it into dst/.
    QCoro::Task<> pasteIntoDst(BrowserWorkspaceModel& ws, const QString& item) {
        showFolder(ws, PathCodec::parent(item));
        select(ws, {item});
        ws.transfers().writeSelectionToPasteboard(FileTransferOperation::copy);
        showFolder(ws, u"dst"_s);
        return ws.transfers().paste(std::nullopt);
    }
};

} // namespace

TEST_F(WorkspaceTransferTest, CopyAndPasteIntoAnotherFolderReloadsSelectsAndRecords) {
    BrowserWorkspaceModel& ws = make();
    const auto watcher = openTab(ws, u"dst"_s);
    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s});
    ws.transfers().writeSelectionToPasteboard(FileTransferOperation::copy);
    showFolder(ws, u"dst"_s);

    ASSERT_TRUE(runAnswering(ws, ws.transfers().paste(std::nullopt)));
    EXPECT_EQ(home.read(u"dst/a.txt"_s), "alpha");
    EXPECT_EQ(home.read(u"dst/b.txt"_s), "beta");
    EXPECT_TRUE(home.exists(u"src/a.txt"_s));
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), paths({u"dst/a.txt"_s, u"dst/b.txt"_s}));
    EXPECT_EQ(shownNames(*watcher), (QStringList{u"a.txt"_s, u"b.txt"_s})); // the other tab was refreshed
    EXPECT_TRUE(watcher->selectedURLs().isEmpty());
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"コピー"_s);
    EXPECT_TRUE(ws.transfers().transferPayload()); // a copy can be pasted again
    EXPECT_FALSE(ws.transfers().isBusy());

    // Into the folder the items came from: no question (an item is no conflict with itself), and
    // keep-both names.
    showFolder(ws, u"src"_s);
    ASSERT_TRUE(runAnswering(ws, ws.transfers().paste(std::nullopt)));
    EXPECT_EQ(ws.browserTabs().selectedTab()->itemsForSearch().size(), 4);
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs().size(), 2);
    EXPECT_FALSE(ws.browserTabs().selectedTab()->selectedURLs().contains(home.path(u"src/a.txt"_s)));
}

TEST_F(WorkspaceTransferTest, CutThenPasteMovesAndClearsThePasteboardSoASecondPasteDoesNothing) {
    home.create({u"src/folder/inner"_s});
    BrowserWorkspaceModel& ws = make();
    const auto follower = openTab(ws, u"src/folder"_s);
    select(ws, {u"src/a.txt"_s, u"src/folder"_s, u"src/folder/inner"_s});
    ws.transfers().writeSelectionToPasteboard(FileTransferOperation::move);
    EXPECT_EQ(ws.transfers().transferPayload()->urls.size(), 2);
    showFolder(ws, u"dst"_s);

    ASSERT_TRUE(runAnswering(ws, ws.transfers().paste(std::nullopt)));
    EXPECT_FALSE(home.exists(u"src/a.txt"_s));
    EXPECT_TRUE(home.exists(u"dst/folder/inner"_s));
    EXPECT_FALSE(ws.transfers().transferPayload());
    EXPECT_FALSE(harness.pasteboard.mimeData());
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"移動"_s);
    // The tab inside the moved folder followed it.
    EXPECT_EQ(follower->browser().currentURL(), home.path(u"dst/folder"_s));

    const int count = harness.pasteboard.changeCount();
    ASSERT_TRUE(runAnswering(ws, ws.transfers().paste(std::nullopt)));
    EXPECT_EQ(harness.pasteboard.changeCount(), count);
}

TEST_F(WorkspaceTransferTest, AMovePasteKeepsWhatWasLeftBehindAsACutOnlyWhileThePasteboardIsItsOwn) {
    home.write(u"dst/b.txt"_s, "other");
    harness.preferences.setFileConflictBehavior(FileConflictBehavior::skip);
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s});
    ws.transfers().writeSelectionToPasteboard(FileTransferOperation::copy);
    showFolder(ws, u"dst"_s);

    ASSERT_TRUE(runAnswering(ws, ws.transfers().paste(FileTransferOperation::move))); // paste as move
    EXPECT_FALSE(home.exists(u"src/a.txt"_s));
    EXPECT_EQ(home.read(u"dst/b.txt"_s), "other");
    ASSERT_TRUE(ws.transfers().transferPayload());
    EXPECT_EQ(ws.transfers().transferPayload()->operation, FileTransferOperation::move);
    EXPECT_EQ(ws.transfers().transferPayload()->urls, QList<QString>{home.path(u"src/b.txt"_s)});
    EXPECT_EQ(FileDragDrop::URLs(harness.pasteboard), QList<QString>{home.path(u"src/b.txt"_s)});
    const auto& banner = ws.browserTabs().selectedTab()->browser().errorMessage();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->contains(u"1項目を移動しました。 1項目をスキップしました。"_s))
        << banner->toStdString();

    // Someone else writes while the next move runs: the pasteboard is left alone, the record dropped.
    harness.preferences.setFileConflictBehavior(FileConflictBehavior::keepBoth);
    auto paste = ws.transfers().paste(std::nullopt);
    auto text = std::make_unique<QMimeData>();
    text->setText(u"elsewhere"_s);
    harness.pasteboard.setMimeData(std::move(text));
    ASSERT_TRUE(runAnswering(ws, std::move(paste)));
    EXPECT_FALSE(home.exists(u"src/b.txt"_s));
    EXPECT_FALSE(ws.transfers().transferPayload());
    EXPECT_EQ(harness.pasteboard.mimeData()->text(), u"elsewhere"_s);
}

// A move that moves a folder follows it in every tab; the skipped item is still reported afterwards, on
// the tab that pasted or took the drop, also when that tab shows the folder the moved one left.
TEST_F(WorkspaceTransferTest, TheReportOfASkippedItemOutlastsTheFollowingOfAMovedFolder) {
    home.create({u"src/folder/inner.txt"_s, u"src/more/"_s});
    home.write(u"dst/b.txt"_s, "other");
    BrowserWorkspaceModel& ws = make();
    const auto follower = openTab(ws, u"src/folder"_s);
    select(ws, {u"src/folder"_s, u"src/b.txt"_s});
    ws.transfers().writeSelectionToPasteboard(FileTransferOperation::move);
    showFolder(ws, u"dst"_s);
    const FileConflictDecision skip{FileConflictResolution::skip, false};

    ASSERT_TRUE(runAnswering(ws, ws.transfers().paste(std::nullopt), {skip}));
    EXPECT_TRUE(home.exists(u"dst/folder/inner.txt"_s));
    EXPECT_EQ(home.read(u"dst/b.txt"_s), "other");
    EXPECT_EQ(follower->browser().currentURL(), home.path(u"dst/folder"_s));
    const auto& pasted = ws.browserTabs().selectedTab()->browser().errorMessage();
    ASSERT_TRUE(pasted);
    EXPECT_TRUE(pasted->contains(u"1項目を移動しました。 1項目をスキップしました。"_s))
        << pasted->toStdString();

    // A drop-move from the shown folder into another one.
    showFolder(ws, u"src"_s);
    home.write(u"dst/folder/b.txt"_s, "inside");
    ASSERT_TRUE(
        runAnswering(ws,
                     ws.transfers().dropItems({home.path(u"src/more"_s), home.path(u"src/b.txt"_s)},
                                              home.path(u"dst/folder"_s), FileTransferOperation::move),
                     {skip}));
    EXPECT_TRUE(home.exists(u"dst/folder/more"_s));
    EXPECT_TRUE(home.exists(u"src/b.txt"_s));
    EXPECT_EQ(shownNames(*ws.browserTabs().selectedTab()), (QStringList{u"a.txt"_s, u"b.txt"_s}));
    const auto& dropped = ws.browserTabs().selectedTab()->browser().errorMessage();
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->contains(u"1項目を移動しました。 1項目をスキップしました。"_s))
        << dropped->toStdString();
}

TEST_F(WorkspaceTransferTest, ConflictQuestionsSettleOneOrAllAndACancelTransfersNothing) {
    home.create({u"src/c.txt"_s});
    for (const QString& name : {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s})
        home.write(u"dst/"_s + name, "old");
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s, u"src/c.txt"_s});
    ws.transfers().writeSelectionToPasteboard(FileTransferOperation::copy);
    showFolder(ws, u"dst"_s);

    // The second of three questions cancelled: nothing at all, also not the first answer.
    QList<qsizetype> sizes;
    ASSERT_TRUE(runAnswering(ws, ws.transfers().paste(std::nullopt),
                             {FileConflictDecision{FileConflictResolution::keepBoth, false}, std::nullopt},
                             &sizes));
    EXPECT_EQ(sizes, (QList<qsizetype>{3, 2}));
    EXPECT_EQ(shownNames(*ws.browserTabs().selectedTab()), (QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}));
    EXPECT_FALSE(ws.transfers().isPreparingFileOperation());

    // Skip the first alone, then keep both for all that remain: one question less.
    sizes.clear();
    ASSERT_TRUE(runAnswering(ws, ws.transfers().paste(std::nullopt),
                             {FileConflictDecision{FileConflictResolution::skip, false},
                              FileConflictDecision{FileConflictResolution::keepBoth, true}},
                             &sizes));
    EXPECT_EQ(sizes, (QList<qsizetype>{3, 2}));
    EXPECT_EQ(ws.browserTabs().selectedTab()->itemsForSearch().size(), 5);
    EXPECT_EQ(home.read(u"dst/a.txt"_s), "old");
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"コピー"_s);

    // A replacement answered for all overwrites and clears the history instead of recording.
    ASSERT_TRUE(runAnswering(ws, ws.transfers().paste(std::nullopt),
                             {FileConflictDecision{FileConflictResolution::replace, true}}));
    EXPECT_EQ(home.read(u"dst/a.txt"_s), "alpha");
    EXPECT_FALSE(ws.transfers().fileUndoActionName());
}

// A paste is in the queue at once, waiting, while its items are looked at on their pool: held there (a
// server that stopped answering), the window goes on and the copy runs once the pool answers. Cancelled
// while it waits, it copies nothing and asks nothing, whatever the look finds afterwards.
TEST_F(WorkspaceTransferTest, APasteWaitsInTheQueueWhileItsItemsAreLookedAt) {
    home.write(u"dst/b.txt"_s, "old");
    const std::shared_ptr<QThreadPool> sourcePool = poolOfTheSourceFolder();
    BrowserWorkspaceModel& ws = make();
    struct Hold {
        QSemaphore gate;
        std::atomic<bool> holding = false;
    };
    const auto holdSourcePool = [&] {
        auto hold = std::make_shared<Hold>();
        sourcePool->start([hold] {
            hold->holding = true;
            hold->gate.acquire();
        });
        return hold;
    };
    const FileOperationManager& queue = ws.transfers().fileOperationManager();
    const auto copyFromSource = [&](const QString& name) {
        showFolder(ws, u"src"_s);
        select(ws, {u"src/"_s + name});
        ws.transfers().writeSelectionToPasteboard(FileTransferOperation::copy);
        showFolder(ws, u"dst"_s);
    };

    copyFromSource(u"a.txt"_s);
    std::shared_ptr<Hold> hold = holdSourcePool();
    QCoro::Task<> pasting = ws.transfers().paste(std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_EQ(queue.records().size(), 1);
    EXPECT_EQ(queue.records().first().state, ManagedFileOperationState::queued);
    EXPECT_EQ(queue.records().first().sourceNames, QStringList{u"a.txt"_s});
    EXPECT_TRUE(ws.transfers().isBusy());
    hold->gate.release();
    ASSERT_TRUE(runAnswering(ws, std::move(pasting)));
    EXPECT_EQ(home.read(u"dst/a.txt"_s), "alpha");
    EXPECT_EQ(queue.records().first().state, ManagedFileOperationState::completed);

    // b.txt conflicts. The scan for conflicts is held; the waiting paste is cancelled meanwhile.
    copyFromSource(u"b.txt"_s);
    std::shared_ptr<Hold> first = holdSourcePool();
    QCoro::Task<> cancelled = ws.transfers().paste(std::nullopt);
    std::shared_ptr<Hold> second = holdSourcePool();
    first->gate.release();
    ASSERT_TRUE(waitUntil([&] { return second->holding && ws.transfers().isPreparingFileOperation(); }));
    ASSERT_EQ(queue.records().size(), 2);
    ws.transfers().fileOperationManager().cancelOperation(queue.records().first().id);
    second->gate.release();
    bool asked = false;
    ASSERT_TRUE(waitUntil([&] {
        asked = asked || ws.transfers().fileConflictRequest().has_value();
        return !ws.transfers().isBusy();
    }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(queue.records().first().state, ManagedFileOperationState::cancelled);
    EXPECT_EQ(home.read(u"dst/b.txt"_s), "old");
    EXPECT_FALSE(home.exists(u"dst/b 2.txt"_s));
}

// A paste whose source never answers (its scan for conflicts held on a stopped server) keeps the turn to
// prepare; cancelled on its card while it waits, it gives the turn up at once, so that a later local paste
// prepares and completes while the first is still held. The held scan's late answer changes nothing.
TEST_F(WorkspaceTransferTest, CancellingAPasteHeldWhilePreparedLetsTheNextOneRun) {
    home.write(u"local/c.txt"_s, "gamma");
    home.write(u"dst/a.txt"_s, "old");
    const std::shared_ptr<QThreadPool> sourcePool = poolOfTheSourceFolder();
    BrowserWorkspaceModel& ws = make();
    auto gates = std::make_shared<std::array<QSemaphore, 2>>();
    std::atomic<int> holding = 0;
    const auto holdSourcePool = [&](int which) {
        sourcePool->start([gates, which, &holding] {
            ++holding;
            (*gates)[size_t(which)].acquire();
        });
    };
    const FileOperationManager& queue = ws.transfers().fileOperationManager();

    // The items are looked at, then the scan waits behind a hold that is never released meanwhile.
    holdSourcePool(0);
    QCoro::Task<> held = pasteIntoDst(ws, u"src/a.txt"_s);
    holdSourcePool(1);
    (*gates)[0].release();
    ASSERT_TRUE(waitUntil([&] { return holding == 2 && ws.transfers().isPreparingFileOperation(); }));
    QCoro::Task<> local = pasteIntoDst(ws, u"local/c.txt"_s);
    QCoreApplication::processEvents();
    ASSERT_EQ(queue.records().size(), 2);
    EXPECT_FALSE(home.exists(u"dst/c.txt"_s));

    ws.transfers().fileOperationManager().cancelOperation(queue.records().last().id);
    ASSERT_TRUE(waitUntil([&] { return home.exists(u"dst/c.txt"_s) && !ws.transfers().isBusy(); }));
    EXPECT_EQ(home.read(u"dst/c.txt"_s), "gamma");
    EXPECT_EQ(queue.records().first().state, ManagedFileOperationState::completed);
    EXPECT_EQ(queue.records().last().state, ManagedFileOperationState::cancelled);
    EXPECT_EQ(holding, 2); // still held

    (*gates)[1].release();
    sourcePool->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ws.transfers().fileConflictRequest().has_value());
    EXPECT_EQ(home.read(u"dst/a.txt"_s), "old");
    EXPECT_FALSE(ws.transfers().isBusy());
}

// A paste or drop given while another one is prepared (its question open) is neither lost nor mixed in:
// it waits in the queue at once and prepares, question included, when the ones before it are settled.
TEST_F(WorkspaceTransferTest, APasteOrDropWhileAnotherIsPreparedWaitsForItsTurn) {
    home.write(u"dst/a.txt"_s, "old");
    home.write(u"dst/b.txt"_s, "old");
    BrowserWorkspaceModel& ws = make();
    QCoro::Task<> first = pasteIntoDst(ws, u"src/a.txt"_s);
    ASSERT_TRUE(waitUntil([&] { return ws.transfers().fileConflictRequest().has_value(); }));
    const QUuid asked = ws.transfers().fileConflictRequest()->id;
    QCoro::Task<> second = ws.transfers().paste(std::nullopt);
    QCoro::Task<> dropped = ws.transfers().dropItems({home.path(u"src/b.txt"_s)}, home.path(u"dst"_s),
                                                     FileTransferOperation::copy);
    QCoreApplication::processEvents();
    EXPECT_EQ(ws.transfers().fileConflictRequest()->id, asked);
    EXPECT_EQ(ws.transfers().fileOperationManager().records().size(), 3);

    // The first question cancelled, the second kept both, the drop's replaced.
    QList<qsizetype> sizes;
    ASSERT_TRUE(runAnswering(ws, inTurn(std::move(first), std::move(second), std::move(dropped)),
                             {std::nullopt, FileConflictDecision{FileConflictResolution::keepBoth, false},
                              FileConflictDecision{FileConflictResolution::replace, false}},
                             &sizes));
    EXPECT_EQ(sizes, (QList<qsizetype>{1, 1, 1}));
    EXPECT_EQ(home.read(u"dst/a.txt"_s), "old");
    EXPECT_EQ(home.read(u"dst/aのコピー.txt"_s), "alpha");
    EXPECT_FALSE(home.exists(u"dst/aのコピー 2.txt"_s));
    EXPECT_EQ(home.read(u"dst/b.txt"_s), "beta");
    EXPECT_FALSE(ws.transfers().isPreparingFileOperation());
}

// The line to prepare keeps the order in which the pastes and drops were given, however long each one's
// items take to look at: a drop whose items answer at once waits behind a paste held on its source.
TEST_F(WorkspaceTransferTest, APasteHeldWhileItsItemsAreLookedAtKeepsItsPlaceInLine) {
    home.write(u"dst/a.txt"_s, "old");
    home.write(u"local/c.txt"_s, "gamma");
    home.write(u"dst/c.txt"_s, "old");
    const std::shared_ptr<QThreadPool> sourcePool = poolOfTheSourceFolder();
    BrowserWorkspaceModel& ws = make();
    QCoro::Task<> first = pasteIntoDst(ws, u"src/a.txt"_s);
    ASSERT_TRUE(waitUntil([&] { return ws.transfers().fileConflictRequest().has_value(); }));

    auto gate = std::make_shared<QSemaphore>();
    sourcePool->start([gate] { gate->acquire(); });
    QCoro::Task<> second = ws.transfers().paste(std::nullopt);
    QCoro::Task<> dropped = ws.transfers().dropItems({home.path(u"local/c.txt"_s)}, home.path(u"dst"_s),
                                                     FileTransferOperation::copy);
    ThreadPools::userInitiated()->waitForDone(); // the drop's items have been looked at
    QCoreApplication::processEvents();
    ws.transfers().cancelFileConflict();
    gate->release();

    // The second paste asks first (kept both), then the drop (replaced).
    QList<qsizetype> sizes;
    ASSERT_TRUE(runAnswering(ws, inTurn(std::move(first), std::move(second), std::move(dropped)),
                             {FileConflictDecision{FileConflictResolution::keepBoth, false},
                              FileConflictDecision{FileConflictResolution::replace, false}},
                             &sizes));
    EXPECT_EQ(sizes, (QList<qsizetype>{1, 1}));
    EXPECT_EQ(home.read(u"dst/a.txt"_s), "old");
    EXPECT_EQ(home.read(u"dst/aのコピー.txt"_s), "alpha");
    EXPECT_EQ(home.read(u"dst/c.txt"_s), "gamma");
    EXPECT_FALSE(home.exists(u"dst/cのコピー.txt"_s));
}

TEST_F(WorkspaceTransferTest, AFailedScanIsReportedAndNothingIsQueued) {
    BrowserWorkspaceModel& ws = make();
    ASSERT_TRUE(runAnswering(ws, ws.transfers().dropItems({home.path(u"src/gone.txt"_s)}, home.path(u"dst"_s),
                                                          FileTransferOperation::copy)));
    EXPECT_TRUE(ws.browserTabs().selectedTab()->browser().errorMessage());
    EXPECT_TRUE(ws.transfers().fileOperationManager().records().isEmpty());
    EXPECT_FALSE(ws.transfers().isPreparingFileOperation());
}

TEST_F(WorkspaceTransferTest, DropMovesIntoTheGivenFolderAndDuplicateMakesKeepBothCopies) {
    BrowserWorkspaceModel& ws = make();
    ASSERT_TRUE(runAnswering(ws, ws.transfers().dropItems({home.path(u"src/a.txt"_s)}, home.path(u"dst"_s),
                                                          FileTransferOperation::move)));
    EXPECT_TRUE(home.exists(u"dst/a.txt"_s));
    EXPECT_FALSE(home.exists(u"src/a.txt"_s));
    EXPECT_EQ(shownNames(*ws.browserTabs().selectedTab()),
              QStringList{u"b.txt"_s}); // the source folder was reloaded

    home.write(u"src/c.txt"_s, "gamma");
    select(ws, {u"src/b.txt"_s, u"src/c.txt"_s});
    ASSERT_TRUE(runAnswering(ws, ws.transfers().duplicateSelection()));
    EXPECT_EQ(ws.browserTabs().selectedTab()->itemsForSearch().size(), 4);
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs().size(), 2);
    for (const QString& copy : ws.browserTabs().selectedTab()->selectedURLs())
        EXPECT_TRUE(PathCodec::fileName(copy).contains(u"のコピー"_s)) << copy.toStdString();
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"複製"_s);
}

// A dangling symbolic link is an item like any other: it travels with the rest of the selection instead of
// failing the whole drop as a missing item.
TEST_F(WorkspaceTransferTest, ADanglingLinkTravelsWithTheRestOfTheSelection) {
    const QByteArray link = PathCodec::encode(home.path(u"src/dangling"_s));
    ASSERT_EQ(::symlink("/nonexistent/target", link.constData()), 0);
    BrowserWorkspaceModel& ws = make();
    for (const FileTransferOperation operation : {FileTransferOperation::copy, FileTransferOperation::move}) {
        SCOPED_TRACE(int(operation));
        const QString destination = operation == FileTransferOperation::copy ? u"dst"_s : u"dst/moved"_s;
        home.create({destination + u"/"_s});
        ASSERT_TRUE(runAnswering(
            ws, ws.transfers().dropItems({home.path(u"src/a.txt"_s), home.path(u"src/dangling"_s)},
                                         home.path(destination), operation)));
        EXPECT_FALSE(ws.browserTabs().selectedTab()->browser().errorMessage())
            << ws.browserTabs().selectedTab()->browser().errorMessage()->toStdString();
        EXPECT_TRUE(home.exists(destination + u"/a.txt"_s));
        struct stat status {};
        ASSERT_EQ(::lstat(PathCodec::encode(home.path(destination + u"/dangling"_s)).constData(), &status),
                  0);
        EXPECT_TRUE(S_ISLNK(status.st_mode));
    }
    struct stat status {};
    EXPECT_NE(::lstat(link.constData(), &status), 0) << "the move left the link behind";
}

// The history entry of a copy is made after it, off the main thread (a walk of the copied tree). Until it
// is pushed the workspace counts as busy: an undo asked the moment the copy looks done must undo the copy,
// not the step before it.
TEST_F(WorkspaceTransferTest, AnUndoAskedAsSoonAsACopyLooksDoneUndoesThatCopy) {
    BrowserWorkspaceModel& ws = make();
    // Runs a command and asks for an undo at the first turn after it has started in which the workspace
    // is not busy, then waits for both.
    const auto runUndoingAtOnce = [&](QCoro::Task<> command) {
        bool started = false;
        std::optional<QCoro::Task<>> undo;
        auto done = std::make_shared<bool>(false);
        auto continuation = command.then([done] { *done = true; });
        EXPECT_TRUE(waitUntil([&] {
            if (ws.transfers().isBusy())
                started = true;
            else if (started && !undo)
                undo = ws.transfers().undoLastFileOperation();
            return *done && undo;
        }));
        ASSERT_TRUE(undo);
        EXPECT_TRUE(finishes(std::move(*undo)));
    };
    ASSERT_TRUE(runAnswering(ws, ws.transfers().dropItems({home.path(u"src/a.txt"_s)}, home.path(u"dst"_s),
                                                          FileTransferOperation::copy)));
    ASSERT_TRUE(home.exists(u"dst/a.txt"_s));

    runUndoingAtOnce(ws.transfers().dropItems({home.path(u"src/b.txt"_s)}, home.path(u"dst"_s),
                                              FileTransferOperation::copy));
    EXPECT_FALSE(home.exists(u"dst/b.txt"_s)) << "the drop was not undone";
    EXPECT_TRUE(home.exists(u"dst/a.txt"_s)) << "the step before the drop was undone";

    select(ws, {u"src/b.txt"_s});
    ws.transfers().writeSelectionToPasteboard(FileTransferOperation::copy);
    showFolder(ws, u"dst"_s);
    runUndoingAtOnce(ws.transfers().paste(std::nullopt));
    EXPECT_FALSE(home.exists(u"dst/b.txt"_s)) << "the paste was not undone";
    EXPECT_TRUE(home.exists(u"dst/a.txt"_s)) << "the step before the paste was undone";
}

// An undo of a copy that took along to the Trash what someone put into the copy after the undo checked it
// says so, in the tab selected once the folders are shown again.
TEST_F(WorkspaceTransferTest, AnUndoOfACopyTellsWhatWentToTheTrashWithIt) {
    home.write(u"src/dir/x.txt"_s, "x");
    home.write(u"theirs/z.txt"_s, "z");
    BrowserWorkspaceModel& ws = make();
    ASSERT_TRUE(runAnswering(ws, ws.transfers().dropItems({home.path(u"src/dir"_s)}, home.path(u"dst"_s),
                                                          FileTransferOperation::copy)));
    ASSERT_TRUE(home.exists(u"dst/dir/x.txt"_s));
    FileOperationService& discard = FileOperationHistoryFileSystem::discardService();
    const FileOperationService saved = discard;
    discard = FileOperationService([this](const QString& path) -> Result<QString> {
        EXPECT_EQ(::rename(PathCodec::encode(home.path(u"theirs"_s)).constData(),
                           PathCodec::encode(home.path(u"dst/dir/theirs"_s)).constData()),
                  0);
        return FileOperationService::defaultTrashItem(path);
    });
    const bool undone = finishes(ws.transfers().undoLastFileOperation());
    discard = saved;

    ASSERT_TRUE(undone);
    EXPECT_FALSE(home.exists(u"dst/dir"_s));
    const std::optional<QString> note = ws.browserTabs().selectedTab()->browser().noteMessage();
    ASSERT_TRUE(note);
    EXPECT_TRUE(
        note->startsWith(u"“dir”のコピーを取り消したとき、後から中に入れられた項目もいっしょにゴミ箱へ"_s))
        << note->toStdString();
    EXPECT_TRUE(note->endsWith(u"/dir/theirs"_s)) << note->toStdString();
}

// Duplicate reduces the selection to its top level before it copies (a file inside a selected folder goes
// with the folder), and copies into the folder of the tab it was asked in, whichever tab is selected by the
// time the reduction is done.
TEST_F(WorkspaceTransferTest, DuplicateCopiesTheTopLevelIntoTheFolderItWasAskedIn) {
    home.create({u"src/dir/inner.txt"_s});
    BrowserWorkspaceModel& ws = make();
    const BrowserWorkspaceModel::TabPointer asked = ws.browserTabs().selectedTab();
    select(ws, {u"src/dir"_s, u"src/dir/inner.txt"_s});
    QCoro::Task<> duplicating = ws.transfers().duplicateSelection();
    ws.browserTabs().addTab(home.path(u"dst"_s), BrowserViewMode::list, true);
    ASSERT_NE(ws.browserTabs().selectedTab(), asked);
    ASSERT_TRUE(runAnswering(ws, std::move(duplicating)));
    EXPECT_TRUE(home.exists(u"src/dirのコピー/inner.txt"_s));
    EXPECT_FALSE(home.exists(u"src/innerのコピー.txt"_s));
    EXPECT_FALSE(home.exists(u"dst/dirのコピー"_s));
    EXPECT_FALSE(home.exists(u"dst/dir"_s));
    EXPECT_EQ(shownNames(*asked), (QStringList{u"a.txt"_s, u"b.txt"_s, u"dir"_s, u"dirのコピー"_s}));
}

TEST_F(WorkspaceTransferTest, TrashingAFolderAndAFileInsideItTrashesTheFolderAndKeepsFailuresSelected) {
    home.create({u"src/dir/inner.txt"_s});
    // The second item refuses to go: the failure stays selected and is reported once.
    ManagedFileOperationExecutor executor{FileOperationService(
        [](const QString& path) -> Result<QString> {
            if (path.endsWith(u"b.txt"_s))
                return fail(AppError::fromErrno(EACCES, FileAccess::Writing, path));
            return FileOperationService::defaultTrashItem(path);
        },
        {})};
    harness.executor = executor;
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"src/dir"_s, u"src/dir/inner.txt"_s, u"src/a.txt"_s, u"src/b.txt"_s});
    ASSERT_TRUE(runAnswering(ws, ws.itemCommands().moveSelectionToTrash()));
    EXPECT_FALSE(home.exists(u"src/dir"_s));
    EXPECT_FALSE(home.exists(u"src/a.txt"_s));
    EXPECT_TRUE(home.exists(u"src/b.txt"_s));
    EXPECT_TRUE(home.exists(u".local/share/Trash/files/dir/inner.txt"_s));
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), paths({u"src/b.txt"_s}));
    const auto& banner = ws.browserTabs().selectedTab()->browser().errorMessage();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->contains(u"2項目をゴミ箱に移動しました。 1項目を処理できませんでした。 b.txt: "_s))
        << banner->toStdString();
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"ゴミ箱への移動"_s);
}

TEST_F(WorkspaceTransferTest, TheItemFollowingARemovalComesAfterTheLastRemovedElseBeforeTheFirst) {
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s})
        home.create({u"five/"_s + name});
    BrowserWorkspaceModel& ws = make();
    showFolder(ws, u"five"_s);
    struct Case {
        QStringList removed;
        std::optional<QString> following;
    };
    const std::vector<Case> cases = {
        {{u"C"_s, u"D"_s}, u"E"_s}, {{u"D"_s, u"E"_s}, u"C"_s},
        {{u"B"_s, u"D"_s}, u"E"_s}, {{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}, std::nullopt},
        {{u"X"_s}, std::nullopt},
    };
    for (const Case& c : cases) {
        QList<QString> removed;
        for (const QString& name : c.removed)
            removed.append(home.path(u"five/"_s + name));
        const auto expected =
            c.following ? std::optional(home.path(u"five/"_s + *c.following)) : std::nullopt;
        EXPECT_EQ(BrowserItemCommands::urlFollowingRemoval(removed, *ws.browserTabs().selectedTab()),
                  expected)
            << c.removed.join(u',').toStdString();
    }
}

TEST_F(WorkspaceTransferTest, RelocationGoesByWholeComponentsDeepestSourceFirst) {
    const QList<FileOperationTransfer> given = {
        {u"/r/A"_s, u"/r/X"_s}, {u"/r/A/B/."_s, u"/r/X/C"_s}, {u"/r/same"_s, u"/r/./same"_s}};
    const QList<FileOperationTransfer> list = BrowserRelocations::relocationList(given);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.first().sourceURL, u"/r/A/B"_s);
    struct Case {
        QString url;
        QString expected;
    };
    const std::vector<Case> cases = {
        {u"/r/A/B/f"_s, u"/r/X/C/f"_s}, {u"/r/A/D/g"_s, u"/r/X/D/g"_s}, {u"/r/A"_s, u"/r/X"_s},
        {u"/r/Ab/h"_s, u"/r/Ab/h"_s},   {u"/r/other"_s, u"/r/other"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserRelocations::relocated(c.url, list), c.expected) << c.url.toStdString();
}

TEST_F(WorkspaceTransferTest, RelocationCarriesTabsSelectionsClosedTabsAndTheClipboardRecord) {
    home.create({u"Proj/sub/f"_s, u"Project/x"_s});
    BrowserWorkspaceModel& ws = make();
    const auto inside = openTab(ws, u"Proj/sub"_s);
    const auto parent = openTab(ws, u""_s);
    const auto sibling = openTab(ws, u"Project"_s);
    parent->setSelectedURLs(paths({u"Proj"_s}));
    const QUuid closing = openTab(ws, u"Proj"_s)->id();
    ws.browserTabs().closeTab(closing);
    ws.transfers().writeTransferPayload({home.path(u"Proj/sub/f"_s)}, FileTransferOperation::copy);
    const int writes = harness.sessionDefaults.writeCount();

    ASSERT_EQ(::rename(PathCodec::encode(home.path(u"Proj"_s)).constData(),
                       PathCodec::encode(home.path(u"Renamed"_s)).constData()),
              0);
    ASSERT_TRUE(finishes(
        ws.relocations().applyDirectoryRelocations({{home.path(u"Proj"_s), home.path(u"Renamed"_s)}})));
    EXPECT_EQ(inside->browser().currentURL(), home.path(u"Renamed/sub"_s));
    EXPECT_EQ(sibling->browser().currentURL(), home.path(u"Project"_s));
    EXPECT_EQ(parent->selectedURLs(), paths({u"Renamed"_s})); // survives the reload of its folder
    EXPECT_EQ(ws.browserTabs().closedTabs().first().url, home.path(u"Renamed"_s));
    EXPECT_EQ(ws.transfers().transferPayload()->urls, QList<QString>{home.path(u"Renamed/sub/f"_s)});
    EXPECT_EQ(FileDragDrop::URLs(harness.pasteboard), QList<QString>{home.path(u"Renamed/sub/f"_s)});
    EXPECT_GT(harness.sessionDefaults.writeCount(), writes);

    // A record made before someone else wrote to the pasteboard is dropped, not rewritten.
    harness.pasteboard.clear();
    ASSERT_TRUE(finishes(
        ws.relocations().applyDirectoryRelocations({{home.path(u"Renamed"_s), home.path(u"Again"_s)}})));
    EXPECT_FALSE(ws.transfers().transferPayload());
    // Only transfers onto their own place: nothing happens, the session is not saved.
    const int before = harness.sessionDefaults.writeCount();
    ASSERT_TRUE(
        finishes(ws.relocations().applyDirectoryRelocations({{home.path(u"x"_s), home.path(u"./x"_s)}})));
    EXPECT_EQ(harness.sessionDefaults.writeCount(), before);
}

namespace {

// A sidebar over the test's home alone: no user folders, remote volumes, cloud locations or mounts.
class HomeSidebar {
public:
    explicit HomeSidebar(const QString& home)
        : m_resolver(resolverWithoutMounts())
        , m_environment(environmentOver(home)) {}

    SidebarModel* model() { return &m_model; }

private:
    static std::shared_ptr<SessionFileReferenceResolver> resolverWithoutMounts() {
        auto resolver = std::make_shared<SessionFileReferenceResolver>();
        resolver->mountTable = [] { return Result<MountTable>(MountTable()); };
        return resolver;
    }
    static SidebarModel::Environment environmentOver(const QString& home) {
        SidebarModel::Environment environment;
        environment.homeDirectory = [home] { return home; };
        environment.userFolder = [](const QString&) { return std::optional<QString>(); };
        environment.isOnRemoteVolume = [](const QString&) { return false; };
        environment.cloudLocations = [](const QString&) { return QList<CloudLocation>(); };
        environment.oneDriveLocations = [](const QString&) { return QList<CloudLocation>(); };
        return environment;
    }

    InMemoryDefaultsStore m_defaults;
    std::shared_ptr<SessionFileReferenceResolver> m_resolver;
    FakeVolumeSource m_volumes;
    FakeMounter m_mounter;
    SidebarModel::Environment m_environment;
    SidebarModel m_model{m_defaults,   u"SidebarFavorites.v1"_s, m_resolver, m_volumes, m_mounter,
                         m_environment};
};

class FailingEmptier final : public FinderTrashEmptying {
public:
    QCoro::Task<Result<void>> emptyTrash() override {
        co_return fail(AppError::service(u"Test"_s, 1, u"ゴミ箱を空にできませんでした。"_s));
    }
};

} // namespace

TEST_F(WorkspaceTransferTest, EmptyingTheTrashEmptiesOnlyThisUsersTrashesAndReloadsTheTabsShowingIt) {
    const QString uid = QString::number(::geteuid());
    home.write(u".local/share/Trash/files/old.txt"_s, "x");
    home.write(u".local/share/Trash/info/old.txt.trashinfo"_s, "[Trash Info]\n");
    home.create({u"vol/.Trash-"_s + uid + u"/files/v/w"_s, u"vol/keep.txt"_s, u"outside/precious"_s});
    // A link inside the trash goes, never what it points to.
    ASSERT_EQ(::symlink(PathCodec::encode(home.path(u"outside"_s)).constData(),
                        PathCodec::encode(home.path(u".local/share/Trash/files/link"_s)).constData()),
              0);
    HomeSidebar sidebar(home.root());
    auto emptier = std::make_shared<SystemFinderTrashEmptier>();
    const FixtureMountTable mounts({{home.root()}, {home.path(u"vol"_s)}});
    harness.configuration.sidebar = sidebar.model();
    harness.configuration.trashEmptier = emptier;
    BrowserWorkspaceModel& ws = make();
    EXPECT_FALSE(ws.itemCommands().canEmptyTrash());
    ASSERT_TRUE(finishes(ws.itemCommands().emptyTrash())); // refused outside the Trash
    EXPECT_TRUE(home.exists(u".local/share/Trash/files/old.txt"_s));

    const auto other = openTab(ws, u".local/share/Trash/files"_s);
    showFolder(ws, u".local/share/Trash/files"_s);
    ASSERT_TRUE(ws.itemCommands().canEmptyTrash());
    ASSERT_TRUE(finishes(ws.itemCommands().emptyTrash()));
    EXPECT_FALSE(home.exists(u".local/share/Trash/files/old.txt"_s));
    EXPECT_FALSE(home.exists(u".local/share/Trash/info/old.txt.trashinfo"_s));
    EXPECT_FALSE(home.exists(u"vol/.Trash-"_s + uid + u"/files/v"_s));
    EXPECT_TRUE(home.exists(u".local/share/Trash/files"_s));
    EXPECT_TRUE(home.exists(u"outside/precious"_s));
    EXPECT_TRUE(home.exists(u"vol/keep.txt"_s));
    EXPECT_TRUE(ws.browserTabs().selectedTab()->itemsForSearch().isEmpty());
    EXPECT_TRUE(other->itemsForSearch().isEmpty());
    EXPECT_FALSE(ws.browserTabs().selectedTab()->browser().errorMessage());
    harness.workspace.reset();
    settleBackgroundWork();
}

// The trashes of network mounts, and of mounts reached through one, are left alone: a server that
// stopped answering would hold the emptying for ever.
TEST_F(WorkspaceTransferTest, EmptyingTheTrashLeavesTheTrashesOfNetworkMountsAlone) {
    const QString trash = u"/.Trash-"_s + QString::number(::geteuid()) + u"/files/x"_s;
    home.create({u"local"_s + trash, u"nfs"_s + trash, u"nfs/inner"_s + trash, u"ssh"_s + trash});
    const FixtureMountTable mounts({{home.root()},
                                    {home.path(u"local"_s)},
                                    {home.path(u"nfs"_s), "nfs4", "server:/nfs"},
                                    {home.path(u"nfs/inner"_s)},
                                    {home.path(u"ssh"_s), "fuse.sshfs", "me@host:/"}});
    SystemFinderTrashEmptier emptier;
    std::optional<Result<void>> emptied;
    auto done = emptier.emptyTrash().then([&](Result<void> result) { emptied = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return emptied.has_value(); }));
    EXPECT_TRUE(*emptied);
    EXPECT_FALSE(home.exists(u"local"_s + trash));
    EXPECT_TRUE(home.exists(u"nfs"_s + trash));
    EXPECT_TRUE(home.exists(u"nfs/inner"_s + trash));
    EXPECT_TRUE(home.exists(u"ssh"_s + trash));

    // No readable mount table: the home trash alone.
    EXPECT_TRUE(
        SystemFinderTrashEmptier::localMountPoints(fail(AppError::posix(EACCES, u"/proc/self/mountinfo"_s)))
            .isEmpty());
}

TEST_F(WorkspaceTransferTest, AFailedEmptyingIsShownInTheBanner) {
    HomeSidebar sidebar(home.root());
    harness.configuration.sidebar = sidebar.model();
    harness.configuration.trashEmptier = std::make_shared<FailingEmptier>();
    home.create({u".local/share/Trash/files/"_s});
    BrowserWorkspaceModel& ws = make();
    showFolder(ws, u".local/share/Trash/files"_s);
    ASSERT_TRUE(finishes(ws.itemCommands().emptyTrash()));
    const auto& banner = ws.browserTabs().selectedTab()->browser().errorMessage();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->contains(u"ゴミ箱を空にできませんでした。"_s));
    harness.workspace.reset();
    settleBackgroundWork();
}

// A volume that stops answering holds only its own trash: the emptying empties the home trash and the
// volumes that answer, ends while the stopped one is still held, never from the main thread, and says
// what it emptied and which volume it left alone. Its trash stays as it was, even once it answers again.
TEST_F(WorkspaceTransferTest, EmptyingTheTrashEmptiesTheVolumesThatAnswerAndNamesTheOneThatDoesNot) {
    const QString uid = QString::number(::geteuid());
    const QString stuckItem = u"stuck/.Trash-"_s + uid + u"/files/s"_s;
    const QString diskItem = u"disk/.Trash-"_s + uid + u"/files/d"_s;
    home.create({u".local/share/Trash/files/old.txt"_s, stuckItem, diskItem});
    HomeSidebar sidebar(home.root());
    auto emptier = std::make_shared<SystemFinderTrashEmptier>();
    // Long enough for the volume that answers, on a busy machine too.
    emptier->answerWait = std::chrono::seconds(3);
    // The stopped volume comes first: the others must not wait behind it. Only the test's own volumes.
    const FixtureMountTable mounts(
        {{home.path(u"stuck"_s), "fuse.exfat", "/dev/stuck"}, {home.path(u"disk"_s), "ext4", "/dev/disk"}});
    harness.configuration.sidebar = sidebar.model();
    harness.configuration.trashEmptier = emptier;
    BrowserWorkspaceModel& ws = make();
    showFolder(ws, u".local/share/Trash/files"_s);
    ASSERT_TRUE(ws.itemCommands().canEmptyTrash());

    HeldVolume stuck(home.path(u"stuck"_s));
    stuck.hold();
    auto done = std::make_shared<bool>(false);
    auto emptying = ws.itemCommands().emptyTrash().then([done] { *done = true; });
    EXPECT_TRUE(stuck.waitUntilHeld()) << "nothing looked at the stopped volume";
    EXPECT_TRUE(HeldVolume::mainThreadAnswers()) << "the window stopped answering";
    ASSERT_TRUE(waitUntil([&] { return *done; })) << "the emptying waited for the stopped volume";
    EXPECT_FALSE(home.exists(diskItem));
    EXPECT_FALSE(home.exists(u".local/share/Trash/files/old.txt"_s));
    // What was done and what was not, as a note: no failure.
    EXPECT_EQ(ws.browserTabs().selectedTab()->browser().errorMessage(), std::nullopt);
    EXPECT_EQ(
        ws.browserTabs().selectedTab()->browser().noteMessage().value_or(QString()),
        u"ゴミ箱を空にしました。ただし、ボリューム「stuck」が応答しないため、そのゴミ箱は空にしていません。"_s);
    EXPECT_EQ(stuck.mainThreadPaths(), QStringList()) << "the main thread called the stopped volume";

    stuck.release();
    ThreadPools::forNetworkMount(ThreadPools::userInitiated(), home.path(u"stuck"_s))->waitForDone();
    EXPECT_TRUE(home.exists(stuckItem));
}

// Copy and cut reduce the selection to its top-level items by the kinds the listing gave them: a volume
// that stopped answering is not asked on the main thread, and a folder still absorbs what lies in it.
TEST_F(WorkspaceTransferTest, CopyingFromAStoppedVolumeTakesTheFoldersFromTheListing) {
    home.create({u"vol/top/g"_s, u"vol/e"_s});
    BrowserWorkspaceModel& ws = make();
    showFolder(ws, u"vol"_s);
    HeldVolume stopped(home.path(u"vol"_s));
    stopped.hold();
    select(ws, {u"vol/top"_s, u"vol/top/g"_s, u"vol/e"_s});

    ws.transfers().writeSelectionToPasteboard(FileTransferOperation::copy);
    EXPECT_TRUE(HeldVolume::mainThreadAnswers()) << "the window stopped answering";
    EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread called the stopped volume";
    ASSERT_TRUE(ws.transfers().transferPayload());
    EXPECT_EQ(ws.transfers().transferPayload()->urls,
              (QList<QString>{home.path(u"vol/e"_s), home.path(u"vol/top"_s)}));
}
