/*
 * Checks how cloud storage state, provider folders, directory walks and download or eviction
 * requests behave on ordinary local files, so no cloud account is needed. State is derived from
 * hand-built attribute values, while the other tests build a temporary tree and pass its paths to
 * static functions. In those trees a trailing slash makes a directory and a name without one makes
 * a file. Expected paths come from the same tree object, so they match wherever it is created.
 */
#include "cloud/CloudDirectoryContents.h"
#include "cloud/CloudStorageService.h"
#include "platform/AppError.h"
#include "support/TempTree.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;
using Kind = CloudItemState::Kind;

TEST(CloudStorageServiceTest, StateDerivation) {
    EXPECT_EQ(CloudStorageService::state(UbiquitousItemValues{}), CloudItemState::local());
    // The first flag decides before anything else: a status of "current" is ignored when the item
    // is not ubiquitous.
    EXPECT_EQ(CloudStorageService::state(UbiquitousItemValues{false, u"current"_s, {}, {}}),
              CloudItemState::local());
    // Precedence is pinned by setting several values at once. Here the error wins over both the
    // active download and the "current" status; in the next case the download wins over
    // "downloaded".
    EXPECT_EQ(CloudStorageService::state(UbiquitousItemValues{true, u"current"_s, true, u"失敗"_s}),
              CloudItemState::error(u"失敗"_s));
    EXPECT_EQ(CloudStorageService::state(UbiquitousItemValues{true, u"downloaded"_s, true, {}}),
              CloudItemState::of(Kind::downloading));
    // A ubiquitous item with no status at all counts as not downloaded, not as local.
    EXPECT_EQ(CloudStorageService::state(UbiquitousItemValues{true, {}, {}, {}}),
              CloudItemState::of(Kind::notDownloaded));
    EXPECT_EQ(CloudStorageService::state(UbiquitousItemValues{true, u"current"_s, false, {}}),
              CloudItemState::of(Kind::current));
    // Equality must compare the message as well as the kind, or the error expectation above would
    // accept any text.
    EXPECT_NE(CloudItemState::error(u"a"_s), CloudItemState::error(u"b"_s));
    EXPECT_EQ(CloudStorageService::state(u"/tmp"_s), CloudItemState::local());
}

TEST(CloudStorageServiceTest, IcloudLocationsThatExist) {
    test::TempTree home{{u"Library/Mobile Documents/com~apple~CloudDocs/"_s,
                         u"Library/Mobile Documents/com~apple~Pages/"_s,
                         u"Library/Mobile Documents/com~apple~Numbers"_s}};
    const QList<CloudLocation> locations = CloudStorageService::locations(home.root());
    // A fatal assertion, because the lines below index the list.
    ASSERT_EQ(locations.size(), 1);
    EXPECT_EQ(locations[0].name, u"iCloud Drive"_s);
    EXPECT_EQ(locations[0].systemImage, u"icloud"_s);
    EXPECT_EQ(locations[0].url, home.path(u"Library/Mobile Documents/com~apple~CloudDocs"_s));
}

TEST(CloudStorageServiceTest, OneDriveLocationsFilteredRenamedAndSorted) {
    // Two of six entries survive: "onedrive-x" has the wrong case, "OneDriveBackup" lacks the
    // hyphen, ".OneDrive-Old" starts with a dot and "OneDrive-Notes" is a file.
    test::TempTree home{{u"Library/CloudStorage/OneDrive-Team/"_s, u"Library/CloudStorage/OneDrive/"_s,
                         u"Library/CloudStorage/onedrive-x/"_s, u"Library/CloudStorage/OneDriveBackup/"_s,
                         u"Library/CloudStorage/.OneDrive-Old/"_s, u"Library/CloudStorage/OneDrive-Notes"_s}};
    const QList<CloudLocation> locations = CloudStorageService::oneDriveLocations(home.root());
    ASSERT_EQ(locations.size(), 2);
    EXPECT_EQ(locations[0].name, u"OneDrive"_s);
    // Only the display name gains spaces around the hyphen; the URL keeps the folder name as it is
    // on disk.
    EXPECT_EQ(locations[1].name, u"OneDrive - Team"_s);
    EXPECT_EQ(locations[1].url, home.path(u"Library/CloudStorage/OneDrive-Team"_s));
    EXPECT_EQ(locations[1].systemImage, u"cloud"_s);
    EXPECT_TRUE(CloudStorageService::oneDriveLocations(home.path(u"none"_s)).isEmpty());
}

TEST(CloudDirectoryContentsTest, WalksWithLimitWithoutFollowingLinks) {
    test::TempTree tree{{u"a"_s, u"b"_s, u"sub/c"_s, u"sub/d"_s, u"target/e"_s}};
    // The link points at a directory. Following it would add "sub/link/e" to the results; instead
    // the link itself is listed as one entry.
    ASSERT_EQ(
        ::symlink(tree.path(u"target"_s).toUtf8().constData(), tree.path(u"sub/link"_s).toUtf8().constData()),
        0);
    QList<QString> local = CloudDirectoryContents::fileURLs(tree.root(), false, 100);
    // Sorting keeps the comparison independent of the order in which the walk returns entries.
    std::sort(local.begin(), local.end());
    EXPECT_EQ(local,
              (QList<QString>{tree.path(u"a"_s), tree.path(u"b"_s), tree.path(u"sub/c"_s),
                              tree.path(u"sub/d"_s), tree.path(u"sub/link"_s), tree.path(u"target/e"_s)}));
    EXPECT_TRUE(CloudDirectoryContents::fileURLs(tree.root(), true, 100).isEmpty());
    EXPECT_TRUE(CloudDirectoryContents::fileURLs(tree.root(), false, 0).isEmpty());
    // Checks an upper bound only, so the walk may return fewer than three paths.
    EXPECT_LE(CloudDirectoryContents::fileURLs(tree.root(), false, 3).size(), 3);
    EXPECT_TRUE(CloudDirectoryContents::fileURLs(tree.path(u"a"_s), false, 100).isEmpty());
}

TEST(CloudStorageServiceTest, DownloadAndEvictionRefuseLocalItemsOneByOneAndTouchNothing) {
    test::TempTree tree;
    tree.write(u"a.txt"_s, "alpha");
    tree.write(u"c.txt"_s, "gamma");
    // The missing path sits in the middle, so a third failure proves that the batch carries on
    // after it.
    const QStringList paths{tree.path(u"a.txt"_s), tree.path(u"missing.txt"_s), tree.path(u"c.txt"_s)};
    using Request = QList<FileOperationItemFailure> (*)(const QStringList&);
    for (const Request request :
         {&CloudStorageService::requestDownload, &CloudStorageService::requestEviction}) {
        EXPECT_TRUE(request({}).isEmpty());
        const QList<FileOperationItemFailure> failures = request(paths);
        // Guards the indexing into both lists, which relies on one failure per path in input
        // order.
        ASSERT_EQ(failures.size(), 3);
        for (qsizetype i = 0; i < failures.size(); ++i) {
            EXPECT_EQ(failures[i].sourceURL, paths[i]);
            EXPECT_FALSE(failures[i].message.isEmpty());
        }
        EXPECT_TRUE(failures[0].message.endsWith(paths[0]));
        // A missing item is reported as missing, not as an item outside the cloud.
        EXPECT_EQ(failures[1].message,
                  AppError::fromErrno(ENOENT, FileAccess::Reading, paths[1]).description);
        // Checked after each request, since a refused eviction must leave the local contents
        // intact.
        EXPECT_EQ(tree.read(u"a.txt"_s), "alpha");
        EXPECT_EQ(tree.read(u"c.txt"_s), "gamma");
    }
}
