#include "operations/FileOperationService.h"
#include "FailingRemoval.h"
#include "TmpfsMount.h"
#include "operations/FileOperationServiceError.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/Trash.h"
#include "support/TempTree.h"
#include "support/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

QStringList names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(FileOperationService, CreatesUnderTheFirstFreeName) {
    TempTree tree({u"新規フォルダ/"_s, u"新規フォルダ 2/"_s, u"新規ファイル.txt"_s, u"memo"_s, u".env"_s});
    const FileOperationService service;
    EXPECT_EQ(service.createFolder(tree.root(), u"新規フォルダ"_s), tree.path(u"新規フォルダ 3"_s));
    struct Case {
        QString preferred, created;
    };
    const Case cases[] = {
        {u"新規ファイル.txt"_s, u"新規ファイル 2.txt"_s},
        {u"memo"_s, u"memo 2"_s},
        {u".env"_s, u".env 2"_s},
        {u"fresh.md"_s, u"fresh.md"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(service.createFile(u"file://"_s + tree.root(), c.preferred), tree.path(c.created));
    EXPECT_TRUE(QFileInfo(tree.path(u"新規ファイル 2.txt"_s)).isFile());
}

// A folder made on a read-only volume fails with that reason, not as a missing permission.
TEST(FileOperationService, ANewFolderOnAReadOnlyVolumeSaysTheVolumeIsReadOnly) {
    TempTree tree;
    auto& makeDirectory = FileOperationService::makeDirectoryCall();
    const auto real = makeDirectory;
    makeDirectory = [](const QByteArray&) { return EROFS; };
    const Result<QString> made = FileOperationService().createFolder(tree.root(), u"新規フォルダ"_s);
    makeDirectory = real;
    ASSERT_FALSE(made);
    EXPECT_EQ(
        made.error().description,
        u"フォルダの作成に失敗しました: 新規フォルダ（“新規フォルダ”の場所は読み出し専用のボリュームです。）"_s);
    EXPECT_TRUE(names(tree.root()).isEmpty());
}

TEST(FileOperationService, RefusesBadInputBeforeTouchingAnything) {
    TempTree tree({u"file.txt"_s});
    const FileOperationService service;
    const QString nul = u"a"_s + QChar(u'\0') + u"b"_s;
    for (const QString& name : {u""_s, u"."_s, u".."_s, u"a/b"_s, nul}) {
        const Result<QString> result = service.createFolder(tree.root(), name);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().description, name.isEmpty() ? u"名前を空にすることはできません。"_s
                                                             : u"使用できない名前です: "_s + name);
    }
    for (const QString& parent : {tree.path(u"file.txt"_s), tree.path(u"missing"_s)}) {
        const Result<QString> result = service.createFile(parent, u"x"_s);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().description, u"移動先のフォルダを開けません: "_s + parent);
    }
    const Result<QList<FileOperationConflict>> scan =
        service.conflicts({tree.path(u"file.txt"_s), u"https://example.com/a"_s}, tree.root());
    ASSERT_FALSE(scan);
    EXPECT_EQ(scan.error().description, u"ローカルファイル以外は操作できません: https://example.com/a"_s);
    EXPECT_EQ(names(tree.root()), QStringList{u"file.txt"_s});
}

// A name that the program's own work items carry would hide the item at the next listing, or have it removed
// as a copy whose writer is gone: it is refused for a new item and for a rename.
TEST(FileOperationService, RefusesTheNamesOfTheProgramsWorkItems) {
    TempTree tree({u"thesis.odt"_s});
    tree.write(u"thesis.odt"_s, "thesis");
    const FileOperationService service;
    for (const QString& name : {u".sorvandel-partial-1-thesis.odt"_s, u".sorvandel-rename-plan-x.json"_s,
                                u".sorvandel-anything"_s}) {
        const Result<QString> renamed = service.renameItem(tree.path(u"thesis.odt"_s), name);
        ASSERT_FALSE(renamed);
        EXPECT_EQ(renamed.error().description, u"使用できない名前です: "_s + name);
        EXPECT_FALSE(service.createFolder(tree.root(), name));
        EXPECT_FALSE(service.createFile(tree.root(), name));
    }
    EXPECT_EQ(names(tree.root()), QStringList{u"thesis.odt"_s});
    EXPECT_EQ(tree.read(u"thesis.odt"_s), "thesis");
}

TEST(FileOperationService, RenamesWithoutReplacing) {
    TempTree tree({u"a.txt"_s, u"b.txt"_s});
    tree.write(u"a.txt"_s, "a");
    tree.write(u"b.txt"_s, "b");
    const FileOperationService service;
    EXPECT_EQ(service.renameItem(tree.path(u"a.txt"_s), u"a.txt"_s), tree.path(u"a.txt"_s));
    const Result<QString> onto = service.renameItem(tree.path(u"a.txt"_s), u"b.txt"_s);
    ASSERT_FALSE(onto);
    EXPECT_EQ(onto.error().description, u"同じ名前の項目がすでにあります: b.txt"_s);
    EXPECT_EQ(tree.read(u"a.txt"_s), "a");
    EXPECT_EQ(tree.read(u"b.txt"_s), "b");
    EXPECT_EQ(service.renameItem(tree.path(u"a.txt"_s), u"A.txt"_s), tree.path(u"A.txt"_s));
    EXPECT_EQ(tree.read(u"A.txt"_s), "a");
    const Result<QString> missing = service.renameItem(tree.path(u"gone"_s), u"x"_s);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description, u"項目が見つかりません: "_s + tree.path(u"gone"_s));
}

// Two hard links of one file share an identity, like the two spellings of one name on a volume that
// ignores case; but they are two entries, and rename(2) between them silently does nothing.
TEST(FileOperationService, CaseOnlyRenameOntoAnotherHardLinkIsAConflict) {
    TempTree tree({u"Report.txt"_s});
    tree.write(u"Report.txt"_s, "r");
    ASSERT_EQ(::link(PathCodec::encode(tree.path(u"Report.txt"_s)).constData(),
                     PathCodec::encode(tree.path(u"report.txt"_s)).constData()),
              0);
    const FileOperationService service;
    const Result<QString> renamed = service.renameItem(tree.path(u"Report.txt"_s), u"report.txt"_s);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().description, u"同じ名前の項目がすでにあります: report.txt"_s);
    EXPECT_EQ(names(tree.root()), (QStringList{u"Report.txt"_s, u"report.txt"_s}));
}

TEST(FileOperationService, ConflictScanFindsTakenNamesOnly) {
    TempTree tree({u"src/a.txt"_s, u"src/b/"_s, u"src/c.txt"_s, u"dst/a.txt"_s, u"dst/b/"_s});
    const FileOperationService service;
    const auto conflicts = service.conflicts({tree.path(u"src/a.txt"_s), tree.path(u"src/b"_s),
                                              tree.path(u"src/c.txt"_s), tree.path(u"dst/a.txt"_s)},
                                             tree.path(u"dst"_s));
    ASSERT_TRUE(conflicts);
    EXPECT_EQ(*conflicts,
              (QList<FileOperationConflict>{{tree.path(u"src/a.txt"_s), tree.path(u"dst/a.txt"_s)},
                                            {tree.path(u"src/b"_s), tree.path(u"dst/b"_s)}}));
}

// A symbolic link is an item of its own, whether its target exists or not: a dangling one can be copied,
// moved and renamed like any other item (it used to count as missing and blocked the whole selection),
// and one standing in the destination is a conflict.
TEST(FileOperationService, ADanglingLinkIsAnItemThatCanBeRenamedAndMeetsConflicts) {
    TempTree tree({u"src/a.txt"_s, u"dst/"_s});
    const auto link = [&](const QString& relative) {
        ASSERT_EQ(::symlink("/nonexistent/target", PathCodec::encode(tree.path(relative)).constData()), 0);
    };
    link(u"src/dangling"_s);
    link(u"dst/a.txt"_s);
    link(u"dst/dangling"_s);
    const FileOperationService service;
    const auto conflicts =
        service.conflicts({tree.path(u"src/a.txt"_s), tree.path(u"src/dangling"_s)}, tree.path(u"dst"_s));
    ASSERT_TRUE(conflicts) << conflicts.error().description.toStdString();
    EXPECT_EQ(*conflicts,
              (QList<FileOperationConflict>{{tree.path(u"src/a.txt"_s), tree.path(u"dst/a.txt"_s)},
                                            {tree.path(u"src/dangling"_s), tree.path(u"dst/dangling"_s)}}));

    const Result<QString> renamed = service.renameItem(tree.path(u"src/dangling"_s), u"renamed"_s);
    ASSERT_TRUE(renamed) << renamed.error().description.toStdString();
    EXPECT_EQ(*renamed, tree.path(u"src/renamed"_s));
    // Listed with the system entries: a dangling link is one of them.
    EXPECT_EQ(QDir(tree.path(u"src"_s))
                  .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{u"a.txt"_s, u"renamed"_s}));
    // Onto a dangling link: a conflict, and the link stays.
    const Result<QString> onto = service.renameItem(tree.path(u"src/a.txt"_s), u"renamed"_s);
    ASSERT_FALSE(onto);
    EXPECT_EQ(onto.error().description, u"同じ名前の項目がすでにあります: renamed"_s);
    EXPECT_EQ(QFileInfo(tree.path(u"src/renamed"_s)).symLinkTarget(), u"/nonexistent/target"_s);
}

class TrashTest : public TempHomeTest {
protected:
    // Runs a tool of trash-cli (trash-list, trash-restore) on the home trash alone. Left to itself, the
    // tool looks at the trash of every mount of the machine: it would wait on a volume that stopped
    // answering, and list what others trashed. A release that takes --trash-dir is given the home trash;
    // an older one, which has no such option, is run through its own modules with no volume of the
    // machine, which leaves it the home trash alone (found through XDG_DATA_HOME, inside the test's home).
    int runTool(const QString& tool, const QStringList& arguments, const QByteArray& input,
                QByteArray* output) {
        QString program = tool;
        QStringList toolArguments = arguments;
        if (QByteArray help;
            run(u"trash-list"_s, {u"--help"_s}, {}, &help) == 0 && help.contains("--trash-dir")) {
            toolArguments.prepend(u"--trash-dir="_s + Trash::homeTrashPath());
        } else {
            // The older release's commands read the machine's mounts through this one function.
            program = interpreterOf(tool);
            toolArguments = QStringList{u"-c"_s,
                                        u"import sys, trashcli.list_mount_points as mounts\n"
                                        "mounts.mount_points = lambda: []\n"
                                        "import trashcli.cmds\n"
                                        "sys.argv = sys.argv[1:]\n"
                                        "getattr(trashcli.cmds, sys.argv[0].split('-')[1])()\n"_s,
                                        tool} +
                            arguments;
        }
        return run(program, toolArguments, input, output);
    }

private:
    // The interpreter of the script `tool` on the PATH, as its first line names it; "python3" when it
    // names none.
    static QString interpreterOf(const QString& tool) {
        QFile script(QStandardPaths::findExecutable(tool));
        if (!script.open(QIODevice::ReadOnly))
            return u"python3"_s;
        const QByteArray line = script.readLine().trimmed();
        return line.startsWith("#!") ? QString::fromLocal8Bit(line.mid(2).split(' ').first()) : u"python3"_s;
    }

    int run(const QString& program, const QStringList& arguments, const QByteArray& input,
            QByteArray* output) {
        QProcess process;
        process.setWorkingDirectory(home.root());
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(60'000))
            return -1;
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitCode();
    }
};

TEST_F(TrashTest, TrashedItemsAreListedAndRestoredByOtherTrashTools) {
    home.write(u"docs/報告書 1.txt"_s, "report");
    home.write(u"docs/sub/x.txt"_s, "x");
    const FileOperationBatchResult result = FileOperationService().trashItemsReportingResults(
        {home.path(u"docs/報告書 1.txt"_s), home.path(u"docs/sub"_s)});
    ASSERT_TRUE(result.failures.isEmpty()) << result.failures.first().message.toStdString();
    const QString trash = Trash::homeTrashPath();
    EXPECT_EQ(trash, home.path(u".local/share/Trash"_s));
    ASSERT_EQ(result.successfulTransfers.size(), 2);
    EXPECT_EQ(result.successfulTransfers[0].destinationURL, trash + u"/files/報告書 1.txt"_s);
    EXPECT_TRUE(result.recoveryURLs.isEmpty());
    EXPECT_FALSE(home.exists(u"docs/報告書 1.txt"_s));
    const QByteArray info = home.read(u".local/share/Trash/info/報告書 1.txt.trashinfo"_s);
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" +
                                PathCodec::percentEncodePath(home.path(u"docs/報告書 1.txt"_s).toUtf8())));

    // A second item of the same name gets its own entry.
    home.write(u"docs/報告書 1.txt"_s, "second");
    const auto again = FileOperationService().trashItems({home.path(u"docs/報告書 1.txt"_s)});
    ASSERT_TRUE(again);
    EXPECT_NE(again->first().destinationURL, trash + u"/files/報告書 1.txt"_s);

    QByteArray listing;
    ASSERT_EQ(runTool(u"trash-list"_s, {}, {}, &listing), 0);
    EXPECT_EQ(QString::fromUtf8(listing).count(home.path(u"docs/報告書 1.txt"_s)), 2)
        << listing.toStdString();
    EXPECT_TRUE(QString::fromUtf8(listing).contains(home.path(u"docs/sub"_s))) << listing.toStdString();
    // trash-restore asks which entry to restore; the folder is the only one under docs/sub's path.
    ASSERT_EQ(runTool(u"trash-restore"_s, {home.path(u"docs/sub"_s)}, "0\n", nullptr), 0);
    EXPECT_EQ(home.read(u"docs/sub/x.txt"_s), "x");
}

TEST_F(TrashTest, VolumeWithoutTrashGoesToRecoverableDeletion) {
    home.write(u"data/a.txt"_s, "a");
    const FileOperationService service(
        [](const QString& path) -> Result<QString> { return fail(Trash::missingTrashError(path)); });
    const auto result = service.trashItems({home.path(u"data/a.txt"_s)});
    ASSERT_TRUE(result) << result.error().description.toStdString();
    ASSERT_EQ(result->size(), 1);
    EXPECT_TRUE(result->first().usesRecoveryStorage);
    const QString storage = *FileOperationService::recoveryStorageDirectory();
    EXPECT_EQ(storage, home.path(u".local/share/sorvandel/Undo Recovery"_s));
    EXPECT_EQ(QFileInfo(result->first().destinationURL).fileName(), u"a.txt"_s);
    EXPECT_EQ(PathCodec::parent(PathCodec::parent(result->first().destinationURL)), storage);
    EXPECT_FALSE(home.exists(u"data/a.txt"_s));

    // Fresh entries survive a purge of day-old ones; hidden entries are never purged.
    home.create({u".local/share/sorvandel/Undo Recovery/.hidden/"_s});
    FileOperationService::purgeStaleRecoveryStorage(std::chrono::hours(24));
    EXPECT_EQ(names(storage).size(), 2);
    FileOperationService::purgeStaleRecoveryStorage(std::chrono::seconds(-60));
    EXPECT_EQ(names(storage), QStringList{u".hidden"_s});
}

// The source is hidden under a work name before its removal: a removal that stops part-way leaves no
// half item under the user's name, and the stored copy, the only complete one, is never purged while
// the hidden remnant is left.
TEST_F(TrashTest, ARecoverableDeletionThatStopsPartWayReportsWhereTheCompleteCopyIs) {
    home.write(u"data/dir/one"_s, "1");
    home.write(u"data/dir/two"_s, "2");
    const FileOperationService noTrash(
        [](const QString& path) -> Result<QString> { return fail(Trash::missingTrashError(path)); });
    // Removals of the item under its hidden work name ("...-dir", "...-file") that the test refuses.
    const auto refusing = [](const QByteArray& ending, bool ofFolder) {
        return FailingRemoval(
            [ending, ofFolder](const QByteArray& path, bool folder) {
                return folder == ofFolder && path.endsWith(ending) && path.contains("/.sorvandel-partial-");
            },
            EPERM);
    };
    FileOperationBatchResult result;
    {
        // The files go, the folder itself cannot.
        const FailingRemoval stuck = refusing("-dir", true);
        result = noTrash.trashItemsReportingResults({home.path(u"data/dir"_s)});
    }
    ASSERT_EQ(result.failures.size(), 1);
    ASSERT_EQ(result.recoveryURLs.size(), 1);
    const QString stored = *result.recoveryURLs.begin();
    EXPECT_EQ(PathCodec::fileName(stored), u"dir"_s);
    EXPECT_EQ(home.read(stored.mid(home.root().size() + 1) + u"/one"_s), "1");
    EXPECT_EQ(home.read(stored.mid(home.root().size() + 1) + u"/two"_s), "2");
    EXPECT_TRUE(result.failures.at(0).message.contains(u"完全なコピーは "_s + stored + u" に残し"_s))
        << result.failures.at(0).message.toStdString();
    EXPECT_FALSE(home.exists(u"data/dir"_s));
    const QStringList left = names(home.path(u"data"_s));
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().startsWith(u".sorvandel-partial-"_s)) << left.first().toStdString();

    // However old, the copy stays while the remnant is left, and goes with the next purge once it is
    // gone (the folder's listing removes it once this process has ended).
    FileOperationService::purgeStaleRecoveryStorage(std::chrono::seconds(-60));
    EXPECT_TRUE(QFile::exists(stored + u"/one"_s));
    ASSERT_TRUE(test::removeTree(home.path(u"data/"_s + left.first())));
    FileOperationService::purgeStaleRecoveryStorage(std::chrono::seconds(-60), {stored});
    EXPECT_TRUE(QFile::exists(stored + u"/one"_s)); // the history still names it
    FileOperationService::purgeStaleRecoveryStorage(std::chrono::seconds(-60));
    EXPECT_FALSE(QFile::exists(stored));

    // Nothing of the item could be removed: it is still whole, back under its name, and its stored
    // copy goes again.
    home.write(u"data/file"_s, "f");
    const FailingRemoval refused = refusing("-file", false);
    const FileOperationBatchResult whole = noTrash.trashItemsReportingResults({home.path(u"data/file"_s)});
    ASSERT_EQ(whole.failures.size(), 1);
    EXPECT_TRUE(whole.recoveryURLs.isEmpty());
    EXPECT_EQ(names(home.path(u"data"_s)), QStringList{u"file"_s});
    EXPECT_EQ(home.read(u"data/file"_s), "f");
    EXPECT_TRUE(names(*FileOperationService::recoveryStorageDirectory()).isEmpty());
}

// The stored copy of a deletion that stopped part-way goes only once its source is gone, and the source is
// known by the identity the deletion took, not by a name: another item under the remnant's name, or in a
// removal folder under it, or under the source's own name, is not the source; the source under any of
// these names keeps the copy. A record of an earlier version, without the identity, is kept by any item
// under the remnant's name, as before, and by nothing else.
TEST_F(TrashTest, APurgeTellsTheDeletedSourceFromAnotherItemByItsIdentity) {
    enum class Where { gone, remnantName, removalFolder, sourceName };
    const struct {
        const char* label;
        Where where;
        bool theSource; // the item there is the source's remnant, else another item
        bool earlierRecord = false;
        bool purged = false;
    } cases[] = {
        {"the remnant is gone", Where::gone, false, false, true},
        {"the remnant stands under its work name", Where::remnantName, true},
        {"another item stands under the remnant's name", Where::remnantName, false, false, true},
        {"the remnant stands in a removal folder", Where::removalFolder, true},
        {"another item stands in a removal folder under that name", Where::removalFolder, false, false, true},
        {"the remnant is back under the source's name", Where::sourceName, true},
        {"another item stands under the source's name", Where::sourceName, false, false, true},
        {"earlier record: another item under the remnant's name", Where::remnantName, false, true},
        {"earlier record: the remnant back under the source's name", Where::sourceName, true, true, true},
    };
    const FileOperationService noTrash(
        [](const QString& path) -> Result<QString> { return fail(Trash::missingTrashError(path)); });
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = u"data%1"_s.arg(++n);
        home.write(folder + u"/dir/one"_s, "1");
        FileOperationBatchResult result;
        {
            // The file goes, the folder itself cannot: the remnant stays hidden, and the copy recorded.
            const FailingRemoval stuck(
                [](const QByteArray& path, bool isFolder) {
                    return isFolder && path.endsWith("-dir") && path.contains("/.sorvandel-partial-");
                },
                EPERM);
            result = noTrash.trashItemsReportingResults({home.path(folder + u"/dir"_s)});
        }
        ASSERT_EQ(result.recoveryURLs.size(), 1);
        const QString stored = *result.recoveryURLs.begin();
        const QStringList left = names(home.path(folder));
        ASSERT_EQ(left.size(), 1);
        const QString remnant = home.path(folder + u"/"_s + left.first());
        const QString record = PathCodec::join(PathCodec::parent(stored), u".sorvandel-remnant.json"_s);
        ASSERT_TRUE(QFile::exists(record));
        if (c.earlierRecord) {
            QJsonObject object =
                QJsonDocument::fromJson(home.read(record.mid(home.root().size() + 1))).object();
            ASSERT_TRUE(object.contains(u"sourceIdentity"_s));
            object.remove(u"source"_s);
            object.remove(u"sourceIdentity"_s);
            ASSERT_TRUE(FileSystemCalls::writeFileAtomically(record, QJsonDocument(object).toJson()));
        }
        QString place = remnant;
        if (c.where == Where::removalFolder) {
            const QString removalFolder =
                home.path(folder + u"/"_s + FileSystemCalls::removalFolderPrefix() + u"x"_s);
            ASSERT_EQ(::mkdir(PathCodec::encode(removalFolder).constData(), 0700), 0);
            place = PathCodec::join(removalFolder, left.first());
        } else if (c.where == Where::sourceName) {
            place = home.path(folder + u"/dir"_s);
        }
        if (c.theSource && place != remnant) {
            ASSERT_TRUE(FileSystemCalls::renameNoReplace(remnant, place));
        } else if (!c.theSource) {
            ASSERT_TRUE(test::removeTree(remnant));
            if (c.where != Where::gone) {
                ASSERT_EQ(::mkdir(PathCodec::encode(place).constData(), 0700), 0);
            }
        }
        FileOperationService::purgeStaleRecoveryStorage(std::chrono::seconds(-60));
        EXPECT_EQ(QFile::exists(stored + u"/one"_s), !c.purged);
        // Whatever stands there stays.
        EXPECT_EQ(QFileInfo::exists(place), c.where != Where::gone);
    }
}

TEST_F(TrashTest, ARecoverableDeletionStoresAFolderWithoutItsSpecialFilesAndSaysSo) {
    home.write(u"data/dir/a.txt"_s, "a");
    ASSERT_EQ(::mkfifo(home.path(u"data/dir/pipe"_s).toUtf8().constData(), 0600), 0);
    const FileOperationService noTrash(
        [](const QString& path) -> Result<QString> { return fail(Trash::missingTrashError(path)); });
    const FileOperationBatchResult result = noTrash.trashItemsReportingResults({home.path(u"data/dir"_s)});
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures.at(0).message.contains(u"特殊なファイルは削除せずに残しました: pipe"_s))
        << result.failures.at(0).message.toStdString();
    ASSERT_EQ(result.recoveryURLs.size(), 1);
    EXPECT_TRUE(QFile::exists(*result.recoveryURLs.begin() + u"/a.txt"_s));
    EXPECT_FALSE(home.exists(u"data/dir/a.txt"_s));
    EXPECT_TRUE(home.exists(u"data/dir/pipe"_s));
}

TEST_F(TrashTest, FailuresAreWrappedAndReportedPerItem) {
    home.create({u"a"_s, u"b"_s, u"c"_s});
    const FileOperationService service([&](const QString& path) -> Result<QString> {
        if (path.endsWith(u"/b"_s))
            return fail(AppError::fromErrno(EACCES, FileAccess::Writing, path));
        return FileOperationService::defaultTrashItem(path);
    });
    const FileOperationBatchResult result =
        service.trashItemsReportingResults({home.path(u"a"_s), home.path(u"b"_s), home.path(u"c"_s)});
    EXPECT_EQ(result.succeededURLs, (QList<QString>{home.path(u"a"_s), home.path(u"c"_s)}));
    EXPECT_EQ(result.successfulTransfers.size(), 2);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures[0].sourceURL, home.path(u"b"_s));
    EXPECT_TRUE(result.failures[0].message.startsWith(u"ゴミ箱への移動に失敗しました: b（"_s));
    EXPECT_TRUE(result.skippedURLs.isEmpty());
    EXPECT_FALSE(result.wasCancelled);
    EXPECT_TRUE(home.exists(u"b"_s));

    // A failed copy into the recoverable-deletion storage leaves no entry behind.
    const FileOperationService noTrash(
        [](const QString& path) -> Result<QString> { return fail(Trash::missingTrashError(path)); });
    ASSERT_EQ(::mkfifo(home.path(u"pipe"_s).toUtf8().constData(), 0600), 0);
    const auto fifo = noTrash.trashItems({home.path(u"pipe"_s)});
    ASSERT_FALSE(fifo);
    // The copy engine's own error passes unwrapped.
    EXPECT_TRUE(fifo.error().description.contains(u"FIFO"_s)) << fifo.error().description.toStdString();
    EXPECT_TRUE(names(*FileOperationService::recoveryStorageDirectory()).isEmpty());
}

TEST_F(TrashTest, ItemsOfOtherVolumesGoToThatVolumesTrash) {
    TmpfsMount volume;
    if (!volume.isMounted())
        GTEST_SKIP() << "no permission to mount a tmpfs here";
    QDir(volume.path()).mkpath(u"docs"_s);
    QFile file(volume.path() + u"/docs/a.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto trashed = FileOperationService().trashItems({volume.path() + u"/docs/a.txt"_s});
    ASSERT_TRUE(trashed) << trashed.error().description.toStdString();
    const QString trash = volume.path() + u"/.Trash-%1"_s.arg(::geteuid());
    EXPECT_EQ(trashed->first().destinationURL, trash + u"/files/a.txt"_s);
    QFile info(trash + u"/info/a.txt.trashinfo"_s);
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("\nPath=docs/a.txt\n"));

    // A shared .Trash with the sticky bit is preferred, through the user's own folder inside it.
    ASSERT_TRUE(QDir(volume.path()).mkdir(u".Trash"_s));
    ASSERT_EQ(::chmod((volume.path() + u"/.Trash"_s).toUtf8().constData(), 01777), 0);
    QFile second(volume.path() + u"/b.txt"_s);
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.close();
    const auto shared = FileOperationService().trashItems({volume.path() + u"/b.txt"_s});
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->first().destinationURL, volume.path() + u"/.Trash/%1/files/b.txt"_s.arg(::geteuid()));
}

// An item already in the trash is refused with a reason that says so, and stays there.
TEST_F(TrashTest, AnItemInTheTrashIsRefusedWithItsOwnReason) {
    home.write(u"a.txt"_s, "a");
    const auto trashed = FileOperationService().trashItems({home.path(u"a.txt"_s)});
    ASSERT_TRUE(trashed) << trashed.error().description.toStdString();
    const QString inTrash = trashed->first().destinationURL;
    const FileOperationBatchResult again = FileOperationService().trashItemsReportingResults({inTrash});
    ASSERT_EQ(again.failures.size(), 1);
    EXPECT_TRUE(again.failures[0].message.contains(u"ゴミ箱の中の項目はゴミ箱に入れられません。"_s))
        << again.failures[0].message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(inTrash));
}

// A read-only volume (a read-only mount, or a read-only bind mount sharing the home's device, where the
// rename into the home trash would fail as a cross-volume move) says so, for a file or a folder, and
// the item stays where it is: no trash entry, no recoverable-deletion copy.
TEST_F(TrashTest, AnItemOnAReadOnlyVolumeStaysAndTheReasonSaysReadOnly) {
    home.write(u"ro/a.txt"_s, "a");
    home.write(u"ro/dir/b.txt"_s, "b");
    const QByteArray readOnly = home.path(u"ro"_s).toUtf8();
    const FileSystemCalls::SystemCalls saved = FileSystemCalls::systemCalls();
    FileSystemCalls::systemCalls().statVfs = [readOnly](const char* path, struct statvfs* volume) {
        const int result = ::statvfs(path, volume);
        if (result == 0 && (QByteArray(path) == readOnly || QByteArray(path).startsWith(readOnly + '/')))
            volume->f_flag |= ST_RDONLY;
        return result;
    };
    const FileOperationBatchResult result =
        FileOperationService().trashItemsReportingResults({home.path(u"ro/a.txt"_s), home.path(u"ro/dir"_s)});
    FileSystemCalls::systemCalls() = saved;

    ASSERT_EQ(result.failures.size(), 2);
    for (const auto& failure : result.failures) {
        EXPECT_TRUE(failure.message.contains(u"読み出し専用"_s)) << failure.message.toStdString();
        EXPECT_FALSE(failure.message.contains(u"別のボリューム"_s)) << failure.message.toStdString();
    }
    EXPECT_EQ(home.read(u"ro/a.txt"_s), "a");
    EXPECT_EQ(home.read(u"ro/dir/b.txt"_s), "b");
    EXPECT_TRUE(result.recoveryURLs.isEmpty());
    EXPECT_FALSE(home.exists(u".local/share/Trash/files/a.txt"_s));
    EXPECT_FALSE(home.exists(u".local/share/sorvandel/Undo Recovery"_s) &&
                 !names(home.path(u".local/share/sorvandel/Undo Recovery"_s)).isEmpty());
}

// Without a birth time an entry is aged from the purge that first saw it: it survives that purge, goes
// once a day has passed since, and a link in the storage is removed as a link, never followed.
TEST_F(TempHomeTest, RecoveryEntriesWithoutBirthTimeAreAgedFromWhenFirstSeen) {
    auto& birthTime = FileOperationService::recoveryEntryBirthTime();
    const auto realBirthTime = birthTime;
    birthTime = [](const QString&) -> std::optional<qint64> { return std::nullopt; };
    const QString storage = *FileOperationService::recoveryStorageDirectory();
    home.create({u"outside/keep.txt"_s, u".local/share/sorvandel/Undo Recovery/A/old.txt"_s});
    ASSERT_EQ(::symlink(PathCodec::encode(home.path(u"outside"_s)).constData(),
                        PathCodec::encode(storage + u"/link"_s).constData()),
              0);
    // A copied item keeps its original's old modification time; that must not make it look stale.
    ASSERT_EQ(::utimensat(AT_FDCWD, PathCodec::encode(storage + u"/A"_s).constData(),
                          std::array<timespec, 2>{timespec{1000, 0}, timespec{1000, 0}}.data(), 0),
              0);

    FileOperationService::purgeStaleRecoveryStorage(std::chrono::hours(24));
    EXPECT_EQ(names(storage), (QStringList{u".first-seen.json"_s, u"A"_s, u"link"_s}));

    // A later purge with a zero age removes both (the record says when they were first seen).
    FileOperationService::purgeStaleRecoveryStorage(std::chrono::seconds(-1));
    EXPECT_EQ(names(storage), QStringList{u".first-seen.json"_s});
    EXPECT_TRUE(home.exists(u"outside/keep.txt"_s));
    birthTime = realBirthTime;
}
