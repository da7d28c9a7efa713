/*
 * Checks two ways of bringing a list of items up to date from a small patch instead of rebuilding
 * it. applyToSorted edits a list already in sort order and is compared with a full sort of the
 * same data, while FileItemListingPatch works on a list in listing order, first deriving the patch
 * from the touched paths and the freshly read items. Both report a FileItemChangeSet, whose
 * removed indexes count rows of the old list and whose inserted and updated indexes count rows of
 * the new one. The items are built in memory, so no file is touched.
 */
#include "files/FileItemPatch.h"
#include "files/FileItemSort.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// The URL follows from the name, so two items of one name stand for the same entry even when their
// sizes differ. A folder drops whatever size is passed.
FileItem item(const QString& name, std::optional<qint64> size = 1, bool folder = false) {
    FileItem i;
    i.url = u"/f/"_s + name;
    i.name = name;
    i.isDirectory = folder;
    i.fileSize = folder ? std::nullopt : size;
    i.kindDescription = folder ? u"フォルダ"_s : u"ファイル"_s;
    return i;
}

QStringList names(const QList<FileItem>& items) {
    QStringList result;
    for (const FileItem& i : items)
        result.append(i.name);
    return result;
}

// Checks that `changes` turns `before` into `after` as a list model replays it: the rows left after the
// removals are, in order, the rows of `after` that were not inserted, and each of them that differs is
// reported updated.
void expectReplays(const QList<FileItem>& before, const QList<FileItem>& after,
                   const FileItemChangeSet& changes) {
    ASSERT_FALSE(changes.requiresFullReload);
    QList<FileItem> survivors;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!changes.removedIndexes.contains(i))
            survivors.append(before[i]);
    }
    QList<qsizetype> kept;
    for (qsizetype j = 0; j < after.size(); ++j) {
        if (!changes.insertedIndexes.contains(j))
            kept.append(j);
    }
    // Guards the loop below, which indexes survivors by positions in kept.
    ASSERT_EQ(survivors.size(), kept.size());
    for (qsizetype k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(survivors[k].url, after[kept[k]].url);
        EXPECT_TRUE(survivors[k] == after[kept[k]] || changes.updatedIndexes.contains(kept[k]))
            << after[kept[k]].name.toStdString();
    }
}

} // namespace

// Each patch lands where a full sort would put it, and its change set replays onto the list before.
TEST(FileItemPatchTest, APatchOfASortedListMatchesSortingItAnew) {
    struct Case {
        const char* what;
        FileSortOption by;
        bool ascending;
        FileItemPatch patch;
        QSet<qsizetype> inPlace; // rows expected updated without moving
    };
    // Deliberately not in sort order: the folder stands last here but sorts first by name. That is
    // why d, second in this list, is expected at row 2 in the case that keeps its row: dir, b, d,
    // f, h.
    const QList<FileItem> listing{item(u"b"_s, 20), item(u"d"_s, 40), item(u"f"_s, 60), item(u"h"_s, 80),
                                  item(u"dir"_s, std::nullopt, true)};
    const std::vector<Case> cases{
        {"a new file in the middle", FileSortOption::name, true, {{}, {item(u"e"_s)}, {}}, {}},
        {"new files at both ends", FileSortOption::name, false, {{}, {item(u"a"_s), item(u"z"_s)}, {}}, {}},
        {"a new folder goes first",
         FileSortOption::name,
         true,
         {{}, {item(u"zdir"_s, std::nullopt, true)}, {}},
         {}},
        {"a removal", FileSortOption::name, true, {{item(u"f"_s, 60)}, {}, {}}, {}},
        {"a rename", FileSortOption::name, true, {{item(u"b"_s, 20)}, {item(u"g"_s, 20)}, {}}, {}},
        {"a write keeps its row by name",
         FileSortOption::name,
         true,
         {{}, {}, {{item(u"d"_s, 40), item(u"d"_s, 99)}}},
         {2}},
        {"a write moves its row by size",
         FileSortOption::fileSize,
         false,
         {{}, {}, {{item(u"b"_s, 20), item(u"b"_s, 99)}}},
         {}},
        {"neighbours written together",
         FileSortOption::fileSize,
         true,
         {{}, {}, {{item(u"d"_s, 40), item(u"d"_s, 70)}, {item(u"f"_s, 60), item(u"f"_s, 30)}}},
         {}},
    };
    // Each case is worked out twice: once by patching the sorted list, once by changing the
    // unsorted listing and sorting it from scratch. In the last case, sizes 20, 40, 60, 80 become
    // 20, 70, 30, 80, so d and f swap places and neither old neighbour can be used as a fixed
    // point for the other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<FileItem> before = FileItemSort::sorted(listing, c.by, c.ascending);
        QList<FileItem> expectedListing = listing;
        for (const FileItem& gone : c.patch.removed)
            expectedListing.removeIf([&](const FileItem& i) { return i.url == gone.url; });
        // Matches by whole-item equality, so the old half of each pair must carry the size the
        // listing holds, not just the name.
        for (const auto& [old, now] : c.patch.updated)
            std::replace(expectedListing.begin(), expectedListing.end(), old, now);
        expectedListing.append(c.patch.inserted);

        QList<FileItem> patched = before;
        const std::optional<FileItemChangeSet> changes = applyToSorted(patched, c.patch, c.by, c.ascending);
        ASSERT_TRUE(changes);
        // Compared by name first because a wrong order is easier to read from names than from
        // whole items.
        EXPECT_EQ(names(patched), names(FileItemSort::sorted(expectedListing, c.by, c.ascending)));
        EXPECT_EQ(patched, FileItemSort::sorted(expectedListing, c.by, c.ascending));
        expectReplays(before, patched, *changes);
        EXPECT_EQ(changes->updatedIndexes, c.inPlace);
        // An updated item that moves counts as a removal plus an insertion. With two moved
        // neighbours this gives 0 + 2 - 0 = 2 insertions; a write that keeps its row gives 0 + 1 -
        // 1 = 0.
        EXPECT_EQ(changes->insertedIndexes.size(),
                  c.patch.inserted.size() + c.patch.updated.size() - c.inPlace.size());
    }
}

// An item to remove that the list does not hold where its order puts it: nothing changes, the caller sorts.
TEST(FileItemPatchTest, AnItemNotFoundLeavesTheListForAFullSort) {
    const QList<FileItem> sorted =
        FileItemSort::sorted({item(u"a"_s), item(u"c"_s)}, FileSortOption::name, true);
    // The first patch also inserts d, which must not be left behind when b is not found. The
    // second names an entry that exists, but with size 7 where the list holds 1, so a stale old
    // value counts as not found too.
    for (const FileItemPatch& patch : {FileItemPatch{{item(u"b"_s)}, {item(u"d"_s)}, {}},
                                       FileItemPatch{{}, {}, {{item(u"a"_s, 7), item(u"a"_s, 8)}}}}) {
        QList<FileItem> list = sorted;
        EXPECT_FALSE(applyToSorted(list, patch, FileSortOption::name, true));
        EXPECT_EQ(list, sorted);
    }
    // Listed in another order than the one asked for.
    QList<FileItem> bySize = FileItemSort::sorted({item(u"a"_s, 9), item(u"b"_s, 5), item(u"c"_s, 1)},
                                                  FileSortOption::fileSize, true);
    // The list runs c, b, a by size. The item a is present, but in the last row, where an
    // ascending name order would have it first.
    EXPECT_FALSE(applyToSorted(bySize, {{item(u"a"_s, 9)}, {}, {}}, FileSortOption::name, true));
}

// The listing-order patch: gone entries leave, new ones are appended, changed ones replaced in place.
TEST(FileItemPatchTest, AListingIsPatchedInPlaceWithTheNamedEntries) {
    const QList<FileItem> listing{item(u"a"_s), item(u"b"_s), item(u"c"_s), item(u"d"_s)};
    // The paths name what may have changed, and fresh holds what could still be read. So d, named
    // but not fresh, is removed; x, fresh but not listed, is inserted; gone-again, in neither
    // list, leaves no trace; c, unchanged, gives no update. The item a is not named, so its
    // absence from fresh does not remove it.
    const QSet<QString> paths{u"/f/b"_s, u"/f/d"_s, u"/f/x"_s, u"/f/gone-again"_s, u"/f/c"_s};
    const QList<FileItem> fresh{item(u"x"_s), item(u"b"_s, 5), item(u"c"_s)};
    const FileItemListingPatch patch = FileItemListingPatch::make(listing, paths, fresh);
    EXPECT_EQ(patch.removedPositions, QList<qsizetype>{3});
    EXPECT_EQ(patch.patch.removed, QList<FileItem>{item(u"d"_s)});
    EXPECT_EQ(patch.patch.inserted, QList<FileItem>{item(u"x"_s)});
    ASSERT_EQ(patch.patch.updated.size(), 1);
    EXPECT_EQ(patch.patch.updated[0], std::make_pair(item(u"b"_s), item(u"b"_s, 5)));

    QList<FileItem> patched = listing;
    const FileItemChangeSet changes = patch.applyTo(patched);
    EXPECT_EQ(patched, (QList<FileItem>{item(u"a"_s), item(u"b"_s, 5), item(u"c"_s), item(u"x"_s)}));
    // Index 3 appears twice with different meanings: d held row 3 of the old list, and x takes row
    // 3 of the new one.
    EXPECT_EQ(changes.removedIndexes, QSet<qsizetype>{3});
    EXPECT_EQ(changes.updatedIndexes, QSet<qsizetype>{1});
    EXPECT_EQ(changes.insertedIndexes, QSet<qsizetype>{3});
    // Comparing the two lists directly must give the same change set as the patch reported.
    EXPECT_EQ(FileItemChangeSet(listing, patched), changes);
}
