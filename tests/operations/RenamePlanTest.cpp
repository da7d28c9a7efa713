// Recovery of rename plans left behind by a process that died: through the folder's one recovery pass,
// the plan is completed when every item is found, and otherwise rolled back, and no item is ever left
// under a work name. The kill-at-every-point test (CrashSafetyTest) drives real renames; here the
// interrupted states are laid out directly, with journals as a dead writer leaves them.
#include "operations/RenamePlan.h"
#include "FolderExchange.h"
#include "TmpfsMount.h"
#include "operations/FileReplacementTransaction.h"
#include "operations/JournalRegistry.h"
#include "operations/PrivateState.h"
#include "operations/RecoveryLeftovers.h"
#include "operations/SharedFolder.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "support/FoldersShared.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUuid>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Where a step's item is; `stranger`: at its old name, with another item under its work name.
enum class At { oldName, workName, newName, gone, stranger };

struct LaidStep {
    QString oldName;
    QString newName;
    At at;
    QByteArray contents;
};

QString workNameOf(qsizetype i) {
    return u".sorvandel-batch-rename-%1"_s.arg(i);
}

QMap<QString, QByteArray> planFolderContents(const TempTree& tree) {
    QMap<QString, QByteArray> contents;
    for (const QString& name :
         QDir(tree.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        contents.insert(name, tree.read(name));
    return contents;
}

struct Writer {
    qint64 pid;
    QUuid launch;
};

// A process id that no process has: a child that has exited and been reaped.
qint64 deadProcessIdentifier() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Lays the items out where an interrupted plan left them and writes the journal its writer left.
QString layOut(const TempTree& tree, const QList<LaidStep>& steps, bool reverting, const Writer& writer) {
    QJsonArray records;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const LaidStep& step = steps.at(i);
        const QString name = step.at == At::oldName || step.at == At::stranger ? step.oldName
                             : step.at == At::newName                          ? step.newName
                             : step.at == At::workName                         ? workNameOf(i)
                                                                               : u"gone-%1"_s.arg(i);
        tree.write(name, step.contents);
        if (step.at == At::stranger)
            tree.write(workNameOf(i), "stranger");
        struct stat st {};
        EXPECT_EQ(::lstat(PathCodec::encode(tree.path(name)).constData(), &st), 0);
        if (step.at == At::gone) {
            EXPECT_EQ(::unlink(PathCodec::encode(tree.path(name)).constData()), 0);
        }
        records.append(QJsonObject{{u"oldName"_s, step.oldName},
                                   {u"workName"_s, workNameOf(i)},
                                   {u"newName"_s, step.newName},
                                   {u"inode"_s, qint64(st.st_ino)},
                                   {u"fileType"_s, qint64(st.st_mode & S_IFMT)}});
    }
    const QUuid identifier = QUuid::createUuid();
    const QString uuid = identifier.toString(QUuid::WithoutBraces).toUpper();
    const QJsonObject journal{{u"version"_s, 1},
                              {u"identifier"_s, uuid},
                              {u"processIdentifier"_s, writer.pid},
                              {u"launchIdentifier"_s, writer.launch.toString(QUuid::WithoutBraces).toUpper()},
                              {u"hostIdentifier"_s, PrivateState::hostIdentifier()},
                              {u"reverting"_s, reverting},
                              {u"steps"_s, records}};
    const QString name = WorkNames::renameJournalPrefix() + uuid + u".json"_s;
    // Recorded as its writer recorded it.
    RecordedJournal recorded(tree.path(name), identifier);
    EXPECT_TRUE(recorded.write(QJsonDocument(journal).toJson()));
    return name;
}

Result<bool> recoverFolderOf(const TempTree& tree) {
    // The pass a listing runs: only this process's own work is left alone.
    return FileReplacementTransaction::recoverPendingTransactions(tree.root(), std::nullopt, false);
}

// The step that renames `from` to `to` (both relative to the tree) through a work name of its own.
RenamePlanStep stepIn(const TempTree& tree, const QString& from, const QString& to) {
    return {tree.path(from), RenamePlan::workPath(tree.path(from), u".sorvandel-test-"_s), tree.path(to)};
}

QUuid planIdentifierOf(const QString& journalName) {
    return WorkNames::renameJournalIdentifier(journalName);
}

// The registry's record of the plan whose journal is `journalName`.
QString recordPathOf(const QString& journalName) {
    const Result<QString> registry = JournalRegistry::directory();
    EXPECT_TRUE(registry);
    const QString uuid = planIdentifierOf(journalName).toString(QUuid::WithoutBraces).toUpper();
    for (const QString& name : QDir(*registry).entryList(QDir::Files)) {
        if (name.startsWith(uuid) && name.endsWith(u".record"_s))
            return *registry + u'/' + name;
    }
    ADD_FAILURE() << "no record of " << journalName.toStdString();
    return {};
}

} // namespace

TEST(RenamePlanRecovery, CompletesAPlanWhoseItemsAreAllFoundAndRollsBackTheRest) {
    const Writer gone{deadProcessIdentifier(), QUuid::createUuid()};
    struct Case {
        const char* name;
        QList<LaidStep> steps;
        bool reverting;
        QMap<QString, QByteArray> expected;
    };
    const QList<Case> cases = {
        {"chain, half hidden",
         {{u"f"_s, u"f1"_s, At::workName, "first"}, {u"f1"_s, u"f2"_s, At::oldName, "second"}},
         false,
         {{u"f1"_s, "first"}, {u"f2"_s, "second"}}},
        {"chain, half named",
         {{u"f"_s, u"f1"_s, At::newName, "first"}, {u"f1"_s, u"f2"_s, At::workName, "second"}},
         false,
         {{u"f1"_s, "first"}, {u"f2"_s, "second"}}},
        {"chain, being rolled back",
         {{u"f"_s, u"f1"_s, At::newName, "first"}, {u"f1"_s, u"f2"_s, At::workName, "second"}},
         true,
         {{u"f"_s, "first"}, {u"f1"_s, "second"}}},
        {"exchange, half named",
         {{u"a"_s, u"b"_s, At::newName, "A"}, {u"b"_s, u"a"_s, At::workName, "B"}},
         false,
         {{u"b"_s, "A"}, {u"a"_s, "B"}}},
        {"exchange, being rolled back",
         {{u"a"_s, u"b"_s, At::newName, "A"}, {u"b"_s, u"a"_s, At::workName, "B"}},
         true,
         {{u"a"_s, "A"}, {u"b"_s, "B"}}},
        {"an item removed meanwhile: the others go back",
         {{u"a"_s, u"b"_s, At::newName, "A"},
          {u"b"_s, u"c"_s, At::workName, "B"},
          {u"c"_s, u"d"_s, At::gone, "C"}},
         false,
         {{u"a"_s, "A"}, {u"b"_s, "B"}}},
        {"an unchanged name among the renamed",
         {{u"a"_s, u"a"_s, At::workName, "A"}, {u"b"_s, u"c"_s, At::oldName, "B"}},
         false,
         {{u"a"_s, "A"}, {u"c"_s, "B"}}},
        // A step acts on its own item alone: another item under its work name is not taken for it.
        {"a stranger under a work name",
         {{u"a"_s, u"b"_s, At::oldName, "A"}, {u"c"_s, u"d"_s, At::stranger, "C"}},
         false,
         {{u"a"_s, "A"}, {u"c"_s, "C"}, {workNameOf(1), "stranger"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        layOut(tree, c.steps, c.reverting, gone);
        const Result<bool> recovered = recoverFolderOf(tree);
        ASSERT_TRUE(recovered) << recovered.error().description.toStdString();
        EXPECT_TRUE(*recovered);
        EXPECT_EQ(planFolderContents(tree), c.expected);
    }
}

TEST(RenamePlanRecovery, LeavesAPlanOfALivingWriterAndSkipsAHostileOne) {
    TempTree tree;
    // The writer lives: its items stay where they are, its journal too.
    const QString journal =
        layOut(tree, {{u"a"_s, u"b"_s, At::workName, "A"}}, false, {::getppid(), QUuid::createUuid()});
    const Result<bool> left = recoverFolderOf(tree);
    ASSERT_TRUE(left) << left.error().description.toStdString();
    EXPECT_FALSE(*left);
    EXPECT_TRUE(tree.exists(workNameOf(0)));
    EXPECT_TRUE(tree.exists(journal));

    // A journal whose names reach outside its folder, or would move a visible item aside, moves nothing.
    const qint64 dead = deadProcessIdentifier();
    for (const auto& [oldName, workName] :
         {std::pair(u"../a"_s, u".sorvandel-x"_s), std::pair(u"c"_s, u"d"_s)}) {
        TempTree hostile;
        hostile.write(u"c"_s, "C");
        hostile.write(u"d"_s, "D");
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QJsonObject record{
            {u"version"_s, 1},
            {u"identifier"_s, uuid},
            {u"processIdentifier"_s, dead},
            {u"launchIdentifier"_s, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
            {u"hostIdentifier"_s, PrivateState::hostIdentifier()},
            {u"reverting"_s, true},
            {u"steps"_s, QJsonArray{QJsonObject{{u"oldName"_s, oldName},
                                                {u"workName"_s, workName},
                                                {u"newName"_s, u"e"_s},
                                                {u"inode"_s, 1},
                                                {u"fileType"_s, qint64(S_IFREG)}}}}};
        hostile.write(WorkNames::renameJournalPrefix() + uuid + u".json"_s, QJsonDocument(record).toJson());
        (void)recoverFolderOf(hostile);
        EXPECT_EQ(hostile.read(u"c"_s), "C");
        EXPECT_EQ(hostile.read(u"d"_s), "D");
        EXPECT_FALSE(hostile.exists(u"../a"_s));
    }
}

TEST(RenamePlanRecovery, RemovesTheTemporaryFileOfAJournalWriteWhoseWriterIsGone) {
    TempTree tree;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString torn =
        WorkNames::renameJournalPrefix() + uuid + u".json.tmp-%1-X"_s.arg(deadProcessIdentifier());
    const QString living = WorkNames::renameJournalPrefix() + uuid + u".json.tmp-%1-Y"_s.arg(::getppid());
    tree.write(torn, "{\"vers");
    tree.write(living, "{\"vers");
    // Each made by a journal write of this program, which records what it makes.
    for (const QString& name : {torn, living})
        ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(name)));
    const Result<bool> removed = recoverFolderOf(tree);
    ASSERT_TRUE(removed) << removed.error().description.toStdString();
    EXPECT_TRUE(*removed);
    EXPECT_FALSE(tree.exists(torn));
    EXPECT_TRUE(tree.exists(living));
}

// A plan written while its folder was shared is recovered as in a shared folder after the folder was made
// private: its items are renamed without replacing anything, nothing is removed, the plan's file stays for
// the user with its record released, and the listing's note says what was left.
TEST(RenamePlanRecovery, APlanWrittenInASharedFolderIsRecoveredAsSharedAfterTheFolderIsMadePrivate) {
    const Writer gone{deadProcessIdentifier(), QUuid::createUuid()};
    const QList<LaidStep> exchange = {{u"a"_s, u"b"_s, At::newName, "A"},
                                      {u"b"_s, u"a"_s, At::workName, "B"}};
    const struct {
        const char* name;
        bool reverting;
        QMap<QString, QByteArray> expected;
    } cases[] = {
        {"completed", false, {{u"b"_s, "A"}, {u"a"_s, "B"}}},
        {"being rolled back", true, {{u"a"_s, "A"}, {u"b"_s, "B"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        QString journal;
        {
            const FoldersShared sharedThen(true);
            journal = layOut(tree, exchange, c.reverting, gone);
        }
        const QByteArray plan = tree.read(journal);
        const FoldersShared privateNow(false);
        const Result<bool> recovered = recoverFolderOf(tree);
        ASSERT_TRUE(recovered) << recovered.error().description.toStdString();
        EXPECT_TRUE(*recovered);
        QMap<QString, QByteArray> expected = c.expected;
        expected.insert(journal, plan);
        EXPECT_EQ(planFolderContents(tree), expected);
        EXPECT_TRUE(RecoveryLeftovers::take(tree.root()).has_value());
        // Never acted on again: its record is gone.
        EXPECT_FALSE(JournalRegistry::readRecorded(tree.path(journal), planIdentifierOf(journal), 1 << 20));
        EXPECT_FALSE(*recoverFolderOf(tree));
        EXPECT_EQ(planFolderContents(tree), expected);
    }
}

// A record written before records said whether their folder was shared reads as before: a folder that is
// private now is recovered as a private one (the plan's file goes), one shared now as a shared one.
TEST(RenamePlanRecovery, ARecordThatSaysNothingOfSharingIsReadAsBefore) {
    const Writer gone{deadProcessIdentifier(), QUuid::createUuid()};
    for (const bool sharedNow : {false, true}) {
        SCOPED_TRACE(sharedNow ? "shared now" : "private now");
        TempTree tree;
        QString journal;
        {
            const FoldersShared sharedThen(true);
            journal = layOut(tree, {{u"a"_s, u"b"_s, At::workName, "A"}}, false, gone);
        }
        // The record as the earlier form wrote it: without the mark.
        const QString record = recordPathOf(journal);
        QJsonObject object =
            QJsonDocument::fromJson(FileSystemCalls::readSmallFile(record, 1 << 20).value()).object();
        ASSERT_TRUE(object.contains(u"folderShared"_s));
        object.remove(u"folderShared"_s);
        ASSERT_TRUE(FileSystemCalls::writeFileAtomically(
            record, QJsonDocument(object).toJson(QJsonDocument::Compact)));

        const FoldersShared now(sharedNow);
        const QByteArray plan = tree.read(journal);
        const Result<bool> recovered = recoverFolderOf(tree);
        ASSERT_TRUE(recovered) << recovered.error().description.toStdString();
        EXPECT_TRUE(*recovered);
        QMap<QString, QByteArray> expected{{u"b"_s, "A"}};
        if (sharedNow)
            expected.insert(journal, plan);
        EXPECT_EQ(planFolderContents(tree), expected);
        EXPECT_EQ(RecoveryLeftovers::take(tree.root()).has_value(), sharedNow);
    }
}

// Recovery acts on the folder it opened and judged, through its descriptor. Another user exchanges that
// folder by path with one of theirs once the plan's journal is opened; theirs holds another name of the
// planned file (a hard link), so only the folder tells the two apart. The plan is settled in the folder
// that was judged, wherever it now is, and nothing in the exchanged-in folder is touched.
TEST(RenamePlanRecovery, AFolderExchangedByPathAfterItWasOpenedIsNotTheOneActedOn) {
    const Writer gone{deadProcessIdentifier(), QUuid::createUuid()};
    TempTree judged;
    TempTree other;
    layOut(judged, {{u"a"_s, u"b"_s, At::workName, "A"}}, false, gone);
    ASSERT_EQ(::link(PathCodec::encode(judged.path(workNameOf(0))).constData(),
                     PathCodec::encode(other.path(workNameOf(0))).constData()),
              0);
    other.write(u"theirs.txt"_s, "theirs");
    const QMap<QString, QByteArray> othersBefore = planFolderContents(other);

    std::optional<FolderExchangeAtFirstJournal> exchange(std::in_place, judged.root(), other.root());
    const Result<bool> recovered = recoverFolderOf(judged);
    ASSERT_TRUE(exchange->exchanged());
    exchange.reset();
    ASSERT_TRUE(recovered) << recovered.error().description.toStdString();
    EXPECT_TRUE(*recovered);
    // The judged folder now stands under the other's path, and the other's under the judged one's.
    EXPECT_EQ(planFolderContents(judged), othersBefore);
    EXPECT_EQ(planFolderContents(other), (QMap<QString, QByteArray>{{u"b"_s, "A"}}));
}

TEST(RenamePlan, ANameThatCannotBeTakenBackLeavesTheItemVisibleOrRecorded) {
    TempTree tree;
    tree.write(u"a"_s, "A");
    tree.write(u"b"_s, "B");
    const QList<RenamePlanStep> steps{stepIn(tree, u"a"_s, u"b"_s), stepIn(tree, u"b"_s, u"x"_s)};
    // The second item cannot take its new name, and once hidden can go nowhere else either.
    RenamePlan plan(steps, [&](const QString& from, const QString& to) -> Result<void> {
        if (from == steps.at(1).work)
            return fail(AppError::fromErrno(EIO, FileAccess::Writing, to));
        return FileSystemCalls::renameNoReplace(from, to);
    });
    const auto done = plan.run();
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().step, 1);
    EXPECT_EQ(done.error().stranded, QStringList{steps.at(1).work});
    EXPECT_EQ(tree.read(u"a"_s), "A");
    // The journal stays for the hidden item; the next launch brings it back.
    const Result<bool> recovered =
        FileReplacementTransaction::recoverPendingTransactions(tree.root(), std::nullopt, true);
    ASSERT_TRUE(recovered) << recovered.error().description.toStdString();
    EXPECT_EQ(planFolderContents(tree), (QMap<QString, QByteArray>{{u"a"_s, "A"}, {u"b"_s, "B"}}));
}

TEST(RenamePlan, ANewNameThatALaterPassWouldHideOrRemoveIsRefusedBeforeAnythingMoves) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    for (const QString& reserved :
         {u".sorvandel-partial-1-x"_s, u".sorvandel-partial-x"_s, u".sorvandel-extract-1-x"_s,
          u".sorvandel-batch-rename-x"_s, u".sorvandel-history-x"_s,
          WorkNames::renameJournalPrefix() + uuid + u".json"_s, u".a.sorvandel-replacement-"_s + uuid}) {
        SCOPED_TRACE(reserved.toStdString());
        TempTree tree;
        tree.write(u"a"_s, "A");
        tree.write(u"b"_s, "B");
        const QList<RenamePlanStep> steps{stepIn(tree, u"a"_s, u"c"_s), stepIn(tree, u"b"_s, reserved)};
        RenamePlan plan(steps, FileSystemCalls::renameNoReplace);
        const auto done = plan.run();
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error().step, 1);
        EXPECT_EQ(done.error().error.description, u"使用できない名前です: "_s + reserved);
        EXPECT_EQ(planFolderContents(tree), (QMap<QString, QByteArray>{{u"a"_s, "A"}, {u"b"_s, "B"}}));
    }
}

// A plan whose journal cannot be written in its second folder fails before anything moves, and leaves no
// journal in the first: a later recovery would otherwise carry out a plan reported as failed.
TEST(RenamePlan, APlanThatCannotBeRecordedEverywhereLeavesNoJournalAnywhere) {
    TempTree tree;
    tree.write(u"first/a"_s, "A");
    tree.create({u"full/"_s});
    const TmpfsMount full(u"64k"_s, tree.path(u"full"_s));
    if (!full.isMounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    tree.write(u"full/b"_s, "B");
    // Fills the volume, so that not even a small journal fits.
    QByteArray filler(1024 * 1024, 'x');
    tree.write(u"full/filler"_s, filler);
    const QList<RenamePlanStep> steps{stepIn(tree, u"first/a"_s, u"first/a2"_s),
                                      stepIn(tree, u"full/b"_s, u"full/b2"_s)};
    RenamePlan plan(steps, FileSystemCalls::renameNoReplace);
    const auto done = plan.run();
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().step, -1);
    EXPECT_EQ(QDir(tree.path(u"first"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"a"_s});
    EXPECT_EQ(tree.read(u"full/b"_s), "B");
}

// A work name begins with the item's old name, so that an item left under it (its journal lost) shows the
// user what to rename it back to; however long the old name, the work name is a legal name, recognised as
// a work name, that no step may give an item, and a plan of such names runs to its end.
TEST(RenamePlan, AWorkNameShowsTheItemsOldNameAndStaysALegalName) {
    TempTree tree;
    const QString longest(255, u'x');
    const QString multibyte = QString(80, u'写');
    for (const QString& name : {u"Report.pdf"_s, longest, multibyte}) {
        SCOPED_TRACE(name.size());
        const QString work =
            PathCodec::fileName(RenamePlan::workPath(tree.path(name), u".sorvandel-batch-rename-"_s));
        EXPECT_LE(PathCodec::encode(work).size(), 255);
        EXPECT_TRUE(WorkNames::isRenameWorkName(work)) << work.toStdString();
        EXPECT_TRUE(WorkNames::isReservedName(work));
        // A shortened name ends in "~" and a few digits of its hash.
        const QString shown = work.first(work.indexOf(u".sorvandel-batch-rename-"_s)).sliced(1);
        if (PathCodec::encode(name).size() < 150) {
            EXPECT_EQ(shown, name);
        } else {
            EXPECT_TRUE(name.startsWith(shown.first(shown.lastIndexOf(u'~')))) << work.toStdString();
            EXPECT_GT(shown.size(), 50);
        }
    }
    // An old name holding another work item's marker is left out of the work name.
    const QString backupLike = u"a.sorvandel-replacement-b"_s;
    const QString plain =
        PathCodec::fileName(RenamePlan::workPath(tree.path(backupLike), u".sorvandel-batch-rename-"_s));
    EXPECT_TRUE(plain.startsWith(u".sorvandel-batch-rename-"_s)) << plain.toStdString();
    EXPECT_TRUE(WorkNames::isRenameWorkName(plain));
    // An ordinary hidden name of the user's is none.
    for (const QString& name : {u".Report.pdf"_s, u".sorvandel-notes"_s, u".a.sorvandel-x"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(WorkNames::isRenameWorkName(name));
    }

    tree.write(longest, "L");
    tree.write(u"a"_s, "A");
    tree.write(backupLike, "B");
    const auto step = [&](const QString& from, const QString& to) {
        return RenamePlanStep{tree.path(from),
                              RenamePlan::workPath(tree.path(from), u".sorvandel-batch-rename-"_s),
                              tree.path(to)};
    };
    RenamePlan plan({step(longest, u"a"_s), step(u"a"_s, longest), step(backupLike, u"b"_s)},
                    FileSystemCalls::renameNoReplace);
    ASSERT_TRUE(plan.run().has_value());
    EXPECT_EQ(planFolderContents(tree),
              (QMap<QString, QByteArray>{{u"a"_s, "L"}, {longest, "A"}, {u"b"_s, "B"}}));
}
