#include "cloud/NetworkShare.h"
#include "cloud/NetworkShareAddress.h"
#include "cloud/NetworkShareCatalog.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(NetworkShareAddress, TypedAddressesBecomeShareURLs) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"  FileServer/Projects \n"_s, u"smb://FileServer/Projects"_s},
        {u"AFP://MacServer/Share"_s, u"afp://MacServer/Share"_s},
        {u"nfs://nas.local:2049/export/home"_s, u"nfs://nas.local:2049/export/home"_s},
        {u"smb://user:secret@Server/Share"_s, u"smb://user:secret@Server/Share"_s},
        {u"smb://[fe80::1]/share"_s, u"smb://[fe80::1]/share"_s},
        {u"server/共有 フォルダ"_s,
         u"smb://server/%E5%85%B1%E6%9C%89%20%E3%83%95%E3%82%A9%E3%83%AB%E3%83%80"_s},
        {u"ftp://server/share"_s, u"ftp://server/share"_s},
        {u"SFTP://me@Host/home/me"_s, u"sftp://me@Host/home/me"_s},
        {u"davs://dav.example/files/me"_s, u"davs://dav.example/files/me"_s},
        {u"https://server/share"_s, std::nullopt},
        {u"file:///mnt/share"_s, std::nullopt},
        {u"mtp://phone/"_s, std::nullopt},
        {u"smb:///share"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"smb://bad host/x"_s, std::nullopt},
        {u"smb://server:port/x"_s, std::nullopt},
        {u"://server"_s, std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(NetworkShareAddress::normalizedURL(typed), expected) << typed.toStdString();
}

TEST(NetworkShareAddress, DisplayNames) {
    EXPECT_EQ(NetworkShareAddress::displayName(u"smb://server/Team/Projects/"_s), u"Projects"_s);
    EXPECT_EQ(NetworkShareAddress::displayName(u"smb://server/Team%20Docs"_s), u"Team Docs"_s);
    EXPECT_EQ(NetworkShareAddress::displayName(u"smb://Server/"_s), u"Server"_s);
    EXPECT_EQ(NetworkShareAddress::displayName(u"smb://Server"_s), u"Server"_s);
    EXPECT_EQ(NetworkShareAddress::displayName(u"smb:"_s), u"smb:"_s);
}

// Two shares of one name on two servers are told apart by their hosts.
// What a user reads of an address: the characters they wrote, never one that would change which share
// the text names.
TEST(NetworkShareAddress, DisplayedAddressesDecodeWhatWasWrittenAndKeepTheStructure) {
    const struct {
        QString url;
        QString shown;
    } cases[] = {
        {u"sftp://fileserver-tokyo.example.com/%E3%83%97%E3%83%AD"_s,
         u"sftp://fileserver-tokyo.example.com/プロ"_s},
        {u"smb://me:secret@nas/Team%20Docs"_s, u"smb://me@nas/Team Docs"_s},
        {u"smb://nas/a%2Fb/100%25"_s, u"smb://nas/a%2Fb/100%25"_s},     // a slash and a percent inside names
        {u"smb://nas/bad%FF%E3%83"_s, u"smb://nas/bad%FF%E3%83"_s},     // bytes that are no UTF-8
        {u"smb://nas/line%0Abreak"_s, u"smb://nas/line%0Abreak"_s},     // a control character
        {u"dav://%E5%A4%AA%E9%83%8E@host/x"_s, u"dav://太郎@host/x"_s}, // the user's name
        {u"not an address"_s, u"not an address"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkShareAddress::displayedAddress(c.url), c.shown) << c.url.toStdString();
}

TEST(NetworkShareAddress, ShareAndHostNames) {
    const std::pair<QString, QString> cases[] = {
        {u"smb://server/Team/Projects/"_s, u"Projects（server）"_s},
        {u"smb://other/Team%20Docs"_s, u"Team Docs（other）"_s},
        {u"sftp://me@host/home/me"_s, u"me（host）"_s},
        {u"sftp://me@host"_s, u"host"_s},
        {u"smb://Server/"_s, u"Server"_s},
        {u"smb:"_s, u"smb:"_s},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(NetworkShareAddress::shareAndHostName(url), expected) << url.toStdString();
}

TEST(NetworkShareCatalog, CanonicalFormDropsPasswordAndOneTrailingSlash) {
    const std::pair<QString, QString> cases[] = {
        {u"SMB://User:Secret@FileServer.LOCAL:445/Share/?q=A#F"_s,
         u"smb://User@fileserver.local:445/Share?q=A#F"_s},
        {u"smb://Server/"_s, u"smb://server/"_s},
        {u"smb://Server/Share//"_s, u"smb://server/Share/"_s},
        {u"afp://:pw@Host/Vol"_s, u"afp://@host/Vol"_s},
        {u"not a url"_s, u"not a url"_s},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(NetworkShareCatalog::normalizedRemoteURL(url), expected) << url.toStdString();
    // A typed password never survives into what the catalog remembers or shows.
    const auto typed = NetworkShareAddress::normalizedURL(u"smb://me:hunter2@srv/s"_s);
    const auto shares = NetworkShareCatalog::merged({*typed}, {});
    ASSERT_EQ(shares.size(), 1);
    EXPECT_FALSE(shares[0].remoteURL.contains(u"hunter2"_s));
    EXPECT_EQ(shares[0].remoteURL, u"smb://me@srv/s"_s);
}

TEST(NetworkShareCatalog, MountedSharesReplaceRememberedOnesAndSortFirst) {
    const QList<NetworkShare> mounted{
        {u"smb://FILESERVER/Zeta/"_s, u"/mnt/zeta/./"_s, u"Zeta2"_s},
    };
    const auto shares = NetworkShareCatalog::merged({u"smb://fileserver/Zeta"_s, u"smb://fileserver/alpha"_s,
                                                     u"smb://other/Share 10"_s, u"smb://other/Share 9"_s,
                                                     u"smb://Other/Share 9/"_s},
                                                    mounted);
    const QStringList names = [&] {
        QStringList out;
        for (const NetworkShare& s : shares)
            out.append(s.name);
        return out;
    }();
    EXPECT_EQ(names, (QStringList{u"Zeta2"_s, u"alpha（fileserver）"_s, u"Share 9（other）"_s,
                                  u"Share 10（other）"_s}));
    EXPECT_EQ(shares[0].remoteURL, u"smb://fileserver/Zeta"_s);
    EXPECT_EQ(shares[0].mountPath, u"/mnt/zeta"_s);
    EXPECT_TRUE(shares[0].isConnected());
    EXPECT_FALSE(shares[1].isConnected());

    const auto twice = NetworkShareCatalog::merged(
        {}, {{u"smb://a/s"_s, u"/m1"_s, u"first"_s}, {u"smb://A/s/"_s, u"/m2"_s, u"second"_s}});
    ASSERT_EQ(twice.size(), 1);
    EXPECT_EQ(twice[0].name, u"second"_s);
    EXPECT_TRUE(NetworkShareCatalog::merged({}, {}).isEmpty());
}

TEST(NetworkShare, JsonRoundTripAndStrictDecoding) {
    const NetworkShare mounted{u"smb://server/s"_s, u"/mnt/共有"_s, u"s"_s};
    const QJsonObject json = mounted.toJson();
    EXPECT_EQ(json.value(u"mountURL"_s).toString(), u"file:///mnt/%E5%85%B1%E6%9C%89"_s);
    EXPECT_EQ(NetworkShare::fromJson(json), mounted);
    const NetworkShare remembered{u"smb://server/s"_s, std::nullopt, u"s"_s};
    EXPECT_FALSE(remembered.toJson().contains(u"mountURL"_s));
    EXPECT_EQ(NetworkShare::fromJson(remembered.toJson()), remembered);
    EXPECT_NE(qHash(mounted), qHash(remembered));

    EXPECT_FALSE(NetworkShare::fromJson({{u"name"_s, u"s"_s}}).has_value());
    EXPECT_FALSE(NetworkShare::fromJson({{u"remoteURL"_s, u"smb://a/b"_s}, {u"name"_s, 3}}).has_value());
    EXPECT_FALSE(NetworkShare::fromJson(
                     {{u"remoteURL"_s, u"smb://a/b"_s}, {u"name"_s, u"b"_s}, {u"mountURL"_s, u"http://x/"_s}})
                     .has_value());
}
