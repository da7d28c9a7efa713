/*
 * Runs a cache that tells whether a folder contains a file whose content is still only in the
 * cloud, using a temporary tree and a predicate that goes by file name. A request returns either a
 * cached answer at once or a handle, in which case the answer reaches a completion that the tests
 * wait for with waitUntil. Answer counts deliveries and looks counts inspections, which together
 * tell a shared walk from a repeated one. The link and limit test calls the static walk directly,
 * without the cache.
 */
#include "cloud/OneDriveFolderCloudStatusCache.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The completion captures this, so an Answer has to stay where it is for as long as a request can
// still deliver to it.
struct Answer {
    int calls = 0;
    bool value = false;
    OneDriveFolderCloudStatusCache::Completion completion() {
        return [this](bool delivered) {
            ++calls;
            value = delivered;
        };
    }
};

} // namespace

class OneDriveFolderCloudStatusCacheTest : public ::testing::Test {
protected:
    // Files named "online-only" stand for files held only in the cloud; every look at one is counted.
    TempTree tree{
        {u"Docs/a/b/c/online-only"_s, u"Docs/a/plain.txt"_s, u"Local/x.txt"_s, u"Elsewhere/online-only"_s}};
    // The predicate holds its own reference, so the counter stays valid whichever goes first, and
    // it is atomic so the count holds on whatever thread the predicate runs.
    std::shared_ptr<std::atomic<int>> looks = std::make_shared<std::atomic<int>>(0);
    OneDriveFolderCloudStatusCache cache{[looks = looks](const QByteArray& path, const struct stat&) {
        const bool onlineOnly = path.endsWith("/online-only");
        if (onlineOnly)
            ++*looks;
        return onlineOnly;
    }};
    QDateTime revision = QDateTime::currentDateTimeUtc();
};

TEST_F(OneDriveFolderCloudStatusCacheTest, CallersOfOneFolderShareOneWalkAndThenTheCache) {
    Answer first, second, third;
    const auto a = cache.hasUndownloadedContent(tree.path(u"Docs"_s), revision, first.completion());
    // "Docs/./" is another spelling of the same folder and has to join the walk already asked for,
    // not start a second one.
    const auto b = cache.hasUndownloadedContent(tree.path(u"Docs/./"_s), revision, second.completion());
    EXPECT_FALSE(a.cached);
    ASSERT_TRUE(a.request && b.request);
    ASSERT_TRUE(waitUntil([&] { return first.calls == 1 && second.calls == 1; }));
    EXPECT_TRUE(first.value && second.value); // four levels deep
    EXPECT_EQ(*looks, 1);

    const auto c = cache.hasUndownloadedContent(tree.path(u"Docs/a/.."_s), revision, third.completion());
    // Comparing the optional with true fails both for a missing answer and for a cached false.
    EXPECT_EQ(c.cached, true);
    EXPECT_FALSE(c.request);
    // Gives a completion that was wrongly queued the chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(third.calls, 0);

    Answer other;
    EXPECT_FALSE(cache.hasUndownloadedContent(tree.path(u"Docs"_s), std::nullopt, other.completion()).cached);
    ASSERT_TRUE(waitUntil([&] { return other.calls == 1; }));
    EXPECT_EQ(*looks, 2); // another revision is another walk
}

TEST_F(OneDriveFolderCloudStatusCacheTest, CancelledCallersAreSkippedButTheAnswerIsKept) {
    Answer kept, dropped;
    cache.hasUndownloadedContent(tree.path(u"Local"_s), revision, kept.completion());
    cache.hasUndownloadedContent(tree.path(u"Local"_s), revision, dropped.completion()).request->cancel();
    ASSERT_TRUE(waitUntil([&] { return kept.calls == 1; }));
    EXPECT_FALSE(kept.value);
    EXPECT_EQ(dropped.calls, 0);

    Answer gone;
    const auto c1 = cache.hasUndownloadedContent(tree.path(u"Docs/a"_s), revision, gone.completion());
    const auto c2 = cache.hasUndownloadedContent(tree.path(u"Docs/a"_s), revision, gone.completion());
    // With both callers gone nobody is left to tell, yet the poll below still finds the answer
    // cached.
    c1.request->cancel();
    c2.request->cancel();
    ASSERT_TRUE(waitUntil(
        [&] { return cache.hasUndownloadedContent(tree.path(u"Docs/a"_s), revision, {}).cached == true; }));
    EXPECT_EQ(gone.calls, 0);
}

TEST_F(OneDriveFolderCloudStatusCacheTest, LinksAreNotFollowedAndTheWalkStopsAtTheLimit) {
    ASSERT_TRUE(QFile::link(tree.path(u"Elsewhere"_s), tree.path(u"Local/link"_s)));
    ASSERT_TRUE(QFile::link(tree.path(u"Elsewhere/online-only"_s), tree.path(u"Local/file-link"_s)));
    const auto test = [](const QByteArray& path, const struct stat&) { return path.endsWith("online-only"); };
    EXPECT_FALSE(OneDriveFolderCloudStatusCache::containsDatalessFile(tree.path(u"Local"_s), test));
    // A path that is a plain file or does not exist gives false, not an error.
    EXPECT_FALSE(OneDriveFolderCloudStatusCache::containsDatalessFile(tree.path(u"Local/x.txt"_s), test));
    EXPECT_FALSE(OneDriveFolderCloudStatusCache::containsDatalessFile(tree.path(u"missing"_s), test));

    // "Deep" holds one folder "d" with four files and "z/online-only": the file is the seventh entry
    // examined whatever order the folders list in.
    tree.create({u"Deep/d/1"_s, u"Deep/d/2"_s, u"Deep/d/3"_s, u"Deep/d/4"_s, u"Deep/d/z/online-only"_s});
    // "d" is entry 1, its five entries are 2 to 6 and "online-only" is 7, so a limit of 6 ends
    // just before it.
    EXPECT_FALSE(OneDriveFolderCloudStatusCache::containsDatalessFile(tree.path(u"Deep"_s), test, 6));
    EXPECT_TRUE(OneDriveFolderCloudStatusCache::containsDatalessFile(tree.path(u"Deep"_s), test, 7));
}

TEST_F(OneDriveFolderCloudStatusCacheTest, InvalidatingAFolderDropsOnlyItsAnswers) {
    QSignalSpy spy(&cache, &OneDriveFolderCloudStatusCache::invalidations);
    Answer docs, sub;
    cache.hasUndownloadedContent(tree.path(u"Docs"_s), revision, docs.completion());
    cache.hasUndownloadedContent(tree.path(u"Docs/a"_s), revision, sub.completion());
    ASSERT_TRUE(waitUntil([&] { return docs.calls == 1 && sub.calls == 1; }));

    cache.invalidate(tree.path(u"Docs/"_s));
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the cleaned path, without the trailing slash passed in.
    EXPECT_EQ(spy.at(0).at(0).toString(), tree.path(u"Docs"_s));
    // The answer for "Docs/a" survives although that folder lies inside "Docs".
    EXPECT_TRUE(cache.hasUndownloadedContent(tree.path(u"Docs/a"_s), revision, {}).cached);
    Answer again;
    EXPECT_TRUE(cache.hasUndownloadedContent(tree.path(u"Docs"_s), revision, again.completion()).request);
    ASSERT_TRUE(waitUntil([&] { return again.calls == 1; }));
}
