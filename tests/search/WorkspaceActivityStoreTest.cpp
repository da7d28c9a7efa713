/*
 * Checks how recent searches, visited folders and saved searches are kept in a defaults store, and
 * how the filter criteria inside a saved search turn into JSON and back. The store tests build a
 * WorkspaceActivityStore over an InMemoryDefaultsStore and compare its lists with the raw values
 * under the prefixed keys. Stored values are read at construction, so a test puts its data in
 * first and builds another store to see what was really saved. The write count of the defaults
 * shows whether a step saved anything.
 */
#include "files/WorkspaceActivityStore.h"
#include "files/DetailedSearchCriteria.h"
#include "files/SavedSearch.h"
#include "platform/DefaultsStore.h"
#include "platform/JsonDates.h"
#include "platform/PathCodec.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// The store appends .searchHistory, .locationHistory and .savedSearches to this prefix. The tests
// spell those suffixes out, so a renamed key shows up here as data that is no longer found.
const QString kPrefix = u"BrowserSession.v1.activity"_s;

QUrl folderUrl(int n) {
    return QUrl(PathCodec::fileUrlString(u"/data/folder%1"_s.arg(n)));
}

// Uses values that are easy to lose on the way through JSON: a minimum size of 0, which must stay
// distinct from no minimum, a date with half a second, and a tag outside ASCII. Each call draws a
// new id, so two searches differ even under one name.
SavedSearch makeSearch(const QString& name) {
    SavedSearch search;
    search.id = QUuid::createUuid();
    search.name = name;
    search.query = u"report"_s;
    search.scope = BrowserSearchScope::subfolders;
    search.criteria.kind = DetailedSearchKind::image;
    search.criteria.minimumSize = 0;
    search.criteria.modifiedAfter = JsonDates::fromReferenceSeconds(700000000.5);
    search.criteria.requiredTag = u"赤"_s;
    return search;
}

} // namespace

TEST(DetailedSearchCriteria, IsActiveOnlyForARealFilter) {
    DetailedSearchCriteria criteria;
    EXPECT_FALSE(criteria.isActive());
    // A tag of nothing but whitespace filters nothing, yet equality still compares the raw text,
    // so these criteria differ from the default ones.
    criteria.requiredTag = u" \n\t "_s;
    EXPECT_FALSE(criteria.isActive());
    EXPECT_NE(criteria, DetailedSearchCriteria());

    // Starts from fresh criteria each time, so the one changed field alone has to make the filter
    // active.
    const auto activeWith = [](auto change) {
        DetailedSearchCriteria c;
        change(c);
        return c.isActive();
    };
    EXPECT_TRUE(activeWith([](auto& c) { c.kind = DetailedSearchKind::folder; }));
    // Zero is a bound that is present: what counts is whether the optional is set, not its value.
    EXPECT_TRUE(activeWith([](auto& c) { c.minimumSize = 0; }));
    EXPECT_TRUE(activeWith([](auto& c) { c.maximumSize = 10; }));
    EXPECT_TRUE(activeWith([](auto& c) { c.modifiedBefore = QDateTime::currentDateTimeUtc(); }));
    EXPECT_TRUE(activeWith([](auto& c) { c.requiredTag = u" 仕事 "_s; }));
}

TEST(DetailedSearchCriteria, JsonWritesOnlyPresentBoundsAndRoundTrips) {
    DetailedSearchCriteria criteria;
    criteria.minimumSize = 1024;
    const QJsonObject json = criteria.toJson();
    // The kind and the tag are written even at their defaults, while an absent bound leaves no
    // key. QJsonObject returns its keys sorted, hence the alphabetical order.
    EXPECT_EQ(json.keys(), (QStringList{u"kind"_s, u"minimumSize"_s, u"requiredTag"_s}));
    EXPECT_EQ(json.value(u"kind"_s).toString(), u"any"_s);

    // Too large for 32 bits, so a size narrowed to int on the way would come back changed.
    criteria.maximumSize = 5'000'000'000LL;
    // Quarter and half seconds are 250 and 500 whole milliseconds, which QDateTime holds exactly,
    // so the round trip can be compared without a tolerance.
    criteria.modifiedAfter = JsonDates::fromReferenceSeconds(12.25);
    criteria.modifiedBefore = JsonDates::fromReferenceSeconds(99.5);
    criteria.kind = DetailedSearchKind::archive;
    const auto decoded = DetailedSearchCriteria::fromJson(criteria.toJson());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, criteria);
}

TEST(DetailedSearchCriteria, DecodingRejectsMissingAndMistypedKeys) {
    // In order: no kind, no tag, an unknown kind, a size as text, a date that is none, and a tag
    // as a number. One such key fails the whole decode instead of falling back to a default.
    const char* const bad[] = {
        R"({"requiredTag":""})",
        R"({"kind":"any"})",
        R"({"kind":"movie","requiredTag":""})",
        R"({"kind":"any","requiredTag":"","minimumSize":"12"})",
        R"({"kind":"any","requiredTag":"","modifiedAfter":"yesterday"})",
        R"({"kind":"any","requiredTag":3})",
    };
    for (const char* text : bad) {
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        EXPECT_FALSE(DetailedSearchCriteria::fromJson(object).has_value()) << text;
    }
    // An explicit null counts as an absent bound, unlike the mistyped values above.
    const auto ok = DetailedSearchCriteria::fromJson(
        QJsonDocument::fromJson(R"({"kind":"video","requiredTag":"x","maximumSize":null})").object());
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->kind, DetailedSearchKind::video);
    EXPECT_FALSE(ok->maximumSize.has_value());
}

TEST(WorkspaceActivityStore, SearchHistoryTrimsMovesToFrontAndCaps) {
    InMemoryDefaultsStore defaults;
    WorkspaceActivityStore store(defaults, kPrefix);
    store.recordSearch(u"  report \n"_s);
    store.recordSearch(u"Report"_s);
    store.recordSearch(u"report"_s);
    // Trimming makes the first entry equal to the third, which therefore moves to the front
    // instead of being listed twice. The capitalized one stays separate, because duplicates are
    // matched by case.
    EXPECT_EQ(store.searchHistory(), (QStringList{u"report"_s, u"Report"_s}));
    EXPECT_EQ(defaults.stringArray(kPrefix + u".searchHistory"_s), store.searchHistory());

    // Text that is empty after trimming is dropped before anything is saved or announced.
    const int writes = defaults.writeCount();
    QSignalSpy spy(&store, &WorkspaceActivityStore::searchHistoryChanged);
    store.recordSearch(u" \n "_s);
    EXPECT_EQ(defaults.writeCount(), writes);
    EXPECT_EQ(spy.count(), 0);

    // The cap is 30. The two older entries and q0 to q30 make 33, so both reports and q0 fall off
    // the back and q1 is the oldest one left.
    for (int i = 0; i < 31; ++i)
        store.recordSearch(u"q%1"_s.arg(i));
    ASSERT_EQ(store.searchHistory().size(), 30);
    EXPECT_EQ(store.searchHistory().front(), u"q30"_s);
    EXPECT_EQ(store.searchHistory().back(), u"q1"_s);
}

TEST(WorkspaceActivityStore, LocationHistoryStandardizesDeduplicatesAndCaps) {
    InMemoryDefaultsStore defaults;
    WorkspaceActivityStore store(defaults, kPrefix);
    // Folders 0 to 50 are 51 visits for a cap of 50, so folder0 drops out while folder10 is still
    // listed for the next step.
    for (int i = 0; i < 51; ++i)
        store.recordLocation(folderUrl(i));
    ASSERT_EQ(store.locationHistory().size(), 50);
    EXPECT_EQ(store.locationHistory().front(), folderUrl(50));

    // Without its dot segment and trailing slash this is the folder10 already listed, so it moves
    // to the front and the list stays at 50.
    store.recordLocation(QUrl(u"file:///data/./folder10/"_s));
    EXPECT_EQ(store.locationHistory().front(), folderUrl(10));
    EXPECT_EQ(store.locationHistory().count(folderUrl(10)), 1);
    const auto stored = defaults.stringArray(kPrefix + u".locationHistory"_s);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->front(), u"file:///data/folder10"_s);
    EXPECT_EQ(stored->size(), 50);
}

TEST(WorkspaceActivityStore, LoadsLongerHistoriesWholeAndSkipsBadEntries) {
    InMemoryDefaultsStore defaults;
    QVariantList searches;
    // Forty is above the cap of 30: the cap applies when a search is recorded, not when a list is
    // loaded.
    for (int i = 0; i < 40; ++i)
        searches.append(u"s%1"_s.arg(i));
    defaults.set(kPrefix + u".searchHistory"_s, searches);
    // The middle entry is no valid URL and is left out alone; its neighbours still load.
    defaults.set(kPrefix + u".locationHistory"_s,
                 QVariantList{u"file:///a"_s, u"http://[bad"_s, u"file:///b%20c"_s});
    const int writes = defaults.writeCount();

    WorkspaceActivityStore store(defaults, kPrefix);
    EXPECT_EQ(store.searchHistory().size(), 40);
    EXPECT_EQ(store.locationHistory(),
              (QList<QUrl>{QUrl(u"file:///a"_s), QUrl(PathCodec::fileUrlString(u"/b c"_s))}));
    EXPECT_EQ(defaults.writeCount(), writes);

    // The first record after loading brings the list down to the cap: 40 stored and one new become
    // 30.
    store.recordSearch(u"new"_s);
    EXPECT_EQ(store.searchHistory().size(), 30);

    // One entry that is not a string empties the whole search history, whereas a bad URL in the
    // location history costs only itself.
    defaults.set(kPrefix + u".searchHistory"_s, QVariantList{u"ok"_s, 3});
    EXPECT_TRUE(WorkspaceActivityStore(defaults, kPrefix).searchHistory().isEmpty());
}

TEST(WorkspaceActivityStore, SavedSearchesPersistAndReload) {
    InMemoryDefaultsStore defaults;
    const SavedSearch first = makeSearch(u"写真"_s);
    const SavedSearch second = makeSearch(u"書類"_s);
    {
        // The scope destroys this store before the data is read back, so the later results can
        // only come from the defaults.
        WorkspaceActivityStore store(defaults, kPrefix);
        store.setSavedSearches({first, second});
        store.persistSavedSearches();
    }
    const auto data = defaults.data(kPrefix + u".savedSearches"_s);
    ASSERT_TRUE(data.has_value());
    const QJsonArray array = QJsonDocument::fromJson(*data).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject object = array.at(0).toObject();
    EXPECT_EQ(object.value(u"id"_s).toString(), JsonDates::uuidString(first.id));
    EXPECT_EQ(object.value(u"scope"_s).toString(), u"subfolders"_s);
    EXPECT_EQ(object.value(u"criteria"_s).toObject().value(u"minimumSize"_s).toInteger(), 0);

    WorkspaceActivityStore reloaded(defaults, kPrefix);
    EXPECT_EQ(reloaded.savedSearches(), (QList<SavedSearch>{first, second}));

    QSignalSpy spy(&reloaded, &WorkspaceActivityStore::changed);
    reloaded.removeSavedSearch(first.id);
    EXPECT_EQ(reloaded.savedSearches(), (QList<SavedSearch>{second}));
    EXPECT_EQ(spy.count(), 1);
    const int writes = defaults.writeCount();
    // An unknown id leaves the list as it is but still saves once, so the write count rises by
    // one.
    reloaded.removeSavedSearch(QUuid::createUuid());
    EXPECT_EQ(reloaded.savedSearches(), (QList<SavedSearch>{second}));
    EXPECT_EQ(defaults.writeCount(), writes + 1);
}

TEST(WorkspaceActivityStore, OneBadSavedSearchDropsTheWholeListButKeepsTheData) {
    InMemoryDefaultsStore defaults;
    QJsonObject good = makeSearch(u"a"_s).toJson();
    QJsonObject bad = makeSearch(u"b"_s).toJson();
    // Without its criteria the second entry cannot be decoded, and the good one beside it is then
    // not shown either.
    bad.remove(u"criteria"_s);
    const QByteArray stored = QJsonDocument(QJsonArray{good, bad}).toJson(QJsonDocument::Compact);
    defaults.set(kPrefix + u".savedSearches"_s, stored);

    WorkspaceActivityStore store(defaults, kPrefix);
    EXPECT_TRUE(store.savedSearches().isEmpty());
    // Loading leaves the stored bytes alone; writing the empty list back would destroy the
    // searches that did not decode.
    EXPECT_EQ(defaults.data(kPrefix + u".savedSearches"_s), stored);

    // An unknown scope name fails the decode just as a missing key does.
    good.insert(u"scope"_s, u"everywhere"_s);
    defaults.set(kPrefix + u".savedSearches"_s, QJsonDocument(QJsonArray{good}).toJson());
    EXPECT_TRUE(WorkspaceActivityStore(defaults, kPrefix).savedSearches().isEmpty());
}

// A list that does not read whole survives the write that replaces it, under its side key; the side key
// is written once, and a readable list leaves none.
TEST(WorkspaceActivityStore, KeepsAListThatDoesNotReadWholeBesideTheNextWrite) {
    QJsonObject bad = makeSearch(u"b"_s).toJson();
    bad.remove(u"criteria"_s);
    const QVariant badSearches = QJsonDocument(QJsonArray{makeSearch(u"a"_s).toJson(), bad}).toJson();
    const QVariant badSearchHistory = QVariantList{u"ok"_s, 3};
    const QVariant badLocations = QVariantList{u"file:///a"_s, u"http://[bad"_s};
    // Pairs a key and a value that does not read whole with the call that makes the store
    // overwrite that key, so all three lists go through the same steps.
    struct Case {
        QString key;
        QVariant stored;
        std::function<void(WorkspaceActivityStore&)> write;
    };
    const QList<Case> cases{
        {kPrefix + u".savedSearches"_s, badSearches,
         [](WorkspaceActivityStore& store) { store.persistSavedSearches(); }},
        {kPrefix + u".searchHistory"_s, badSearchHistory,
         [](WorkspaceActivityStore& store) { store.recordSearch(u"new"_s); }},
        {kPrefix + u".locationHistory"_s, badLocations,
         [](WorkspaceActivityStore& store) { store.recordLocation(folderUrl(1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        InMemoryDefaultsStore defaults;
        defaults.set(c.key, c.stored);
        // Taken after the test's own set, so only a write by the constructor could change the
        // count.
        const int writes = defaults.writeCount();
        WorkspaceActivityStore store(defaults, kPrefix);
        EXPECT_EQ(defaults.writeCount(), writes);
        EXPECT_FALSE(defaults.contains(c.key + u".unreadable"_s));

        c.write(store);
        EXPECT_EQ(defaults.object(c.key + u".unreadable"_s), c.stored);
        EXPECT_NE(defaults.object(c.key), c.stored);
        const QVariant replaced = *defaults.object(c.key);
        // The same store writes again: the side key must keep the first value and not take the
        // list that has replaced it.
        c.write(store);
        EXPECT_EQ(defaults.object(c.key + u".unreadable"_s), c.stored);

        // What was written reads back whole and leaves the side key alone.
        defaults.remove(c.key + u".unreadable"_s);
        // The main key now holds a list the store wrote itself, so this store has nothing to set
        // aside when it writes.
        WorkspaceActivityStore reloaded(defaults, kPrefix);
        c.write(reloaded);
        EXPECT_FALSE(defaults.contains(c.key + u".unreadable"_s));
        EXPECT_NE(replaced, QVariant());
    }
}
