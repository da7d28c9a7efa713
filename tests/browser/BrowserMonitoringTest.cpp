#include "BrowserTestSupport.h"

#include "browser/BrowserModel.h"
#include "files/FileItemPatch.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "support/HeldVolume.h"
#include "support/TempTree.h"

#include <QDir>
#include <cstdio>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A browser on hand-completed listings and hand-fired folder monitors.
class BrowserMonitoringTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = std::make_unique<BrowserModel>(u"/a"_s, service, false, true, true, true, nullptr, nullptr,
                                               monitors.environment(scheduler));
        completeLast(QList<FileItem>{itemIn(u"/a"_s, u"one"_s)});
    }
    void TearDown() override {
        model.reset();
        service->completeAll(AppError::cancelled());
        // The remote-folder check of the last location may still run on the utility pool; the set-up
        // awaiting it resumes and ends, so no suspended coroutine is left at exit.
        settleBackgroundWork();
    }
    void completeLast(Result<QList<FileItem>> result) {
        service->complete(service->calls.size() - 1, std::move(result));
        flushTurns();
    }
    // The name of the `i`-th of the numbered files, zero-padded to `digits`.
    static QString numberedName(int i, int digits) { return u"f%1"_s.arg(i, digits, 10, QChar(u'0')); }
    // Reloads /a, listing `count` numbered files named with `digits` digits.
    void showNumberedFiles(int count, int digits) {
        QList<FileItem> listing;
        for (int i = 0; i < count; ++i)
            listing.append(itemIn(u"/a"_s, numberedName(i, digits)));
        model->performNavigation(u"/a"_s, NavigationTransition::reload);
        completeLast(listing);
    }
    std::size_t calls() const { return service->calls.size(); }

    ManualScheduler scheduler;
    FakeMonitors monitors;
    std::shared_ptr<ManualDirectoryService> service = std::make_shared<ManualDirectoryService>();
    std::unique_ptr<BrowserModel> model;
};

TEST_F(BrowserMonitoringTest, ABurstOfNoticesReloadsOnce) {
    ASSERT_EQ(model->monitoredURL(), u"/a"_s);
    for (int i = 0; i < 10; ++i) {
        monitors.fire(u"/a"_s, DirectoryMonitorEvent::changed);
        scheduler.advance(10ms);
    }
    flushTurns();
    scheduler.advance(189ms); // 199 ms after the last notice
    flushTurns();
    EXPECT_EQ(calls(), 1u);
    scheduler.advance(1ms);
    flushTurns();
    ASSERT_EQ(calls(), 2u);
    EXPECT_EQ(service->calls.back()->path, u"/a"_s);

    // The reload of the same folder keeps the watch and becomes a change set.
    const int started = monitors.started;
    completeLast(QList<FileItem>{itemIn(u"/a"_s, u"one"_s), itemIn(u"/a"_s, u"two"_s)});
    EXPECT_EQ(monitors.started, started);
    EXPECT_FALSE(model->itemsChangeSet().requiresFullReload);
    EXPECT_EQ(model->itemsChangeSet().insertedIndexes, QSet<qsizetype>{1});
}

// A relisting the program starts because the folder changed keeps what an operation reported there, which
// the user may not have read yet. The user's own reload clears it, and a failed listing's message goes
// with the next listing, whoever starts it.
TEST_F(BrowserMonitoringTest, ARelistingOnANoticeKeepsWhatAnOperationReportedButNotWhatAListingSaid) {
    const auto relistOnNotice = [&] {
        const std::size_t before = calls();
        monitors.fire(u"/a"_s, DirectoryMonitorEvent::changed);
        scheduler.advance(200ms);
        flushTurns();
        ASSERT_EQ(calls(), before + 1);
        completeLast(QList<FileItem>{itemIn(u"/a"_s, u"one"_s)});
    };
    model->reportError(AppError::posix(EACCES, u"/a/one"_s));
    const std::optional<QString> reported = model->errorMessage();
    ASSERT_TRUE(reported);
    ASSERT_NO_FATAL_FAILURE(relistOnNotice());
    EXPECT_EQ(model->errorMessage(), reported);

    model->navigate(u"/a"_s);
    completeLast(QList<FileItem>{itemIn(u"/a"_s, u"one"_s)});
    EXPECT_FALSE(model->errorMessage());

    model->navigate(u"/a"_s);
    completeLast(std::unexpected(AppError::posix(EIO, u"/a"_s)));
    ASSERT_TRUE(model->errorMessage());
    ASSERT_NO_FATAL_FAILURE(relistOnNotice());
    EXPECT_FALSE(model->errorMessage());
}

// The Trash lists the trashes of other volumes too: a change in one of them (an item put back or deleted
// there) lists the Trash again, and a browser that left the Trash no longer listens to them.
TEST(BrowserTrashMonitoringTest, TheTrashWatchesTheTrashesOfOtherVolumes) {
    TempHome home;
    ManualScheduler scheduler;
    FakeMonitors monitors;
    auto service = std::make_shared<ManualDirectoryService>();
    BrowserModelEnvironment environment = monitors.environment(scheduler);
    environment.trashVolumes = [] { return QStringList{u"/"_s, u"/vol"_s}; };
    environment.volumeTrashFolders = [](const QString& mountPoint) {
        return mountPoint == u"/vol"_s ? QStringList{Trash::homeTrashPath(), u"/vol/.Trash-1000"_s}
                                       : QStringList{Trash::homeTrashPath()};
    };
    const QString trash = Trash::homeTrashFilesPath();
    const QString other = u"/vol/.Trash-1000/files"_s;
    auto model = std::make_unique<BrowserModel>(trash, service, false, true, true, true, nullptr, nullptr,
                                                environment);
    const auto completeLast = [&] {
        service->complete(service->calls.size() - 1, QList<FileItem>{});
        flushTurns();
    };
    completeLast();
    ASSERT_TRUE(waitUntil([&] {
        flushTurns();
        return monitors.watches(other);
    }));
    EXPECT_EQ(monitors.started, 2); // the home trash's files/ folder and the other volume's

    const std::size_t before = service->calls.size();
    // The other volumes' watches report on their own thread; the model hears of it on its next turn.
    monitors.fire(other, DirectoryMonitorEvent::changed);
    flushTurns();
    scheduler.advance(200ms);
    flushTurns();
    ASSERT_EQ(service->calls.size(), before + 1);
    EXPECT_EQ(service->calls.back()->path, trash);
    completeLast();

    model->navigate(u"/a"_s);
    flushTurns();
    completeLast();
    const std::size_t away = service->calls.size();
    monitors.fire(other, DirectoryMonitorEvent::changed);
    flushTurns();
    scheduler.advance(200ms);
    flushTurns();
    EXPECT_EQ(service->calls.size(), away);
    model.reset();
    service->completeAll(AppError::cancelled());
    settleBackgroundWork();
    // Each volume's watches are set up on that volume's own pool, with the test's monitors.
    for (const QString& volume : {u"/"_s, u"/vol"_s})
        ThreadPools::forNetworkMount(ThreadPools::utility(), volume)->waitForDone();
}

// A copy writing thousands of files: every notice only moves the end of the one wait under way.
TEST_F(BrowserMonitoringTest, NoticesOfABurstMoveOneWait) {
    monitors.fire(u"/a"_s, DirectoryMonitorEvent::changed);
    const std::size_t waiting = scheduler.pendingCount();
    for (int i = 0; i < 50; ++i) {
        monitors.fire(u"/a"_s, DirectoryMonitorEvent::changed);
        scheduler.advance(10ms);
        EXPECT_EQ(scheduler.pendingCount(), waiting);
    }
    flushTurns();
    EXPECT_EQ(calls(), 1u);
    scheduler.advance(200ms);
    flushTurns();
    EXPECT_EQ(calls(), 2u);
}

// Named entries are read alone and patch the listing: no relisting, a change set of the patch only.
TEST_F(BrowserMonitoringTest, NamedChangesPatchTheListingWithoutRelisting) {
    const int revision = model->itemsRevision();
    monitors.fireNames(u"/a"_s, {u"two"_s, u"one"_s});
    flushTurns();
    ASSERT_EQ(service->entryCalls.size(), 1u);
    EXPECT_EQ(QSet<QString>(service->entryCalls[0]->names.cbegin(), service->entryCalls[0]->names.cend()),
              (QSet<QString>{u"one"_s, u"two"_s}));
    FileItem grown = itemIn(u"/a"_s, u"one"_s);
    grown.fileSize = 5;
    service->completeEntries(0, QList<FileItem>{itemIn(u"/a"_s, u"two"_s), grown});
    ASSERT_TRUE(waitUntil([&] { return model->itemsRevision() == revision + 1; }));
    EXPECT_EQ(calls(), 1u);
    EXPECT_EQ(model->items(), (QList<FileItem>{grown, itemIn(u"/a"_s, u"two"_s)}));
    EXPECT_EQ(model->itemsChangeSet().insertedIndexes, QSet<qsizetype>{1});
    EXPECT_EQ(model->itemsChangeSet().updatedIndexes, QSet<qsizetype>{0});
    EXPECT_TRUE(model->itemsChangeSet().removedIndexes.isEmpty());
    ASSERT_TRUE(model->itemsPatch());
    EXPECT_EQ(model->itemsPatch()->inserted, QList<FileItem>{itemIn(u"/a"_s, u"two"_s)});
    ASSERT_EQ(model->itemsPatch()->updated.size(), 1);
    EXPECT_EQ(model->itemsPatch()->updated[0].second, grown);

    // A rename names both entries: the old one is gone, the new one listed.
    monitors.fireNames(u"/a"_s, {u"one"_s, u"uno"_s});
    scheduler.advance(BrowserModel::patchInterval);
    flushTurns();
    ASSERT_EQ(service->entryCalls.size(), 2u);
    service->completeEntries(1, QList<FileItem>{itemIn(u"/a"_s, u"uno"_s)});
    ASSERT_TRUE(waitUntil([&] { return model->itemsRevision() == revision + 2; }));
    EXPECT_EQ(model->items(), (QList<FileItem>{itemIn(u"/a"_s, u"two"_s), itemIn(u"/a"_s, u"uno"_s)}));
    EXPECT_EQ(model->itemsChangeSet().removedIndexes, QSet<qsizetype>{0});
    EXPECT_EQ(model->itemsChangeSet().insertedIndexes, QSet<qsizetype>{1});
    EXPECT_EQ(model->itemsPatch()->removed, QList<FileItem>{grown});

    // A listing afterwards is a whole change again.
    model->performNavigation(u"/a"_s, NavigationTransition::reload);
    completeLast(QList<FileItem>{itemIn(u"/a"_s, u"two"_s)});
    EXPECT_FALSE(model->itemsPatch());
    EXPECT_EQ(calls(), 2u);
}

// A folder that changes without pause (files going to the trash one by one) patches the listing at a
// bounded rate: the first change is read at once, every change within the interval after that patch
// started waits and is read with the others in one patch, one change of the listing for them all.
TEST_F(BrowserMonitoringTest, ChangesWithinOneIntervalBecomeOnePatch) {
    showNumberedFiles(40, 2);
    int changes = 0;
    QObject::connect(model.get(), &BrowserModel::itemsChanged, [&changes] { ++changes; });

    monitors.fireNames(u"/a"_s, {u"f00"_s});
    flushTurns();
    ASSERT_EQ(service->entryCalls.size(), 1u);
    service->completeEntries(0, QList<FileItem>{});
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));

    for (int i = 1; i < 40; ++i) {
        monitors.fireNames(u"/a"_s, {numberedName(i, 2)});
        flushTurns();
        scheduler.advance(1ms);
    }
    flushTurns();
    EXPECT_EQ(service->entryCalls.size(), 1u);
    scheduler.advance(BrowserModel::patchInterval);
    flushTurns();
    ASSERT_EQ(service->entryCalls.size(), 2u);
    EXPECT_EQ(service->entryCalls[1]->names.size(), 39);
    service->completeEntries(1, QList<FileItem>{});
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
    EXPECT_TRUE(model->items().isEmpty());
    // One removal of one contiguous range.
    ASSERT_TRUE(model->itemsPatch());
    EXPECT_EQ(model->itemsPatch()->removed.size(), 39);
    scheduler.advance(BrowserModel::patchInterval);
    flushTurns();
    EXPECT_EQ(service->entryCalls.size(), 2u);
    EXPECT_EQ(changes, 2);
}

// A large listing is patched less often, as each patch costs the views about a pass over its rows.
TEST_F(BrowserMonitoringTest, ALargeListingWaitsLongerBetweenPatches) {
    EXPECT_EQ(BrowserModel::patchIntervalFor(40), BrowserModel::patchInterval);
    EXPECT_EQ(BrowserModel::patchIntervalFor(20000), 250ms);
    EXPECT_EQ(BrowserModel::patchIntervalFor(1000000), BrowserModel::maxPatchInterval);
    showNumberedFiles(20000, 5);
    ASSERT_TRUE(waitUntil([&] { return model->items().size() == 20000 && !model->isLoading(); }));
    monitors.fireNames(u"/a"_s, {numberedName(0, 5)});
    ASSERT_TRUE(waitUntil([&] { return service->entryCalls.size() == 1u; }));
    service->completeEntries(0, QList<FileItem>{});
    ASSERT_TRUE(waitUntil([&] { return model->items().size() == 19999; }));

    const std::chrono::milliseconds interval = BrowserModel::patchIntervalFor(19999);
    EXPECT_GT(interval, 240ms);
    monitors.fireNames(u"/a"_s, {numberedName(1, 5)});
    flushTurns();
    scheduler.advance(interval - 1ms);
    flushTurns();
    EXPECT_EQ(service->entryCalls.size(), 1u);
    scheduler.advance(1ms);
    flushTurns();
    EXPECT_EQ(service->entryCalls.size(), 2u);
}

// A listing that comes in name order keeps it through patches, for the views that follow it as it is;
// one in no promised order takes new entries at its end.
TEST_F(BrowserMonitoringTest, APatchKeepsAListingInNameOrder) {
    struct Case {
        bool promisesNameOrder;
        QList<FileItem> patched;
        QSet<qsizetype> inserted;
    };
    const QList<Case> cases{
        {true, {itemIn(u"/a"_s, u"a"_s), itemIn(u"/a"_s, u"b"_s), itemIn(u"/a"_s, u"c"_s)}, {0, 2}},
        {false, {itemIn(u"/a"_s, u"b"_s), itemIn(u"/a"_s, u"c"_s), itemIn(u"/a"_s, u"a"_s)}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.promisesNameOrder);
        service->promisesNameOrder = c.promisesNameOrder;
        model->performNavigation(u"/a"_s, NavigationTransition::reload);
        completeLast(QList<FileItem>{itemIn(u"/a"_s, u"b"_s)});
        EXPECT_EQ(model->itemsAreInNameOrder(), c.promisesNameOrder);

        const int revision = model->itemsRevision();
        monitors.fireNames(u"/a"_s, {u"c"_s, u"a"_s});
        scheduler.advance(BrowserModel::patchInterval);
        flushTurns();
        ASSERT_FALSE(service->entryCalls.empty());
        service->completeEntries(service->entryCalls.size() - 1,
                                 QList<FileItem>{itemIn(u"/a"_s, u"c"_s), itemIn(u"/a"_s, u"a"_s)});
        ASSERT_TRUE(waitUntil([&] { return model->itemsRevision() == revision + 1; }));
        EXPECT_EQ(model->items(), c.patched);
        EXPECT_EQ(model->itemsChangeSet().insertedIndexes, c.inserted);
        EXPECT_EQ(model->itemsAreInNameOrder(), c.promisesNameOrder);

        // The entries go again, so the next case starts from the same folder.
        monitors.fireNames(u"/a"_s, {u"c"_s, u"a"_s});
        scheduler.advance(BrowserModel::patchInterval);
        flushTurns();
        service->completeEntries(service->entryCalls.size() - 1, QList<FileItem>{});
        ASSERT_TRUE(waitUntil([&] { return model->itemsRevision() == revision + 2; }));
        EXPECT_EQ(model->items(), QList<FileItem>{itemIn(u"/a"_s, u"b"_s)});
    }
}

// A patch read while the listing was replaced is not applied to the new listing: its names are read
// again against it.
TEST_F(BrowserMonitoringTest, APatchReadAgainstAReplacedListingIsReadAgain) {
    monitors.fireNames(u"/a"_s, {u"two"_s});
    flushTurns();
    ASSERT_EQ(service->entryCalls.size(), 1u);
    model->performNavigation(u"/a"_s, NavigationTransition::reload);
    completeLast(QList<FileItem>{itemIn(u"/a"_s, u"one"_s), itemIn(u"/a"_s, u"three"_s)});
    const int revision = model->itemsRevision();

    service->completeEntries(0, QList<FileItem>{itemIn(u"/a"_s, u"two"_s)});
    ASSERT_TRUE(waitUntil([&] { return service->entryCalls.size() == 2; }));
    EXPECT_EQ(model->itemsRevision(), revision);
    EXPECT_EQ(service->entryCalls[1]->names, QStringList{u"two"_s});

    service->completeEntries(1, QList<FileItem>{itemIn(u"/a"_s, u"two"_s)});
    ASSERT_TRUE(waitUntil([&] { return model->itemsRevision() == revision + 1; }));
    EXPECT_EQ(model->items(), (QList<FileItem>{itemIn(u"/a"_s, u"one"_s), itemIn(u"/a"_s, u"three"_s),
                                               itemIn(u"/a"_s, u"two"_s)}));
    EXPECT_EQ(calls(), 2u);
}

// A view holds the listing it shows, and a listing has only so much room: patches leave the copies
// others hold as they were, and give the browser the patched listing with the change at the right places,
// however many items the listing had and however often it grew.
TEST_F(BrowserMonitoringTest, PatchesLeaveTheListingsOthersHoldAsTheyWere) {
    showNumberedFiles(3000, 4);
    // A listing this long is compared with the one before off the main thread.
    ASSERT_TRUE(waitUntil([&] { return model->items().size() == 3000; }));

    struct Step {
        const char* what;
        QStringList names;
        QList<FileItem> fresh;
        bool held; // whether a view keeps the listing of before
    };
    FileItem grown = itemIn(u"/a"_s, u"f0001"_s);
    grown.fileSize = 7;
    QList<FileItem> many;
    for (int i = 0; i < 400; ++i)
        many.append(itemIn(u"/a"_s, u"g%1"_s.arg(i, 3, 10, QChar(u'0'))));
    QStringList manyNames;
    for (const FileItem& entry : many)
        manyNames.append(entry.name);
    const std::vector<Step> steps{
        {"an entry added to a held listing", {u"new"_s}, {itemIn(u"/a"_s, u"new"_s)}, true},
        {"an entry changed in a held listing", {u"f0001"_s}, {grown}, true},
        {"an entry gone from a held listing", {u"f0002"_s}, {}, true},
        {"many entries added to a listing nobody holds", manyNames, many, false},
        {"many entries added again to a held listing",
         manyNames.mid(0, 1) + QStringList{u"h"_s},
         {many[0], itemIn(u"/a"_s, u"h"_s)},
         true},
        {"an entry added to a listing nobody holds", {u"i"_s}, {itemIn(u"/a"_s, u"i"_s)}, false},
    };
    QList<FileItem> expected = model->items();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QList<FileItem> before = model->items();
        std::optional<QList<FileItem>> held;
        if (step.held)
            held = model->items();
        const FileItemListingPatch patch =
            FileItemListingPatch::make(expected, QSet<QString>([&] {
                                           QSet<QString> paths;
                                           for (const QString& name : step.names)
                                               paths.insert(u"/a/"_s + name);
                                           return paths;
                                       }()),
                                       step.fresh);
        const FileItemChangeSet expectedChanges = patch.applyTo(expected);

        const int revision = model->itemsRevision();
        const std::size_t reads = service->entryCalls.size();
        monitors.fireNames(u"/a"_s, step.names);
        scheduler.advance(BrowserModel::patchInterval);
        flushTurns();
        ASSERT_EQ(service->entryCalls.size(), reads + 1);
        service->completeEntries(reads, step.fresh);
        ASSERT_TRUE(waitUntil([&] { return model->itemsRevision() == revision + 1; }));
        EXPECT_EQ(model->items(), expected);
        EXPECT_EQ(model->itemsChangeSet(), expectedChanges);
        // A copy taken before the change keeps what it held, whether or not anybody holds one.
        EXPECT_EQ(held.value_or(before), before);
    }
    EXPECT_EQ(calls(), 2u);
}

// Without names (lost events, the folder's own change), with too many names, or when the entries cannot
// be read alone, the folder is listed again once the changes paused.
TEST_F(BrowserMonitoringTest, ChangesWithoutUsableNamesRelistTheFolder) {
    struct Case {
        const char* what;
        std::function<void()> notice;
    };
    const std::vector<Case> cases{
        {"names unknown", [this] { monitors.fire(u"/a"_s, DirectoryMonitorEvent::changed); }},
        {"too many names",
         [this] {
             QStringList names;
             for (qsizetype i = 0; i <= DirectoryMonitor::maxNamesPerDelivery; ++i)
                 names.append(u"f%1"_s.arg(i));
             monitors.fireNames(u"/a"_s, names);
         }},
        {"entries unreadable",
         [this] {
             monitors.fireNames(u"/a"_s, {u"two"_s});
             flushTurns();
             service->completeEntries(service->entryCalls.size() - 1,
                                      std::unexpected(AppError::posix(EACCES, u"/a"_s)));
             ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() > 0; }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = calls();
        c.notice();
        flushTurns();
        EXPECT_EQ(calls(), before);
        scheduler.advance(200ms);
        flushTurns();
        ASSERT_EQ(calls(), before + 1);
        completeLast(QList<FileItem>{itemIn(u"/a"_s, u"one"_s)});
        EXPECT_FALSE(model->itemsPatch());
    }
}

TEST_F(BrowserMonitoringTest, ANoticeWhileLoadingReloadsOnceAfterTheCommit) {
    model->performNavigation(u"/a"_s, NavigationTransition::reload);
    monitors.fire(u"/a"_s, DirectoryMonitorEvent::changed);
    scheduler.advance(200ms);
    flushTurns();
    EXPECT_EQ(calls(), 2u); // deferred while loading
    completeLast(QList<FileItem>{});
    EXPECT_EQ(calls(), 3u); // exactly one more reload
    completeLast(QList<FileItem>{});
    scheduler.advance(1s);
    flushTurns();
    EXPECT_EQ(calls(), 3u);
}

TEST_F(BrowserMonitoringTest, NoticesOfAFolderLeftBehindAreIgnored) {
    model->navigate(u"/b"_s);
    completeLast(QList<FileItem>{});
    ASSERT_EQ(model->monitoredURL(), u"/b"_s);
    monitors.fire(u"/a"_s, DirectoryMonitorEvent::changed);
    flushTurns();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advance(1s);
    EXPECT_EQ(calls(), 2u);
}

TEST_F(BrowserMonitoringTest, AnInvalidatedFolderIsReloadedOnceAndLosesItsWatch) {
    monitors.fire(u"/a"_s, DirectoryMonitorEvent::changed);
    monitors.fire(u"/a"_s, DirectoryMonitorEvent::invalidated);
    EXPECT_FALSE(model->monitoredURL());
    ASSERT_EQ(calls(), 2u);
    completeLast(std::unexpected(AppError::fromErrno(ENOENT, FileAccess::Reading, u"/a"_s)));
    EXPECT_TRUE(model->errorMessage());
    EXPECT_EQ(model->items().size(), 1);
    scheduler.advance(1s); // the debounced reload died with the watch
    monitors.fire(u"/a"_s, DirectoryMonitorEvent::changed);
    scheduler.advance(1s);
    flushTurns();
    EXPECT_EQ(calls(), 2u);
}

TEST_F(BrowserMonitoringTest, AFailingWatchLeavesTheFolderUnwatchedWithoutAnError) {
    monitors.fails = true;
    model->navigate(u"/b"_s);
    completeLast(QList<FileItem>{});
    EXPECT_EQ(model->currentURL(), u"/b"_s);
    EXPECT_TRUE(waitUntil([&] { return !model->monitoredURL(); }));
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(BrowserMonitoringTest, VolumeLossEmptiesTheBrowserOnlyWhenItShowedTheVolume) {
    model->navigate(u"/Volumes/Data/x"_s);
    completeLast(QList<FileItem>{itemIn(u"/Volumes/Data/x"_s, u"f"_s)});
    model->handleUnmountedVolume(u"/Volumes/Data2"_s);
    EXPECT_EQ(model->items().size(), 1);

    // The watch reports the folder gone just before the volume handler runs: still disconnected, empty,
    // no banner, and the reload the event started can no longer commit.
    monitors.fire(u"/Volumes/Data/x"_s, DirectoryMonitorEvent::invalidated);
    const int revision = model->itemsRevision();
    model->handleUnmountedVolume(u"/Volumes/Data/"_s);
    EXPECT_EQ(model->disconnectedVolumeURL(), u"/Volumes/Data"_s);
    EXPECT_TRUE(model->items().isEmpty());
    EXPECT_EQ(model->itemsRevision(), revision + 1);
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->backStack(), QStringList{u"/a"_s});
    completeLast(std::unexpected(AppError::fromErrno(ENOENT, FileAccess::Reading, u"/Volumes/Data/x"_s)));
    EXPECT_FALSE(model->errorMessage());
    EXPECT_FALSE(model->monitoredURL());

    // Back at the old place: reloaded there, history unchanged.
    model->restoreAfterRemount(u"/Volumes/Data/x"_s);
    EXPECT_EQ(service->calls.back()->path, u"/Volumes/Data/x"_s);
    completeLast(QList<FileItem>{});
    EXPECT_FALSE(model->disconnectedVolumeURL());
    EXPECT_EQ(model->backStack(), QStringList{u"/a"_s});
}

TEST_F(BrowserMonitoringTest, ANavigationIntoALostVolumeIsAbandoned) {
    model->navigate(u"/Volumes/Data/y"_s);
    model->handleUnmountedVolume(u"/Volumes/Data"_s);
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->addressText(), u"/a"_s);
    EXPECT_EQ(model->items().size(), 1);
    EXPECT_FALSE(model->disconnectedVolumeURL());
    completeLast(QList<FileItem>{});
    EXPECT_EQ(model->currentURL(), u"/a"_s);
}

TEST_F(BrowserMonitoringTest, AVolumeBackUnderAnotherMountPointMovesTheHistory) {
    for (const QString& next : {u"/Volumes/Data/p"_s, u"/Volumes/Data/p/q"_s}) {
        model->navigate(next);
        completeLast(QList<FileItem>{});
    }
    model->goBack();
    completeLast(QList<FileItem>{});
    model->goForward();
    // Still loading when the volume goes: the pending step into it is abandoned.
    model->handleUnmountedVolume(u"/Volumes/Data"_s);
    EXPECT_EQ(model->disconnectedVolumeURL(), u"/Volumes/Data"_s);
    model->restoreAfterRemount(u"/Volumes/Data 1/p"_s);
    EXPECT_EQ(model->backStack(), (QStringList{u"/a"_s}));
    EXPECT_EQ(model->forwardStack(), (QStringList{u"/Volumes/Data 1/p/q"_s}));
    completeLast(QList<FileItem>{});
    EXPECT_EQ(model->currentURL(), u"/Volumes/Data 1/p"_s);
}

// The real kernel watch and listing on a temporary folder, with time moved by hand.
TEST(BrowserMonitoringOnDiskTest, ChangesReachTheListingAndALostFolderShowsTheBanner) {
    TempTree tree({u"watched/first"_s});
    ManualScheduler scheduler;
    BrowserModelEnvironment environment;
    environment.scheduler = &scheduler;
    environment.remoteMode = [](const QString&, const QString&) {
        return RemoteDirectoryRefreshPolicy::Mode::none;
    };
    environment.closePreviewPanel = [] {};
    auto service = std::make_shared<CountingDirectoryService>();
    BrowserModel model(tree.path(u"watched"_s), service, false, true, true, true, nullptr, nullptr,
                       environment);
    ASSERT_TRUE(finishes(model.waitUntilLoaded()));
    // The watch is added on a pool thread after the listing.
    ThreadPools::forPath(ThreadPools::userInitiated(), tree.path(u"watched"_s))->waitForDone();
    flushTurns();
    ASSERT_TRUE(model.monitoredURL().has_value());

    tree.write(u"watched/second"_s, "x");
    ASSERT_TRUE(waitUntil([&] {
        scheduler.advance(200ms);
        return model.items().size() == 2 && !model.isLoading();
    }));
    EXPECT_FALSE(model.itemsChangeSet().requiresFullReload);
    EXPECT_EQ(service->count, 1); // the new entry was read alone
    EXPECT_GE(service->entriesCount, 1);

    // The folder goes in one step: removing it entry by entry would let the watch patch the removed
    // file in before the folder's own loss.
    ASSERT_EQ(::rename(PathCodec::encode(tree.path(u"watched"_s)).constData(),
                       PathCodec::encode(tree.path(u"gone"_s)).constData()),
              0);
    ASSERT_TRUE(waitUntil([&] { return model.errorMessage().has_value() && !model.isLoading(); }));
    EXPECT_EQ(model.items().size(), 2);
    EXPECT_FALSE(model.monitoredURL());
}

// A folder on a network volume is polled every 10 seconds; a change found reloads it.
TEST(BrowserMonitoringOnDiskTest, NetworkFoldersArePolled) {
    TempTree tree({u"share/first"_s});
    ManualScheduler scheduler;
    FakeMonitors monitors;
    BrowserModelEnvironment environment = monitors.environment(scheduler);
    environment.remoteMode = [](const QString&, const QString&) {
        return RemoteDirectoryRefreshPolicy::Mode::networkVolume;
    };
    environment.makeRemoteMonitor = [&scheduler](const QString& path, RemoteDirectoryRefreshPolicy::Mode mode,
                                                 std::chrono::milliseconds interval,
                                                 std::function<void()> onChange) {
        RemoteDirectoryRefreshMonitor::Environment polling;
        polling.scheduler = &scheduler;
        polling.clock = &scheduler;
        return RemoteDirectoryRefreshMonitor::create(QUrl(PathCodec::fileUrlString(path)), mode, interval,
                                                     std::move(onChange), polling);
    };
    auto service = std::make_shared<CountingDirectoryService>();
    BrowserModel model(tree.path(u"share"_s), service, false, true, true, true, nullptr, nullptr,
                       environment);
    ASSERT_TRUE(finishes(model.waitUntilLoaded()));
    ASSERT_TRUE(waitUntil([&] { return model.remoteRefreshMonitor() != nullptr; }));
    EXPECT_EQ(model.remoteRefreshMonitor()->interval(), 10s);
    // The first fingerprint is taken (the next poll is due), then polls of the unchanged folder reload
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
    for (int i = 0; i < 3; ++i) {
        scheduler.advance(10s);
        ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
    }
    EXPECT_EQ(service->count, 1);
    tree.write(u"share/second"_s, "x");
    ASSERT_TRUE(waitUntil([&] {
        scheduler.advance(5s);
        return model.items().size() == 2 && !model.isLoading();
    }));
    EXPECT_EQ(service->count, 2);
    // A fingerprint still being taken reads the test's clock: it ends before the clock goes.
    settleBackgroundWork();
}

} // namespace

// Adding the watch of the folder shown looks the folder up: on a volume that stopped answering that holds
// a pool thread, never the window, and the watch is taken once the volume answers.
TEST(BrowserMonitoringOfAStoppedVolume, TheWatchOfTheFolderShownIsAddedOffTheMainThread) {
    const TempTree tree{{u"shown/one"_s}};
    const QString shown = tree.path(u"shown"_s);
    ManualScheduler scheduler;
    FakeMonitors monitors;
    BrowserModelEnvironment environment = monitors.environment(scheduler);
    environment.startDirectoryMonitor = nullptr; // the real watch
    auto service = std::make_shared<ManualDirectoryService>();
    HeldVolume stopped(tree.root());
    BrowserModel model(shown, service, false, true, true, true, nullptr, nullptr, environment);
    ASSERT_EQ(service->calls.size(), 1u);

    stopped.hold();
    service->complete(0, QList<FileItem>{itemIn(shown, u"one"_s)});
    flushTurns();
    EXPECT_EQ(model.items().size(), 1);
    EXPECT_TRUE(stopped.waitUntilHeld()) << "nothing added the watch";
    EXPECT_TRUE(HeldVolume::mainThreadAnswers()) << "the window stopped answering";
    EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread called the stopped volume";
    EXPECT_EQ(model.monitoredURL(), shown);

    stopped.release();
    ThreadPools::forPath(ThreadPools::userInitiated(), shown)->waitForDone();
    flushTurns();
    EXPECT_EQ(model.monitoredURL(), shown) << "the watch did not start";
    service->completeAll(AppError::cancelled());
    settleBackgroundWork();
}
