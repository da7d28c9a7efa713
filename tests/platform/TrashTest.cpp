#include "platform/Trash.h"
#include "platform/Clock.h"
#include "platform/PathCodec.h"
#include "platform/TrashLocations.h"

#include "support/FixtureMountTable.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray recordOf(const QString& trashedItem) {
    QFile record(Trash::infoPathOf(trashedItem));
    return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
}

} // namespace

// The record's deletion date is the present time of the clock the caller passes, in local time.
class TrashTest : public TempHomeTest {};

TEST_F(TrashTest, RecordsTheDeletionDateOfItsClock) {
    home.write(u"docs/a.txt"_s, "a");
    ManualScheduler time;
    time.advance(std::chrono::hours(30));
    const QByteArray expected =
        "DeletionDate=" + time.now().toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s).toLatin1() + "\n";

    const Result<QString> trashed = Trash::trashItem(home.path(u"docs/a.txt"_s), time);
    ASSERT_TRUE(trashed.has_value()) << trashed.error().description.toStdString();
    EXPECT_TRUE(recordOf(*trashed).endsWith(expected)) << recordOf(*trashed).toStdString();

    ASSERT_TRUE(Trash::removeInfoOf(*trashed).has_value());
    time.advance(std::chrono::minutes(5));
    ASSERT_TRUE(Trash::writeInfoOf(*trashed, home.path(u"docs/a.txt"_s), time).has_value());
    EXPECT_TRUE(recordOf(*trashed).endsWith(
        "DeletionDate=" + time.now().toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s).toLatin1() + "\n"));
}

// A record named by the marker of a process that is gone, whose item never reached files/, is removed
// with its marker; records of a running process, of another machine, or whose item arrived stay.
TEST_F(TrashTest, RecordsLeftByAKilledTrashingAreRemovedByTheirMarkers) {
    const QString trash = Trash::homeTrashPath();
    const QString info = trash.mid(home.root().size() + 1) + u"/info/"_s;
    const QString files = trash.mid(home.root().size() + 1) + u"/files/"_s;
    QFile pidMax(u"/proc/sys/kernel/pid_max"_s);
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    const QString gone = QString::number(pidMax.readAll().trimmed().toLongLong() + 1); // never a process
    const QString ours = QString::number(::getpid());
    QFile machineId(u"/etc/machine-id"_s);
    const QByteArray machine =
        machineId.open(QIODevice::ReadOnly) ? machineId.readAll().trimmed() : QByteArray();
    const auto marker = [&](const QString& pid, const QString& id, const QByteArray& contents) {
        home.write(info + u".sorvandel-pending-"_s + pid + u"-"_s + id, contents);
    };
    home.write(info + u"phantom.txt.trashinfo"_s, "[Trash Info]\n");
    marker(gone, u"A"_s, "phantom.txt.trashinfo\n" + machine + "\n");
    home.write(info + u"arrived.txt.trashinfo"_s, "[Trash Info]\n");
    home.write(files + u"arrived.txt"_s, "x");
    marker(gone, u"B"_s, "arrived.txt.trashinfo\n" + machine + "\n");
    marker(gone, u"C"_s, {}); // its writer died before naming anything
    home.write(info + u"running.txt.trashinfo"_s, "[Trash Info]\n");
    marker(ours, u"D"_s, "running.txt.trashinfo\n" + machine + "\n");
    home.write(info + u"elsewhere.txt.trashinfo"_s, "[Trash Info]\n");
    marker(gone, u"E"_s, "elsewhere.txt.trashinfo\nanother-machine\n");

    Trash::recoverInterruptedTrashing(trash);
    QStringList left = QDir(trash + u"/info"_s).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected{u".sorvandel-pending-"_s + gone + u"-E"_s, u".sorvandel-pending-"_s + ours + u"-D"_s,
                         u"arrived.txt.trashinfo"_s, u"elsewhere.txt.trashinfo"_s,
                         u"running.txt.trashinfo"_s};
    expected.sort();
    EXPECT_EQ(left, expected);
}

// Many paths asked in a row, most in one folder, are decided as isInTrash() decides each: a name "files"
// next to ordinary names, and a folder whose answer differs from the last one's.
TEST_F(TrashTest, LocationsDecideEachPathAsIsInTrashDoes) {
    const QString files = Trash::homeTrashFilesPath();
    const QString other = u"/mnt/v/.Trash-"_s + QString::number(::geteuid());
    struct Case {
        QString path;
        bool inTrash;
    };
    const Case cases[] = {
        {other + u"/a"_s, false},      {other + u"/files"_s, true},   {other + u"/b"_s, false},
        {other + u"/filesX"_s, false}, {other + u"/files/c"_s, true}, {other + u"/filesX/c"_s, false},
        {files + u"/x"_s, true},       {files + u"/y"_s, true},       {files, true},
        {files + u"X"_s, false},       {u"/d/a.txt"_s, false},        {u"/a"_s, false},
    };
    Trash::Locations locations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(Trash::isInTrash(c.path), c.inTrash);
        EXPECT_EQ(locations.contains(c.path), c.inTrash);
    }
}

// Emptying takes only a folder that this user's trash folders list, for the mount holding it in the mount
// table. Any other, shaped like a trash or not (the trash of a folder where nothing is mounted, of a network
// mount, one inside a .Trash without the sticky bit, a link to the home trash, the home itself), is refused
// with the reason and keeps every entry.
TEST_F(TrashTest, EmptyingTakesOnlyAFolderTheUsersTrashesList) {
    const QString uid = QString::number(::geteuid());
    const QString stick = u"usb/.Trash-"_s + uid + u"/files/stick.txt"_s;
    const QString loose = u"loose/.Trash/"_s + uid + u"/files/loose.txt"_s;
    const QString other = u"other/.Trash-"_s + uid + u"/files/other.txt"_s;
    const QString share = u"share/.Trash-"_s + uid + u"/files/share.txt"_s;
    const QString homeItem = Trash::homeTrashFilesPath() + u"/home.txt"_s;
    home.create({stick, loose, other, share, u"files/mine.txt"_s, u".local/share/Trash/files/home.txt"_s});
    ASSERT_TRUE(QFile::exists(homeItem));
    ASSERT_EQ(::chmod(PathCodec::encode(home.path(u"loose/.Trash"_s)).constData(), 0777), 0);
    ASSERT_EQ(::symlink(PathCodec::encode(Trash::homeTrashPath()).constData(),
                        PathCodec::encode(home.path(u"link"_s)).constData()),
              0);
    const FixtureMountTable mounts({{home.root()},
                                    {home.path(u"usb"_s)},
                                    {home.path(u"loose"_s)},
                                    {home.path(u"share"_s), "nfs4", "server:/share"}});

    struct Case {
        QString trash;
        QString kept;
    };
    const Case refused[] = {
        {home.path(u"other/.Trash-"_s + uid), home.path(other)},
        {home.path(u"share/.Trash-"_s + uid), home.path(share)},
        {home.path(u"loose/.Trash/"_s + uid), home.path(loose)},
        {home.path(u"link"_s), homeItem},
        {home.root(), home.path(u"files/mine.txt"_s)},
    };
    for (const Case& c : refused) {
        const Result<void> emptied = Trash::emptyTrashFolder(c.trash);
        ASSERT_FALSE(emptied) << c.trash.toStdString();
        EXPECT_EQ(emptied.error().posixCode, EPERM);
        EXPECT_TRUE(emptied.error().description.contains(u"ゴミ箱ではない"_s))
            << emptied.error().description.toStdString();
        EXPECT_TRUE(QFile::exists(c.kept)) << c.kept.toStdString();
    }

    for (const QString& trash : {Trash::homeTrashPath(), home.path(u"usb/.Trash-"_s + uid)}) {
        const Result<void> emptied = Trash::emptyTrashFolder(trash);
        EXPECT_TRUE(emptied) << emptied.error().description.toStdString();
    }
    EXPECT_FALSE(QFile::exists(homeItem));
    EXPECT_FALSE(home.exists(stick));
}
