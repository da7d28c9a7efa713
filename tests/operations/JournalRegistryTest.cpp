// The program's private record of its journals: where it lives and who may own it, what it accepts
// while a journal is rewritten, that a journal is never read beyond what was recorded, what the listing
// shows when the record is lost, and that recovery of one folder holds up no listing of another.
#include "operations/JournalRegistry.h"
#include "operations/FileReplacementTransaction.h"
#include "operations/PrivateState.h"
#include "operations/RenamePlan.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/VolumeKey.h"
#include "preferences/UserFacingErrorFormatter.h"
#include "support/ListedNames.h"
#include "support/LogCapture.h"
#include "support/TempTree.h"
#include "support/TreeRemoval.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(PathCodec::encode(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

QString journalIn(const TempTree& tree, const QUuid& identifier) {
    return tree.path(WorkNames::renameJournalPrefix() + identifier.toString(QUuid::WithoutBraces).toUpper() +
                     u".json"_s);
}

class JournalRegistryTest : public TempHomeTest {
protected:
    void TearDown() override {
        JournalRegistry::journalStatCall() = [](int fd, struct stat* status) { return ::fstat(fd, status); };
        PrivateState::stateFolderStatCall() = [](int fd, struct stat* status) { return ::fstat(fd, status); };
        JournalRegistry::recordWriteCall() = [](int fd, const void* data, size_t size) {
            return ::write(fd, data, size);
        };
        VolumeKey::probeCall() = VolumeKey::probe;
        PrivateState::setProcessProbe({});
    }
    TempTree tree;
};

} // namespace

TEST_F(JournalRegistryTest, TheRecordsLiveInAFolderOfTheUsersAloneOrNowhere) {
    const QUuid identifier = QUuid::createUuid();
    RecordedJournal journal(journalIn(tree, identifier), identifier);
    ASSERT_TRUE(journal.write("first"));
    const QString state = home.path(u".local/state/sorvandel"_s);
    EXPECT_EQ(*JournalRegistry::directory(), state + u"/journals"_s);
    EXPECT_EQ(modeOf(state), 0700u);
    EXPECT_EQ(modeOf(state + u"/journals"_s), 0700u);
    EXPECT_EQ(*JournalRegistry::readRecorded(journal.path(), identifier, 1024), "first");

    // Opened to others, the folder vouches for nothing and takes no record: a journal that would need
    // one is not written at all.
    for (const QString& folder : {state, state + u"/journals"_s}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_EQ(::chmod(PathCodec::encode(folder).constData(), 0770), 0);
        EXPECT_FALSE(JournalRegistry::readRecorded(journal.path(), identifier, 1024));
        const QUuid other = QUuid::createUuid();
        RecordedJournal refused(journalIn(tree, other), other);
        EXPECT_FALSE(refused.write("second"));
        EXPECT_FALSE(tree.exists(PathCodec::fileName(refused.path())));
        ASSERT_EQ(::chmod(PathCodec::encode(folder).constData(), 0700), 0);
    }
    EXPECT_TRUE(JournalRegistry::readRecorded(journal.path(), identifier, 1024));

    // Removed, the journal takes its record along; a file laid again under its name is not vouched for.
    ASSERT_TRUE(journal.remove());
    EXPECT_FALSE(tree.exists(PathCodec::fileName(journal.path())));
    tree.write(PathCodec::fileName(journal.path()), "first");
    EXPECT_FALSE(JournalRegistry::readRecorded(journal.path(), identifier, 1024));
}

TEST_F(JournalRegistryTest, ARewriteCutShortLeavesEitherContentAcceptedAndNoOther) {
    const QUuid identifier = QUuid::createUuid();
    RecordedJournal journal(journalIn(tree, identifier), identifier);
    ASSERT_TRUE(journal.write("old content"));
    // Kept linked, so that no file written below by someone else reuses its inode number.
    const QString kept = tree.path(u"kept-journal"_s);
    ASSERT_EQ(::link(PathCodec::encode(journal.path()).constData(), PathCodec::encode(kept).constData()), 0);
    // The rewrite is recorded, then fails before the journal changes (as a kill there would leave it).
    EXPECT_FALSE(journal.write("new content", tree.path(u"missing/temporary"_s)));
    EXPECT_EQ(*JournalRegistry::readRecorded(journal.path(), identifier, 1024), "old content");
    // ... or after it changed.
    ASSERT_TRUE(FileSystemCalls::writeFileAtomically(journal.path(), "new content"));
    EXPECT_EQ(*JournalRegistry::readRecorded(journal.path(), identifier, 1024), "new content");
    ASSERT_TRUE(FileSystemCalls::writeFileAtomically(journal.path(), "any content"));
    EXPECT_FALSE(JournalRegistry::readRecorded(journal.path(), identifier, 1024));

    // A rewrite replaces only a file its own writes made: the one written above by someone else stays.
    const Result<void> refused = journal.write("newest content");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(FileSystemCalls::isNotOurItem(refused.error()));
    EXPECT_EQ(tree.read(PathCodec::fileName(journal.path())), "any content");
    ASSERT_EQ(::unlink(PathCodec::encode(journal.path()).constData()), 0);
    ASSERT_EQ(::unlink(PathCodec::encode(kept).constData()), 0);

    // A later rewrite accepts its own content and the one before it, never an older one.
    ASSERT_TRUE(journal.write("newest content"));
    ASSERT_TRUE(journal.write("last content"));
    EXPECT_EQ(*JournalRegistry::readRecorded(journal.path(), identifier, 1024), "last content");
    ASSERT_TRUE(FileSystemCalls::writeFileAtomically(journal.path(), "new content"));
    EXPECT_FALSE(JournalRegistry::readRecorded(journal.path(), identifier, 1024));

    // A first write that leaves no journal leaves no record either.
    const QUuid unwritten = QUuid::createUuid();
    RecordedJournal never(journalIn(tree, unwritten), unwritten);
    EXPECT_FALSE(never.write("content", tree.path(u"missing/temporary"_s)));
    const auto records = DirectoryEntries::names(*JournalRegistry::directory());
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 1u);
}

TEST_F(JournalRegistryTest, AJournalIsReadOnlyUpToTheSizeItsRecordHolds) {
    const QUuid identifier = QUuid::createUuid();
    RecordedJournal journal(journalIn(tree, identifier), identifier);
    ASSERT_TRUE(journal.write("recorded"));
    // Reported a terabyte long: refused on its size alone (reading it whole would not end).
    JournalRegistry::journalStatCall() = [](int fd, struct stat* status) {
        const int result = ::fstat(fd, status);
        status->st_size = off_t(1) << 40;
        return result;
    };
    const Result<QByteArray> huge = JournalRegistry::readRecorded(journal.path(), identifier, off_t(1) << 41);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().description,
              u"記録と内容が異なる復旧記録です: "_s + PathCodec::fileName(journal.path()));
    JournalRegistry::journalStatCall() = [](int fd, struct stat* status) { return ::fstat(fd, status); };
    // Grown by one byte, or beyond the caller's cap.
    EXPECT_FALSE(JournalRegistry::readRecorded(journal.path(), identifier, 4));
    ASSERT_TRUE(FileSystemCalls::writeFileAtomically(journal.path(), "recorded "));
    EXPECT_FALSE(JournalRegistry::readRecorded(journal.path(), identifier, 1024));
}

TEST_F(JournalRegistryTest, TwoWritersAtOnceKeepEachTheirOwnRecord) {
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const auto rewrite = [&](const QUuid& identifier) {
        RecordedJournal journal(journalIn(tree, identifier), identifier);
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(journal.write(QByteArray::number(i)));
    };
    std::thread other(rewrite, second);
    rewrite(first);
    other.join();
    for (const QUuid& identifier : {first, second})
        EXPECT_EQ(*JournalRegistry::readRecorded(journalIn(tree, identifier), identifier, 1024), "49");
    // No temporary file is left in the registry.
    const auto records = DirectoryEntries::names(*JournalRegistry::directory());
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 2u);
}

// With its record lost (the state folder deleted), a genuine journal is never acted on again, and what it
// kept hidden is listed as an ordinary hidden item: the old item of a replacement, an item of a rename
// plan under its work name.
TEST_F(JournalRegistryTest, WhenTheRecordIsLostTheListingShowsWhatTheJournalKeptAside) {
    tree.write(u"Report.pdf"_s, "old");
    FileReplacementTransaction replacement(tree.path(u"Report.pdf"_s));
    ASSERT_TRUE(replacement.writeJournal(FileReplacementTransaction::Phase::prepared));
    ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"Report.pdf"_s), replacement.backupURL()));
    ASSERT_TRUE(replacement.writeJournal(FileReplacementTransaction::Phase::backedUp));

    tree.write(u"a"_s, "A");
    const QString work = RenamePlan::workPath(tree.path(u"a"_s), u".sorvandel-batch-rename-"_s);
    // The item cannot take its new name nor go back: it stays under its work name, its journal kept.
    RenamePlan plan({{tree.path(u"a"_s), work, tree.path(u"b"_s)}},
                    [&](const QString& from, const QString& to) -> Result<void> {
                        if (from == work)
                            return fail(AppError::fromErrno(EIO, FileAccess::Writing, to));
                        return FileSystemCalls::renameNoReplace(from, to);
                    });
    ASSERT_FALSE(plan.run());

    // While recorded, the backup stays out of the listing as the engine's own; a work name of a plan is
    // an ordinary hidden name.
    EXPECT_EQ(listedNames(tree.root()), QStringList{PathCodec::fileName(work)});

    ASSERT_TRUE(test::removeTree(home.path(u".local/state/sorvandel"_s)));
    const QStringList shown{PathCodec::fileName(replacement.backupURL()), PathCodec::fileName(work)};
    // The journals themselves, no longer held by any record, are shown too.
    QString planJournal;
    for (const QString& name : QDir(tree.root()).entryList(QDir::Hidden | QDir::Files)) {
        if (name.startsWith(WorkNames::renameJournalPrefix()))
            planJournal = name;
    }
    ASSERT_FALSE(planJournal.isEmpty());
    QStringList listed{shown.at(0), shown.at(1), PathCodec::fileName(replacement.journalURL()), planJournal};
    listed.sort();
    EXPECT_EQ(listedNames(tree.root()), listed);
    // Recovery, even of this process's own journals, moves nothing on their word.
    (void)FileReplacementTransaction::recoverPendingTransactions(tree.root(), std::nullopt, true);
    EXPECT_EQ(tree.read(shown.at(0)), "old");
    EXPECT_EQ(tree.read(shown.at(1)), "A");
    EXPECT_TRUE(tree.exists(PathCodec::fileName(replacement.journalURL())));
}

// The recovery of one folder is held up (its process probe blocks); listings of other folders, with or
// without work names, still end.
TEST_F(JournalRegistryTest, ARecoveryHoldsUpNoListingOfAnotherFolder) {
    constexpr pid_t blockingPid = 999'993;
    std::promise<void> entered;
    std::once_flag enteredOnce;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    PrivateState::setProcessProbe([&entered, &enteredOnce, released](pid_t pid) {
        if (pid == blockingPid) {
            std::call_once(enteredOnce, [&] { entered.set_value(); });
            released.wait();
        }
        return ESRCH;
    });
    tree.write(u"busy/"_s + WorkNames::partialPrefix() + u"%1-x-a"_s.arg(blockingPid), "x");
    tree.write(u"quiet/plain.txt"_s, "x");
    tree.write(u"other/"_s + WorkNames::partialPrefix() + u"999994-x-b"_s, "x");
    // Made by a copy of this program, which records what it makes.
    ASSERT_TRUE(
        WorkItemRecords::recordMadeAt(tree.path(u"other/"_s + WorkNames::partialPrefix() + u"999994-x-b"_s)));
    tree.write(u"other/kept.txt"_s, "x");

    // Declared first so that they end last, after the recovery was let go.
    std::vector<std::future<QStringList>> listings;
    std::thread recovery([&] {
        (void)FileReplacementTransaction::recoverPendingTransactions(tree.path(u"busy"_s), std::nullopt,
                                                                     false);
    });
    const auto releaseRecovery = qScopeGuard([&] {
        release.set_value();
        recovery.join();
    });
    entered.get_future().wait();

    for (const QString& folder : {u"quiet"_s, u"other"_s}) {
        SCOPED_TRACE(folder.toStdString());
        const QString path = tree.path(folder);
        listings.push_back(std::async(std::launch::async, [path] { return listedNames(path); }));
        // A deadline for a listing that would wait for ever, not a measure of its time.
        ASSERT_EQ(listings.back().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(listings.back().get(),
                  folder == u"quiet"_s ? QStringList{u"plain.txt"_s} : QStringList{u"kept.txt"_s});
    }
}

// Whatever keeps the registry from its folder, the error names that folder (never a temporary file inside
// it) and says in Japanese what is wrong, in the sentence the user is shown too.
TEST_F(JournalRegistryTest, TheRegistrysErrorsNameTheStateFolderAndSayWhatIsWrongWithIt) {
    const QString state = home.path(u".local/state/sorvandel"_s);
    const QString journals = state + u"/journals"_s;
    const struct {
        const char* label;
        std::function<void()> breakFolder;
        QString folder;
        QString problem;
    } cases[] = {
        {"a link",
         [&] {
             tree.create({u"elsewhere/"_s});
             ASSERT_TRUE(FileSystemCalls::makePath(home.path(u".local/state"_s)));
             ASSERT_EQ(::symlink(PathCodec::encode(tree.path(u"elsewhere"_s)).constData(),
                                 PathCodec::encode(state).constData()),
                       0);
         },
         state, u"はシンボリックリンクのため使用できません。"_s},
        {"a file in the way",
         [&] {
             ASSERT_TRUE(FileSystemCalls::makePath(home.path(u".local/state"_s)));
             home.write(u".local/state/sorvandel"_s, "not a folder");
         },
         state, u"の場所にフォルダではない項目があるため使用できません。"_s},
        {"another owner",
         [&] {
             PrivateState::stateFolderStatCall() = [](int fd, struct stat* status) {
                 const int result = ::fstat(fd, status);
                 status->st_uid = ::geteuid() + 1;
                 return result;
             };
         },
         state, u"は他のユーザーが所有しているため使用できません。"_s},
        {"open to others",
         [&] {
             ASSERT_TRUE(FileSystemCalls::makePath(journals));
             ASSERT_EQ(::chmod(PathCodec::encode(state).constData(), 0700), 0);
             ASSERT_EQ(::chmod(PathCodec::encode(journals).constData(), 0777), 0);
         },
         journals, u"は他のユーザーもアクセスできるため使用できません。"_s},
        {"a full volume",
         [&] {
             JournalRegistry::recordWriteCall() = [](int, const void*, size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         journals, u"のボリュームに十分な空き領域がありません。"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        (void)test::removeTree(home.path(u".local/state"_s));
        c.breakFolder();
        const QUuid identifier = QUuid::createUuid();
        RecordedJournal journal(journalIn(tree, identifier), identifier);
        const Result<void> written = journal.write("content");
        ASSERT_FALSE(written);
        const QString expected = u"復旧記録のフォルダ“"_s + c.folder + u"”"_s + c.problem;
        EXPECT_EQ(written.error().description, expected);
        EXPECT_EQ(written.error().path, c.folder);
        EXPECT_EQ(UserFacingErrorFormatter::message(written.error(), u"名前を変更"_s),
                  u"名前を変更できませんでした。"_s + expected);
        // Nothing was written beside the user's items, and nothing is left in the registry.
        EXPECT_FALSE(tree.exists(PathCodec::fileName(journal.path())));
        if (const auto left = DirectoryEntries::names(journals)) {
            EXPECT_TRUE(left->empty());
        }
        TearDown();
    }
}

// A record written before volumes had keys is named by the folder's device number and holds no volume key:
// it vouches for its journal while the device is the same, and for nothing once it changed.
TEST_F(JournalRegistryTest, ARecordKeptByDeviceNumberVouchesWhileTheDeviceIsTheSame) {
    const QUuid identifier = QUuid::createUuid();
    const QString journalPath = journalIn(tree, identifier);
    tree.write(PathCodec::fileName(journalPath), "recorded");
    struct stat folder {};
    ASSERT_EQ(::stat(PathCodec::encode(tree.root()).constData(), &folder), 0);
    const QString uuid = identifier.toString(QUuid::WithoutBraces).toUpper();
    const QJsonObject record{
        {u"version"_s, 1},
        {u"identifier"_s, uuid},
        {u"folderDevice"_s, QString::number(quint64(folder.st_dev))},
        {u"folderInode"_s, QString::number(quint64(folder.st_ino))},
        {u"journalName"_s,
         QString::fromLatin1(PathCodec::encode(PathCodec::fileName(journalPath)).toBase64())},
        {u"contents"_s,
         QJsonArray{QJsonObject{
             {u"size"_s, 8},
             {u"sha256"_s, QString::fromLatin1(
                               QCryptographicHash::hash("recorded", QCryptographicHash::Sha256).toHex())}}}}};
    const QString name = uuid + u'-' + QString::number(quint64(folder.st_dev)) + u'-' +
                         QString::number(quint64(folder.st_ino));
    ASSERT_TRUE(
        FileSystemCalls::writeFileAtomically(*JournalRegistry::directory() + u'/' + name + u".record"_s,
                                             QJsonDocument(record).toJson(QJsonDocument::Compact)));
    EXPECT_EQ(*JournalRegistry::readRecorded(journalPath, identifier, 1024), "recorded");

    VolumeKey::probeCall() = [](int fd, VolumeKey::Probe* probe) {
        const int result = VolumeKey::probe(fd, probe);
        probe->device += 1;
        return result;
    };
    EXPECT_FALSE(JournalRegistry::readRecorded(journalPath, identifier, 1024));
}

// However many journals without a record a folder holds, each listing leaves them alone, shows them as
// hidden items, and the log says how many, once for the folder.
TEST_F(JournalRegistryTest, UnrecordedJournalsAreCountedInOneLogLinePerFolder) {
    constexpr int count = 400;
    QStringList shown{u"kept.txt"_s};
    for (int i = 0; i < count; ++i) {
        const QUuid identifier = QUuid::createUuid();
        const QString uuid = identifier.toString(QUuid::WithoutBraces).toUpper();
        // Plans, replacement journals, and names that no journal of the program has.
        const QString names[] = {PathCodec::fileName(journalIn(tree, identifier)),
                                 u".f%1"_s.arg(i) + WorkNames::journalMarker() + uuid + u".json"_s,
                                 WorkNames::renameJournalPrefix() + u"%1.json"_s.arg(i),
                                 u".f%1"_s.arg(i) + WorkNames::journalMarker() + u"%1.json"_s.arg(i)};
        tree.write(names[i % 4], "{}");
        shown.append(names[i % 4]);
    }
    tree.write(u"kept.txt"_s, "x");
    shown.sort();
    const LogCapture log;
    EXPECT_EQ(listedNames(tree.root()), shown);
    EXPECT_EQ(listedNames(tree.root()), shown);
    const QStringList lines = log.messages(u"com.zefin.Sorvandel.file-operations"_s);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(u"journals left alone: %1 "_s.arg(count)))
        << lines.first().toStdString();
}
