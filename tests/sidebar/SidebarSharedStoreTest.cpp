// Favourites kept by several instances on one defaults database, stored values that cannot be read in
// full, folders renamed while the program was closed, and group names stored twice.

#include "SidebarTestSupport.h"

#include "platform/PathCodec.h"
#include "platform/SqliteDefaultsStore.h"
#include "support/DefaultsStoreKinds.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

QString fileUrlOf(const QString& path) {
    return PathCodec::fileUrlString(path);
}

QStringList namesOf(const QList<SidebarLocation>& favorites) {
    QStringList names;
    for (const SidebarLocation& entry : favorites)
        names.append(entry.name + u'@' + entry.group);
    return names;
}

class SidebarSharedStoreTest : public SidebarTest {
protected:
    std::unique_ptr<SidebarModel> make(DefaultsStore& on) {
        return std::make_unique<SidebarModel>(on, key, resolver, volumes, mounter, environment());
    }
    QString name(const QString& relative) const { return PathCodec::fileName(path(relative)); }
};

} // namespace

TEST_F(SidebarSharedStoreTest, TwoInstancesKeepEachOthersFavourites) {
    std::unique_ptr<DefaultsStore> firstStore = DefaultsStoreKind<SqliteDefaultsStore>::make();
    std::unique_ptr<DefaultsStore> secondStore = DefaultsStoreKind<SqliteDefaultsStore>::make();
    auto one = make(*firstStore);
    auto two = make(*secondStore);

    // Adds in both, with a name and a group each.
    ASSERT_TRUE(addFavoriteNow(*one, path(u"a"_s), std::nullopt, u"仕事"_s));
    ASSERT_TRUE(one->renameFavorite(path(u"a"_s), u"エー"_s));
    ASSERT_TRUE(addFavoriteNow(*two, path(u"b"_s), std::nullopt, u"趣味"_s));
    ASSERT_TRUE(two->renameFavorite(path(u"b"_s), u"ビー"_s));
    EXPECT_EQ(namesOf(two->favorites()), (QStringList{u"エー@仕事"_s, u"ビー@趣味"_s}));

    // An add in one and a change in the other: both stay.
    ASSERT_TRUE(addFavoriteNow(*one, path(u"c"_s)));
    ASSERT_TRUE(two->renameFavorite(path(u"b"_s), u"ビー2"_s));
    auto third = make(*firstStore);
    EXPECT_EQ(namesOf(third->favorites()),
              (QStringList{u"エー@仕事"_s, u"ビー2@趣味"_s, name(u"c"_s) + u"@お気に入り"_s}));
    EXPECT_EQ(third->favoriteGroups(), (QStringList{u"お気に入り"_s, u"仕事"_s, u"趣味"_s}));

    // A removal in one while the other renames the same favourite: the rename stays.
    ASSERT_TRUE(two->renameFavorite(path(u"c"_s), u"シー"_s));
    ASSERT_TRUE(one->removeFavorite(path(u"c"_s)));
    EXPECT_EQ(one->favorites().last().name, u"シー"_s);
    // A removal nobody else changed goes through, and the other instance takes it in.
    ASSERT_TRUE(one->removeFavorite(path(u"a"_s)));
    ASSERT_TRUE(two->setFavoriteGroup(path(u"b"_s), u"趣味"_s));
    EXPECT_EQ(namesOf(two->favorites()), (QStringList{u"ビー2@趣味"_s, u"シー@お気に入り"_s}));
    auto fourth = make(*secondStore);
    EXPECT_EQ(fourth->favorites(), two->favorites());
}

// A save writes back the bookmark another instance stored for a favourite this one never looked at,
// without looking at its folder.
TEST_F(SidebarSharedStoreTest, ASaveKeepsTheBookmarkAnotherInstanceTook) {
    std::unique_ptr<DefaultsStore> firstStore = DefaultsStoreKind<SqliteDefaultsStore>::make();
    std::unique_ptr<DefaultsStore> secondStore = DefaultsStoreKind<SqliteDefaultsStore>::make();
    auto one = make(*firstStore);
    auto two = make(*secondStore);
    ASSERT_TRUE(addFavoriteNow(*two, path(u"a"_s)));
    const std::optional<QString> bookmark = storedBookmark(*secondStore, key, path(u"a"_s));
    ASSERT_TRUE(bookmark);

    // The first saves (a separator) before it ever looked at the other's favourite.
    one->addFavoriteSeparator(std::nullopt, std::nullopt);
    EXPECT_EQ(one->favorites().size(), 2);
    EXPECT_EQ(one->pendingFolderLooks(), 0);
    EXPECT_EQ(storedBookmark(*firstStore, key, path(u"a"_s)), bookmark);
}

TEST_F(SidebarSharedStoreTest, DamagedValuesLoseOnlyWhatFailed) {
    const QString metadataKey = key + u".metadata.v2"_s;
    const QJsonObject recordA{
        {u"url"_s, fileUrlOf(path(u"a"_s))}, {u"name"_s, u"エー"_s}, {u"group"_s, u"仕事"_s}};
    const QJsonObject recordB{{u"url"_s, fileUrlOf(path(u"b"_s))}, {u"group"_s, u"趣味"_s}};
    const QJsonObject badRecord{{u"url"_s, 7}};
    const auto json = [](const QJsonArray& array) {
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    };
    const QVariantList goodList{fileUrlOf(path(u"a"_s)), fileUrlOf(path(u"b"_s))};
    struct Case {
        const char* name;
        QString failingKey;
        QVariant list;
        QVariant metadata;
        QVariant keptAside; // what lands under failingKey + ".unreadable.2"
    };
    const std::vector<Case> cases = {
        {"a list element that is no string", key, QVariantList{goodList.at(0), 5, goodList.at(1)},
         json({recordA, recordB}), QVariantList{5}},
        {"a list that is no list", key, QVariant(u"broken"_s), json({recordA, recordB}),
         QVariant(u"broken"_s)},
        {"one bad record", metadataKey, goodList, json({recordA, badRecord, recordB}), json({badRecord})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        InMemoryDefaultsStore store;
        store.set(key, test.list);
        store.set(metadataKey, test.metadata);
        store.set(key + u".groups.v1"_s, QVariantList{u"お気に入り"_s, u"仕事"_s, u"趣味"_s});
        store.set(test.failingKey + u".unreadable"_s, u"earlier"_s);
        auto sidebar = make(store);
        const QStringList restored{u"エー@仕事"_s, name(u"b"_s) + u"@趣味"_s};
        EXPECT_EQ(namesOf(sidebar->favorites()), restored);

        // The next add keeps every name and group and puts aside exactly what failed, once.
        ASSERT_TRUE(addFavoriteNow(*sidebar, path(u"c"_s)));
        auto again = make(store);
        EXPECT_EQ(namesOf(again->favorites()).mid(0, 2), restored);
        EXPECT_EQ(again->favorites().size(), 3);
        EXPECT_EQ(store.object(test.failingKey + u".unreadable"_s), QVariant(u"earlier"_s));
        EXPECT_EQ(store.object(test.failingKey + u".unreadable.2"_s), test.keptAside);
        ASSERT_TRUE(again->removeFavorite(path(u"c"_s)));
        EXPECT_FALSE(store.contains(test.failingKey + u".unreadable.3"_s));
    }
}

TEST_F(SidebarSharedStoreTest, AFolderRenamedWhileClosedIsFollowed) {
    SidebarModel& first = makeModel();
    ASSERT_TRUE(addFavoriteNow(first, path(u"a"_s), std::nullopt, u"仕事"_s));
    ASSERT_TRUE(first.renameFavorite(path(u"a"_s), u"書類"_s));
    ASSERT_TRUE(addFavoriteNow(first, path(u"b"_s)));
    model.reset();
    ASSERT_TRUE(QDir().rename(path(u"a"_s), path(u"renamed"_s)));
    ASSERT_TRUE(QDir().rename(path(u"b"_s), path(u"b2"_s)));

    SidebarModel& second = makeModel();
    settleFavoriteLooks(second);
    ASSERT_EQ(second.favorites().size(), 2);
    EXPECT_EQ(second.favorites().at(0).url, path(u"renamed"_s));
    EXPECT_EQ(second.favorites().at(0).name, u"書類"_s);
    EXPECT_EQ(second.favorites().at(0).group, u"仕事"_s);
    EXPECT_EQ(second.favorites().at(1).url, path(u"b2"_s));
    EXPECT_EQ(second.favorites().at(1).name, u"b2"_s);
}

TEST_F(SidebarSharedStoreTest, AGroupNameStoredTwiceShowsItsFavouritesOnce) {
    defaults.set(key, QVariantList{fileUrlOf(path(u"a"_s)), fileUrlOf(path(u"b"_s))});
    defaults.set(
        key + u".metadata.v2"_s,
        QJsonDocument(QJsonArray{QJsonObject{{u"url"_s, fileUrlOf(path(u"a"_s))}, {u"group"_s, u"G"_s}},
                                 QJsonObject{{u"url"_s, fileUrlOf(path(u"b"_s))}, {u"group"_s, u"G"_s}}})
            .toJson(QJsonDocument::Compact));
    defaults.set(key + u".groups.v1"_s, QVariantList{u"G"_s, u"H"_s, u"G"_s});
    SidebarModel& sidebar = makeModel();
    EXPECT_EQ(sidebar.favoriteGroups(), (QStringList{u"G"_s, u"H"_s}));
    QStringList rows;
    for (const FavoriteRow& row : sidebar.favoriteRows())
        rows.append(row.id());
    EXPECT_EQ(rows, (QStringList{u"group:G"_s, u"favorite:"_s + fileUrlOf(path(u"a"_s)),
                                 u"favorite:"_s + fileUrlOf(path(u"b"_s)), u"group:H"_s}));

    // A drag of the second favourite above the first stores each folder once.
    sidebar.moveFavoriteRows({2}, 1);
    EXPECT_EQ(defaults.stringArray(key), (QStringList{fileUrlOf(path(u"b"_s)), fileUrlOf(path(u"a"_s))}));
    EXPECT_EQ(defaults.stringArray(key + u".groups.v1"_s), (QStringList{u"G"_s, u"H"_s}));
}

TEST_F(SidebarSharedStoreTest, MetadataKeptAsideGivesBackNamesAndGroupsOnce) {
    const QString metadataKey = key + u".metadata.v2"_s;
    const QString a = fileUrlOf(path(u"a"_s));
    // An earlier start could not read this metadata and wrote the favourites without names and groups.
    defaults.set(
        metadataKey + u".unreadable"_s,
        QJsonDocument(QJsonArray{QJsonObject{{u"url"_s, a}, {u"name"_s, u"エー"_s}, {u"group"_s, u"仕事"_s}},
                                 QJsonObject{{u"url"_s, 3}}})
            .toJson(QJsonDocument::Compact));
    defaults.set(key, QVariantList{a});
    defaults.set(metadataKey,
                 QJsonDocument(QJsonArray{QJsonObject{{u"url"_s, a}, {u"group"_s, u"お気に入り"_s}}})
                     .toJson(QJsonDocument::Compact));
    SidebarModel& sidebar = makeModel();
    EXPECT_EQ(namesOf(sidebar.favorites()), QStringList{u"エー@仕事"_s});

    // Read back once: a later change of the user's own stays.
    ASSERT_TRUE(sidebar.setFavoriteGroup(path(u"a"_s), u"お気に入り"_s));
    SidebarModel& again = makeModel();
    EXPECT_EQ(namesOf(again.favorites()), QStringList{u"エー@お気に入り"_s});
}
