#include "SidebarTestSupport.h"

#include "platform/PathCodec.h"
#include "platform/SqliteDefaultsStore.h"
#include "support/DefaultsStoreKinds.h"
#include "support/FixtureMountTable.h"
#include "support/HeldVolume.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

QVariantList variants(const QStringList& strings) {
    return QVariantList(strings.cbegin(), strings.cend());
}

QString fileURL(const QString& path) {
    return PathCodec::fileUrlString(path);
}

TEST_F(SidebarTest, FirstStartWritesTheGroupListOnly) {
    makeModel();
    EXPECT_EQ(defaults.keys(), QStringList{key + u".groups.v1"_s});
    EXPECT_EQ(defaults.stringArray(key + u".groups.v1"_s), QStringList{u"お気に入り"_s});
}

TEST_F(SidebarTest, FavouritesGroupsAndSeparatorsSurviveARestart) {
    SidebarModel& first = makeModel();
    addFavoriteNow(first, path(u"a"_s));
    const QString separator = first.addFavoriteSeparator(path(u"a"_s), std::nullopt);
    addFavoriteNow(first, path(u"b"_s), std::nullopt, u"仕事"_s);
    first.renameFavorite(path(u"b"_s), u"書類"_s);
    addFavoriteNow(first, path(u"c"_s), std::nullopt, u"空"_s);
    first.removeFavorite(path(u"c"_s));
    const QList<SidebarLocation> before = first.favorites();

    SidebarModel& second = makeModel();
    EXPECT_EQ(second.favorites(), before);
    EXPECT_EQ(second.favoriteGroups(), (QStringList{u"お気に入り"_s, u"仕事"_s, u"空"_s}));
    EXPECT_TRUE(second.favorites().at(1).isSeparator);
    EXPECT_EQ(second.favorites().at(1).url, separator);

    EXPECT_EQ(defaults.stringArray(key),
              (QStringList{fileURL(path(u"a"_s)), separator, fileURL(path(u"b"_s))}));
}

TEST_F(SidebarTest, MetadataIsCompactJsonInItsKeyOrderWithOurBookmark) {
    SidebarModel& sidebar = makeModel();
    addFavoriteNow(sidebar, path(u"a"_s));
    sidebar.renameFavorite(path(u"a"_s), u"名前"_s);
    const QString separator = sidebar.addFavoriteSeparator(std::nullopt, std::nullopt);
    const QByteArray data = defaults.data(key + u".metadata.v2"_s).value_or(QByteArray());
    const std::optional<QByteArray> bookmark = resolver->reference(path(u"a"_s)).bookmarkData;
    ASSERT_TRUE(bookmark);
    const QString expected =
        u"[{\"url\":\"%1\",\"name\":\"名前\",\"group\":\"お気に入り\",\"reference\":{\"path\":\"%2\","
        u"\"bookmarkData\":\"%4\"}},{\"url\":\"%3\",\"group\":\"お気に入り\",\"isSeparator\":true}]"_s.arg(
            fileURL(path(u"a"_s)), path(u"a"_s), separator, QString::fromLatin1(bookmark->toBase64()));
    EXPECT_EQ(QString::fromUtf8(data), expected);
}

TEST_F(SidebarTest, SurvivesARestartOnTheDatabaseStore) {
    std::unique_ptr<DefaultsStore> store = DefaultsStoreKind<SqliteDefaultsStore>::make();
    auto make = [&](DefaultsStore& on) {
        return std::make_unique<SidebarModel>(on, key, resolver, volumes, mounter, environment());
    };
    auto first = make(*store);
    addFavoriteNow(*first, path(u"a"_s), std::nullopt, u"B"_s);
    first->addFavoriteSeparator(path(u"a"_s), u"B"_s);
    const QList<SidebarLocation> before = first->favorites();
    first.reset();
    store.reset();
    std::unique_ptr<DefaultsStore> reopened = DefaultsStoreKind<SqliteDefaultsStore>::make();
    EXPECT_EQ(make(*reopened)->favorites(), before);
}

TEST_F(SidebarTest, MigratesTheOlderURLListForm) {
    const QString separator = u"sorvandel-favorite-separator://7D1A5C3E-2B1F-4D8E-9A6B-0C1D2E3F4A5B"_s;
    defaults.set(key, variants({fileURL(path(u"a"_s)), separator, fileURL(path(u"b"_s))}));
    SidebarModel& sidebar = makeModel();
    ASSERT_EQ(sidebar.favorites().size(), 3);
    EXPECT_EQ(sidebar.favorites().at(0),
              (SidebarLocation{path(u"a"_s), u"a"_s, u"お気に入り"_s, false, false}));
    EXPECT_EQ(sidebar.favorites().at(1),
              (SidebarLocation{separator, QString(), u"お気に入り"_s, false, true}));
    EXPECT_TRUE(defaults.contains(key + u".groups.v1"_s));
    // The metadata is written once the folders were looked at, with the references taken then.
    settleFavoriteLooks(sidebar);
    const std::optional<QByteArray> bookmark = resolver->reference(path(u"b"_s)).bookmarkData;
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(storedBookmark(defaults, key, path(u"b"_s)), QString::fromLatin1(bookmark->toBase64()));
}

TEST_F(SidebarTest, DamagedMetadataIsKeptAsideAndReplaced) {
    defaults.set(key, variants({fileURL(path(u"a"_s))}));
    defaults.set(key + u".metadata.v2"_s, QByteArray("[{\"url\": 5}"));
    settleFavoriteLooks(makeModel());
    EXPECT_EQ(urls(), QStringList{path(u"a"_s)});
    EXPECT_EQ(defaults.data(key + u".metadata.v2.unreadable"_s), QByteArray("[{\"url\": 5}"));
    const QJsonDocument replaced =
        QJsonDocument::fromJson(defaults.data(key + u".metadata.v2"_s).value_or(""));
    ASSERT_TRUE(replaced.isArray());
    EXPECT_EQ(replaced.array().size(), 1);
}

TEST_F(SidebarTest, RestoresRecordsAgainstTheURLList) {
    home.create({u"gone/"_s});
    const auto record = [](const QString& url, std::optional<QString> name, std::optional<QString> group) {
        QJsonObject object{{u"url"_s, url}};
        if (name)
            object.insert(u"name"_s, *name);
        if (group)
            object.insert(u"group"_s, *group);
        return object;
    };
    const QJsonArray records{
        record(fileURL(path(u"a"_s)), u"私の"_s, u"G"_s),
        record(fileURL(path(u"b"_s)), std::nullopt, std::nullopt),
        record(fileURL(path(u"file.txt"_s)), std::nullopt, u"G"_s),
        record(fileURL(path(u"c"_s)), std::nullopt, u"G"_s), // not in the URL list
        record(u"https://example.com/"_s, std::nullopt, std::nullopt),
    };
    defaults.set(key + u".metadata.v2"_s, QJsonDocument(records).toJson(QJsonDocument::Compact));
    defaults.set(key, variants({fileURL(path(u"a"_s)), fileURL(path(u"b/."_s)), fileURL(path(u"b"_s)),
                                fileURL(path(u"file.txt"_s)), fileURL(path(u"missing"_s)),
                                u"https://example.com/"_s, u"not a url"_s}));
    defaults.set(key + u".groups.v1"_s, variants({u"A"_s, u"B"_s}));
    const auto favouritesValues = [&] {
        return QList<std::optional<QVariant>>{defaults.object(key), defaults.object(key + u".metadata.v2"_s),
                                              defaults.object(key + u".groups.v1"_s)};
    };
    const QList<std::optional<QVariant>> stored = favouritesValues();
    const int writes = defaults.writeCount();
    SidebarModel& sidebar = makeModel();
    EXPECT_EQ(defaults.writeCount(), writes);
    // Shown as stored at once; the look at the folders then drops the one that is now a file.
    EXPECT_EQ(urls(), (QStringList{path(u"a"_s), path(u"b"_s), path(u"file.txt"_s), path(u"missing"_s)}));
    settleFavoriteLooks(sidebar);
    EXPECT_EQ(urls(), (QStringList{path(u"a"_s), path(u"b"_s), path(u"missing"_s)}));
    EXPECT_EQ(sidebar.favorites().at(0), (SidebarLocation{path(u"a"_s), u"私の"_s, u"G"_s, true, false}));
    EXPECT_EQ(sidebar.favorites().at(1).name, u"b"_s);
    EXPECT_EQ(sidebar.favorites().at(2).name, u"missing"_s);
    // Stored group names stay as stored until the next change; nothing was written.
    EXPECT_EQ(sidebar.favoriteGroupNames(), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(sidebar.favoriteGroups(), (QStringList{u"A"_s, u"B"_s, u"G"_s, u"お気に入り"_s}));
    EXPECT_EQ(favouritesValues(), stored);
    addFavoriteNow(sidebar, path(u"c"_s));
    EXPECT_EQ(defaults.stringArray(key + u".groups.v1"_s),
              (QStringList{u"A"_s, u"B"_s, u"G"_s, u"お気に入り"_s}));
}

TEST_F(SidebarTest, AFavouriteFollowsItsVolumeToANewMountPoint) {
    home.create({u"old/"_s, u"new/docs/"_s});
    const DiskUuids uuids{{{{8u, 17u}, u"1234-ABCD"_s}}, {}};
    auto mountedAt = [&](const QString& mountPoint) {
        const QString text = u"20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             u"30 20 8:17 / %1 rw - vfat /dev/sdb1 rw\n"_s.arg(mountPoint);
        return MountTable::parse(text.toUtf8(), uuids);
    };
    resolver->mountTable = [&] { return Result<MountTable>(mountedAt(path(u"old"_s))); };
    home.create({u"old/docs/"_s});
    ASSERT_TRUE(addFavoriteNow(makeModel(), path(u"old/docs"_s)));
    // The volume went, and with it the folder at its old place.
    ASSERT_TRUE(QDir(path(u"old/docs"_s)).removeRecursively());
    resolver->mountTable = [&] { return Result<MountTable>(mountedAt(path(u"new"_s))); };
    settleFavoriteLooks(makeModel());
    EXPECT_EQ(urls(), QStringList{path(u"new/docs"_s)});
    // The stored values keep the old place until the next change.
    EXPECT_EQ(defaults.stringArray(key), QStringList{fileURL(path(u"old/docs"_s))});
}

// At start-up the favourites are shown as stored while their volume does not answer. Their folders are
// looked at off the main thread, and the answer follows a renamed folder and drops one that became a file,
// leaving what the user changed meanwhile as it is; a save meanwhile keeps the stored bookmarks.
TEST_F(SidebarTest, RestoredFavouritesShowAtOnceAndTheirFoldersAreLookedAtOffTheMainThread) {
    home.create({u"held/p/"_s, u"held/f/"_s, u"held/r/"_s});
    const QString held = path(u"held"_s);
    const FixtureMountTable mounts({{u"/"_s}, {held, "fuse.exfat", "/dev/held"}});
    SidebarModel& first = makeModel();
    for (const QString& folder : {u"held/p"_s, u"held/f"_s, u"held/r"_s, u"a"_s})
        ASSERT_TRUE(addFavoriteNow(first, path(folder), std::nullopt, u"G"_s));
    ASSERT_TRUE(first.renameFavorite(path(u"held/p"_s), u"ピー"_s));
    const std::optional<QString> bookmarkOfP = storedBookmark(defaults, key, path(u"held/p"_s));
    ASSERT_TRUE(bookmarkOfP);
    model.reset();
    // While the program was closed: two folders renamed, one replaced by a file.
    ASSERT_TRUE(QDir().rename(path(u"held/p"_s), path(u"held/p2"_s)));
    ASSERT_TRUE(QDir().rename(path(u"held/r"_s), path(u"held/r2"_s)));
    ASSERT_TRUE(QDir(path(u"held/f"_s)).removeRecursively());
    home.create({u"held/f"_s});

    HeldVolume stopped(held);
    stopped.hold();
    SidebarModel& sidebar = makeModel();
    EXPECT_EQ(urls(), (QStringList{path(u"held/p"_s), path(u"held/f"_s), path(u"held/r"_s), path(u"a"_s)}));
    EXPECT_EQ(sidebar.favorites().at(0),
              (SidebarLocation{path(u"held/p"_s), u"ピー"_s, u"G"_s, true, false}));
    EXPECT_TRUE(stopped.waitUntilHeld()) << "nothing looked at the held volume";
    EXPECT_TRUE(HeldVolume::mainThreadAnswers()) << "the window stopped answering";
    // The favourite beside the held volume is looked at on its own.
    EXPECT_TRUE(waitUntil([&] { return sidebar.pendingFolderLooks() == 1; }))
        << "the held volume held the look at the other favourite";
    // The user removes one favourite and renames another while the look waits.
    ASSERT_TRUE(sidebar.removeFavorite(path(u"held/r"_s)));
    ASSERT_TRUE(sidebar.renameFavorite(path(u"a"_s), u"エー"_s));
    EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread looked at the held volume";
    EXPECT_EQ(sidebar.pendingFolderLooks(), 1) << "a save looked at a folder whose bookmark was stored";
    EXPECT_EQ(storedBookmark(defaults, key, path(u"held/p"_s)), bookmarkOfP);

    stopped.release();
    settleFavoriteLooks(sidebar);
    EXPECT_EQ(urls(), (QStringList{path(u"held/p2"_s), path(u"a"_s)}));
    EXPECT_EQ(sidebar.favorites().at(0),
              (SidebarLocation{path(u"held/p2"_s), u"ピー"_s, u"G"_s, true, false}));
    EXPECT_EQ(sidebar.favorites().at(1).name, u"エー"_s);
}

// A favourite saved before its folder's reference is known is saved without a bookmark, with no call on
// the folder from the main thread; the reference is taken off the thread and saved once it comes.
TEST_F(SidebarTest, ASaveTakesAnUnknownReferenceOffTheMainThread) {
    home.create({u"held/a/"_s});
    const QString held = path(u"held"_s);
    const QString folder = path(u"held/a"_s);
    const FixtureMountTable mounts({{u"/"_s}, {held, "fuse.exfat", "/dev/held"}});
    SidebarModel::Environment env = environment();
    env.isFolder = [](const QString&) { return true; }; // the add's own look is not the one held here
    SidebarModel& sidebar = makeModel(std::move(env));
    const std::optional<QByteArray> bookmark = resolver->reference(folder).bookmarkData;
    ASSERT_TRUE(bookmark);

    HeldVolume stopped(held);
    stopped.hold();
    sidebar.addFavorite(folder, std::nullopt, u"G"_s);
    EXPECT_TRUE(stopped.waitUntilHeld()) << "nothing looked at the held volume";
    EXPECT_TRUE(HeldVolume::mainThreadAnswers()) << "the window stopped answering";
    EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread looked at the held volume";
    EXPECT_EQ(defaults.stringArray(key), QStringList{fileURL(folder)});
    EXPECT_EQ(storedBookmark(defaults, key, folder), std::nullopt);

    stopped.release();
    settleFavoriteLooks(sidebar);
    EXPECT_EQ(storedBookmark(defaults, key, folder), QString::fromLatin1(bookmark->toBase64()));
    EXPECT_EQ(sidebar.favorites().at(0).group, u"G"_s);
}

TEST_F(SidebarTest, ClearingKeepsTheGroups) {
    SidebarModel& sidebar = makeModel();
    addFavoriteNow(sidebar, path(u"a"_s), std::nullopt, u"B"_s);
    sidebar.clearFavorites();
    EXPECT_TRUE(sidebar.favorites().isEmpty());
    EXPECT_FALSE(defaults.contains(key));
    EXPECT_FALSE(defaults.contains(key + u".metadata.v2"_s));
    EXPECT_EQ(sidebar.favoriteGroups(), (QStringList{u"お気に入り"_s, u"B"_s}));
}

} // namespace
