/*
 * Checks how browser sessions and saved workspaces are kept in a settings store: which stored
 * values are restored, which ones block writing, and what becomes of a value that cannot be read.
 * The tests put raw values under a key or let a store write them, then compare the record itself,
 * the copy kept under the same key with ".unreadable" appended, and the captured log messages. The
 * typed suite repeats each test for the kinds of store in DefaultsStoreKinds, so the same rules
 * hold for each kind. A LogCapture is created just before the calls whose messages are counted.
 */
#include "BrowserTestSupport.h"
#include "browser/BrowserSessionStore.h"
#include "browser/SavedWorkspaceStore.h"
#include "support/DefaultsStoreKinds.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// SavedWorkspaceStore is constructed with sessionKey, yet its list ends up under this key. The
// tests use it to reach the raw list behind the store's back.
const QString workspacesKey = u"BrowserSession.v1.workspaces"_s;
const QString persistence = u"com.zefin.Sorvandel.persistence"_s;
// The identifier is fixed so that two sessions built by separate calls compare equal.
const QUuid tab = QUuid::fromString(u"11111111-2222-4333-8444-555555555555"_s);

// Builds a state whose tab, selection and pane entries all name the same tab. Only the version
// varies, and encode() also accepts versions that are refused on reading, such as 0, -1 or 7.
BrowserSessionState session(qint64 version = 5) {
    BrowserSessionState state;
    state.version = version;
    state.tabs = {{tab, {u"/tmp"_s}, BrowserViewMode::icons, FileSortOption::name, true, false, {}}};
    state.selectedTabID = tab;
    state.paneLayout = BrowserPaneLayout::single();
    state.paneTabIDs = BrowserPaneTabIDs{{BrowserPaneID::primary(), {tab}}};
    state.paneSelectedTabIDs = BrowserPaneSelectedTabIDs{{BrowserPaneID::primary(), tab}};
    return state;
}

// The identifier and the creation time are new on each call, so two workspaces made with the same
// name are not equal. A test that compares has to keep the object it wrote.
SavedWorkspace workspace(const QString& name) {
    SavedWorkspace saved;
    saved.id = QUuid::createUuid();
    saved.name = name;
    saved.createdAt = QDateTime::currentDateTimeUtc();
    saved.tabs = {{tab, u"/tmp"_s, BrowserViewMode::list, FileSortOption::kind, true, false}};
    saved.selectedTabID = tab;
    saved.paneTabIDs = {{BrowserPaneID::primary(), {tab}}};
    saved.paneSelectedTabIDs = {{BrowserPaneID::primary(), tab}};
    return saved;
}

// The base class depends on the template parameter, which is why the tests reach defaults()
// through this->.
template <class Store>
class SessionStoresTest : public DefaultsStoreTest<Store> {};

TYPED_TEST_SUITE(SessionStoresTest, DefaultsStoreKinds);

} // namespace

// The version and the body are judged separately. A record with version 5 and an object in place
// of the tab list still reports 5 and may be overwritten, but it restores nothing. A record
// without any version may be overwritten too, while versions 0, 6 and -1 block writing.
TYPED_TEST(SessionStoresTest, ReadsTheStoredVersionAndRestoresOnlyVersionsOneToFive) {
    struct Case {
        const char* what;
        std::optional<QVariant> stored;
        std::optional<qint64> version;
        bool allowsWriting;
        bool restores;
    };
    // Used for the last case: the JSON text is valid there, and only its type, a string and not
    // bytes, makes it unreadable.
    const QByteArray body = session().encode().value();
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, true, false},
        {"version 5", session(5).encode().value(), 5, true, true},
        {"version 2", session(2).encode().value(), 2, true, true},
        {"version 1", session(1).encode().value(), 1, true, true},
        {"version 6", session(6).encode().value(), 6, false, false},
        {"version 7", session(7).encode().value(), 7, false, false},
        {"version 0", session(0).encode().value(), 0, false, false},
        {"negative version", session(-1).encode().value(), -1, false, false},
        {"version 5 with an unreadable body", QByteArray(R"({"version": 5, "tabs": {}})"), 5, true, false},
        {"not JSON", QByteArray("not json"), std::nullopt, true, false},
        {"JSON without version", QByteArray(R"({"tabs": []})"), std::nullopt, true, false},
        {"a string instead of data", QVariant(QString::fromUtf8(body)), std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        // A case without a stored value sets nothing and relies on the store being empty here.
        this->defaults().clear();
        if (c.stored)
            this->defaults().set(sessionKey, *c.stored);
        // The version just read is passed on as it is, so an absent version goes through
        // versionAllowsWriting() as well.
        const auto version = BrowserSessionStore::storedSessionVersion(this->defaults(), sessionKey);
        EXPECT_EQ(version, c.version) << c.what;
        EXPECT_EQ(BrowserSessionStore::versionAllowsWriting(version), c.allowsWriting) << c.what;
        EXPECT_EQ(BrowserSessionStore::restoreState(this->defaults(), sessionKey).has_value(), c.restores)
            << c.what;
    }
}

TYPED_TEST(SessionStoresTest, WritesTheSessionAndKeepsAnUnreadablePredecessorOnce) {
    this->defaults().set(sessionKey, QByteArray("{broken"));
    LogCapture capture;
    BrowserSessionStore store(this->defaults(), sessionKey);
    ASSERT_TRUE(store.write(session()));
    EXPECT_EQ(this->defaults().data(sessionKey + u".unreadable"_s), QByteArray("{broken"));
    EXPECT_EQ(store.restoreState(), session());
    // The one message belongs to the first write, which found the broken record. Restoring the
    // good one logs nothing.
    EXPECT_EQ(capture.messages(persistence).size(), 1);

    // Later writes replace without looking again: the kept value is the one found first.
    this->defaults().set(sessionKey, QByteArray("{broken again"));
    ASSERT_TRUE(store.write(session(3)));
    EXPECT_EQ(this->defaults().data(sessionKey + u".unreadable"_s), QByteArray("{broken"));
    // Version 3 tells this write from the first one, which stored version 5.
    EXPECT_EQ(store.storedSessionVersion(), 3);
}

TYPED_TEST(SessionStoresTest, AReadablePredecessorIsReplacedWithoutACopy) {
    // Version 2 is older than what is written next but still readable, so there is nothing to
    // rescue.
    this->defaults().set(sessionKey, session(2).encode().value());
    BrowserSessionStore store(this->defaults(), sessionKey);
    ASSERT_TRUE(store.write(session()));
    EXPECT_FALSE(this->defaults().contains(sessionKey + u".unreadable"_s));
    EXPECT_EQ(store.storedSessionVersion(), 5);
}

TYPED_TEST(SessionStoresTest, AStringInsteadOfDataIsKeptAsItWas) {
    this->defaults().set(sessionKey, u"{}"_s);
    BrowserSessionStore store(this->defaults(), sessionKey);
    ASSERT_TRUE(store.write(session()));
    // Comparing the variant and not its bytes shows that the copy kept its type: a string stays a
    // string.
    EXPECT_EQ(this->defaults().object(sessionKey + u".unreadable"_s), QVariant(u"{}"_s));
}

TYPED_TEST(SessionStoresTest, ASessionThatCannotBeEncodedIsLoggedAndLeavesTheRecord) {
    BrowserSessionStore store(this->defaults(), sessionKey);
    // Version 4 marks this record. The state that fails below carries version 5, so the last check
    // can tell which of them is stored.
    ASSERT_TRUE(store.write(session(4)));
    BrowserSessionState broken = session();
    // JSON has no number for infinity, so this state cannot be encoded.
    broken.paneLayout->splitFraction = std::numeric_limits<double>::infinity();
    LogCapture capture;
    EXPECT_FALSE(store.write(broken));
    EXPECT_EQ(capture.messages(persistence),
              QStringList{u"セッションの保存に失敗しました error=<private>"_s});
    EXPECT_EQ(store.storedSessionVersion(), 4);
}

TYPED_TEST(SessionStoresTest, OneUndecodableWorkspaceIsKeptAsideAndTheOthersAreRead) {
    SavedWorkspaceStore store(this->defaults(), sessionKey);
    const SavedWorkspace a = workspace(u"A"_s);
    ASSERT_TRUE(store.writeSavedWorkspaces({a, workspace(u"B"_s)}));
    // The stored JSON is edited by hand: entry 1, workspace B, loses its creation time while entry
    // 0 stays as written.
    QJsonArray list = QJsonDocument::fromJson(this->defaults().data(workspacesKey).value()).array();
    QJsonObject second = list.at(1).toObject();
    second.remove(u"createdAt"_s);
    list.replace(1, second);
    this->defaults().set(workspacesKey, QJsonDocument(list).toJson(QJsonDocument::Compact));

    EXPECT_EQ(SavedWorkspaceStore::loadSavedWorkspaces(this->defaults(), workspacesKey),
              QList<SavedWorkspace>{a});
    EXPECT_FALSE(
        this->defaults().contains(workspacesKey + u".unreadable"_s)); // the reading alone writes nothing

    LogCapture capture;
    // A second store reads the damaged list. Unlike the static function above, its load puts the
    // undecodable entry aside and remembers that it met one.
    SavedWorkspaceStore reopened(this->defaults(), sessionKey);
    EXPECT_EQ(reopened.loadSavedWorkspaces(), QList<SavedWorkspace>{a});
    EXPECT_TRUE(reopened.unreadableAtLoad());
    // The copy is an array with only the broken entry in it, not the whole list.
    EXPECT_EQ(this->defaults().data(workspacesKey + u".unreadable"_s),
              QJsonDocument(QJsonArray{second}).toJson(QJsonDocument::Compact));
    EXPECT_EQ(SavedWorkspaceStore::loadSavedWorkspaces(this->defaults(), workspacesKey),
              QList<SavedWorkspace>{a});
    EXPECT_EQ(capture.messages(persistence).size(), 1);
}

TYPED_TEST(SessionStoresTest, AMissingListReadsAsEmptyAndIsWrittenWithoutACopy) {
    SavedWorkspaceStore store(this->defaults(), sessionKey);
    EXPECT_TRUE(store.loadSavedWorkspaces().isEmpty());
    const QList<SavedWorkspace> list{workspace(u"A"_s)};
    ASSERT_TRUE(store.writeSavedWorkspaces(list));
    EXPECT_EQ(store.loadSavedWorkspaces(), list);
    EXPECT_FALSE(this->defaults().contains(workspacesKey + u".unreadable"_s));
}

TYPED_TEST(SessionStoresTest, AWorkspaceListThatCannotBeEncodedIsLoggedAndLeavesTheList) {
    SavedWorkspaceStore store(this->defaults(), sessionKey);
    const QList<SavedWorkspace> list{workspace(u"A"_s)};
    ASSERT_TRUE(store.writeSavedWorkspaces(list));
    SavedWorkspace broken = workspace(u"B"_s);
    // NaN has no form in JSON either, so encoding this workspace fails before the stored list is
    // touched.
    broken.paneLayout.splitFraction = std::numeric_limits<double>::quiet_NaN();
    LogCapture capture;
    EXPECT_FALSE(store.writeSavedWorkspaces({broken}));
    EXPECT_EQ(capture.messages(persistence),
              QStringList{u"ワークスペースの保存に失敗しました error=<private>"_s});
    EXPECT_EQ(store.loadSavedWorkspaces(), list);
}

TYPED_TEST(SessionStoresTest, TheActiveWorkspaceIdentifierIsAnUpperCaseUuidString) {
    const QString key = u"BrowserSession.v1.activeWorkspaceID"_s;
    SavedWorkspaceStore store(this->defaults(), sessionKey);
    EXPECT_FALSE(store.activeWorkspaceID());
    const QUuid id = QUuid::fromString(u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"_s);
    store.writeActiveWorkspaceID(id);
    // The identifier was given in lower case and is stored in upper case. Reading accepts both, as
    // the next lines show.
    EXPECT_EQ(this->defaults().object(key), QVariant(u"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"_s));
    EXPECT_EQ(store.activeWorkspaceID(), id);
    this->defaults().set(key, u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"_s);
    EXPECT_EQ(store.activeWorkspaceID(), id);
    // QUuid itself would parse the form in braces, so the store has to be stricter than that. The
    // byte array holds the right text but has the wrong type.
    for (const QVariant& bad :
         {QVariant(u"not-a-uuid"_s), QVariant(u"{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"_s),
          QVariant(qint64(7)), QVariant(QByteArray("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"))}) {
        this->defaults().set(key, bad);
        EXPECT_FALSE(store.activeWorkspaceID()) << bad.toString().toStdString();
    }
}

TYPED_TEST(SessionStoresTest, RepeatedListWritesStoreWhatAFreshEncodingGives) {
    SavedWorkspaceStore store(this->defaults(), sessionKey);
    QList<SavedWorkspace> list{workspace(u"A"_s), workspace(u"B"_s), workspace(u"C"_s)};
    ASSERT_TRUE(store.writeSavedWorkspaces(list));
    list[1].tabs.first().viewMode = BrowserViewMode::columns;
    list[1].name = u"B2"_s;
    // The order is now C, B2, A. The copy appended next is made from C, so the list ends as C, B2,
    // A, D.
    list.swapItemsAt(0, 2);
    list.append(list.first());
    list.last().id = QUuid::createUuid();
    list.last().name = u"D"_s; // names stay distinct
    // The list shrinks to three entries, then to none, and grows back to four. After each write
    // the stored bytes must equal a fresh encoding, so nothing of an earlier write may show
    // through.
    for (const QList<SavedWorkspace>& written : {list, list.mid(1), QList<SavedWorkspace>{}, list}) {
        ASSERT_TRUE(store.writeSavedWorkspaces(written));
        EXPECT_EQ(this->defaults().data(workspacesKey), SavedWorkspaceListCoding::encode(written).value());
        EXPECT_EQ(store.loadSavedWorkspaces(), written);
    }
}
