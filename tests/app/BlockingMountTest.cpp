#include "BlockingMount.h"

#include "platform/PathCodec.h"
#include "support/TempTree.h"

#include <QProcess>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

// A caller killed while the mount holds its call makes the kernel interrupt that call, which libfuse passes
// on to the helper's worker thread as a signal. The helper lives on: once released, the mount answers
// again instead of "Transport endpoint is not connected". The held call is recorded with its caller.
TEST(BlockingMount, SurvivesTheKillingOfACallerItHolds) {
    TempTree tree({u"share/"_s});
    BlockingMount mount;
    if (const std::optional<QString> refused = mount.mount(tree.path(u"share"_s)))
        GTEST_SKIP() << refused->toStdString();
    const QString note = tree.path(u"share/docs/note.txt"_s);

    mount.block();
    QProcess caller;
    caller.start(u"stat"_s, {note});
    ASSERT_TRUE(caller.waitForStarted(10000));
    ASSERT_TRUE(mount.waitUntilHeld());
    // The held call is known by its caller's thread: the single one of the stat process.
    EXPECT_EQ(mount.callersWhileStopped(), QList<qint64>{caller.processId()});
    caller.kill();
    ASSERT_TRUE(caller.waitForFinished(20000)) << "the killed caller stayed in the mount's call";
    mount.release();

    struct stat status {};
    ASSERT_EQ(::stat(PathCodec::encode(note).constData(), &status), 0) << std::strerror(errno);
    EXPECT_TRUE(S_ISREG(status.st_mode));
}
