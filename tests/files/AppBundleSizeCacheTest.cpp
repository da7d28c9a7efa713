/*
 * Measures a small package on disk, first by a direct recursive walk, then through the cache,
 * which hands its result to a completion. The fixture writes the tree anew for each test, and the
 * cache tests spin the event loop until SizeDelivery has counted the expected calls.
 */
#include "files/AppBundleSizeCache.h"
#include "support/TempTree.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

struct SizeDelivery {
    int calls = 0;
    std::optional<qint64> size;
    // The returned function holds this object's address, so the SizeDelivery must outlive the
    // requests that can still deliver.
    AppBundleSizeCache::Completion completion() {
        return [this](std::optional<qint64> delivered) {
            ++calls;
            size = delivered;
        };
    }
};

} // namespace

class AppBundleSizeCacheTest : public ::testing::Test {
protected:
    TempTree tree{{u"Tool.app/Contents/empty/"_s}};
    AppBundleSizeCache cache;

    void SetUp() override {
        tree.write(u"Tool.app/Contents/a"_s, QByteArray(100, 'a'));
        tree.write(u"Tool.app/.hidden"_s, QByteArray(250, 'b'));
        tree.write(u"outside"_s, QByteArray(5000, 'c'));
        // A link counts its own size (the length of its target), not the target's.
        QFile::link(tree.path(u"outside"_s), tree.path(u"Tool.app/link"_s));
    }
    qint64 linkSize() const { return tree.path(u"outside"_s).toUtf8().size(); }
};

TEST_F(AppBundleSizeCacheTest, SumsFilesAndLinksWithoutFollowingThem) {
    // 100 bytes in Contents/a and 250 in .hidden make 350; following the link would add the 5000
    // of outside.
    EXPECT_EQ(AppBundleSizeCache::recursiveSize(tree.path(u"Tool.app"_s)), 350 + linkSize());
    EXPECT_EQ(AppBundleSizeCache::recursiveSize(tree.path(u"Tool.app/Contents/empty"_s)), 0);
    EXPECT_EQ(AppBundleSizeCache::recursiveSize(tree.path(u"missing.app"_s)), std::nullopt);
    // A link given as the package itself yields no size, unlike one met inside it.
    QFile::link(tree.path(u"Tool.app"_s), tree.path(u"Alias.app"_s));
    EXPECT_EQ(AppBundleSizeCache::recursiveSize(tree.path(u"Alias.app"_s)), std::nullopt);
}

TEST_F(AppBundleSizeCacheTest, RequestsShareOneWalkAndWithdrawnOnesStillStoreTheResult) {
    SizeDelivery a, b;
    const auto first = cache.size(tree.path(u"Tool.app"_s), std::nullopt, a.completion());
    // Contents/.. leads back to Tool.app, so both requests must deliver the same size.
    const auto second = cache.size(tree.path(u"Tool.app/Contents/.."_s), std::nullopt, b.completion());
    EXPECT_FALSE(first.cached);
    ASSERT_TRUE(first.request && second.request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.calls == 1 && b.calls == 1; }, 10000));
    EXPECT_EQ(a.size, 350 + linkSize());
    EXPECT_EQ(b.size, a.size);

    SizeDelivery withdrawn;
    const QDateTime revision = QDateTime::currentDateTimeUtc();
    const auto c1 = cache.size(tree.path(u"Tool.app"_s), revision, withdrawn.completion());
    const auto c2 = cache.size(tree.path(u"Tool.app"_s), revision, withdrawn.completion());
    c1.request->cancel();
    c2.request->cancel();
    // Both requests are withdrawn, yet the walk's result must turn up as cached; each poll passes
    // an empty completion.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return cache.size(tree.path(u"Tool.app"_s), revision, {}).cached.has_value(); }, 10000));
    EXPECT_EQ(withdrawn.calls, 0);
}

TEST_F(AppBundleSizeCacheTest, AnUnreadablePackageAnswersNothingAndIsMeasuredAgain) {
    SizeDelivery delivery;
    cache.size(tree.path(u"gone.app"_s), std::nullopt, delivery.completion());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivery.calls == 1; }, 10000));
    EXPECT_EQ(delivery.size, std::nullopt);
    // The failure is not kept: asking again gives a new request.
    EXPECT_TRUE(cache.size(tree.path(u"gone.app"_s), std::nullopt, delivery.completion()).request);
}
