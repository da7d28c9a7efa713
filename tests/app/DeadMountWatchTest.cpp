#include "BlockingMount.h"

#include "files/DirectoryTreeMonitor.h"
#include "platform/Inotify.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"
#include "support/WatchRecorder.h"

#include <QDir>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

// A tree watch on a network mount that stopped answering is refused at once, without looking the folder
// up; one on a local folder holding that mount watches its own folders and never walks into the mount.
TEST(DeadMountWatch, ATreeWatchNeitherStartsOnNorWalksIntoAStoppedMount) {
    TempTree tree({u"top/share/"_s, u"top/b/c/"_s});
    BlockingMount mount;
    if (const std::optional<QString> refused = mount.mount(tree.path(u"top/share"_s)))
        GTEST_SKIP() << refused->toStdString();
    // The test's own mount beside the temporary folder, whatever else the machine mounts.
    const FixtureMountTable mounts({{QDir::tempPath()}, mount.tableEntry()});
    mount.block();

    Inotify inotify;
    const WatchRecorder watched(inotify);

    auto onMount = std::async(std::launch::async, [&] {
        return DirectoryTreeMonitor::start(
            tree.path(u"top/share/docs"_s), 0.2, [] {}, inotify);
    });
    const bool answered = onMount.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!answered)
        mount.release();
    ASSERT_TRUE(answered) << "starting the watch waited for the mount";
    const auto refused = onMount.get();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, int(DirectoryTreeMonitorError::Case::unsupportedURL));

    auto holding = DirectoryTreeMonitor::start(
        tree.path(u"top"_s), 0.2, [] {}, inotify);
    ASSERT_TRUE(holding);
    // The folders of top are all taken or left out before any of them is read. The event loop runs
    // meanwhile, so the mount's reports of held calls come in.
    const bool walked = waitUntil([&] { return watched.contains(tree.path(u"top/b/c"_s)); });
    const QStringList heldPaths = mount.heldPaths();
    (*holding)->cancel();
    mount.release();
    EXPECT_TRUE(walked) << "the walk waited for the mount";
    EXPECT_FALSE(watched.contains(tree.path(u"top/share"_s))) << watched.joined().toStdString();
    EXPECT_TRUE(heldPaths.isEmpty()) << heldPaths.join(u' ').toStdString();
}
