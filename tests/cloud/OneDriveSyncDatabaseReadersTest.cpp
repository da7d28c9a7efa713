/*
 * Checks what is read from a sync database: colour, flags and web page of each folder, and the
 * online page of each root. The tests fill a database through the builder. The reader then follows
 * a folder's parent ids up to a scope and uses the root map to turn the scope's recorded path into
 * the visible one. A folder that cannot be placed is left out of the result, whereas a database
 * that cannot be read gives no result at all.
 */
#include "cloud/OneDriveSyncDatabaseReaders.h"
#include "OneDriveFixture.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace Readers = OneDriveSyncDatabaseReaders;
using Row = SyncDatabaseBuilder::FolderRow;

namespace {

const QString visible = u"/h/Library/CloudStorage/OneDrive-Personal"_s;
const QString storage = u"/h/Library/Group Containers/UBF8T346G9.OneDriveSyncClientSuite/D.noindex/D"_s;

// Maps each place the client may record to the visible folder it stands for, so a scope at
// storage/Team is reported as visible/Team.
OneDriveRootMap roots() {
    return {{visible, visible}, {storage, visible}};
}

// The third value is the abc of the personal site and appears again in the expected pages. A
// business account has none.
OneDriveAccountIdentity personalAccount() {
    return {u"personal||abc"_s, u"me@example.com"_s, u"abc"_s, u"個人用 — me@example.com"_s};
}

OneDriveAccountIdentity businessAccount() {
    return {u"business|t|c"_s, u"me@contoso.com"_s, std::nullopt, u"Contoso — me@contoso.com"_s};
}

// Inserts the id without escaping, which suits ids free of query characters.
QString page(const QString& id) {
    return u"https://onedrive.live.com/my?id="_s + id;
}

} // namespace

class OneDriveFolderReader : public ::testing::Test {
protected:
    TempTree tree;
    // Just a name at first; the file appears when a test creates a database there.
    QString path = tree.path(u"SyncEngineDatabase.db"_s);
};

TEST_F(OneDriveFolderReader, ReadsColoursFlagsPagesAndSkipsUnreachableFolders) {
    SyncDatabaseBuilder db(path);
    // Recorded under the storage place, while the expected keys lie under the visible one. Ids are
    // matched without regard to case: SCOPE is the parent of rows that say scope, and A that of
    // rows that say a.
    db.scope(u"SCOPE"_s, storage + u"/"_s, consumerSite, u""_s);
    db.folder({u"A"_s, u"scope"_s, u"Docs"_s, 3});
    db.folder({u"b"_s, u"a"_s, u"Reports"_s, std::nullopt});
    db.folder({u"short"_s, u"scope"_s, u"Shortcuts"_s, 7, 1});
    db.folder({u"odd"_s, u"scope"_s, u"Odd"_s, 16});
    db.folder({u"neg"_s, u"scope"_s, u"Neg"_s, -1});
    // Either of the last two flags removes a folder from the result. The orphan below has no flag
    // but goes with its parent.
    db.folder({u"gone"_s, u"scope"_s, u"Gone"_s, 1, 0, 0, 1});
    db.folder({u"gone2"_s, u"scope"_s, u"Gone2"_s, 1, 0, 0, 0, 1});
    db.folder({u"orphan"_s, u"gone"_s, u"Orphan"_s, 1});
    // These two are each other's parent and never reach a scope, so the walk upwards has to end
    // without one.
    db.folder({u"loop1"_s, u"loop2"_s, u"L1"_s, 1});
    db.folder({u"loop2"_s, u"loop1"_s, u"L2"_s, 1});
    // A folder named with two dots would lead out of its root, so it is dropped together with what
    // lies below it.
    db.folder({u"dots"_s, u"scope"_s, u".."_s, 1});
    db.folder({u"belowdots"_s, u"dots"_s, u"x"_s, 1});
    // Both Team and Inner carry the shared flag, but only the upper one is reported as the shared
    // root.
    db.folder({u"team"_s, u"scope"_s, u"Team"_s, 2, 0, 1});
    db.folder({u"inner"_s, u"team"_s, u"Inner"_s, 2, 0, 1});
    db.folder({u"cafe"_s, u"scope"_s, u"Cafe\u0301"_s, 4});
    // A file row must not show up among the folders.
    db.file(u"f1"_s, u"a"_s, u"report.docx"_s);

    const auto folders = Readers::read(path, roots(), personalAccount());
    ASSERT_TRUE(folders.has_value());
    QStringList keys = folders->keys();
    keys.sort();
    const QString v = visible;
    EXPECT_EQ(keys, (QStringList{v + u"/Café"_s, v + u"/Docs"_s, v + u"/Docs/Reports"_s, v + u"/Neg"_s,
                                 v + u"/Odd"_s, v + u"/Shortcuts"_s, v + u"/Team"_s, v + u"/Team/Inner"_s}));

    const OneDriveFolderMetadata docs = folders->value(v + u"/Docs"_s);
    EXPECT_EQ(docs.color, OneDriveFolderColor::green);
    // The page is that of the containing folder, where the item can be selected: Documents for
    // Docs, and Documents/Docs for Reports.
    EXPECT_EQ(docs.editorURL, QUrl(page(u"/personal/abc/Documents"_s)));
    EXPECT_EQ(docs.account, personalAccount());
    const OneDriveFolderMetadata reports = folders->value(v + u"/Docs/Reports"_s);
    // A missing colour reads as 0, which is yellow. The out-of-range numbers 16 and -1 leave the
    // colour empty, but their folders stay in the result.
    EXPECT_EQ(reports.color, OneDriveFolderColor::yellow);
    EXPECT_EQ(reports.editorURL, QUrl(page(u"/personal/abc/Documents/Docs"_s)));
    const OneDriveFolderMetadata shortcuts = folders->value(v + u"/Shortcuts"_s);
    EXPECT_TRUE(shortcuts.isShortcutsFolder);
    EXPECT_EQ(shortcuts.color, OneDriveFolderColor::blue);
    EXPECT_FALSE(folders->value(v + u"/Odd"_s).color.has_value());
    EXPECT_FALSE(folders->value(v + u"/Neg"_s).color.has_value());
    EXPECT_TRUE(folders->value(v + u"/Team"_s).isSharedRoot);
    EXPECT_FALSE(folders->value(v + u"/Team/Inner"_s).isSharedRoot);
    EXPECT_FALSE(docs.isSharedRoot);
}

TEST_F(OneDriveFolderReader, FolderTableWithoutOptionalColumnsReadsAsZero) {
    // Builds the folder table without the shortcuts and shared columns. The reader must not fail
    // on that; both flags read as not set.
    SyncDatabaseBuilder db(path, {.shortcutsColumn = false, .sharedColumn = false});
    db.scope(u"s"_s, visible, consumerSite, u""_s);
    db.folder({u"a"_s, u"s"_s, u"A"_s, 6});
    const auto folders = Readers::read(path, roots(), std::nullopt);
    ASSERT_TRUE(folders.has_value());
    const OneDriveFolderMetadata a = folders->value(visible + u"/A"_s);
    EXPECT_EQ(a.color, OneDriveFolderColor::purple);
    EXPECT_FALSE(a.isShortcutsFolder);
    EXPECT_FALSE(a.isSharedRoot);
    EXPECT_FALSE(a.account.has_value());
}

TEST_F(OneDriveFolderReader, DeepChainsResolveUpTo256LevelsBelowTheScope) {
    SyncDatabaseBuilder db(path);
    db.scope(u"s"_s, visible, consumerSite, u""_s);
    // One transaction around the loop spares SQLite a separate commit for each of the 256 rows.
    db.begin();
    QString parent = u"s"_s;
    QString expected = visible;
    // Level 1 hangs on the scope and each further level on the one before. The expected path grows
    // by /d each time, so it ends as that of level 256, the deepest folder.
    for (int level = 1; level <= 256; ++level) {
        const QString id = u"f"_s + QString::number(level);
        db.folder({id, parent, u"d"_s, 1});
        parent = id;
        expected += u"/d"_s;
    }
    db.commit();
    const auto folders = Readers::read(path, roots(), std::nullopt);
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(folders->size(), 256);
    EXPECT_TRUE(folders->contains(expected));
}

TEST_F(OneDriveFolderReader, PagesNeedAPersonalSiteAndScopesNeedARoot) {
    SyncDatabaseBuilder db(path);
    db.scope(u"own"_s, visible, u"https://contoso-my.sharepoint.com/personal/me_contoso_com"_s, u""_s);
    // A team site is no personal site, so its folder keeps its colour but gets no page.
    db.scope(u"lib"_s, visible + u"/Library"_s, u"https://contoso.sharepoint.com/sites/team"_s, u"Shared"_s);
    // The scope starts at Projects in another user's files. The page of Plans is therefore
    // Documents/Projects, and that of 2024 is Documents/Projects/Plans.
    db.scope(u"shared"_s, visible + u"/Team"_s, u"https://contoso-my.sharepoint.com/personal/other"_s,
             u"/Projects/"_s);
    // This path lies below no entry of the root map, so the folder in it cannot be placed.
    db.scope(u"outside"_s, u"/elsewhere/Folder"_s, consumerSite, u""_s);
    db.folder({u"l1"_s, u"lib"_s, u"Sub"_s, 9});
    db.folder({u"t1"_s, u"shared"_s, u"Plans"_s, 1});
    db.folder({u"t2"_s, u"t1"_s, u"2024"_s, 1});
    db.folder({u"o1"_s, u"outside"_s, u"Lost"_s, 1});
    const auto folders = Readers::read(path, roots(), businessAccount());
    ASSERT_TRUE(folders.has_value());
    const auto sub = folders->value(visible + u"/Library/Sub"_s);
    EXPECT_EQ(sub.color, OneDriveFolderColor::lightRed);
    EXPECT_FALSE(sub.editorURL.has_value());
    EXPECT_EQ(folders->value(visible + u"/Team/Plans"_s).editorURL,
              QUrl(u"https://contoso-my.sharepoint.com/personal/other/_layouts/15/onedrive.aspx"
                   u"?id=/personal/other/Documents/Projects"_s));
    EXPECT_EQ(folders->value(visible + u"/Team/Plans/2024"_s).editorURL,
              QUrl(u"https://contoso-my.sharepoint.com/personal/other/_layouts/15/onedrive.aspx"
                   u"?id=/personal/other/Documents/Projects/Plans"_s));
    EXPECT_FALSE(folders->contains(u"/elsewhere/Folder/Lost"_s));
    // The three are Sub, Plans and 2024.
    EXPECT_EQ(folders->size(), 3);
}

TEST_F(OneDriveFolderReader, FailsOnMissingTablesAndBusyDatabases) {
    EXPECT_FALSE(Readers::read(path, roots(), std::nullopt).has_value()) << "no database";
    {
        // A valid database with the scope table alone. The block closes the connection before the
        // file is removed below.
        auto db = SqliteDatabase::openReadWrite(path, true);
        ASSERT_TRUE(db->exec("CREATE TABLE od_ScopeInfo_Records(scopeID, lastKnownFolderPath)").has_value());
    }
    EXPECT_FALSE(Readers::read(path, roots(), std::nullopt).has_value()) << "no folder table";
    QFile::remove(path);

    SyncDatabaseBuilder db(path);
    db.scope(u"s"_s, visible, consumerSite, u""_s);
    db.folder({u"a"_s, u"s"_s, u"A"_s, 1});
    // The open transaction keeps other connections from reading. The readers must then give no
    // value, because an empty map would look like an account without folders.
    db.exec("BEGIN EXCLUSIVE");
    db.exec("UPDATE od_ClientFolder_Records SET folderColor = 2");
    EXPECT_FALSE(Readers::read(path, roots(), std::nullopt).has_value()) << "busy";
    EXPECT_FALSE(Readers::readOnlineRoots(path, roots(), personalAccount()).has_value()) << "busy";
    db.commit();
    // Shows that the failure was temporary: after the commit the read works and finds the new
    // colour 2, orange, in place of 1.
    EXPECT_EQ(Readers::read(path, roots(), std::nullopt)->value(visible + u"/A"_s).color,
              OneDriveFolderColor::orange);
}

TEST_F(OneDriveFolderReader, OnlineRootsOfPersonalAndBusinessAccounts) {
    {
        SyncDatabaseBuilder db(path);
        db.scope(u"own"_s, storage, u""_s, u""_s);
        db.scope(u"team"_s, storage + u"/Team"_s, u"https://x-my.sharepoint.com/personal/other"_s, u"P"_s);
        // Neither this scope, which is outside the root map, nor the next one, which has no path,
        // may appear in the result.
        db.scope(u"out"_s, u"/elsewhere"_s, u""_s, u""_s);
        db.scope(u"none"_s, std::nullopt, std::nullopt, std::nullopt);
    }
    const auto personal = Readers::readOnlineRoots(path, roots(), personalAccount());
    ASSERT_TRUE(personal.has_value());
    const QUrl top(page(u"/personal/abc/Documents"_s));
    // For a personal account the page comes from the account's own id. Even the Team scope, whose
    // site names another user, gets the page of abc.
    EXPECT_EQ(*personal, (OneDriveOnlineRootMap{{visible, top}, {visible + u"/Team"_s, top}}));

    // The business account's one personal site is the team scope's site.
    const auto business = Readers::readOnlineRoots(path, roots(), businessAccount());
    ASSERT_TRUE(business.has_value());
    EXPECT_EQ(
        business->value(visible),
        QUrl(
            u"https://x-my.sharepoint.com/personal/other/_layouts/15/onedrive.aspx?id=/personal/other/Documents"_s));

    // The tables exist already, so the builder only adds a row. Its scope brings a second personal
    // site, third beside other, and the business account can no longer be tied to one site, so the
    // whole read gives no value.
    SyncDatabaseBuilder(path, {.createTables = false})
        .scope(u"two"_s, storage + u"/Two"_s, u"https://x-my.sharepoint.com/personal/third"_s, u""_s);
    EXPECT_FALSE(Readers::readOnlineRoots(path, roots(), businessAccount()).has_value());
}
