#include "BlockingMount.h"

#include "browser/BrowserModel.h"
#include "files/DirectoryService.h"
#include "files/RecursiveFileSearchService.h"
#include "platform/MountTable.h"
#include "platform/ThreadPools.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// One search started through the service, with the hits it reported so far.
struct StartedSearch {
    CancellationTokenPtr token = std::make_shared<CancellationToken>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<QStringList> reported = std::make_shared<QStringList>();
    QFuture<Result<RecursiveFileSearchResult>> future;

    QStringList hits() const {
        const std::lock_guard lock(*mutex);
        return *reported;
    }
};

} // namespace

// Searches whose folder holds a mount that stopped answering hold no thread of the shared pool: more of
// them than the pool has threads still leave a folder that was never listed listing at once. Each finds
// what lies beside the mount, and a cancelled one ends at once although its walk of the mount is held.
TEST(DeadMountSearch, SearchesIntoAStoppedMountHoldNoSharedThreadAndStillFindWhatLiesBesideIt) {
    TempTree tree({u"top/share/"_s, u"top/sibling/note-beside.txt"_s, u"fresh/new.txt"_s});
    BlockingMount mount;
    if (const std::optional<QString> refused = mount.mount(tree.path(u"top/share"_s)))
        GTEST_SKIP() << refused->toStdString();
    // The test's own mount beside the temporary folder, whatever else the machine mounts.
    const FixtureMountTable mounts({{QDir::tempPath()}, mount.tableEntry()});
    ASSERT_TRUE(waitUntil([&] { return !MountTable::remoteMountPointsIn(tree.path(u"top"_s)).isEmpty(); }));
    mount.block();

    RecursiveFileSearchService service;
    std::vector<StartedSearch> searches(size_t(ThreadPools::userInitiated()->maxThreadCount()) + 1);
    for (StartedSearch& search : searches) {
        RecursiveFileSearching::Progress progress =
            [mutex = search.mutex, reported = search.reported](const RecursiveFileSearchResult& found) {
                const std::lock_guard lock(*mutex);
                reported->clear();
                for (const FileItem& item : found.items)
                    reported->append(item.url);
            };
        search.future = service.search(QUrl::fromLocalFile(tree.path(u"top"_s)), u"note"_s, false, 100,
                                       std::move(progress), search.token);
    }
    EXPECT_TRUE(mount.waitUntilHeld()) << "no search looked into the mount";
    for (const StartedSearch& search : searches) {
        EXPECT_TRUE(waitUntil([&] { return !search.hits().isEmpty(); })) << "a hit beside the mount";
        EXPECT_EQ(search.hits(), QStringList{tree.path(u"top/sibling/note-beside.txt"_s)});
        EXPECT_FALSE(search.future.isFinished()) << "a search ended without the mount's part";
    }

    BrowserModel browser(tree.path(u"fresh"_s), std::make_shared<DirectoryService>(), false, false, true,
                         true, {}, {});
    const bool listed = waitUntil([&] { return !browser.isLoading(); });
    EXPECT_TRUE(listed) << "the searches took every thread of the shared pool";
    EXPECT_EQ(browser.items().size(), 1);

    for (StartedSearch& search : searches) {
        search.token->cancel();
        ASSERT_TRUE(search.future.isFinished()) << "a cancelled search waited for the mount";
        const Result<RecursiveFileSearchResult> result = search.future.result();
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().isCancelled());
    }
}

// Once the server answers, a search reaches into the mount as into any folder: the mount point itself is
// a hit like any folder, and so are the items inside it.
TEST(DeadMountSearch, ASearchFindsInsideAMountThatAnswers) {
    TempTree tree({u"top/share/"_s, u"top/sibling/note-beside.txt"_s});
    BlockingMount mount;
    if (const std::optional<QString> refused = mount.mount(tree.path(u"top/share"_s)))
        GTEST_SKIP() << refused->toStdString();
    // The test's own mount beside the temporary folder, whatever else the machine mounts.
    const FixtureMountTable mounts({{QDir::tempPath()}, mount.tableEntry()});
    ASSERT_TRUE(waitUntil([&] { return !MountTable::remoteMountPointsIn(tree.path(u"top"_s)).isEmpty(); }));

    RecursiveFileSearchService service;
    auto found = service.search(QUrl::fromLocalFile(tree.path(u"top"_s)), u"e"_s, false, 100, {},
                                std::make_shared<CancellationToken>());
    ASSERT_TRUE(waitUntil([&] { return found.isFinished(); }));
    const Result<RecursiveFileSearchResult> result = found.result();
    ASSERT_TRUE(result.has_value());
    QStringList urls;
    for (const FileItem& item : result->items)
        urls.append(item.url.mid(tree.path(u"top"_s).size() + 1));
    urls.sort(); // the mount is walked beside the rest of the tree
    EXPECT_EQ(urls, (QStringList{u"share"_s, u"share/bookmarked"_s, u"share/bookmarked/inside.txt"_s,
                                 u"share/docs/note.txt"_s, u"sibling/note-beside.txt"_s}));
    EXPECT_EQ(result->errorCount, 0);
}
