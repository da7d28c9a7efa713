#include "cloud/OneDriveAccounts.h"
#include "cloud/OneDriveAccountIdentity.h"
#include "platform/PropertyList.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace Accounts = OneDriveAccounts;

namespace {

const QString tenant = u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"_s;

QVariantMap personalFields() {
    return {{u"UserEmail"_s, u"  Taro.Yamada@Example.COM\n"_s}, {u"cid"_s, u"ABCDEF12"_s}};
}

QVariantMap businessFields() {
    return {{u"UserEmail"_s, u"hanako@contoso.com"_s},
            {u"cid"_s, u"C1D2"_s},
            {u"TenantId"_s, tenant},
            {u"TenantDisplayName"_s, u"Contoso"_s}};
}

} // namespace

TEST(OneDriveAccountIdentity, BuildsPersonalAndBusinessIdentities) {
    const auto personal = OneDriveAccountIdentity::make(u"Personal"_s, personalFields());
    ASSERT_TRUE(personal.has_value());
    EXPECT_EQ(personal->id, u"personal||abcdef12"_s);
    EXPECT_EQ(personal->email, u"taro.yamada@example.com"_s);
    EXPECT_EQ(personal->consumerCID, u"abcdef12"_s);
    EXPECT_EQ(personal->displayName, u"個人用 —   Taro.Yamada@Example.COM\n"_s);

    for (const QString& slot : {u"Business"_s, u"Business1"_s}) {
        const auto business = OneDriveAccountIdentity::make(slot, businessFields());
        ASSERT_TRUE(business.has_value()) << slot.toStdString();
        EXPECT_EQ(business->id, u"business|"_s + tenant.toLower() + u"|c1d2"_s);
        EXPECT_FALSE(business->consumerCID.has_value());
        EXPECT_EQ(business->displayName, u"Contoso — hanako@contoso.com"_s);
    }
    QVariantMap unnamed = businessFields();
    unnamed[u"TenantDisplayName"_s] = 42;
    EXPECT_EQ(OneDriveAccountIdentity::make(u"Business"_s, unnamed)->displayName,
              u"Business — hanako@contoso.com"_s);
}

TEST(OneDriveAccountIdentity, RefusesEntriesThatDoNotQualify) {
    const auto without = [](QVariantMap fields, const QString& key) {
        fields.remove(key);
        return fields;
    };
    const auto with = [](QVariantMap fields, const QString& key, const QVariant& value) {
        fields[key] = value;
        return fields;
    };
    const std::pair<QString, QVariantMap> cases[] = {
        {u"personal"_s, personalFields()},
        {u"Personal2"_s, personalFields()},
        {u""_s, personalFields()},
        {u"Personal"_s, with(personalFields(), u"UserEmail"_s, u"no-at-sign"_s)},
        {u"Personal"_s, with(personalFields(), u"UserEmail"_s, 5)},
        {u"Personal"_s, with(personalFields(), u"cid"_s, u""_s)},
        {u"Personal"_s, without(personalFields(), u"cid"_s)},
        {u"Business"_s, without(businessFields(), u"TenantId"_s)},
        {u"Business"_s, with(businessFields(), u"TenantId"_s, u"not-a-uuid"_s)},
    };
    for (const auto& [slot, fields] : cases)
        EXPECT_FALSE(OneDriveAccountIdentity::make(slot, fields).has_value()) << slot.toStdString();
}

TEST(OneDriveAccounts, LoadsXmlAndBinaryListsAndDropsDisagreeingSlots) {
    test::TempHome home;
    const QStringList files = Accounts::accountPreferenceFiles(home.root());
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(
        files[0].endsWith(u"/Library/Group Containers/UBF8T346G9.OneDriveStandaloneSuite/Library/Preferences/"
                          u"UBF8T346G9.OneDriveStandaloneSuite.plist"_s));

    // The standalone list in XML: a personal account, a business account and a malformed entry.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>AccountInfo_Personal</key><dict>
   <key>UserEmail</key><string>me@example.com</string><key>cid</key><string>AB12</string></dict>
 <key>AccountInfo_Business1</key><dict>
   <key>UserEmail</key><string>me@contoso.com</string><key>cid</key><string>X</string>
   <key>TenantId</key><string>0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9</string></dict>
 <key>AccountInfo_Business2</key><string>broken</string>
 <key>OtherKey</key><integer>1</integer>
</dict></plist>)";
    home.write(files[0].mid(home.root().size() + 1), xml);
    // The sync-client list in binary: the same personal account, and Business1 with another e-mail.
    const QVariantMap binary{
        {u"AccountInfo_Personal"_s,
         QVariantMap{{u"UserEmail"_s, u"me@example.com"_s}, {u"cid"_s, u"AB12"_s}}},
        {u"AccountInfo_Business1"_s, QVariantMap{{u"UserEmail"_s, u"other@contoso.com"_s},
                                                 {u"cid"_s, u"X"_s},
                                                 {u"TenantId"_s, u"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"_s}}},
    };
    home.write(files[1].mid(home.root().size() + 1), *PropertyList::encodeBinary(binary));

    const auto accounts = Accounts::loadAccounts(files);
    EXPECT_EQ(accounts.keys(), QStringList{u"Personal"_s});
    EXPECT_EQ(accounts.value(u"Personal"_s).id, u"personal||ab12"_s);
}

TEST(OneDriveAccounts, MissingOrBrokenListsGiveNoAccounts) {
    test::TempHome home;
    const QStringList files = Accounts::accountPreferenceFiles(home.root());
    EXPECT_TRUE(Accounts::loadAccounts(files).isEmpty());
    home.write(files[0].mid(home.root().size() + 1), "<plist><array></array></plist>");
    home.write(files[1].mid(home.root().size() + 1), "garbage");
    EXPECT_TRUE(Accounts::loadAccounts(files).isEmpty());
}
