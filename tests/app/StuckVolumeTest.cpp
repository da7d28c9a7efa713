#include "BlockingMount.h"

#include "app/SorvandelApp.h"
#include "browser/BrowserTab.h"
#include "browser/BrowserWorkspaceModel.h"
#include "files/DirectoryService.h"
#include "files/OpenWithService.h"
#include "platform/DefaultsStore.h"
#include "platform/DesktopApplications.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "window/BrowserPaneController.h"

#include "browser/BrowserTestSupport.h"
#include "sidebar/SidebarTestSupport.h"
#include "support/FixtureMountTable.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QDir>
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
#include <vector>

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

// Whether a call posted to the main thread now is handled within the usual deadline: the window answers.
bool mainThreadAnswers() {
    bool answered = false;
    QMetaObject::invokeMethod(
        qApp, [&answered] { answered = true; }, Qt::QueuedConnection);
    return waitUntil([&answered] { return answered; });
}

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

// Opening a file of a local disk whose server stopped answering (by a click, a key, the item menu, or as
// an item of the disk's trash: each opens through the model) looks at the file on the disk's own threads:
// the window answers meanwhile, goes elsewhere, and the file opens once the disk answers. A second open,
// or going to another folder, meanwhile supersedes the open still waiting: it opens nothing and says
// nothing.
TEST_F(StuckVolumeTest, OpeningAFileOfAStoppedDiskLooksAtItOffTheMainThreadAndOpensItWhenTheDiskAnswers) {
    home.create({u"disk/"_s, u"elsewhere/"_s, u".local/share/Trash/files/"_s, u".local/share/Trash/info/"_s});
    const QString disk = home.path(u"disk"_s);
    BlockingMount mount;
    if (const std::optional<QString> refused = mount.mount(disk, BlockingMount::Kind::disk))
        GTEST_SKIP() << refused->toStdString();
    const FixtureMountTable mounts({{home.root()}, {disk, "fuse.exfat", "/dev/blocking-disk"}});

    // The system's way of choosing the application looks at the file as the default does (its type, and
    // its content where the name does not tell); the application is the test's, and starts nothing.
    OpenWithService service;
    service.applicationsProvider = [](const QString& path) {
        DesktopApplications::contentTypeForPath(path);
        return QStringList{u"/usr/share/applications/viewer.desktop"_s};
    };
    auto opened = std::make_shared<QStringList>();
    service.openHandler = [opened](QStringList items, QString) -> QCoro::Task<Result<void>> {
        *opened += items;
        co_return Result<void>{};
    };
    BrowserModel::Environment environment;
    environment.closePreviewPanel = [] {};
    auto model = std::make_unique<BrowserModel>(
        home.path(u"disk/docs"_s), std::make_shared<DirectoryService>(), false, false, true, true,
        BrowserModel::defaultFileOpenHandler(service), nullptr, std::move(environment));
    // Held calls end before the model does.
    const auto releaseFirst = qScopeGuard([&] {
        mount.release();
        model.reset();
        settleBackgroundWork();
    });
    const auto names = [&] {
        QStringList listed;
        for (const FileItem& item : model->items())
            listed.append(item.name);
        listed.sort();
        return listed;
    };
    std::vector<QCoro::Task<>> tasks;
    const auto open = [&](const QString& path) {
        auto result = std::make_shared<std::optional<bool>>();
        tasks.push_back(model->openFile(path).then([result](bool done) { *result = done; }));
        return result;
    };
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList{u"note.txt"_s} && !model->isLoading(); }));
    const QString note = home.path(u"disk/docs/note.txt"_s);
    const QString inside = home.path(u"disk/bookmarked/inside.txt"_s);
    const StuckMainThreadWatchdog watchdog(mount.helperProcessId(), disk, std::chrono::seconds(15));

    // The disk stops; a file of it is opened, then another: the second supersedes the first.
    mount.block();
    const auto first = open(note);
    EXPECT_TRUE(mount.waitUntilHeld()) << "nothing looked at the opened file";
    EXPECT_TRUE(mainThreadAnswers()) << "the window stopped answering";
    const auto second = open(inside);
    EXPECT_TRUE(mainThreadAnswers()) << "the window stopped answering";
    EXPECT_FALSE(watchdog.fired()) << "the window stopped answering";
    EXPECT_TRUE(opened->isEmpty()) << "a file opened before the disk answered";
    mount.release();
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_FALSE(**first) << "the superseded open went on";
    EXPECT_TRUE(**second);
    EXPECT_EQ(*opened, QStringList{inside});
    EXPECT_EQ(model->errorMessage(), std::nullopt) << "a superseded open was reported";

    // The disk stops again, a file is opened, and the tab goes to another folder while it waits: the
    // folder lists, and the file does not open when the disk answers.
    mount.block();
    const auto third = open(note);
    EXPECT_TRUE(mount.waitUntilHeld()) << "nothing looked at the opened file";
    model->navigate(home.path(u"elsewhere"_s));
    EXPECT_TRUE(waitUntil([&] {
        return model->currentURL() == home.path(u"elsewhere"_s) && !model->isLoading();
    })) << "the tab did not go elsewhere while the disk was held";
    EXPECT_FALSE(watchdog.fired()) << "the window stopped answering";
    mount.release();
    ASSERT_TRUE(waitUntil([&] { return third->has_value(); }));
    EXPECT_FALSE(**third) << "an open left behind by a navigation went on";
    EXPECT_EQ(*opened, QStringList{inside});

    // The disk's item in the Trash, opened as a double click does, while the disk is stopped.
    model->navigate(Trash::homeTrashFilesPath());
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList{u"stuck.txt"_s} && !model->isLoading(); }))
        << names().join(u", "_s).toStdString();
    const FileItem trashed = model->items().constFirst();
    mount.block();
    model->openItem(trashed);
    EXPECT_TRUE(mount.waitUntilHeld()) << "nothing looked at the opened item";
    EXPECT_TRUE(mainThreadAnswers()) << "the window stopped answering";
    EXPECT_EQ(*opened, QStringList{inside});
    mount.release();
    EXPECT_TRUE(waitUntil([&] { return opened->size() == 2; })) << "the trashed item never opened";
    EXPECT_EQ(*opened, (QStringList{inside, trashed.url}));

    EXPECT_FALSE(watchdog.fired()) << "the window stopped answering";
    const QList<qint64> callers = mount.callersWhileStopped();
    EXPECT_FALSE(callers.isEmpty()) << "nothing called the stopped disk";
    EXPECT_FALSE(callers.contains(qint64(::getpid()))) << "the main thread called the stopped disk";
}

namespace {

class StuckVolumeFavouritesTest : public SidebarTest {};

} // namespace

// A local disk that stopped answering among the favourites at start holds only its own favourites: the
// others are looked at on other threads, and what their answers say (a folder renamed while the program
// was closed, another replaced by a file) is applied while the disk is still held. The disk's favourite
// stays as stored until the disk answers.
TEST_F(StuckVolumeFavouritesTest, AStoppedDiskAmongTheFavouritesHoldsOnlyItsOwnFavourites) {
    home.create({u"disk/"_s});
    const QString disk = path(u"disk"_s);
    BlockingMount mount;
    if (const std::optional<QString> refused = mount.mount(disk, BlockingMount::Kind::disk))
        GTEST_SKIP() << refused->toStdString();
    const FixtureMountTable mounts({{u"/"_s}, {disk, "fuse.exfat", "/dev/blocking-disk"}});
    SidebarModel& first = makeModel();
    for (const QString& folder : {u"a"_s, u"disk/docs"_s, u"b"_s, u"c"_s})
        ASSERT_TRUE(addFavoriteNow(first, path(folder)));
    model.reset();
    // While the program was closed: one folder renamed, one replaced by a file.
    ASSERT_TRUE(QDir().rename(path(u"a"_s), path(u"a2"_s)));
    ASSERT_TRUE(QDir().rmdir(path(u"c"_s)));
    home.create({u"c"_s});

    const auto releaseFirst = qScopeGuard([&] {
        mount.release();
        if (model)
            settleFavoriteLooks(*model);
        model.reset();
    });
    const StuckMainThreadWatchdog watchdog(mount.helperProcessId(), disk, std::chrono::seconds(15));
    mount.block();
    SidebarModel& sidebar = makeModel();
    EXPECT_EQ(urls(), (QStringList{path(u"a"_s), path(u"disk/docs"_s), path(u"b"_s), path(u"c"_s)}));
    EXPECT_TRUE(mount.waitUntilHeld()) << "nothing looked at the stopped disk";
    EXPECT_TRUE(waitUntil([&] {
        return urls() == QStringList{path(u"a2"_s), path(u"disk/docs"_s), path(u"b"_s)};
    })) << "the other favourites' answers did not come: "
        << urls().join(u", "_s).toStdString();
    EXPECT_EQ(sidebar.pendingFolderLooks(), 1);
    EXPECT_FALSE(watchdog.fired()) << "the window stopped answering";

    mount.release();
    settleFavoriteLooks(sidebar);
    EXPECT_EQ(urls(), (QStringList{path(u"a2"_s), path(u"disk/docs"_s), path(u"b"_s)}));
    const QList<qint64> callers = mount.callersWhileStopped();
    EXPECT_FALSE(callers.isEmpty()) << "nothing called the stopped disk";
    EXPECT_FALSE(callers.contains(qint64(::getpid()))) << "the main thread called the stopped disk";
}
