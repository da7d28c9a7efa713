/*
 * Drives the recursive search of a BrowserTab through its whole course: the text typed, the
 * debounce, progress reports, the final answer, and the reruns after a change in the tree. Time
 * moves only when a test advances the ManualScheduler, and queued work is run with flushTurns, so
 * a check usually follows an advance, a flush, or both. In the fixture tests ManualSearch stores
 * each request until the test answers it, and the injected tree monitor hands the tab's change
 * callback to the test. The tree watch starts on a pool thread, so tests wait for it before
 * relying on it. The on-disk tests swap in real parts.
 */
#include "BrowserTestSupport.h"

#include "browser/BrowserTab.h"
#include "support/FixtureMountTable.h"
#include "support/HeldVolume.h"
#include "support/TempTree.h"

#include <QPromise>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The url is always "/root/" plus the name, so a name holding a slash stands for an item deeper
// down: "x/banana" gets "/root/x/banana". The slash stays in the name too, which lets the tests
// tell a search hit from the folder's own "banana".
FileItem searchItem(const QString& name) {
    FileItem out;
    out.url = u"/root/"_s + name;
    out.name = name;
    return out;
}

// Searches the test answers by hand.
class ManualSearch final : public RecursiveFileSearching {
public:
    // One request as the tab made it. The progress callback and token are kept so a test can
    // report or check for cancellation long after search() has returned. QPromise can't be copied,
    // so it is held by shared pointer: one for this record, one for search() to take the future
    // from.
    struct Call {
        QString query;
        Progress progress;
        CancellationTokenPtr token;
        std::shared_ptr<QPromise<Result<RecursiveFileSearchResult>>> promise;
    };
    // Ends every search still open; the running coroutines hold the service until they end.
    void cancelAll() {
        for (Call& call : calls)
            finish(call, std::unexpected(AppError::cancelled()));
        flushTurns();
    }
    QFuture<Result<RecursiveFileSearchResult>> search(const QUrl&, const QString& query, bool,
                                                      int maximumResults, Progress progress,
                                                      CancellationTokenPtr token) override {
        // Checked inside the service, so each test that searches through it also pins the limit
        // the tab asks for.
        EXPECT_EQ(maximumResults, 2000);
        auto promise = std::make_shared<QPromise<Result<RecursiveFileSearchResult>>>();
        promise->start();
        calls.push_back({query, std::move(progress), std::move(token), promise});
        return promise->future();
    }
    // Does nothing on a search already answered, so cancelAll can walk over all the calls, whether
    // or not the test has answered some of them.
    static void finish(Call& call, Result<RecursiveFileSearchResult> result) {
        if (call.promise->future().isFinished())
            return;
        call.promise->addResult(std::move(result));
        call.promise->finish();
    }
    // The flush lets the tab take the result before the caller checks its state. It may also start
    // a rerun that appends to calls, so an index stays good across it while a reference into the
    // vector might not. An index with no search behind it throws from at().
    void answer(std::size_t index, Result<RecursiveFileSearchResult> result) {
        finish(calls.at(index), std::move(result));
        flushTurns();
    }
    // In the order the searches were started; the index is what answer() takes.
    std::vector<Call> calls;
};

// A tab whose tree watch the test fires by hand.
class BrowserTabSearchTest : public ::testing::Test {
protected:
    // Leaves the tab with a loaded folder of three items and the subfolder scope set. Tests can
    // therefore pass no scope to updateRecursiveSearch and still get a recursive search.
    void SetUp() override {
        auto browser = std::make_unique<BrowserModel>(u"/root"_s, listing, false, true, true, true, nullptr,
                                                      nullptr, monitors.environment(scheduler));
        BrowserTabEnvironment environment;
        environment.scheduler = &scheduler;
        environment.homeDirectory = [] { return u"/home/u"_s; };
        environment.startTreeMonitor =
            [this](const QString& root, double, const MainThreadRelay&,
                   std::function<void()> onChange) -> Result<std::unique_ptr<DirectoryTreeMonitor>> {
            // Runs on a pool thread, so watchedRoots and treeChanged may be read only once
            // waitForTreeWatch has returned true.
            watchedRoots.append(root);
            treeChanged = std::move(onChange);
            // The tab needs a real monitor to own, so it gets one on an unrelated temporary folder
            // with an empty callback. Changes then reach the tab only when a test calls
            // treeChanged.
            return DirectoryTreeMonitor::start(watchFolder.root(), 0.2, [] {});
        };
        tab = std::make_unique<BrowserTab>(QUuid::createUuid(), std::move(browser), BrowserViewMode::list,
                                           FileSortOption::name, true, false, DetailedSearchCriteria{},
                                           std::nullopt, ListViewColumnConfiguration{}, search, environment);
        listing->complete(
            0, QList<FileItem>{searchItem(u"apple"_s), searchItem(u"banana"_s), searchItem(u"cherry"_s)});
        flushTurns();
        tab->setSearchScope(BrowserSearchScope::subfolders);
    }
    // The tab goes first, so the cancelled answers that follow find no tab to update.
    void TearDown() override {
        tab.reset();
        listing->completeAll(AppError::cancelled());
        search->cancelAll();
        // A tree watch still starting on its pool reaches the fixture's lambda.
        settleBackgroundWork();
    }
    // Text as typed by the user: the last argument asks for the debounce. Tests that pass false
    // there get their search after a flush, without advancing the scheduler.
    void type(const QString& text) {
        tab->setSearchText(text);
        tab->updateRecursiveSearch(text, std::nullopt, false, true);
    }
    // The tree watch starts on a pool thread: waits until the tab has taken it.
    bool waitForTreeWatch() {
        return waitUntil([&] { return tab->isWatchingSearchTree(); });
    }

    TempTree watchFolder;
    ManualScheduler scheduler;
    FakeMonitors monitors;
    std::shared_ptr<ManualDirectoryService> listing = std::make_shared<ManualDirectoryService>();
    std::shared_ptr<ManualSearch> search = std::make_shared<ManualSearch>();
    std::unique_ptr<BrowserTab> tab;
    QStringList watchedRoots;
    std::function<void()> treeChanged;
};

// The texts come at 0, 100 and 200 ms, and the search must start at 400 ms, 200 ms after the last
// one. Were the delay not restarted, the first text would search at 200 ms and the second at 300
// ms.
TEST_F(BrowserTabSearchTest, TypingSearchesOnceAfterTheDebounceAndShowsTheFolderAtOnce) {
    type(u"a"_s);
    // Before any search has started, the items already loaded are filtered by the text: "a" is in
    // apple and banana but not in cherry.
    EXPECT_EQ(namesOf(tab->recursiveSearchState().items), (QStringList{u"apple"_s, u"banana"_s}));
    EXPECT_TRUE(tab->recursiveSearchState().isSearching);
    scheduler.advance(100ms);
    type(u"an"_s);
    scheduler.advance(100ms);
    type(u"ana"_s);
    EXPECT_EQ(namesOf(tab->recursiveSearchState().items), QStringList{u"banana"_s});
    scheduler.advance(199ms);
    flushTurns();
    EXPECT_TRUE(search->calls.empty());
    scheduler.advance(1ms);
    flushTurns();
    ASSERT_EQ(search->calls.size(), 1u);
    EXPECT_EQ(search->calls[0].query, u"ana"_s);
    ASSERT_TRUE(waitForTreeWatch());
    EXPECT_EQ(watchedRoots, QStringList{u"/root"_s}); // one watch for the three runs

    // Progress never sets the truncation flag; the final result does.
    search->calls[0].progress(RecursiveFileSearchResult{{searchItem(u"x/banana"_s)}, true, 1});
    flushTurns();
    EXPECT_EQ(namesOf(tab->recursiveSearchState().items), QStringList{u"x/banana"_s});
    EXPECT_FALSE(tab->recursiveSearchState().isTruncated);
    EXPECT_EQ(tab->recursiveSearchState().errorCount, 1);
    // Read after the progress report, so the step of one checked below belongs to the final result
    // alone.
    const int revision = tab->recursiveSearchRevision();
    search->answer(
        0, RecursiveFileSearchResult{{searchItem(u"x/banana"_s), searchItem(u"y/banana"_s)}, true, 2});
    // The final result replaces what progress reported and adds nothing to it: two items and not
    // three, an error count of 2 and not 1 + 2.
    EXPECT_EQ(tab->recursiveSearchState(),
              (RecursiveSearchState{{searchItem(u"x/banana"_s), searchItem(u"y/banana"_s)}, false, true, 2}));
    EXPECT_EQ(tab->recursiveSearchRevision(), revision + 1);
    // A report arriving after the result is dropped.
    search->calls[0].progress(RecursiveFileSearchResult{{searchItem(u"late"_s)}, false, 0});
    flushTurns();
    EXPECT_EQ(tab->recursiveSearchState().items.size(), 2);
}

// Cancelling stops the search and its watch but leaves the items found so far on show.
TEST_F(BrowserTabSearchTest, CancellingKeepsTheResultsAndDropsALateAnswer) {
    tab->setSearchText(u"e"_s);
    tab->updateRecursiveSearch(std::nullopt, std::nullopt, false, false);
    flushTurns();
    ASSERT_EQ(search->calls.size(), 1u);
    // Reported and flushed before the cancel, so there is one item to keep.
    search->calls[0].progress(RecursiveFileSearchResult{{searchItem(u"deep/e1"_s)}, false, 0});
    flushTurns();
    tab->cancelRecursiveSearch();
    EXPECT_TRUE(search->calls[0].token->isCancelled());
    EXPECT_FALSE(tab->isWatchingSearchTree());
    EXPECT_EQ(tab->recursiveSearchState(),
              (RecursiveSearchState{{searchItem(u"deep/e1"_s)}, false, false, 0}));
    // ManualSearch answers in spite of the cancelled token, so the tab itself has to ignore the
    // result. Two items are offered and the count must stay at 1.
    search->answer(0,
                   RecursiveFileSearchResult{{searchItem(u"deep/e1"_s), searchItem(u"deep/e2"_s)}, false, 0});
    EXPECT_EQ(tab->recursiveSearchState().items.size(), 1);
}

TEST_F(BrowserTabSearchTest, ScopeAndCriteriaDecideWhetherASearchRuns) {
    tab->setSearchText(u"e"_s);
    tab->updateRecursiveSearch(std::nullopt, std::nullopt, false, false);
    flushTurns();
    // Without this wait the check after the scope change could pass on a watch that had never been
    // in place.
    ASSERT_TRUE(waitForTreeWatch());
    // Leaving the subfolder scope goes further than cancelRecursiveSearch: the items go as well,
    // and the state is back to its default.
    tab->updateRecursiveSearch(std::nullopt, BrowserSearchScope::currentFolder, false, false);
    EXPECT_FALSE(tab->isWatchingSearchTree());
    EXPECT_EQ(tab->recursiveSearchState(), RecursiveSearchState{});
    // A blank text with inactive criteria searches nothing.
    tab->updateRecursiveSearch(u"  "_s, std::nullopt, false, false);
    flushTurns();
    // The one call is the search from the start of the test; neither later update added another.
    EXPECT_EQ(search->calls.size(), 1u);
    EXPECT_EQ(tab->recursiveSearchState(), RecursiveSearchState{});
}

TEST_F(BrowserTabSearchTest, TreeChangesRerunTheSearchOnce) {
    tab->setSearchText(u"e"_s);
    tab->updateRecursiveSearch(std::nullopt, std::nullopt, false, false);
    flushTurns();
    ASSERT_EQ(search->calls.size(), 1u);
    // Also makes sure treeChanged is set, as calling an empty std::function throws.
    ASSERT_TRUE(waitForTreeWatch());
    // During the search: remembered, then one undebounced rerun when it ends.
    treeChanged();
    treeChanged();
    // A full rerun delay passes while the search is open, and still no second search may start
    // beside it.
    scheduler.advance(250ms);
    flushTurns();
    EXPECT_EQ(search->calls.size(), 1u);
    search->answer(0, RecursiveFileSearchResult{});
    // The rerun came from the flush inside answer(), with no time advanced, and two changes made
    // just one.
    ASSERT_EQ(search->calls.size(), 2u);
    // This answer ends the rerun; with it still open, the next changes would be held back as
    // before and not timed.
    search->answer(1, RecursiveFileSearchResult{});
    // After it: a rerun 0.25 s after the last change of a burst.
    treeChanged();
    scheduler.advance(200ms);
    treeChanged();
    // The changes come at 0 and 200 ms, so this stops at 449 ms and the rerun is due at 450. A
    // delay counted from the first change would have ended at 250.
    scheduler.advance(249ms);
    flushTurns();
    EXPECT_EQ(search->calls.size(), 2u);
    scheduler.advance(1ms);
    flushTurns();
    EXPECT_EQ(search->calls.size(), 3u);
    // All three runs search the same root and share one watch.
    EXPECT_EQ(watchedRoots.size(), 1);
}

// A wait begun during one search must not end with it when a newer one has replaced it. The answer
// to "e" leaves the waiter pending; only the answer to "ee" completes it.
TEST_F(BrowserTabSearchTest, WaitingForTheSearchFollowsNewerRuns) {
    bool idle = false;
    auto waiting = tab->waitUntilSearchIdle().then([&] { idle = true; });
    flushTurns();
    EXPECT_TRUE(idle); // no search: one turn

    tab->setSearchText(u"e"_s);
    tab->updateRecursiveSearch(std::nullopt, std::nullopt, false, false);
    flushTurns();
    idle = false;
    auto waitingAgain = tab->waitUntilSearchIdle().then([&] { idle = true; });
    flushTurns();
    tab->updateRecursiveSearch(u"ee"_s, std::nullopt, false, false); // a newer run before the first ends
    search->answer(0, RecursiveFileSearchResult{});
    EXPECT_FALSE(idle);
    search->answer(1, RecursiveFileSearchResult{});
    EXPECT_TRUE(idle);
}

// The injected home directory makes the temporary folder's Library/CloudStorage count as cloud
// storage. A search must run there while the monitor factory is never called.
TEST(BrowserTabSearchCloudTest, TreesInCloudStorageAreSearchedButNotWatched) {
    TempHome home({u"Library/CloudStorage/Drive/a/"_s});
    ManualScheduler scheduler;
    FakeMonitors monitors;
    auto listing = std::make_shared<ManualDirectoryService>();
    auto search = std::make_shared<ManualSearch>();
    int watches = 0;
    BrowserTabEnvironment environment;
    environment.scheduler = &scheduler;
    environment.homeDirectory = [&] { return home.root(); };
    environment.startTreeMonitor = [&](const QString& root, double, const MainThreadRelay&,
                                       std::function<void()>) {
        ++watches;
        return DirectoryTreeMonitor::start(root, 0.2, [] {});
    };
    {
        BrowserTab tab(QUuid::createUuid(),
                       std::make_unique<BrowserModel>(home.path(u"Library/CloudStorage/Drive"_s), listing,
                                                      false, true, false, true, nullptr, nullptr,
                                                      monitors.environment(scheduler)),
                       BrowserViewMode::list, FileSortOption::name, true, false, {}, std::nullopt, {}, search,
                       environment);
        tab.updateRecursiveSearch(u"a"_s, BrowserSearchScope::subfolders, false, false);
        flushTurns();
        EXPECT_EQ(search->calls.size(), 1u);
        EXPECT_EQ(watches, 0);
        EXPECT_FALSE(tab.isWatchingSearchTree());
    }
    search->cancelAll();
}

// Starting the tree watch looks the folder up on the folder's pool: a volume that stopped answering holds
// that thread and not the window, and the watch is in place once the volume answers again.
TEST(BrowserTabSearchOnDiskTest, TheTreeWatchOfAStoppedVolumeStartsOffTheMainThread) {
    TempTree tree({u"disk/root/one/"_s});
    const QString disk = tree.path(u"disk"_s);
    const QString root = tree.path(u"disk/root"_s);
    // Lists the disk folder as a mount of its own beside "/", so the searched root lies on another
    // volume than the rest of the tree. It has to be in place before the tab is built on that
    // root.
    const FixtureMountTable mounts({{u"/"_s}, {disk, "fuse.exfat", "/dev/held"}});
    ManualScheduler scheduler;
    FakeMonitors monitors;
    auto listing = std::make_shared<ManualDirectoryService>();
    auto search = std::make_shared<ManualSearch>();
    BrowserTabEnvironment environment;
    environment.scheduler = &scheduler;
    environment.homeDirectory = [&] { return tree.path(u"home"_s); };
    {
        BrowserTab tab(QUuid::createUuid(),
                       std::make_unique<BrowserModel>(root, listing, false, true, true, true, nullptr,
                                                      nullptr, monitors.environment(scheduler)),
                       BrowserViewMode::list, FileSortOption::name, true, false, {}, std::nullopt, {}, search,
                       environment);
        // The listing is answered before the volume is held, so what gets stuck afterwards comes
        // from the search update.
        listing->complete(0, QList<FileItem>{});
        flushTurns();

        HeldVolume stopped(disk);
        stopped.hold();
        tab.updateRecursiveSearch(u"one"_s, BrowserSearchScope::subfolders, false, false);
        // Shows that something did reach the held volume. The two main-thread checks after it
        // would prove little otherwise.
        EXPECT_TRUE(stopped.waitUntilHeld()) << "nothing started the tree watch";
        EXPECT_TRUE(HeldVolume::mainThreadAnswers()) << "the window stopped answering";
        EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread looked at the stopped volume";
        EXPECT_FALSE(tab.isWatchingSearchTree());
        // The root is already recorded while the watch is still starting; isWatchingSearchTree
        // turns true only once the watch is in place.
        EXPECT_EQ(tab.monitoredSearchRoot(), root);

        stopped.release();
        EXPECT_TRUE(waitUntil([&] { return tab.isWatchingSearchTree(); })) << "the watch did not start";
        EXPECT_EQ(tab.monitoredSearchRoot(), root);
    }
    search->cancelAll();
    settleBackgroundWork();
}

// The real search service and tree watch on a temporary tree: a file added shows up in the results
// after the rerun, with time moved by hand.
TEST(BrowserTabSearchOnDiskTest, AFileAddedBelowIsFoundByTheRerun) {
    TempTree tree({u"root/one/match-a"_s, u"root/two/other"_s});
    ManualScheduler scheduler;
    FakeMonitors monitors;
    BrowserTabEnvironment environment;
    environment.scheduler = &scheduler;
    environment.homeDirectory = [&] { return tree.path(u"home"_s); };
    auto tab = std::make_unique<BrowserTab>(
        QUuid::createUuid(),
        std::make_unique<BrowserModel>(tree.path(u"root"_s), std::make_shared<DirectoryService>(), false,
                                       true, true, true, nullptr, nullptr, monitors.environment(scheduler)),
        BrowserViewMode::list, FileSortOption::name, true, false, DetailedSearchCriteria{}, std::nullopt,
        ListViewColumnConfiguration{}, std::make_shared<RecursiveFileSearchService>(), environment);
    // Loading runs for real here, so the test waits for it before setting up the search.
    ASSERT_TRUE(finishes(tab->browser().waitUntilLoaded()));
    tab->setSearchScope(BrowserSearchScope::subfolders);
    tab->setSearchText(u"match"_s);
    tab->updateRecursiveSearch(std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(finishes(tab->waitUntilSearchIdle()));
    EXPECT_EQ(namesOf(tab->itemsForSearch()), QStringList{u"match-a"_s});
    // The watch starts on a pool thread; a file written before it is in place would go unnoticed.
    ASSERT_TRUE(waitUntil([&] { return tab->isWatchingSearchTree(); }));

    tree.write(u"root/match-b"_s, "x");
    // The file system event arrives in real time, but the rerun delay counts on the manual
    // scheduler. A single advance could come before the event and leave the rerun waiting for
    // good, so each poll advances another 250 ms. The search must also have ended, so that items
    // from a progress report alone don't pass.
    ASSERT_TRUE(waitUntil([&] {
        scheduler.advance(250ms);
        return tab->itemsForSearch().size() == 2 && !tab->recursiveSearchState().isSearching;
    }));
    // The tab is destroyed and the queued turns run while the scheduler, the monitors and the tree
    // still exist.
    tab.reset();
    flushTurns();
}

} // namespace
