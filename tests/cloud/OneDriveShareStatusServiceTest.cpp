/*
 * Checks how shared folders are found in the sync databases and matched against paths. Each
 * database gives the lower-case paths of its shared scopes relative to its own root, and the sets
 * of the accounts are merged. relativePath() cuts a full path down to the same form, apart from
 * the case, and isShared() looks it up in such a set.
 */
#include "cloud/OneDriveShareStatusService.h"
#include "OneDriveFixture.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

using Shares = OneDriveShareStatusService;

namespace {

// Serves only as text in database rows and arguments; the tests do not create this folder.
const QString own = u"/Users/me/Library/CloudStorage/OneDrive-Personal"_s;

} // namespace

TEST(OneDriveShareStatus, SharedScopesBelowTheOwnRootBecomeLowerCaseRelativePaths) {
    TempHome home;
    const QString database = syncDatabasePath(home.root(), u"Personal"_s);
    {
        SyncDatabaseBuilder db(database);
        db.scope(u"s1"_s, own + u"/Team/Plans"_s, u"https://x"_s, u"/drives/1/items/2"_s);
        // A scope whose last value is null or empty is the own root, and the others count as
        // shared. The trailing slash does not matter: own/Team/Plans gives team/plans.
        db.scope(u"own"_s, own + u"/"_s, u"https://x"_s, std::nullopt);
        db.scope(u"s2"_s, u"/Users/me/Elsewhere/Outside"_s, u"https://x"_s, u"r"_s);
        // The root is compared with regard to case, so this scope is not below it. The root
        // itself, a scope elsewhere and a scope without a path drop out as well.
        db.scope(u"s3"_s, own.toUpper() + u"/Case"_s, u"https://x"_s, u"r"_s);
        db.scope(u"s4"_s, own, u"https://x"_s, u"r"_s);
        db.scope(u"s5"_s, std::nullopt, u"https://x"_s, u"r"_s);
        // Lower-casing reaches beyond ASCII, but full-width letters keep their width and do not
        // become plain "docs".
        db.scope(u"s6"_s, own + u"/Shared With Me/Ｄｏｃｓ"_s, u"https://x"_s, u"r"_s);
    }
    EXPECT_EQ(Shares::sharedRelativePathsInDatabaseAt(database),
              (QSet<QString>{u"team/plans"_s, u"shared with me/ｄｏｃｓ"_s}));

    // A second account adds its own entries; a hidden settings entry is not looked at.
    SyncDatabaseBuilder(syncDatabasePath(home.root(), u"Business1"_s))
        .scope(u"own"_s, u"/b"_s, {}, u""_s)
        .scope(u"x"_s, u"/b/Proj"_s, {}, u"r"_s);
    SyncDatabaseBuilder(syncDatabasePath(home.root(), u".Hidden"_s))
        .scope(u"own"_s, u"/h"_s, {}, u""_s)
        .scope(u"x"_s, u"/h/Secret"_s, {}, u"r"_s);
    // Each database is measured against its own root, so /b/Proj below /b adds proj.
    EXPECT_EQ(Shares::loadSharedRelativePaths(home.root()),
              (QSet<QString>{u"team/plans"_s, u"shared with me/ｄｏｃｓ"_s, u"proj"_s}));
}

TEST(OneDriveShareStatus, DatabasesWithoutOwnRootOrSharedScopeGiveNothing) {
    TempTree tree;
    const QString onlyOwn = tree.path(u"a/SyncEngineDatabase.db"_s);
    SyncDatabaseBuilder(onlyOwn)
        .scope(u"own"_s, own, {}, u""_s)
        .scope(u"own2"_s, own + u"2"_s, {}, std::nullopt);
    EXPECT_TRUE(Shares::sharedRelativePathsInDatabaseAt(onlyOwn).isEmpty());
    const QString onlyShared = tree.path(u"b/SyncEngineDatabase.db"_s);
    // Without an own root there is nothing to measure the shared path from.
    SyncDatabaseBuilder(onlyShared).scope(u"s"_s, own + u"/X"_s, {}, u"r"_s);
    EXPECT_TRUE(Shares::sharedRelativePathsInDatabaseAt(onlyShared).isEmpty());
    // A missing or unreadable database counts as having no shared folders and is not reported as
    // an error.
    EXPECT_TRUE(Shares::sharedRelativePathsInDatabaseAt(tree.path(u"missing.db"_s)).isEmpty());
    tree.write(u"c/SyncEngineDatabase.db"_s, "not a database");
    EXPECT_TRUE(Shares::sharedRelativePathsInDatabaseAt(tree.path(u"c/SyncEngineDatabase.db"_s)).isEmpty());
    EXPECT_FALSE(tree.exists(u"c/SyncEngineDatabase.db-wal"_s)) << "the immutable open writes nothing";
}

TEST(OneDriveShareStatus, RelativePathBelowTheFirstContainer) {
    const QString container = u"OneDrive-Personal"_s;
    EXPECT_FALSE(Shares::relativePath(own, container).has_value());
    EXPECT_EQ(Shares::relativePath(own + u"/Team/Plans"_s, container), u"Team/Plans"_s);
    // The first occurrence of the container is the cut, so a folder of the same name further down
    // stays in the result.
    EXPECT_EQ(Shares::relativePath(own + u"/a/OneDrive-Personal/b"_s, container), u"a/OneDrive-Personal/b"_s);
    EXPECT_FALSE(Shares::relativePath(u"/Users/me/Documents/x"_s, container).has_value());

    // Everything below a shared folder is shared too, whatever the case of the path. Its parent is
    // not, and neither is team/plans2, which merely begins with the same letters.
    const QSet<QString> shared{u"team/plans"_s};
    for (const QString& path : {u"Team/Plans"_s, u"team/plans/2024"_s, u"TEAM/PLANS/a.txt"_s})
        EXPECT_TRUE(Shares::isShared(path, shared)) << path.toStdString();
    for (const QString& path : {u"team/plans2"_s, u"team"_s, u""_s})
        EXPECT_FALSE(Shares::isShared(path, shared)) << path.toStdString();
}
