/*
 * Checks the stores that remember view settings and column widths per folder, over the kinds of
 * defaults storage listed in DefaultsStoreKinds. A test writes through a store and looks at the
 * JSON in the defaults, or puts JSON there first and then builds a store on it. The order matters
 * in the second case, because the tests expect stored data to be taken in at construction. Shared
 * themes are that a folder has one standardized key, that unreadable data is set aside and not
 * merged, and that widths have a lower limit.
 */
#include "preferences/DirectoryViewPreferencesStore.h"
#include "preferences/FileColumnWidthPreferencesStore.h"
#include "support/DefaultsStoreKinds.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The base class depends on the template parameter, so its members are reached through this->;
// without it the name defaults() would not be found.
template <class Store>
class ViewStateStoresTest : public DefaultsStoreTest<Store> {
protected:
    // Reads the bytes from the defaults and not through a store, so that the tests see what was
    // really written.
    QJsonObject storedFolders() {
        return QJsonDocument::fromJson(
                   this->defaults().data(DirectoryViewPreferencesStore::defaultsKey()).value())
            .object();
    }
    QJsonObject storedWidths() {
        return QJsonDocument::fromJson(
                   this->defaults().data(FileColumnWidthPreferencesStore::defaultsKey()).value())
            .object();
    }
};

TYPED_TEST_SUITE(ViewStateStoresTest, DefaultsStoreKinds);

// Already in standard form, so it can be compared directly with the stored keys.
const QString reports = u"/Volumes/Data/Reports"_s;

} // namespace

TYPED_TEST(ViewStateStoresTest, OneFolderHasOneKeyHoweverItIsSpelled) {
    DirectoryViewPreferencesStore store(this->defaults());
    // A trailing slash, a ".." step and a file URL all lead to the same entry, which gathers the
    // three settings instead of being replaced by each.
    store.setViewMode(BrowserViewMode::icons, u"/Volumes/Data/Reports/"_s);
    store.setSortOption(FileSortOption::kind, u"/Volumes/Data/Reports/../Reports/"_s);
    store.setSortsAscending(false, u"file:///Volumes/Data/Reports"_s);
    EXPECT_EQ(store.count(), 1);
    const QJsonObject stored = this->storedFolders();
    EXPECT_EQ(stored.keys(), QStringList({reports}));
    EXPECT_EQ(stored.value(reports).toObject(),
              (QJsonObject{
                  {u"viewMode"_s, u"icons"_s}, {u"sortOption"_s, u"kind"_s}, {u"sortsAscending"_s, false}}));
    // The root consists of nothing but its slash, so removing trailing slashes must not leave it
    // without a key.
    store.setIconZoomScale(1.5, u"/"_s);
    EXPECT_TRUE(store.settings(u"/"_s));
}

// Keys stored in another spelling are read under the folder's one key; where two spellings of a folder
// were stored, the standard one wins whatever the order.
TYPED_TEST(ViewStateStoresTest, StoredKeysAreStandardizedWhenRead) {
    DefaultsStore& d = this->defaults();
    // Four keys name three folders. JSON objects in Qt are sorted by key, so "/e" comes before
    // "/e/" and simply letting the last one win would give icons.
    d.set(DirectoryViewPreferencesStore::defaultsKey(),
          QByteArray(R"({"/a/./b/": {"viewMode": "icons"}, "file:///c/d": {"sortsAscending": false},)"
                     R"( "/e/": {"viewMode": "icons"}, "/e": {"viewMode": "list"}})"));
    DirectoryViewPreferencesStore folders(d);
    EXPECT_EQ(folders.count(), 3);
    EXPECT_EQ(folders.settings(u"/a/b"_s)->viewMode, BrowserViewMode::icons);
    EXPECT_EQ(folders.settings(u"/c/d"_s)->sortsAscending, false);
    EXPECT_EQ(folders.settings(u"/e"_s)->viewMode, BrowserViewMode::list);
    // Any later write saves the whole map under the standardized keys, so the old spellings
    // disappear from the defaults.
    folders.setSortOption(FileSortOption::kind, u"/a/b"_s);
    EXPECT_EQ(this->storedFolders().keys(), (QStringList{u"/a/b"_s, u"/c/d"_s, u"/e"_s}));

    // Here the standard spelling sorts after the other one, the reverse of the case above: letting
    // the first one win would give 300 instead of 250.
    d.set(FileColumnWidthPreferencesStore::defaultsKey(),
          QByteArray(R"({"individualWidths": {"/a/../x/": 300, "/x": 250, "/y/": 400}})"));
    FileColumnWidthPreferencesStore widths(d);
    EXPECT_EQ(widths.width(u"/x"_s, 0), 250.0);
    EXPECT_EQ(widths.width(u"/y"_s, 0), 400.0);
}

TYPED_TEST(ViewStateStoresTest, OnlyPresentFieldsAreWrittenAndReadBack) {
    {
        // The inner scope ends this store before the next is built, so what is read afterwards has
        // come through the defaults.
        DirectoryViewPreferencesStore store(this->defaults());
        store.setSortOption(FileSortOption::kind, reports);
        EXPECT_EQ(this->storedFolders().value(reports).toObject(),
                  (QJsonObject{{u"sortOption"_s, u"kind"_s}}));
        store.setListColumnConfiguration({{FileListColumn::tags}, {{u"tags"_s, 50}}}, u"/a"_s);
        // JSON has no NaN. This zoom must not spoil the entry: it reads back as absent, and the
        // columns set beside it survive.
        store.setIconZoomScale(std::nan(""), u"/a"_s);
    }
    DirectoryViewPreferencesStore again(this->defaults());
    EXPECT_EQ(again.settings(reports)->sortOption, FileSortOption::kind);
    EXPECT_FALSE(again.settings(reports)->viewMode);
    const auto configuration = again.settings(u"/a"_s)->listColumnConfiguration;
    ASSERT_TRUE(configuration);
    // Decoding normalises what was stored as given.
    EXPECT_EQ(configuration->visibleColumns,
              (QList<FileListColumn>{FileListColumn::name, FileListColumn::tags}));
    EXPECT_FALSE(again.settings(u"/a"_s)->iconZoomScale);
}

TYPED_TEST(ViewStateStoresTest, ResetsDropOrKeepEmptiedEntries) {
    DirectoryViewPreferencesStore store(this->defaults());
    store.setViewMode(BrowserViewMode::columns, u"/only-mode"_s);
    store.setViewMode(BrowserViewMode::list, u"/mode-and-sort"_s);
    store.setSortOption(FileSortOption::fileSize, u"/mode-and-sort"_s);
    store.setIconZoomScale(2, u"/only-zoom"_s);
    store.setListColumnConfiguration({}, u"/only-columns"_s);

    // An entry that held nothing but the view mode is removed; one that also has a sort option
    // stays and loses just the mode.
    store.resetAllViewModes();
    EXPECT_FALSE(store.settings(u"/only-mode"_s));
    EXPECT_FALSE(store.settings(u"/mode-and-sort"_s)->viewMode);
    EXPECT_EQ(store.settings(u"/mode-and-sort"_s)->sortOption, FileSortOption::fileSize);

    // Unlike the other two resets here, this one keeps the emptied entry, and it is stored as an
    // empty object.
    store.resetAllIconZoomScales();
    ASSERT_TRUE(store.settings(u"/only-zoom"_s));
    EXPECT_TRUE(store.settings(u"/only-zoom"_s)->isEmpty());
    EXPECT_EQ(this->storedFolders().value(u"/only-zoom"_s).toObject(), QJsonObject());

    store.resetAllListColumnConfigurations();
    EXPECT_FALSE(store.settings(u"/only-columns"_s));

    // Removing a configuration from a folder that has no entry still writes to the defaults once.
    QSignalSpy writes(&this->defaults(), &DefaultsStore::valueChanged);
    store.removeListColumnConfiguration(u"/never-seen"_s);
    EXPECT_EQ(writes.count(), 1);
}

TYPED_TEST(ViewStateStoresTest, AnUnreadableMapStartsEmptyAndIsKeptAside) {
    DefaultsStore& d = this->defaults();
    // The unknown mode "gallery" in one entry makes the whole map unreadable, so the valid "/ok"
    // is not kept either.
    const QByteArray bad = R"({"/ok": {"viewMode": "list"}, "/bad": {"viewMode": "gallery"}})";
    d.set(DirectoryViewPreferencesStore::defaultsKey(), bad);
    DirectoryViewPreferencesStore store(d);
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(d.data(DirectoryViewPreferencesStore::defaultsKey() + u".unreadable"_s), bad);
    // Building the store copies the bad data aside but leaves the original in place; the first
    // write then replaces it with a map of the new entry alone.
    EXPECT_EQ(d.data(DirectoryViewPreferencesStore::defaultsKey()), bad);
    store.setViewMode(BrowserViewMode::list, u"/new"_s);
    EXPECT_EQ(this->storedFolders().keys(), QStringList({u"/new"_s}));

    // Wrong types count as unreadable without conversion, so 1 is not accepted for a boolean. A
    // top level that is no object and text that is no JSON end the same way.
    const char* unreadable[] = {R"({"/x": {"iconZoomScale": "big"}})", R"({"/x": {"sortsAscending": 1}})",
                                R"(["/x"])", "not json"};
    for (const char* json : unreadable) {
        d.set(DirectoryViewPreferencesStore::defaultsKey(), QByteArray(json));
        EXPECT_EQ(DirectoryViewPreferencesStore(d).count(), 0) << json;
    }
    // The value itself may have the wrong type in the defaults: a string where data is expected
    // also gives an empty store.
    d.set(DirectoryViewPreferencesStore::defaultsKey(), u"a string, not data"_s);
    EXPECT_EQ(DirectoryViewPreferencesStore(d).count(), 0);
}

TYPED_TEST(ViewStateStoresTest, ColumnWidthsNeverGoBelowTheMinimum) {
    DefaultsStore& d = this->defaults();
    // The minimum is 220: the shared 150 and the 180 for "/a" are raised to it when read, while
    // 300 for "/b" stays.
    d.set(FileColumnWidthPreferencesStore::defaultsKey(),
          QByteArray(R"({"sharedWidth": 150, "individualWidths": {"/a": 180, "/b": 300}})"));
    FileColumnWidthPreferencesStore store(d);
    EXPECT_EQ(store.sharedWidth(), 220.0);
    EXPECT_EQ(store.width(u"/a"_s, 100), 220.0);
    EXPECT_EQ(store.width(u"/b/"_s, 100), 300.0);
    // A folder without its own width gets the shared one; the second argument counts only when
    // there is neither.
    EXPECT_EQ(store.width(u"/c"_s, 100), 220.0);

    QSignalSpy changed(&store, &FileColumnWidthPreferencesStore::changed);
    store.setWidth(150, u"/c/"_s);
    EXPECT_EQ(store.width(u"/c"_s, 100), 220.0);
    store.setWidth(400, u"/c"_s);
    EXPECT_EQ(store.width(u"/c"_s, 100), 400.0);
    // An infinite width leaves the folder reading 220, but the call is still announced: three
    // calls to setWidth() give three signals.
    store.setWidth(std::numeric_limits<double>::infinity(), u"/d"_s);
    EXPECT_EQ(store.width(u"/d"_s, 100), 220.0);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(this->storedWidths().value(u"individualWidths"_s).toObject().value(u"/c"_s).toDouble(), 400.0);

    QSignalSpy shared(&store, &FileColumnWidthPreferencesStore::sharedWidthChanged);
    // Setting a shared width clears the individual ones, so "/c" goes from 400 to 260.
    store.setSharedWidth(260);
    EXPECT_EQ(shared.count(), 1);
    EXPECT_EQ(store.width(u"/c"_s, 100), 260.0);
    EXPECT_EQ(this->storedWidths(),
              (QJsonObject{{u"sharedWidth"_s, 260}, {u"individualWidths"_s, QJsonObject()}}));

    // The reset removes the key from the defaults altogether. The passed 180 then comes back as it
    // is, since the minimum does not apply to this argument.
    store.resetAllWidths();
    EXPECT_FALSE(d.contains(FileColumnWidthPreferencesStore::defaultsKey()));
    EXPECT_EQ(store.width(u"/c"_s, 180), 180.0);
    EXPECT_FALSE(store.sharedWidth());
}

TYPED_TEST(ViewStateStoresTest, UnreadableColumnWidthsStartEmpty) {
    DefaultsStore& d = this->defaults();
    // The first record fails because individualWidths is required, whereas sharedWidth may be
    // missing.
    const char* unreadable[] = {R"({"sharedWidth": 300})", R"({"individualWidths": {"/a": "wide"}})",
                                R"({"sharedWidth": "300", "individualWidths": {}})"};
    for (const char* json : unreadable) {
        d.set(FileColumnWidthPreferencesStore::defaultsKey(), QByteArray(json));
        FileColumnWidthPreferencesStore store(d);
        EXPECT_FALSE(store.sharedWidth()) << json;
        EXPECT_EQ(store.width(u"/a"_s, 180), 180.0) << json;
        // The copy set aside is replaced on each round, so it holds the latest unreadable data.
        EXPECT_EQ(d.data(FileColumnWidthPreferencesStore::defaultsKey() + u".unreadable"_s),
                  QByteArray(json));
    }
    // The defaults still hold the last bad record here. One write is enough to replace it with a
    // record that a new store can read.
    FileColumnWidthPreferencesStore store(d);
    store.setWidth(300, u"/a"_s);
    EXPECT_EQ(FileColumnWidthPreferencesStore(d).width(u"/a"_s, 0), 300.0);
}
