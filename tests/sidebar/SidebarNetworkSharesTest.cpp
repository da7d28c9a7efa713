#include "SidebarTestSupport.h"

#include "support/LogCapture.h"

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

QStringList history(const DefaultsStore& defaults, const QString& key) {
    return defaults.stringArray(key + u".networkShares.v1"_s).value_or(QStringList());
}

TEST_F(SidebarTest, ConnectsToATypedAddressAndRemembersItsCanonicalForm) {
    struct Case {
        QString typed;
        QString opened;
        QString remembered;
    };
    const QList<Case> cases{
        {u" server/share \n"_s, u"smb://server/share"_s, u"smb://server/share"_s},
        {u"SMB://Server.LOCAL/Docs/"_s, u"smb://Server.LOCAL/Docs/"_s, u"smb://server.local/Docs"_s},
        {u"nfs://files/export"_s, u"nfs://files/export"_s, u"nfs://files/export"_s},
        {u"smb://me:secret@nas/home"_s, u"smb://me:secret@nas/home"_s, u"smb://me@nas/home"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        defaults.clear();
        mounter.mounted.clear();
        SidebarModel& sidebar = makeModel();
        sidebar.setConnectionErrorMessage(u"earlier"_s);
        sidebar.connectNetworkShare(c.typed);
        EXPECT_EQ(mounter.mounted, QStringList{c.opened});
        EXPECT_EQ(history(defaults, key), QStringList{c.remembered});
        EXPECT_EQ(sidebar.connectionErrorMessage(), std::nullopt);
        ASSERT_EQ(sidebar.networkShares().size(), 1);
        EXPECT_FALSE(sidebar.networkShares().at(0).isConnected());
    }
}

TEST_F(SidebarTest, RefusesAddressesItCannotMount) {
    SidebarModel& sidebar = makeModel();
    for (const QString& typed : {u"   "_s, u"https://server/share"_s, u"smb:///share"_s}) {
        sidebar.connectNetworkShare(typed);
        EXPECT_EQ(sidebar.connectionErrorMessage(),
                  u"共有アドレスを確認してください。例: smb://server/share"_s);
    }
    EXPECT_TRUE(mounter.mounted.isEmpty());
    EXPECT_TRUE(history(defaults, key).isEmpty());
    EXPECT_TRUE(sidebar.networkShares().isEmpty());
}

TEST_F(SidebarTest, ReportsAFailedMountWithoutThePasswordAndAUserCancelNotAtAll) {
    SidebarModel& sidebar = makeModel();
    mounter.refuses = true;
    sidebar.connectNetworkShare(u"smb://me:secret@nas/home"_s);
    EXPECT_EQ(sidebar.connectionErrorMessage(),
              u"ネットワーク共有を開けませんでした: smb://me@nas/home（refused）"_s);
    EXPECT_EQ(history(defaults, key), QStringList{u"smb://me@nas/home"_s}); // remembered all the same
    EXPECT_EQ(sidebar.networkShares().size(), 1);

    // A mount that started and failed later sets the same text; a cancel by the user sets none.
    mounter.refuses = false;
    sidebar.connectNetworkShare(u"smb://nas/other"_s);
    EXPECT_EQ(sidebar.connectionErrorMessage(), std::nullopt);
    mounter.finish(fail(AppError::cancelled()));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sidebar.connectionErrorMessage(), std::nullopt);
    sidebar.connectNetworkShare(u"smb://nas/other"_s);
    mounter.finish(fail(AppError::service(u"FakeMounter"_s, 2, u"no route"_s)));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sidebar.connectionErrorMessage(),
              u"ネットワーク共有を開けませんでした: smb://nas/other（no route）"_s);
}

// A remembered share is kept percent-encoded; the failure shows its address as the user wrote it, and
// why it failed.
TEST_F(SidebarTest, AFailedConnectionShowsTheAddressAsWrittenAndWhy) {
    SidebarModel& sidebar = makeModel();
    const QString remembered =
        u"sftp://fileserver-tokyo.example.com/%E3%83%97%E3%83%AD%E3%82%B8%E3%82%A7%E3%82%AF%E3%83%88"_s;
    sidebar.connectNetworkShare(remembered);
    EXPECT_EQ(mounter.mounted, QStringList{remembered});
    mounter.finish(fail(AppError::service(u"FakeMounter"_s, 2, u"サーバーが見つかりません"_s)));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(
        sidebar.connectionErrorMessage(),
        u"ネットワーク共有を開けませんでした: sftp://fileserver-tokyo.example.com/プロジェクト（サーバーが見つかりません）"_s);
}

TEST_F(SidebarTest, APasswordIsNeverStoredOrLogged) {
    LogCapture log;
    SidebarModel& sidebar = makeModel();
    sidebar.connectNetworkShare(u"smb://me:hunter2@nas/home"_s);
    mounter.finish(fail(AppError::service(u"FakeMounter"_s, 2, u"denied"_s)));
    QCoreApplication::sendPostedEvents();
    for (const QString& storedKey : defaults.keys())
        EXPECT_FALSE(defaults.object(storedKey)->toString().contains(u"hunter2"_s))
            << storedKey.toStdString();
    EXPECT_FALSE(history(defaults, key).join(u' ').contains(u"hunter2"_s));
    for (const LogCapture::Line& line : log.lines())
        EXPECT_FALSE(line.message.contains(u"hunter2"_s));
    EXPECT_FALSE(sidebar.connectionErrorMessage().value_or(QString()).contains(u"hunter2"_s));
}

TEST_F(SidebarTest, RememberingMovesToTheEndAndForgettingMatchesTheCanonicalForm) {
    defaults.set(key + u".networkShares.v1"_s,
                 QVariantList{u"smb://a/one"_s, u"smb://B/two/"_s, u"smb://c/three"_s, u"http://[bad"_s});
    SidebarModel& sidebar = makeModel();
    sidebar.connectNetworkShare(u"smb://a/one"_s);
    EXPECT_EQ(history(defaults, key), (QStringList{u"smb://b/two"_s, u"smb://c/three"_s, u"smb://a/one"_s}));
    sidebar.forgetNetworkShare(NetworkShare{u"smb://b/two/"_s, std::nullopt, u"two"_s});
    EXPECT_EQ(history(defaults, key), (QStringList{u"smb://c/three"_s, u"smb://a/one"_s}));
    EXPECT_EQ(sidebar.networkShares().size(), 2);
}

TEST_F(SidebarTest, DisconnectsOnlyConnectedShares) {
    SidebarModel& sidebar = makeModel();
    sidebar.setConnectionErrorMessage(u"earlier"_s);
    sidebar.disconnectNetworkShare(NetworkShare{u"smb://a/one"_s, std::nullopt, u"one"_s});
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(mounter.unmounted.isEmpty());
    EXPECT_EQ(sidebar.connectionErrorMessage(), u"earlier"_s);

    mounter.unmountError = u"busy"_s;
    sidebar.disconnectNetworkShare(NetworkShare{u"smb://a/one"_s, u"/mnt/one"_s, u"one"_s});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(mounter.unmounted, QStringList{u"/mnt/one"_s});
    EXPECT_EQ(sidebar.connectionErrorMessage(), u"共有を切断できませんでした: busy"_s);
    mounter.unmountError.reset();
    sidebar.disconnectNetworkShare(NetworkShare{u"smb://a/one"_s, u"/mnt/one"_s, u"one"_s});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sidebar.connectionErrorMessage(), std::nullopt);
}

TEST_F(SidebarTest, AShareMountedByTheFakeMounterShowsUpConnected) {
    SidebarModel& sidebar = makeModel();
    sidebar.connectNetworkShare(u"nas/photos"_s);
    volumes.setMountinfo(u"20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         u"40 20 0:60 / /mnt/photos rw - cifs //nas/photos rw\n"_s);
    mounter.finish({});
    volumes.announceMount(u"/mnt/photos"_s);
    ASSERT_TRUE(waitUntil(
        [&] { return !sidebar.networkShares().isEmpty() && sidebar.networkShares().at(0).isConnected(); }));
    EXPECT_EQ(sidebar.networkShares().size(), 1);
    EXPECT_EQ(sidebar.networkShares().at(0).mountPath, u"/mnt/photos"_s);
}

} // namespace
