/*
 * Checks the folder size count at two levels: the service run directly on the test's own thread,
 * and the manager that runs it in the background. Service tests build a temporary tree, count it
 * and compare files, folders and bytes with totals worked out by hand, then look at how often
 * progress is reported and what cancelling returns. Manager tests start runs and must wait for
 * isRunning() to turn false before they read the final state.
 */
#include "operations/DirectorySizeCalculationManager.h"
#include "operations/DirectorySizeCalculationService.h"

#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"
#include "support/TempTree.h"
#include "support/TreeRemoval.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A clock that moves 100 ms on every reading, so reports fall due on every second file.
class SteppingClock final : public Clock {
public:
    // The step is added before the value is returned, so no two readings are equal. Only
    // differences matter, which lets one clock serve several runs in a row.
    std::chrono::steady_clock::time_point steadyNow() const override { return m_now += 100ms; }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

private:
    mutable std::chrono::steady_clock::time_point m_now;
};

// The order is files, folders, bytes. All three are qint64, so swapped arguments would still
// compile.
DirectorySizeCalculationResult totals(qint64 files, qint64 folders, qint64 bytes) {
    return {files, folders, bytes};
}

} // namespace

namespace sorvandel {
// Found by argument-dependent lookup, so failures print the three totals.
void PrintTo(const DirectorySizeCalculationResult& r, std::ostream* os) {
    *os << r.fileCount << " files, " << r.folderCount << " folders, " << r.totalBytes << " bytes";
}
} // namespace sorvandel

TEST(DirectorySizeCalculationService, CountsFilesFoldersAndLogicalSizes) {
    test::TempTree tree({u"pkg.app/Contents/MacOS/"_s, u"pkg.app/.hidden"_s, u"empty/"_s});
    tree.write(u"file.txt"_s, QByteArray(1234, 'x'));
    tree.write(u"pkg.app/Contents/Info.plist"_s, QByteArray(10, 'p'));
    tree.write(u"pkg.app/Contents/MacOS/tool"_s, QByteArray(100, 't'));
    ASSERT_TRUE(QFile::link(tree.path(u"file.txt"_s), tree.path(u"link"_s)));
    // This link points back to its own ancestor; a count that followed links would go round in it
    // instead of ending at 3 folders.
    ASSERT_TRUE(QFile::link(tree.path(u"pkg.app"_s), tree.path(u"pkg.app/Contents/loop"_s)));

    // For pkg.app the files are .hidden, Info.plist and tool, giving 0 + 10 + 100 = 110 bytes, and
    // the folders are pkg.app, Contents and MacOS. The last case adds file.txt and empty to that:
    // 1234 + 110 = 1344 bytes, while the missing path adds nothing and causes no error.
    const std::pair<QStringList, DirectorySizeCalculationResult> cases[] = {
        {{}, totals(0, 0, 0)},
        {{u"link"_s}, totals(0, 0, 0)},
        {{u"file.txt"_s}, totals(1, 0, 1234)},
        {{u"empty"_s}, totals(0, 1, 0)},
        {{u"pkg.app"_s}, totals(3, 3, 110)},
        {{u"file.txt"_s, u"missing"_s, u"pkg.app"_s, u"empty"_s}, totals(4, 4, 1344)},
    };
    for (const auto& [relative, expected] : cases) {
        QList<QString> paths;
        for (const QString& r : relative)
            paths.append(tree.path(r));
        int reports = 0;
        DirectorySizeCalculationResult last;
        const auto outcome = DirectorySizeCalculationService::calculateOnCurrentTask(
            paths,
            [&](const DirectorySizeCalculationResult& r) {
                ++reports;
                last = r;
            },
            nullptr);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, expected) << relative.join(u',').toStdString();
        EXPECT_EQ(last, expected);
        EXPECT_EQ(reports, 1) << "only the final report comes within the first interval";
    }
}

TEST(DirectorySizeCalculationService, CountsATreeDeeperThanAPathCanName) {
    // 600 nested folders of 20-byte names, each holding a one-byte file: the deepest paths are three times
    // as long as the system takes, so the tree is made and removed through descriptors.
    test::TempTree tree;
    const QByteArray name(20, 'n');
    const QString top = tree.path(QString::fromLatin1(name));
    // Declared after the tree, so it runs first and clears the deep chain before the tree's own
    // destructor. It also runs when an ASSERT leaves the test early.
    const auto removeTop = qScopeGuard([&] { (void)test::removeTree(top); });
    UniqueFd folder(::open(PathCodec::encode(tree.root()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < 600; ++level) {
        ASSERT_EQ(::mkdirat(folder.get(), name.constData(), 0700), 0);
        // openat runs before the assignment, so the parent descriptor is still open while the
        // child is looked up by its short name.
        folder = UniqueFd(::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder.isValid());
        UniqueFd file(::openat(folder.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_EQ(::write(file.get(), "x", 1), 1);
    }

    const auto outcome = DirectorySizeCalculationService::calculateOnCurrentTask({top}, {}, nullptr);
    ASSERT_TRUE(outcome.has_value());
    // The top folder is itself one of the 600; the temporary root above it is not counted.
    EXPECT_EQ(*outcome, totals(600, 600, 600));
}

TEST(DirectorySizeCalculationService, ReportsAreThrottledAndCancelStopsTheCount) {
    test::TempTree tree({u"d/a"_s, u"d/b"_s, u"d/c"_s, u"d/e"_s, u"d/f"_s, u"d/g"_s});
    SteppingClock clock;
    QList<qint64> reported;
    const auto outcome = DirectorySizeCalculationService::calculateOnCurrentTask(
        {tree.path(u"d"_s)}, [&](const DirectorySizeCalculationResult& r) { reported.append(r.fileCount); },
        nullptr, clock);
    ASSERT_TRUE(outcome.has_value());
    // Six files give reports after 2, 4 and 6, and the closing report repeats 6.
    EXPECT_EQ(reported, (QList<qint64>{2, 4, 6, 6}));

    CancellationToken token;
    int reports = 0;
    const auto cancelled = DirectorySizeCalculationService::calculateOnCurrentTask(
        {tree.path(u"d"_s)},
        [&](const DirectorySizeCalculationResult&) {
            ++reports;
            token.cancel();
        },
        &token, clock);
    // The first report cancels the token with files still to count. The run then returns an error
    // instead of partial totals and sends no closing report, so the counter stays at 1.
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_TRUE(cancelled.error().isCancelled());
    EXPECT_EQ(reports, 1);
}

TEST(DirectorySizeCalculationManager, PublishesTheFinalTotalsOfTheLatestRun) {
    test::TempTree tree({u"one/x"_s, u"two/y/"_s});
    tree.write(u"one/x"_s, QByteArray(7, 'x'));
    tree.write(u"two/y/z"_s, QByteArray(5, 'z'));
    DirectorySizeCalculationManager manager;
    EXPECT_FALSE(manager.isRunning());
    // The spy has to exist before the first start, or the signal count below would miss it.
    QSignalSpy running(&manager, &DirectorySizeCalculationManager::isRunningChanged);

    manager.start({tree.path(u"one"_s)}, u"one"_s);
    manager.start({tree.path(u"two"_s), tree.path(u"one/x"_s)}, u"2項目"_s);
    EXPECT_TRUE(manager.isRunning());
    EXPECT_EQ(manager.result(), DirectorySizeCalculationResult{});
    ASSERT_TRUE(test::waitUntil([&] { return !manager.isRunning(); }));
    EXPECT_EQ(manager.title(), u"2項目"_s);
    // Folders two and y, files z and one/x, 5 + 7 = 12 bytes. Totals of the first run would show
    // as 1 file, 1 folder and 7 bytes.
    EXPECT_EQ(manager.result(), totals(2, 2, 12));
    EXPECT_FALSE(manager.errorMessage().has_value());
    // Two starts and one end: the superseded run never announced an end of its own.
    EXPECT_EQ(running.count(), 3);
}

TEST(DirectorySizeCalculationManager, CancelEndsTheRunWithoutAnError) {
    test::TempTree tree({u"d/a"_s});
    DirectorySizeCalculationManager manager;
    manager.start({tree.path(u"d"_s)}, u"d"_s);
    manager.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return !manager.isRunning(); }));
    // The service reports cancelling as an error value, but the manager must not pass it on as a
    // message.
    EXPECT_FALSE(manager.errorMessage().has_value());
}
