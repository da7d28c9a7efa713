#include "SidebarTestSupport.h"

#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "sidebar/SidebarVolumeScan.h"
#include "support/FixtureMountTable.h"

#include <QSignalSpy>
#include <future>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

const QString kRoot = u"20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"_s;

// --- Frequently used places ---------------------------------------------------------------------------

class FrequentlyUsedTest : public SidebarTest {
protected:
    QStringList places() const {
        return {path(u"a"_s), path(u"b"_s), path(u"c"_s), u"sorvandel-virtual://applications"_s,
                path(u"x"_s)};
    }
    QStringList keys(const QStringList& urls) const {
        QStringList out;
        for (const QString& url : urls)
            out.append(SidebarModel::locationKey(url));
        return out;
    }
};

TEST_F(FrequentlyUsedTest, OrdersByTheStoredKeysFirstOccurrenceFirst) {
    SidebarModel& sidebar = makeModel();
    EXPECT_EQ(sidebar.orderedFrequentlyUsedLocationURLs(places()), places());
    defaults.set(key + u".frequentlyUsedOrder.v1"_s,
                 QVariantList{SidebarModel::locationKey(path(u"c"_s)), u"file:///nowhere"_s,
                              u"sorvandel-virtual://applications"_s,
                              SidebarModel::locationKey(path(u"c"_s))});
    SidebarModel& restarted = makeModel();
    EXPECT_EQ(restarted.orderedFrequentlyUsedLocationURLs(places()),
              (QStringList{path(u"c"_s), u"sorvandel-virtual://applications"_s, path(u"a"_s), path(u"b"_s),
                           path(u"x"_s)}));
}

TEST_F(FrequentlyUsedTest, MovesVisiblePlacesAroundHiddenOnes) {
    SidebarModel& sidebar = makeModel();
    sidebar.hideFrequentlyUsedLocation(path(u"b"_s));
    EXPECT_TRUE(sidebar.isFrequentlyUsedLocationHidden(path(u"b/"_s)));
    EXPECT_EQ(defaults.stringArray(key + u".hiddenFrequentlyUsed.v1"_s), keys({path(u"b"_s)}));
    defaults.set(key + u".frequentlyUsedOrder.v1"_s, QVariantList{u"file:///stale"_s});
    SidebarModel& restarted = makeModel();
    // Visible: a, c, apps, x. Move a to the end: b keeps its index 1 in the full order.
    restarted.moveFrequentlyUsedLocations(places(), {0}, 4);
    const QStringList expected{path(u"c"_s), path(u"b"_s), u"sorvandel-virtual://applications"_s,
                               path(u"x"_s), path(u"a"_s)};
    EXPECT_EQ(restarted.orderedFrequentlyUsedLocationURLs(places()), expected);
    EXPECT_EQ(defaults.stringArray(key + u".frequentlyUsedOrder.v1"_s),
              keys(expected) + QStringList{u"file:///stale"_s});

    // Offsets outside the visible places change and write nothing; no offsets rewrite the order.
    const int writes = defaults.writeCount();
    restarted.moveFrequentlyUsedLocations(places(), {4}, 0);
    restarted.moveFrequentlyUsedLocations(places(), {0}, 5);
    restarted.moveFrequentlyUsedLocations(places(), {-1}, 0);
    EXPECT_EQ(defaults.writeCount(), writes);
    restarted.moveFrequentlyUsedLocations(places(), {}, 0);
    EXPECT_EQ(defaults.writeCount(), writes + 1);

    restarted.restoreFrequentlyUsedLocations();
    EXPECT_FALSE(defaults.contains(key + u".hiddenFrequentlyUsed.v1"_s));
    EXPECT_FALSE(restarted.isFrequentlyUsedLocationHidden(path(u"b"_s)));
    const int after = defaults.writeCount();
    restarted.restoreFrequentlyUsedLocations(); // nothing hidden: nothing written
    EXPECT_EQ(defaults.writeCount(), after);
}

TEST_F(SidebarTest, WorksOutTheFixedPlaces) {
    // No trash folder yet, as on a fresh account: the Trash is still the freedesktop.org one.
    home.create({u"Downloads/"_s});
    SidebarModel::Environment env = environment();
    env.userFolder = [this](const QString& which) {
        return which == u"Downloads"_s ? std::optional<QString>(path(u"Downloads"_s)) : std::nullopt;
    };
    env.rootVolumeName = [] { return std::optional<QString>(u"  "_s); };
    SidebarModel& sidebar = makeModel(env);
    EXPECT_EQ(sidebar.homeURL(), home.root());
    EXPECT_EQ(sidebar.userDisplayName(), PathCodec::fileName(home.root()));
    EXPECT_EQ(sidebar.downloadsURL(), path(u"Downloads"_s));
    EXPECT_EQ(sidebar.documentsURL(), path(u"Documents"_s));
    EXPECT_EQ(sidebar.trashURL(), path(u".local/share/Trash/files"_s));
    EXPECT_EQ(sidebar.rootVolumeURL(), u"/"_s);
    EXPECT_EQ(sidebar.rootVolumeDisplayName(), u"コンピュータ"_s); // a blank label is no name
}

TEST_F(SidebarTest, ListsCloudLocationsFromTheirScan) {
    SidebarModel::Environment env = environment();
    env.cloudLocations = [](const QString& home) {
        return QList<CloudLocation>{{home + u"/P"_s, u"Pages"_s, u"doc.richtext"_s},
                                    {home + u"/N"_s, u"Numbers"_s, u"tablecells"_s}};
    };
    env.oneDriveLocations = [](const QString& home) {
        return QList<CloudLocation>{{home + u"/O"_s, u"OneDrive"_s, u"cloud"_s}};
    };
    SidebarModel& sidebar = makeModel(env);
    ASSERT_TRUE(waitUntil([&] { return !sidebar.oneDriveLocations().isEmpty(); }));
    EXPECT_EQ(sidebar.cloudLocations().size(), 2);
    ASSERT_TRUE(sidebar.iCloudRootLocation().has_value());
    EXPECT_EQ(sidebar.iCloudRootLocation()->name, u"Pages"_s); // no "iCloud Drive": the first
}

// --- Volumes --------------------------------------------------------------------------------------------

// Shares are remembered only with an address to connect to again, FUSE mounts only when they are this
// user's own (another user's sshfs, a local FUSE server with no address are not shares), and each is
// named by its share and host.
TEST(SidebarVolumeScanTest, ClassifiesTheMountTable) {
    const QString own = u"rw,user_id=%1,group_id=0"_s.arg(::geteuid());
    const QString others = u"rw,user_id=%1,group_id=0"_s.arg(::geteuid() + 1);
    const QString table =
        kRoot + u"21 20 0:22 / /proc rw - proc proc rw\n"
                u"22 20 0:23 / /run rw - tmpfs tmpfs rw\n"
                u"23 20 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
                u"24 20 8:17 / /media/u/Stick\\0402 rw - vfat /dev/sdb1 rw\n"
                u"25 20 8:33 / /mnt/card rw - exfat /dev/sdc1 rw\n"
                u"26 20 0:50 / /mnt/team rw - cifs //Server/Team rw\n"
                u"27 20 0:51 / /mnt/nfs rw - nfs4 files:/export/home rw\n"
                u"28 20 0:52 / /mnt/ssh rw - fuse.sshfs me@host:/home/me %1\n"
                u"29 20 0:53 / /run/user/0/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse %1\n"
                u"30 20 8:49 / /media/u/Another rw - ext4 /dev/sdd1 rw\n"
                u"31 20 0:54 / /mnt/home rw - fuse.sshfs me@host: %1\n"
                u"32 20 0:55 / /mnt/bucket rw - fuse.s3fs bucket %1\n"
                u"33 20 0:56 / /mnt/auto rw - autofs systemd-1 rw\n"
                u"34 20 0:57 / /run/user/0/doc rw - fuse.portal portal %1\n"
                u"35 20 0:58 / /home/you/m rw - fuse.sshfs you@elsewhere:/ %2\n"
                u"36 20 0:59 / /mnt/dav rw - davfs https://dav.example/files/me rw\n"
                u"37 20 0:60 / /mnt/ftp rw - fuse.curlftpfs curlftpfs#ftp://ftp.example/pub/ %1\n"
                u"38 20 0:61 / /media/u/EXSTICK rw - fuse.exfat /dev/sde1 %1\n"
                u"39 20 0:62 / /mnt/m rw - fuse.sshfs me@host:/ %2\n"_s.arg(own, others);
    const QList<DesktopMount> desktop{
        {u"/media/u/Another"_s, u"Another Disk"_s, std::nullopt},
        {u"/run/user/0/gvfs/smb-share:server=nas,share=photos"_s, u"photos on nas"_s, u"smb://NAS/photos/"_s},
        {u"/run/user/0/gvfs/mtp:host=phone"_s, u"phone"_s, u"mtp://phone/"_s},
    };
    CancellationToken token;
    const auto removable = [](quint32 major, quint32 minor) { return major == 8 && minor == 33; };
    const auto snapshot =
        SidebarVolumeScan::scan(MountTable::parse(table.toUtf8()), desktop, token, removable);
    ASSERT_TRUE(snapshot);
    QStringList volumes;
    for (const SidebarLocation& volume : snapshot->externalVolumes) {
        volumes.append(volume.url + u'=' + volume.name);
        EXPECT_EQ(volume.group, u"場所"_s);
    }
    EXPECT_EQ(volumes, (QStringList{u"/media/u/Another=Another Disk"_s, u"/mnt/card=card"_s,
                                    u"/media/u/EXSTICK=EXSTICK"_s, u"/media/u/Stick 2=Stick 2"_s}));
    QStringList shares;
    for (const NetworkShare& share : snapshot->networkShares)
        shares.append(share.name + u'=' + share.remoteURL + u'@' + share.mountPath.value_or(QString()));
    EXPECT_EQ(shares,
              (QStringList{
                  u"home（files）=nfs://files/export/home@/mnt/nfs"_s,
                  u"host=sftp://me@host@/mnt/home"_s,
                  u"me（dav.example）=davs://dav.example/files/me@/mnt/dav"_s,
                  u"me（host）=sftp://me@host/home/me@/mnt/ssh"_s,
                  u"photos（nas）=smb://nas/photos@/run/user/0/gvfs/smb-share:server=nas,share=photos"_s,
                  u"pub（ftp.example）=ftp://ftp.example/pub@/mnt/ftp"_s,
                  u"Team（server）=smb://server/Team@/mnt/team"_s,
              }));

    token.cancel();
    EXPECT_FALSE(SidebarVolumeScan::scan(MountTable::parse(table.toUtf8()), desktop, token, removable));
}

TEST(SidebarVolumeScanTest, RemoteAddressFromTheMountedFromText) {
    EXPECT_EQ(SidebarVolumeScan::remoteURL(u"//host/share"_s), u"smb://host/share"_s);
    EXPECT_EQ(SidebarVolumeScan::remoteURL(u"afp://host/vol"_s), u"afp://host/vol"_s);
    EXPECT_FALSE(SidebarVolumeScan::remoteURL(u""_s));
    EXPECT_FALSE(SidebarVolumeScan::remoteURL(std::nullopt));
    EXPECT_FALSE(SidebarVolumeScan::remoteURL(u"me@host:/path"_s));
}

TEST(SidebarVolumeScanTest, ReadsTheRealMountTable) {
    const KernelMountTable kernel;
    const Result<MountTable> table = MountTable::current();
    ASSERT_TRUE(table);
    CancellationToken token;
    const auto snapshot = SidebarVolumeScan::scan(*table, {}, token);
    ASSERT_TRUE(snapshot);
    for (const SidebarLocation& volume : snapshot->externalVolumes)
        EXPECT_NE(volume.url, u"/"_s);
}

TEST_F(SidebarTest, ListsVolumesAndRemembersMountedShares) {
    volumes.setMountinfo(kRoot + u"24 20 8:17 / /media/u/Stick rw - vfat /dev/sdb1 rw\n"_s);
    defaults.set(key + u".networkShares.v1"_s, QVariantList{u"smb://old/share"_s});
    SidebarModel& sidebar = makeModel();
    ASSERT_TRUE(waitUntil([&] { return !sidebar.externalVolumes().isEmpty(); }));
    EXPECT_EQ(sidebar.externalVolumes().at(0).url, u"/media/u/Stick"_s);
    ASSERT_EQ(sidebar.networkShares().size(), 1);
    EXPECT_FALSE(sidebar.networkShares().at(0).isConnected());

    QSignalSpy mounted(&sidebar, &SidebarModel::mountedVolume);
    QSignalSpy unmounted(&sidebar, &SidebarModel::unmountedVolume);
    volumes.setMountinfo(kRoot + u"26 20 0:50 / /mnt/team rw - cifs //server/team rw\n"_s);
    volumes.announceUnmount(u"/media/u/Stick"_s);
    // The unmount is announced before the scan: the old list is still there.
    ASSERT_EQ(unmounted.size(), 1);
    EXPECT_EQ(sidebar.externalVolumes().size(), 1);
    volumes.announceMount(u"/mnt/team"_s);
    EXPECT_EQ(mounted.size(), 1);
    ASSERT_TRUE(waitUntil(
        [&] { return sidebar.externalVolumes().isEmpty() && sidebar.networkShares().size() == 2; }));
    EXPECT_TRUE(sidebar.networkShares().at(0).isConnected()); // connected first
    EXPECT_EQ(sidebar.networkShares().at(0).remoteURL, u"smb://server/team"_s);
    const QStringList history = defaults.stringArray(key + u".networkShares.v1"_s).value_or(QStringList());
    EXPECT_TRUE(history.contains(u"smb://server/team"_s));
    EXPECT_TRUE(history.contains(u"smb://old/share"_s));
}

// Entries an earlier version remembered for any FUSE mount (the file URL of its folder) name no share to
// connect to again: they are dropped from the history on the next write.
TEST_F(SidebarTest, RememberedEntriesWithoutAShareAddressAreDropped) {
    defaults.set(key + u".networkShares.v1"_s,
                 QVariantList{u"file:///home/you/m"_s, u"smb://old/share"_s, u"mtp://phone"_s});
    volumes.setMountinfo(kRoot);
    SidebarModel& sidebar = makeModel();
    ASSERT_TRUE(waitUntil([&] { return sidebar.networkShares().size() == 1; }));
    EXPECT_EQ(sidebar.networkShares().at(0).remoteURL, u"smb://old/share"_s);
    EXPECT_EQ(sidebar.networkShares().at(0).name, u"share（old）"_s);
    sidebar.forgetNetworkShare({u"smb://other/x"_s, std::nullopt, u"x"_s});
    EXPECT_EQ(defaults.stringArray(key + u".networkShares.v1"_s), QStringList{u"smb://old/share"_s});
}

// A scan that never returns (a dead server) must not hold the model: it keeps working, and a newer scan
// is applied while the old one still hangs.
TEST_F(SidebarTest, AHungScanNeverBlocksTheModel) {
    // Lets the hung scan go at the end, whatever happens in between.
    struct Release {
        std::promise<void> promise;
        bool done = false;
        void operator()() {
            if (!done)
                promise.set_value();
            done = true;
        }
        ~Release() { (*this)(); }
    } release;
    std::shared_future<void> released = release.promise.get_future().share();
    auto calls = std::make_shared<std::atomic<int>>(0);
    SidebarModel::Environment env = environment();
    env.scanVolumes = [released, calls](const MountTable& table, const QList<DesktopMount>& desktop,
                                        const CancellationToken& token) {
        if (calls->fetch_add(1) == 0)
            released.wait(); // the first scan hangs
        return SidebarVolumeScan::scan(table, desktop, token, [](quint32, quint32) { return false; });
    };
    volumes.setMountinfo(kRoot + u"24 20 8:17 / /media/u/Old rw - vfat /dev/sdb1 rw\n"_s);
    SidebarModel& sidebar = makeModel(env);
    ASSERT_TRUE(waitUntil([&] { return calls->load() == 1; }));
    EXPECT_TRUE(addFavoriteNow(sidebar, path(u"a"_s)));
    sidebar.connectNetworkShare(u"server/share"_s);
    EXPECT_EQ(mounter.mounted.size(), 1);

    volumes.setMountinfo(kRoot + u"24 20 8:17 / /media/u/Stick rw - vfat /dev/sdb1 rw\n"_s);
    volumes.announceMount(u"/media/u/Stick"_s);
    ASSERT_TRUE(waitUntil([&] { return sidebar.externalVolumes().size() == 1; }));

    // The hung scan ends late: its result is stale and dropped.
    release();
    ThreadPools::utility()->waitForDone(10000);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(sidebar.externalVolumes().size(), 1);
    EXPECT_EQ(sidebar.externalVolumes().at(0).url, u"/media/u/Stick"_s);
}

// A source whose first reading never arrives leaves the lists empty and the model usable.
TEST_F(SidebarTest, ASourceThatNeverAnswersLeavesTheListsEmpty) {
    SidebarModel& sidebar = makeModel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sidebar.externalVolumes().isEmpty());
    EXPECT_TRUE(addFavoriteNow(sidebar, path(u"a"_s)));
}

TEST_F(SidebarTest, TwoQuickRefreshesApplyOnlyTheLatest) {
    SidebarModel& sidebar = makeModel();
    QSignalSpy published(&sidebar, &SidebarModel::externalVolumesChanged);
    ASSERT_TRUE(waitUntil([&] { return published.size() == 1; })); // the construction's scan
    volumes.setMountinfo(kRoot + u"24 20 8:17 / /media/u/One rw - vfat /dev/sdb1 rw\n"_s);
    sidebar.refreshVolumes();
    volumes.setMountinfo(kRoot + u"24 20 8:17 / /media/u/Two rw - vfat /dev/sdb1 rw\n"_s);
    sidebar.refreshVolumes();
    ASSERT_TRUE(waitUntil([&] { return published.size() >= 2; }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(published.size(), 2);
    EXPECT_EQ(sidebar.externalVolumes().at(0).url, u"/media/u/Two"_s);
}

} // namespace
