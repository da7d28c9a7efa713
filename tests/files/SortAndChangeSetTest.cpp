/*
 * Tests the order in which files are listed, the keys behind that order, the difference between
 * two listings and the text for a file's parent folder. Items are built in memory from a path, so
 * no disk is involved. Fast paths are checked against slower definitions of the same order: sorted
 * positions against pairwise lessThan, byte keys against the collator's own comparison, and sorted
 * paths against a plain sort followed by a stable one. The change-set tests rely on removed
 * positions counting in the old list and inserted and updated ones in the new list.
 */
#include "files/FileItemChangeSet.h"
#include "files/FileItemSort.h"
#include "files/FileLocationFormatter.h"
#include "platform/NameCollator.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// The name is the part after the last slash. A folder drops any size passed in, so size order sees
// it as an item without a size, and it gets a kind of its own.
FileItem sortItem(const QString& path, bool folder = false, std::optional<qint64> size = std::nullopt) {
    FileItem i;
    i.url = path;
    i.name = path.mid(path.lastIndexOf(u'/') + 1);
    i.isDirectory = folder;
    i.fileSize = folder ? std::nullopt : size;
    i.kindDescription = folder ? u"フォルダ"_s : u"ファイル"_s;
    return i;
}

// Reduces a result to its names, so that a wrong order is readable in the failure message.
QStringList namesIn(const QList<FileItem>& items) {
    QStringList result;
    for (const FileItem& i : items)
        result.append(i.name);
    return result;
}

// Builds the expected positions as a set, since a change set reports which positions are affected
// and not in what sequence.
QSet<qsizetype> set(std::initializer_list<qsizetype> values) {
    return QSet<qsizetype>(values);
}

} // namespace

// Numbers in names compare by value and letter case is ignored, so File2 lies between file1 and
// file10.
TEST(FileItemSortTest, NameOrderIsNumericCaseInsensitiveWithFoldersFirst) {
    const QList<FileItem> items{sortItem(u"/f/file10"_s), sortItem(u"/f/File2"_s), sortItem(u"/f/b"_s, true),
                                sortItem(u"/f/a"_s, true), sortItem(u"/f/file1"_s)};
    EXPECT_EQ(namesIn(FileItemSort::sorted(items, FileSortOption::name, true)),
              (QStringList{u"a"_s, u"b"_s, u"file1"_s, u"File2"_s, u"file10"_s}));
    const QList<FileItem> mixed{sortItem(u"/f/a"_s, true), sortItem(u"/f/b"_s, true), sortItem(u"/f/c"_s),
                                sortItem(u"/f/d"_s)};
    // Descending order reverses the names within folders and within files, but folders stay in
    // front.
    EXPECT_EQ(namesIn(FileItemSort::sorted(mixed, FileSortOption::name, false)),
              (QStringList{u"b"_s, u"a"_s, u"d"_s, u"c"_s}));
}

// A listing large enough to be ordered in runs on several threads comes out in the one order, for every
// sort key and direction: each sortItem before the next, and every sortItem once.
TEST(FileItemSortTest, LargeListingsFollowTheOneOrder) {
    QList<FileItem> items;
    for (int i = 0; i < 20000; ++i) {
        // 7919 shares no factor with 20000, so n takes each value from 0 to 19999 once, in a
        // scattered order. The largest product, about 158 million, fits into an int.
        const int n = (i * 7919) % 20000;
        const QString name = (n % 3 == 0 ? u"File%1"_s : u"file%1.txt"_s).arg(n % 5000);
        // Some paths occur twice with different contents: n = 5 and n = 15005 both give
        // "/f/1/file5.txt", with sizes 5 and 1. Every 17th value of n is a folder, whose size is
        // dropped.
        FileItem entry = sortItem(u"/f/%1/"_s.arg(n % 4) + name, n % 17 == 0, n % 11);
        if (n % 5 == 0)
            entry.kindDescription = u"テキスト"_s;
        items.append(entry);
    }
    items.append(items[10]); // the same sortItem twice
    for (const FileSortOption by : {FileSortOption::name, FileSortOption::kind, FileSortOption::fileSize}) {
        for (const bool ascending : {true, false}) {
            const std::vector<qsizetype> order = FileItemSort::order(items, by, ascending);
            ASSERT_EQ(qsizetype(order.size()), items.size());
            // As many distinct positions as items, together with the equal length above, means
            // that no item is lost or repeated.
            EXPECT_EQ(QSet<qsizetype>(order.cbegin(), order.cend()).size(), items.size());
            qsizetype outOfOrder = 0;
            // Counts neighbours where the later item belongs before the earlier one. The item
            // appended twice compares as not less in either direction and so adds nothing.
            for (size_t i = 1; i < order.size(); ++i)
                outOfOrder += FileItemSort::lessThan(items[order[i]], items[order[i - 1]], by, ascending);
            EXPECT_EQ(outOfOrder, 0) << int(by) << " " << ascending;
        }
    }
}

// A missing size ranks below any number, so the folder comes first ascending and last descending.
// The direction does not reach the tie-break: x stays before y both ways.
TEST(FileItemSortTest, SizeOrderPutsMissingSizesFirstAscendingAndBreaksTiesByNameThenPath) {
    const QList<FileItem> items{sortItem(u"/f/big"_s, false, 900), sortItem(u"/f/dir"_s, true),
                                sortItem(u"/f/y"_s, false, 5), sortItem(u"/f/x"_s, false, 5)};
    EXPECT_EQ(namesIn(FileItemSort::sorted(items, FileSortOption::fileSize, true)),
              (QStringList{u"dir"_s, u"x"_s, u"y"_s, u"big"_s}));
    EXPECT_EQ(namesIn(FileItemSort::sorted(items, FileSortOption::fileSize, false)),
              (QStringList{u"big"_s, u"x"_s, u"y"_s, u"dir"_s}));

    const QList<FileItem> sameName{sortItem(u"/b/report"_s), sortItem(u"/a/report"_s)};
    // With equal names the path decides, and it stays ascending although the names are asked for
    // in descending order.
    const QList<FileItem> byPath = FileItemSort::sorted(sameName, FileSortOption::name, false);
    EXPECT_EQ(byPath[0].url, u"/a/report"_s);
    EXPECT_TRUE(FileItemSort::lessThan(sameName[1], sameName[0], FileSortOption::kind, true));
    // Paths compare by code point of the composed text: U+FF5E before U+1F600, which UTF-16 units would
    // reverse.
    const QList<FileItem> wide{sortItem(u"/😀/report"_s), sortItem(u"/～/report"_s)};
    // In UTF-16 the emoji starts with the unit 0xD83D, which is below 0xFF5E, so comparing units
    // would put it first.
    EXPECT_EQ(FileItemSort::sorted(wide, FileSortOption::name, true)[0].url, u"/～/report"_s);
}

TEST(FileItemSortTest, SortedAgreesWithPairwiseOrderOnTrickyNames) {
    // Digits, case, full width, kana, emoji and an undecodable byte, each name in two folders so that
    // equal namesIn fall back to the path.
    const QStringList tricky{
        u"file2"_s,    u"File10"_s,   u"file02"_s, u"ＦＩＬＥ3"_s, u"ﾌｧｲﾙ"_s,
        u"ファイル"_s, u"ふぁいる"_s, u"😀"_s,      u"a😀b"_s,       u"x"_s + QChar(0xDC80) + u"y"_s,
        u"x"_s,        u"X"_s,        u"\u00e9"_s};
    QList<FileItem> items;
    for (const QString& name : tricky) {
        items.append(sortItem(u"/b/"_s + name));
        // Mixes folders in by the length of the name in UTF-16 units: "file02" has 6 and becomes a
        // folder, "file2" has 5 and stays a file. The folder-first rule is thus tested along with
        // the names.
        items.append(sortItem(u"/a/"_s + name, name.size() % 3 == 0));
    }
    for (const bool ascending : {true, false}) {
        const QList<FileItem> result = FileItemSort::sorted(items, FileSortOption::name, ascending);
        ASSERT_EQ(result.size(), items.size());
        // Moving the items into place and listing their positions give the same order.
        EXPECT_EQ(FileItemSort::sorted(QList<FileItem>(items), FileSortOption::name, ascending), result);
        // The items list has to be unchanged here because the positions refer to it, which is why
        // the call above was given a copy.
        const std::vector<qsizetype> positions = FileItemSort::order(items, FileSortOption::name, ascending);
        ASSERT_EQ(qsizetype(positions.size()), items.size());
        for (qsizetype i = 0; i < result.size(); ++i)
            EXPECT_EQ(items[positions[size_t(i)]], result[i]);
        // Neighbours must be strictly less, not just not greater. That can hold because no two
        // paths are equal, so the order may leave no ties.
        for (qsizetype i = 0; i + 1 < result.size(); ++i) {
            EXPECT_TRUE(FileItemSort::lessThan(result[i], result[i + 1], FileSortOption::name, ascending))
                << qPrintable(result[i].url) << " before " << qPrintable(result[i + 1].url);
        }
    }
}

// The byte keys that sorting compares keep exactly the collator's order (and that of its own sort
// keys) on namesIn where collations differ: digits, case, widths, kana and kanji, dots and separators.
TEST(FileItemSortTest, ByteKeysKeepTheCollatorsOrderOnTrickyNames) {
    // This local list hides the helper function of the same name within the test.
    const QStringList namesIn{u"1"_s,
                              u"01"_s,
                              u"001"_s,
                              u"2"_s,
                              u"10"_s,
                              u"１０"_s,
                              u"0"_s,
                              u"00"_s,
                              u"٣"_s,
                              u"a1"_s,
                              u"a01"_s,
                              u"a1b"_s,
                              u"a1.5"_s,
                              u"a1,5"_s,
                              u"a9"_s,
                              u"a 9"_s,
                              u"a10"_s,
                              u"v1.2.9"_s,
                              u"v1.2.10"_s,
                              u"file99999999999999999999"_s,
                              u"file100000000000000000000"_s,
                              u"abc"_s,
                              u"ABC"_s,
                              u"Abc"_s,
                              u"aBc"_s,
                              u"ß"_s,
                              u"SS"_s,
                              u"ss"_s,
                              u"e"_s,
                              u"E"_s,
                              u"é"_s,
                              u"É"_s,
                              u"ｅ"_s,
                              u"あ"_s,
                              u"ア"_s,
                              u"ｱ"_s,
                              u"ぁ"_s,
                              u"か"_s,
                              u"が"_s,
                              u"カ"_s,
                              u"ガ"_s,
                              u"ｶﾞ"_s,
                              u"亜"_s,
                              u"漢字"_s,
                              u"かんじ"_s,
                              u"カンジ"_s,
                              u"ー"_s,
                              u"あー"_s,
                              u"ああ"_s,
                              u"日本"_s,
                              u"にほん"_s,
                              u"〆"_s,
                              u"."_s,
                              u".."_s,
                              u".hidden"_s,
                              u".Hidden"_s,
                              u"a.b"_s,
                              u"a..b"_s,
                              u"a.b.c"_s,
                              u"a.txt"_s,
                              u"a.TXT"_s,
                              u"a txt"_s,
                              u"a-txt"_s,
                              u"a_txt"_s,
                              u"a~"_s,
                              u"a."_s,
                              u"file.tar.gz"_s,
                              u"file-1.txt"_s,
                              u"file 1.txt"_s,
                              u"file_1.txt"_s,
                              u"file(1).txt"_s,
                              u"😀"_s,
                              u"x"_s + QChar(0xDC80) + u"y"_s};
    NameCollator& collator = NameCollator::shared();
    // The comparisons promise only a sign and not a particular value, so results are reduced to
    // -1, 0 or 1 before they are matched.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    // Twice each, so that keys made apart compare equal.
    QByteArray arena;
    // Holds the offset and length of each key. Pointers would not do, as the arena may move its
    // bytes while it grows.
    QList<std::pair<qsizetype, qsizetype>> keys;
    for (int round = 0; round < 2; ++round) {
        for (const QString& name : namesIn) {
            // Taken before appendKey extends the arena, so it marks where the new key starts.
            const qsizetype offset = arena.size();
            keys.append({offset, collator.appendKey(name, arena)});
        }
    }
    // The keys are free of zero bytes, so code that joins or ends them with a zero byte stays
    // unambiguous.
    EXPECT_FALSE(arena.contains('\0'));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        for (qsizetype j = 0; j < keys.size(); ++j) {
            // The second round repeats the names, so the remainder leads back to the name of a
            // key. Positions i and i plus the number of names belong to the same name and must
            // compare equal.
            const QString& a = namesIn[i % namesIn.size()];
            const QString& b = namesIn[j % namesIn.size()];
            const int bytes =
                sign(NameCollator::compareKeys(arena.constData() + keys[i].first, keys[i].second,
                                               arena.constData() + keys[j].first, keys[j].second));
            // Every pair is checked in both directions, first against the collator's sort keys and
            // then against its direct comparison. The first mismatch stops the test and names the
            // pair.
            ASSERT_EQ(bytes, sign(collator.sortKey(a).compare(collator.sortKey(b))))
                << qPrintable(a) << " / " << qPrintable(b);
            ASSERT_EQ(bytes, sign(collator.compare(a, b))) << qPrintable(a) << " / " << qPrintable(b);
        }
    }
}

// Sorted paths come out exactly as a comparison of whole paths orders them, ties in plain order: the
// paths of one folder (sorted by their namesIn' keys) as well as paths of several folders.
TEST(FileItemSortTest, SortedPathsFollowTheComparisonOfWholePaths) {
    const QStringList namesIn{
        u"file10"_s, u"File3"_s, u"file2"_s, u"FILE2"_s,   u"ｅ"_s, u"é"_s,
        u"e"_s,      u"ー"_s,    u"あー"_s,  u"ああ"_s,    u"ｶﾞ"_s, u"ガ"_s,
        u"a b"_s,    u"a-b"_s,   u"a.b"_s,   u".hidden"_s, u"😀"_s,  u"x"_s + QChar(0xDC80)};
    // The root, a nested folder and siblings such as user9, user10 and user-2 make the folder part
    // of a path matter in the combined list.
    const QStringList folders{
        u"/home/user/"_s,   u"/"_s,           u"/home/user/a/"_s, u"/home/ユーザー/"_s, u"/home/user-2/"_s,
        u"/home/user10/"_s, u"/home/user9/"_s};
    NameCollator& collator = NameCollator::shared();
    // The reference order. The plain sort comes first and the stable sort keeps its sequence for
    // paths the collator calls equal, so "FILE2" comes before "file2" in the same folder. Swapping
    // the two sorts would lose the collator's order. The list is taken by value, leaving the
    // caller's input as it was.
    const auto wholePathOrder = [&](QStringList paths) {
        std::sort(paths.begin(), paths.end());
        std::stable_sort(paths.begin(), paths.end(),
                         [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        return paths;
    };
    QStringList all;
    for (const QString& folder : folders) {
        QStringList inFolder;
        for (const QString& name : namesIn)
            inFolder.append(folder + name);
        // Reversed, so that the input order is not already the answer.
        std::reverse(inFolder.begin(), inFolder.end());
        EXPECT_EQ(collator.sortedPaths(inFolder), wholePathOrder(inFolder)) << folder.toStdString();
        all.append(inFolder);
    }
    // Paths of several folders together, where the folder parts have to be compared as well and
    // name keys alone are not enough.
    EXPECT_EQ(collator.sortedPaths(all), wholePathOrder(all));
    EXPECT_TRUE(collator.sortedPaths({}).isEmpty());
}

// Names that differ only in case compare equal here, so a caller that needs one definite order has
// to break such ties itself.
TEST(FileItemSortTest, CollatorIsSharedAndNumericCaseInsensitive) {
    NameCollator& collator = NameCollator::shared();
    EXPECT_LT(collator.compare(u"img2"_s, u"IMG10"_s), 0);
    EXPECT_EQ(collator.compare(u"abc"_s, u"ABC"_s), 0);
    EXPECT_EQ(collator.sortKey(u"x9"_s).compare(collator.sortKey(u"x9"_s)), 0);
}

TEST(FileItemChangeSetTest, PositionsAndFullReloads) {
    const FileItem a = sortItem(u"/f/a"_s), b = sortItem(u"/f/b"_s, false, 1), c = sortItem(u"/f/c"_s),
                   x = sortItem(u"/f/x"_s);
    // Same path as b with another size, so it has to count as the same item changed and not as one
    // removed and one added.
    FileItem bigger = b;
    bigger.fileSize = 2;

    EXPECT_TRUE(FileItemChangeSet({a, b}, {a, b}).isEmpty());

    const FileItemChangeSet removed({a, b, c}, {a, c});
    // b was at position 1 of the old list.
    EXPECT_EQ(removed.removedIndexes, set({1}));
    EXPECT_TRUE(removed.insertedIndexes.isEmpty());
    EXPECT_FALSE(removed.requiresFullReload);

    const FileItemChangeSet inserted({a, b}, {a, x, bigger});
    // Both positions count in the new list: x is at 1, and the changed b, which was at 1 before,
    // is now at 2.
    EXPECT_EQ(inserted.insertedIndexes, set({1}));
    EXPECT_EQ(inserted.updatedIndexes, set({2}));
    EXPECT_TRUE(inserted.removedIndexes.isEmpty());

    // Moves are not expressed as positions; a changed order of the items that remain asks for a
    // full reload, with the position sets left empty.
    const FileItemChangeSet reordered({a, b}, {b, a});
    EXPECT_TRUE(reordered.requiresFullReload);
    EXPECT_TRUE(reordered.insertedIndexes.isEmpty() && reordered.updatedIndexes.isEmpty());

    // A path that occurs twice, in the old list or the new one, cannot be matched to a single
    // position, so it also leads to a full reload.
    EXPECT_TRUE(FileItemChangeSet({a, a}, {a}).requiresFullReload);
    EXPECT_TRUE(FileItemChangeSet({a}, {x, x}).requiresFullReload);
    EXPECT_TRUE(FileItemChangeSet({a, b}, {a, a}).requiresFullReload);
    // A reorder found after an insertion leaves no partial positions behind.
    EXPECT_EQ(FileItemChangeSet({a, b}, {x, b, a}), FileItemChangeSet({a}, {a, a}));

    const FileItemChangeSet everything({a, b}, {c, x});
    // The same numbers appear in both sets without conflict, since 0 and 1 mean a and b in the old
    // list but c and x in the new one.
    EXPECT_EQ(everything.removedIndexes, set({0, 1}));
    EXPECT_EQ(everything.insertedIndexes, set({0, 1}));
}

// A parent inside the search folder is shown relative to it, and the folder itself by a fixed
// phrase. Any other parent is shown as an absolute path.
TEST(FileLocationFormatterTest, RelativeParentPaths) {
    using FileLocationFormatter::relativeParentPath;
    EXPECT_EQ(relativeParentPath(u"/s/a.txt"_s, u"/s"_s), u"このフォルダ"_s);
    // The slash at the end of the search folder makes no difference to the result.
    EXPECT_EQ(relativeParentPath(u"/s/docs/old/a.txt"_s, u"/s/"_s), u"docs/old"_s);
    EXPECT_EQ(relativeParentPath(u"/t/x/a.txt"_s, u"/s"_s), u"/t/x"_s);
    EXPECT_EQ(relativeParentPath(u"/a.txt"_s, u"/s"_s), u"/"_s);
    // "/sibling" starts with the text "/s" but does not lie inside that folder, so the match has
    // to end at a path separator.
    EXPECT_EQ(relativeParentPath(u"/sibling/a.txt"_s, u"/s"_s), u"/sibling"_s);
}
