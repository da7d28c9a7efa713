#include "operations/FileReplacementTransaction.h"
#include "FailingRemoval.h"
#include "FolderExchange.h"
#include "files/DirectoryService.h"
#include "operations/JournalRegistry.h"
#include "operations/PrivateState.h"
#include "operations/RecoveryLeftovers.h"
#include "operations/SharedFolder.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"
#include "support/TreeRemoval.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using Phase = FileReplacementTransaction::Phase;

namespace {

constexpr pid_t kDeadPid = 999'991;
constexpr pid_t kOtherUsersPid = 999'992;

class FileReplacementRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrivateState::setProcessProbe([](pid_t pid) { return pid == kOtherUsersPid ? EPERM : ESRCH; });
    }
    void TearDown() override {
        PrivateState::setProcessProbe({});
        SharedFolder::call() = m_sharedRule;
        WorkItemRecords::identityStatCall() = m_identityStat;
    }

    // Presents the folder as one where another user can rename the user's items, or as a private one.
    void presentShared(bool shared) {
        SharedFolder::call() = [shared](int) { return shared; };
    }

    // Presents every item's birth `seconds` later than it was: on the same inode, another item.
    void presentItemsBornLater(qint64 seconds) {
        WorkItemRecords::identityStatCall() =
            [real = m_identityStat, seconds](int folder, const char* name, int flags, struct statx* status) {
                const int result = real(folder, name, flags, status);
                if (result == 0 && *name != '\0')
                    status->stx_btime.tv_sec += seconds;
                return result;
            };
    }

    // The names the listing shows, hidden items included.
    QStringList listed() const {
        QStringList names;
        for (const FileItem& item :
             DirectoryService().load(tree.root(), true, nullptr).value_or(QList<FileItem>()))
            names.append(item.name);
        names.sort();
        return names;
    }

    // Writes the transaction's journal as if a process that has died wrote it (or the given process).
    void writeJournalOf(FileReplacementTransaction& transaction, Phase phase, pid_t pid = kDeadPid,
                        bool sameLaunch = false) {
        // A journal is rewritten only by the object that wrote it: one left by an earlier call goes first.
        (void)::unlink(PathCodec::encode(transaction.journalURL()).constData());
        ASSERT_TRUE(transaction.writeJournal(phase));
        auto journal = FileReplacementTransaction::decodedJournal(transaction.journalURL());
        ASSERT_TRUE(journal);
        journal->processIdentifier = pid;
        if (!sameLaunch)
            journal->launchIdentifier = QUuid::createUuid();
        rewriteRecorded(transaction, *journal);
    }

    // Rewrites the journal, recorded as that process would have recorded it.
    static void rewriteRecorded(const FileReplacementTransaction& transaction,
                                const FileReplacementTransaction::Journal& journal) {
        // A journal is rewritten only by the object that wrote it: this one writes it anew.
        ASSERT_EQ(::unlink(PathCodec::encode(transaction.journalURL()).constData()), 0);
        RecordedJournal recorded(transaction.journalURL(), transaction.identifier());
        ASSERT_TRUE(recorded.write(FileReplacementTransaction::encodeJournal(journal)));
    }

    Result<bool> recover(bool includingCurrentProcess = false) {
        return FileReplacementTransaction::recoverPendingTransactions(tree.root(), std::nullopt,
                                                                      includingCurrentProcess);
    }

    QStringList entries() const {
        return QDir(tree.root())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    TempTree tree;
    SharedFolder::Call m_sharedRule = SharedFolder::call();
    WorkItemRecords::IdentityStatCall m_identityStat = WorkItemRecords::identityStatCall();
};

} // namespace

TEST_F(FileReplacementRecoveryTest, JournalIsWrittenWithSortedKeysAndStrictNames) {
    tree.write(u"Report.pdf"_s, "old");
    FileReplacementTransaction transaction(tree.path(u"Report.pdf"_s));
    EXPECT_TRUE(
        QFileInfo(transaction.backupURL()).fileName().startsWith(u".Report.pdf.sorvandel-replacement-"_s));
    ASSERT_TRUE(transaction.writeJournal(Phase::prepared));
    const QByteArray text = tree.read(QFileInfo(transaction.journalURL()).fileName());
    const QStringList keys = {u"backupName"_s, u"destinationName"_s,   u"identifier"_s, u"launchIdentifier"_s,
                              u"phase"_s,      u"processIdentifier"_s, u"version"_s};
    qsizetype last = -1;
    for (const QString& key : keys) {
        const qsizetype at = text.indexOf(u"\"%1\""_s.arg(key).toUtf8());
        ASSERT_GT(at, last) << key.toStdString();
        last = at;
    }
    const auto journal = FileReplacementTransaction::decodedJournal(transaction.journalURL());
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->phase, Phase::prepared);
    EXPECT_EQ(journal->processIdentifier, ::getpid());

    // Tampered journals: another version, a backup name of another identifier, a name leaving the folder.
    const auto tampered = [&](const char* key, const QJsonValue& value) {
        QJsonObject object = QJsonDocument::fromJson(text).object();
        object.insert(QString::fromLatin1(key), value);
        EXPECT_TRUE(
            FileSystemCalls::writeFileAtomically(transaction.journalURL(), QJsonDocument(object).toJson()));
        const auto decoded = FileReplacementTransaction::decodedJournal(transaction.journalURL());
        EXPECT_FALSE(decoded) << key;
        if (!decoded) {
            EXPECT_EQ(decoded.error().description, u"置き換えの復旧記録を読み取れません: "_s +
                                                       QFileInfo(transaction.journalURL()).fileName());
        }
    };
    tampered("version", 2);
    tampered("backupName", u".Report.pdf.sorvandel-replacement-00000000-0000-0000-0000-000000000001"_s);
    tampered("destinationName", u"../Report.pdf"_s);
    tampered("backupName", u"../.Report.pdf.sorvandel-replacement-"_s +
                               journal->identifier.toString(QUuid::WithoutBraces).toUpper());
}

// In a private folder recovery finishes or undoes the replacement and leaves only the user's items. In
// a shared one it removes nothing: it renames the old item back where nothing stands, or beside the new
// one, and leaves the backup of a finished replacement and the journal, which is never acted on again,
// for the listing to show and to say once.
TEST_F(FileReplacementRecoveryTest, RecoversEachPhaseWithoutLosingEitherItem) {
    struct Case {
        const char* label;
        Phase phase;
        bool destination, backup;
        QStringList expected; // folder contents after recovery ("<backup>", "<journal>": theirs)
        QByteArray reportContents;
        bool shared = false;
    };
    const Case cases[] = {
        {"transferred, both", Phase::transferred, true, true, {u"Report.pdf"_s}, "new"},
        {"transferred, backup only", Phase::transferred, false, true, {u"Report.pdf"_s}, "old"},
        {"backedUp, backup only", Phase::backedUp, false, true, {u"Report.pdf"_s}, "old"},
        {"backedUp, both: the new item stays, the old one beside it",
         Phase::backedUp,
         true,
         true,
         {u"Report.pdf"_s, u"Report（復元）.pdf"_s},
         "new"},
        {"prepared, both", Phase::prepared, true, true, {u"Report.pdf"_s, u"Report（復元）.pdf"_s}, "new"},
        {"prepared, destination only", Phase::prepared, true, false, {u"Report.pdf"_s}, "new"},
        {"shared: transferred, both",
         Phase::transferred,
         true,
         true,
         {u"<backup>"_s, u"<journal>"_s, u"Report.pdf"_s},
         "new",
         true},
        {"shared: transferred, backup only",
         Phase::transferred,
         false,
         true,
         {u"<journal>"_s, u"Report.pdf"_s},
         "old",
         true},
        {"shared: backedUp, backup only",
         Phase::backedUp,
         false,
         true,
         {u"<journal>"_s, u"Report.pdf"_s},
         "old",
         true},
        {"shared: backedUp, both: the new item stays, the old one beside it",
         Phase::backedUp,
         true,
         true,
         {u"<journal>"_s, u"Report.pdf"_s, u"Report（復元）.pdf"_s},
         "new",
         true},
        {"shared: prepared, destination only",
         Phase::prepared,
         true,
         false,
         {u"<journal>"_s, u"Report.pdf"_s},
         "new",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        presentShared(c.shared);
        for (const QString& name : entries()) {
            ASSERT_TRUE(test::removeTree(tree.path(name)));
        }
        tree.write(u"Report.pdf"_s, "old");
        FileReplacementTransaction transaction(tree.path(u"Report.pdf"_s));
        if (c.phase == Phase::prepared) {
            writeJournalOf(transaction, Phase::prepared);
        }
        transaction.walkReplacedItem();
        ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"Report.pdf"_s), transaction.backupURL()));
        if (c.phase != Phase::prepared) {
            writeJournalOf(transaction, c.phase);
        }
        if (c.destination)
            tree.write(u"Report.pdf"_s, "new");
        if (!c.backup) {
            ASSERT_TRUE(test::removeTree(transaction.backupURL()));
        }
        if (c.destination && c.phase != Phase::prepared) {
            // The new item placed, as the journal says.
            ASSERT_TRUE(transaction.recordPlacedItem(tree.path(u"Report.pdf"_s)));
            writeJournalOf(transaction, c.phase);
        }
        const Result<bool> result = recover();
        ASSERT_TRUE(result);
        EXPECT_TRUE(*result);
        QStringList expected;
        for (const QString& name : c.expected)
            expected.append(name == u"<backup>"_s    ? PathCodec::fileName(transaction.backupURL())
                            : name == u"<journal>"_s ? PathCodec::fileName(transaction.journalURL())
                                                     : name);
        expected.sort();
        EXPECT_EQ(entries(), expected);
        EXPECT_EQ(tree.read(u"Report.pdf"_s), c.reportContents);
        // Settled once: the next pass finds nothing to do, and the listing shows every item left.
        EXPECT_EQ(recover().value_or(true), false);
        EXPECT_EQ(listed(), expected);
        EXPECT_EQ(RecoveryLeftovers::take(tree.root()).has_value(), c.shared);
        EXPECT_FALSE(RecoveryLeftovers::take(tree.root()).has_value());
    }
}

// After a killed replacement the user's next new folder may take the old item's inode; renamed to the
// backup's name, it is not the old item, because the journal recorded the old item's birth: a finished
// replacement's recovery leaves it, and the listing shows it. A journal of an earlier version, without
// births, still vouches for the backup in a private folder, and for nothing in a shared one: there a
// replacement killed before its new item was placed leaves the backup under its name, never renamed back
// on the journal's word (in a shared folder a finished one's backup stays whatever the journal says).
TEST_F(FileReplacementRecoveryTest, ABackupOnAReusedInodeOrWithoutARecordedBirthIsKept) {
    const struct {
        const char* label;
        Phase phase;
        bool reusedInode;
        bool journalWithoutBirths;
        bool shared;
        bool backupKept;
    } cases[] = {
        {"the old item", Phase::transferred, false, false, false, false},
        {"a later item on the old item's inode", Phase::transferred, true, false, false, true},
        {"a journal without births, private folder", Phase::transferred, false, true, false, false},
        {"a journal without births, private folder, before placing", Phase::prepared, false, true, false,
         false},
        {"a journal without births, shared folder, before placing", Phase::prepared, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const QString& name : entries()) {
            ASSERT_TRUE(test::removeTree(tree.path(name)));
        }
        presentShared(false);
        tree.write(u"Project/old.txt"_s, "old");
        FileReplacementTransaction transaction(tree.path(u"Project"_s));
        ASSERT_TRUE(transaction.writeJournal(Phase::prepared));
        ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"Project"_s), transaction.backupURL()));
        if (c.phase == Phase::transferred)
            tree.write(u"Project/new.txt"_s, "new");
        writeJournalOf(transaction, c.phase);
        if (c.journalWithoutBirths) {
            auto journal = FileReplacementTransaction::decodedJournal(transaction.journalURL());
            ASSERT_TRUE(journal);
            ASSERT_FALSE(journal->backupStamp.isEmpty());
            journal->backupStamp.clear();
            journal->placedStamp.clear();
            rewriteRecorded(transaction, *journal);
        }
        presentShared(c.shared);
        if (c.reusedInode)
            presentItemsBornLater(100);
        (void)recover();
        WorkItemRecords::identityStatCall() = m_identityStat;
        EXPECT_EQ(entries().contains(PathCodec::fileName(transaction.backupURL())), c.backupKept);
        if (c.backupKept) {
            EXPECT_EQ(tree.read(PathCodec::fileName(transaction.backupURL()) + u"/old.txt"_s), "old");
            if (c.reusedInode)
                presentItemsBornLater(100);
            EXPECT_TRUE(listed().contains(PathCodec::fileName(transaction.backupURL())));
            WorkItemRecords::identityStatCall() = m_identityStat;
        }
        if (c.phase == Phase::transferred)
            EXPECT_EQ(tree.read(u"Project/new.txt"_s), "new");
        else if (!c.backupKept)
            EXPECT_EQ(tree.read(u"Project/old.txt"_s), "old");
        else
            EXPECT_FALSE(tree.exists(u"Project"_s));
    }
}

// The rule on a folder's status: another user's folder (not root's), a folder others may write without
// the sticky bit, or a network volume.
TEST(SharedFolder, TellsWhereAnotherUserCanRenameTheUsersItems) {
    const uid_t user = 1000;
    const struct {
        const char* label;
        uid_t owner;
        mode_t mode;
        bool network;
        bool shared;
    } cases[] = {
        {"the user's own folder", user, 0755, false, false},
        {"root's folder", 0, 0755, false, false},
        {"another user's folder", 1001, 0755, false, true},
        {"writable by the group", user, 0775, false, true},
        {"writable by all", user, 0777, false, true},
        {"writable by all with the sticky bit", user, 01777, false, false},
        {"root's folder writable by all with the sticky bit", 0, 01777, false, false},
        {"on a network volume", user, 0700, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        struct stat folder {};
        folder.st_uid = c.owner;
        folder.st_mode = S_IFDIR | c.mode;
        EXPECT_EQ(SharedFolder::judge(folder, user, c.network), c.shared);
    }
    // On real folders, by their descriptors.
    TempTree tree({u"private/"_s, u"open/"_s, u"sticky/"_s});
    ASSERT_EQ(::chmod(PathCodec::encode(tree.path(u"private"_s)).constData(), 0700), 0);
    ASSERT_EQ(::chmod(PathCodec::encode(tree.path(u"open"_s)).constData(), 0777), 0);
    ASSERT_EQ(::chmod(PathCodec::encode(tree.path(u"sticky"_s)).constData(), 01777), 0);
    for (const auto& [name, shared] :
         {std::pair{u"private"_s, false}, std::pair{u"open"_s, true}, std::pair{u"sticky"_s, false}}) {
        const int fd =
            ::open(PathCodec::encode(tree.path(name)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(SharedFolder::isShared(fd), shared) << name.toStdString();
        ::close(fd);
    }
}

TEST_F(FileReplacementRecoveryTest, RecoveryNameCountsUpAndBothMissingKeepsTheJournal) {
    tree.write(u"Report（復元）.pdf"_s, "earlier");
    tree.write(u"Report.pdf"_s, "old");
    FileReplacementTransaction transaction(tree.path(u"Report.pdf"_s));
    writeJournalOf(transaction, Phase::prepared);
    ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"Report.pdf"_s), transaction.backupURL()));
    tree.write(u"Report.pdf"_s, "new");
    ASSERT_TRUE(recover());
    EXPECT_EQ(tree.read(u"Report（復元 2）.pdf"_s), "old");

    FileReplacementTransaction lost(tree.path(u"Gone.txt"_s));
    tree.write(u"Gone.txt"_s, "x");
    writeJournalOf(lost, Phase::prepared);
    ASSERT_TRUE(test::removeTree(tree.path(u"Gone.txt"_s)));
    const Result<bool> result = recover();
    ASSERT_FALSE(result);
    EXPECT_TRUE(FileReplacementTransactionError::is(result.error(),
                                                    FileReplacementTransactionError::Case::recoveryFailed));
    EXPECT_TRUE(QFileInfo::exists(lost.journalURL()));
}

TEST_F(FileReplacementRecoveryTest, LeavesJournalsOfLivingWritersAndSkipsUntrustedOnes) {
    const auto prepare = [&](const QString& name, pid_t pid, bool sameLaunch) {
        tree.write(name, "old");
        auto transaction = std::make_unique<FileReplacementTransaction>(tree.path(name));
        writeJournalOf(*transaction, Phase::prepared, pid, sameLaunch);
        EXPECT_TRUE(FileSystemCalls::renameNoReplace(tree.path(name), transaction->backupURL()));
        return transaction;
    };
    const auto ours = prepare(u"ours.txt"_s, kDeadPid, true);
    const auto otherUser = prepare(u"other-user.txt"_s, kOtherUsersPid, false);
    const auto ourPid = prepare(u"our-pid.txt"_s, ::getpid(), false);
    const auto dead = prepare(u"dead.txt"_s, kDeadPid, false);
    // A journal that does not decode and one whose backup is no longer the recorded item.
    tree.write(u".bad.txt"_s + WorkNames::journalMarker() + u"X.json"_s, "{not json");
    const auto swapped = prepare(u"swapped.txt"_s, kDeadPid, false);
    tree.write(u"planted"_s, "planted"); // made while the backup exists, so it cannot reuse its inode
    ASSERT_TRUE(test::removeTree(swapped->backupURL()));
    ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"planted"_s), swapped->backupURL()));

    ASSERT_TRUE(recover());
    EXPECT_EQ(tree.read(u"dead.txt"_s), "old");
    for (const auto* kept : {ours.get(), otherUser.get(), ourPid.get(), swapped.get()})
        EXPECT_TRUE(QFileInfo::exists(kept->journalURL())) << kept->journalURL().toStdString();
    EXPECT_FALSE(QFileInfo::exists(tree.path(u"swapped.txt"_s)));

    ASSERT_TRUE(recover(true));
    EXPECT_EQ(tree.read(u"ours.txt"_s), "old");
    EXPECT_EQ(tree.read(u"other-user.txt"_s), "old");
}

TEST_F(FileReplacementRecoveryTest, AJournalOfAnotherHostOnALocalVolumeIsRecovered) {
    // A disk written by another machine: none of that machine's processes runs here.
    tree.write(u"a.txt"_s, "old");
    FileReplacementTransaction transaction(tree.path(u"a.txt"_s));
    ASSERT_TRUE(transaction.writeJournal(Phase::prepared));
    auto journal = FileReplacementTransaction::decodedJournal(transaction.journalURL());
    journal->hostIdentifier = u"another-host"_s;
    journal->launchIdentifier = QUuid::createUuid();
    journal->processIdentifier = ::getpid(); // alive here, but that number means nothing for the other host
    rewriteRecorded(transaction, *journal);
    ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"a.txt"_s), transaction.backupURL()));
    const Result<bool> result = recover();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(entries(), QStringList{u"a.txt"_s});
    EXPECT_EQ(tree.read(u"a.txt"_s), "old");
}

TEST_F(FileReplacementRecoveryTest, RecoveryFinishesAfterTheVolumeCameBackWithOtherNumbers) {
    // Plugged in again: the same backup now reports another device number; its inode is the same.
    tree.write(u"a.txt"_s, "old");
    tree.create({u"folder/inner/"_s});
    for (const QString& name : {u"a.txt"_s, u"folder"_s}) {
        FileReplacementTransaction transaction(tree.path(name));
        ASSERT_TRUE(transaction.writeJournal(Phase::prepared));
        auto journal = FileReplacementTransaction::decodedJournal(transaction.journalURL());
        journal->backupDevice += 17;
        journal->launchIdentifier = QUuid::createUuid();
        journal->processIdentifier = kDeadPid;
        rewriteRecorded(transaction, *journal);
        ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(name), transaction.backupURL()));
    }
    const Result<bool> result = recover();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(entries(), (QStringList{u"a.txt"_s, u"folder"_s}));
    EXPECT_EQ(tree.read(u"a.txt"_s), "old");
    EXPECT_TRUE(tree.exists(u"folder/inner"_s));
}

// A link is an item of its own, whether its target exists or not: a replacement of a dangling link killed
// at any phase settles, the link back at its name or the new item there, and nothing left beside it.
TEST_F(FileReplacementRecoveryTest, AReplacementOfADanglingLinkSettlesWhereverItWasKilled) {
    const struct {
        Phase phase;
        bool linkMovedAside;
        bool newItemPlaced;
        QByteArray expected; // the link's target, or the new item's contents
    } cases[] = {
        {Phase::prepared, false, false, "missing-target"},
        {Phase::prepared, true, false, "missing-target"},
        {Phase::backedUp, true, false, "missing-target"},
        {Phase::transferred, true, true, "new"},
    };
    // Dangling links too.
    const auto allEntries = [this] {
        return QDir(tree.root())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toRawValue(c.phase).toStdString() + (c.linkMovedAside ? " moved aside" : ""));
        for (const QString& name : allEntries())
            ASSERT_TRUE(test::removeTree(tree.path(name)));
        ASSERT_EQ(::symlink("missing-target", tree.path(u"link"_s).toUtf8().constData()), 0);
        FileReplacementTransaction transaction(tree.path(u"link"_s));
        writeJournalOf(transaction, Phase::prepared);
        if (c.linkMovedAside) {
            transaction.walkReplacedItem();
            ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"link"_s), transaction.backupURL()));
        }
        writeJournalOf(transaction, c.phase);
        if (c.newItemPlaced)
            tree.write(u"link"_s, "new");
        const Result<bool> result = recover();
        ASSERT_TRUE(result) << result.error().description.toStdString();
        EXPECT_TRUE(*result);
        EXPECT_EQ(allEntries(), QStringList{u"link"_s});
        const QFileInfo link(tree.path(u"link"_s));
        EXPECT_EQ(link.isSymLink() ? link.symLinkTarget().section(u'/', -1).toUtf8() : tree.read(u"link"_s),
                  c.expected);
    }
}

TEST_F(FileReplacementRecoveryTest, ABackupThatIsPlainlyAnotherItemIsLeftAlone) {
    const struct {
        const char* label;
        std::function<void(const QString& backup)> change;
    } cases[] = {
        {"another size", [&](const QString& backup) { ASSERT_TRUE(QFile::resize(backup, 40)); }},
        {"another kind",
         [&](const QString& backup) {
             ASSERT_TRUE(QFile::remove(backup));
             ASSERT_TRUE(QDir().mkdir(backup));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        tree.write(u"a.txt"_s, "old");
        FileReplacementTransaction transaction(tree.path(u"a.txt"_s));
        writeJournalOf(transaction, Phase::prepared);
        ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"a.txt"_s), transaction.backupURL()));
        c.change(transaction.backupURL());
        ASSERT_TRUE(recover());
        EXPECT_TRUE(QFileInfo::exists(transaction.journalURL()));
        EXPECT_TRUE(QFileInfo::exists(transaction.backupURL()));
        EXPECT_FALSE(tree.exists(u"a.txt"_s));
        for (const QString& name : entries())
            ASSERT_TRUE(test::removeTree(tree.path(name)));
    }
}

TEST_F(FileReplacementRecoveryTest, TheTemporaryFileOfAKilledJournalWriteIsRemoved) {
    tree.write(u"a.txt"_s, "old");
    FileReplacementTransaction transaction(tree.path(u"a.txt"_s));
    writeJournalOf(transaction, Phase::prepared);
    const QByteArray contents = tree.read(QFileInfo(transaction.journalURL()).fileName());
    const QString temporary = u"."_s + QFileInfo(transaction.journalURL()).fileName() + u".tmp-dead"_s;
    const QString torn = u"."_s + QFileInfo(transaction.journalURL()).fileName() + u".tmp-torn"_s;
    const QString fresh = u"."_s + QFileInfo(transaction.journalURL()).fileName() + u".tmp-fresh"_s;
    ASSERT_TRUE(test::removeTree(transaction.journalURL()));
    tree.write(temporary, contents);      // complete, of a process that is gone
    tree.write(torn, contents.left(20));  // cut short, long ago
    tree.write(fresh, contents.left(20)); // cut short just now: its writer may still be at work
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    QFile tornFile(tree.path(torn));
    ASSERT_TRUE(tornFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(tornFile.setFileTime(longAgo, QFileDevice::FileModificationTime));
    tornFile.close();
    // Named with their writer's id, as journal writes now name them: an empty one, made by a write
    // killed right after it created the file, goes as soon as its writer is gone, however fresh.
    const QString named = PathCodec::fileName(transaction.journalTemporaryURL());
    const QString ourId = u".json.tmp-%1-"_s.arg(::getpid());
    ASSERT_TRUE(named.contains(ourId)) << named.toStdString();
    QString emptyOfDeadWriter = named;
    emptyOfDeadWriter.replace(ourId, u".json.tmp-%1-"_s.arg(kDeadPid));
    tree.write(emptyOfDeadWriter, {});
    tree.write(named, {});
    // Each made by a journal write of this program, which records what it makes.
    for (const QString& name : {temporary, torn, fresh, emptyOfDeadWriter, named})
        ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(name)));
    const Result<bool> result = recover();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(entries(), (QStringList{fresh, named, u"a.txt"_s}));
}

// A replacement killed in its middle phase (after the old item went aside, with the new item placed just
// before the journal said so, or during the roll-back): whatever stands at the destination stays, the new
// item the replacement placed or any other, and the old item goes beside it under a recovery name. Where
// the roll-back had already hidden the new item, the old one goes back to its name.
TEST_F(FileReplacementRecoveryTest, AReplacementKilledInItsMiddlePhaseKeepsBothItems) {
    const struct {
        const char* label;
        bool placed;       // the new item stands at the destination
        bool placedHidden; // ... or was hidden for removal and partly removed
        bool other;        // an item that the replacement did not place stands at the destination
        QStringList expected;
        bool newDeviceNumber = false; // the volume came back under another device number since
    } cases[] = {
        {"placed", true, false, false, {u"proj"_s, u"proj（復元）"_s}},
        {"placed, hidden and half removed", false, true, false, {u"proj"_s}},
        {"another item appeared", false, false, true, {u"proj"_s, u"proj（復元）"_s}},
        {"placed, volume under a new device number",
         true,
         false,
         false,
         {u"proj"_s, u"proj（復元）"_s},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const QString& name : entries())
            ASSERT_TRUE(test::removeTree(tree.path(name)));
        tree.write(u"proj/old.txt"_s, "old");
        FileReplacementTransaction transaction(tree.path(u"proj"_s));
        writeJournalOf(transaction, Phase::prepared);
        ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"proj"_s), transaction.backupURL()));
        const QString partial = WorkNames::partialPrefix() + u"%1-ABC-proj"_s.arg(kDeadPid);
        tree.write(partial + u"/new.txt"_s, "new");
        tree.write(partial + u"/inner/deep.txt"_s, "new");
        ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(partial))); // as the copy that made it does
        ASSERT_TRUE(transaction.recordPlacedItem(tree.path(partial)));
        writeJournalOf(transaction, Phase::backedUp);
        if (c.newDeviceNumber) {
            auto journal = FileReplacementTransaction::decodedJournal(transaction.journalURL());
            ASSERT_TRUE(journal);
            journal->placedDevice += 17;
            rewriteRecorded(transaction, *journal);
        }
        if (c.placed || c.placedHidden) {
            ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(partial), tree.path(u"proj"_s)));
        }
        if (c.placedHidden) {
            ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"proj"_s), tree.path(partial)));
            ASSERT_TRUE(test::removeTree(tree.path(partial + u"/new.txt"_s)));
        }
        if (c.other) {
            tree.write(u"proj/other.txt"_s, "other"); // made while the partial exists: another inode
            ASSERT_TRUE(test::removeTree(tree.path(partial)));
        }
        const Result<bool> result = recover();
        ASSERT_TRUE(result) << result.error().description.toStdString();
        EXPECT_TRUE(*result);
        EXPECT_EQ(entries(), c.expected);
        const bool besideIt = c.placed || c.other;
        EXPECT_EQ(tree.read(besideIt ? u"proj（復元）/old.txt"_s : u"proj/old.txt"_s), "old");
        EXPECT_EQ(tree.exists(u"proj/new.txt"_s), c.placed);
        EXPECT_EQ(tree.exists(u"proj/inner/deep.txt"_s), c.placed);
    }
}

// Recovery acts on the folder it opened and judged, through its descriptor. Another user exchanges that
// folder by path with one of theirs once the journal is opened; theirs holds other names of the same items
// (hard links) under the backup's and the destination's names, so only the folder tells the two apart. The
// replacement is settled in the folder that was judged, wherever it now is, and nothing in the
// exchanged-in folder is touched.
TEST_F(FileReplacementRecoveryTest, AFolderExchangedByPathAfterItWasOpenedIsNotTheOneActedOn) {
    const auto contents = [](const QString& folder) {
        QMap<QString, QByteArray> found;
        for (const QString& name :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            QFile file(PathCodec::join(folder, name));
            found.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
        }
        return found;
    };
    const struct {
        const char* label;
        Phase phase;
        bool destination; // a new item stands at the destination...
        bool placed;      // ... the one the journal says the replacement placed
        QMap<QString, QByteArray> expected;
    } cases[] = {
        {"backed up, backup only: the old item goes back",
         Phase::backedUp,
         false,
         false,
         {{u"Report.pdf"_s, "old"}}},
        {"prepared, both: the old item goes beside the new one",
         Phase::prepared,
         true,
         false,
         {{u"Report.pdf"_s, "new"}, {u"Report（復元）.pdf"_s, "old"}}},
        {"backed up, the new item placed: it stays and the old one goes beside it",
         Phase::backedUp,
         true,
         true,
         {{u"Report.pdf"_s, "new"}, {u"Report（復元）.pdf"_s, "old"}}},
        {"transferred, both: the old item goes", Phase::transferred, true, true, {{u"Report.pdf"_s, "new"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const TempTree judged;
        const TempTree other;
        judged.write(u"Report.pdf"_s, "old");
        FileReplacementTransaction transaction(judged.path(u"Report.pdf"_s));
        writeJournalOf(transaction, Phase::prepared);
        transaction.walkReplacedItem();
        ASSERT_TRUE(FileSystemCalls::renameNoReplace(judged.path(u"Report.pdf"_s), transaction.backupURL()));
        if (c.destination)
            judged.write(u"Report.pdf"_s, "new");
        if (c.placed) {
            ASSERT_TRUE(transaction.recordPlacedItem(judged.path(u"Report.pdf"_s)));
        }
        if (c.phase != Phase::prepared)
            writeJournalOf(transaction, c.phase);
        for (const QString& name : {PathCodec::fileName(transaction.backupURL()), u"Report.pdf"_s}) {
            if (judged.exists(name)) {
                ASSERT_EQ(::link(PathCodec::encode(judged.path(name)).constData(),
                                 PathCodec::encode(other.path(name)).constData()),
                          0);
            }
        }
        other.write(u"theirs.txt"_s, "theirs");
        const QMap<QString, QByteArray> othersBefore = contents(other.root());

        std::optional<FolderExchangeAtFirstJournal> exchange(std::in_place, judged.root(), other.root());
        const Result<bool> recovered =
            FileReplacementTransaction::recoverPendingTransactions(judged.root(), std::nullopt, false);
        ASSERT_TRUE(exchange->exchanged());
        exchange.reset();
        ASSERT_TRUE(recovered) << recovered.error().description.toStdString();
        EXPECT_TRUE(*recovered);
        // The judged folder now stands under the other's path, and the other's under the judged one's.
        EXPECT_EQ(contents(judged.root()), othersBefore);
        EXPECT_EQ(contents(other.root()), c.expected);
    }
}

// However long the replaced item's name, the temporary file of a journal write has a legal name that
// the listing hides and recovery recognises, and the journal it was written for is found from it.
TEST_F(FileReplacementRecoveryTest, JournalTemporariesOfTheLongestNamesAreBoundedAndRecognised) {
    for (const QString& name : {QString(251, u'a') + u".txt"_s, QString(85, u'長')}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(PathCodec::encode(name).size(), 255);
        tree.write(name, "old");
        FileReplacementTransaction transaction(tree.path(name));
        writeJournalOf(transaction, Phase::prepared);
        QString temporary = transaction.journalTemporaryURL();
        EXPECT_LE(PathCodec::encode(PathCodec::fileName(temporary)).size(), PathCodec::maximumNameBytes);
        // As a writer that is gone named it: another process id of the same length.
        const QString ourId = QString::number(::getpid());
        temporary.replace(u".json.tmp-"_s + ourId + u'-',
                          u".json.tmp-"_s + QString(ourId.size(), ourId.startsWith(u'9') ? u'8' : u'9') +
                              u'-');
        EXPECT_TRUE(DirectoryService::isWorkFileName(PathCodec::encode(PathCodec::fileName(temporary))));
        // What a write killed before its rename leaves: the complete record under the temporary name.
        ASSERT_TRUE(FileSystemCalls::renameNoReplace(transaction.journalURL(), temporary));
        ASSERT_TRUE(WorkItemRecords::recordMadeAt(temporary)); // as the write that made it does
        const Result<bool> result = recover();
        ASSERT_TRUE(result) << result.error().description.toStdString();
        EXPECT_TRUE(*result);
        EXPECT_EQ(entries(), QStringList{name});
        EXPECT_EQ(tree.read(name), "old");
        ASSERT_TRUE(test::removeTree(tree.path(name)));
    }
}

namespace {

// Records the entries of the tree's root whose names begin with `prefix` as the program records the work
// items it makes.
void recordAsMade(const TempTree& tree, const QString& prefix) {
    QStringList made = QDir(tree.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    made.removeIf([&prefix](const QString& name) { return !name.startsWith(prefix); });
    for (const QString& name : std::as_const(made))
        ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(name)));
}

} // namespace

TEST_F(FileReplacementRecoveryTest, RemovesOnlyAbandonedPartialCopies) {
    const QString prefix = WorkNames::partialPrefix();
    tree.write(prefix + u"nohyphen"_s, "x");
    tree.write(prefix + u"%1-ABC-a.txt"_s.arg(kDeadPid), "x");
    tree.write(prefix + u"%1-ABC-b.txt"_s.arg(::getpid()), "x");
    tree.write(prefix + u"%1-ABC-c.txt"_s.arg(kOtherUsersPid), "x");
    tree.create({prefix + u"%1-ABC-folder/inner/"_s.arg(kDeadPid)});
    tree.write(u"plain.txt"_s, "x");
    recordAsMade(tree, prefix);
    const Result<bool> result = recover();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(entries(), (QStringList{prefix + u"%1-ABC-b.txt"_s.arg(::getpid()),
                                      prefix + u"%1-ABC-c.txt"_s.arg(kOtherUsersPid), u"plain.txt"_s}));
    const Result<bool> again = recover();
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
}

TEST_F(FileReplacementRecoveryTest, RemovesAbandonedArchiveWorkFoldersEvenWithReadOnlyFolders) {
    const QString extract = WorkNames::extractWorkPrefix();
    const QString archive = WorkNames::archiveWorkPrefix();
    tree.write(extract + u"%1-ABC/refused/x"_s.arg(kDeadPid), "x");
    ASSERT_EQ(::chmod(tree.path(extract + u"%1-ABC/refused"_s.arg(kDeadPid)).toUtf8().constData(), 0555), 0);
    tree.write(archive + u"%1-DEF/archive.zip"_s.arg(kDeadPid), "x");
    tree.write(extract + u"%1-GHI/x"_s.arg(::getpid()), "x");
    recordAsMade(tree, u".sorvandel-"_s);
    OwnerPermissionsEnforced permissions;
    const Result<bool> result = recover();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(entries(), QStringList{extract + u"%1-GHI"_s.arg(::getpid())});
}

TEST_F(FileReplacementRecoveryTest, AFinishedReplacementDiscardsABackupHoldingReadOnlyFolders) {
    tree.write(u"proj/locked/kept.txt"_s, "old");
    FileReplacementTransaction transaction(tree.path(u"proj"_s));
    writeJournalOf(transaction, Phase::prepared);
    transaction.walkReplacedItem();
    ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"proj"_s), transaction.backupURL()));
    writeJournalOf(transaction, Phase::transferred);
    tree.write(u"proj/new.txt"_s, "new");
    ASSERT_EQ(::chmod(PathCodec::encode(transaction.backupURL() + u"/locked"_s).constData(), 0555), 0);
    OwnerPermissionsEnforced permissions;
    const Result<bool> result = recover();
    ASSERT_TRUE(result) << result.error().description.toStdString();
    EXPECT_TRUE(*result);
    EXPECT_EQ(entries(), QStringList{u"proj"_s});
    EXPECT_EQ(tree.read(u"proj/new.txt"_s), "new");
}

TEST(FileReplacementTransaction, NamesAndNameCheck) {
    const QString partial = WorkNames::partialTransferName(u"報告書.pdf"_s);
    EXPECT_TRUE(partial.startsWith(u".sorvandel-partial-%1-"_s.arg(::getpid())));
    EXPECT_TRUE(partial.endsWith(u"-報告書.pdf"_s));
    EXPECT_NE(partial, WorkNames::partialTransferName(u"報告書.pdf"_s));
    for (const QString& bad : {QString(), u"."_s, u".."_s, u"a/b"_s, u"a\0b"_s})
        EXPECT_FALSE(FileReplacementTransaction::isValidName(bad));
    EXPECT_TRUE(FileReplacementTransaction::isValidName(u" .a: "_s));
    EXPECT_TRUE(WorkNames::journalMarker().startsWith(WorkNames::backupMarker()));
}
