#include "BlockingMount.h"

#include "app/SorvandelApp.h"
#include "browser/BrowserTab.h"
#include "browser/BrowserWorkspaceModel.h"
#include "files/DirectoryService.h"
#include "platform/DefaultsStore.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "window/BrowserPaneController.h"

#include "browser/BrowserTestSupport.h"
#include "support/FixtureMountTable.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QScopeGuard>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The main thread's event loop turns while the test waits (waitUntil runs it); one that stops turning for
// `limit` is stuck, as the window would be. The watchdog then ends the held volume's server, and the
// kernel fails its held calls, so a test whose main thread called the volume fails instead of hanging;
// the dead mount is taken away lazily.
class StuckMainThreadWatchdog {
public:
    StuckMainThreadWatchdog(qint64 server, const QString& mountPoint, std::chrono::milliseconds limit)
        : m_server(server)
        , m_mountPoint(PathCodec::encode(mountPoint)) {
        m_beat.setInterval(20);
        QObject::connect(&m_beat, &QTimer::timeout, [this] { m_lastBeat = now(); });
        m_lastBeat = now();
        m_beat.start();
        m_thread = std::thread([this, limit] { watch(limit); });
    }
    ~StuckMainThreadWatchdog() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_stop.notify_all();
        m_thread.join();
    }

    // Whether the main thread was found stuck.
    bool fired() const { return m_fired; }

private:
    static qint64 now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void watch(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        while (!m_stopped) {
            m_stop.wait_for(lock, std::chrono::milliseconds(100));
            if (m_stopped || now() - m_lastBeat < limit.count())
                continue;
            if (m_fired.exchange(true))
                continue;
            ::kill(pid_t(m_server), SIGKILL);
            ::umount2(m_mountPoint.constData(), MNT_DETACH);
        }
    }

    QTimer m_beat;
    qint64 m_server;
    QByteArray m_mountPoint;
    std::atomic<qint64> m_lastBeat = 0;
    std::atomic<bool> m_fired = false;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopped = false;
    std::thread m_thread;
};

class StuckVolumeTest : public TempHomeTest {
protected:
    void SetUp() override { DefaultsStore::setStandardForTesting(&standard); }
    void TearDown() override {
        settleBackgroundWork();
        DefaultsStore::setStandardForTesting(nullptr);
    }

    InMemoryDefaultsStore standard;
    InMemoryDefaultsStore suite;
};

} // namespace

// A local volume whose FUSE server stops answering (a disk as the mount table says, as exFAT through FUSE
// is) never holds the window: a click on an item of a folder there, or on its item in the Trash, leaves
// every call on the volume to other threads, and the Trash, listed again, shows the home trash's items and
// names the volume that does not answer. The mount table holds a network share as well, as a machine
// often has: the window's questions on a path must still not walk it.
TEST_F(StuckVolumeTest, AClickOnAnItemOfAStoppedDiskLeavesTheWindowAnsweringAndTheTrashNamesTheDisk) {
    home.create(
        {u".local/share/Trash/files/old.txt"_s, u".local/share/Trash/info/old.txt.trashinfo"_s, u"disk/"_s});
    home.write(u".local/share/Trash/info/old.txt.trashinfo"_s,
               "[Trash Info]\nPath=/old.txt\nDeletionDate=2026-01-02T03:04:05\n");
    const QString disk = home.path(u"disk"_s);
    BlockingMount mount;
    if (const std::optional<QString> refused = mount.mount(disk, BlockingMount::Kind::disk))
        GTEST_SKIP() << refused->toStdString();
    const FixtureMountTable mounts({{home.root()},
                                    {disk, "fuse.exfat", "/dev/blocking-disk"},
                                    {home.path(u"share"_s), "nfs4", "server:/export"}});
    std::optional<StuckMainThreadWatchdog> watchdog;

    LaunchConfiguration configuration;
    configuration.initialURL = home.path(u"disk/docs"_s);
    configuration.preferencesDefaults = &suite;
    configuration.softwareUpdatesEnabled = false;
    auto app = std::make_unique<SorvandelApp>(configuration);
    // Held calls end before the program does: its pools wait for running work.
    const auto releaseFirst = qScopeGuard([&] {
        mount.release();
        app.reset();
    });
    app->buildWindows();
    BrowserTab& tab = *app->workspace()->browserTabs().selectedTab();
    BrowserModel& browser = tab.browser();
    BrowserPaneController* pane = app->paneController(BrowserPaneID::primary());
    const auto names = [&] {
        QStringList listed;
        for (const FileItem& item : browser.items())
            listed.append(item.name);
        listed.sort();
        return listed;
    };
    const auto click = [&](const QString& path) {
        tab.setSelectedURLs({path});
        pane->synchronizeNow();
    };
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList{u"note.txt"_s} && !browser.isLoading(); }));

    // A folder of the disk: the disk stops answering, and the item is clicked.
    watchdog.emplace(mount.helperProcessId(), disk, std::chrono::seconds(15));
    mount.block();
    click(home.path(u"disk/docs/note.txt"_s));
    EXPECT_TRUE(mount.waitUntilHeld()) << "nothing looked at the clicked item";
    EXPECT_FALSE(watchdog->fired()) << "the window stopped answering";
    mount.release();

    // The Trash while the disk answers: its trash's item beside the home trash's.
    browser.navigate(Trash::homeTrashFilesPath());
    ASSERT_TRUE(waitUntil([&] {
        return names() == QStringList{u"old.txt"_s, u"stuck.txt"_s} && !browser.isLoading();
    })) << names().join(u", "_s).toStdString();

    // The disk stops answering, and its item in the Trash is clicked.
    mount.block();
    click(home.path(u"disk/.Trash-%1/files/stuck.txt"_s.arg(::geteuid())));
    EXPECT_TRUE(mount.waitUntilHeld()) << "nothing looked at the clicked item";
    EXPECT_FALSE(watchdog->fired()) << "the window stopped answering";

    // Listed again, the Trash shows the home trash's item and names the disk that does not answer.
    browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
    EXPECT_TRUE(waitUntil([&] { return !browser.isLoading(); }));
    EXPECT_EQ(names(), QStringList{u"old.txt"_s});
    EXPECT_EQ(browser.noteMessage(), DirectoryService::unansweredTrashNote({disk}));
    EXPECT_FALSE(watchdog->fired()) << "the window stopped answering";

    // The disk answers again: the Trash lists its item again by itself, and the note goes.
    mount.release();
    EXPECT_TRUE(waitUntil([&] {
        return names() == QStringList{u"old.txt"_s, u"stuck.txt"_s} && !browser.noteMessage() &&
               !browser.isLoading();
    })) << names().join(u", "_s).toStdString();

    // No call on the stopped disk came from the main thread (its id is the process's).
    EXPECT_FALSE(mount.callersWhileStopped().contains(qint64(::getpid())))
        << "the main thread called the stopped disk";
}
