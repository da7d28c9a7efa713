/*
 * Checks the batch rename service at three levels: the plain name calculation in proposedName, the
 * preview with one message per row, and rename on real files in a temporary tree. A
 * BatchRenameRule describes the edit, preview turns it into ordered rows, and rename returns
 * either the pairs of old and new paths or an error with its kind, its text and the paths it could
 * not bring back. Failure tests save the service's move function and install a lambda that fails
 * for chosen paths and forwards the rest, so the rollback works on a real folder.
 */
#include "files/BatchRenameService.h"
#include "platform/PathCodec.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Leaves the other parts of the rule at their defaults, so the number is the only change; digits
// is passed on unchecked because some cases hand in zero, negative or huge widths.
BatchRenameRule sequenceRule(qint64 start, int digits) {
    BatchRenameRule rule;
    rule.addsSequence = true;
    rule.sequenceStart = start;
    rule.sequenceDigits = digits;
    return rule;
}

// Flattens each row to "old -> new message", with ok for an absent error, so that a single list
// comparison covers order, new name and message together.
QStringList names(const QList<BatchRenamePreviewItem>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out.append(PathCodec::fileName(row.sourceURL) + u" -> "_s + row.proposedName + u" "_s +
                   row.errorMessage.value_or(u"ok"_s));
    return out;
}

// Hidden entries are listed too, so a leftover dot file would show up and fail the comparison;
// sorting by name gives the literals a fixed order.
QStringList entries(const TempTree& tree) {
    return QDir(tree.root())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

} // namespace

TEST(BatchRenameService, ProposedNames) {
    // Shows where each part lands: photo.JPG at index 0 gives a-, then img for photo, then -b,
    // then 001, and the extension stays last and untouched.
    BatchRenameRule full;
    full.searchText = u"photo"_s;
    full.replacementText = u"img"_s;
    full.prefix = u"a-"_s;
    full.suffix = u"-b"_s;
    full.addsSequence = true;
    full.sequenceStart = 1;
    full.sequenceDigits = 3;
    BatchRenameRule old;
    old.suffix = u"_old"_s;
    // Only the last extension is split off, so archive.tar.gz has the stem archive.tar and the tar
    // inside it can still be replaced.
    BatchRenameRule tar;
    tar.searchText = u"tar"_s;
    tar.replacementText = u"X"_s;
    // With no replacement text the match is deleted. That leaves nothing of notes, which gives an
    // empty result, while notes.txt still has its extension and gives .txt.
    BatchRenameRule wipe;
    wipe.searchText = u"notes"_s;

    struct Case {
        QString path;
        qsizetype index;
        BatchRenameRule rule;
        QString expected;
    };
    // The number is the start plus the index, so 1 and 11 give 12. Widths 0 and -3 add no padding,
    // 4 gives 0012, and the minus sign counts towards the width, so -5 at width 3 is -05. A width
    // of 1'000'000 is cut to 32 characters, 31 zeros and a 1. The largest qint64 plus index 1
    // would overflow, and the result is empty instead.
    const Case cases[] = {
        {u"/d/photo.JPG"_s, 0, full, u"a-img-b001.JPG"_s},
        {u"/d/README"_s, 0, old, u"README_old"_s},
        {u"/d/archive.tar.gz"_s, 0, tar, u"archive.X.gz"_s},
        {u"/d/x.txt"_s, 11, sequenceRule(1, 0), u"x12.txt"_s},
        {u"/d/x.txt"_s, 11, sequenceRule(1, -3), u"x12.txt"_s},
        {u"/d/x.txt"_s, 11, sequenceRule(1, 4), u"x0012.txt"_s},
        {u"/d/x"_s, 0, sequenceRule(-5, 3), u"x-05"_s},
        {u"/d/x"_s, 0, sequenceRule(1, 1'000'000), u"x"_s + QString(31, u'0') + u"1"_s},
        {u"/d/x"_s, 1, sequenceRule(std::numeric_limits<qint64>::max(), 2), QString()},
        {u"/d/notes"_s, 0, wipe, QString()},
        {u"/d/notes.txt"_s, 0, wipe, u".txt"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchRenameService::proposedName(c.path, c.index, c.rule), c.expected)
            << c.path.toStdString();
}

TEST(BatchRenameService, PreviewOrdersByNameAndReportsProblems) {
    TempTree tree({u"file10"_s, u"file9"_s, u"File1"_s, u"taken"_s});
    // The target does not exist, so an existence check that follows links would take this name for
    // free; the preview has to look at the link itself.
    ASSERT_EQ(::symlink("/nonexistent/target", PathCodec::encode(tree.path(u"dangling"_s)).constData()), 0);
    const BatchRenameService service;

    // Sorting ignores case and compares digits as numbers, hence file9 before file10, and
    // numbering follows the sorted order, not the selection: file10 is passed first but gets 3 and
    // becomes file103.
    const auto ordered = service.preview(
        {tree.path(u"file10"_s), tree.path(u"file9"_s), tree.path(u"File1"_s)}, sequenceRule(1, 1));
    EXPECT_EQ(names(ordered),
              (QStringList{u"File1 -> File11 ok"_s, u"file9 -> file92 ok"_s, u"file10 -> file103 ok"_s}));

    BatchRenameRule toTaken;
    toTaken.searchText = u"file9"_s;
    toTaken.replacementText = u"taken"_s;
    BatchRenameRule toDangling;
    toDangling.searchText = u"file9"_s;
    toDangling.replacementText = u"dangling"_s;
    // The suffix turns file9 into x9/, and a slash cannot be part of a single file name.
    BatchRenameRule same;
    same.searchText = u"file"_s;
    same.replacementText = u"x"_s;
    same.suffix = u"/"_s;
    // The item called taken is not selected, so nothing in this batch would free its name.
    EXPECT_EQ(names(service.preview({tree.path(u"file9"_s)}, toTaken)),
              QStringList{u"file9 -> taken 同じ名前の項目があります"_s});
    EXPECT_EQ(names(service.preview({tree.path(u"file9"_s)}, toDangling)),
              QStringList{u"file9 -> dangling 同じ名前の項目があります"_s});
    EXPECT_EQ(names(service.preview({tree.path(u"file9"_s)}, same)),
              QStringList{u"file9 -> x9/ 使用できない名前です"_s});
    // A name of the engine's work items: a later listing would hide or remove the item.
    BatchRenameRule reserved;
    reserved.searchText = u"file9"_s;
    reserved.replacementText = u".sorvandel-partial-1-x"_s;
    EXPECT_EQ(names(service.preview({tree.path(u"file9"_s)}, reserved)),
              QStringList{u"file9 -> .sorvandel-partial-1-x 使用できない名前です"_s});

    // file9 holds no 10 and keeps its name, while file10 turns into file9; the message falls on
    // the second of the two rows.
    BatchRenameRule collide;
    collide.searchText = u"10"_s;
    collide.replacementText = u"9"_s;
    EXPECT_EQ(names(service.preview({tree.path(u"file9"_s), tree.path(u"file10"_s)}, collide)),
              (QStringList{u"file9 -> file9 ok"_s, u"file10 -> file9 変更後の名前が重複します"_s}));
    // One bad row refuses the whole batch before anything moves, and the error carries both rows,
    // the one without a message included.
    const auto refused = service.rename({tree.path(u"file9"_s), tree.path(u"file10"_s)}, collide);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, BatchRenameServiceError::Kind::conflicts);
    EXPECT_EQ(refused.error().items.size(), 2);
    EXPECT_EQ(refused.error().errorDescription(),
              u"変更後の名前が重複しているか、既存項目と競合しています。"_s);
    EXPECT_TRUE(tree.exists(u"file10"_s));
}

TEST(BatchRenameService, EmptySelectionIsRefused) {
    // An empty selection is an error of its own kind, not a success with an empty list of pairs.
    const auto result = BatchRenameService().rename({}, BatchRenameRule());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, BatchRenameServiceError::Kind::emptySelection);
    EXPECT_EQ(result.error().errorDescription(), u"名前を変更する項目がありません。"_s);
}

TEST(BatchRenameService, RenamesFilesAndFoldersInNameOrder) {
    TempTree tree({u"a"_s, u"b"_s, u"dir/"_s});
    tree.write(u"a"_s, "A");
    tree.write(u"b"_s, "B");
    BatchRenameRule numbered = sequenceRule(1, 1);
    numbered.prefix = u"n"_s;
    const BatchRenameService service;
    // The selection is deliberately out of order: a still gets 1, b gets 2 and dir gets 3, and the
    // returned pairs follow the same order.
    const auto result = service.rename({tree.path(u"b"_s), tree.path(u"a"_s), tree.path(u"dir"_s)}, numbered);
    ASSERT_TRUE(result.has_value()) << result.error().errorDescription().toStdString();
    EXPECT_EQ(*result, (QList<FileOperationTransfer>{{tree.path(u"a"_s), tree.path(u"na1"_s)},
                                                     {tree.path(u"b"_s), tree.path(u"nb2"_s)},
                                                     {tree.path(u"dir"_s), tree.path(u"ndir3"_s)}}));
    EXPECT_EQ(tree.read(u"na1"_s), "A");
    EXPECT_EQ(entries(tree), (QStringList{u"na1"_s, u"nb2"_s, u"ndir3"_s}));
}

TEST(BatchRenameService, TakesANameAnotherSelectedItemGivesUp) {
    TempTree tree({u"f"_s, u"f1"_s});
    tree.write(u"f"_s, "first");
    tree.write(u"f1"_s, "second");
    BatchRenameRule rule = sequenceRule(1, 1);
    // Deleting the 1 leaves f as the stem of both items, and the sequence number then tells them
    // apart.
    rule.searchText = u"1"_s;
    // f -> f1 (held by the selected f1), f1 -> f2.
    const auto result = BatchRenameService().rename({tree.path(u"f1"_s), tree.path(u"f"_s)}, rule);
    ASSERT_TRUE(result.has_value()) << result.error().errorDescription().toStdString();
    // The name f1 exists before and after, so only the contents prove that f moved in without
    // overwriting the old f1.
    EXPECT_EQ(tree.read(u"f1"_s), "first");
    EXPECT_EQ(tree.read(u"f2"_s), "second");
    EXPECT_EQ(entries(tree), (QStringList{u"f1"_s, u"f2"_s}));
}

TEST(BatchRenameService, FailedMoveRollsEverythingBack) {
    TempTree tree({u"a"_s, u"b"_s});
    BatchRenameRule rule;
    rule.searchText = u"a"_s;
    rule.replacementText = u"x"_s;
    BatchRenameService service;
    // Copied before the member is replaced; a lambda that called service.move would call itself
    // without end.
    const auto real = service.move;
    // a -> x, b -> b (unchanged); make the final move of b fail.
    bool failed = false;
    service.move = [&](const QString& from, const QString& to) {
        // Items pass through a temporary name, so a temporary source with b as target picks out
        // the final step. The flag makes it fail just once: the rollback moves b back with the
        // same kind of source and target, and that move has to succeed.
        if (!failed && to == tree.path(u"b"_s) && from.contains(BatchRenameService::temporaryNamePrefix)) {
            failed = true;
            return Result<void>(fail(AppError::fromErrno(ENOSPC, FileAccess::Writing, to)));
        }
        return real(from, to);
    };
    const auto result = service.rename({tree.path(u"a"_s), tree.path(u"b"_s)}, rule);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, BatchRenameServiceError::Kind::operationFailed);
    EXPECT_TRUE(result.error().strandedPaths.isEmpty());
    EXPECT_TRUE(result.error().errorDescription().startsWith(u"名前の一括変更に失敗しました: "_s));
    // The cause is part of the message: ENOSPC shows up as the words about free space after the
    // fixed opening.
    EXPECT_TRUE(result.error().errorDescription().contains(u"空き領域"_s));
    EXPECT_EQ(entries(tree), (QStringList{u"a"_s, u"b"_s}));
}

TEST(BatchRenameService, AFailureAfterANameWasPassedOnRollsBothItemsBack) {
    TempTree tree;
    tree.write(u"f"_s, "first");
    tree.write(u"f1"_s, "second");
    BatchRenameRule rule = sequenceRule(1, 1);
    rule.searchText = u"1"_s;
    BatchRenameService service;
    const auto real = service.move;
    // f -> f1 succeeds, f1 -> f2 fails: f1 must step aside before the second item can have it back.
    service.move = [&](const QString& from, const QString& to) {
        // No flag is needed here, as the rollback has no reason to move anything to f2.
        if (to == tree.path(u"f2"_s))
            return Result<void>(fail(AppError::fromErrno(EIO, FileAccess::Writing, to)));
        return real(from, to);
    };
    const auto result = service.rename({tree.path(u"f"_s), tree.path(u"f1"_s)}, rule);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().strandedPaths.isEmpty()) << result.error().errorDescription().toStdString();
    EXPECT_EQ(tree.read(u"f"_s), "first");
    EXPECT_EQ(tree.read(u"f1"_s), "second");
    EXPECT_EQ(entries(tree), (QStringList{u"f"_s, u"f1"_s}));
}

TEST(BatchRenameService, FailedRollBackNamesTheItemsLeftBehind) {
    TempTree tree({u"a"_s, u"b"_s});
    BatchRenameRule rule = sequenceRule(1, 1);
    BatchRenameService service;
    const auto real = service.move;
    service.move = [&](const QString& from, const QString& to) {
        // The failing move to b2 starts the rollback, and the failing move to a then defeats it
        // for the first item, while b can still return.
        if (to == tree.path(u"b2"_s) || to == tree.path(u"a"_s))
            return Result<void>(fail(AppError::fromErrno(EIO, FileAccess::Writing, to)));
        return real(from, to);
    };
    const auto result = service.rename({tree.path(u"a"_s), tree.path(u"b"_s)}, rule);
    ASSERT_FALSE(result.has_value());
    // The path given is where the item is now, a1, and not the old path a, so the user can find
    // it.
    ASSERT_EQ(result.error().strandedPaths, QStringList{tree.path(u"a1"_s)});
    EXPECT_TRUE(result.error().errorDescription().contains(u"“a1”"_s));
    EXPECT_EQ(entries(tree), (QStringList{u"a1"_s, u"b"_s}));
}

TEST(BatchRenameService, ANewNameTooLongIsReportedByItsOwnNameNeverTheTemporaryOne) {
    TempTree tree({u"a"_s});
    BatchRenameRule rule;
    // With the a in front this makes 256 characters, one more than the 255 bytes Linux file
    // systems usually allow for a name.
    rule.suffix = QString(255, u'x');
    const auto result = BatchRenameService().rename({tree.path(u"a"_s)}, rule);
    ASSERT_FALSE(result.has_value());
    const QString text = result.error().errorDescription();
    // The temporary name means nothing to the user, so the text has to give the requested name
    // even if the failing step started from a temporary one.
    EXPECT_FALSE(text.contains(BatchRenameService::temporaryNamePrefix)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"a"_s + QString(255, u'x'))) << text.toStdString();
    EXPECT_EQ(entries(tree), QStringList{u"a"_s});
}
