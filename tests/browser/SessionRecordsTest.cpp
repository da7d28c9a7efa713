/*
 * Checks how sessions, saved workspaces and dragged tabs are written to JSON and read back. Each
 * kind of record has a builder function and a hand-written golden text that describe the same
 * value, and the encoding tests compare the two in parsed form, so key order and spacing do not
 * matter. The malformed-record test edits parsed copies of those golden texts, while others change
 * a freshly built sample. The builders return new values and the shared constants are not
 * modified, so the tests can run in any order. A change to a builder has to be matched in its
 * golden text.
 */
#include "browser/BrowserSessionState.h"
#include "browser/BrowserTabTransferState.h"
#include "browser/SavedWorkspace.h"
#include "files/VirtualLocation.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// The identifiers are given in lower case here and in upper case in the golden texts. Since JSON
// strings compare exactly, the golden comparison also pins the upper-case, brace-free form that is
// written. Only identifiers with letters can show this: tabB has digits alone.
const QUuid tabA = QUuid::fromString(u"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"_s);
const QUuid tabB = QUuid::fromString(u"11111111-2222-4333-8444-555555555555"_s);
const QUuid workspaceID = QUuid::fromString(u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"_s);

// A record that does not parse is reported without stopping the test, because a function returning
// a value cannot use ASSERT. The caller then gets an empty object, so a comparison that follows
// usually fails as well.
QJsonObject parseObject(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    EXPECT_TRUE(document.isObject()) << json.toStdString();
    return document.object();
}

// Differs from BrowserPaneLayout::single() in every field, as the two golden texts show: two panes
// instead of one, the secondary active, a vertical split, and 0.25 instead of 0.5. A field that
// falls back to its default on the way is therefore noticed.
BrowserPaneLayout twoPanes() {
    return {{BrowserPaneID::primary(), BrowserPaneID::secondary()},
            BrowserPaneID::secondary(),
            BrowserSplitAxis::vertical,
            0.25};
}

// The first tab fills in the optional parts of a tab, and the second carries a bare path and
// default criteria, so one record covers both the full and the sparse form. The version is not set
// here; the 5 in the golden text comes from the state's own default.
BrowserSessionState sampleSession() {
    // The bytes 01 02 ff become "AQL/" in Base64. The slash pins the standard alphabet, since the
    // URL-safe one would give an underscore, and ff is not valid UTF-8, so bookmark bytes cannot
    // pass through text unharmed.
    SessionFileReference reports{u"/Volumes/Data/Reports"_s, QByteArray("\x01\x02\xff", 3), u"UUID-1/sub"_s,
                                 QStringList{u"Reports"_s}, u"smb://server/share"_s};
    DetailedSearchCriteria criteria;
    criteria.kind = DetailedSearchKind::image;
    criteria.minimumSize = 1024;
    // Dates are written as seconds since the start of 2001 in UTC. One minute and thirty seconds
    // past that moment is the 90 in the golden text.
    criteria.modifiedAfter = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 30), Qt::UTC);
    criteria.requiredTag = u"赤"_s;
    BrowserSessionState state;
    // Sort direction and pin are false and true in the first tab but true and false in the second,
    // so swapping the two fields would show. The default criteria of the second tab are still
    // written, as kind "any" with an empty tag, while its unset size and date limits leave no key.
    state.tabs = {
        {tabA, reports, BrowserViewMode::icons, FileSortOption::fileSize, false, true, criteria},
        {tabB,
         {VirtualLocation::applicationsURL()},
         BrowserViewMode::list,
         FileSortOption::name,
         true,
         false,
         DetailedSearchCriteria{}},
    };
    state.selectedTabID = tabB;
    state.paneLayout = twoPanes();
    // The secondary pane is named first here, yet the golden array starts with the primary one:
    // the order in which panes are given does not reach the record.
    state.paneTabIDs =
        BrowserPaneTabIDs{{BrowserPaneID::secondary(), {tabB}}, {BrowserPaneID::primary(), {tabA}}};
    state.paneSelectedTabIDs =
        BrowserPaneSelectedTabIDs{{BrowserPaneID::primary(), tabA}, {BrowserPaneID::secondary(), tabB}};
    return state;
}

// Pane maps are flat arrays that alternate a pane name with its value, not JSON objects. Array
// order counts in the comparison, unlike key order, so the primary pane has to come first here.
const char* const sampleSessionJson = R"({
  "version": 5,
  "tabs": [
    {"id": "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "path": "/Volumes/Data/Reports", "bookmarkData": "AQL/",
     "volumeIdentifier": "UUID-1/sub", "volumeRelativePathComponents": ["Reports"],
     "volumeRemountURL": "smb://server/share", "viewMode": "icons", "sortOption": "fileSize",
     "sortsAscending": false, "isPinned": true,
     "detailedSearchCriteria": {"kind": "image", "minimumSize": 1024, "modifiedAfter": 90, "requiredTag": "赤"}},
    {"id": "11111111-2222-4333-8444-555555555555", "path": "sorvandel-virtual://applications",
     "viewMode": "list", "sortOption": "name", "sortsAscending": true, "isPinned": false,
     "detailedSearchCriteria": {"kind": "any", "requiredTag": ""}}
  ],
  "selectedTabID": "11111111-2222-4333-8444-555555555555",
  "paneLayout": {"visiblePanes": ["primary", "secondary"], "activePaneID": "secondary",
                 "splitAxis": "vertical", "splitFraction": 0.25},
  "paneTabIDs": ["primary", ["0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"],
                 "secondary", ["11111111-2222-4333-8444-555555555555"]],
  "paneSelectedTabIDs": ["primary", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                         "secondary", "11111111-2222-4333-8444-555555555555"]
})";

// Unlike in a session, the tabs of a saved workspace hold a plain path, and a field such as
// isPinned must be present for the record to decode.
SavedWorkspace sampleWorkspace() {
    SavedWorkspace workspace;
    workspace.id = workspaceID;
    workspace.name = u"作業"_s;
    // One day and half a second after the start of 2001 gives 86400 + 0.5, the 86400.5 of the
    // golden text. The half second shows that fractions survive both writing and reading.
    workspace.createdAt = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC);
    workspace.tabs = {
        {tabA, u"/home/u/作業"_s, BrowserViewMode::columns, FileSortOption::kind, false, true},
        {tabB, u"/tmp"_s, BrowserViewMode::list, FileSortOption::modificationDate, true, false}};
    workspace.selectedTabID = tabA;
    // The golden text spells out what this stands for: the primary pane alone and active, a
    // horizontal axis and a fraction of 0.5. Changing those defaults breaks the golden comparison.
    workspace.paneLayout = BrowserPaneLayout::single();
    workspace.paneTabIDs = {{BrowserPaneID::primary(), {tabA, tabB}}};
    workspace.paneSelectedTabIDs = {{BrowserPaneID::primary(), tabA}};
    return workspace;
}

// Holds a single workspace object, while the list coding reads and writes an array. Tests that
// decode this text therefore put it into an array first.
const char* const sampleWorkspaceJson = R"({
  "id": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", "name": "作業", "createdAt": 86400.5,
  "tabs": [
    {"id": "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "path": "/home/u/作業", "viewMode": "columns",
     "sortOption": "kind", "sortsAscending": false, "isPinned": true},
    {"id": "11111111-2222-4333-8444-555555555555", "path": "/tmp", "viewMode": "list",
     "sortOption": "modificationDate", "sortsAscending": true, "isPinned": false}
  ],
  "selectedTabID": "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
  "paneLayout": {"visiblePanes": ["primary"], "activePaneID": "primary", "splitAxis": "horizontal",
                 "splitFraction": 0.5},
  "paneTabIDs": ["primary", ["0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "11111111-2222-4333-8444-555555555555"]],
  "paneSelectedTabIDs": ["primary", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"]
})";

// The selected paths are out of order on purpose of the comparison below: "b.txt" stands before
// "a/deep.txt", and the golden text has them sorted.
BrowserTabTransferEnvelope sampleEnvelope() {
    BrowserTabTransferState tab{tabA,
                                u"/home/u/Docs"_s,
                                BrowserViewMode::icons,
                                1.5,
                                FileSortOption::modificationDate,
                                false,
                                u"報告"_s,
                                BrowserSearchScope::subfolders,
                                false,
                                {u"/home/u/Docs/b.txt"_s, u"/home/u/Docs/a/deep.txt"_s}};
    return {4242, workspaceID, tab};
}

// The selected paths appear sorted, so encoding has to order them; the array comparison would fail
// if they were written as the sample gives them.
const char* const sampleEnvelopeJson = R"({
  "sourceProcessIdentifier": 4242, "dragToken": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",
  "tab": {"id": "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "directoryPath": "/home/u/Docs", "viewMode": "icons",
          "iconZoomScale": 1.5, "sortOption": "modificationDate", "sortsAscending": false, "searchText": "報告",
          "searchScope": "subfolders", "isPinned": false,
          "selectedPaths": ["/home/u/Docs/a/deep.txt", "/home/u/Docs/b.txt"]}
})";

} // namespace

// Writing and reading are each held against the golden text, not just against each other, so a
// mistake made the same way in both directions is still caught.
TEST(SessionRecords, SessionEncodesToTheGoldenRecordAndReadsBack) {
    const BrowserSessionState state = sampleSession();
    const auto encoded = state.encode();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(parseObject(*encoded), parseObject(sampleSessionJson));
    // Searches the raw bytes: an absent optional value must lose its key instead of being written
    // as null. Sample data containing the letters "null" would trip this too.
    EXPECT_FALSE(encoded->contains("null"));
    // The record must be in compact form, on one line. The parsed comparison above cannot see
    // this, as it ignores spacing.
    EXPECT_FALSE(encoded->contains('\n'));
    // Reads the golden text, not the bytes just encoded, so the decoder also has to cope with
    // indentation and with keys in another order.
    const auto decoded = BrowserSessionState::decode(sampleSessionJson);
    ASSERT_TRUE(decoded) << decoded.error().description.toStdString();
    EXPECT_EQ(*decoded, state);
}

// Fields missing from an older record are neither an error nor replaced by defaults, and unknown
// keys, at the top or inside a tab, are passed over.
TEST(SessionRecords, AnOldSessionWithoutOptionalFieldsDecodesWithNothingFilledIn) {
    const auto decoded = BrowserSessionState::decode(R"({"version": 2, "selectedTabID":
        "11111111-2222-4333-8444-555555555555", "tabs": [{"id": "11111111-2222-4333-8444-555555555555",
        "path": "/tmp", "unknownKey": [1, 2]}], "unknownTop": {}})");
    ASSERT_TRUE(decoded);
    // The version is kept as it was read and not raised to the current 5, so a caller can still
    // tell that the record is old.
    EXPECT_EQ(decoded->version, 2);
    EXPECT_FALSE(decoded->paneLayout);
    EXPECT_FALSE(decoded->paneTabIDs);
    EXPECT_FALSE(decoded->paneSelectedTabIDs);
    ASSERT_EQ(decoded->tabs.size(), 1);
    const SavedBrowserTab& tab = decoded->tabs.first();
    EXPECT_EQ(tab.id, tabB);
    // Comparing with a reference made from the path alone also checks that no bookmark, volume or
    // remount data was made up.
    EXPECT_EQ(tab.reference, SessionFileReference{u"/tmp"_s});
    // These test whether a value is present, not what it is: an isPinned filled in as false would
    // fail here too.
    EXPECT_FALSE(tab.viewMode || tab.sortOption || tab.sortsAscending || tab.isPinned ||
                 tab.detailedSearchCriteria);
    // What was absent stays absent when written again.
    const QJsonObject rewritten = tab.toJson().value();
    // The comparison covers the whole object, so it also shows that unknownKey was dropped and
    // does not return on writing.
    EXPECT_EQ(rewritten,
              (QJsonObject{{u"id"_s, u"11111111-2222-4333-8444-555555555555"_s}, {u"path"_s, u"/tmp"_s}}));
}

// Here the decoder is given the encoder's own output. That is enough to tie it to the golden text,
// because the output was compared with that text first.
TEST(SessionRecords, SavedWorkspaceEncodesToTheGoldenRecordAndReadsBack) {
    const QList<SavedWorkspace> list{sampleWorkspace()};
    const auto encoded = SavedWorkspaceListCoding::encode(list);
    ASSERT_TRUE(encoded);
    const QJsonDocument document = QJsonDocument::fromJson(*encoded);
    ASSERT_TRUE(document.isArray());
    ASSERT_EQ(document.array().size(), 1);
    EXPECT_EQ(document.array().first().toObject(), parseObject(sampleWorkspaceJson));
    const auto decoded = SavedWorkspaceListCoding::decode(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, list);
    // An empty array is a valid list with no workspaces, to be told apart from a failed decode.
    EXPECT_EQ(SavedWorkspaceListCoding::decode("[]").value(), QList<SavedWorkspace>{});
}

TEST(SessionRecords, TabTransferEnvelopeEncodesToTheGoldenRecordAndReadsBack) {
    const auto encoded = sampleEnvelope().encode();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(parseObject(*encoded), parseObject(sampleEnvelopeJson));
    const auto decoded = BrowserTabTransferEnvelope::decode(*encoded);
    ASSERT_TRUE(decoded);
    BrowserTabTransferEnvelope expected = sampleEnvelope();
    // The sample holds its paths unsorted but they come back sorted, so the expected value needs
    // sorting before the two can be equal.
    expected.tab.selectedPaths.sort();
    EXPECT_EQ(*decoded, expected);
}

// The header can be read when the rest of the record does not fit the session format, which lets a
// version be recognised before a full decode is tried.
TEST(SessionRecords, VersionHeaderReadsOnlyTheVersion) {
    struct Case {
        const char* json;
        std::optional<qint64> version;
    };
    // The number must be whole, not necessarily written as an integer: 5.0 reads as 5, while 5.5
    // and the string "5" fail. Zero and negative versions are returned as they are, so judging the
    // range is left to the caller.
    const Case cases[] = {
        {R"({"version": 5, "tabs": "not even an array"})", 5},
        {R"({"version": 7})", 7},
        {R"({"version": 0})", 0},
        {R"({"version": -3})", -3},
        {R"({"version": 5.0})", 5},
        {R"({"version": 5.5})", std::nullopt},
        {R"({"version": "5"})", std::nullopt},
        {R"({"tabs": []})", std::nullopt},
        {R"([5])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto header = BrowserSessionVersionHeader::decode(c.json);
        // Turns a failed decode into an empty optional, so that rows expecting a version and rows
        // expecting a failure share one comparison.
        EXPECT_EQ(header ? std::optional<qint64>(header->version) : std::nullopt, c.version) << c.json;
    }
}

// Every malformed record fails as a whole; each row breaks one thing in an otherwise valid record.
TEST(SessionRecords, MalformedRecordsFailWhole) {
    using Edit = std::function<void(QJsonObject&)>;
    // The base is a golden text, the edit damages a parsed copy of it, and decodes reports whether
    // the matching decoder accepts the result. A new row needs a base and a decoder of the same
    // record kind.
    struct Case {
        const char* what;
        const char* base;
        Edit edit;
        std::function<bool(const QByteArray&)> decodes;
    };
    const auto session = [](const QByteArray& data) { return BrowserSessionState::decode(data).has_value(); };
    const auto workspaces = [](const QByteArray& data) {
        // The list decoder takes an array only, so the single edited object is wrapped in
        // brackets. Without them every workspace row would fail for the wrong reason.
        return SavedWorkspaceListCoding::decode("[" + data + "]").has_value();
    };
    const auto envelope = [](const QByteArray& data) {
        return BrowserTabTransferEnvelope::decode(data).has_value();
    };
    // Qt's JSON containers hand out copies, so the tab is taken out, changed, and put back into
    // the array, and the array back into the record. Leaving out either step would lose the edit.
    // An undefined value stands for removing the key.
    const auto firstTab = [](QJsonObject& record, const QString& key, const QJsonValue& value) {
        QJsonArray tabs = record.value(u"tabs"_s).toArray();
        QJsonObject tab = tabs.first().toObject();
        if (value.isUndefined())
            tab.remove(key);
        else
            tab.insert(key, value);
        tabs.replace(0, tab);
        record.insert(u"tabs"_s, tabs);
    };
    // Does for a transfer record what firstTab does for the other two, whose tabs sit in an array;
    // here there is one object under "tab".
    const auto inTab = [](QJsonObject& record, const QString& key, const QJsonValue& value) {
        QJsonObject tab = record.value(u"tab"_s).toObject();
        if (value.isUndefined())
            tab.remove(key);
        else
            tab.insert(key, value);
        record.insert(u"tab"_s, tab);
    };
    const QString id = u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"_s;
    // Many rows sit just beside a valid value. The sort option "Name" differs from "name" only in
    // case, an identifier in braces is still one that QUuid itself would parse, and process
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold.
    const Case cases[] = {
        {"session: odd pane array", sampleSessionJson,
         [&](QJsonObject& r) {
             // Three entries leave the secondary pane without a value; the whole record is
             // refused, not just the last pane.
             r.insert(u"paneSelectedTabIDs"_s, QJsonArray{u"primary"_s, id, u"secondary"_s});
         },
         session},
        {"session: pane map as an object", sampleSessionJson,
         [&](QJsonObject& r) {
             // The names and values are fine, but the object shape is not accepted in place of the
             // alternating array.
             r.insert(u"paneTabIDs"_s, QJsonObject{{u"primary"_s, QJsonArray{id}}});
         },
         session},
        {"session: pane name not a string", sampleSessionJson,
         [&](QJsonObject& r) {
             // The length is even and the identifier valid, so the pane name being a number is the
             // only thing wrong.
             r.insert(u"paneSelectedTabIDs"_s, QJsonArray{1, id});
         },
         session},
        {"session: pane list holds a number", sampleSessionJson,
         [&](QJsonObject& r) {
             // Here the outer pairing is right and the fault lies one level down, in the list of
             // tab identifiers.
             r.insert(u"paneTabIDs"_s, QJsonArray{u"primary"_s, QJsonArray{1}});
         },
         session},
        {"session: unknown view mode", sampleSessionJson,
         [&](QJsonObject& r) { firstTab(r, u"viewMode"_s, u"gallery"_s); }, session},
        {"session: unknown sort option", sampleSessionJson,
         [&](QJsonObject& r) { firstTab(r, u"sortOption"_s, u"Name"_s); }, session},
        {"session: unknown criteria kind", sampleSessionJson,
         [&](QJsonObject& r) {
             // The tag is supplied as well, because the criteria are replaced as a whole; the
             // unknown kind is then the only fault.
             firstTab(r, u"detailedSearchCriteria"_s,
                      QJsonObject{{u"kind"_s, u"movie"_s}, {u"requiredTag"_s, u""_s}});
         },
         session},
        {"session: criteria not an object", sampleSessionJson,
         [&](QJsonObject& r) { firstTab(r, u"detailedSearchCriteria"_s, u"any"_s); }, session},
        {"session: string instead of Boolean", sampleSessionJson,
         [&](QJsonObject& r) { firstTab(r, u"isPinned"_s, u"true"_s); }, session},
        {"session: bookmark that is not Base64", sampleSessionJson,
         [&](QJsonObject& r) { firstTab(r, u"bookmarkData"_s, u"###"_s); }, session},
        {"session: bookmark as a number", sampleSessionJson,
         [&](QJsonObject& r) { firstTab(r, u"bookmarkData"_s, 12); }, session},
        {"session: tab without id", sampleSessionJson,
         [&](QJsonObject& r) { firstTab(r, u"id"_s, QJsonValue::Undefined); }, session},
        {"session: tab without path", sampleSessionJson,
         [&](QJsonObject& r) { firstTab(r, u"path"_s, QJsonValue::Undefined); }, session},
        {"session: id with braces", sampleSessionJson,
         [&](QJsonObject& r) { firstTab(r, u"id"_s, u"{"_s + id + u"}"_s); }, session},
        {"session: id not a UUID", sampleSessionJson,
         [&](QJsonObject& r) { r.insert(u"selectedTabID"_s, u"tab-1"_s); }, session},
        {"session: without version", sampleSessionJson, [&](QJsonObject& r) { r.remove(u"version"_s); },
         session},
        {"session: without tabs", sampleSessionJson, [&](QJsonObject& r) { r.remove(u"tabs"_s); }, session},
        {"session: without selected tab", sampleSessionJson,
         [&](QJsonObject& r) { r.remove(u"selectedTabID"_s); }, session},
        {"session: layout without fraction", sampleSessionJson,
         [&](QJsonObject& r) {
             // The layout is a copy, so it has to be inserted again after the key is removed.
             QJsonObject layout = r.value(u"paneLayout"_s).toObject();
             layout.remove(u"splitFraction"_s);
             r.insert(u"paneLayout"_s, layout);
         },
         session},
        {"workspace: missing createdAt", sampleWorkspaceJson,
         [&](QJsonObject& r) { r.remove(u"createdAt"_s); }, workspaces},
        {"workspace: createdAt as a string", sampleWorkspaceJson,
         [&](QJsonObject& r) { r.insert(u"createdAt"_s, u"2024-01-01"_s); }, workspaces},
        {"workspace: createdAt out of range", sampleWorkspaceJson,
         [&](QJsonObject& r) { r.insert(u"createdAt"_s, 1.0e300); }, workspaces},
        {"workspace: missing pane selections", sampleWorkspaceJson,
         [&](QJsonObject& r) { r.remove(u"paneSelectedTabIDs"_s); }, workspaces},
        {"workspace: tab without isPinned", sampleWorkspaceJson,
         [&](QJsonObject& r) { firstTab(r, u"isPinned"_s, QJsonValue::Undefined); }, workspaces},
        {"workspace: unknown view mode", sampleWorkspaceJson,
         [&](QJsonObject& r) { firstTab(r, u"viewMode"_s, u"cover"_s); }, workspaces},
        {"workspace: odd pane array", sampleWorkspaceJson,
         [&](QJsonObject& r) { r.insert(u"paneTabIDs"_s, QJsonArray{u"primary"_s}); }, workspaces},
        {"transfer: unknown view mode", sampleEnvelopeJson,
         [&](QJsonObject& r) { inTab(r, u"viewMode"_s, u"gallery"_s); }, envelope},
        {"transfer: unknown scope", sampleEnvelopeJson,
         [&](QJsonObject& r) { inTab(r, u"searchScope"_s, u"everywhere"_s); }, envelope},
        {"transfer: missing selection", sampleEnvelopeJson,
         [&](QJsonObject& r) { inTab(r, u"selectedPaths"_s, QJsonValue::Undefined); }, envelope},
        {"transfer: relative folder", sampleEnvelopeJson,
         [&](QJsonObject& r) { inTab(r, u"directoryPath"_s, u"Docs"_s); }, envelope},
        {"transfer: empty folder", sampleEnvelopeJson,
         [&](QJsonObject& r) { inTab(r, u"directoryPath"_s, u""_s); }, envelope},
        {"transfer: folder with NUL", sampleEnvelopeJson,
         [&](QJsonObject& r) { inTab(r, u"directoryPath"_s, u"/tmp\u0000/etc"_s); }, envelope},
        {"transfer: zoom as a string", sampleEnvelopeJson,
         [&](QJsonObject& r) { inTab(r, u"iconZoomScale"_s, u"1.5"_s); }, envelope},
        {"transfer: process beyond 32 bits", sampleEnvelopeJson,
         [&](QJsonObject& r) { r.insert(u"sourceProcessIdentifier"_s, 4294967296.0); }, envelope},
        {"transfer: process with a fraction", sampleEnvelopeJson,
         [&](QJsonObject& r) { r.insert(u"sourceProcessIdentifier"_s, 12.5); }, envelope},
        {"transfer: missing token", sampleEnvelopeJson, [&](QJsonObject& r) { r.remove(u"dragToken"_s); },
         envelope},
        {"transfer: tab as an array", sampleEnvelopeJson,
         [&](QJsonObject& r) { r.insert(u"tab"_s, QJsonArray{}); }, envelope},
    };
    for (const Case& c : cases) {
        QJsonObject record = parseObject(c.base);
        // Without this check a base that no longer decodes would let all of its rows pass without
        // testing their edits. It stops the test at the first such base.
        ASSERT_TRUE(c.decodes(QJsonDocument(record).toJson())) << "unedited base of " << c.what;
        c.edit(record);
        EXPECT_FALSE(c.decodes(QJsonDocument(record).toJson())) << c.what;
    }
}

// A damaged entry is not skipped: the valid workspace in front of it is lost from the result too,
// so callers get the full list or a failure.
TEST(SessionRecords, OneBadWorkspaceFailsTheWholeList) {
    QJsonObject broken = parseObject(sampleWorkspaceJson);
    broken.remove(u"createdAt"_s);
    const QJsonArray list{parseObject(sampleWorkspaceJson), broken};
    EXPECT_FALSE(SavedWorkspaceListCoding::decode(QJsonDocument(list).toJson()));
    // The outermost value must be an array; a lone object is not taken as a list of one.
    EXPECT_FALSE(SavedWorkspaceListCoding::decode(R"({"id": 1})"));
}

// JSON has no notation for NaN or infinity, and Qt would turn them into null. Encoding must report
// failure instead of producing a record that cannot be read back.
TEST(SessionRecords, NumbersJsonCannotHoldFailToEncode) {
    BrowserSessionState session = sampleSession();
    session.paneLayout->splitFraction = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(session.encode());
    SavedWorkspace workspace = sampleWorkspace();
    // A default-made QDateTime is invalid and so has no number of seconds to write.
    workspace.createdAt = QDateTime();
    EXPECT_FALSE(SavedWorkspaceListCoding::encode({workspace}));
    BrowserTabTransferEnvelope envelope = sampleEnvelope();
    envelope.tab.iconZoomScale = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(envelope.encode());
}

// Paths are cleaned before they are compared with the folder, so what counts is where a path
// leads, not how it is spelled. Unsuitable paths are dropped one by one while the record itself
// still decodes, unlike an unusable folder, which fails it.
TEST(SessionRecords, AReceivedTabKeepsOnlySelectedPathsInsideItsFolder) {
    struct Case {
        QString folder;
        QStringList selected;
        QString keptFolder;
        QStringList kept;
    };
    // It lies inside the folder and has no odd characters, so its length, 13 + 4096 = 4109
    // characters, is the only ground for dropping it.
    const QString tooLong = u"/home/u/Docs/"_s + QString(4096, u'x');
    // In the first row "./a.txt" becomes a second "a.txt" and is kept once, and
    // "x/../../Docs/ok.txt" leads back inside. "Docs2" merely shares the folder's first letters,
    // and the folder is not inside itself. In the third row the folder shortens to "/home/u",
    // which leaves "/home/x" outside. The root row matters because "/" already ends in a slash:
    // adding another before comparing would match nothing.
    const Case cases[] = {
        {u"/home/u/Docs"_s,
         {u"/home/u/Docs/a.txt"_s, u"/home/u/Docs/sub/b.txt"_s, u"/home/u/Docs2/c.txt"_s, u"/home/u/Docs"_s,
          u"/home/u/Docs/../../../etc/passwd"_s, u"/home/u/Docs/x/../../Docs/ok.txt"_s, u"relative/d.txt"_s,
          u"/home/u/Docs/./a.txt"_s, u"/etc/shadow"_s, tooLong, u"/home/u/Docs/nul\u0000.txt"_s},
         u"/home/u/Docs"_s,
         {u"/home/u/Docs/a.txt"_s, u"/home/u/Docs/ok.txt"_s, u"/home/u/Docs/sub/b.txt"_s}},
        {u"/home/u/./Docs/"_s, {u"/home/u/Docs/a.txt"_s}, u"/home/u/Docs"_s, {u"/home/u/Docs/a.txt"_s}},
        {u"/home/u/Docs/.."_s,
         {u"/home/u/Docs/a.txt"_s, u"/home/x"_s},
         u"/home/u"_s,
         {u"/home/u/Docs/a.txt"_s}},
        {u"/"_s, {u"/etc"_s, u"/"_s, u"//tmp//x"_s}, u"/"_s, {u"/etc"_s, u"/tmp/x"_s}},
    };
    for (const Case& c : cases) {
        BrowserTabTransferEnvelope envelope = sampleEnvelope();
        envelope.tab.directoryPath = c.folder;
        envelope.tab.selectedPaths = c.selected;
        // Encoding has to succeed even for the rows with unsuitable paths; the expectations
        // describe the result of the full round trip, sorted order included.
        const auto decoded = BrowserTabTransferEnvelope::decode(envelope.encode().value());
        ASSERT_TRUE(decoded) << c.folder.toStdString();
        EXPECT_EQ(decoded->tab.directoryPath, c.keptFolder);
        EXPECT_EQ(decoded->tab.selectedPaths, c.kept) << c.folder.toStdString();
    }
}

// The limit counts the bytes of the record, and a record of exactly the maximum size is still
// accepted.
TEST(SessionRecords, AnOversizedTabRecordIsRefusedUnread) {
    QByteArray data = sampleEnvelope().encode().value();
    // JSON allows blanks after the value, so the padding changes the size and nothing else. This
    // needs the sample to be smaller than the limit, or the count would be negative.
    data.append(QByteArray(BrowserTabTransferEnvelope::maximumEncodedBytes - data.size(), ' '));
    EXPECT_TRUE(BrowserTabTransferEnvelope::decode(data));
    // One more blank leaves the JSON valid, so the refusal can come only from the size.
    data.append(' ');
    EXPECT_FALSE(BrowserTabTransferEnvelope::decode(data));
}

// The primary pane comes first, then the secondary, then others. The order is neither that of
// insertion, which is the reverse here, nor alphabetical, which would put "aside" in front.
TEST(SessionRecords, PaneMapsAreWrittenPrimaryFirst) {
    BrowserPaneSelectedTabIDs map;
    map.insert({BrowserPaneID{u"aside"_s}, tabA});
    map.insert({BrowserPaneID::secondary(), tabB});
    map.insert({BrowserPaneID::primary(), tabA});
    const QJsonArray array = BrowserPaneMapCoding::toJson(map);
    // Three panes give six entries: names at 0, 2 and 4, each followed by its tab identifier.
    ASSERT_EQ(array.size(), 6);
    EXPECT_EQ(array.at(0).toString(), u"primary"_s);
    EXPECT_EQ(array.at(2).toString(), u"secondary"_s);
    EXPECT_EQ(array.at(4).toString(), u"aside"_s);
    // A pane named twice keeps its last value.
    const auto decoded = BrowserPaneMapCoding::paneSelectedTabIDsFromJson(
        QJsonArray{u"primary"_s, u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"_s, u"primary"_s,
                   u"11111111-2222-4333-8444-555555555555"_s},
        u"map"_s);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 1u);
    // The array named the primary pane with tabA and then with tabB. The repeat is not an error;
    // the later value replaces the earlier one.
    EXPECT_EQ(decoded->at(BrowserPaneID::primary()), tabB);
}
