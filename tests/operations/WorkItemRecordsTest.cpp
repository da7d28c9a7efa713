// The program's record of the work items it makes beside the user's items: a record vouches for its own
// item and never for a later one on the same inode, an intent written before an item was made vouches
// only for the item made right after it, records name the volume by the file system's own identity, and
// the records of a process that is gone are dropped once the folder they name is settled.
#include "operations/WorkItemRecords.h"
#include "TmpfsMount.h"
#include "operations/CopiedEntries.h"
#include "operations/ManagedFileOperationExecutor.h"
#include "operations/PrivateState.h"
#include "operations/WorkNames.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"
#include "platform/VolumeKey.h"
#include "support/ListedNames.h"
#include "support/TempTree.h"

#include <QFile>
#include <QUuid>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kDeadPid = 999'991;

// The name a copy of a process that is gone gives its partial copy of `name`.
QString partialOfDeadWriter(const QString& name) {
    return WorkNames::partialPrefix() + u"%1-ABC-"_s.arg(kDeadPid) + name;
}

// Presents, for the life of the object, the items' births (never the folders') `shift` seconds and
// `shiftNs` nanoseconds off, or no birth time at all (the file system keeps none).
class ShiftedBirths {
public:
    explicit ShiftedBirths(std::optional<qint64> shift, qint64 shiftNs = 0)
        : m_saved(WorkItemRecords::identityStatCall()) {
        WorkItemRecords::identityStatCall() =
            [real = m_saved, shift, shiftNs](int folder, const char* name, int flags, struct statx* status) {
                const int result = real(folder, name, flags, status);
                if (result == 0 && *name != '\0') {
                    if (shift) {
                        const qint64 birthNs = qint64(status->stx_btime.tv_sec + *shift) * 1'000'000'000LL +
                                               status->stx_btime.tv_nsec + shiftNs;
                        status->stx_btime.tv_sec = birthNs / 1'000'000'000LL;
                        status->stx_btime.tv_nsec = quint32(birthNs % 1'000'000'000LL);
                    } else {
                        status->stx_mask &= ~unsigned(STATX_BTIME);
                    }
                }
                return result;
            };
    }
    ~ShiftedBirths() { WorkItemRecords::identityStatCall() = m_saved; }
    ShiftedBirths(const ShiftedBirths&) = delete;
    ShiftedBirths& operator=(const ShiftedBirths&) = delete;

private:
    WorkItemRecords::IdentityStatCall m_saved;
};

// Presents every volume with the file-system id `id` (0: none of its own) for the life of the object.
class VolumeIdentity {
public:
    explicit VolumeIdentity(quint64 id)
        : m_saved(VolumeKey::probeCall()) {
        VolumeKey::probeCall() = [real = m_saved, id](int fd, VolumeKey::Probe* probe) {
            const int error = real(fd, probe);
            probe->fileSystemId = id;
            return error;
        };
    }
    ~VolumeIdentity() { VolumeKey::probeCall() = m_saved; }
    VolumeIdentity(const VolumeIdentity&) = delete;
    VolumeIdentity& operator=(const VolumeIdentity&) = delete;

private:
    VolumeKey::ProbeCall m_saved;
};

struct stat statusOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(PathCodec::encode(path).constData(), &status), 0) << path.toStdString();
    return status;
}

QString recordFolder() {
    const Result<PrivateState::StateFolder> folder = PrivateState::openFolder("work-items", true);
    EXPECT_TRUE(folder);
    return folder ? folder->path : QString();
}

QStringList recordFileNames() {
    QStringList names;
    for (const QByteArray& name : DirectoryEntries::names(recordFolder()).value_or(std::vector<QByteArray>()))
        names.append(PathCodec::decode(name));
    names.sort();
    return names;
}

// The record files of processes other than this one: those a pass over the records of gone processes acts
// on. This process's own file stays while an item an earlier test of the process made is still recorded,
// so the tests that look at what the pass leaves look past it, whatever ran before them.
QStringList otherProcessesRecordFileNames() {
    QStringList names = recordFileNames();
    names.removeIf(
        [own = QString::number(::getpid()) + u'-'](const QString& name) { return name.startsWith(own); });
    return names;
}

QString ownRecordFileName() {
    for (const QString& name : recordFileNames())
        if (name.startsWith(QString::number(::getpid()) + u'-') && name.endsWith(u".items"_s))
            return name;
    return {};
}

// Copies what this process has written to its record file so far into the file of a process that is gone,
// as a kill at this moment would leave it. Returns that file's name.
QString leaveAsKilledWriter() {
    const QString own = ownRecordFileName();
    EXPECT_FALSE(own.isEmpty());
    QFile source(recordFolder() + u'/' + own);
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    const QString name =
        u"%1-%2.items"_s.arg(kDeadPid).arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QFile copy(recordFolder() + u'/' + name);
    EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(source.readAll());
    return name;
}

class WorkItemRecordsTest : public TempHomeTest {};

} // namespace

// Once a recorded item is gone, its inode may carry a new folder of the user's; whoever renames that
// folder to the work name finds it kept and shown, because the record tells the two items apart. Without a
// birth time the inode generation tells the recorded item, but nothing shows that what is inside it was
// made by its copy: it is acted on, and what it holds stays, in view.
TEST_F(WorkItemRecordsTest, ARecordVouchesForItsOwnItemNeverForALaterOneOnTheSameInode) {
    const struct {
        const char* label;
        std::optional<qint64> recordedBirthShift; // the record's item was born that much off this one
        std::optional<qint64> examinedBirthShift;
        QString left; // what stands afterwards, holding a.jpg; empty when the item was removed
    } cases[] = {
        {"the recorded item", 0, 0, {}},
        {"a later item on the inode", -100, 0, partialOfDeadWriter(u"Photos"_s)},
        {"no birth time: told by the inode generation", std::nullopt, std::nullopt, u"Photos"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        const QString work = partialOfDeadWriter(u"Photos"_s);
        tree.write(work + u"/a.jpg"_s, "a photo");
        {
            const ShiftedBirths births(c.recordedBirthShift);
            ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(work)));
        }
        {
            const ShiftedBirths births(c.examinedBirthShift);
            EXPECT_EQ(listedNames(tree.root()), c.left.isEmpty() ? QStringList() : QStringList{c.left});
        }
        if (!c.left.isEmpty()) {
            EXPECT_EQ(tree.read(c.left + u"/a.jpg"_s), "a photo");
            WorkItemRecords::release(statusOf(tree.path(c.left)));
        }
    }
}

// A killed process's record vouches for its item without a birth time only where the inode generation
// tells the item from a later one on its inode; where the file system keeps neither (a tmpfs gives no
// generation), the record names only an inode that a later item of anyone's may carry, and vouches for
// nothing: the item stays, shown.
TEST_F(WorkItemRecordsTest, AKilledProcesssRecordWithoutBirthOrGenerationVouchesForNothing) {
    TmpfsMount volume;
    if (!volume.isMounted())
        GTEST_SKIP() << "no permission to mount a tmpfs here";
    const struct {
        const char* label;
        bool onTmpfs;
        bool removed;
    } cases[] = {
        {"told by the inode generation", false, true},
        {"neither birth time nor generation", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        const QString folder = c.onTmpfs ? volume.path() : tree.root();
        const QString work = PathCodec::join(folder, partialOfDeadWriter(u"Photos"_s));
        ASSERT_EQ(::mkdir(PathCodec::encode(work).constData(), 0700), 0);
        const ShiftedBirths births(std::nullopt);
        ASSERT_TRUE(WorkItemRecords::recordMadeAt(work));
        const QString killedWriter = leaveAsKilledWriter();
        WorkItemRecords::release(statusOf(work));
        EXPECT_EQ(listedNames(folder), c.removed ? QStringList() : QStringList{PathCodec::fileName(work)});
        (void)QFile::remove(recordFolder() + u'/' + killedWriter);
    }
}

// A process killed between writing its intent and recording the item it made: the intent vouches for
// the item made under its name in its folder right after it, and for nothing else.
TEST_F(WorkItemRecordsTest, AnIntentVouchesOnlyForTheItemMadeUnderItsNameRightAfterIt) {
    const struct {
        const char* label;
        bool madeInAnotherFolder;
        qint64 birthShift; // the item's birth, seen from the intent's time
        bool removed;
        qint64 birthShiftNs = 0;
    } cases[] = {
        {"made right after the intent", false, 0, true},
        {"an item of the user's born before the intent", false, -60, false},
        // A copy placed just before the kill, renamed by someone else to the name of the next one's
        // intent: born a twentieth of a second before the intent, far more than the clock's grain.
        {"an item of the user's born just before the intent", false, 0, false, -50'000'000},
        {"an item born long after the intent", false, 60, false},
        {"made under the name in another folder", true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree({u"elsewhere/"_s});
        const QString work = partialOfDeadWriter(u"Photos"_s);
        QString killedWriter;
        {
            const WorkItemRecords::Making making(tree.path(work));
            killedWriter = leaveAsKilledWriter();
        }
        const QString folder = c.madeInAnotherFolder ? tree.path(u"elsewhere"_s) : tree.root();
        tree.write(PathCodec::join(folder, work).mid(tree.root().size() + 1) + u"/a.jpg"_s, "a photo");
        {
            const ShiftedBirths births(c.birthShift, c.birthShiftNs);
            QStringList expected = c.removed ? QStringList() : QStringList{work};
            if (!c.madeInAnotherFolder)
                expected.append(u"elsewhere"_s);
            EXPECT_EQ(listedNames(folder), expected);
        }
        // The intent is released with its item; it stays while something else stands under its name.
        EXPECT_EQ(recordFileNames().contains(killedWriter), !c.removed);
        (void)QFile::remove(recordFolder() + u'/' + killedWriter);
    }
}

// Records name the volume by the file system's own identity where it has one: another file system that
// comes up under the same device number finds none of them vouching for its items.
TEST_F(WorkItemRecordsTest, RecordsNameTheVolumeByItsOwnIdentity) {
    const struct {
        const char* label;
        quint64 recordedId;
        quint64 examinedId;
        bool removed;
    } cases[] = {
        {"the same file system", 0x51ab'7e00'0000'0001ULL, 0x51ab'7e00'0000'0001ULL, true},
        {"another file system under the device number", 0x51ab'7e00'0000'0001ULL, 0x51ab'7e00'0000'0002ULL,
         false},
        {"no identity of its own: by the device number", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        const QString work = partialOfDeadWriter(u"Photos"_s);
        tree.write(work + u"/a.jpg"_s, "a photo");
        QString killedWriter;
        {
            const VolumeIdentity volume(c.recordedId);
            ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(work)));
            killedWriter = leaveAsKilledWriter();
            WorkItemRecords::release(statusOf(tree.path(work)));
        }
        {
            const VolumeIdentity volume(c.examinedId);
            EXPECT_EQ(listedNames(tree.root()), c.removed ? QStringList() : QStringList{work});
        }
        (void)QFile::remove(recordFolder() + u'/' + killedWriter);
    }
}

// A process that has nothing recorded keeps no record file, and a gone process's record goes once the
// folder it names is settled and its item no longer stands there under a work name: deleted, or under
// the user's name (a copy moved into place just before the kill). Its file goes with its last record.
TEST_F(WorkItemRecordsTest, RecordsOfAGoneProcessGoOnceTheirItemNoLongerStandsUnderAWorkName) {
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "its item deleted" : "its item under the user's name");
        TempTree tree;
        const QString work = partialOfDeadWriter(u"report.txt"_s);
        // Unrecorded, so left alone: it only makes the listing settle the folder.
        const QString other = partialOfDeadWriter(u"other.txt"_s);
        tree.write(work, "partial");
        tree.write(other, "someone else's");
        ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(work)));
        const QString killedWriter = leaveAsKilledWriter();
        WorkItemRecords::release(statusOf(tree.path(work)));
        EXPECT_EQ(otherProcessesRecordFileNames(), QStringList{killedWriter});

        if (deleted)
            ASSERT_TRUE(QFile::remove(tree.path(work)));
        else
            ASSERT_EQ(::rename(tree.path(work).toUtf8().constData(),
                               tree.path(u"report.txt"_s).toUtf8().constData()),
                      0);
        EXPECT_EQ(listedNames(tree.root()),
                  deleted ? QStringList{other} : (QStringList{other, u"report.txt"_s}));
        EXPECT_TRUE(otherProcessesRecordFileNames().isEmpty());
        if (deleted)
            continue;
        // No record vouches for the user's item any more, under whatever name it stands.
        ASSERT_EQ(
            ::rename(tree.path(u"report.txt"_s).toUtf8().constData(), tree.path(work).toUtf8().constData()),
            0);
        EXPECT_EQ(listedNames(tree.root()), (QStringList{other, work}));
        EXPECT_EQ(tree.read(work), "partial");
    }
}

namespace {

// A move of `src/Photos` into `dst` that the executor takes for one across volumes; `atSourceRemoval`
// runs when the source, hidden under its work name, is about to be removed, with the partial name the
// copy had.
FileOperationBatchResult
moveAcrossVolumes(const TempTree& tree,
                  const std::function<void(const QString& copysPartial)>& atSourceRemoval) {
    ManagedFileOperationExecutor executor;
    executor.calls.sameFileSystem = [](const QString&, const QString&) { return false; };
    QString partial;
    executor.calls.moveItem = [&partial, &tree, move = executor.calls.moveItem](const QString& from,
                                                                                const QString& to) {
        if (partial.isEmpty() && to == tree.path(u"dst/Photos"_s))
            partial = from;
        return move(from, to);
    };
    executor.calls.removeMovedItem = [&partial, &atSourceRemoval, remove = executor.calls.removeMovedItem](
                                         const QString& path, const MovedSourceRemoval::Hidden& hidden) {
        atSourceRemoval(partial);
        return remove(path, hidden);
    };
    return executor.transfer({tree.path(u"src/Photos"_s)}, tree.path(u"dst"_s), FileTransferOperation::move,
                             {}, nullptr, {});
}

} // namespace

// Another user renames the copy a move across volumes has just placed back to its partial name, before
// the source goes. The copy stopped being a work item when it was placed: no record of it is left for the
// listing after the process is gone to act on, and the copy stays, shown.
TEST_F(WorkItemRecordsTest, APlacedCopyRenamedBackToItsPartialNameIsKeptOnceItsWriterIsGone) {
    TempTree tree({u"dst/"_s});
    tree.write(u"src/Photos/a.jpg"_s, "a photo");
    QString partial;
    QString killedWriter;
    const FileOperationBatchResult result = moveAcrossVolumes(tree, [&](const QString& copysPartial) {
        partial = copysPartial;
        EXPECT_EQ(::rename(PathCodec::encode(tree.path(u"dst/Photos"_s)).constData(),
                           PathCodec::encode(partial).constData()),
                  0);
        // The process is gone from here on, as far as its records tell.
        killedWriter = leaveAsKilledWriter();
    });
    ASSERT_FALSE(partial.isEmpty());
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(listedNames(tree.path(u"dst"_s)), QStringList{PathCodec::fileName(partial)});
    EXPECT_EQ(QFile(partial + u"/a.jpg"_s).exists(), true);
    (void)QFile::remove(recordFolder() + u'/' + killedWriter);
}

// A move across volumes killed while its source was being removed: the records of the process name the
// hidden source under its work name in its own folder, and nothing else. Another user renames the moved
// folder to the copy's old partial name or to another dead writer's partial name, and makes an entry
// under a removal folder's name beside it: the listing removes nothing of the moved folder, and the
// launch's pass over the records leaves none that could vouch for it.
TEST_F(WorkItemRecordsTest, AMovedFolderRenamedToADeadPartialNameAfterAKillInTheSourcesRemovalIsKept) {
    for (const bool toTheCopysOwnName : {true, false}) {
        SCOPED_TRACE(toTheCopysOwnName ? "the copy's own partial name"
                                       : "another dead writer's partial name");
        TempTree tree({u"dst/"_s});
        tree.write(u"src/Photos/a.jpg"_s, "a photo");
        QString partial;
        QString killedWriter;
        (void)moveAcrossVolumes(tree, [&](const QString& copysPartial) {
            partial = copysPartial;
            killedWriter = leaveAsKilledWriter();
        });
        ASSERT_FALSE(partial.isEmpty());
        const QString renamed =
            toTheCopysOwnName ? partial : tree.path(u"dst/"_s + partialOfDeadWriter(u"Photos"_s));
        ASSERT_EQ(::rename(PathCodec::encode(tree.path(u"dst/Photos"_s)).constData(),
                           PathCodec::encode(renamed).constData()),
                  0);
        const QString pin = u"dst/"_s + FileSystemCalls::removalFolderPrefix() + QString::number(kDeadPid) +
                            u"-0A1B2C3D-0000-4000-8000-000000000001"_s;
        tree.create({pin + u'/'});

        WorkItemRecords::settleGoneProcesses();
        QStringList shown{PathCodec::fileName(pin), PathCodec::fileName(renamed)};
        shown.sort();
        EXPECT_EQ(listedNames(tree.path(u"dst"_s)), shown);
        EXPECT_TRUE(QFile(renamed + u"/a.jpg"_s).exists());
        // The source's record went with the source, and nothing vouches for the moved folder.
        EXPECT_FALSE(recordFileNames().contains(killedWriter));
        (void)QFile::remove(recordFolder() + u'/' + killedWriter);
    }
}

// The records of a gone process whose items are gone are released by the pass over the records alone,
// though no listing ever meets a work name in their folders; a record whose item still stands under its
// work name stays, for its folder's listing to settle.
TEST_F(WorkItemRecordsTest, ThePassOverTheRecordsReleasesThoseOfGoneItemsWithoutAListing) {
    TempTree tree;
    const QString gone = partialOfDeadWriter(u"gone.txt"_s);
    const QString standing = partialOfDeadWriter(u"standing.txt"_s);
    tree.write(gone, "gone");
    tree.write(standing, "standing");
    ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(gone)));
    const QString goneWriter = leaveAsKilledWriter();
    WorkItemRecords::release(statusOf(tree.path(gone)));
    ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(standing)));
    const QString standingWriter = leaveAsKilledWriter();
    WorkItemRecords::release(statusOf(tree.path(standing)));
    ASSERT_TRUE(QFile::remove(tree.path(gone)));

    WorkItemRecords::settleGoneProcesses();
    EXPECT_EQ(otherProcessesRecordFileNames(), QStringList{standingWriter});
    EXPECT_FALSE(recordFileNames().contains(goneWriter));
    EXPECT_EQ(listedNames(tree.root()), QStringList());
    EXPECT_TRUE(otherProcessesRecordFileNames().isEmpty());
}

// A kill between writing the list of a moved source's walked entries and the record line that names it
// leaves the list in the state folder with no record: the pass over the records of gone processes removes
// it. The list of a live process, which may be named in a moment, and a gone process's list that a record
// still names (its item stands under its work name) stay.
TEST_F(WorkItemRecordsTest, ThePassOverTheRecordsRemovesAListOfWalkedEntriesNoRecordNames) {
    TempTree tree;
    tree.write(u"Photos/a.jpg"_s, "a photo");
    const QString work = tree.path(partialOfDeadWriter(u"Photos"_s));
    const struct stat source = statusOf(tree.path(u"Photos"_s));
    CopiedEntries walked;
    walked.add({}, source);
    walked.add("/a.jpg", statusOf(tree.path(u"Photos/a.jpg"_s)));
    WorkItemRecords::recordMovedSource(tree.path(u"Photos"_s), source, work, walked);
    ASSERT_EQ(
        ::rename(PathCodec::encode(tree.path(u"Photos"_s)).constData(), PathCodec::encode(work).constData()),
        0);
    // The record and its list as a gone process left them: the list named after that process.
    const QString ownPrefix = QString::number(::getpid()) + u'-';
    QString ownList;
    for (const QString& name : recordFileNames())
        if (name.startsWith(ownPrefix) && name.endsWith(u".walked"_s))
            ownList = name;
    ASSERT_FALSE(ownList.isEmpty());
    const QString killedWriter = leaveAsKilledWriter();
    const QString recordedList = killedWriter.chopped(6) + u'-' +
                                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".walked"_s;
    {
        QFile record(recordFolder() + u'/' + killedWriter);
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        const QByteArray lines = record.readAll().replace(PathCodec::encode(ownList).toHex(),
                                                          PathCodec::encode(recordedList).toHex());
        record.close();
        ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write(lines);
    }
    ASSERT_TRUE(QFile::copy(recordFolder() + u'/' + ownList, recordFolder() + u'/' + recordedList));
    WorkItemRecords::release(source);
    const QString orphan = u"%1-%2-%3.walked"_s.arg(kDeadPid)
                               .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
                               .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QString live = ownPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'-' +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".walked"_s;
    for (const QString& name : {orphan, live}) {
        QFile list(recordFolder() + u'/' + name);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("- 1 2 16384 0 0.0 0.0\n");
    }

    WorkItemRecords::settleGoneProcesses();
    const QStringList names = recordFileNames();
    EXPECT_FALSE(names.contains(orphan));
    EXPECT_TRUE(names.contains(live));
    EXPECT_TRUE(names.contains(recordedList));
    EXPECT_TRUE(names.contains(killedWriter));
    // The record still vouches for its item with that list.
    const struct stat hidden = statusOf(work);
    const UniqueFd folder(
        ::open(PathCodec::encode(tree.root()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(
        WorkItemRecords::walkedEntries(folder.get(), PathCodec::encode(PathCodec::fileName(work)), hidden));
    (void)QFile::remove(recordFolder() + u'/' + live);
    (void)QFile::remove(recordFolder() + u'/' + recordedList);
    (void)QFile::remove(recordFolder() + u'/' + killedWriter);
}

// A record vouches for its item under its work name only: the same item under another work name is
// the user's, renamed there by someone, and stays.
TEST_F(WorkItemRecordsTest, ARecordVouchesForItsItemUnderItsWorkNameOnly) {
    TempTree tree;
    const QString work = partialOfDeadWriter(u"Photos"_s);
    tree.write(work + u"/a.jpg"_s, "a photo");
    ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(work)));
    const QString killedWriter = leaveAsKilledWriter();
    WorkItemRecords::release(statusOf(tree.path(work)));
    const QString other = partialOfDeadWriter(u"Other"_s);
    ASSERT_EQ(::rename(PathCodec::encode(tree.path(work)).constData(),
                       PathCodec::encode(tree.path(other)).constData()),
              0);
    EXPECT_EQ(listedNames(tree.root()), QStringList{other});
    EXPECT_EQ(tree.read(other + u"/a.jpg"_s), "a photo");
    (void)QFile::remove(recordFolder() + u'/' + killedWriter);
}
