#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "support/FixtureMountTable.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QDir>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray mountinfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "30 22 0:40 /@home /home rw,relatime shared:5 - btrfs /dev/sda3 rw,subvol=/@home\n"
    "31 22 0:41 / /mnt/my\\040share rw,nosuid - cifs //FileServer/Team\\040Docs rw,vers=3.0\n"
    "32 22 0:42 / /mnt/nfs rw master:3 - nfs4 nas.local:/export/home rw\n"
    "33 22 0:43 / /mnt/v6 rw - nfs [fd00::5]:/srv rw\n"
    "34 22 0:44 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "35 22 0:45 / /mnt/cloud rw - fuse.rclone remote: rw\n"
    "36 22 0:46 / /mnt/ssh rw - fuse.sshfs me@host:/ rw\n"
    "this line is broken\n"
    "37 22 0:47 / /mnt/nfs rw - tmpfs tmpfs rw\n"
    "38 22 8:2 /srv/data /srv/bind rw - ext4 /dev/sda2 rw\n";

DiskUuids uuids() {
    DiskUuids u;
    u.byDevice[{8, 2}] = u"1111-AAAA"_s;
    u.byDevicePath[u"/dev/sda3"_s] = u"2222-bbbb"_s;
    return u;
}

} // namespace

TEST(MountTable, ParsesFieldsUnescapesNamesAndFindsUuids) {
    const MountTable table = MountTable::parse(mountinfo, uuids());
    EXPECT_EQ(table.skippedLineCount(), 1);
    ASSERT_EQ(table.entries().size(), 10u);
    const MountEntry& home = table.entries()[1];
    EXPECT_EQ(home.root, u"/@home"_s);
    EXPECT_EQ(home.mountPoint, u"/home"_s);
    EXPECT_EQ(home.fsType, u"btrfs"_s);
    EXPECT_EQ(home.major, 0u);
    EXPECT_EQ(home.minor, 40u);
    EXPECT_EQ(home.uuid, u"2222-bbbb"_s) << "btrfs is matched by its source device";
    const MountEntry& share = table.entries()[2];
    EXPECT_EQ(share.mountPoint, u"/mnt/my share"_s);
    EXPECT_EQ(share.source, u"//FileServer/Team Docs"_s);
    EXPECT_EQ(share.options, u"rw,nosuid"_s);
    EXPECT_EQ(share.superOptions, u"rw,vers=3.0"_s);
    EXPECT_FALSE(share.uuid.has_value());

    const auto same = table.entriesWithUuid(u"1111-aaaa"_s);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[1]->root, u"/srv/data"_s);
}

TEST(MountTable, TellsRemoteFileSystemsAndRemountAddresses) {
    const MountTable table = MountTable::parse(mountinfo);
    struct Case {
        QString mountPoint;
        bool remote;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {u"/"_s, false, std::nullopt},
        {u"/mnt/my share"_s, true, u"smb://fileserver/Team%20Docs"_s},
        {u"/mnt/v6"_s, true, u"nfs://[fd00::5]/srv"_s},
        {u"/run/user/1000/gvfs"_s, true, std::nullopt},
        {u"/mnt/cloud"_s, true, std::nullopt},
        {u"/mnt/ssh"_s, true, u"sftp://me@host/"_s},
    };
    for (const Case& c : cases) {
        const MountEntry* entry = table.entryContaining(c.mountPoint);
        ASSERT_NE(entry, nullptr) << c.mountPoint.toStdString();
        EXPECT_EQ(entry->isRemote(), c.remote) << c.mountPoint.toStdString();
        const auto url = entry->remountURL();
        EXPECT_EQ(url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt, c.url)
            << c.mountPoint.toStdString();
    }
    EXPECT_EQ(MountTable::remountURL(u"nfs4", u"nas.local:/export/home")->toString(),
              u"nfs://nas.local/export/home"_s);
    EXPECT_FALSE(MountTable::remountURL(u"cifs", u"server/share").has_value());
    EXPECT_FALSE(MountTable::remountURL(u"nfs", u"nas.local:relative").has_value());
    EXPECT_FALSE(MountTable::remountURL(u"ext4", u"/dev/sda1").has_value());

    // sshfs's usual "[user@]host:/path", and the account's home ("host:") or a folder in it, as sftp
    // addresses write it; a source that is already a URL gives none.
    struct SshCase {
        QStringView source;
        std::optional<QString> url;
    };
    const SshCase ssh[] = {
        {u"me@files.local:/srv/data", u"sftp://me@files.local/srv/data"_s},
        {u"files.local:/srv", u"sftp://files.local/srv"_s},
        {u"me@[fd00::5]:/data", u"sftp://me@[fd00::5]/data"_s},
        {u"me@files.local:", u"sftp://me@files.local"_s},
        {u"files.local:", u"sftp://files.local"_s},
        {u"me@files.local:docs/a b", u"sftp://me@files.local/~/docs/a%20b"_s},
        {u"@files.local:/srv", std::nullopt},
        {u"sftp://files.local/share", std::nullopt},
    };
    for (const SshCase& c : ssh) {
        const auto url = MountTable::remountURL(u"fuse.sshfs", c.source);
        EXPECT_EQ(url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt, c.url)
            << c.source.toString().toStdString();
    }
}

// Only the known local types are local: a network or FUSE type nobody listed may stop answering.
TEST(MountTable, EveryTypeButTheKnownLocalOnesIsRemote) {
    for (const QStringView type : {u"ext4", u"xfs", u"btrfs", u"f2fs", u"tmpfs", u"vfat", u"exfat", u"ntfs3",
                                   u"iso9660", u"udf", u"overlay", u"zfs", u"fuseblk", u"proc", u"cgroup2"})
        EXPECT_FALSE(MountTable::isRemoteFileSystemType(type)) << type.toString().toStdString();
    for (const QStringView type :
         {u"nfs4", u"cifs", u"ceph", u"glusterfs", u"9p", u"afs", u"davfs", u"fuse.s3fs", u"fuse.curlftpfs",
          u"fuse.sshfs", u"fuse", u"fuse.blocking", u"autofs", u"lustre"})
        EXPECT_TRUE(MountTable::isRemoteFileSystemType(type)) << type.toString().toStdString();

    const MountTable table = MountTable::parse("22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                               "23 22 0:40 / /mnt/ceph rw - ceph 10.0.0.1:/ rw\n"
                                               "24 22 0:41 / /mnt/s3 rw - fuse.s3fs bucket rw\n"
                                               "25 22 8:17 / /media/disk rw - ufs /dev/sdb1 rw\n");
    EXPECT_EQ(table.remoteMountPointContaining(u"/mnt/ceph/a"_s), u"/mnt/ceph"_s);
    EXPECT_EQ(table.remoteMountPointContaining(u"/mnt/s3/b"_s), u"/mnt/s3"_s);
    EXPECT_FALSE(table.remoteMountPointContaining(u"/home/a"_s).has_value());
    // A disk of this machine whose type is not listed stays local.
    EXPECT_FALSE(table.remoteMountPointContaining(u"/media/disk/c"_s).has_value());
}

TEST(MountTable, ContainingMountIsTheDeepestAndTheTopOfAStack) {
    const MountTable table = MountTable::parse(mountinfo);
    EXPECT_EQ(table.entryContaining(u"/home/me/../me/doc"_s)->mountPoint, u"/home"_s);
    EXPECT_EQ(table.entryContaining(u"/homework"_s)->mountPoint, u"/"_s);
    // tmpfs was mounted over the nfs share later and hides it.
    EXPECT_EQ(table.entryContaining(u"/mnt/nfs/a"_s)->fsType, u"tmpfs"_s);
    EXPECT_EQ(MountTable().entryContaining(u"/x"_s), nullptr);
}

TEST(MountTable, ReadsTheRunningSystem) {
    const KernelMountTable kernel;
    const auto table = MountTable::current();
    ASSERT_TRUE(table.has_value());
    ASSERT_NE(table->entryContaining(u"/"_s), nullptr);
    EXPECT_EQ(table->skippedLineCount(), 0);
}

// Work on a path is sent to its network mount's own pool by this answer, so a path on a share must find
// the share's mount point, and a local path or one whose share is hidden by a later mount must find none.
TEST(MountTable, FindsTheNetworkMountHoldingAPath) {
    const MountTable table = MountTable::parse(mountinfo);
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"/mnt/ssh"_s, u"/mnt/ssh"_s},
        {u"/mnt/ssh/a/../b/c.txt"_s, u"/mnt/ssh"_s},
        {u"/mnt/my share/doc"_s, u"/mnt/my share"_s},
        {u"/mnt/sshfs-lookalike"_s, std::nullopt},
        {u"/mnt/nfs/a"_s, std::nullopt}, // tmpfs hides the share
        {u"/home/me"_s, std::nullopt},
        {u"/"_s, std::nullopt},
    };
    for (const auto& [path, mountPoint] : cases)
        EXPECT_EQ(table.remoteMountPointContaining(path), mountPoint) << path.toStdString();
}

TEST(MountTable, TheRunningSystemsNetworkMountsAreFoundWithoutTouchingThePath) {
    const KernelMountTable kernel;
    const auto table = MountTable::current();
    ASSERT_TRUE(table.has_value());
    // Repeated lookups give what the table gives; a path that does not exist is no error.
    for (int i = 0; i < 3; ++i) {
        for (const QString& path : {u"/"_s, u"/proc/self"_s, u"/no/such/folder/here"_s})
            EXPECT_EQ(MountTable::remoteMountPointOf(path), table->remoteMountPointContaining(path));
    }
    EXPECT_EQ(MountTable::remoteMountPointOf(u"relative/path"_s), std::nullopt);
    EXPECT_EQ(MountTable::remoteMountPointOf(QString()), std::nullopt);
}

// A local link that leads into a network mount sends work on its paths to that mount as well: the walk
// follows local links and stops at the mount without looking at it (the share's folder here does not even
// exist, so a walk that looked at it would find nothing).
TEST(MountTable, FindsTheNetworkMountALocalLinkLeadsInto) {
    TempTree tree({u"local/f.txt"_s});
    const QString share = tree.path(u"share"_s);
    const MountTable table = MountTable::parse("22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                               "40 22 0:50 / " +
                                               PathCodec::encode(share) + " rw - fuse.sshfs me@host:/ rw\n");
    const auto link = [&](const QString& name, const QString& target) {
        ASSERT_EQ(
            ::symlink(PathCodec::encode(target).constData(), PathCodec::encode(tree.path(name)).constData()),
            0);
    };
    link(u"into"_s, u"share/docs"_s);
    link(u"absolute"_s, share);
    link(u"chain"_s, u"into/deeper"_s);
    link(u"local/back"_s, u"../share/a"_s);
    link(u"around"_s, u"local/../local"_s);
    link(u"loop1"_s, u"loop2"_s);
    link(u"loop2"_s, u"loop1"_s);

    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"share/docs/x"_s, share},
        {u"into"_s, share},
        {u"into/x.txt"_s, share},
        {u"absolute/x"_s, share},
        {u"chain"_s, share},
        {u"local/back/b"_s, share},
        {u"local/../into/x"_s, share},
        {u"around/f.txt"_s, std::nullopt},
        {u"local/f.txt"_s, std::nullopt},
        {u"missing/x"_s, std::nullopt},
        {u"loop1/x"_s, std::nullopt},
    };
    for (const auto& [relative, mountPoint] : cases)
        EXPECT_EQ(table.remoteMountPointReached(tree.path(relative)), mountPoint) << relative.toStdString();

    // Without a network mount in the table nothing is looked at, and a relative path has none.
    EXPECT_EQ(MountTable::parse("22 1 8:2 / / rw - ext4 /dev/sda2 rw\n")
                  .remoteMountPointReached(tree.path(u"into"_s)),
              std::nullopt);
    EXPECT_EQ(table.remoteMountPointReached(u"into"_s), std::nullopt);
}

// The window never waits on a volume: on the main thread the answer comes from the table's text alone, so
// a link into a share is not followed there (following it looks at every component, and a local FUSE
// server may hold that look as long as a network one). Off the main thread the link still leads to the
// share.
TEST(MountTable, TheMainThreadJudgesAPathByItsTextAndAWorkerFollowsItsLinks) {
    TempTree tree({u"local/"_s});
    const QString share = tree.path(u"share"_s);
    ASSERT_EQ(
        ::symlink(PathCodec::encode(share).constData(), PathCodec::encode(tree.path(u"into"_s)).constData()),
        0);
    const FixtureMountTable mounts({{u"/"_s}, {share, "fuse.sshfs", "me@host:/"}});

    EXPECT_EQ(MountTable::remoteMountPointOf(tree.path(u"share/x"_s)), share);
    EXPECT_EQ(MountTable::remoteMountPointOf(tree.path(u"into/x"_s)), std::nullopt);
    std::optional<QString> fromWorker;
    std::thread worker([&] { fromWorker = MountTable::remoteMountPointOf(tree.path(u"into/x"_s)); });
    worker.join();
    EXPECT_EQ(fromWorker, share);
}

// A test's table stands in for the kernel's in every question. Every test starts on the default table,
// the temporary folder alone, which comes back after a test's own; the kernel's comes back only where a
// test asks for it.
TEST(MountTable, AFixtureTableStandsInForTheRunningSystems) {
    const auto onlyTheTemporaryFolder = [] {
        const Result<MountTable> table = MountTable::current();
        return table && table->entries().size() == 1 && table->entries()[0].mountPoint == QDir::tempPath() &&
               !table->entries()[0].isRemote();
    };
    EXPECT_TRUE(onlyTheTemporaryFolder());
    {
        const FixtureMountTable mounts(
            {{u"/fixture root"_s, "ext4", "/dev/sdz1"}, {u"/net"_s, "nfs4", "h:/x"}});
        const Result<MountTable> table = MountTable::current();
        ASSERT_TRUE(table);
        ASSERT_EQ(table->entries().size(), 2U);
        EXPECT_EQ(table->entries()[0].mountPoint, u"/fixture root"_s);
        EXPECT_EQ(MountTable::remoteMountPoints(), QStringList{u"/net"_s});
        EXPECT_EQ(table->entryContaining(u"/"_s), nullptr);
    }
    EXPECT_TRUE(onlyTheTemporaryFolder());
    {
        const KernelMountTable kernel;
        const Result<MountTable> system = MountTable::current();
        ASSERT_TRUE(system);
        EXPECT_NE(system->entryContaining(u"/"_s), nullptr);
    }
    EXPECT_TRUE(onlyTheTemporaryFolder());
}
