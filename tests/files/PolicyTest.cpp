#include "files/FileProviderLocationPolicy.h"
#include "files/UbiquitousLocationCache.h"
#include "platform/Clock.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(FileProviderLocationPolicyTest, RootsAndBoundaries) {
    test::TempTree tree{{u"home/Library/CloudStorage/OneDrive/"_s, u"home/Library/Mobile Documents/x/"_s,
                         u"home/Library/CloudStorageOld/"_s, u"elsewhere/"_s}};
    const QString home = tree.path(u"home"_s);
    using FileProviderLocationPolicy::isCloudProviderMount;
    EXPECT_TRUE(isCloudProviderMount(home + u"/Library/CloudStorage"_s, home));
    EXPECT_TRUE(isCloudProviderMount(home + u"/Library/CloudStorage/OneDrive/a/b"_s, home));
    EXPECT_TRUE(isCloudProviderMount(home + u"/Library/Mobile Documents/x"_s, home));
    EXPECT_FALSE(isCloudProviderMount(home + u"/Library/CloudStorageOld"_s, home));
    EXPECT_FALSE(isCloudProviderMount(home + u"/Library"_s, home));
    EXPECT_TRUE(isCloudProviderMount(home + u"/x/../Library/CloudStorage/OneDrive"_s, home));

    // Reached through a link, and a home folder that is itself a link: off the main thread the links are
    // resolved; on it the paths count as written, since resolving them looks at every volume on the way.
    ASSERT_EQ(::symlink(PathCodec::encode(home + u"/Library/CloudStorage/OneDrive"_s).constData(),
                        PathCodec::encode(tree.path(u"elsewhere/od"_s)).constData()),
              0);
    ASSERT_EQ(::symlink(PathCodec::encode(home).constData(),
                        PathCodec::encode(tree.path(u"homelink"_s)).constData()),
              0);
    const auto throughLinks = [&] {
        return std::pair{
            isCloudProviderMount(tree.path(u"elsewhere/od"_s), home),
            isCloudProviderMount(home + u"/Library/CloudStorage/OneDrive"_s, tree.path(u"homelink"_s))};
    };
    std::pair<bool, bool> offMainThread;
    std::thread worker([&] { offMainThread = throughLinks(); });
    worker.join();
    EXPECT_EQ(offMainThread, std::pair(true, true));
    EXPECT_EQ(throughLinks(), std::pair(false, false));
}

TEST(UbiquitousLocationCacheTest, CachesAnswersAndInheritsFromIcloudFolders) {
    ManualScheduler clock;
    QHash<QString, std::optional<bool>> reported{{u"/cloud"_s, true}, {u"/plain"_s, false}};
    int lookups = 0;
    UbiquitousLocationCache cache(
        [&](const QString& path) {
            ++lookups;
            return reported.value(path);
        },
        clock);

    EXPECT_TRUE(cache.isUbiquitous(u"/cloud"_s));
    const int afterFolder = lookups;
    EXPECT_TRUE(cache.isUbiquitous(u"/cloud/doc"_s)); // answered from the cached folder
    EXPECT_EQ(lookups, afterFolder);

    // A failing query inside an iCloud folder takes the folder's answer.
    EXPECT_TRUE(UbiquitousLocationCache([&](const QString& p) { return reported.value(p); }, clock)
                    .isUbiquitous(u"/cloud/unknown"_s));

    // A cached "no" for the parent does not decide for the child.
    EXPECT_FALSE(cache.isUbiquitous(u"/plain"_s));
    reported.insert(u"/plain/child"_s, true);
    EXPECT_TRUE(cache.isUbiquitous(u"/plain/child"_s));

    // Answers lapse after the time to live.
    reported.insert(u"/cloud"_s, false);
    EXPECT_TRUE(cache.isUbiquitous(u"/cloud"_s));
    clock.advance(std::chrono::seconds(21));
    EXPECT_FALSE(cache.isUbiquitous(u"/cloud"_s));

    // The root is asked about itself without a parent step.
    QStringList asked;
    UbiquitousLocationCache rootCache(
        [&](const QString& p) {
            asked.append(p);
            return std::optional<bool>();
        },
        clock);
    EXPECT_FALSE(rootCache.isUbiquitous(u"/"_s));
    EXPECT_EQ(asked, QStringList{u"/"_s});
}

TEST(UbiquitousLocationCacheTest, FullMapIsEmptiedBeforeTheNextStore) {
    ManualScheduler clock;
    UbiquitousLocationCache cache({}, clock);
    for (int i = 0; i < UbiquitousLocationCache::capacity; ++i)
        cache.isUbiquitous(u"/p/"_s + QString::number(i));
    EXPECT_EQ(cache.entryCount(), UbiquitousLocationCache::capacity);
    cache.isUbiquitous(u"/p/extra"_s);
    EXPECT_EQ(cache.entryCount(), 1);
}
