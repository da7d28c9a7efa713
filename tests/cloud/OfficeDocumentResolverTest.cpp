#include "cloud/OfficeDocumentURI.h"
#include "cloud/OneDriveOfficeDocumentURLResolver.h"
#include "platform/SqliteDatabase.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;
namespace Resolver = OneDriveOfficeDocumentURLResolver;

TEST(OfficeDocumentURI, KindComesFromTheLocalNameAndTheAddressMustBePlainHttps) {
    EXPECT_EQ(OfficeDocumentURI::scheme(u"/a/Budget.XLSX"_s), u"ms-excel"_s);
    EXPECT_EQ(OfficeDocumentURI::scheme(u"/a/memo.docm"_s), u"ms-word"_s);
    EXPECT_EQ(OfficeDocumentURI::scheme(u"/a/deck.pptx"_s), u"ms-powerpoint"_s);
    EXPECT_EQ(OfficeDocumentURI::scheme(u"/a/old.xls"_s), std::nullopt);
    EXPECT_EQ(OfficeDocumentURI::scheme(u"/a/xlsx"_s), std::nullopt);

    const QUrl web(u"https://contoso.sharepoint.com/sites/T/Lib/a%20b.xlsx"_s);
    EXPECT_EQ(OfficeDocumentURI::make(web, u"/x/a b.xlsx"_s)->toString(QUrl::FullyEncoded),
              u"ms-excel:ofe%7Cu%7Chttps://contoso.sharepoint.com/sites/T/Lib/a%20b.xlsx"_s);
    for (const QString& bad : {u"http://h/a.xlsx"_s, u"https://u:p@h/a.xlsx"_s, u"https://h/a.xlsx?q=1"_s,
                               u"https://h/a.xlsx#f"_s})
        EXPECT_EQ(OfficeDocumentURI::make(QUrl(bad), u"/x/a.xlsx"_s), std::nullopt) << bad.toStdString();
    EXPECT_EQ(OfficeDocumentURI::make(web, u"/x/a.txt"_s), std::nullopt);
}

namespace {

// A shared library synced under the user's cloud-storage folder:
//   library scope LIB (not local) -> folder "Projects" (the synced scope S1) -> "Plan" -> "budget.xlsx"
class ResolverTest : public ::testing::Test {
protected:
    ResolverTest()
        : tree({u"settings/"_s}) {
        auto opened = SqliteDatabase::openReadWrite(databasePath(), true);
        EXPECT_TRUE(opened.has_value());
        db = std::move(*opened);
        for (const char* sql :
             {"CREATE TABLE od_ScopeInfo_Records(scopeID TEXT, lastKnownFolderPath TEXT, webURL TEXT, "
              "listID TEXT, remotePath TEXT)",
              "CREATE TABLE od_ClientFolder_Records(resourceID TEXT, parentResourceID TEXT, folderName TEXT, "
              "locallyDeleted INTEGER, serverDeleted INTEGER)",
              "CREATE TABLE od_ClientFile_Records(resourceID TEXT, parentResourceID TEXT, fileName TEXT, "
              "locallyDeleted INTEGER, serverDeleted INTEGER)"})
            EXPECT_TRUE(db.exec(sql).has_value());
        scope(u"LIB"_s, QString(), u"https://contoso.sharepoint.com/sites/Team"_s, u"AB-12"_s,
              u"Shared Documents"_s);
        scope(u"S1"_s, local + u"/Docs"_s, QString(), QString(), QString());
        folder(u"S1"_s, u"LIB"_s, u"Projects"_s);
        folder(u"R1"_s, u"s1"_s, u"Plan"_s); // identifiers compare as stored when following names
        folder(u"R1"_s, u"S1"_s, u"Plan"_s);
        file(u"F1"_s, u"R1"_s, u"budget.xlsx"_s);
        policy(u"clientpolicy_ab12_1.ini"_s,
               "Name=Lib\r\nDavUrlNamespace = https://contoso.sharepoint.com/sites/Team/Lib\n");
    }

    QString databasePath() const { return tree.path(u"settings/SyncEngineDatabase.db"_s); }
    void insert(const char* sql, const QStringList& values) {
        auto statement = db.prepare(sql);
        ASSERT_TRUE(statement.has_value());
        for (int i = 0; i < values.size(); ++i)
            ASSERT_TRUE(values[i].isNull() ? statement->bindNull(i + 1).has_value()
                                           : statement->bind(i + 1, values[i]).has_value());
        ASSERT_TRUE(statement->step().has_value());
    }
    void scope(const QString& id, const QString& path, const QString& web, const QString& list,
               const QString& remote) {
        insert("INSERT INTO od_ScopeInfo_Records VALUES(?,?,?,?,?)", {id, path, web, list, remote});
    }
    void folder(const QString& id, const QString& parent, const QString& name) {
        insert("INSERT INTO od_ClientFolder_Records VALUES(?,?,?,0,NULL)", {id, parent, name});
    }
    void file(const QString& id, const QString& parent, const QString& name) {
        insert("INSERT INTO od_ClientFile_Records VALUES(?,?,?,NULL,0)", {id, parent, name});
    }
    void policy(const QString& name, const QByteArray& text) { tree.write(u"settings/"_s + name, text); }
    std::optional<QUrl> resolve(const QString& relative) {
        return Resolver::url(local + u"/"_s + relative, databasePath(), roots);
    }

    test::TempTree tree;
    SqliteDatabase db;
    const QString local = u"/home/u/Library/CloudStorage/OneDrive-共有ライブラリ-Contoso"_s;
    OneDriveFolderColorService::RootMap roots{{local, local}};
    const QString expected =
        u"https://contoso.sharepoint.com/sites/Team/Lib/Shared%20Documents/Projects/Plan/budget.xlsx"_s;
};

} // namespace

TEST_F(ResolverTest, FollowsTheFileUpToItsLibrary) {
    // "R1" appears twice under differently cased parents; only the exact parent identifier matches.
    const auto url = resolve(u"Docs/Plan/budget.xlsx"_s);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(QUrl::FullyEncoded), expected);
}

TEST_F(ResolverTest, NamesMustMatchTheDatabaseExactly) {
    EXPECT_EQ(resolve(u"Docs/plan/budget.xlsx"_s), std::nullopt);
    EXPECT_EQ(resolve(u"Docs/Plan/unsynced.xlsx"_s), std::nullopt);
    EXPECT_EQ(resolve(u"Elsewhere/budget.xlsx"_s), std::nullopt);
    file(u"F2"_s, u"R1"_s, u"budget.xlsx"_s); // two rows of one name are ambiguous
    EXPECT_EQ(resolve(u"Docs/Plan/budget.xlsx"_s), std::nullopt);
}

TEST_F(ResolverTest, AParentLoopStopsWithoutAddress) {
    // S1 -> X1 -> "s1": back at S1, whatever the letter case.
    EXPECT_TRUE(db.exec("UPDATE od_ClientFolder_Records SET parentResourceID='X1' WHERE resourceID='S1'")
                    .has_value());
    folder(u"X1"_s, u"s1"_s, u"Up"_s);
    EXPECT_EQ(resolve(u"Docs/Plan/budget.xlsx"_s), std::nullopt);
}

TEST_F(ResolverTest, ClientPolicyAddressesMustBeUniqueAndBelowTheSite) {
    policy(u"clientpolicy_ab12_2.ini"_s, "DavUrlNamespace=https://contoso.sharepoint.com/sites/Team/Lib\n");
    EXPECT_TRUE(resolve(u"Docs/Plan/budget.xlsx"_s).has_value());

    const QString settings = tree.path(u"settings"_s);
    const QString site = u"https://contoso.sharepoint.com/sites/Team"_s;
    for (const char* line : {"DavUrlNamespace=https://contoso.sharepoint.com/sites/Other/Lib",
                             "DavUrlNamespace=https://evil.sharepoint.com/sites/Team/Lib",
                             "DavUrlNamespace=https://contoso.sharepoint.com/sites/TeamX/Lib",
                             "DavUrlNamespace=https://contoso.sharepoint.com/sites/Team/Lib2"}) {
        policy(u"clientpolicy_ab12_3.ini"_s, line);
        EXPECT_EQ(Resolver::libraryURL(site, u"AB-12"_s, settings), std::nullopt) << line;
    }
    EXPECT_EQ(Resolver::libraryURL(u"https://contoso.example.com/sites/Team"_s, u"AB-12"_s, settings),
              std::nullopt);
    EXPECT_EQ(Resolver::libraryURL(site, u"AB-12;x"_s, settings), std::nullopt);
}

TEST(OneDriveOfficeDocumentURLResolver, ValidComponentsAndAHomeWithoutTheClient) {
    for (const QString& bad : {QString(), u"."_s, u".."_s, u"a/b"_s, u"a\0b"_s})
        EXPECT_FALSE(Resolver::validComponent(bad));
    EXPECT_TRUE(Resolver::validComponent(u"..a"_s));
    test::TempTree home;
    EXPECT_EQ(Resolver::url(home.path(u"x.xlsx"_s), home.root()), std::nullopt);
}
