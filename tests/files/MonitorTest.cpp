#include "files/DirectoryMonitor.h"
#include "files/DirectoryTreeMonitor.h"
#include "platform/Clock.h"
#include "platform/Inotify.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sorvandel;
using namespace Qt::StringLiterals;
using sorvandel::test::waitUntilWithoutEventLoop;

namespace {

// Collects monitor events from the reader thread.
struct Recorder {
    std::mutex lock;
    std::vector<DirectoryMonitorEvent> events;
    std::size_t size() {
        std::lock_guard guard(lock);
        return events.size();
    }
    void add(DirectoryMonitorEvent e) {
        std::lock_guard guard(lock);
        events.push_back(e);
    }
    std::size_t count(DirectoryMonitorEvent e) {
        std::lock_guard guard(lock);
        return std::count(events.begin(), events.end(), e);
    }
};

} // namespace

TEST(DirectoryMonitorTest, StartErrors) {
    test::TempTree tree{{u"file"_s}};
    const auto web = DirectoryMonitor::start(u"https://example.com"_s, [](DirectoryMonitorEvent) {});
    ASSERT_FALSE(web);
    EXPECT_EQ(web.error().description, u"ローカルフォルダ以外は監視できません: https://example.com"_s);
    const auto missing = DirectoryMonitor::start(tree.path(u"missing"_s), [](DirectoryMonitorEvent) {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description, u"監視するフォルダが存在しません: "_s + tree.path(u"missing"_s));
    const auto file = DirectoryMonitor::start(tree.path(u"file"_s), [](DirectoryMonitorEvent) {});
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().code, int(DirectoryMonitorError::Case::notDirectory));
}

TEST(DirectoryMonitorTest, WatchLimitIsReportedAsOpenFailure) {
    test::TempTree tree{{u"dir/"_s}};
    Inotify inotify;
    inotify.addWatchCall = [](int, const char*, uint32_t) {
        errno = ENOSPC;
        return -1;
    };
    const auto monitor = DirectoryMonitor::start(
        tree.path(u"dir"_s), [](DirectoryMonitorEvent) {}, inotify);
    ASSERT_FALSE(monitor);
    EXPECT_EQ(monitor.error().code, int(DirectoryMonitorError::Case::openFailed));
    EXPECT_EQ(monitor.error().posixCode, ENOSPC);
    EXPECT_TRUE(monitor.error().description.startsWith(u"フォルダの監視を開始できません: "_s +
                                                       tree.path(u"dir"_s) + u" ("_s));
}

TEST(DirectoryMonitorTest, ChangesInsideAndOneInvalidationWhenTheFolderGoes) {
    test::TempTree tree{{u"dir/old"_s}};
    Inotify inotify;
    Recorder recorder;
    auto monitor = DirectoryMonitor::start(
        tree.path(u"dir"_s), [&](DirectoryMonitorEvent e) { recorder.add(e); }, inotify);
    ASSERT_TRUE(monitor);
    tree.write(u"dir/new"_s, "x");
    ASSERT_TRUE(
        waitUntilWithoutEventLoop([&] { return recorder.count(DirectoryMonitorEvent::changed) > 0; }));
    ASSERT_TRUE(QDir().rename(tree.path(u"dir"_s), tree.path(u"moved"_s)));
    ASSERT_TRUE(
        waitUntilWithoutEventLoop([&] { return recorder.count(DirectoryMonitorEvent::invalidated) == 1; }));
    const std::size_t seen = recorder.size();
    // A later subscriber of the same folder hears each event after the first monitor had its turn.
    Recorder sentinel;
    auto later = DirectoryMonitor::start(
        tree.path(u"moved"_s), [&](DirectoryMonitorEvent e) { sentinel.add(e); }, inotify);
    ASSERT_TRUE(later);
    tree.write(u"moved/after"_s, "x");
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return sentinel.size() > 0; }));
    EXPECT_EQ(recorder.size(), seen); // nothing follows an invalidation
    EXPECT_EQ(recorder.count(DirectoryMonitorEvent::invalidated), 1u);
    (*monitor)->cancel();
    (*monitor)->cancel();
}

TEST(DirectoryMonitorTest, SharedWatchIsReferenceCountedAndCancelInsideCallbackDoesNotBlock) {
    test::TempTree tree{{u"dir/"_s}};
    Inotify inotify;
    Recorder first, second;
    auto a = DirectoryMonitor::start(
        tree.path(u"dir"_s), [&](DirectoryMonitorEvent e) { first.add(e); }, inotify);
    std::unique_ptr<DirectoryMonitor> b;
    auto started = DirectoryMonitor::start(
        tree.path(u"dir"_s),
        [&](DirectoryMonitorEvent e) {
            second.add(e);
            b->cancel(); // from inside the callback
        },
        inotify);
    ASSERT_TRUE(a && started);
    b = std::move(*started);
    EXPECT_EQ(inotify.watchCount(), 1u);
    tree.write(u"dir/x"_s, "x");
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return first.size() > 0 && second.size() > 0; }));
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(inotify.watchCount(), 1u); // the first monitor still holds the watch
    a.value().reset();
    EXPECT_EQ(inotify.watchCount(), 0u);
}

TEST(DirectoryMonitorTest, MainThreadDeliveryNeverWaitsForTheMainThreadAndStopsAtCancel) {
    test::TempTree tree{{u"dir/"_s}};
    Inotify inotify;
    QObject owner;
    std::vector<DirectoryMonitorEvent> delivered; // touched on the main thread only
    auto monitor = DirectoryMonitor::startOnMainThread(
        tree.path(u"dir"_s), &owner,
        [&](DirectoryMonitorEvent e) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            delivered.push_back(e);
        },
        inotify);
    ASSERT_TRUE(monitor);
    Recorder sentinel; // subscribed later: hears each event after the relaying monitor
    auto later = DirectoryMonitor::start(
        tree.path(u"dir"_s), [&](DirectoryMonitorEvent e) { sentinel.add(e); }, inotify);
    ASSERT_TRUE(later);

    // The main thread does not run its loop here: the reader thread must get past the relay anyway.
    tree.write(u"dir/a"_s, "x");
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return sentinel.size() > 0; }));
    EXPECT_TRUE(delivered.empty());
    ASSERT_TRUE(test::waitUntil([&] { return !delivered.empty(); }));

    // An event already posted when the main thread cancels is dropped.
    const std::size_t before = delivered.size();
    const std::size_t sentinelBefore = sentinel.size();
    tree.write(u"dir/b"_s, "x");
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return sentinel.size() > sentinelBefore; }));
    (*monitor)->cancel();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), before);
}

// A burst of changes while the main thread is busy becomes one delivery; a change after it is delivered
// again.
TEST(DirectoryMonitorTest, MainThreadDeliveryJoinsChangesWaitingForTheMainThread) {
    test::TempTree tree{{u"dir/"_s}};
    Inotify inotify;
    QObject owner;
    std::vector<DirectoryMonitorEvent> delivered;
    auto monitor = DirectoryMonitor::startOnMainThread(
        tree.path(u"dir"_s), &owner, [&](DirectoryMonitorEvent e) { delivered.push_back(e); }, inotify);
    ASSERT_TRUE(monitor);
    Recorder sentinel; // subscribed later: hears each event after the relaying monitor
    auto later = DirectoryMonitor::start(
        tree.path(u"dir"_s), [&](DirectoryMonitorEvent e) { sentinel.add(e); }, inotify);
    ASSERT_TRUE(later);

    // A new folder is one event (a written file is several), so the sentinel's count tells when the
    // whole burst has passed the relay.
    for (int i = 0; i < 20; ++i)
        tree.create({u"dir/f%1/"_s.arg(i)});
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return sentinel.size() >= 20; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, std::vector<DirectoryMonitorEvent>{DirectoryMonitorEvent::changed});

    tree.write(u"dir/again"_s, "x");
    ASSERT_TRUE(test::waitUntil([&] { return delivered.size() >= 2; }));
    EXPECT_EQ(delivered.back(), DirectoryMonitorEvent::changed);
}

TEST(DirectoryTreeMonitorTest, ReportsNestedChangesIncludingNewFolders) {
    test::TempTree tree{{u"root/a/b/"_s}};
    Inotify inotify;
    std::atomic<int> changes{0};
    auto monitor = DirectoryTreeMonitor::start(
        tree.path(u"root"_s), 0.01, [&] { ++changes; }, inotify);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(waitUntilWithoutEventLoop(
        [&] { return inotify.watchCount() == 3; })); // the worker watches the subfolders
    tree.write(u"root/a/b/deep.txt"_s, "x");
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return changes > 0; }));
    QDir().mkpath(tree.path(u"root/new/inner"_s));
    ASSERT_TRUE(
        waitUntilWithoutEventLoop([&] { return inotify.watchCount() == 5; })); // the new folders are watched
    const int beforeInner = changes;
    tree.write(u"root/new/inner/file"_s, "x");
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return changes > beforeInner; }));
    (*monitor)->cancel();
    const int atCancel = changes;
    // A folder monitor on the same reader hears the next event only after the tree monitor had its turn.
    Recorder sentinel;
    auto later = DirectoryMonitor::start(
        tree.path(u"root/a"_s), [&](DirectoryMonitorEvent e) { sentinel.add(e); }, inotify);
    ASSERT_TRUE(later);
    tree.write(u"root/a/after"_s, "x");
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return sentinel.size() > 0; }));
    EXPECT_EQ(changes, atCancel);
}

// With time on a manual clock: the first change of a burst is reported at once, the rest of the burst
// once when the latency has passed on that clock (however long it takes in real time), and a window
// without changes reports nothing.
TEST(DirectoryTreeMonitorTest, CoalescesTheRestOfABurstIntoOneReportWhenTheLatencyHasPassed) {
    test::TempTree tree{{u"root/sub/"_s}};
    ManualScheduler time;
    Inotify inotify(time);
    std::atomic<int> changes{0};
    auto monitor = DirectoryTreeMonitor::start(
        tree.path(u"root"_s), 0.5, [&] { ++changes; }, inotify);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return inotify.watchCount() == 2; }));
    // Subscribed after the monitor, so it hears each event of the folder right after the monitor did.
    // A write's last event is its modification.
    std::mutex lock;
    QList<QByteArray> written;
    const auto probe = inotify.subscribe(tree.path(u"root/sub"_s), [&](const Inotify::Event& event) {
        std::lock_guard guard(lock);
        if (event.mask & IN_MODIFY)
            written.append(event.name);
    });
    ASSERT_TRUE(probe);
    const auto writeAndWaitUntilHeard = [&](const QString& name) {
        tree.write(u"root/sub/"_s + name, "x");
        return waitUntilWithoutEventLoop([&] {
            std::lock_guard guard(lock);
            return written.contains(name.toUtf8());
        });
    };
    // Moves the clock and waits until the reader has run what fell due: a marker due now runs after them.
    const auto advance = [&](std::chrono::milliseconds by) {
        time.advance(by);
        auto ran = std::make_shared<std::atomic<bool>>(false);
        inotify.runAfter(std::chrono::milliseconds(0), [ran] { *ran = true; });
        return waitUntilWithoutEventLoop([&] { return ran->load(); });
    };

    ASSERT_TRUE(writeAndWaitUntilHeard(u"first"_s));
    EXPECT_EQ(changes, 1);
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s})
        ASSERT_TRUE(writeAndWaitUntilHeard(name));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(advance(std::chrono::milliseconds(499)));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(advance(std::chrono::milliseconds(1)));
    EXPECT_EQ(changes, 2);

    // The report opened a new window; it ends quietly, and the next change is reported at once.
    ASSERT_TRUE(advance(std::chrono::milliseconds(500)));
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(writeAndWaitUntilHeard(u"later"_s));
    EXPECT_EQ(changes, 3);
    inotify.unsubscribe(*probe);
}

TEST(DirectoryTreeMonitorTest, StartErrorsAndWatchLimit) {
    test::TempTree tree{{u"file"_s, u"root/sub/"_s}};
    EXPECT_EQ(DirectoryTreeMonitor::start(u"smb://x"_s, 0.2, [] {}).error().description,
              u"ローカルフォルダ以外は階層監視できません: smb://x"_s);
    EXPECT_EQ(DirectoryTreeMonitor::start(tree.path(u"missing"_s), 0.2, [] {}).error().code,
              int(DirectoryTreeMonitorError::Case::doesNotExist));
    EXPECT_EQ(DirectoryTreeMonitor::start(tree.path(u"file"_s), 0.2, [] {}).error().code,
              int(DirectoryTreeMonitorError::Case::notDirectory));

    Inotify inotify;
    inotify.addWatchCall = [&](int, const char*, uint32_t) {
        errno = ENOSPC;
        return -1;
    };
    const auto limited = DirectoryTreeMonitor::start(
        tree.path(u"root"_s), 0.2, [] {}, inotify);
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error().code, int(DirectoryTreeMonitorError::Case::streamStartFailed));
    EXPECT_EQ(limited.error().posixCode, ENOSPC);
    EXPECT_EQ(inotify.watchCount(), 0u); // nothing is left behind
}

// Starting a tree watch takes only the root's watch on the caller's thread; the walk below it runs on a
// worker and stops at the cap, and the system's limit met on the way leaves the tree watched so far.
TEST(DirectoryTreeMonitorTest, WalksOnAWorkerUpToTheCap) {
    QStringList folders;
    for (int i = 0; i < 20; ++i)
        folders.append(u"root/d%1/inner/"_s.arg(i));
    test::TempTree tree(folders);
    Inotify inotify;
    const auto real = inotify.addWatchCall;
    std::mutex lock;
    std::vector<Qt::HANDLE> threads;
    inotify.addWatchCall = [&](int fd, const char* path, uint32_t mask) {
        std::lock_guard guard(lock);
        threads.push_back(QThread::currentThreadId());
        return real(fd, path, mask);
    };
    auto capped = DirectoryTreeMonitor::start(
        tree.path(u"root"_s), 0.2, [] {}, inotify, 10);
    ASSERT_TRUE(capped);
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return inotify.watchCount() == 10; }));
    {
        std::lock_guard guard(lock);
        ASSERT_FALSE(threads.empty());
        EXPECT_EQ(threads.front(), QThread::currentThreadId());
        for (std::size_t i = 1; i < threads.size(); ++i)
            EXPECT_NE(threads[i], QThread::currentThreadId());
    }
    // Once the walk has ended, it has added nothing past the cap.
    ASSERT_TRUE(ThreadPools::utility()->waitForDone(20000));
    EXPECT_EQ(inotify.watchCount(), 10u);
    (*capped)->cancel();
    EXPECT_EQ(inotify.watchCount(), 0u);

    int calls = 0;
    inotify.addWatchCall = [&](int fd, const char* path, uint32_t mask) {
        std::lock_guard guard(lock);
        if (++calls > 5) {
            errno = ENOSPC;
            return -1;
        }
        return real(fd, path, mask);
    };
    auto limited = DirectoryTreeMonitor::start(
        tree.path(u"root"_s), 0.2, [] {}, inotify);
    ASSERT_TRUE(limited);
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] {
        std::lock_guard guard(lock);
        return calls > 5;
    }));
    EXPECT_EQ(inotify.watchCount(), 5u);
}

// A mount below the tree is another device: the walk leaves it out, so a watch never reaches into a
// file system the tree's owner did not ask for (a network one would hold the walk when it stops answering).
TEST(DirectoryTreeMonitorTest, StaysOnTheRootsDevice) {
    test::TempTree tree{{u"root/b/c/"_s, u"root/m/"_s}};
    const QByteArray mountPoint = PathCodec::encode(tree.path(u"root/m"_s));
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray*)> unmount(
        &mountPoint, [](const QByteArray* point) { ::umount2(point->constData(), MNT_DETACH); });
    tree.create({u"root/m/inner/"_s});

    Inotify inotify;
    const auto real = inotify.addWatchCall;
    std::mutex lock;
    QStringList watched;
    inotify.addWatchCall = [&](int fd, const char* path, uint32_t mask) {
        std::lock_guard guard(lock);
        watched.append(PathCodec::decode(QByteArrayView(path)));
        return real(fd, path, mask);
    };
    auto monitor = DirectoryTreeMonitor::start(
        tree.path(u"root"_s), 0.2, [] {}, inotify);
    ASSERT_TRUE(monitor);
    // The root's subfolders are all taken or left out before any of them is read.
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] {
        std::lock_guard guard(lock);
        return watched.contains(tree.path(u"root/b/c"_s));
    }));
    std::lock_guard guard(lock);
    EXPECT_FALSE(watched.contains(tree.path(u"root/m"_s))) << watched.join(u' ').toStdString();
    EXPECT_FALSE(watched.contains(tree.path(u"root/m/inner"_s)));
}

// A watch being added looks its path up without the layer's lock: a folder that does not answer holds its
// own caller only. A watch whose last subscriber leaves meanwhile stays in the kernel, which may be handing
// that very watch to the caller, and goes once nobody holds it.
TEST(InotifyTest, AddsAWatchWithoutHoldingOtherWatchesUp) {
    test::TempTree tree{{u"held/"_s, u"other/"_s}};
    Inotify inotify;
    // Subscribed before the folder stops answering: the watch the held call will be handed.
    const auto first = inotify.subscribe(tree.path(u"held"_s), [](const Inotify::Event&) {});
    ASSERT_TRUE(first);

    const auto real = inotify.addWatchCall;
    const QByteArray held = PathCodec::encode(tree.path(u"held"_s));
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> waiting = false;
    inotify.addWatchCall = [&, opened](int fd, const char* path, uint32_t mask) {
        if (held == path) {
            waiting = true;
            opened.wait();
        }
        return real(fd, path, mask);
    };
    std::atomic<int> removals = 0;
    const auto realRemove = inotify.removeWatchCall;
    inotify.removeWatchCall = [&](int fd, int wd) {
        ++removals;
        return realRemove(fd, wd);
    };

    std::atomic<int> heldEvents = 0;
    std::optional<Result<Inotify::Subscription>> second;
    std::thread caller([&] {
        second = inotify.subscribe(tree.path(u"held"_s), [&](const Inotify::Event&) { ++heldEvents; });
    });
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return waiting.load(); }));
    auto other = std::async(std::launch::async, [&] {
        auto subscription = inotify.subscribe(tree.path(u"other"_s), [](const Inotify::Event&) {});
        if (subscription)
            inotify.unsubscribe(*subscription);
        inotify.unsubscribe(*first);
        return subscription.has_value();
    });
    const bool answered = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    const int removedWhileHeld = removals;
    const std::size_t watchesWhileHeld = inotify.watchCount();
    gate.set_value();
    caller.join();
    ASSERT_TRUE(answered) << "another folder's watch waited for the held one";
    EXPECT_TRUE(other.get());
    EXPECT_EQ(removedWhileHeld, 0) << "no watch leaves the kernel while one is being added";
    EXPECT_EQ(watchesWhileHeld, 2u);

    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->watchDescriptor, first->watchDescriptor);
    EXPECT_EQ(inotify.watchCount(), 1u) << "the other folder's watch went once the addition ended";
    tree.write(u"held/new.txt"_s, "x");
    EXPECT_TRUE(waitUntilWithoutEventLoop([&] { return heldEvents > 0; })) << "the handed-over watch is live";
    inotify.unsubscribe(**second);
    EXPECT_EQ(inotify.watchCount(), 0u);
}

// A folder that goes away while its watch is being added gets no subscription to a watch the kernel
// already dropped (whose end its subscriber would never hear of): the addition fails as for a missing
// folder.
TEST(InotifyTest, AFolderGoneDuringTheAdditionIsReportedMissing) {
    test::TempTree tree{{u"gone/"_s}};
    Inotify inotify;
    std::atomic<bool> ended = false;
    const auto first = inotify.subscribe(tree.path(u"gone"_s), [&](const Inotify::Event& event) {
        if (event.mask & IN_IGNORED)
            ended = true;
    });
    ASSERT_TRUE(first);
    const auto real = inotify.addWatchCall;
    inotify.addWatchCall = [&](int fd, const char* path, uint32_t mask) {
        const int wd = real(fd, path, mask);
        ::rmdir(path);
        waitUntilWithoutEventLoop([&] { return ended.load(); });
        return wd;
    };
    const auto second = inotify.subscribe(tree.path(u"gone"_s), [](const Inotify::Event&) {});
    EXPECT_TRUE(ended);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().posixCode, ENOENT);
    EXPECT_EQ(inotify.watchCount(), 0u);
}

namespace {

// Named deliveries on the main thread, as they arrive.
struct NamedDeliveries {
    std::vector<std::optional<QSet<QString>>> changes;
    int invalidations = 0;

    DirectoryMonitor::NamedCallback callback() {
        return [this](DirectoryMonitorEvent event, std::optional<QStringList> names) {
            if (event == DirectoryMonitorEvent::invalidated) {
                EXPECT_FALSE(names);
                ++invalidations;
                return;
            }
            changes.push_back(
                names ? std::optional<QSet<QString>>(QSet<QString>(names->cbegin(), names->cend()))
                      : std::nullopt);
        };
    }
};

} // namespace

// The names of a burst's entries (created, written, renamed from and to, removed) arrive together in one
// delivery, each once; what happens afterwards comes in a delivery of its own.
TEST(DirectoryMonitorTest, NamedDeliveryGathersTheNamesOfABurst) {
    test::TempTree tree{{u"dir/old"_s}};
    Inotify inotify;
    QObject owner;
    NamedDeliveries delivered;
    auto monitor = DirectoryMonitor::startOnMainThreadWithNames(tree.path(u"dir"_s), &owner,
                                                                delivered.callback(), inotify);
    ASSERT_TRUE(monitor);
    Recorder sentinel; // subscribed later: hears each event after the relaying monitor
    auto later = DirectoryMonitor::start(
        tree.path(u"dir"_s), [&](DirectoryMonitorEvent e) { sentinel.add(e); }, inotify);
    ASSERT_TRUE(later);

    for (int i = 0; i < 5; ++i)
        tree.write(u"dir/f%1"_s.arg(i), "x");
    ASSERT_TRUE(QDir().rename(tree.path(u"dir/old"_s), tree.path(u"dir/new"_s)));
    ASSERT_TRUE(QFile::remove(tree.path(u"dir/f4"_s)));
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return sentinel.size() >= 13; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(delivered.changes.size(), 1u);
    EXPECT_EQ(delivered.changes[0],
              (QSet<QString>{u"f0"_s, u"f1"_s, u"f2"_s, u"f3"_s, u"f4"_s, u"old"_s, u"new"_s}));

    tree.write(u"dir/again"_s, "x");
    ASSERT_TRUE(test::waitUntil([&] { return delivered.changes.size() >= 2; }));
    EXPECT_EQ(delivered.changes.back(), QSet<QString>{u"again"_s});
}

// Too many names for one delivery, or a change of the folder itself, deliver no names: the owner relists.
TEST(DirectoryMonitorTest, NamedDeliveryGivesUpTheNamesWhenTooManyOrNoneAreKnown) {
    test::TempTree tree{{u"dir/"_s}};
    Inotify inotify;
    QObject owner;
    NamedDeliveries delivered;
    auto monitor = DirectoryMonitor::startOnMainThreadWithNames(tree.path(u"dir"_s), &owner,
                                                                delivered.callback(), inotify);
    ASSERT_TRUE(monitor);
    Recorder sentinel;
    auto later = DirectoryMonitor::start(
        tree.path(u"dir"_s), [&](DirectoryMonitorEvent e) { sentinel.add(e); }, inotify);
    ASSERT_TRUE(later);

    const int count = int(DirectoryMonitor::maxNamesPerDelivery) + 1;
    for (int i = 0; i < count; ++i)
        tree.write(u"dir/f%1"_s.arg(i), {});
    ASSERT_TRUE(waitUntilWithoutEventLoop([&] { return sentinel.size() >= std::size_t(count); }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(delivered.changes.size(), 1u);
    EXPECT_FALSE(delivered.changes[0]);

    // The folder's own attributes: no entry to name.
    ASSERT_TRUE(
        QFile::setPermissions(tree.path(u"dir"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(test::waitUntil([&] { return delivered.changes.size() >= 2; }));
    EXPECT_FALSE(delivered.changes.back());

    // The names start afresh after a delivery without them.
    tree.write(u"dir/single"_s, "x");
    ASSERT_TRUE(test::waitUntil([&] { return delivered.changes.size() >= 3; }));
    EXPECT_EQ(delivered.changes.back(), QSet<QString>{u"single"_s});
    EXPECT_EQ(delivered.invalidations, 0);
}
