/*
 * Drives volume recovery, cloud folder refresh and mount change detection with listings, time and
 * mount tables that the tests control. The fixture's tabs ask a shared service for their listings,
 * and a test answers these when it wants to, so the states between a request and its result can be
 * checked. Delayed passes run only when the manual scheduler is advanced. Where a volume stops
 * answering, the tests hold it, check what goes on meanwhile, and release it before they wait for
 * the end.
 */
#include "WorkspaceTestSupport.h"

#include "browser/BrowserTab.h"
#include "browser/BrowserVolumeRecovery.h"
#include "browser/FileProviderRefresh.h"
#include "sidebar/VolumeSource.h"
#include "support/FixtureMountTable.h"
#include "support/HeldVolume.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Resolves a reference by its path alone, moved to wherever the test says.
class MovingResolver final : public SessionFileReferenceResolving {
public:
    // Hands out a bookmark on purpose: currentURL() fails the test if it is given one, so a
    // reference passed on unchanged from here would be noticed.
    SessionFileReference reference(const QString& location) const override {
        ++references;
        return SessionFileReference{location, QByteArray("bookmark"), {}, {}, {}};
    }
    // An old path without an entry in moves gives nothing, which stands for a folder that cannot
    // be found.
    std::optional<QString> currentURL(const SessionFileReference& reference) const override {
        EXPECT_FALSE(reference.bookmarkData); // resolved without the bookmark
        return moves.contains(reference.path) ? std::optional<QString>(moves.value(reference.path))
                                              : std::nullopt;
    }
    // Keyed by the path a tab had when its volume was lost.
    QHash<QString, QString> moves;
    mutable int references = 0;
};

class BrowserWorkspacePartsTest : public ::testing::Test {
protected:
    // Tabs and refresh go first, so that nothing starts new work. The listings still open are then
    // ended as cancelled, and the flush lets whatever waited for them finish while the scheduler
    // and the services still exist.
    void TearDown() override {
        tabs.clear();
        refresh.reset();
        listing->completeAll(AppError::cancelled());
        flushTurns();
    }
    std::shared_ptr<BrowserTab> addTab(const QString& location, std::shared_ptr<DirectoryLoading> service) {
        BrowserTabEnvironment environment;
        environment.scheduler = &scheduler;
        // Watching a tree fails for every root, so no real change on the disk can start a reload
        // that a test did not ask for.
        environment.startTreeMonitor =
            [](const QString& root, double, const MainThreadRelay&,
               std::function<void()>) -> Result<std::unique_ptr<DirectoryTreeMonitor>> {
            return fail(DirectoryTreeMonitorError::doesNotExist(root));
        };
        auto tab = std::make_shared<BrowserTab>(
            QUuid::createUuid(),
            std::make_unique<BrowserModel>(location, service, false, true, true, true, nullptr, nullptr,
                                           monitors.environment(scheduler)),
            BrowserViewMode::list, FileSortOption::name, true, false, DetailedSearchCriteria{}, std::nullopt,
            ListViewColumnConfiguration{}, search, environment);
        // The tab has two owners now, this list and the caller; a test that closes one has to drop
        // both.
        tabs.append(tab);
        return tab;
    }
    // Answers every open listing with an empty folder. Calls stay in the list after they are
    // answered, so those with a result are skipped, and the size is read anew on each round in
    // case an answer leads to another call.
    void completeAll() {
        for (std::size_t i = 0; i < listing->calls.size(); ++i) {
            if (!listing->calls[i]->result)
                listing->complete(i, QList<FileItem>{});
        }
        flushTurns();
    }

    // Declared before the tabs and the refresh that point to it, so it outlives them.
    ManualScheduler scheduler;
    FakeMonitors monitors;
    std::shared_ptr<ManualDirectoryService> listing = std::make_shared<ManualDirectoryService>();
    std::shared_ptr<NoSearch> search = std::make_shared<NoSearch>();
    QList<std::shared_ptr<BrowserTab>> tabs;
    std::unique_ptr<FileProviderRefresh> refresh;
};

TEST_F(BrowserWorkspacePartsTest, VolumesLostAndFoundAgain) {
    // The temporary disk plays the volume that comes back under another name. The /media paths
    // below are only names given to tabs.
    TempTree disk({u"Data 1/p/"_s, u"Other/"_s});
    const QString data = u"/media/Data"_s;
    auto onData = addTab(data + u"/p"_s, listing);
    auto onData2 = addTab(u"/media/Data2/q"_s, listing);
    auto onOther = addTab(u"/media/Other/r"_s, listing);
    completeAll();
    onData->setSearchText(u"x"_s);
    onData->setSearchScope(BrowserSearchScope::subfolders);
    // Starts a subfolder search, so that losing the volume has something to stop.
    onData->updateRecursiveSearch(std::nullopt, std::nullopt, false, true);

    MovingResolver resolver;
    BrowserVolumeRecovery::handleUnmountedVolume(tabs, data, resolver);
    BrowserVolumeRecovery::handleUnmountedVolume(tabs, u"/media/Other"_s, resolver);
    EXPECT_EQ(onData->browser().disconnectedVolumeURL(), data);
    EXPECT_FALSE(onData->recursiveSearchState().isSearching);
    // The reference keeps the folder's old path, which is the key by which the resolver finds it
    // later.
    ASSERT_TRUE(onData->disconnectedLocationReference());
    EXPECT_EQ(onData->disconnectedLocationReference()->path, data + u"/p"_s);
    EXPECT_FALSE(onData2->browser().disconnectedVolumeURL()); // /media/Data2 is another volume
    EXPECT_EQ(onOther->browser().disconnectedVolumeURL(), u"/media/Other"_s);

    // Data comes back as "Data 1" (here: inside the temporary disk); Other stays lost.
    resolver.moves.insert(data + u"/p"_s, disk.path(u"Data 1/p"_s));
    // The resolver turns /media/Data/p into a folder under the mounted "Data 1", and only that
    // match restores the tab. The tab on Other has no entry yet and is left alone.
    ASSERT_TRUE(finishes(BrowserVolumeRecovery::handleMountedVolume(tabs, disk.path(u"Data 1"_s), resolver)));
    EXPECT_FALSE(onData->browser().disconnectedVolumeURL());
    EXPECT_FALSE(onData->disconnectedLocationReference());
    // The listing has been asked for but not answered; completeAll() below lets the tab arrive at
    // its new folder.
    EXPECT_EQ(listing->calls.back()->path, disk.path(u"Data 1/p"_s));
    EXPECT_EQ(onOther->browser().disconnectedVolumeURL(), u"/media/Other"_s);
    completeAll();
    EXPECT_EQ(onData->browser().currentURL(), disk.path(u"Data 1/p"_s));

    // A folder found, but on another volume than the one mounted, waits for its own.
    resolver.moves.insert(u"/media/Other/r"_s, disk.path(u"Other"_s));
    // Other/r now resolves, but to a folder outside "Data 1", so this mount does not restore it.
    // The next call names the volume it does lie on.
    ASSERT_TRUE(finishes(BrowserVolumeRecovery::handleMountedVolume(tabs, disk.path(u"Data 1"_s), resolver)));
    EXPECT_TRUE(onOther->browser().disconnectedVolumeURL());
    ASSERT_TRUE(finishes(BrowserVolumeRecovery::handleMountedVolume(tabs, disk.path(u"Other"_s), resolver)));
    EXPECT_FALSE(onOther->browser().disconnectedVolumeURL());
}

// A volume that does not answer holds only the tabs whose folders lie on it: when another volume comes
// back, its tab is found and restored meanwhile, and nothing on the held volume is looked at from the main
// thread.
TEST_F(BrowserWorkspacePartsTest, AVolumeThatDoesNotAnswerHoldsOnlyItsOwnTabsWhenAnotherComesBack) {
    TempTree disk({u"Held/p/"_s, u"Free/q/"_s});
    const QString held = disk.path(u"Held"_s);
    const QString free = disk.path(u"Free"_s);
    // Held and Free are plain folders of one temporary tree; this table makes each a mount of its
    // own, so that one can stop answering without the other.
    const FixtureMountTable mounts({{u"/"_s}, {held, "fuse.exfat", "/dev/held"}, {free}});
    auto onHeld = addTab(held + u"/p"_s, listing);
    auto onFree = addTab(free + u"/q"_s, listing);
    completeAll();
    // It knows of no moves, so the tab on Free has to come back at the very path where it was
    // lost.
    MovingResolver resolver;
    BrowserVolumeRecovery::handleUnmountedVolume(tabs, held, resolver);
    BrowserVolumeRecovery::handleUnmountedVolume(tabs, free, resolver);
    ASSERT_EQ(onHeld->browser().disconnectedVolumeURL(), held);
    ASSERT_EQ(onFree->browser().disconnectedVolumeURL(), free);

    HeldVolume stopped(held);
    // Held only after both tabs are marked as disconnected, so that the recovery is the first to
    // meet the silent volume.
    stopped.hold();
    // Shared with the continuation, which may run after this scope has gone on.
    auto done = std::make_shared<bool>(false);
    // Not waited for here: the recovery cannot end before the volume is released.
    QCoro::Task<> recovery = BrowserVolumeRecovery::handleMountedVolume(tabs, free, resolver);
    auto continuation = recovery.then([done] { *done = true; });
    // Makes sure the look at the held folder has really begun; without it the checks below could
    // pass because nothing was blocked yet.
    EXPECT_TRUE(stopped.waitUntilHeld()) << "nothing looked for the held volume's tab";
    EXPECT_TRUE(waitUntil([&] { return !onFree->browser().disconnectedVolumeURL(); }))
        << "the tab of the volume that came back waited for the held one";
    EXPECT_EQ(listing->calls.back()->path, free + u"/q"_s);
    EXPECT_TRUE(HeldVolume::mainThreadAnswers()) << "the window stopped answering";
    EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread looked at the held volume";
    // The recovery as a whole still waits for the held look, although the other tab is already
    // back.
    EXPECT_FALSE(*done);

    stopped.release();
    EXPECT_TRUE(waitUntil([&] { return *done; }));
    // Held/p does exist once the volume answers, but the call was about Free, so its tab stays
    // disconnected.
    EXPECT_EQ(onHeld->browser().disconnectedVolumeURL(), held); // its folder is on a volume still lost
}

// A tab closed while its folder is looked for is not held by the look: it goes at once, and nothing is
// restored or listed for it when the volume answers.
TEST_F(BrowserWorkspacePartsTest, ATabClosedWhileItsVolumeIsLookedForIsNeitherKeptNorRestored) {
    TempTree disk({u"Held/p/"_s});
    const QString held = disk.path(u"Held"_s);
    const FixtureMountTable mounts({{u"/"_s}, {held, "fuse.exfat", "/dev/held"}});
    auto onHeld = addTab(held + u"/p"_s, listing);
    completeAll();
    MovingResolver resolver;
    BrowserVolumeRecovery::handleUnmountedVolume(tabs, held, resolver);
    ASSERT_EQ(onHeld->browser().disconnectedVolumeURL(), held);
    // Counted after the first listing has been answered, so one more call would mean that the tab
    // was restored.
    const std::size_t listings = listing->calls.size();

    HeldVolume stopped(held);
    stopped.hold();
    auto done = std::make_shared<bool>(false);
    // The mounted volume is the tab's own, so the tab would be restored here if it stayed open.
    QCoro::Task<> recovery = BrowserVolumeRecovery::handleMountedVolume(tabs, held, resolver);
    auto continuation = recovery.then([done] { *done = true; });
    EXPECT_TRUE(stopped.waitUntilHeld()) << "nothing looked for the tab's folder";
    // A weak pointer watches the tab without keeping it. The next two lines drop the owners the
    // test knows of, and the tab must be gone at once, while the look is still blocked.
    const std::weak_ptr<BrowserTab> closed = onHeld;
    onHeld.reset();
    tabs.clear();
    EXPECT_TRUE(closed.expired()) << "the look keeps the closed tab";

    stopped.release();
    // Waiting for the end of the recovery gives a late restore its chance to show before the
    // listings are counted.
    EXPECT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(listing->calls.size(), listings) << "the closed tab was restored";
}

TEST_F(BrowserWorkspacePartsTest, FileProviderFoldersAreReloadedFourMoreTimes) {
    TempHome home({u"Library/CloudStorage/Drive/"_s, u"local/"_s});
    auto counting = std::make_shared<CountingDirectoryService>();
    auto cloud = addTab(home.path(u"Library/CloudStorage/Drive"_s), counting);
    auto local = addTab(home.path(u"local"_s), counting);
    ASSERT_TRUE(finishes(cloud->browser().waitUntilLoaded()));
    ASSERT_TRUE(finishes(local->browser().waitUntilLoaded()));
    FileProviderRefreshEnvironment environment;
    environment.scheduler = &scheduler;
    environment.homeDirectory = [&] { return home.root(); };
    // Answers no for every path, so the cloud folder can be recognized only by where it lies under
    // the home directory.
    environment.isUbiquitous = [](const QString&) { return false; };
    // The tabs are asked for through a callback instead of being copied, so a tab closed between
    // two passes is no longer found.
    refresh =
        std::make_unique<FileProviderRefresh>([this] { return tabs; }, [] { return false; }, environment);
    // Moves time, then lets the passes due settle: listings committed, searches ended, next wait begun.
    const auto loadsAfter = [&](std::chrono::milliseconds step) {
        // Only this moves the clock. The wait that follows is for coroutines and listings, and the
        // last flush lets the next delay be scheduled before the caller advances again.
        scheduler.advance(step);
        EXPECT_TRUE(waitUntil([&] {
            flushTurns();
            return !cloud->browser().isLoading() && !local->browser().isLoading() &&
                   !cloud->recursiveSearchState().isSearching;
        }));
        flushTurns();
        return counting->count;
    };

    // A local folder: reloaded once, nothing scheduled.
    int base = counting->count;
    refresh->reloadTab(local->id());
    EXPECT_EQ(loadsAfter(0ms), base + 1);
    // With nothing scheduled, a local folder can get no later pass.
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // A cloud folder: at once, then 0.2, 0.5, 1.0 and 2.0 s after each pass, with its subfolder search.
    cloud->setSearchText(u"x"_s);
    cloud->setSearchScope(BrowserSearchScope::subfolders);
    base = counting->count;
    refresh->reloadTab(cloud->id());
    EXPECT_EQ(search->count, 1);
    // Each delay starts after the pass before it, so the passes fall 200, 700, 1700 and 3700 ms
    // after the request. With the reload at once that makes five listings, and the last 5000 ms
    // add none.
    EXPECT_EQ(loadsAfter(0ms), base + 1);
    EXPECT_EQ(loadsAfter(199ms), base + 1);
    EXPECT_EQ(loadsAfter(1ms), base + 2);
    EXPECT_EQ(loadsAfter(500ms), base + 3);
    EXPECT_EQ(loadsAfter(1000ms), base + 4);
    EXPECT_EQ(loadsAfter(2000ms), base + 5);
    EXPECT_EQ(loadsAfter(5000ms), base + 5);
    // The search count goes from 1 to 5 over the four passes.
    EXPECT_EQ(search->count, 5);
    EXPECT_FALSE(refresh->hasPendingPasses());

    // Two requests in a row: the first stops reloading the tab, the second runs its four passes.
    base = counting->count;
    refresh->reloadTab(cloud->id());
    // Runs the first request's 200 ms pass, so two listings have been made when the second request
    // comes.
    loadsAfter(200ms);
    refresh->reloadTab(cloud->id());
    EXPECT_EQ(loadsAfter(0ms), base + 3);
    for (const int step : {200, 500, 1000, 2000, 5000})
        loadsAfter(std::chrono::milliseconds(step));
    // Seven is one reload at once and one pass from the first request, then one reload and four
    // passes from the second. Passes left over from the first would make it more.
    EXPECT_EQ(counting->count, base + 7);

    // The same tab twice counts once; after a cloud transfer local tabs are refreshed too; a closed tab
    // is not reloaded again.
    base = counting->count;
    refresh->scheduleFileProviderRefresh({local, local, cloud}, FileProviderRefresh::cloudTransferReason);
    // The generation goes up once per request, not once per mention of the tab.
    EXPECT_EQ(refresh->generation(local->id()), 1);
    // Scheduling alone reloads nothing at once: the two listings are the first pass, one for each
    // tab.
    EXPECT_EQ(loadsAfter(200ms), base + 2);
    tabs.removeAll(cloud);
    for (const int step : {500, 1000, 2000})
        loadsAfter(std::chrono::milliseconds(step));
    // After the first pass only the local tab is left, and its three further passes give three
    // listings instead of six.
    EXPECT_EQ(counting->count, base + 2 + 3);
}

TEST(VolumeSourceTest, MountChangesAndTheirSignals) {
    // /media/usb appears in both tables but on another device, sdb1 before and sdc1 after.
    // Comparing mount points alone would find no change there, so it has to count as both
    // unmounted and mounted.
    const QByteArray before = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "30 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
                              "31 22 0:50 / /mnt/share rw - cifs //host/share rw\n";
    const QByteArray after = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "31 22 0:50 / /mnt/share rw - cifs //host/share rw\n"
                             "40 22 8:33 / /media/usb rw - vfat /dev/sdc1 rw\n"
                             "41 22 8:49 / /media/My\\040Disk rw - ext4 /dev/sdd1 rw\n";
    const MountChanges changes = MountChanges::between(MountTable::parse(before), MountTable::parse(after));
    EXPECT_EQ(changes.unmounted, QStringList{u"/media/usb"_s});
    EXPECT_EQ(changes.mounted, (QStringList{u"/media/usb"_s, u"/media/My Disk"_s}));
    EXPECT_TRUE(MountChanges::between(MountTable::parse(after), MountTable::parse(after)).isEmpty());

    QByteArray current = before;
    // The reader parses current each time it is called, so changing that text and calling
    // refresh() is all it takes to play a mount change.
    MountInfoVolumeSource source(nullptr,
                                 [&current] { return Result<MountTable>(MountTable::parse(current)); });
    QSignalSpy unmounted(&source, &VolumeSource::volumeUnmounted);
    QSignalSpy mounted(&source, &VolumeSource::volumeMounted);
    QSignalSpy tableChanged(&source, &VolumeSource::mountsChanged);
    // The first reading arrives by signal, after the spies have been connected, so the test waits
    // for it before it looks at the entries.
    ASSERT_TRUE(waitUntil([&] { return tableChanged.size() == 1; }));
    EXPECT_EQ(source.mounts().entries().size(), 3u);
    EXPECT_TRUE(mounted.isEmpty()); // the first reading only fills the table
    current = after;
    source.refresh();
    ASSERT_TRUE(waitUntil([&] { return tableChanged.size() == 2; }));
    ASSERT_EQ(unmounted.size(), 1);
    EXPECT_EQ(unmounted.at(0).at(0).toString(), u"/media/usb"_s);
    // The replaced usb volume and My Disk; the root and the share are in both tables and are not
    // announced.
    EXPECT_EQ(mounted.size(), 2);
}

} // namespace
