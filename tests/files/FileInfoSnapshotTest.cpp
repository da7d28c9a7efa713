/*
 * Checks how FileInfoSnapshot::make folds a selection of items into one title, kind, total size,
 * parent folder, pair of dates and list of URLs. The items are read from real files in a temporary
 * tree, and make stats them again through a FileStat that the date checks replace with a fake. A
 * total size or date is given only if each item supplies it, and dates must also agree. An empty
 * selection or a vanished item fails the whole call.
 */
#include "files/FileInfoSnapshot.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Takes the value unconditionally, so the path must exist at the time of the call.
FileItem read(const QString& path) {
    return FileItem::make(path).value();
}

} // namespace

TEST(FileInfoSnapshotTest, OneFileOneFolderAndSeveralItems) {
    test::TempTree tree{{u"dir/"_s, u"Tool.app/"_s}};
    tree.write(u"a.txt"_s, QByteArray(120, 'x'));
    tree.write(u"b.txt"_s, QByteArray(30, 'x'));
    tree.write(u"c.txt"_s, QByteArray(1, 'x'));

    const auto one = FileInfoSnapshot::make({read(tree.path(u"a.txt"_s))});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->title, u"a.txt"_s);
    EXPECT_EQ(one->itemCount, 1);
    EXPECT_EQ(one->totalFileSize, 120);
    EXPECT_EQ(one->locationURL, tree.root());
    EXPECT_EQ(one->kindDescription, read(tree.path(u"a.txt"_s)).kindDescription);
    EXPECT_TRUE(one->modificationDate.has_value());

    EXPECT_FALSE(FileInfoSnapshot::make({read(tree.path(u"dir"_s))})->totalFileSize.has_value());
    EXPECT_FALSE(FileInfoSnapshot::make({read(tree.path(u"Tool.app"_s))})->totalFileSize.has_value());

    // Passed as c, a, b to show that urls comes out sorted; the total is 1 + 120 + 30 = 151.
    const auto three = FileInfoSnapshot::make(
        {read(tree.path(u"c.txt"_s)), read(tree.path(u"a.txt"_s)), read(tree.path(u"b.txt"_s))});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->title, u"3項目"_s);
    EXPECT_EQ(three->kindDescription, u"複数の項目"_s);
    EXPECT_EQ(three->totalFileSize, 151);
    EXPECT_EQ(three->urls,
              (QList<QString>{tree.path(u"a.txt"_s), tree.path(u"b.txt"_s), tree.path(u"c.txt"_s)}));
    EXPECT_EQ(three->id.urls, three->urls);

    // One item without a size empties the total, rather than leaving a partial sum of 120.
    FileItem unsized = read(tree.path(u"b.txt"_s));
    unsized.fileSize.reset();
    EXPECT_FALSE(FileInfoSnapshot::make({read(tree.path(u"a.txt"_s)), unsized})->totalFileSize.has_value());
    EXPECT_FALSE(FileInfoSnapshot::make({read(tree.path(u"a.txt"_s)), read(tree.path(u"dir"_s))})
                     ->totalFileSize.has_value());
}

TEST(FileInfoSnapshotTest, CommonParentsAndDates) {
    using S = FileInfoSnapshot;
    EXPECT_EQ(S::commonParentDirectory({u"/a/b/x"_s, u"/a/c/y"_s}), u"/a"_s);
    EXPECT_EQ(S::commonParentDirectory({u"/a/b/x"_s, u"/a/b/y"_s}), u"/a/b"_s);
    EXPECT_EQ(S::commonParentDirectory({u"/a/x"_s, u"/Volumes/v/y"_s}), u"/"_s);
    EXPECT_FALSE(S::commonParentDirectory({}).has_value());

    test::TempTree tree{{u"a"_s, u"b"_s}};
    FileStat fixed;
    fixed.call = [](int, const char*, int, unsigned, struct statx* out) {
        *out = {};
        // The mask tells the reader which times are filled in; a time whose bit is missing counts
        // as unknown, not as zero.
        out->stx_mask = STATX_MTIME | STATX_BTIME;
        out->stx_mtime.tv_sec = 1000;
        out->stx_btime.tv_sec = 500;
        return 0;
    };
    const auto same = S::make({read(tree.path(u"b"_s)), read(tree.path(u"a"_s))}, fixed);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->creationDate, QDateTime::fromSecsSinceEpoch(500, Qt::UTC));
    EXPECT_EQ(same->modificationDate, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));

    int calls = 0;
    FileStat varying;
    varying.call = [&](int, const char*, int, unsigned, struct statx* out) {
        *out = {};
        // Must read calls before the next statement raises it: the first call reports 1000 with a
        // birth time, the second 1001 without one. The modification dates then disagree and one
        // creation date is missing, so both come out empty.
        out->stx_mask = STATX_MTIME | (calls == 0 ? STATX_BTIME : 0u);
        out->stx_mtime.tv_sec = 1000 + calls++;
        return 0;
    };
    const auto differing = S::make({read(tree.path(u"a"_s)), read(tree.path(u"b"_s))}, varying);
    ASSERT_TRUE(differing);
    EXPECT_FALSE(differing->creationDate.has_value());
    EXPECT_FALSE(differing->modificationDate.has_value());
}

TEST(FileInfoSnapshotTest, EmptySelectionAndVanishedItemsFail) {
    const auto empty = FileInfoSnapshot::make({});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), FileInfoSnapshot::emptySelection());

    test::TempTree tree{{u"gone"_s}};
    // Read while the file still exists, so that the failure below comes from make looking at the
    // disk again.
    const FileItem item = read(tree.path(u"gone"_s));
    ASSERT_TRUE(QFile::remove(tree.path(u"gone"_s)));
    EXPECT_FALSE(FileInfoSnapshot::make({item}));
}
