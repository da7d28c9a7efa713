/*
 * Checks the folder fingerprint, the monitor that polls a folder with it, and the policy that
 * picks the monitor's mode. The monitor takes fingerprints on a thread pool, gets the results back
 * through the event loop, and reports when one differs from the last. Tests therefore alternate
 * between advancing a manual scheduler, which starts the work that is due, and settling, which
 * waits for the pool and delivers the results; counts read in between may be stale. One test uses
 * a real folder, and the policy test a mount table written as text.
 */
#include "files/RemoteDirectoryRefreshMonitor.h"
#include "files/DirectoryFingerprint.h"
#include "platform/Clock.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Mode = RemoteDirectoryRefreshMonitor::Mode;

namespace {

// A clock on which every reading is `step` later than the one before: a fingerprint taken between two
// readings appears to cost `step`.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(std::chrono::milliseconds step)
        : m_step(step) {}
    std::chrono::steady_clock::time_point steadyNow() const override {
        // fetch_add returns the count before adding, so with a step of 2 s the readings are 0 s, 2
        // s, 4 s and so on.
        return std::chrono::steady_clock::time_point(m_step * m_readings.fetch_add(1));
    }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

private:
    std::chrono::milliseconds m_step;
    // Mutable because steadyNow is const, atomic because fingerprint tasks read the clock on pool
    // threads.
    mutable std::atomic<int> m_readings{0};
};

// The fingerprint counter and the digest are atomic because pool threads use them; reports is a
// plain int, as results are delivered on the test's own thread. The environment points into this
// object, so it has to outlive the monitor, which the tests ensure by declaring the harness first.
struct Harness {
    const QString folder = u"/remote/share"_s;
    ManualScheduler scheduler;
    std::atomic<int> fingerprints{0};
    std::atomic<qint64> digest{1};
    int reports = 0;
    // The monitor's own pool, so that a test can wait for the fingerprints it started to be taken.
    // Its destructor waits for them: they still read the clock and the counters.
    QThreadPool pool;
    // Where the fingerprints are taken: the pool itself, or the pool's own for the folder's mount when
    // the machine's root is a network or FUSE file system.
    QThreadPool* taker = ThreadPools::forPath(&pool, folder);

    ~Harness() { taker->waitForDone(); }

    RemoteDirectoryRefreshMonitor::Environment environment(const Clock* clock = nullptr) {
        RemoteDirectoryRefreshMonitor::Environment env;
        env.scheduler = &scheduler;
        // With the scheduler as the clock, time moves only on advance, so a fingerprint appears to
        // cost nothing and the wait stays at the interval.
        env.clock = clock ? clock : &scheduler;
        env.pool = &pool;
        env.fingerprint = [this](const QString&) {
            ++fingerprints;
            return DirectoryFingerprint{1, digest.load()};
        };
        return env;
    }

    std::unique_ptr<RemoteDirectoryRefreshMonitor> start(Mode mode, const Clock* clock = nullptr) {
        return RemoteDirectoryRefreshMonitor::create(
            QUrl::fromLocalFile(folder), mode, 10s, [this] { ++reports; }, environment(clock));
    }

    // Lets every fingerprint started so far arrive, and the steps they schedule be scheduled: a
    // fingerprint's result is posted before its task ends, so once the pool is idle the posted results
    // are all waiting to be delivered.
    bool settle(int expectedFingerprints) {
        taker->waitForDone();
        QCoreApplication::sendPostedEvents();
        // The exact count catches an extra fingerprint as well as a missing one, and a pending
        // step makes sure that the next advance has something to run.
        return fingerprints.load() == expectedFingerprints && scheduler.pendingCount() > 0;
    }
};

} // namespace

TEST(DirectoryFingerprint, ChangesWithNamesSizesDatesAndKinds) {
    TempTree tree({u"a.txt"_s, u"sub/"_s, u".hidden"_s});
    const auto take = [&] { return DirectoryFingerprint::make(tree.root()); };
    const DirectoryFingerprint start = take();
    // The hidden file counts as well, and the folder sub counts as one entry.
    EXPECT_EQ(start.entryCount, 3);
    EXPECT_EQ(take(), start);

    tree.write(u"a.txt"_s, "longer");
    const DirectoryFingerprint sized = take();
    EXPECT_NE(sized, start);

    const QByteArray file = PathCodec::encode(tree.path(u"a.txt"_s));
    // Sets access and modification time to a fixed moment in 1970 and leaves the size alone, so
    // only the date can make the difference.
    struct utimbuf times {
        1000000, 1000000
    };
    ASSERT_EQ(::utime(file.constData(), &times), 0);
    const DirectoryFingerprint dated = take();
    EXPECT_NE(dated, sized);

    // A rename keeps size, modification time and entry count, so the name itself has to be part of
    // the digest.
    ASSERT_EQ(::rename(file.constData(), PathCodec::encode(tree.path(u"b.txt"_s)).constData()), 0);
    const DirectoryFingerprint renamed = take();
    EXPECT_NE(renamed, dated);
    EXPECT_EQ(renamed.entryCount, 3);

    // A plain file takes the place of the folder under the same name, so the names and the entry
    // count stay the same.
    ASSERT_TRUE(QDir(tree.path(u"sub"_s)).removeRecursively());
    tree.create({u"sub"_s});
    EXPECT_NE(take(), renamed);

    // A missing folder and a path that is a file give the same value, and its count of -1 cannot
    // be taken for that of an empty folder.
    EXPECT_EQ(DirectoryFingerprint::make(tree.path(u"missing"_s)), (DirectoryFingerprint{-1, 0}));
    EXPECT_EQ(DirectoryFingerprint::make(tree.path(u"b.txt"_s)), (DirectoryFingerprint{-1, 0}));
}

TEST(RemoteDirectoryRefreshMonitor, OnlyRemoteFileFoldersGetAMonitor) {
    Harness h;
    // No monitor is made when the mode is none, even for a file URL, nor for an smb URL, even with
    // a network mode; callers have to expect null.
    EXPECT_EQ(RemoteDirectoryRefreshMonitor::create(
                  QUrl(u"file:///x"_s), Mode::none, 10s, [] {}, h.environment()),
              nullptr);
    EXPECT_EQ(RemoteDirectoryRefreshMonitor::create(
                  QUrl(u"smb://host/share"_s), Mode::networkVolume, 10s, [] {}, h.environment()),
              nullptr);
    EXPECT_NE(h.start(Mode::networkVolume), nullptr);
}

TEST(RemoteDirectoryRefreshMonitor, WaitGrowsWithTheCostOfAFingerprint) {
    // The values fit a wait of eight times the cost, but at least the interval: 500 ms would give
    // 4 s and is raised to 10 s, 1250 ms gives exactly 10 s, and 2 s gives 16 s.
    EXPECT_EQ(RemoteDirectoryRefreshMonitor::nextWait(500ms, 10s), 10s);
    EXPECT_EQ(RemoteDirectoryRefreshMonitor::nextWait(1250ms, 10s), 10s);
    EXPECT_EQ(RemoteDirectoryRefreshMonitor::nextWait(2s, 10s), 16s);
    EXPECT_EQ(RemoteDirectoryRefreshMonitor::nextWait(0ms, 10s), 10s);
}

TEST(RemoteDirectoryRefreshMonitor, PollReportsAChangeOnceAndSlowFoldersArePolledLessOften) {
    SteppingClock slow(2s);
    Harness h;
    auto monitor = h.start(Mode::networkVolume, &slow);
    // The fingerprint taken at the start is only the baseline for later ones and reports nothing.
    ASSERT_TRUE(h.settle(1));

    h.scheduler.advance(10s);
    ASSERT_TRUE(h.settle(2));
    EXPECT_EQ(h.reports, 0);

    h.digest = 2;
    h.scheduler.advance(10s); // the last fingerprint cost 2 s: the next poll is 16 s after it
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(h.fingerprints.load(), 2);
    // Completes the 16 s, and the poll that now runs sees the new digest.
    h.scheduler.advance(6s);
    ASSERT_TRUE(h.settle(3));
    EXPECT_EQ(h.reports, 1);

    // The reported digest has become the new baseline, so an unchanged folder stays quiet.
    h.scheduler.advance(16s);
    ASSERT_TRUE(h.settle(4));
    EXPECT_EQ(h.reports, 1);
}

TEST(RemoteDirectoryRefreshMonitor, CloudBurstReportsAnEarlyChangeAndPollingDoesNotRepeatIt) {
    Harness h;
    auto monitor = h.start(Mode::cloud);
    ASSERT_TRUE(h.settle(1));
    // Far below the 10 s interval, so this second fingerprint comes from the early checks of cloud
    // mode and not from polling.
    h.scheduler.advance(400ms);
    ASSERT_TRUE(h.settle(2));
    EXPECT_EQ(h.reports, 0);

    h.digest = 7;
    h.scheduler.advance(1000ms);
    ASSERT_TRUE(h.settle(3));
    EXPECT_EQ(h.reports, 1);

    // The burst has ended; only the poll at 10 s remains, and it sees nothing new.
    EXPECT_EQ(h.scheduler.pendingCount(), 1u);
    h.scheduler.advance(10s);
    ASSERT_TRUE(h.settle(4));
    EXPECT_EQ(h.reports, 1);
}

TEST(RemoteDirectoryRefreshMonitor, NothingIsReportedAfterCancel) {
    Harness h;
    auto monitor = h.start(Mode::cloud);
    ASSERT_TRUE(h.settle(1));
    h.digest = 9;
    monitor->cancel();
    // A second cancel has to be harmless.
    monitor->cancel();
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
    // Far beyond the interval, so a step that had survived the cancel would run now and raise the
    // counts.
    h.scheduler.advance(60s);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(h.reports, 0);
    EXPECT_EQ(h.fingerprints.load(), 1);
}

TEST(RemoteDirectoryRefreshMonitor, RealFolderAddedFileAndDisappearanceAreReportedOnce) {
    TempTree tree({u"share/a"_s});
    ManualScheduler scheduler;
    RemoteDirectoryRefreshMonitor::Environment env;
    env.scheduler = &scheduler;
    env.clock = &scheduler;
    int reports = 0;
    auto monitor = RemoteDirectoryRefreshMonitor::create(
        QUrl::fromLocalFile(tree.path(u"share"_s)), Mode::networkVolume, 10s, [&] { ++reports; }, env);
    ASSERT_NE(monitor, nullptr);
    // This monitor uses the default pool and a real fingerprint, so the test waits for the sign
    // that a round is complete: exactly one pending step, the next poll.
    const auto nextPollScheduled = [&] {
        return QTest::qWaitFor([&] {
            QCoreApplication::sendPostedEvents();
            return scheduler.pendingCount() == 1;
        });
    };
    const auto pollOnce = [&] {
        scheduler.advance(10s);
        return nextPollScheduled();
    };
    ASSERT_TRUE(nextPollScheduled());
    tree.create({u"share/b"_s});
    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(reports, 1);
    // A vanished folder counts as a change once; after that the fingerprint stays the same and the
    // next poll reports nothing.
    ASSERT_TRUE(QDir(tree.path(u"share"_s)).removeRecursively());
    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(reports, 2);
    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(reports, 2);
    // The monitor goes first, then the pool is drained, so that a task still running ends before
    // the scheduler and the tree are destroyed.
    monitor.reset();
    ThreadPools::utility()->waitForDone();
}

TEST(RemoteDirectoryRefreshPolicy, ModeFollowsCloudStorageAndTheMountTable) {
    TempTree home({u"Library/CloudStorage/OneDrive-Personal/docs/"_s, u"share/projects/"_s, u"local/"_s});
    // Two lines in the format of Linux's mountinfo: a local ext4 root, and an nfs4 mount on the
    // share folder, which is the closer match for paths below it.
    const QString table = u"20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          u"41 20 0:41 / %1 rw - nfs4 nas:/export rw\n"_s.arg(home.path(u"share"_s));
    const MountTable mounts = MountTable::parse(table.toUtf8());
    using RemoteDirectoryRefreshPolicy::mode;
    // The table places this folder on the local disk, so the cloud mode comes from its path under
    // Library/CloudStorage.
    EXPECT_EQ(mode(home.path(u"Library/CloudStorage/OneDrive-Personal/docs"_s), home.root(), &mounts),
              Mode::cloud);
    EXPECT_EQ(mode(home.path(u"share/projects"_s), home.root(), &mounts), Mode::networkVolume);
    EXPECT_EQ(mode(home.path(u"local"_s), home.root(), &mounts), Mode::none);
    const MountTable empty;
    // The same folder without its mount entry gets no mode, which shows that the network answer
    // above came from the table.
    EXPECT_EQ(mode(home.path(u"share/projects"_s), home.root(), &empty), Mode::none);
}
