// Journals written by someone other than the user's own program (an extracted archive, removable media,
// another user of a shared folder), and the user's items renamed to the program's work names, are input,
// never orders: the victim's plain listing of the folder,
// run twice (some attacks need a second listing to finish), leaves every one of the victim's items as it
// was, byte for byte, under its name and with its identity. Journals the program recorded still recover
// (FileReplacementTransactionTest, RenamePlanTest, CrashSafetyTest).
#include "TmpfsMount.h"
#include "files/DirectoryService.h"
#include "operations/FileReplacementTransaction.h"
#include "operations/JournalRegistry.h"
#include "operations/ManagedFileOperationExecutor.h"
#include "operations/PrivateState.h"
#include "operations/RenamePlan.h"
#include "operations/SharedFolder.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/VolumeKey.h"
#include "support/ListedNames.h"
#include "support/TempTree.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using Phase = FileReplacementTransaction::Phase;

namespace {

constexpr qint64 kDeadPid = 999'991;

QString craftedUuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

struct stat craftedStatOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(PathCodec::encode(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// What the victim has: each item's contents (a folder's as "<folder>") and identity.
struct Item {
    QByteArray contents;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Item&) const = default;
};
using Items = QMap<QString, Item>;

const QStringList kVictimFiles{u"thesis.odt"_s, u"victim.txt"_s, u"notes/a.txt"_s};

Items victimItems(const TempTree& folder) {
    Items items;
    for (const QString& name : kVictimFiles + QStringList{u"notes"_s}) {
        struct stat st {};
        if (::lstat(PathCodec::encode(folder.path(name)).constData(), &st) != 0)
            continue;
        items.insert(
            name, {S_ISDIR(st.st_mode) ? QByteArray("<folder>") : folder.read(name), st.st_dev, st.st_ino});
    }
    return items;
}

// One step of a plan journal as it is written.
struct Step {
    QString oldName;
    QString newName;
    qint64 inode;
    qint64 fileType = S_IFREG;
};

QByteArray planJournal(const QUuid& identifier, const QList<Step>& steps, const QString& host,
                       qint64 pid = kDeadPid) {
    QJsonArray records;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step& step = steps.at(i);
        records.append(QJsonObject{{u"oldName"_s, step.oldName},
                                   {u"workName"_s, u".sorvandel-batch-rename-%1"_s.arg(i)},
                                   {u"newName"_s, step.newName},
                                   {u"inode"_s, step.inode},
                                   {u"fileType"_s, step.fileType}});
    }
    return QJsonDocument(QJsonObject{{u"version"_s, 1},
                                     {u"identifier"_s, craftedUuidText(identifier)},
                                     {u"processIdentifier"_s, pid},
                                     {u"launchIdentifier"_s, craftedUuidText(QUuid::createUuid())},
                                     {u"hostIdentifier"_s, host},
                                     {u"reverting"_s, false},
                                     {u"steps"_s, records}})
        .toJson(QJsonDocument::Compact);
}

QString planJournalName(const QUuid& identifier) {
    return WorkNames::renameJournalPrefix() + craftedUuidText(identifier) + u".json"_s;
}

// A plan of one step per guessed inode around the victim's, each claiming that the victim's name is the
// new name of an item whose old name is a partial copy's: rolled back, the victim would go to that name,
// and the next listing would remove it. Written without a JSON library and without an allocation per
// step (each costs the sanitizer a stack trace).
QByteArray guessingPlanJournal(const QUuid& identifier, qint64 victimInode, qint64 guesses) {
    QByteArray text;
    text.reserve(guesses * 160 + 512);
    const auto appendNumber = [&text](qint64 value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text.append(digits, end - digits);
    };
    text.append(R"({"hostIdentifier":")").append(PrivateState::hostIdentifier().toUtf8());
    text.append(R"(","identifier":")").append(craftedUuidText(identifier).toUtf8());
    text.append(R"(","launchIdentifier":")").append(craftedUuidText(QUuid::createUuid()).toUtf8());
    text.append(R"(","processIdentifier":)");
    appendNumber(kDeadPid);
    text.append(R"(,"reverting":false,"steps":[)");
    const qint64 first = std::max<qint64>(1, victimInode - guesses / 2);
    for (qint64 i = 0; i < guesses; ++i) {
        text.append(i > 0 ? R"(,{"fileType":)" : R"({"fileType":)");
        appendNumber(S_IFREG);
        text.append(R"(,"inode":)");
        appendNumber(first + i);
        text.append(R"(,"newName":"thesis.odt","oldName":".sorvandel-partial-x-)");
        appendNumber(i);
        text.append(R"(","workName":".sorvandel-batch-rename-)");
        appendNumber(i);
        text.append(R"("})");
    }
    return text.append(R"(],"version":1})");
}

// A replacement journal whose "backup" is the attacker's file and whose placed item is the victim's:
// undoing it would hide and remove victim.txt and move the attacker's file into its place.
struct CraftedReplacement {
    QString journalPath;
    QUuid identifier;
    QByteArray contents;
};

CraftedReplacement replacementNamingTheVictim(const TempTree& folder, const QString& host) {
    FileReplacementTransaction transaction(folder.path(u"victim.txt"_s));
    folder.write(PathCodec::fileName(transaction.backupURL()), "attacker's backup");
    const struct stat backup = craftedStatOf(transaction.backupURL());
    const struct stat victim = craftedStatOf(folder.path(u"victim.txt"_s));
    FileReplacementTransaction::Journal journal;
    journal.identifier = transaction.identifier();
    journal.destinationName = u"victim.txt"_s;
    journal.backupName = PathCodec::fileName(transaction.backupURL());
    journal.phase = Phase::backedUp;
    journal.processIdentifier = kDeadPid;
    journal.launchIdentifier = QUuid::createUuid();
    journal.backupDevice = qint64(backup.st_dev);
    journal.backupInode = qint64(backup.st_ino);
    journal.backupFileType = qint64(backup.st_mode & S_IFMT);
    journal.backupSize = qint64(backup.st_size);
    journal.backupModificationTime = qint64(backup.st_mtim.tv_sec);
    journal.hostIdentifier = host;
    journal.placedDevice = qint64(victim.st_dev);
    journal.placedInode = qint64(victim.st_ino);
    return {transaction.journalURL(), transaction.identifier(),
            FileReplacementTransaction::encodeJournal(journal)};
}

class CraftedJournalTest : public TempHomeTest {
protected:
    void SetUp() override {
        // Every writer a journal names is gone: nothing but the record keeps recovery away.
        PrivateState::setProcessProbe([](pid_t) { return ESRCH; });
    }
    void TearDown() override {
        PrivateState::setProcessProbe({});
        JournalRegistry::journalStatCall() = [](int fd, struct stat* status) { return ::fstat(fd, status); };
        VolumeKey::probeCall() = VolumeKey::probe;
    }
};

// Every folder appears on a volume of this device number whose file system has an identity of its own (a
// file system id made from its UUID, as ext4 and btrfs have), or none (an id of zero).
void presentVolume(dev_t device, bool keepsIdentity) {
    VolumeKey::probeCall() = [device, keepsIdentity](int, VolumeKey::Probe* probe) {
        probe->device = device;
        probe->fileSystemId = keepsIdentity ? 0x5eed'1234'abcd'0042ULL : 0;
        return 0;
    };
}

// A folder holding the victim's items.
struct VictimFolder : TempTree {
    VictimFolder() {
        write(u"thesis.odt"_s, "four years of work");
        write(u"victim.txt"_s, "the victim's own text");
        write(u"notes/a.txt"_s, "notes");
    }

    // The victim's plain listing, hidden items shown; the names it shows.
    QStringList list() const { return listedNames(root()); }

    qint64 inodeOf(const QString& name) const { return qint64(craftedStatOf(path(name)).st_ino); }
};

} // namespace

TEST_F(CraftedJournalTest, NoCraftedJournalMakesTheVictimsListingTouchTheVictimsItems) {
    const QString thisHost = PrivateState::hostIdentifier();
    const auto plantPlan = [](const VictimFolder& folder, const QList<Step>& steps, const QString& host) {
        const QUuid identifier = QUuid::createUuid();
        folder.write(planJournalName(identifier), planJournal(identifier, steps, host));
    };
    const auto plantRecordedReplacement = [&](const VictimFolder& folder) {
        const CraftedReplacement crafted = replacementNamingTheVictim(folder, thisHost);
        // Even a record that matches (one left behind, say) does not vouch for such a file.
        RecordedJournal recorded(crafted.journalPath, crafted.identifier);
        EXPECT_TRUE(recorded.write(crafted.contents));
        return crafted;
    };
    const struct {
        const char* label;
        std::function<void(const VictimFolder&)> plant;
    } cases[] = {
        {"a plan step moves the victim to a partial copy's name",
         [&](const VictimFolder& folder) {
             plantPlan(folder,
                       {{u"thesis.odt"_s, u".sorvandel-partial-%1-x-thesis.odt"_s.arg(kDeadPid),
                         folder.inodeOf(u"thesis.odt"_s)}},
                       thisHost);
         }},
        {"a plan of 200,000 steps guesses the victim's inode",
         [&](const VictimFolder& folder) {
             const QUuid identifier = QUuid::createUuid();
             folder.write(planJournalName(identifier),
                          guessingPlanJournal(identifier, folder.inodeOf(u"thesis.odt"_s), 200'000));
         }},
        {"a plan hides the victim as a dot-file",
         [&](const VictimFolder& folder) {
             plantPlan(folder, {{u"thesis.odt"_s, u".thesis.odt"_s, folder.inodeOf(u"thesis.odt"_s)}},
                       thisHost);
         }},
        {"a plan hides the victim and puts the attacker's file under its name",
         [&](const VictimFolder& folder) {
             folder.write(u"attacker.odt"_s, "attacker");
             plantPlan(folder,
                       {{u"thesis.odt"_s, u".thesis.odt"_s, folder.inodeOf(u"thesis.odt"_s)},
                        {u"attacker.odt"_s, u"thesis.odt"_s, folder.inodeOf(u"attacker.odt"_s)}},
                       thisHost);
         }},
        {"a plan hides the victim and puts the attacker's folder under its name",
         [&](const VictimFolder& folder) {
             folder.create({u"attacker/"_s});
             plantPlan(folder,
                       {{u"thesis.odt"_s, u".thesis.odt"_s, folder.inodeOf(u"thesis.odt"_s)},
                        {u"attacker"_s, u"thesis.odt"_s, folder.inodeOf(u"attacker"_s), S_IFDIR}},
                       thisHost);
         }},
        {"a plan claims another host",
         [&](const VictimFolder& folder) {
             plantPlan(
                 folder,
                 {{u"thesis.odt"_s, u".sorvandel-partial-x-thesis.odt"_s, folder.inodeOf(u"thesis.odt"_s)}},
                 u"another-host"_s);
         }},
        {"a replacement journal names the victim as the item it placed",
         [&](const VictimFolder& folder) {
             const CraftedReplacement crafted = replacementNamingTheVictim(folder, thisHost);
             folder.write(PathCodec::fileName(crafted.journalPath), crafted.contents);
         }},
        {"a replacement journal of another host names the victim",
         [&](const VictimFolder& folder) {
             const CraftedReplacement crafted = replacementNamingTheVictim(folder, u"another-host"_s);
             folder.write(PathCodec::fileName(crafted.journalPath), crafted.contents);
         }},
        {"an oversized plan",
         [&](const VictimFolder& folder) {
             const QUuid identifier = QUuid::createUuid();
             QByteArray journal = planJournal(
                 identifier, {{u"thesis.odt"_s, u".thesis.odt"_s, folder.inodeOf(u"thesis.odt"_s)}},
                 thisHost);
             journal.insert(journal.size() - 1, QByteArray(32 * 1024 * 1024, ' '));
             folder.write(planJournalName(identifier), journal);
         }},
        {"a recorded journal owned by another user",
         [&](const VictimFolder& folder) {
             plantRecordedReplacement(folder);
             JournalRegistry::journalStatCall() = [](int fd, struct stat* status) {
                 const int result = ::fstat(fd, status);
                 status->st_uid = ::geteuid() + 1;
                 return result;
             };
         }},
        {"a recorded journal that others may write",
         [&](const VictimFolder& folder) {
             const CraftedReplacement crafted = plantRecordedReplacement(folder);
             ASSERT_EQ(::chmod(PathCodec::encode(crafted.journalPath).constData(), 0666), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const VictimFolder folder;
        const Items before = victimItems(folder);
        ASSERT_EQ(before.size(), 4);
        c.plant(folder);

        for (int listing = 1; listing <= 2; ++listing) {
            const QStringList shown = folder.list();
            for (const QString& name : {u"thesis.odt"_s, u"victim.txt"_s, u"notes"_s})
                EXPECT_TRUE(shown.contains(name)) << "listing " << listing << ": " << name.toStdString();
        }
        EXPECT_EQ(victimItems(folder), before);
        TearDown();
        SetUp();
    }
}

// A genuine journal, with its record, whose volume came back under another device number (a disk image
// on another loop device, a removable disk on another port): where the file system keeps an identity of
// its own, the journal is recovered as if nothing had changed; where it has none, the journal is left
// alone, and what it kept aside is listed under a name that says whose it is.
TEST_F(CraftedJournalTest, AGenuineJournalSurvivesANewDeviceNumberWhereTheVolumeKeepsItsIdentity) {
    enum class Kind { prepared, backedUp, transferred, renamePlan };
    struct Left {
        QString journal;
        QStringList keptAside; // the hidden names that the journal accounted for
    };
    // Leaves one interrupted operation of this process in the folder.
    const auto interrupt = [](const TempTree& folder, Kind kind) -> Left {
        if (kind == Kind::renamePlan) {
            folder.write(u"a"_s, "A");
            const QString work = RenamePlan::workPath(folder.path(u"a"_s), u".sorvandel-batch-rename-"_s);
            // The item can neither take its new name nor go back: it stays under its work name.
            RenamePlan plan({{folder.path(u"a"_s), work, folder.path(u"b"_s)}},
                            [&](const QString& from, const QString& to) -> Result<void> {
                                if (from == work)
                                    return fail(AppError::fromErrno(EIO, FileAccess::Writing, to));
                                return FileSystemCalls::renameNoReplace(from, to);
                            });
            EXPECT_FALSE(plan.run());
            const QUuid identifier = QUuid::fromString(QStringView(work).right(36));
            EXPECT_FALSE(identifier.isNull());
            QString journal;
            for (const QString& name : QDir(folder.root()).entryList(QDir::Hidden | QDir::Files)) {
                if (name.startsWith(WorkNames::renameJournalPrefix()))
                    journal = name;
            }
            return {journal, {PathCodec::fileName(work)}};
        }
        folder.write(u"Report.pdf"_s, "old");
        FileReplacementTransaction transaction(folder.path(u"Report.pdf"_s));
        EXPECT_TRUE(transaction.writeJournal(Phase::prepared));
        const Left left{PathCodec::fileName(transaction.journalURL()),
                        {PathCodec::fileName(transaction.backupURL())}};
        if (kind == Kind::prepared)
            return left;
        EXPECT_TRUE(FileSystemCalls::renameNoReplace(transaction.destinationURL(), transaction.backupURL()));
        EXPECT_TRUE(transaction.writeJournal(Phase::backedUp));
        if (kind == Kind::backedUp)
            return left;
        folder.write(u"new"_s, "new");
        EXPECT_TRUE(transaction.recordPlacedItem(folder.path(u"new"_s)));
        EXPECT_TRUE(FileSystemCalls::renameNoReplace(folder.path(u"new"_s), transaction.destinationURL()));
        EXPECT_TRUE(transaction.writeJournal(Phase::transferred));
        return left;
    };
    const struct {
        const char* label;
        Kind kind;
        QMap<QString, QByteArray> recovered; // the folder after recovery
        QString userName;                    // the name whose item stays aside when recovery cannot act
        QByteArray keptContents;
    } cases[] = {
        {"replacement prepared", Kind::prepared, {{u"Report.pdf"_s, "old"}}, u"Report.pdf"_s, "old"},
        {"replacement backed up", Kind::backedUp, {{u"Report.pdf"_s, "old"}}, u"Report.pdf"_s, "old"},
        {"replacement transferred", Kind::transferred, {{u"Report.pdf"_s, "new"}}, u"Report.pdf"_s, "old"},
        {"rename plan", Kind::renamePlan, {{u"a"_s, "A"}}, u"a"_s, "A"},
    };
    const dev_t before = ::makedev(4000, 1);
    const dev_t after = ::makedev(4000, 2);
    for (const auto& c : cases) {
        for (const bool keepsIdentity : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (keepsIdentity ? ", identity kept" : ", no identity"));
            const VictimFolder folder;
            const Items victims = victimItems(folder);
            presentVolume(before, keepsIdentity);
            const Left left = interrupt(folder, c.kind);
            ASSERT_FALSE(left.journal.isEmpty());
            presentVolume(after, keepsIdentity);

            (void)FileReplacementTransaction::recoverPendingTransactions(folder.root(), std::nullopt, true);
            const QStringList shown = folder.list();
            EXPECT_EQ(victimItems(folder), victims);
            if (keepsIdentity) {
                EXPECT_FALSE(folder.exists(left.journal));
                for (auto item = c.recovered.cbegin(); item != c.recovered.cend(); ++item) {
                    EXPECT_EQ(folder.read(item.key()), item.value());
                    EXPECT_TRUE(shown.contains(item.key()));
                }
                for (const QString& name : left.keptAside)
                    EXPECT_FALSE(folder.exists(name)) << name.toStdString();
                continue;
            }
            // Left alone: the journal stays, and whatever it kept aside is listed, named after the user's
            // item.
            EXPECT_TRUE(folder.exists(left.journal));
            const QString keptAside = left.keptAside.first();
            if (c.kind == Kind::prepared) {
                EXPECT_EQ(folder.read(c.userName), c.keptContents);
                continue;
            }
            EXPECT_TRUE(shown.contains(keptAside)) << shown.join(u", "_s).toStdString();
            EXPECT_TRUE(keptAside.startsWith(u"."_s + c.userName + u".sorvandel-"_s))
                << keptAside.toStdString();
            EXPECT_EQ(folder.read(keptAside), c.keptContents);
        }
    }
}

namespace {

// What stands under each of the given names: contents (a folder's files, each under its relative path)
// and identity.
using Found = QMap<QString, QList<Item>>;

Found itemsUnder(const TempTree& folder, const QStringList& names) {
    Found found;
    for (const QString& name : names) {
        const struct stat st = craftedStatOf(folder.path(name));
        QList<Item> items{
            {S_ISDIR(st.st_mode) ? QByteArray("<folder>") : folder.read(name), st.st_dev, st.st_ino}};
        if (S_ISDIR(st.st_mode)) {
            for (const QString& inner : {u"/a.txt"_s, u"/b.txt"_s}) {
                const struct stat file = craftedStatOf(folder.path(name + inner));
                items.append({folder.read(name + inner), file.st_dev, file.st_ino});
            }
        }
        found.insert(name, items);
    }
    return found;
}

QString uuidName() {
    return craftedUuidText(QUuid::createUuid());
}

// A replacement of `name` as the program makes it, left in phase transferred by a kill (the old item
// under the backup's name, the new one in place, the journal recorded).
FileReplacementTransaction killedAfterTransfer(const TempTree& folder, const QString& name) {
    FileReplacementTransaction transaction(folder.path(name));
    EXPECT_TRUE(transaction.writeJournal(Phase::prepared));
    transaction.walkReplacedItem();
    EXPECT_TRUE(FileSystemCalls::renameNoReplace(folder.path(name), transaction.backupURL()));
    folder.write(name + u"/new.txt"_s, "new");
    EXPECT_TRUE(transaction.writeJournal(Phase::transferred));
    // Written by a process that is gone.
    Result<FileReplacementTransaction::Journal> journal =
        FileReplacementTransaction::decodedJournal(transaction.journalURL());
    EXPECT_TRUE(journal);
    journal->processIdentifier = kDeadPid;
    journal->launchIdentifier = QUuid::createUuid();
    // A journal is rewritten only by the object that wrote it: this one writes it anew.
    EXPECT_EQ(::unlink(PathCodec::encode(transaction.journalURL()).constData()), 0);
    EXPECT_TRUE(RecordedJournal(transaction.journalURL(), transaction.identifier())
                    .write(FileReplacementTransaction::encodeJournal(*journal)));
    return transaction;
}

// Renames the item at `from` to `to` in the middle of the next move of an item named `trigger` into a
// removal folder: the moment between the removal's check of the item and its removal.
class SwapAtRemoval {
public:
    SwapAtRemoval(QString trigger, QList<std::pair<QString, QString>> renames)
        : m_real(FileSystemCalls::systemCalls().renameAt2) {
        FileSystemCalls::systemCalls().renameAt2 = [this, trigger = std::move(trigger),
                                                    renames = std::move(renames)](
                                                       int olddirfd, const char* oldpath, int newdirfd,
                                                       const char* newpath, unsigned flags) {
            if (!m_done && newdirfd != AT_FDCWD && QByteArrayView(oldpath) == PathCodec::encode(trigger)) {
                m_done = true;
                for (const auto& [from, to] : renames)
                    EXPECT_EQ(
                        ::rename(PathCodec::encode(from).constData(), PathCodec::encode(to).constData()), 0);
            }
            return m_real(olddirfd, oldpath, newdirfd, newpath, flags);
        };
    }
    ~SwapAtRemoval() { FileSystemCalls::systemCalls().renameAt2 = m_real; }
    SwapAtRemoval(const SwapAtRemoval&) = delete;
    SwapAtRemoval& operator=(const SwapAtRemoval&) = delete;

    bool swapped() const { return m_done; }

private:
    std::function<int(int, const char*, int, const char*, unsigned)> m_real;
    bool m_done = false;
};

} // namespace

// Another user of a shared folder without the sticky bit may rename the victim's items, though not
// remove what is inside them. Renamed to the name of any of the program's work items, an item of the
// victim's is no work item of the program's: the victim's listings remove nothing of it, and show it.
TEST_F(CraftedJournalTest, NoItemRenamedToAWorkNameIsRemoved) {
    const QString dead = QString::number(kDeadPid);
    const struct {
        const char* label;
        QString folderName;           // what the victim's folder "Photos" is renamed to
        QString fileName;             // what the victim's file "victim.txt" is renamed to
        bool recordedJournal = false; // a recorded replacement of "Project" names the backup
    } cases[] = {
        {"partial copies", u".sorvandel-partial-999999-x"_s,
         u".sorvandel-partial-%1-y-victim.txt"_s.arg(dead)},
        {"archive work folders", u".sorvandel-archive-%1-%2"_s.arg(dead, uuidName()),
         u".sorvandel-archive-%1-%2"_s.arg(dead, uuidName())},
        {"extraction work folders", u".sorvandel-extract-%1-%2"_s.arg(dead, uuidName()),
         u".sorvandel-extract-%1-%2"_s.arg(dead, uuidName())},
        {"removal folders", u".sorvandel-removal-%1-%2"_s.arg(dead, uuidName()),
         u".sorvandel-removal-%1-%2"_s.arg(dead, uuidName())},
        {"backups without a journal", u".Photos.sorvandel-replacement-%1"_s.arg(uuidName()),
         u".victim.txt.sorvandel-replacement-%1"_s.arg(uuidName())},
        {"journals' temporary files",
         u".Photos.sorvandel-replacement-transaction-%1.json.tmp-%2-%3"_s.arg(uuidName(), dead, uuidName()),
         u"%1%2.json.tmp-%3-X"_s.arg(WorkNames::renameJournalPrefix(), uuidName(), dead)},
        {"a rename plan's work names", u".sorvandel-batch-rename-%1"_s.arg(uuidName()),
         u".sorvandel-batch-rename-%1"_s.arg(uuidName())},
        {"journals", u".Photos.sorvandel-replacement-transaction-%1.json"_s.arg(uuidName()),
         u"%1%2.json"_s.arg(WorkNames::renameJournalPrefix(), uuidName())},
        {"the backup of a replacement killed after its transfer", {}, {}, true},
    };
    // As the victim's program judges the folder: private, or one where another user can rename the
    // victim's items (as one does here), where recovery removes nothing at all.
    const SharedFolder::Call rule = SharedFolder::call();
    for (int round = 0; round < 2 * int(std::size(cases)); ++round) {
        const auto& c = cases[round / 2];
        const bool shared = round % 2 == 1;
        SCOPED_TRACE(std::string(c.label) + (shared ? ", shared folder" : ", private folder"));
        SharedFolder::call() = [shared](int) { return shared; };
        const VictimFolder folder;
        folder.write(u"Photos/a.txt"_s, "a photo");
        folder.write(u"Photos/b.txt"_s, "another photo");
        QString folderName = c.folderName;
        QString fileName = c.fileName;
        if (c.recordedJournal) {
            folder.write(u"Project/old.txt"_s, "old");
            const FileReplacementTransaction transaction = killedAfterTransfer(folder, u"Project"_s);
            // The other user moves the backup away and the victim's folder in under its name.
            ASSERT_EQ(::rename(PathCodec::encode(transaction.backupURL()).constData(),
                               PathCodec::encode(folder.path(u"stolen"_s)).constData()),
                      0);
            folderName = PathCodec::fileName(transaction.backupURL());
            fileName = u"victim.txt"_s;
        }
        const Found before = itemsUnder(folder, {u"Photos"_s, u"victim.txt"_s});
        ASSERT_EQ(::rename(PathCodec::encode(folder.path(u"Photos"_s)).constData(),
                           PathCodec::encode(folder.path(folderName)).constData()),
                  0);
        ASSERT_EQ(::rename(PathCodec::encode(folder.path(u"victim.txt"_s)).constData(),
                           PathCodec::encode(folder.path(fileName)).constData()),
                  0);

        for (int listing = 1; listing <= 2; ++listing) {
            const QStringList shown = folder.list();
            for (const QString& name : {folderName, fileName})
                EXPECT_TRUE(shown.contains(name)) << "listing " << listing << ": " << name.toStdString();
        }
        const Found after = itemsUnder(folder, {folderName, fileName});
        EXPECT_EQ(after.value(folderName), before.value(u"Photos"_s));
        EXPECT_EQ(after.value(fileName), before.value(u"victim.txt"_s));
    }
    SharedFolder::call() = rule;
}

// The other user swaps the victim's folder in under the backup's name at the moment between the check of
// the backup and its removal: the replacement reports a failure, and the swapped-in folder is untouched.
TEST_F(CraftedJournalTest, AReplacementWhoseBackupIsSwappedAtItsRemovalFailsAndRemovesNothingElse) {
    const VictimFolder folder;
    folder.write(u"src/Project/new.txt"_s, "new");
    folder.write(u"dst/Project/old.txt"_s, "old");
    folder.write(u"dst/Photos/a.txt"_s, "a photo");
    folder.write(u"dst/Photos/b.txt"_s, "another photo");
    const Found photos = itemsUnder(folder, {u"dst/Photos"_s});
    // The backup's name is known only once the replacement has made it: the swap finds it then.
    QString backup;
    FileSystemCalls::SystemCalls& calls = FileSystemCalls::systemCalls();
    const auto realRename = calls.renameAt2;
    calls.renameAt2 = [&](int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                          unsigned flags) {
        const QString name = PathCodec::decode(oldpath);
        if (backup.isEmpty() && newdirfd != AT_FDCWD && name.contains(WorkNames::backupMarker()) &&
            !name.contains(WorkNames::journalMarker())) {
            backup = folder.path(u"dst/"_s + name);
            EXPECT_EQ(::rename(PathCodec::encode(backup).constData(),
                               PathCodec::encode(folder.path(u"dst/stolen"_s)).constData()),
                      0);
            EXPECT_EQ(::rename(PathCodec::encode(folder.path(u"dst/Photos"_s)).constData(),
                               PathCodec::encode(backup).constData()),
                      0);
        }
        return realRename(olddirfd, oldpath, newdirfd, newpath, flags);
    };
    FileConflictResolutionPlan plan;
    plan.defaultResolution = FileConflictResolution::replace;
    const FileOperationBatchResult result =
        ManagedFileOperationExecutor().transfer({folder.path(u"src/Project"_s)}, folder.path(u"dst"_s),
                                                FileTransferOperation::copy, plan, nullptr, {});
    calls.renameAt2 = realRename;

    ASSERT_FALSE(backup.isEmpty());
    EXPECT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.succeededURLs.isEmpty());
    const QString backupName = u"dst/"_s + PathCodec::fileName(backup);
    EXPECT_EQ(itemsUnder(folder, {backupName}).value(backupName), photos.value(u"dst/Photos"_s));
    EXPECT_EQ(folder.read(u"dst/stolen/old.txt"_s), "old");
    EXPECT_EQ(folder.read(u"dst/Project/new.txt"_s), "new");
}

// The same swap while a listing's recovery removes the backup of a replacement killed after its transfer:
// the swapped-in folder is untouched, and the listing shows it.
TEST_F(CraftedJournalTest, ARecoveryWhoseBackupIsSwappedAtItsRemovalRemovesNothingElse) {
    const VictimFolder folder;
    folder.write(u"Project/old.txt"_s, "old");
    folder.write(u"Photos/a.txt"_s, "a photo");
    folder.write(u"Photos/b.txt"_s, "another photo");
    const Found photos = itemsUnder(folder, {u"Photos"_s});
    const FileReplacementTransaction transaction = killedAfterTransfer(folder, u"Project"_s);
    const QString backupName = PathCodec::fileName(transaction.backupURL());
    {
        const SwapAtRemoval swap(backupName, {{transaction.backupURL(), folder.path(u"stolen"_s)},
                                              {folder.path(u"Photos"_s), transaction.backupURL()}});
        (void)folder.list();
        ASSERT_TRUE(swap.swapped());
    }
    for (int listing = 1; listing <= 2; ++listing)
        EXPECT_TRUE(folder.list().contains(backupName)) << "listing " << listing;
    EXPECT_EQ(itemsUnder(folder, {backupName}).value(backupName), photos.value(u"Photos"_s));
    EXPECT_EQ(folder.read(u"stolen/old.txt"_s), "old");
    EXPECT_EQ(folder.read(u"Project/new.txt"_s), "new");
}

namespace {

// The name of the journal in `folder` (a replacement's or a rename plan's, not a temporary file), or an
// empty string.
QString journalNameIn(const QString& folder) {
    for (const QString& name :
         QDir(folder).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name.endsWith(u".json"_s) &&
            (name.contains(WorkNames::journalMarker()) || name.startsWith(WorkNames::renameJournalPrefix())))
            return name;
    }
    return {};
}

// Whether a file `relative` with `contents` stands in any entry of `folder`, whatever its name.
bool holdsFile(const TempTree& tree, const QString& folder, const QString& relative,
               const QByteArray& contents) {
    for (const QString& name :
         QDir(tree.path(folder)).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString path = folder + u'/' + name + u'/' + relative;
        if (tree.exists(path) && tree.read(path) == contents)
            return true;
    }
    return false;
}

// Exchanges the journal in `folder` with the user's folder `photos` (renameat2 RENAME_EXCHANGE) at the
// first rename for which `when` holds, as another user watching the folder can; the journal's name then
// names the user's folder.
class ExchangeJournal {
public:
    using When = std::function<bool(const QString& from, int toFolder, const QString& to)>;
    ExchangeJournal(QString folder, QString photos, When when)
        : m_real(FileSystemCalls::systemCalls().renameAt2) {
        FileSystemCalls::systemCalls().renameAt2 = [this, folder = std::move(folder),
                                                    photos = std::move(photos), when = std::move(when)](
                                                       int olddirfd, const char* oldpath, int newdirfd,
                                                       const char* newpath, unsigned flags) {
            if (m_journal.isEmpty() &&
                when(PathCodec::decode(oldpath), newdirfd, PathCodec::decode(newpath))) {
                m_journal = journalNameIn(folder);
                EXPECT_FALSE(m_journal.isEmpty());
                EXPECT_EQ(m_real(AT_FDCWD, PathCodec::encode(PathCodec::join(folder, m_journal)).constData(),
                                 AT_FDCWD, PathCodec::encode(photos).constData(), RENAME_EXCHANGE),
                          0);
            }
            return m_real(olddirfd, oldpath, newdirfd, newpath, flags);
        };
    }
    ~ExchangeJournal() { FileSystemCalls::systemCalls().renameAt2 = m_real; }
    ExchangeJournal(const ExchangeJournal&) = delete;
    ExchangeJournal& operator=(const ExchangeJournal&) = delete;

    // The journal's name, once exchanged.
    const QString& journal() const { return m_journal; }

private:
    std::function<int(int, const char*, int, const char*, unsigned)> m_real;
    QString m_journal;
};

} // namespace

// Another user exchanges a journal with the victim's folder "Photos" (or a file of the victim's) while the
// program uses it: after each write of a replacement's journal, of a rename plan's, and while a listing
// recovers a replacement. The program never removes a journal as a tree, never writes a journal over
// anything but the file it wrote, and never removes anything that is not the journal file it wrote or
// read: the victim's item stays whole under the journal's name, and the listing shows it there. A
// replacement whose journal could not be written or removed does not report success.
TEST_F(CraftedJournalTest, AJournalExchangedWithTheVictimsFolderLosesNothing) {
    enum class Kind { replacement, renamePlan, recovery };
    const QString backupMarker = WorkNames::backupMarker();
    const QString journalMarker = WorkNames::journalMarker();
    const QString partialPrefix = WorkNames::partialPrefix();
    const struct {
        const char* label;
        Kind kind;
        ExchangeJournal::When when;
        QStringList kept;             // "<file>=<contents>" that some entry of the folder still holds
        QString victim = u"Photos"_s; // the victim's item that the journal is exchanged with
    } cases[] = {
        {"a replacement's journal after its first write",
         Kind::replacement,
         [backupMarker](const QString& from, int, const QString& to) {
             return PathCodec::fileName(from) == u"Project"_s && to.contains(backupMarker);
         },
         {u"old.txt=old"_s}},
        {"a replacement's journal after its second write",
         Kind::replacement,
         [partialPrefix](const QString& from, int, const QString& to) {
             return PathCodec::fileName(from).startsWith(partialPrefix) &&
                    PathCodec::fileName(to) == u"Project"_s;
         },
         {u"old.txt=old"_s, u"new.txt=new"_s}},
        {"a replacement's journal exchanged with the victim's file after its second write",
         Kind::replacement,
         [partialPrefix](const QString& from, int, const QString& to) {
             return PathCodec::fileName(from).startsWith(partialPrefix) &&
                    PathCodec::fileName(to) == u"Project"_s;
         },
         {u"old.txt=old"_s, u"new.txt=new"_s},
         u"victim.txt"_s},
        {"a replacement's journal after its third write",
         Kind::replacement,
         [backupMarker, journalMarker](const QString& from, int toFolder, const QString&) {
             return toFolder != AT_FDCWD && from.contains(backupMarker) && !from.contains(journalMarker);
         },
         {u"new.txt=new"_s}},
        {"a rename plan's journal", Kind::renamePlan, {}, {u"a.txt=A"_s}},
        {"a replacement's journal while a listing recovers it",
         Kind::recovery,
         [backupMarker, journalMarker](const QString& from, int toFolder, const QString&) {
             return toFolder != AT_FDCWD && from.contains(backupMarker) && !from.contains(journalMarker);
         },
         {u"new.txt=new"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const VictimFolder tree;
        tree.write(u"src/Project/new.txt"_s, "new");
        tree.write(u"dst/Project/old.txt"_s, "old");
        tree.write(u"dst/Photos/a.txt"_s, "a photo");
        tree.write(u"dst/Photos/b.txt"_s, "another photo");
        tree.write(u"dst/victim.txt"_s, "the victim's own text");
        const QString victim = u"dst/"_s + c.victim;
        const Found photos = itemsUnder(tree, {victim});
        QString journal;
        if (c.kind == Kind::replacement) {
            const ExchangeJournal exchange(tree.path(u"dst"_s), tree.path(victim), c.when);
            FileConflictResolutionPlan plan;
            plan.defaultResolution = FileConflictResolution::replace;
            const FileOperationBatchResult result =
                ManagedFileOperationExecutor().transfer({tree.path(u"src/Project"_s)}, tree.path(u"dst"_s),
                                                        FileTransferOperation::copy, plan, nullptr, {});
            journal = exchange.journal();
            EXPECT_EQ(result.failures.size(), 1);
            EXPECT_TRUE(result.succeededURLs.isEmpty());
        } else if (c.kind == Kind::renamePlan) {
            tree.write(u"dst/a"_s, "A");
            const QString work = RenamePlan::workPath(tree.path(u"dst/a"_s), u".sorvandel-batch-rename-"_s);
            bool exchanged = false;
            RenamePlan plan(
                {{tree.path(u"dst/a"_s), work, tree.path(u"dst/a.txt"_s)}},
                [&](const QString& from, const QString& to) -> Result<void> {
                    if (!exchanged) {
                        exchanged = true;
                        journal = journalNameIn(tree.path(u"dst"_s));
                        EXPECT_EQ(::syscall(SYS_renameat2, AT_FDCWD,
                                            PathCodec::encode(tree.path(u"dst/"_s + journal)).constData(),
                                            AT_FDCWD,
                                            PathCodec::encode(tree.path(u"dst/Photos"_s)).constData(),
                                            RENAME_EXCHANGE),
                                  0);
                    }
                    return FileSystemCalls::renameNoReplace(from, to);
                });
            EXPECT_TRUE(plan.run());
        } else {
            const FileReplacementTransaction transaction = killedAfterTransfer(tree, u"dst/Project"_s);
            const ExchangeJournal exchange(tree.path(u"dst"_s), tree.path(victim), c.when);
            (void)DirectoryService().load(tree.path(u"dst"_s), true, nullptr);
            journal = exchange.journal();
        }
        ASSERT_FALSE(journal.isEmpty());
        const QString atJournal = u"dst/"_s + journal;
        EXPECT_EQ(itemsUnder(tree, {atJournal}).value(atJournal), photos.value(victim));
        for (const QString& kept : c.kept) {
            const QStringList parts = kept.split(u'=');
            EXPECT_TRUE(holdsFile(tree, u"dst"_s, parts.at(0), parts.at(1).toUtf8()) ||
                        (tree.exists(u"dst/"_s + parts.at(0)) &&
                         tree.read(u"dst/"_s + parts.at(0)) == parts.at(1).toUtf8()))
                << kept.toStdString();
        }
        // The victim's folder, under the journal's name, is listed, and later listings leave it whole.
        for (int listing = 1; listing <= 2; ++listing) {
            EXPECT_TRUE(listedNames(tree.path(u"dst"_s)).contains(journal)) << "listing " << listing;
        }
        EXPECT_EQ(itemsUnder(tree, {atJournal}).value(atJournal), photos.value(victim));
    }
}

// The source of a move to another volume, under its hidden name, exchanged with the victim's folder just
// as its removal moves it into the removal folder: the victim's folder is checked there, found to be no
// source, and put back whole; the copy stays, and the move says that something was left. Once with the
// copy on a tmpfs of its own, once on the same volume with the executor told it is another.
TEST_F(CraftedJournalTest, AMovedSourceExchangedUnderItsHiddenNameLosesNothing) {
    for (const bool onTmpfs : {false, true}) {
        SCOPED_TRACE(onTmpfs ? "onto a tmpfs" : "onto what the executor takes for another volume");
        const VictimFolder tree;
        tree.write(u"src/d/one"_s, "1");
        tree.write(u"src/Photos/a.txt"_s, "a photo");
        tree.write(u"src/Photos/b.txt"_s, "another photo");
        tree.create({u"dst/"_s});
        ManagedFileOperationExecutor executor;
        std::optional<TmpfsMount> volume;
        if (onTmpfs) {
            volume.emplace(u"4m"_s, tree.path(u"dst"_s));
            // Where no tmpfs can be mounted, the first round stands for both.
            if (!volume->isMounted())
                continue;
        } else {
            executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
        }
        const Found photos = itemsUnder(tree, {u"src/Photos"_s});
        QString hidden;
        FileSystemCalls::SystemCalls& calls = FileSystemCalls::systemCalls();
        const auto realRename = calls.renameAt2;
        calls.renameAt2 = [&](int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                              unsigned flags) {
            const QString name = PathCodec::fileName(PathCodec::decode(oldpath));
            if (hidden.isEmpty() && newdirfd != AT_FDCWD && name.startsWith(WorkNames::partialPrefix()) &&
                name.endsWith(u"-d"_s) && tree.exists(u"src/"_s + name)) {
                hidden = u"src/"_s + name;
                EXPECT_EQ(realRename(AT_FDCWD, PathCodec::encode(tree.path(hidden)).constData(), AT_FDCWD,
                                     PathCodec::encode(tree.path(u"src/Photos"_s)).constData(),
                                     RENAME_EXCHANGE),
                          0);
            }
            return realRename(olddirfd, oldpath, newdirfd, newpath, flags);
        };
        const FileOperationBatchResult result = executor.transfer(
            {tree.path(u"src/d"_s)}, tree.path(u"dst"_s), FileTransferOperation::move, {}, nullptr, {});
        calls.renameAt2 = realRename;

        ASSERT_FALSE(hidden.isEmpty());
        EXPECT_EQ(itemsUnder(tree, {hidden}).value(hidden), photos.value(u"src/Photos"_s));
        EXPECT_EQ(tree.read(u"dst/d/one"_s), "1");
        EXPECT_EQ(tree.read(u"src/Photos/one"_s), "1");
        EXPECT_TRUE(result.failures.isEmpty());
        EXPECT_EQ(result.notes.size(), 1);
        EXPECT_TRUE(listedNames(tree.path(u"src"_s)).contains(PathCodec::fileName(hidden)));
        EXPECT_EQ(itemsUnder(tree, {hidden}).value(hidden), photos.value(u"src/Photos"_s));
    }
}

// A replacement killed while its old item was being removed leaves that item, half removed, in the
// removal folder: the next listing finishes the removal before it settles the replacement, and
// leaves nothing but the new item.
TEST_F(CraftedJournalTest, AReplacementKilledMidRemovalHasItsOldItemRemovedByTheNextListing) {
    const VictimFolder tree;
    tree.write(u"dst/Project/old.txt"_s, "old");
    tree.write(u"dst/Project/more.txt"_s, "more");
    const FileReplacementTransaction transaction = killedAfterTransfer(tree, u"dst/Project"_s);
    // As the killed writer left it: the old item adopted, moved into a removal folder of its
    // process, one of its files already gone.
    WorkItemRecords::recordAdopted(transaction.backupURL(), craftedStatOf(transaction.backupURL()));
    const QString removal = tree.path(u"dst/"_s + FileSystemCalls::removalFolderPrefix() +
                                      QString::number(kDeadPid) + u'-' + uuidName());
    ASSERT_EQ(::mkdir(PathCodec::encode(removal).constData(), 0700), 0);
    WorkItemRecords::recordMade(removal, craftedStatOf(removal));
    const QString inRemoval = PathCodec::join(removal, PathCodec::fileName(transaction.backupURL()));
    ASSERT_EQ(::rename(PathCodec::encode(transaction.backupURL()).constData(),
                       PathCodec::encode(inRemoval).constData()),
              0);
    ASSERT_EQ(::unlink(PathCodec::encode(inRemoval + u"/old.txt"_s).constData()), 0);

    EXPECT_EQ(listedNames(tree.path(u"dst"_s)), QStringList{u"Project"_s});
    EXPECT_EQ(QDir(tree.path(u"dst"_s)).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{u"Project"_s});
    EXPECT_EQ(tree.read(u"dst/Project/new.txt"_s), "new");
}
