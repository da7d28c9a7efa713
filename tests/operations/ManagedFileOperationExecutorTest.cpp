#include "operations/ManagedFileOperationExecutor.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "FailingRemoval.h"
#include "TmpfsMount.h"
#include "operations/FileOperationHistory.h"
#include "operations/FileOperationHistoryFileSystem.h"
#include "operations/FileReplacementTransaction.h"
#include "operations/OperationPaths.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "support/TempTree.h"
#include "support/TreeRemoval.h"
#include "support/WaitUntil.h"

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

using Operation = FileTransferOperation;
using Resolution = FileConflictResolution;

FileConflictResolutionPlan plan(Resolution resolution) {
    FileConflictResolutionPlan p;
    p.defaultResolution = resolution;
    return p;
}

QByteArray bytes(qint64 size, char fill) {
    return QByteArray(qsizetype(size), fill);
}

// Every entry of a folder whose name shows engine work files (partials, backups, journals).
QStringList workFiles(const QString& folder) {
    QStringList found;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.contains(u".sorvandel-"_s))
            found.append(name);
    }
    return found;
}

// Whether `path` is the hidden work name under which the source `source` is removed after its move.
// The source under its hidden name beside it, or in the removal folder its removal moves it into.
bool isHiddenSource(const QString& path, const QString& source) {
    const QString folder = PathCodec::parent(path);
    const bool inRemovalFolder = PathCodec::fileName(folder).startsWith(u".sorvandel-removal-"_s) &&
                                 PathCodec::parent(folder) == PathCodec::parent(source);
    return (folder == PathCodec::parent(source) || inRemovalFolder) &&
           PathCodec::fileName(path).startsWith(u".sorvandel-partial-"_s) &&
           PathCodec::fileName(path).endsWith(u'-' + PathCodec::fileName(source));
}

// Writes a file under a path whose names may hold any bytes (PathCodec escapes), which QFile cannot.
void writeExact(const QString& path, const QByteArray& contents) {
    const int fd =
        ::open(PathCodec::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << PathCodec::encode(path).toHex().toStdString();
    EXPECT_EQ(::write(fd, contents.constData(), size_t(contents.size())), contents.size());
    ::close(fd);
}

QByteArray readExact(const QString& path) {
    const int fd = ::open(PathCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray data(4096, Qt::Uninitialized);
    const ssize_t n = ::read(fd, data.data(), size_t(data.size()));
    ::close(fd);
    return data.left(n < 0 ? 0 : n);
}

// Names as long as a file name may be: ASCII, Japanese (85 three-byte characters) and bytes that are
// not UTF-8 with a line feed among them.
QList<QString> longNames() {
    QByteArray raw(255, 'r');
    raw[0] = char(0xFF);
    raw[100] = '\n';
    raw[254] = char(0xFE);
    return {QString(255, u'a'), QString(85, QChar(u'長')), PathCodec::decode(raw)};
}

// Records every report and checks the bounds each must keep.
struct Reports {
    QList<FileOperationExecutionProgress> all;
    std::function<void(const FileOperationExecutionProgress&)> also;

    ManagedFileOperationExecutor::ProgressCallback callback() {
        return [this](const FileOperationExecutionProgress& report) {
            EXPECT_LE(report.completedBytes, report.totalBytes);
            EXPECT_LE(report.completedItems, report.totalItems);
            all.append(report);
            if (also)
                also(report);
        };
    }
};

class ExecutorTest : public TempHomeTest {
protected:
    ManagedFileOperationExecutor executor;
    FileOperationCancellationTokenPtr token = std::make_shared<FileOperationCancellationToken>();
    Reports reports;

    FileOperationBatchResult transfer(const QStringList& relativeSources, const QString& relativeDestination,
                                      Operation operation,
                                      const FileConflictResolutionPlan& p = plan(Resolution::fail)) {
        QStringList sources;
        for (const QString& source : relativeSources)
            sources.append(home.path(source));
        return executor.transfer(sources, home.path(relativeDestination), operation, p, token,
                                 reports.callback());
    }
    QString path(const QString& relative) const { return home.path(relative); }
};

} // namespace

TEST_F(ExecutorTest, CopiesAndMovesIntoAnotherFolder) {
    home.write(u"src/a.txt"_s, "alpha");
    home.write(u"src/dir/inner/b.txt"_s, "beta");
    home.create({u"dst/"_s});
    const auto copied = transfer({u"src/a.txt"_s, u"src/dir"_s}, u"dst"_s, Operation::copy);
    EXPECT_EQ(copied.succeededURLs, (QStringList{path(u"dst/a.txt"_s), path(u"dst/dir"_s)}));
    EXPECT_EQ(copied.successfulTransfers.at(1),
              (FileOperationTransfer{path(u"src/dir"_s), path(u"dst/dir"_s)}));
    EXPECT_EQ(home.read(u"dst/dir/inner/b.txt"_s), "beta");
    EXPECT_TRUE(home.exists(u"src/a.txt"_s));

    home.create({u"moved/"_s});
    const auto moved = transfer({u"src/a.txt"_s, u"src/dir"_s}, u"moved"_s, Operation::move);
    EXPECT_EQ(moved.succeededURLs.size(), 2);
    EXPECT_EQ(home.read(u"moved/a.txt"_s), "alpha");
    EXPECT_FALSE(home.exists(u"src/a.txt"_s));
    EXPECT_FALSE(home.exists(u"src/dir"_s));
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());

    // Reports: a first one with nothing done, one per item start and end, a last one without a name.
    const FileOperationExecutionProgress& last = reports.all.last();
    EXPECT_EQ(last.completedBytes, 9);
    EXPECT_EQ(last.totalBytes, 9);
    EXPECT_EQ(last.completedItems, 2);
    EXPECT_FALSE(last.currentItemName);
}

TEST_F(ExecutorTest, CopyIntoItsOwnFolderMakesNumberedCopiesWhateverThePlan) {
    home.write(u"a.txt"_s, "x");
    home.create({u"資料/"_s});
    auto first = transfer({u"a.txt"_s, u"資料"_s}, {}, Operation::copy, plan(Resolution::replace));
    EXPECT_EQ(first.succeededURLs, (QStringList{path(u"aのコピー.txt"_s), path(u"資料のコピー"_s)}));
    auto second = transfer({u"a.txt"_s}, {}, Operation::copy, plan(Resolution::replace));
    EXPECT_EQ(second.succeededURLs, QStringList{path(u"aのコピー 2.txt"_s)});
    EXPECT_EQ(home.read(u"aのコピー 2.txt"_s), "x");
    EXPECT_EQ(ManagedFileOperationExecutor::availableConflictDestination(u"/x/報告書.pdf"_s, path({})),
              path(u"報告書のコピー.pdf"_s));
}

TEST_F(ExecutorTest, MoveIntoItsOwnFolderTouchesNothingAlsoThroughALinkedAlias) {
    home.write(u"src/a.txt"_s, "keep");
    home.create({u"src/dir/"_s});
    ASSERT_TRUE(QFile::link(path(u"src"_s), path(u"alias"_s)));
    const auto same = transfer({u"src/a.txt"_s, u"src/dir"_s}, u"src"_s, Operation::move);
    EXPECT_EQ(same.succeededURLs, (QStringList{path(u"src/a.txt"_s), path(u"src/dir"_s)}));

    // The alias names the same folder: a replacing move must not back up, then delete, the source.
    const auto alias = transfer({u"src/a.txt"_s}, u"alias"_s, Operation::move, plan(Resolution::replace));
    EXPECT_EQ(alias.succeededURLs, QStringList{path(u"src/a.txt"_s)});
    EXPECT_TRUE(alias.failures.isEmpty());
    EXPECT_EQ(home.read(u"src/a.txt"_s), "keep");
    EXPECT_TRUE(workFiles(path(u"src"_s)).isEmpty());
}

TEST_F(ExecutorTest, ItemFailuresDoNotStopTheBatch) {
    home.create({u"dir/sub/"_s, u"b.txt"_s, u"c.txt"_s, u"dst/c.txt"_s});
    const auto result =
        transfer({u"dir"_s, u"missing"_s, u"b.txt"_s, u"c.txt"_s}, u"dir/sub"_s, Operation::copy);
    ASSERT_EQ(result.failures.size(), 2);
    EXPECT_EQ(result.failures.at(0).message,
              u"フォルダを自身の中へコピーできません: dir → "_s + path(u"dir/sub"_s));
    EXPECT_EQ(result.failures.at(1).message, u"項目が見つかりません: "_s + path(u"missing"_s));
    EXPECT_EQ(result.succeededURLs, (QStringList{path(u"dir/sub/b.txt"_s), path(u"dir/sub/c.txt"_s)}));

    const auto moved = transfer({u"dir"_s}, u"dir"_s + u"/sub"_s, Operation::move);
    EXPECT_EQ(moved.failures.at(0).message,
              u"フォルダを自身の中へ移動できません: dir → "_s + path(u"dir/sub"_s));

    const auto exists = transfer({u"c.txt"_s}, u"dst"_s, Operation::copy);
    EXPECT_EQ(exists.failures.at(0).message, u"同じ名前の項目がすでにあります: c.txt"_s);
}

TEST_F(ExecutorTest, ADestinationThatIsNotAFolderFailsEverySourceWithoutALastReport) {
    home.create({u"a"_s, u"b"_s, u"file"_s});
    const auto result = transfer({u"a"_s, u"b"_s}, u"file"_s, Operation::copy);
    ASSERT_EQ(result.failures.size(), 2);
    EXPECT_EQ(result.failures.at(1).message, u"移動先のフォルダを開けません: "_s + path(u"file"_s));
    EXPECT_EQ(reports.all.size(), 1);
}

TEST_F(ExecutorTest, DuplicateNamesUnderAReplacePlanFailOnlyWhereCaseIsFolded) {
    home.create({u"one/Report"_s, u"two/report"_s, u"dst/"_s});
    bool caseSensitive = false;
    executor.calls.volumeUsesCaseSensitiveNames = [&](const QString&) { return caseSensitive; };
    const auto folded =
        transfer({u"one/Report"_s, u"two/report"_s}, u"dst"_s, Operation::copy, plan(Resolution::replace));
    ASSERT_EQ(folded.failures.size(), 2);
    EXPECT_EQ(folded.failures.at(0).message,
              u"同名の複数項目を同じフォルダへ置き換えることはできません: report"_s);
    EXPECT_TRUE(QDir(path(u"dst"_s)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    caseSensitive = true;
    const auto sensitive =
        transfer({u"one/Report"_s, u"two/report"_s}, u"dst"_s, Operation::copy, plan(Resolution::replace));
    EXPECT_EQ(sensitive.succeededURLs.size(), 2);
    // Without a replace, duplicates are settled item by item.
    caseSensitive = false;
    const auto failPlan =
        transfer({u"one/Report"_s, u"two/report"_s}, u"dst"_s, Operation::copy, plan(Resolution::keepBoth));
    EXPECT_EQ(failPlan.succeededURLs.size(), 2);
}

TEST_F(ExecutorTest, ConflictPlanSettlesEachItem) {
    home.write(u"src/keep.txt"_s, "new keep");
    home.write(u"src/skip.txt"_s, "new skip");
    home.write(u"src/replace.txt"_s, "new replace");
    home.write(u"dst/keep.txt"_s, "old keep");
    home.write(u"dst/skip.txt"_s, "old skip");
    home.write(u"dst/replace.txt"_s, "old replace");
    FileConflictResolutionPlan p = plan(Resolution::keepBoth);
    p.resolutionsBySourcePath.insert(path(u"src/skip.txt"_s), Resolution::skip);
    p.resolutionsBySourcePath.insert(path(u"src/replace.txt"_s), Resolution::replace);
    const auto result =
        transfer({u"src/keep.txt"_s, u"src/skip.txt"_s, u"src/replace.txt"_s}, u"dst"_s, Operation::move, p);

    EXPECT_EQ(result.succeededURLs,
              (QStringList{path(u"dst/keepのコピー.txt"_s), path(u"dst/replace.txt"_s)}));
    EXPECT_EQ(result.skippedURLs, QStringList{path(u"src/skip.txt"_s)});
    EXPECT_EQ(home.read(u"dst/keep.txt"_s), "old keep");
    EXPECT_EQ(home.read(u"dst/keepのコピー.txt"_s), "new keep");
    EXPECT_EQ(home.read(u"dst/skip.txt"_s), "old skip");
    EXPECT_EQ(home.read(u"src/skip.txt"_s), "new skip");
    EXPECT_EQ(home.read(u"dst/replace.txt"_s), "new replace");
    EXPECT_FALSE(home.exists(u"src/replace.txt"_s));
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
    // A skip counts towards items and bytes like any finished item.
    const auto afterSkip = std::find_if(reports.all.cbegin(), reports.all.cend(), [](const auto& report) {
        return report.currentItemName == u"skip.txt"_s && report.completedItems == 2;
    });
    ASSERT_NE(afterSkip, reports.all.cend());
    EXPECT_EQ(afterSkip->completedBytes, 16);
}

TEST_F(ExecutorTest, ReplacingAFolderWithAFileAndAFileWithAFolder) {
    home.write(u"src/item"_s, "file now");
    home.write(u"dst/item/old.txt"_s, "old");
    home.write(u"src2/item/new.txt"_s, "new");
    const auto first = transfer({u"src/item"_s}, u"dst"_s, Operation::copy, plan(Resolution::replace));
    EXPECT_TRUE(first.failures.isEmpty());
    EXPECT_EQ(home.read(u"dst/item"_s), "file now");
    const auto second = transfer({u"src2/item"_s}, u"dst"_s, Operation::move, plan(Resolution::replace));
    EXPECT_TRUE(second.failures.isEmpty());
    EXPECT_EQ(home.read(u"dst/item/new.txt"_s), "new");
    EXPECT_FALSE(home.exists(u"src2/item"_s));
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
}

TEST_F(ExecutorTest, ReplacingTheFolderThatHoldsTheSourceIsRefusedBeforeAnythingMoves) {
    home.write(u"foo/foo/a.txt"_s, "a");
    home.write(u"foo/foo/foo/b.txt"_s, "b");
    home.write(u"foo/other.txt"_s, "o");
    for (const Operation operation : {Operation::move, Operation::copy}) {
        const auto result = transfer({u"foo/foo"_s}, {}, operation, plan(Resolution::replace));
        ASSERT_EQ(result.failures.size(), 1);
        EXPECT_EQ(result.failures.at(0).message,
                  u"項目を、それ自身またはそれを含むフォルダと置き換えることはできません: foo → "_s +
                      path(u"foo"_s));
        EXPECT_EQ(home.read(u"foo/foo/a.txt"_s), "a");
        EXPECT_EQ(home.read(u"foo/foo/foo/b.txt"_s), "b");
        EXPECT_EQ(home.read(u"foo/other.txt"_s), "o");
        EXPECT_TRUE(workFiles(home.root()).isEmpty());
    }
    // Through a symbolic link to the folder the source lies in.
    ASSERT_TRUE(QFile::link(path(u"foo"_s), path(u"alias"_s)));
    const auto viaLink = executor.transfer({path(u"alias/foo/foo"_s)}, path(u"alias"_s), Operation::move,
                                           plan(Resolution::replace), token, reports.callback());
    ASSERT_EQ(viaLink.failures.size(), 1);
    EXPECT_EQ(home.read(u"foo/foo/foo/b.txt"_s), "b");
}

TEST_F(ExecutorTest, OnlyTheItemTheUserChoseToReplaceIsReplaced) {
    home.write(u"src/a.txt"_s, "new a");
    home.write(u"src/b.txt"_s, "new b");
    home.write(u"dst/a.txt"_s, "old a");
    home.write(u"dst/b.txt"_s, "old b");
    FileConflictResolutionPlan decided;
    decided.decide(path(u"src/a.txt"_s), Resolution::replace, path(u"dst/a.txt"_s));
    decided.decide(path(u"src/b.txt"_s), Resolution::replace, path(u"dst/b.txt"_s));
    // Before the job runs, a folder takes the place of the file that was to be replaced.
    ASSERT_TRUE(QFile::remove(path(u"dst/a.txt"_s)));
    home.write(u"dst/a.txt/keep.txt"_s, "keep");
    const auto result = transfer({u"src/a.txt"_s, u"src/b.txt"_s}, u"dst"_s, Operation::move, decided);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures.at(0).message,
              u"置き換えを選んだ項目が、その後に別の項目に変わったため置き換えませんでした: a.txt"_s);
    EXPECT_EQ(home.read(u"dst/a.txt/keep.txt"_s), "keep");
    EXPECT_EQ(home.read(u"src/a.txt"_s), "new a");
    // The item that is still the one decided on is replaced.
    EXPECT_EQ(result.succeededURLs, QStringList{path(u"dst/b.txt"_s)});
    EXPECT_EQ(home.read(u"dst/b.txt"_s), "new b");
}

TEST_F(ExecutorTest, AFailedReplacementLeavesTheOldItemInPlace) {
    home.write(u"src/a.txt"_s, "new");
    home.write(u"dst/a.txt"_s, "old");
    // The copy fails (a full disk): the old item is untouched and the partial is gone.
    executor.copyEngine.calls.copyFileRange = [](int, int, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    executor.copyEngine.calls.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    auto failedCopy = transfer({u"src/a.txt"_s}, u"dst"_s, Operation::move, plan(Resolution::replace));
    ASSERT_EQ(failedCopy.failures.size(), 1);
    EXPECT_EQ(home.read(u"dst/a.txt"_s), "old");
    EXPECT_EQ(home.read(u"src/a.txt"_s), "new");
    for (const QString& name : workFiles(path(u"dst"_s)))
        EXPECT_TRUE(name.endsWith(u".json"_s))
            << name.toStdString(); // a prepared journal may stay for recovery

    // The new item cannot be moved into place after the old one went aside: the old one comes back.
    executor = ManagedFileOperationExecutor();
    const auto realMove = executor.calls.moveItem;
    executor.calls.moveItem = [&](const QString& from, const QString& to) -> Result<void> {
        if (PathCodec::fileName(from).startsWith(u".sorvandel-partial-"_s) && to == path(u"dst/a.txt"_s))
            return fail(AppError::fromErrno(EIO, FileAccess::Writing, to));
        return realMove(from, to);
    };
    QDir(path(u"dst"_s)).removeRecursively();
    home.write(u"dst/a.txt"_s, "old");
    auto failedPlace = transfer({u"src/a.txt"_s}, u"dst"_s, Operation::move, plan(Resolution::replace));
    ASSERT_EQ(failedPlace.failures.size(), 1);
    EXPECT_EQ(home.read(u"dst/a.txt"_s), "old");
    EXPECT_EQ(home.read(u"src/a.txt"_s), "new");
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
}

TEST_F(ExecutorTest, AReplacementRolledBackPastReadOnlyFoldersBringsTheOldFolderBack) {
    for (int i = 0; i < 30; ++i)
        home.write(u"src/proj/file%1.txt"_s.arg(i), "new");
    home.write(u"src/proj/locked/inner.txt"_s, "new inner");
    home.write(u"dst/proj/old-locked/kept.txt"_s, "old");
    for (const QString& folder : {u"src/proj/locked"_s, u"dst/proj/old-locked"_s})
        ASSERT_EQ(::chmod(PathCodec::encode(path(folder)).constData(), 0555), 0);
    // As for a user other than root: the old folder's read-only folder stops the removal of the backup,
    // so the replacement rolls back, and the new copy holds a read-only folder too.
    OwnerPermissionsEnforced permissions;
    const auto result = transfer({u"src/proj"_s}, u"dst"_s, Operation::copy, plan(Resolution::replace));
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(home.read(u"dst/proj/old-locked/kept.txt"_s), "old");
    EXPECT_FALSE(home.exists(u"dst/proj/file0.txt"_s));
    EXPECT_EQ(QDir(path(u"dst"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"proj"_s});
    EXPECT_EQ(home.read(u"src/proj/locked/inner.txt"_s), "new inner");
}

TEST_F(ExecutorTest, ARollBackKeepsTheJournalUntilTheOldItemStandsAgain) {
    home.write(u"src/a.txt"_s, "new");
    home.write(u"dst/a.txt"_s, "old");
    const auto realMove = executor.calls.moveItem;
    // The backup cannot go back (the name was taken again meanwhile) after the new item failed to settle.
    executor.calls.moveItem = [&](const QString& from, const QString& to) -> Result<void> {
        if (PathCodec::fileName(from).contains(u".sorvandel-replacement-"_s))
            return fail(AppError::fromErrno(EEXIST, FileAccess::Writing, to));
        return realMove(from, to);
    };
    executor.calls.syncFolder = [](const QString& folder) -> Result<void> {
        return fail(AppError::fromErrno(EIO, FileAccess::Writing, folder));
    };
    const auto result = transfer({u"src/a.txt"_s}, u"dst"_s, Operation::move, plan(Resolution::replace));
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(home.read(u"src/a.txt"_s), "new");
    // The old item is hidden, but its journal (no longer claiming the new item won) brings it back once
    // this process is gone.
    const QStringList left = workFiles(path(u"dst"_s));
    ASSERT_EQ(left.size(), 2) << left.join(u", "_s).toStdString();
    const Result<bool> recovered =
        FileReplacementTransaction::recoverPendingTransactions(path(u"dst"_s), std::nullopt, true);
    ASSERT_TRUE(recovered) << recovered.error().description.toStdString();
    EXPECT_EQ(home.read(u"dst/a.txt"_s), "old");
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
}

TEST_F(ExecutorTest, AFullVolumeFailsTheItemKeepsTheSourceAndTheOldItemAndLeavesNoPartial) {
    TmpfsMount volume(u"4m"_s);
    if (!volume.isMounted())
        GTEST_SKIP() << "no permission to mount a tmpfs here; the injected ENOSPC above covers the error";
    constexpr qint64 MiB = 1024 * 1024;
    home.write(u"src/large.bin"_s, bytes(6 * MiB, 'n'));
    home.write(u"src/small.txt"_s, "small");
    const QString old = volume.path() + u"/large.bin"_s;
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes(MiB, 'o'));
    }
    // A real move across volumes, replacing: the large item cannot fit, the small one goes on.
    const auto result =
        executor.transfer({path(u"src/large.bin"_s), path(u"src/small.txt"_s)}, volume.path(),
                          Operation::move, plan(Resolution::replace), token, reports.callback());
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures.at(0).sourceURL, path(u"src/large.bin"_s));
    EXPECT_EQ(result.succeededURLs, QStringList{volume.path() + u"/small.txt"_s});
    EXPECT_EQ(home.read(u"src/large.bin"_s), bytes(6 * MiB, 'n'));
    EXPECT_FALSE(home.exists(u"src/small.txt"_s));
    QFile kept(old);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes(MiB, 'o'));
    EXPECT_EQ(
        QDir(volume.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{u"large.bin"_s, u"small.txt"_s}));
}

TEST_F(ExecutorTest, AReplacingMoveWhoseSourceCannotBeRemovedRollsBackOnlyWhileTheSourceIsWhole) {
    home.write(u"src/d/one"_s, "1");
    home.write(u"src/d/two"_s, "2");
    home.write(u"dst/d/old"_s, "old");
    const auto realRemove = executor.calls.removeMovedItem;
    bool removePart = false;
    executor.calls.removeMovedItem = [&](const QString& item,
                                         const MovedSourceRemoval::Hidden& hidden) -> Result<void> {
        if (isHiddenSource(item, path(u"src/d"_s))) {
            if (removePart)
                (void)test::removeTree(item + u"/one"_s);
            return fail(AppError::fromErrno(EACCES, FileAccess::Writing, item));
        }
        return realRemove(item, hidden);
    };
    const auto whole = transfer({u"src/d"_s}, u"dst"_s, Operation::move, plan(Resolution::replace));
    ASSERT_EQ(whole.failures.size(), 1);
    EXPECT_TRUE(whole.failures.at(0).message.startsWith(u"移動に失敗しました: d（"_s));
    EXPECT_EQ(home.read(u"dst/d/old"_s), "old");
    EXPECT_FALSE(home.exists(u"dst/d/one"_s));
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());

    // Part of the source is already gone: the new item is the one complete copy and stays, the item is
    // moved, and what is left of the source stands under its name, told in a note.
    removePart = true;
    const auto partial = transfer({u"src/d"_s}, u"dst"_s, Operation::move, plan(Resolution::replace));
    EXPECT_TRUE(partial.failures.isEmpty());
    EXPECT_EQ(partial.succeededURLs, QStringList{path(u"dst/d"_s)});
    ASSERT_EQ(partial.notes.size(), 1);
    EXPECT_TRUE(partial.notes.first().startsWith(u"“d”を移動しましたが"_s))
        << partial.notes.first().toStdString();
    EXPECT_EQ(home.read(u"dst/d/one"_s), "1");
    EXPECT_EQ(home.read(u"dst/d/two"_s), "2");
    EXPECT_EQ(home.read(u"src/d/two"_s), "2");
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
    EXPECT_TRUE(workFiles(path(u"src"_s)).isEmpty());
}

TEST_F(ExecutorTest, AMoveAcrossVolumesCopiesThenRemovesTheSource) {
    home.write(u"src/a.txt"_s, "data");
    home.write(u"src/b.txt"_s, "data b");
    home.write(u"src/c.txt"_s, "data c");
    home.create({u"dst/"_s});
    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    const auto realRemove = executor.calls.removeMovedItem;
    executor.calls.removeMovedItem = [&](const QString& item,
                                         const MovedSourceRemoval::Hidden& hidden) -> Result<void> {
        if (isHiddenSource(item, path(u"src/b.txt"_s)))
            return fail(AppError::fromErrno(EACCES, FileAccess::Writing, item));
        return realRemove(item, hidden);
    };
    const auto realMove = executor.calls.moveItem;
    executor.calls.moveItem = [&](const QString& from, const QString& to) -> Result<void> {
        const Result<void> moved = realMove(from, to);
        if (to == path(u"dst/c.txt"_s))
            token->cancel(); // the copy reached its target just before the cancel
        return moved;
    };
    const auto result = transfer({u"src/a.txt"_s, u"src/b.txt"_s, u"src/c.txt"_s}, u"dst"_s, Operation::move);
    EXPECT_EQ(result.succeededURLs, QStringList{path(u"dst/a.txt"_s)});
    EXPECT_FALSE(home.exists(u"src/a.txt"_s));
    // The source could not be removed: its copy goes again and the item fails.
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures.at(0).message.startsWith(u"移動に失敗しました: b.txt（"_s));
    EXPECT_TRUE(home.exists(u"src/b.txt"_s));
    EXPECT_FALSE(home.exists(u"dst/b.txt"_s));
    // Cancelled after its copy was in place: the copy goes again and the source stays.
    EXPECT_EQ(result.skippedURLs, QStringList{path(u"src/c.txt"_s)});
    EXPECT_TRUE(result.wasCancelled);
    EXPECT_EQ(home.read(u"src/c.txt"_s), "data c");
    EXPECT_FALSE(home.exists(u"dst/c.txt"_s));
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
}

TEST_F(ExecutorTest, AMoveAcrossVolumesPutsTheCopysNameOnTheDeviceBeforeRemovingTheSource) {
    home.write(u"src/a.txt"_s, "a");
    home.write(u"src/b.txt"_s, "b");
    home.write(u"dst/b.txt"_s, "old b");
    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    QStringList calls;
    const auto realRemove = executor.calls.removeMovedItem;
    executor.calls.removeMovedItem = [&](const QString& item, const MovedSourceRemoval::Hidden& hidden) {
        for (const QString& name : {u"a.txt"_s, u"b.txt"_s}) {
            if (isHiddenSource(item, path(u"src/"_s + name)))
                calls.append(u"remove "_s + name);
        }
        return realRemove(item, hidden);
    };
    executor.calls.syncFolder = [&](const QString& folder) -> Result<void> {
        calls.append(u"sync "_s + folder);
        return {};
    };
    auto decided = plan(Resolution::fail);
    decided.resolutionsBySourcePath.insert(path(u"src/b.txt"_s), Resolution::replace);
    const auto result = transfer({u"src/a.txt"_s, u"src/b.txt"_s}, u"dst"_s, Operation::move, decided);
    ASSERT_TRUE(result.failures.isEmpty());
    const qsizetype syncA = calls.indexOf(u"sync "_s + path(u"dst"_s));
    ASSERT_GE(syncA, 0) << calls.join(u", "_s).toStdString();
    EXPECT_LT(syncA, calls.indexOf(u"remove a.txt"_s)) << calls.join(u", "_s).toStdString();
    const qsizetype syncB = calls.indexOf(u"sync "_s + path(u"dst"_s), syncA + 1);
    ASSERT_GE(syncB, 0) << calls.join(u", "_s).toStdString();
    EXPECT_LT(syncB, calls.indexOf(u"remove b.txt"_s)) << calls.join(u", "_s).toStdString();

    // A folder that cannot be flushed fails the item before the source is touched.
    home.write(u"src/c.txt"_s, "c");
    executor.calls.syncFolder = [](const QString& folder) -> Result<void> {
        return fail(AppError::fromErrno(EIO, FileAccess::Writing, folder));
    };
    const auto unsynced = transfer({u"src/c.txt"_s}, u"dst"_s, Operation::move);
    ASSERT_EQ(unsynced.failures.size(), 1);
    EXPECT_EQ(home.read(u"src/c.txt"_s), "c");
    EXPECT_FALSE(home.exists(u"dst/c.txt"_s));
}

TEST_F(ExecutorTest, AMoveAcrossVolumesHidesTheSourceInOneStepBeforeRemovingIt) {
    home.write(u"src/d/one"_s, "1");
    home.write(u"src/d/inner/two"_s, "2");
    home.create({u"dst/"_s});
    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    const auto realRemove = executor.calls.removeMovedItem;
    QStringList removed;
    bool sourceNameSeenWhileRemoving = false;
    executor.calls.removeMovedItem = [&](const QString& item, const MovedSourceRemoval::Hidden& hidden) {
        removed.append(item);
        sourceNameSeenWhileRemoving = sourceNameSeenWhileRemoving || home.exists(u"src/d"_s);
        return realRemove(item, hidden);
    };
    const auto result = transfer({u"src/d"_s}, u"dst"_s, Operation::move);
    ASSERT_TRUE(result.failures.isEmpty());
    ASSERT_EQ(removed.size(), 1);
    EXPECT_TRUE(isHiddenSource(removed.first(), path(u"src/d"_s))) << removed.first().toStdString();
    EXPECT_FALSE(sourceNameSeenWhileRemoving);
    EXPECT_EQ(home.read(u"dst/d/inner/two"_s), "2");
    EXPECT_TRUE(
        QDir(path(u"src"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // What a failed removal leaves of a source no longer whole goes back under its name, beside the
    // complete copy, and the note names the item, never the hidden name.
    home.write(u"src/e/one"_s, "1");
    home.write(u"src/e/two"_s, "2");
    executor.calls.removeMovedItem = [&](const QString& item,
                                         const MovedSourceRemoval::Hidden&) -> Result<void> {
        (void)test::removeTree(item + u"/one"_s);
        return fail(AppError::fromErrno(EACCES, FileAccess::Writing, item));
    };
    const auto stuck = transfer({u"src/e"_s}, u"dst"_s, Operation::move);
    EXPECT_TRUE(stuck.failures.isEmpty());
    ASSERT_EQ(stuck.notes.size(), 1);
    EXPECT_FALSE(stuck.notes.first().contains(u".sorvandel-"_s)) << stuck.notes.first().toStdString();
    EXPECT_EQ(home.read(u"dst/e/one"_s), "1");
    EXPECT_EQ(home.read(u"src/e/two"_s), "2");
    EXPECT_FALSE(home.exists(u"src/e/one"_s));
}

TEST_F(ExecutorTest, AMoveAcrossVolumesPastAReadOnlyFolderReportsTheMoveAndKeepsWhatStayed) {
    home.write(u"src/proj/a.txt"_s, "a");
    home.write(u"src/proj/locked/b.txt"_s, "b");
    home.create({u"dst/"_s});
    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    {
        // The folder `locked` cannot be removed once its file went: the source is no longer whole (root
        // ignores modes, so the refusal is injected).
        const FailingRemoval readOnly("locked", EACCES, true);
        const auto result = transfer({u"src/proj"_s}, u"dst"_s, Operation::move);
        EXPECT_TRUE(result.failures.isEmpty()) << result.failures.value(0).message.toStdString();
        EXPECT_EQ(result.succeededURLs, QStringList{path(u"dst/proj"_s)});
        ASSERT_EQ(result.notes.size(), 1);
        EXPECT_TRUE(result.notes.first().startsWith(
            u"“proj”を移動しましたが、移動元から削除できなかった項目が残っています"_s))
            << result.notes.first().toStdString();
    }
    EXPECT_EQ(home.read(u"dst/proj/a.txt"_s), "a");
    EXPECT_EQ(home.read(u"dst/proj/locked/b.txt"_s), "b");
    // What stayed stands under its own name, and the next listing's recovery leaves it alone.
    EXPECT_TRUE(workFiles(path(u"src"_s)).isEmpty());
    ASSERT_TRUE(FileReplacementTransaction::recoverPendingTransactions(path(u"src"_s), std::nullopt, true));
    EXPECT_TRUE(OperationPaths::isDirectory(path(u"src/proj/locked"_s)));
    EXPECT_FALSE(home.exists(u"src/proj/locked/b.txt"_s));
}

TEST_F(ExecutorTest, ASourceSavedWhileItIsMovedAcrossVolumesIsKeptAndTheMoveReportedAsACopy) {
    struct Case {
        const char* name;
        QString item;  // relative to src/
        QString saved; // the file saved during the copy, relative to src/
        Resolution resolution;
        // A folder moves all the same: only the entry saved into stays in it, told in a note.
        bool movesWithNote;
    };
    const Case cases[] = {
        {"a file", u"report.txt"_s, u"report.txt"_s, Resolution::fail, false},
        {"a file inside a folder", u"proj"_s, u"proj/inner/notes.txt"_s, Resolution::fail, true},
        {"a file replacing another", u"plan.txt"_s, u"plan.txt"_s, Resolution::replace, false},
        {"a file inside a folder replacing another", u"book"_s, u"book/ch1.txt"_s, Resolution::replace, true},
    };
    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    const auto realMove = executor.calls.moveItem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.write(u"src/"_s + c.saved, "before");
        if (c.resolution == Resolution::replace)
            home.write(u"dst/"_s + c.item, "old");
        home.create({u"dst/"_s});
        // The save lands once the copy is complete and about to take its name.
        executor.calls.moveItem = [&](const QString& from, const QString& to) {
            if (to == path(u"dst/"_s + c.item))
                home.write(u"src/"_s + c.saved, "after the save");
            return realMove(from, to);
        };
        const auto result = transfer({u"src/"_s + c.item}, u"dst"_s, Operation::move, plan(c.resolution));
        if (c.movesWithNote) {
            EXPECT_EQ(result.succeededURLs, QStringList{path(u"dst/"_s + c.item)});
            EXPECT_TRUE(result.failures.isEmpty());
            ASSERT_EQ(result.notes.size(), 1);
            EXPECT_TRUE(result.notes.first().contains(u"移動元に残しました"_s) &&
                        result.notes.first().contains(c.saved.mid(c.item.size())))
                << result.notes.first().toStdString();
        } else {
            EXPECT_TRUE(result.succeededURLs.isEmpty());
            ASSERT_EQ(result.failures.size(), 1);
            EXPECT_TRUE(result.failures.first().message.contains(u"元の項目を残しました"_s))
                << result.failures.first().message.toStdString();
        }
        EXPECT_EQ(home.read(u"src/"_s + c.saved), "after the save");
        EXPECT_EQ(home.read(u"dst/"_s + c.saved), "before");
        EXPECT_TRUE(workFiles(path(u"src"_s)).isEmpty());
        EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
    }
}

TEST_F(ExecutorTest, AFailedCopyOfReadOnlyFoldersLeavesNoPartial) {
    home.write(u"src/tree/locked/inner/file.txt"_s, "x");
    home.write(u"src/tree/other.txt"_s, "y");
    home.create({u"dst/"_s});
    for (const QString& folder : {u"src/tree/locked/inner"_s, u"src/tree/locked"_s})
        ASSERT_EQ(::chmod(path(folder).toUtf8().constData(), 0555), 0);
    OwnerPermissionsEnforced permissions;
    const auto realMove = executor.calls.moveItem;
    executor.calls.moveItem = [&](const QString& from, const QString& to) -> Result<void> {
        if (to == path(u"dst/tree"_s))
            return fail(AppError::fromErrno(EIO, FileAccess::Writing, to));
        return realMove(from, to);
    };
    const auto result = transfer({u"src/tree"_s}, u"dst"_s, Operation::copy);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty()) << workFiles(path(u"dst"_s)).join(u", "_s).toStdString();
    // The copy itself keeps the folders' modes once it is complete.
    executor.calls.moveItem = realMove;
    ASSERT_TRUE(transfer({u"src/tree"_s}, u"dst"_s, Operation::copy).failures.isEmpty());
    struct stat copied {};
    ASSERT_EQ(::stat(path(u"dst/tree/locked/inner"_s).toUtf8().constData(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 07777, 0555);
    EXPECT_EQ(home.read(u"dst/tree/locked/inner/file.txt"_s), "x");
    for (const QString& folder :
         {u"src/tree/locked"_s, u"src/tree/locked/inner"_s, u"dst/tree/locked"_s, u"dst/tree/locked/inner"_s})
        ::chmod(path(folder).toUtf8().constData(), 0755);
}

TEST_F(ExecutorTest, ErrorsNameTheUsersItemNeverAHiddenWorkName) {
    home.write(u"src/a.txt"_s, "new");
    home.write(u"src/b.txt"_s, "new");
    home.write(u"dst/b.txt"_s, "old");
    executor.copyEngine.calls.copyFileRange = [](int, int, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    executor.copyEngine.calls.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    const auto full =
        transfer({u"src/a.txt"_s, u"src/b.txt"_s}, u"dst"_s, Operation::copy, plan(Resolution::replace));
    ASSERT_EQ(full.failures.size(), 2);
    for (const FileOperationItemFailure& failure : full.failures) {
        EXPECT_FALSE(failure.message.contains(u"sorvandel"_s)) << failure.message.toStdString();
        EXPECT_TRUE(failure.message.contains(PathCodec::fileName(failure.sourceURL)))
            << failure.message.toStdString();
    }

    // A source that cannot be removed is not reported as a lack of permission to save.
    executor = ManagedFileOperationExecutor();
    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    // The source is removed under a hidden name: the error still names the source.
    FailingRemoval refused(
        [&](const QByteArray& entry, bool) {
            return isHiddenSource(PathCodec::decode(entry), path(u"src/a.txt"_s));
        },
        EACCES);
    const auto stuck = transfer({u"src/a.txt"_s}, u"dst"_s, Operation::move);
    ASSERT_EQ(stuck.failures.size(), 1);
    EXPECT_TRUE(stuck.failures.at(0).message.startsWith(
        u"移動に失敗しました: a.txt（“a.txt”を削除できませんでした。"_s))
        << stuck.failures.at(0).message.toStdString();
    EXPECT_FALSE(stuck.failures.at(0).message.contains(u"保存"_s));
    EXPECT_TRUE(home.exists(u"src/a.txt"_s));
    EXPECT_FALSE(home.exists(u"dst/a.txt"_s));
}

TEST_F(ExecutorTest, CancellingDuringTheSecondOfThreeCopiesKeepsTheFirstAndSkipsTheRest) {
    home.write(u"src/1"_s, bytes(100, 'a'));
    home.write(u"src/2"_s, bytes(9 * 1024 * 1024, 'b'));
    home.write(u"src/3"_s, bytes(100, 'c'));
    home.create({u"dst/"_s});
    reports.also = [&](const FileOperationExecutionProgress& report) {
        if (report.currentItemName == u"2"_s && report.completedBytes > 100)
            token->cancel();
    };
    const auto result = transfer({u"src/1"_s, u"src/2"_s, u"src/3"_s}, u"dst"_s, Operation::copy);
    EXPECT_EQ(result.succeededURLs, QStringList{path(u"dst/1"_s)});
    EXPECT_EQ(result.skippedURLs, (QStringList{path(u"src/2"_s), path(u"src/3"_s)}));
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_TRUE(result.wasCancelled);
    EXPECT_EQ(QDir(path(u"dst"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"1"_s});
    EXPECT_EQ(reports.all.last().completedItems, 1);
    EXPECT_EQ(reports.all.last().completedBytes, 100);
}

TEST_F(ExecutorTest, PauseHoldsALargeCopyBetweenChunksUntilResumeAndCancelStopsItWhilePaused) {
    home.write(u"src/big"_s, bytes(12 * 1024 * 1024, 'z'));
    home.create({u"dst/"_s, u"dst2/"_s});
    std::atomic<int> chunkReports = 0;
    reports.also = [&](const FileOperationExecutionProgress& report) {
        if (report.currentItemName && report.completedBytes > 0 &&
            report.completedBytes < report.totalBytes && chunkReports++ == 0)
            token->pause();
    };
    auto running = QtConcurrent::run([&] { return transfer({u"src/big"_s}, u"dst"_s, Operation::copy); });
    ASSERT_TRUE(test::waitUntilWithoutEventLoop([&] { return token->isPaused(); }));
    EXPECT_FALSE(running.isFinished());
    EXPECT_EQ(chunkReports.load(), 1);
    token->resume();
    const auto resumed = running.result();
    EXPECT_EQ(resumed.succeededURLs, QStringList{path(u"dst/big"_s)});
    EXPECT_EQ(QFileInfo(path(u"dst/big"_s)).size(), 12 * 1024 * 1024);

    token = std::make_shared<FileOperationCancellationToken>();
    chunkReports = 0;
    reports.all.clear();
    auto cancelled = QtConcurrent::run([&] { return transfer({u"src/big"_s}, u"dst2"_s, Operation::copy); });
    ASSERT_TRUE(test::waitUntilWithoutEventLoop([&] { return token->isPaused(); }));
    token->cancel();
    const auto stopped = cancelled.result();
    EXPECT_TRUE(stopped.wasCancelled);
    EXPECT_EQ(stopped.skippedURLs, QStringList{path(u"src/big"_s)});
    EXPECT_EQ(chunkReports.load(), 1);
    EXPECT_TRUE(QDir(path(u"dst2"_s)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(ExecutorTest, CopiesWaitUnderPartialNamesUntilOneFlushOfTheirBatchThenGoIntoPlace) {
    for (const QString& name : {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s})
        home.write(u"src/"_s + name, name.toUtf8());
    home.create({u"dst/"_s});
    executor.placementBatch.items = 2;
    executor.placementBatch.age = std::chrono::hours(1);
    int fileFlushes = 0;
    executor.copyEngine.calls.fsync = [&](int fd) {
        ++fileFlushes;
        return ::fsync(fd);
    };
    // At each flush: the final names already in place, and how many copies wait under partial names.
    QList<QPair<QStringList, qsizetype>> atFlush;
    int failingFlush = 0;
    executor.calls.syncFileSystem = [&](const QString& folder) -> Result<void> {
        atFlush.append({QDir(folder).entryList(QDir::Files), workFiles(folder).size()});
        if (atFlush.size() == failingFlush)
            return fail(AppError::fromErrno(EIO, FileAccess::Writing, folder));
        return {};
    };
    const QStringList sources{u"src/1"_s, u"src/2"_s, u"src/3"_s, u"src/4"_s, u"src/5"_s};
    const auto copied = transfer(sources, u"dst"_s, Operation::copy);
    EXPECT_EQ(copied.succeededURLs, (QStringList{path(u"dst/1"_s), path(u"dst/2"_s), path(u"dst/3"_s),
                                                 path(u"dst/4"_s), path(u"dst/5"_s)}));
    EXPECT_EQ(atFlush, (QList<QPair<QStringList, qsizetype>>{
                           {{}, 2}, {{u"1"_s, u"2"_s}, 2}, {{u"1"_s, u"2"_s, u"3"_s, u"4"_s}, 1}}));
    EXPECT_EQ(fileFlushes, 0);
    EXPECT_EQ(home.read(u"dst/5"_s), "5");
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());

    // A flush that fails fails each copy of its batch, named as the user's item, and leaves neither a
    // partial nor a final name; the other batches go into place.
    home.create({u"dst2/"_s});
    atFlush.clear();
    failingFlush = 2;
    const auto partly = executor.transfer(
        {path(u"src/1"_s), path(u"src/2"_s), path(u"src/3"_s), path(u"src/4"_s), path(u"src/5"_s)},
        path(u"dst2"_s), Operation::copy, plan(Resolution::fail), token, reports.callback());
    EXPECT_EQ(partly.succeededURLs, (QStringList{path(u"dst2/1"_s), path(u"dst2/2"_s), path(u"dst2/5"_s)}));
    ASSERT_EQ(partly.failures.size(), 2);
    EXPECT_EQ(partly.failures.at(0).sourceURL, path(u"src/3"_s));
    EXPECT_EQ(partly.failures.at(1).sourceURL, path(u"src/4"_s));
    for (const FileOperationItemFailure& failure : partly.failures)
        EXPECT_FALSE(failure.message.contains(u"sorvandel"_s)) << failure.message.toStdString();
    EXPECT_EQ(QDir(path(u"dst2"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{u"1"_s, u"2"_s, u"5"_s}));
}

TEST_F(ExecutorTest, NamesACopyOfTheBatchIsAboutToTakeCountAsTaken) {
    home.write(u"a/x.txt"_s, "a");
    home.write(u"b/x.txt"_s, "b");
    home.write(u"c/x.txt"_s, "c");
    home.create({u"keep/"_s, u"fail/"_s, u"old/"_s});
    home.write(u"old/x.txt"_s, "old");
    executor.placementBatch.age = std::chrono::hours(1);
    struct Case {
        QString destination;
        Resolution resolution;
        QStringList succeeded;
        qsizetype failures;
    };
    const Case cases[] = {
        {u"keep"_s, Resolution::keepBoth, {u"x.txt"_s, u"xのコピー.txt"_s, u"xのコピー 2.txt"_s}, 0},
        {u"fail"_s, Resolution::fail, {u"x.txt"_s}, 2},
        {u"old"_s, Resolution::keepBoth, {u"xのコピー.txt"_s, u"xのコピー 2.txt"_s, u"xのコピー 3.txt"_s}, 0},
    };
    for (const Case& c : cases) {
        const auto result = transfer({u"a/x.txt"_s, u"b/x.txt"_s, u"c/x.txt"_s}, c.destination,
                                     Operation::copy, plan(c.resolution));
        QStringList succeeded;
        for (const QString& url : result.succeededURLs)
            succeeded.append(PathCodec::fileName(url));
        EXPECT_EQ(succeeded, c.succeeded) << c.destination.toStdString();
        EXPECT_EQ(result.failures.size(), c.failures) << c.destination.toStdString();
        EXPECT_TRUE(workFiles(path(c.destination)).isEmpty());
    }
    EXPECT_EQ(home.read(u"keep/xのコピー 2.txt"_s), "c");
    EXPECT_EQ(home.read(u"old/x.txt"_s), "old");
}

TEST_F(ExecutorTest, APauseFirstPutsTheWaitingCopiesIntoPlace) {
    home.write(u"src/1"_s, "1");
    home.write(u"src/2"_s, "2");
    home.create({u"dst/"_s});
    executor.placementBatch.age = std::chrono::hours(1);
    reports.also = [&](const FileOperationExecutionProgress& report) {
        if (report.completedItems == 1 && report.currentItemName == u"1"_s)
            token->pause();
    };
    auto running = QtConcurrent::run([&] {
        return transfer({u"src/1"_s, u"src/2"_s}, u"dst"_s, Operation::copy);
    });
    ASSERT_TRUE(test::waitUntilWithoutEventLoop([&] { return home.exists(u"dst/1"_s); }));
    EXPECT_TRUE(token->isPaused());
    EXPECT_FALSE(running.isFinished());
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
    EXPECT_FALSE(home.exists(u"dst/2"_s));
    token->resume();
    EXPECT_EQ(running.result().succeededURLs, (QStringList{path(u"dst/1"_s), path(u"dst/2"_s)}));
}

TEST_F(ExecutorTest, SpecialFilesFailAsItemsWithoutBlocking) {
    home.create({u"src/"_s, u"dst/"_s});
    home.write(u"src/after.txt"_s, "after");
    ASSERT_EQ(::mkfifo(PathCodec::encode(path(u"src/pipe"_s)).constData(), 0600), 0);
    const auto result = transfer({u"src/pipe"_s, u"src/after.txt"_s}, u"dst"_s, Operation::copy);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures.at(0).sourceURL, path(u"src/pipe"_s));
    EXPECT_FALSE(result.failures.at(0).message.isEmpty());
    EXPECT_EQ(result.succeededURLs, QStringList{path(u"dst/after.txt"_s)});
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
}

TEST_F(ExecutorTest, ASpecialFileInsideAFolderFailsAloneAndTheRestOfTheFolderGoesOn) {
    home.write(u"src/dir/a.txt"_s, "a");
    home.write(u"src/dir/sub/b.txt"_s, "b");
    home.create({u"copied/"_s, u"moved/"_s});
    ASSERT_EQ(::mkfifo(PathCodec::encode(path(u"src/dir/sub/pipe"_s)).constData(), 0600), 0);
    const auto copied = transfer({u"src/dir"_s}, u"copied"_s, Operation::copy);
    EXPECT_EQ(copied.succeededURLs, QStringList{path(u"copied/dir"_s)});
    ASSERT_EQ(copied.failures.size(), 1);
    EXPECT_EQ(copied.failures.at(0).sourceURL, path(u"src/dir/sub/pipe"_s));
    EXPECT_EQ(
        copied.failures.at(0).message,
        u"コピーに失敗しました: pipe（FIFO、ソケット、デバイスなどの特殊なファイルはコピーできません）"_s);
    EXPECT_EQ(home.read(u"copied/dir/sub/b.txt"_s), "b");
    EXPECT_FALSE(home.exists(u"copied/dir/sub/pipe"_s));

    // Across volumes the folder moves without it, and it stays where it was: the move is complete, with
    // a note naming what stayed.
    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    const auto moved = transfer({u"src/dir"_s}, u"moved"_s, Operation::move);
    EXPECT_EQ(moved.succeededURLs, QStringList{path(u"moved/dir"_s)});
    EXPECT_TRUE(moved.failures.isEmpty());
    ASSERT_EQ(moved.notes.size(), 1);
    EXPECT_TRUE(moved.notes.first().contains(u"元の場所に残しました: sub/pipe"_s))
        << moved.notes.first().toStdString();
    EXPECT_EQ(home.read(u"moved/dir/a.txt"_s), "a");
    EXPECT_EQ(home.read(u"moved/dir/sub/b.txt"_s), "b");
    struct stat pipe {};
    ASSERT_EQ(::lstat(PathCodec::encode(path(u"src/dir/sub/pipe"_s)).constData(), &pipe), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
    EXPECT_FALSE(home.exists(u"src/dir/a.txt"_s));
    EXPECT_FALSE(home.exists(u"src/dir/sub/b.txt"_s));
}

TEST_F(ExecutorTest, TrashingReportsEachItemAndStopsWhenCancelled) {
    home.create({u"a"_s, u"b"_s, u"c"_s});
    QStringList trashed;
    executor.service.trashHandler = [&](const QString& item) -> Result<QString> {
        if (item == path(u"b"_s))
            return fail(AppError::fromErrno(EACCES, FileAccess::Writing, item));
        trashed.append(item);
        return path(u"trash/"_s) + PathCodec::fileName(item);
    };
    const auto result = executor.trash({path(u"a"_s), path(u"b"_s), path(u"c"_s)}, token, reports.callback());
    EXPECT_EQ(result.succeededURLs, (QStringList{path(u"a"_s), path(u"c"_s)}));
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures.at(0).sourceURL, path(u"b"_s));
    EXPECT_TRUE(result.skippedURLs.isEmpty());
    EXPECT_FALSE(result.wasCancelled);
    EXPECT_EQ(reports.all.last().completedItems, 3);

    reports.also = [&](const FileOperationExecutionProgress& report) {
        if (report.completedItems == 2)
            token->cancel();
    };
    trashed.clear();
    home.create({u"b2"_s});
    const auto cancelled =
        executor.trash({path(u"a2"_s), path(u"b2"_s), path(u"c"_s)}, token, reports.callback());
    EXPECT_EQ(cancelled.skippedURLs, QStringList{path(u"c"_s)});
    EXPECT_TRUE(cancelled.wasCancelled);
    EXPECT_EQ(trashed, QStringList{path(u"b2"_s)});
}

TEST_F(ExecutorTest, TrashingRealItemsMovesThemIntoTheHomeTrash) {
    home.write(u"docs/report.txt"_s, "report");
    home.create({u"docs/folder/inner"_s});
    executor = ManagedFileOperationExecutor();
    const auto result =
        executor.trash({path(u"docs/report.txt"_s), path(u"docs/folder"_s)}, token, reports.callback());
    EXPECT_TRUE(result.failures.isEmpty())
        << (result.failures.isEmpty() ? "" : result.failures.at(0).message.toStdString());
    ASSERT_EQ(result.successfulTransfers.size(), 2);
    EXPECT_FALSE(home.exists(u"docs/report.txt"_s));
    const QString trashed = result.successfulTransfers.at(0).destinationURL;
    EXPECT_TRUE(trashed.startsWith(path(u".local/share/Trash/files/"_s))) << trashed.toStdString();
    // The record names the original place, so other trash tools can put the item back.
    const QByteArray info =
        home.read(u".local/share/Trash/info/"_s + PathCodec::fileName(trashed) + u".trashinfo"_s);
    EXPECT_TRUE(info.contains("\nPath=" + PathCodec::encode(path(u"docs/report.txt"_s)) + "\n"))
        << info.toStdString();
    EXPECT_TRUE(QFileInfo::exists(result.successfulTransfers.at(1).destinationURL + u"/inner"_s));
}

// Every work name derived from a user's name (partial copy, backup, journal and its temporary, the trash
// record) must itself be a legal name, however long the user's name is.
TEST_F(ExecutorTest, NamesOfTheLongestLengthSurviveCopyReplaceMoveAndTrash) {
    home.create({u"src/"_s, u"dst/"_s, u"far/"_s});
    for (const QString& name : longNames()) {
        SCOPED_TRACE(PathCodec::encode(name).toHex().toStdString());
        ASSERT_EQ(PathCodec::encode(name).size(), 255);
        writeExact(path(u"src"_s) + u'/' + name, "new");
        const auto copied = transfer({u"src/"_s + name}, u"dst"_s, Operation::copy);
        EXPECT_TRUE(copied.failures.isEmpty()) << copied.failures.value(0).message.toStdString();
        EXPECT_EQ(readExact(path(u"dst"_s) + u'/' + name), "new");

        writeExact(path(u"src"_s) + u'/' + name, "newer");
        const auto replaced =
            transfer({u"src/"_s + name}, u"dst"_s, Operation::copy, plan(Resolution::replace));
        EXPECT_TRUE(replaced.failures.isEmpty()) << replaced.failures.value(0).message.toStdString();
        EXPECT_EQ(readExact(path(u"dst"_s) + u'/' + name), "newer");

        // Across volumes a move copies under a partial name first.
        executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
        const auto moved = transfer({u"src/"_s + name}, u"far"_s, Operation::move);
        executor = ManagedFileOperationExecutor();
        EXPECT_TRUE(moved.failures.isEmpty()) << moved.failures.value(0).message.toStdString();
        EXPECT_EQ(readExact(path(u"far"_s) + u'/' + name), "newer");
        EXPECT_FALSE(OperationPaths::existsNoFollow(path(u"src"_s) + u'/' + name));

        const auto trashed = executor.trash({path(u"far"_s) + u'/' + name}, token, reports.callback());
        ASSERT_EQ(trashed.successfulTransfers.size(), 1) << trashed.failures.value(0).message.toStdString();
        const QString inTrash = trashed.successfulTransfers.at(0).destinationURL;
        EXPECT_EQ(readExact(inTrash), "newer");
        const QByteArray record = readExact(path(u".local/share/Trash/info"_s) + u'/' +
                                            PathCodec::fileName(inTrash) + u".trashinfo"_s);
        EXPECT_TRUE(record.contains(
            "\nPath=" + PathCodec::percentEncodePath(PathCodec::encode(path(u"far"_s) + u'/' + name)) + "\n"))
            << record.toStdString();
    }
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
    EXPECT_TRUE(workFiles(path(u"far"_s)).isEmpty());
}

// A name that cannot be made (the numbered copy of a 255-byte name) fails as a name too long, not as a
// temporary file that could not be created.
TEST_F(ExecutorTest, CopiesOfTheLongestNamesKeepBothAndDuplicateUnderAShortenedName) {
    home.create({u"src/"_s, u"dst/"_s});
    QList<QString> names = longNames();
    names.append(QString(251, u'b') + u".txt"_s);
    for (const QString& name : std::as_const(names)) {
        SCOPED_TRACE(PathCodec::encode(name).toHex().toStdString());
        writeExact(path(u"src"_s) + u'/' + name, "new");
        writeExact(path(u"dst"_s) + u'/' + name, "old");
        const QString extension = name.endsWith(u".txt"_s) ? u".txt"_s : QString();
        const QString base = name.left(name.size() - extension.size());
        const auto fitting = [&](const QString& suffix) {
            const qsizetype room = 255 - PathCodec::encode(suffix + extension).size();
            QString cut = base;
            while (PathCodec::encode(cut).size() > room)
                cut.chop(1);
            return cut + suffix + extension;
        };
        // Both kept: the copy's name ends in the copy suffix and fits, the base cut as needed.
        const auto kept = transfer({u"src/"_s + name}, u"dst"_s, Operation::copy, plan(Resolution::keepBoth));
        ASSERT_TRUE(kept.failures.isEmpty()) << kept.failures.value(0).message.toStdString();
        EXPECT_EQ(readExact(path(u"dst"_s) + u'/' + fitting(u"のコピー"_s)), "new");
        // A duplicate in its own folder, the first copy's name taken by now.
        const auto duplicated = transfer({u"dst/"_s + name}, u"dst"_s, Operation::copy);
        ASSERT_TRUE(duplicated.failures.isEmpty()) << duplicated.failures.value(0).message.toStdString();
        EXPECT_EQ(readExact(path(u"dst"_s) + u'/' + fitting(u"のコピー 2"_s)), "old");
    }
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty());
}

TEST_F(ExecutorTest, ANameTooLongIsReportedAsSuch) {
    const QString name = QString(251, u'a') + u".txt"_s;
    writeExact(path({}) + u"/"_s + name, "x");
    home.create({u"dst/"_s});
    // A file system with shorter names than ours refuses the name as the copy goes into place.
    const auto realMove = executor.calls.moveItem;
    executor.calls.moveItem = [&](const QString& from, const QString& to) -> Result<void> {
        if (PathCodec::fileName(to) == name)
            return fail(AppError::fromErrno(ENAMETOOLONG, FileAccess::Writing, from));
        return realMove(from, to);
    };
    const auto copied = transfer({name}, u"dst"_s, Operation::copy);
    ASSERT_EQ(copied.failures.size(), 1);
    EXPECT_FALSE(copied.failures.at(0).message.contains(u".sorvandel-"_s))
        << copied.failures.at(0).message.toStdString();
    EXPECT_TRUE(copied.failures.at(0).message.contains(u"が長すぎます"_s))
        << copied.failures.at(0).message.toStdString();
}

// An item moved out of the trash takes its record (.trashinfo) along, so that other trash tools no longer
// list it: the record goes only once the item has moved, whether by a rename or by a copy across volumes
// (a failed move keeps both), and an undo puts the item back into the trash with its record as it was.
TEST_F(ExecutorTest, AMoveOutOfTheTrashTakesItsRecordAndUndoPutsBothBack) {
    for (const bool acrossVolumes : {false, true}) {
        SCOPED_TRACE(acrossVolumes ? "across volumes" : "one volume");
        home.write(u"docs/report.txt"_s, "report");
        QDir().mkpath(path(u"out"_s));
        const Result<QString> trashed = Trash::trashItem(path(u"docs/report.txt"_s));
        ASSERT_TRUE(trashed.has_value()) << trashed.error().description.toStdString();
        const QString record = Trash::infoPathOf(*trashed);
        const QByteArray recordBytes = home.read(record.mid(home.root().size() + 1));
        ASSERT_TRUE(recordBytes.startsWith("[Trash Info]\n"));
        executor = ManagedFileOperationExecutor();
        const auto realMove = executor.calls.moveItem;
        if (acrossVolumes)
            executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };

        // A move that fails keeps the item and its record in the trash.
        executor.calls.moveItem = [&](const QString& from, const QString& to) -> Result<void> {
            if (PathCodec::parent(to) == path(u"out"_s))
                return fail(AppError::fromErrno(EIO, FileAccess::Writing, to));
            return realMove(from, to);
        };
        const FileOperationBatchResult failed =
            executor.transfer({*trashed}, path(u"out"_s), Operation::move, plan(Resolution::fail), token, {});
        ASSERT_EQ(failed.failures.size(), 1);
        EXPECT_TRUE(QFile::exists(*trashed));
        EXPECT_TRUE(QFile::exists(record));
        EXPECT_TRUE(failed.trashRecords.isEmpty());

        executor.calls.moveItem = realMove;
        const FileOperationBatchResult moved =
            executor.transfer({*trashed}, path(u"out"_s), Operation::move, plan(Resolution::fail), token, {});
        ASSERT_EQ(moved.succeededURLs, QList<QString>{path(u"out/report.txt"_s)});
        EXPECT_EQ(home.read(u"out/report.txt"_s), "report");
        EXPECT_FALSE(QFile::exists(*trashed));
        EXPECT_FALSE(QFile::exists(record));
        EXPECT_EQ(moved.trashRecords, (QHash<QString, QByteArray>{{*trashed, recordBytes}}));

        FileOperationHistory history;
        ASSERT_TRUE(
            history
                .record(FileOperationHistory::Operation::move(moved.successfulTransfers, moved.trashRecords))
                .has_value());
        ASSERT_TRUE(
            QCoro::waitFor(history.performAsynchronously(FileOperationHistory::Direction::undo)).has_value());
        EXPECT_TRUE(QFile::exists(*trashed));
        EXPECT_FALSE(QFile::exists(path(u"out/report.txt"_s)));
        EXPECT_EQ(home.read(record.mid(home.root().size() + 1)), recordBytes);

        ASSERT_TRUE(
            QCoro::waitFor(history.performAsynchronously(FileOperationHistory::Direction::redo)).has_value());
        EXPECT_TRUE(QFile::exists(path(u"out/report.txt"_s)));
        EXPECT_FALSE(QFile::exists(*trashed));
        EXPECT_FALSE(QFile::exists(record));
        QDir(path(u"out"_s)).removeRecursively();
    }
}

TEST_F(ExecutorTest, ACopyWhoseCommentTheDestinationCannotHoldCompletesWithANote) {
    home.write(u"src/notes.txt"_s, "the data");
    home.create({u"dst/"_s});
    if (::setxattr(path(u"src/notes.txt"_s).toUtf8().constData(), "user.xdg.comment", "long", 4, 0) != 0)
        GTEST_SKIP() << "this file system refuses user attributes";
    // ext4 refuses an attribute larger than the room it gives attributes with ENOSPC.
    executor.copyEngine.calls.setXattr = [](int, const char*, const void*, size_t) {
        errno = ENOSPC;
        return -1;
    };
    const auto result = transfer({u"src/notes.txt"_s}, u"dst"_s, Operation::copy);
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(result.succeededURLs, QStringList{path(u"dst/notes.txt"_s)});
    EXPECT_EQ(home.read(u"dst/notes.txt"_s), "the data");
    ASSERT_EQ(result.notes.size(), 1);
    EXPECT_TRUE(result.notes.first().contains(u"コメント"_s)) << result.notes.first().toStdString();
    EXPECT_FALSE(result.notes.first().contains(u"空き領域"_s));
}

// A volume whose mount fixes every mode (exFAT with umask=000, NTFS through ntfs-3g): every item shows 0777
// and no mode change takes. The removal folders cannot be closed to others there; a replace, a
// move and a recoverable deletion work all the same and leave nothing behind.
TEST_F(ExecutorTest, AReplaceAMoveAndARecoverableDeletionWorkWhereTheMountFixesEveryMode) {
    const FileSystemCalls::SystemCalls saved = FileSystemCalls::systemCalls();
    const auto restore = qScopeGuard([&saved] { FileSystemCalls::systemCalls() = saved; });
    FileSystemCalls::systemCalls().statDescriptor = [](int fd, struct stat* status) {
        const int result = ::fstat(fd, status);
        status->st_mode |= 0777;
        return result;
    };
    FileSystemCalls::systemCalls().changeMode = [](int, mode_t) { return 0; };

    home.write(u"src/Proj/a.txt"_s, "new a");
    home.write(u"src/Proj/sub/b.txt"_s, "new b");
    home.write(u"dst/Proj/old.txt"_s, "old");
    const auto replaced = transfer({u"src/Proj"_s}, u"dst"_s, Operation::copy, plan(Resolution::replace));
    EXPECT_TRUE(replaced.failures.isEmpty()) << replaced.failures.value(0).message.toStdString();
    EXPECT_EQ(home.read(u"dst/Proj/sub/b.txt"_s), "new b");
    EXPECT_FALSE(home.exists(u"dst/Proj/old.txt"_s));
    EXPECT_TRUE(workFiles(path(u"dst"_s)).isEmpty()) << workFiles(path(u"dst"_s)).join(u", "_s).toStdString();

    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    home.create({u"moved/"_s});
    const auto moved = transfer({u"src/Proj"_s}, u"moved"_s, Operation::move);
    EXPECT_TRUE(moved.failures.isEmpty()) << moved.failures.value(0).message.toStdString();
    EXPECT_EQ(home.read(u"moved/Proj/a.txt"_s), "new a");
    EXPECT_FALSE(home.exists(u"src/Proj"_s));
    EXPECT_TRUE(workFiles(path(u"src"_s)).isEmpty()) << workFiles(path(u"src"_s)).join(u", "_s).toStdString();

    const Result<QString> stored = FileOperationService::moveToRecoveryStorage(path(u"moved/Proj"_s));
    ASSERT_TRUE(stored) << stored.error().description.toStdString();
    EXPECT_FALSE(home.exists(u"moved/Proj"_s));
    EXPECT_TRUE(workFiles(path(u"moved"_s)).isEmpty())
        << workFiles(path(u"moved"_s)).join(u", "_s).toStdString();
}

namespace {

// How one of the program's copies is made into `dst` from `src/A` (a folder open to all) and put in place
// under `dst/A`; returns every note and failure it reported, as one text.
struct CopyRoad {
    const char* label;
    std::function<QString()> run;
};

// Gives `folder` a default access list that grants user 65534 full access to everything made in it (the
// kernel's binary form of system.posix_acl_default); false where the file system keeps none.
bool setDefaultAccessListForAnotherUser(const QString& folder) {
    struct Entry {
        quint16 tag;
        quint16 permissions;
        quint32 id;
    };
    constexpr quint32 version = 2;
    constexpr quint32 undefinedId = 0xFFFFFFFF;
    const Entry entries[] = {{0x01, 7, undefinedId},  // the owner
                             {0x02, 7, 65534},        // another user
                             {0x04, 0, undefinedId},  // the group
                             {0x10, 7, undefinedId},  // the mask
                             {0x20, 0, undefinedId}}; // others
    QByteArray value(reinterpret_cast<const char*>(&version), sizeof version);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return ::setxattr(folder.toUtf8().constData(), "system.posix_acl_default", value.constData(),
                      size_t(value.size()), 0) == 0;
}

QString reportText(const FileOperationBatchResult& result) {
    QStringList texts = result.notes;
    for (const auto& failure : result.failures)
        texts.append(failure.message);
    return texts.join(u'\n');
}

} // namespace

// A copy is a work item until it stands under its final name: owner-only until then, so nobody else can
// put anything into it, and when it is taken back (its final name was taken, a replace rolled back) only
// the entries it made go. Another user who moves the user's folder into it and takes its final name loses
// the user nothing: the folder comes out whole, under its own name or a free one beside it, and a note says
// where. Each road of the program that makes a copy beside the user's items is taken.
TEST_F(ExecutorTest, ATakenBackCopyLosesNothingMovedIntoItAndIsOwnerOnlyUntilPlaced) {
    const CopyRoad roads[] = {
        {"a copy", [this] { return reportText(transfer({u"src/A"_s}, u"dst"_s, Operation::copy)); }},
        {"a move across volumes",
         [this] {
             executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
             return reportText(transfer({u"src/A"_s}, u"dst"_s, Operation::move));
         }},
        {"a replace",
         [this] {
             home.write(u"dst/A/old.txt"_s, "old");
             return reportText(transfer({u"src/A"_s}, u"dst"_s, Operation::copy, plan(Resolution::replace)));
         }},
        {"an undo's copy across volumes",
         [this] {
             const Result<void> copied =
                 FileOperationHistoryFileSystem::copyItem(path(u"src/A"_s), path(u"dst/A"_s));
             return copied ? QString() : copied.error().description;
         }},
    };
    const struct {
        const char* label;
        bool intrudes;   // at the rename into place, X is moved into the copy and the final name taken
        bool xNameTaken; // and something else takes X's own name too
        QString xEndsAt; // where X stands afterwards
        bool sharedByAccessList = false; // dst grants another user full access by a default access list
    } cases[] = {
        {"nobody intrudes", false, false, u"dst/X"_s},
        {"X moved in, its own name free", true, false, u"dst/X"_s},
        {"X moved in, its own name taken", true, true, u"dst/Xのコピー"_s},
        {"X moved in, the folder shared by a default access list", true, false, u"dst/X"_s, true},
    };
    for (const CopyRoad& road : roads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(road.label) + ", " + c.label);
            home.write(u"src/A/a.txt"_s, "new a");
            ASSERT_EQ(::chmod(path(u"src/A"_s).toUtf8().constData(), 0777), 0);
            home.write(u"dst/X/Photos/1.jpg"_s, "photo 1");
            home.write(u"dst/X/Photos/2.jpg"_s, "photo 2");
            if (c.sharedByAccessList && !setDefaultAccessListForAnotherUser(path(u"dst"_s))) {
                (void)removeTree(path(u"src"_s));
                (void)removeTree(path(u"dst"_s));
                continue; // this file system keeps no access lists
            }
            FileSystemCalls::SystemCalls& calls = FileSystemCalls::systemCalls();
            const FileSystemCalls::SystemCalls saved = calls;
            std::optional<mode_t> modeAtPlacing;
            calls.renameAt2 = [&](int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                                  unsigned flags) {
                const QString from = PathCodec::decode(oldpath);
                const QString to = PathCodec::decode(newpath);
                if (!modeAtPlacing && PathCodec::fileName(from).startsWith(u".sorvandel-partial-"_s) &&
                    to == path(u"dst/A"_s)) {
                    struct stat partial {};
                    EXPECT_EQ(::lstat(oldpath, &partial), 0);
                    modeAtPlacing = partial.st_mode & 07777;
                    if (c.intrudes) {
                        EXPECT_EQ(::rename(path(u"dst/X"_s).toUtf8().constData(),
                                           (from + u"/X"_s).toUtf8().constData()),
                                  0);
                        EXPECT_EQ(::mkdir(newpath, 0755), 0);
                        if (c.xNameTaken) {
                            EXPECT_EQ(::mkdir(path(u"dst/X"_s).toUtf8().constData(), 0755), 0);
                        }
                    }
                }
                return saved.renameAt2(olddirfd, oldpath, newdirfd, newpath, flags);
            };
            const QString text = road.run();
            calls = saved;
            executor = ManagedFileOperationExecutor();

            ASSERT_TRUE(modeAtPlacing);
            EXPECT_EQ(*modeAtPlacing & 077, 0u) << std::oct << *modeAtPlacing;
            EXPECT_EQ(home.read(c.xEndsAt + u"/Photos/1.jpg"_s), "photo 1");
            EXPECT_EQ(home.read(c.xEndsAt + u"/Photos/2.jpg"_s), "photo 2");
            if (c.intrudes) {
                EXPECT_TRUE(text.contains(path(c.xEndsAt))) << text.toStdString();
            } else {
                const std::optional<struct stat> placed = OperationPaths::lstatOf(path(u"dst/A"_s));
                EXPECT_TRUE(placed && (placed->st_mode & 07777) == 0777u);
                EXPECT_EQ(home.read(u"dst/A/a.txt"_s), "new a");
            }
            for (const QString& name : workFiles(path(u"dst"_s)))
                EXPECT_FALSE(name.contains(u"partial"_s) || name.contains(u"removal"_s))
                    << name.toStdString();
            (void)removeTree(path(u"src"_s));
            (void)removeTree(path(u"dst"_s));
        }
    }
}

// A replace removes its old item only as far as the old item went when it was set aside: anything moved
// into the backup afterwards (another user may write the user's 0777 folder) comes out whole, beside the
// replaced item under its own name or a free one, and a note names where. Every other entry of the old
// item goes, and no work item is left.
TEST_F(ExecutorTest, AReplaceRemovesOnlyWhatTheOldItemHeldAsItWasSetAside) {
    const struct {
        const char* label;
        bool folder;       // the replaced item is a folder (else a file)
        QString movedInto; // where inside the backup X is moved right after the rename aside ("" none)
        bool xNameTaken;   // and something else takes X's own name beside it
        QString xEndsAt;   // where X stands afterwards
    } cases[] = {
        {"a file replaced", false, {}, false, u"dst/X"_s},
        {"a folder replaced, nothing moved in", true, {}, false, u"dst/X"_s},
        {"a folder replaced, X moved in", true, u"/X"_s, false, u"dst/X"_s},
        {"a folder replaced, X moved into a folder inside", true, u"/sub/X"_s, false, u"dst/X"_s},
        {"a folder replaced, X moved in, its own name taken", true, u"/X"_s, true, u"dst/Xのコピー"_s},
    };
    for (const Operation operation : {Operation::copy, Operation::move}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(operation == Operation::copy ? "copy, " : "move, ") + c.label);
            if (c.folder) {
                home.write(u"src/Project/new.txt"_s, "new");
                home.write(u"dst/Project/old.txt"_s, "old");
                home.write(u"dst/Project/sub/older.txt"_s, "older");
                ASSERT_EQ(::chmod(path(u"dst/Project"_s).toUtf8().constData(), 0777), 0);
            } else {
                home.write(u"src/Project"_s, "new");
                home.write(u"dst/Project"_s, "old");
            }
            home.write(u"dst/X/Photos/1.jpg"_s, "photo 1");
            home.write(u"dst/X/Photos/2.jpg"_s, "photo 2");
            const auto move = executor.calls.moveItem;
            executor.calls.moveItem = [&](const QString& from, const QString& to) -> Result<void> {
                const Result<void> moved = move(from, to);
                if (moved && from == path(u"dst/Project"_s) &&
                    PathCodec::fileName(to).contains(u".sorvandel-replacement-"_s) &&
                    !c.movedInto.isEmpty()) {
                    EXPECT_EQ(::rename(path(u"dst/X"_s).toUtf8().constData(),
                                       (to + c.movedInto).toUtf8().constData()),
                              0);
                    if (c.xNameTaken) {
                        EXPECT_EQ(::mkdir(path(u"dst/X"_s).toUtf8().constData(), 0755), 0);
                    }
                }
                return moved;
            };
            const auto result = transfer({u"src/Project"_s}, u"dst"_s, operation, plan(Resolution::replace));
            executor = ManagedFileOperationExecutor();

            EXPECT_TRUE(result.failures.isEmpty()) << reportText(result).toStdString();
            EXPECT_EQ(home.read(c.folder ? u"dst/Project/new.txt"_s : u"dst/Project"_s), "new");
            EXPECT_FALSE(home.exists(u"dst/Project/old.txt"_s));
            EXPECT_EQ(home.read(c.xEndsAt + u"/Photos/1.jpg"_s), "photo 1");
            EXPECT_EQ(home.read(c.xEndsAt + u"/Photos/2.jpg"_s), "photo 2");
            if (c.movedInto.isEmpty()) {
                EXPECT_TRUE(result.notes.isEmpty()) << reportText(result).toStdString();
            } else {
                EXPECT_TRUE(reportText(result).contains(path(c.xEndsAt))) << reportText(result).toStdString();
            }
            EXPECT_EQ(workFiles(path(u"dst"_s)), QStringList());
            (void)removeTree(path(u"src"_s));
            (void)removeTree(path(u"dst"_s));
        }
    }
}

// The user chose the old item as it stood when they confirmed the replace. What reaches it while the new
// item is still being copied (another user may write a folder inside it) was not chosen: it comes out
// whole beside the replaced item, and a note names where; what the old item held before goes.
TEST_F(ExecutorTest, WhatReachesTheOldItemWhileTheNewOneIsCopiedIsKept) {
    const struct {
        const char* label;
        QString movedInto; // where inside the old item X is moved during the copy
    } cases[] = {
        {"X moved into the old folder", u"/X"_s},
        {"X moved into a folder inside it", u"/sub/X"_s},
    };
    for (const Operation operation : {Operation::copy, Operation::move}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(operation == Operation::copy ? "copy, " : "move, ") + c.label);
            home.write(u"src/Project/new.txt"_s, "new");
            home.write(u"dst/Project/old.txt"_s, "old");
            home.write(u"dst/Project/sub/older.txt"_s, "older");
            home.write(u"dst/X/Photos/1.jpg"_s, "photo 1");
            home.write(u"dst/X/Photos/2.jpg"_s, "photo 2");
            // The copy reports its bytes while the new item stands under its partial name, before it is
            // placed: X goes into the old item then.
            bool movedIn = false;
            reports.also = [&](const FileOperationExecutionProgress&) {
                const QStringList work = workFiles(path(u"dst"_s));
                const bool copying = std::ranges::any_of(
                    work, [](const QString& name) { return name.startsWith(u".sorvandel-partial-"_s); });
                if (movedIn || !copying)
                    return;
                movedIn = true;
                EXPECT_EQ(::rename(path(u"dst/X"_s).toUtf8().constData(),
                                   path(u"dst/Project"_s + c.movedInto).toUtf8().constData()),
                          0);
            };
            const auto result = transfer({u"src/Project"_s}, u"dst"_s, operation, plan(Resolution::replace));
            reports.also = {};

            EXPECT_TRUE(movedIn);
            EXPECT_TRUE(result.failures.isEmpty()) << reportText(result).toStdString();
            EXPECT_EQ(home.read(u"dst/Project/new.txt"_s), "new");
            EXPECT_FALSE(home.exists(u"dst/Project/old.txt"_s));
            EXPECT_FALSE(home.exists(u"dst/Project/sub"_s));
            EXPECT_EQ(home.read(u"dst/X/Photos/1.jpg"_s), "photo 1");
            EXPECT_EQ(home.read(u"dst/X/Photos/2.jpg"_s), "photo 2");
            EXPECT_TRUE(reportText(result).contains(path(u"dst/X"_s))) << reportText(result).toStdString();
            EXPECT_EQ(workFiles(path(u"dst"_s)), QStringList());
            (void)removeTree(path(u"src"_s));
            (void)removeTree(path(u"dst"_s));
        }
    }
}

// What a move across volumes keeps of its source (a file saved into it while it was copied) goes back under
// the source's name; where that name was taken meanwhile, it goes beside it under a free name the user
// sees, never stays hidden, and the note names that place.
TEST_F(ExecutorTest, KeptEntriesOfAMovedSourceWhoseNameWasTakenStandVisibleWhereTheNoteSays) {
    home.write(u"src/proj/inner/notes.txt"_s, "before");
    home.write(u"src/proj/a.txt"_s, "a");
    home.create({u"dst/"_s});
    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    const auto realMove = executor.calls.moveItem;
    executor.calls.moveItem = [&](const QString& from, const QString& to) -> Result<void> {
        if (to == path(u"dst/proj"_s))
            home.write(u"src/proj/inner/notes.txt"_s, "after the save");
        const Result<void> moved = realMove(from, to);
        // Once the source is hidden, another item takes its name.
        if (moved && from == path(u"src/proj"_s))
            home.write(u"src/proj/other.txt"_s, "someone else's");
        return moved;
    };
    const auto result = transfer({u"src/proj"_s}, u"dst"_s, Operation::move);
    EXPECT_EQ(result.succeededURLs, QStringList{path(u"dst/proj"_s)});
    EXPECT_EQ(home.read(u"dst/proj/inner/notes.txt"_s), "before");
    EXPECT_EQ(home.read(u"src/proj/other.txt"_s), "someone else's");
    EXPECT_EQ(home.read(u"src/projのコピー/inner/notes.txt"_s), "after the save");
    EXPECT_FALSE(home.exists(u"src/projのコピー/a.txt"_s));
    ASSERT_EQ(result.notes.size(), 1);
    EXPECT_TRUE(result.notes.first().contains(path(u"src/projのコピー"_s)))
        << result.notes.first().toStdString();
    EXPECT_TRUE(workFiles(path(u"src"_s)).isEmpty()) << workFiles(path(u"src"_s)).join(u", "_s).toStdString();
}
