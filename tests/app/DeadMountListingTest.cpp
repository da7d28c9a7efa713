#include "BlockingMount.h"

#include "browser/BrowserModel.h"
#include "files/DirectoryService.h"
#include "platform/MountTable.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

// A folder holding a network mount that stopped answering lists at once with every entry: the mount as a
// folder awaiting details, which can still be opened, and its healthy sibling as it is. Once the server
// answers again, the mount's entry is filled in without a reload.
TEST(DeadMountListing, AFolderHoldingAStoppedMountListsEveryEntryAndFillsTheMountInWhenItAnswers) {
    TempTree tree({u"top/share/"_s, u"top/sibling/"_s});
    BlockingMount mount;
    if (const std::optional<QString> refused = mount.mount(tree.path(u"top/share"_s)))
        GTEST_SKIP() << refused->toStdString();
    // The test's own mount beside the temporary folder, whatever else the machine mounts.
    const FixtureMountTable mounts({{QDir::tempPath()}, mount.tableEntry()});
    ASSERT_TRUE(waitUntil([&] { return !MountTable::remoteMountPointsIn(tree.path(u"top"_s)).isEmpty(); }));
    mount.block();

    BrowserModel browser(tree.path(u"top"_s), std::make_shared<DirectoryService>(), false, false, true, true,
                         {}, {});
    const auto entry = [&](const QString& name) -> std::optional<FileItem> {
        for (const FileItem& item : browser.items()) {
            if (item.name == name)
                return item;
        }
        return std::nullopt;
    };
    const bool listed = waitUntil([&] { return !browser.isLoading(); });
    if (!listed)
        mount.release();
    ASSERT_TRUE(listed) << "the listing waited for the mount";
    EXPECT_EQ(browser.statusText(), u"2項目"_s);
    EXPECT_TRUE(mount.waitUntilHeld()) << "nobody looked at the mount";

    const std::optional<FileItem> sibling = entry(u"sibling"_s);
    ASSERT_TRUE(sibling);
    EXPECT_FALSE(sibling->isAwaitingDetails);
    EXPECT_TRUE(sibling->modificationDate);
    const std::optional<FileItem> waiting = entry(u"share"_s);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->isAwaitingDetails);
    EXPECT_TRUE(waiting->isDirectory);
    EXPECT_EQ(waiting->navigationURL, tree.path(u"top/share"_s));
    EXPECT_EQ(waiting->kindDescription, u"フォルダ"_s);
    EXPECT_FALSE(waiting->modificationDate);

    // Listing again meanwhile joins the look that waits: the folder still lists at once.
    browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
    EXPECT_TRUE(waitUntil([&] { return !browser.isLoading(); }));
    EXPECT_TRUE(entry(u"share"_s) && entry(u"share"_s)->isAwaitingDetails);

    mount.release();
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<FileItem> share = entry(u"share"_s);
        return share && !share->isAwaitingDetails;
    })) << "the mount was not filled in";
    EXPECT_TRUE(entry(u"share"_s)->modificationDate);
    EXPECT_TRUE(entry(u"share"_s)->isDirectory);
    EXPECT_EQ(browser.items().size(), 2);
}
