// Saved workspaces kept by several instances on one defaults database, launches that must not change
// them, and stored lists that cannot be read in full.

#include "WorkspaceTestSupport.h"

#include "browser/SavedWorkspaceStore.h"
#include "platform/JsonDates.h"
#include "platform/SqliteDefaultsStore.h"
#include "support/DefaultsStoreKinds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <atomic>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The one tab, numbered 100 + n, is also the selected tab, the primary pane's list and that pane's
// selection, so the entry is consistent as it stands; workspace 7 has tab 107. The creation time
// is a fixed start plus n seconds, not the clock, so it is the same in every run.
SavedWorkspace workspace(int n, const QString& name, const QString& folder = u"/a"_s) {
    SavedWorkspace saved;
    saved.id = uuid(n);
    saved.name = name;
    saved.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + n, Qt::UTC);
    saved.tabs = {{uuid(100 + n), folder}};
    saved.selectedTabID = uuid(100 + n);
    saved.paneTabIDs = {{primary, {uuid(100 + n)}}};
    saved.paneSelectedTabIDs = {{primary, uuid(100 + n)}};
    return saved;
}

QStringList namesOf(const QList<SavedWorkspace>& workspaces) {
    QStringList names;
    for (const SavedWorkspace& saved : workspaces)
        names.append(saved.name);
    return names;
}

// The result points into the given list and is valid only while that list lives. With a list
// loaded in the same expression, the callers compare or copy at once; those that need the entry
// for longer keep the list in a variable.
const SavedWorkspace* find(const QList<SavedWorkspace>& workspaces, const QUuid& id) {
    for (const SavedWorkspace& saved : workspaces) {
        if (saved.id == id)
            return &saved;
    }
    return nullptr;
}

// Reads and decodes the list from the store again, so a test sees what was written and not what an
// instance holds in memory.
QStringList storedNames(const DefaultsStore& store) {
    return namesOf(SavedWorkspaceStore::loadSavedWorkspaces(store, listKey));
}

} // namespace

TEST(SavedWorkspaceMerge, EachKindOfConcurrentChangeHasOneOutcome) {
    const SavedWorkspace a = workspace(1, u"A"_s);
    const SavedWorkspace b = workspace(2, u"B"_s);
    const SavedWorkspace c = workspace(3, u"C"_s);
    const auto renamed = [](SavedWorkspace saved, const QString& name) {
        saved.name = name;
        return saved;
    };
    const auto moved = [](SavedWorkspace saved, const QString& folder) {
        saved.tabs.first().path = folder;
        return saved;
    };
    struct Case {
        const char* name;
        QList<SavedWorkspace> base, mine, theirs;
        QStringList names;      // of the merged list, in order
        QString folderOfA = {}; // when set: the folder of A's tab in the merge
    };
    // base is the list both sides started from, mine the one being written, theirs the one another
    // instance stored meanwhile. In the first case C is already in theirs and B is new in mine, so
    // the result follows theirs and B comes last: A, C, B. In the second, "b" and "B" differ only
    // in case and count as the same name, so the writer's becomes "B 2".
    const std::vector<Case> cases = {
        {"create and create keep both", {a}, {a, b}, {a, c}, {u"A"_s, u"C"_s, u"B"_s}},
        {"the same new name is numbered on the writer's side",
         {a},
         {a, b},
         {a, renamed(c, u"b"_s)},
         {u"A"_s, u"b"_s, u"B 2"_s}},
        {"rename and rename: the later write wins",
         {a},
         {renamed(a, u"Mine"_s)},
         {renamed(a, u"Theirs"_s)},
         {u"Mine"_s}},
        {"a rename and saved tabs both stay",
         {a},
         {moved(a, u"/b"_s)},
         {renamed(a, u"Renamed"_s)},
         {u"Renamed"_s},
         u"/b"_s},
        {"a delete removes an unchanged workspace", {a, b}, {a}, {a, b}, {u"A"_s}},
        {"another's delete removes an unchanged workspace", {a, b}, {a, b}, {b}, {u"B"_s}},
        {"a delete keeps another's rename", {a, b}, {b}, {renamed(a, u"Kept"_s), b}, {u"Kept"_s, u"B"_s}},
        {"another's delete keeps these saved tabs",
         {a, b},
         {moved(a, u"/c"_s), b},
         {b},
         {u"A"_s, u"B"_s},
         u"/c"_s},
        {"this writer's reorder wins", {a, b}, {b, a}, {a, b, c}, {u"B"_s, u"A"_s, u"C"_s}},
        {"another's reorder is kept", {a, b, c}, {a, b, c}, {c, b, a}, {u"C"_s, u"B"_s, u"A"_s}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QList<SavedWorkspace> merged = mergeSavedWorkspaces(test.base, test.mine, test.theirs);
        EXPECT_EQ(namesOf(merged), test.names);
        if (!test.folderOfA.isEmpty()) {
            const SavedWorkspace* mergedA = find(merged, a.id);
            ASSERT_NE(mergedA, nullptr);
            EXPECT_EQ(mergedA->tabs.first().path, test.folderOfA);
        }
    }
}

// Two instances, each with its own connection to one database file, as two processes have.
class TwoInstancesTest : public TempHomeTest {
protected:
    TwoInstancesTest() {
        for (WorkspaceHarness* harness : {&first, &second}) {
            harness->existing = {u"/home/user"_s, u"/a"_s, u"/b"_s};
            harness->configuration.defaults = nullptr;
        }
        firstStore = DefaultsStoreKind<SqliteDefaultsStore>::make();
        secondStore = DefaultsStoreKind<SqliteDefaultsStore>::make();
        first.configuration.defaults = firstStore.get();
        second.configuration.defaults = secondStore.get();
    }
    ~TwoInstancesTest() override {
        first.workspace.reset();
        second.workspace.reset();
    }

    // Declared before the harnesses, whose configurations hold plain pointers to these stores:
    // members are destroyed in reverse order, so the harnesses go first.
    std::unique_ptr<DefaultsStore> firstStore;
    std::unique_ptr<DefaultsStore> secondStore;
    WorkspaceHarness first;
    WorkspaceHarness second;
};

TEST_F(TwoInstancesTest, InterleavedEditsKeepEachOthersWorkspaces) {
    BrowserWorkspaceModel& one = first.make();
    BrowserWorkspaceModel& two = second.make();
    const QUuid shared = *one.session().activeWorkspaceID();
    ASSERT_EQ(two.session().activeWorkspaceID(), shared);

    // Creates in both: neither write drops the other's workspace.
    const auto work = one.session().createWorkspace(u"Work"_s);
    // two started before Work existed, so its write rests on a list without it; the merge has to
    // bring Work in and put Play after it.
    const auto play = two.session().createWorkspace(u"Play"_s);
    ASSERT_TRUE(work && play);
    EXPECT_EQ(storedNames(*firstStore), (QStringList{u"デフォルト"_s, u"Work"_s, u"Play"_s}));
    EXPECT_EQ(namesOf(two.session().savedWorkspaces()), storedNames(*firstStore));

    // Renames in both: each keeps the other's.
    EXPECT_TRUE(two.session().renameWorkspace(*play, u"Games"_s));
    // one last wrote before Play existed. Its rename of Work must neither drop Play nor undo the
    // name Games.
    EXPECT_TRUE(one.session().renameWorkspace(*work, u"Job"_s));
    EXPECT_EQ(storedNames(*secondStore), (QStringList{u"デフォルト"_s, u"Job"_s, u"Games"_s}));

    // A session save (a new tab) in one and a create in the other: the saved tabs stay.
    one.browserTabs().addTab(u"/a"_s, BrowserViewMode::icons, true);
    // two has changed nothing in the shared workspace, so its write must leave the two tabs stored
    // by one in place, even if its own copy still has a single tab.
    const auto later = two.session().createWorkspace(u"Later"_s);
    ASSERT_TRUE(later);
    const auto stored = SavedWorkspaceStore::loadSavedWorkspaces(*secondStore, listKey);
    ASSERT_NE(find(stored, shared), nullptr);
    EXPECT_EQ(find(stored, shared)->tabs.size(), 2);

    // A delete in one while the other renames the same workspace: the rename is kept, and the deleting
    // instance sees it back.
    EXPECT_TRUE(two.session().renameWorkspace(*play, u"Fun"_s));
    // Reports true although the workspace comes back: one deletes the workspace it knows as Games,
    // while the store already holds it as Fun, and a changed workspace outlives a delete.
    EXPECT_TRUE(one.session().deleteWorkspace(*play));
    const auto kept = SavedWorkspaceStore::loadSavedWorkspaces(*secondStore, listKey);
    ASSERT_NE(find(kept, *play), nullptr);
    EXPECT_EQ(find(kept, *play)->name, u"Fun"_s);
    EXPECT_EQ(namesOf(one.session().savedWorkspaces()), namesOf(kept));

    // A delete of a workspace nobody else changed goes through, and the other instance takes it in.
    EXPECT_TRUE(one.session().deleteWorkspace(*work));
    // Opening a tab makes two save, and with that save it merges. Its own copy of Work is
    // unchanged, so the deletion stands and Work is not written back.
    two.browserTabs().addTab(u"/b"_s, BrowserViewMode::list, true);
    EXPECT_EQ(find(SavedWorkspaceStore::loadSavedWorkspaces(*firstStore, listKey), *work), nullptr);
    EXPECT_EQ(find(two.session().savedWorkspaces(), *work), nullptr);
    EXPECT_EQ(namesOf(two.session().savedWorkspaces()), storedNames(*firstStore));
}

TEST_F(TwoInstancesTest, AFurtherWindowThatSwitchesWritesNothingOfItsOwnTabs) {
    BrowserWorkspaceModel& one = first.make();
    const QUuid active = *one.session().activeWorkspaceID();
    const auto other = one.session().createWorkspace(u"Other"_s);
    ASSERT_TRUE(other);
    const SavedWorkspace before =
        *find(SavedWorkspaceStore::loadSavedWorkspaces(*firstStore, listKey), active);

    // A further window: a folder of its own, no session saving.
    second.configuration.initialURL = u"/b"_s;
    second.configuration.sessionPersistenceEnabled = false;
    second.configuration.sessionRestorationEnabled = false;
    BrowserWorkspaceModel& further = second.make();
    // A true result means that the switch was started; the folders are checked in the background,
    // so the active workspace is read only after that work has settled.
    ASSERT_TRUE(further.session().selectWorkspace(*other));
    settleBackgroundWork();
    ASSERT_EQ(further.session().activeWorkspaceID(), *other);
    EXPECT_EQ(*find(SavedWorkspaceStore::loadSavedWorkspaces(*firstStore, listKey), active), before);
    EXPECT_EQ(firstStore->string(activeKey), JsonDates::uuidString(active));

    // Puts a tab into Other in this window alone, so that leaving Other has something that could
    // be written by mistake.
    further.browserTabs().addTab(u"/a"_s, BrowserViewMode::columns, true);
    const SavedWorkspace otherBefore =
        *find(SavedWorkspaceStore::loadSavedWorkspaces(*firstStore, listKey), *other);
    ASSERT_TRUE(further.session().selectWorkspace(active));
    settleBackgroundWork();
    ASSERT_EQ(further.session().activeWorkspaceID(), active);
    EXPECT_EQ(*find(SavedWorkspaceStore::loadSavedWorkspaces(*firstStore, listKey), *other), otherBefore);
}

// A switch applies the workspace as stored once its folders are checked: a tab another instance opened in
// it meanwhile is shown, its folder checked too, and stays stored.
TEST_F(TwoInstancesTest, ASwitchTakesInWhatAnotherInstanceSavedWhileItsFoldersWereChecked) {
    // The folder checks of the first instance wait while the gate is held.
    struct Gate {
        // Atomic since the test sets it while a check may read it on another thread.
        std::atomic<bool> held = false;
        QSemaphore opened;
    };
    const auto gate = std::make_shared<Gate>();
    first.adjustEnvironment = [gate](BrowserWorkspaceEnvironment& environment) {
        // The capture copies the previous check before the assignment replaces it; calling
        // environment.directoryExists from inside would lead back to this closure.
        environment.directoryExists = [gate, exists = environment.directoryExists](const QString& path) {
            if (gate->held)
                gate->opened.acquire();
            return exists(path);
        };
    };
    BrowserWorkspaceModel& one = first.make();
    const auto work = one.session().createWorkspace(u"Work"_s);
    ASSERT_TRUE(work);
    BrowserWorkspaceModel& two = second.make();
    ASSERT_TRUE(two.session().selectWorkspace(*work));
    settleBackgroundWork();
    ASSERT_EQ(two.session().activeWorkspaceID(), *work);

    gate->held = true;
    std::optional<bool> switched;
    ASSERT_TRUE(one.session().selectWorkspace(*work, [&](bool done) { switched = done; }));
    // Stored while one still waits on the folders it read for Work, so one's first reading of the
    // workspace lacks /b.
    two.browserTabs().addTab(u"/b"_s, BrowserViewMode::icons, true);
    // Cleared before the release: the check of /b that follows then passes straight through. In
    // the other order that check could still see the gate held and wait for a second permit, which
    // nobody gives.
    gate->held = false;
    gate->opened.release(1);
    ASSERT_TRUE(waitUntil([&] { return switched.has_value(); }));
    EXPECT_TRUE(*switched);
    settleBackgroundWork();

    QStringList shown;
    for (const auto& tab : one.browserTabs().tabs())
        shown.append(tab->sessionURL());
    EXPECT_EQ(shown, (QStringList{u"/home/user"_s, u"/b"_s}));
    const auto stored = SavedWorkspaceStore::loadSavedWorkspaces(*firstStore, listKey);
    ASSERT_NE(find(stored, *work), nullptr);
    EXPECT_EQ(find(stored, *work)->tabs.size(), 2);
}

TEST(SavedWorkspaceLaunch, ALaunchWithoutRestoringChangesNoSavedWorkspace) {
    SavedWorkspace work = workspace(7, u"Work"_s, u"/a"_s);
    work.tabs.append({uuid(8), u"/b"_s, BrowserViewMode::icons});
    work.paneTabIDs = {{primary, {uuid(107), uuid(8)}}};
    BrowserWorkspaceConfiguration configuration;
    configuration.sessionRestorationEnabled = false;
    WorkspaceHarness harness(configuration);
    harness.existing = {u"/home/user"_s, u"/a"_s, u"/b"_s};
    harness.sessionDefaults.set(listKey, *SavedWorkspaceListCoding::encode({work}));
    harness.sessionDefaults.set(activeKey, JsonDates::uuidString(work.id));

    BrowserWorkspaceModel& ws = harness.make();
    harness.completeListings();
    // The saved workspace is active although its tabs are not shown: the window starts with
    // /home/user instead of /a and /b. Nothing of that may reach the store yet.
    EXPECT_EQ(ws.session().activeWorkspaceID(), work.id);
    EXPECT_EQ(SavedWorkspaceStore::loadSavedWorkspaces(harness.sessionDefaults, listKey),
              QList<SavedWorkspace>{work});

    // The user's own change is what updates it.
    ws.browserTabs().addTab(u"/b"_s, BrowserViewMode::list, true);
    const auto stored = SavedWorkspaceStore::loadSavedWorkspaces(harness.sessionDefaults, listKey);
    ASSERT_EQ(stored.size(), 1);
    // The count was 2 before as well (/a and /b), so the path checked next is what shows that the
    // window's own tabs, /home/user and /b, replaced them.
    EXPECT_EQ(stored.first().tabs.size(), 2);
    EXPECT_EQ(stored.first().tabs.first().path, u"/home/user"_s);
}

TEST(SavedWorkspaceNames, OnlyLetterCaseIsFolded) {
    WorkspaceHarness harness;
    BrowserWorkspaceModel& ws = harness.make();
    ASSERT_TRUE(ws.session().createWorkspace(u"さぎょう"_s));
    ASSERT_TRUE(ws.session().createWorkspace(u"Work"_s));
    // Hiragana and katakana spell the same sounds but make different names, and so do full-width
    // and plain Latin letters; a comparison that folded kana or width would refuse these.
    EXPECT_TRUE(ws.session().workspaceNameIsAvailable(u"サギョウ"_s));
    EXPECT_TRUE(ws.session().workspaceNameIsAvailable(u"Ｗｏｒｋ"_s));
    EXPECT_TRUE(ws.session().createWorkspace(u"サギョウ"_s));
    EXPECT_FALSE(ws.session().workspaceNameIsAvailable(u"wORK"_s));
    // The name as it was created, with ぎ as one code point. The check after it writes the same
    // letter as U+304D followed by the combining mark U+3099, which is canonically equivalent and
    // so is taken as well.
    EXPECT_FALSE(ws.session().workspaceNameIsAvailable(u"さぎょう"_s));
    // One name in two Unicode forms is one name.
    EXPECT_FALSE(ws.session().workspaceNameIsAvailable(u"さ\u304D\u3099ょう"_s));
}

TEST(SavedWorkspaceDecoding, GoodEntriesAreReadAndEachBadOneIsKeptAsideOnce) {
    const SavedWorkspace good = workspace(1, u"Good"_s);
    const QJsonObject goodJson = *good.toJson();
    // Valid JSON whose id is no UUID, so it is the entry that fails and not the text. The 42 used
    // beside it is no object at all.
    const QJsonObject badJson{{u"id"_s, u"not an id"_s}, {u"name"_s, u"Bad"_s}};
    struct Case {
        const char* name;
        QVariant stored;
        QStringList names;  // read
        // For a list that parses, only the entries that failed; otherwise the stored value exactly
        // as it was, type included.
        QVariant keptAside; // under ".unreadable"
    };
    const QByteArray mixed = QJsonDocument(QJsonArray{goodJson, badJson, 42}).toJson(QJsonDocument::Compact);
    // Five workspaces as stored; each text below is damaged so that it no longer parses.
    QList<QByteArray> elements;
    for (int n = 1; n <= 5; ++n)
        elements.append(*SavedWorkspaceListCoding::encodeElement(workspace(n, u"W%1"_s.arg(n))));
    // Damages a copy of the third element, index 2, and joins all five again. The check matters
    // since replace() does nothing when the text is not found, and the case would then run on an
    // intact list.
    const auto withThird = [&elements](const QByteArray& what, const QByteArray& with) {
        QList<QByteArray> changed = elements;
        EXPECT_TRUE(changed[2].contains(what));
        changed[2].replace(what, with);
        return QVariant(SavedWorkspaceListCoding::joinElements(changed));
    };
    const QStringList allButTheThird{u"W1"_s, u"W2"_s, u"W4"_s, u"W5"_s};
    const QVariant lostComma = withThird(R"(","name")", R"(" "name")");
    // The literal is split because a hex escape takes every hex digit after it: "\xff3" would be
    // one escape and not the byte 0xFF followed by 3. That byte occurs in no valid UTF-8.
    const QVariant byteInName = withThird(R"("name":"W3")", QByteArray("\"name\":\"W\xff") + "3\"");
    // An unpaired quote swaps the inside and outside of strings for the rest of the text; W4 and
    // W5 behind it must be read nonetheless.
    const QVariant lostQuote = withThird(R"("name":"W3")", R"("name":"W3)");
    const QVariant lostValue = withThird(R"("sortsAscending":true)", R"("sortsAscending":tr)");
    // Two whole elements and the first half of the third. W4 and W5 are not in this text, so only
    // W1 and W2 can be expected.
    QByteArray cut = SavedWorkspaceListCoding::joinElements(
        {elements[0], elements[1], elements[2].first(elements[2].size() / 2)});
    cut.chop(1); // the closing "]"
    const QVariant cutShort(cut);
    // Every element is whole here and just the separator after the third is missing, so all five
    // are read. The list as a whole still fails to parse, which is why it is kept aside.
    const QVariant commaBetween('[' + elements[0] + ',' + elements[1] + ',' + elements[2] + elements[3] +
                                ',' + elements[4] + ']');
    const std::vector<Case> cases = {
        {"one bad entry among good ones",
         mixed,
         {u"Good"_s},
         QVariant(QJsonDocument(QJsonArray{badJson, 42}).toJson(QJsonDocument::Compact))},
        {"not JSON", QVariant(QByteArray("[{")), {}, QVariant(QByteArray("[{"))},
        {"an object, not a list", QVariant(QByteArray("{}")), {}, QVariant(QByteArray("{}"))},
        {"a string, not data", QVariant(u"text"_s), {}, QVariant(u"text"_s)},
        // A text that no longer parses keeps every whole workspace; the text itself is kept aside.
        {"a comma lost inside the third", lostComma, allButTheThird, lostComma},
        {"a byte that is no UTF-8 in the third's name", byteInName, allButTheThird, byteInName},
        {"a quote lost in the third", lostQuote, allButTheThird, lostQuote},
        {"a value cut short in the third", lostValue, allButTheThird, lostValue},
        {"the text cut short in the third", cutShort, {u"W1"_s, u"W2"_s}, cutShort},
        {"a comma lost between the third and the fourth",
         commaBetween,
         {u"W1"_s, u"W2"_s, u"W3"_s, u"W4"_s, u"W5"_s},
         commaBetween},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WorkspaceHarness harness;
        harness.sessionDefaults.set(listKey, test.stored);
        // A copy kept aside by an earlier failure is never replaced.
        harness.sessionDefaults.set(listKey + u".unreadable"_s, QByteArray("earlier"));
        BrowserWorkspaceModel& ws = harness.make();
        QStringList expected = test.names;
        // A launch adds this workspace behind those it could read, also when there were none, and
        // the store must then hold the same list, readable again.
        expected.append(u"デフォルト"_s);
        EXPECT_EQ(namesOf(ws.session().savedWorkspaces()), expected);
        EXPECT_EQ(storedNames(harness.sessionDefaults), expected);
        EXPECT_EQ(harness.sessionDefaults.object(listKey + u".unreadable"_s),
                  QVariant(QByteArray("earlier")));
        // The plain key is taken by "earlier", so the value goes to the next free number, 2.
        EXPECT_EQ(harness.sessionDefaults.object(listKey + u".unreadable.2"_s), test.keptAside);
        EXPECT_EQ(ws.browserTabs().selectedTab()->browser().errorMessage(),
                  BrowserSession::savedWorkspacesUnreadableMessage());

        // Said once: the next launch reads a clean list.
        harness.workspace.reset();
        // The first model is gone, so this launch starts from what is in the store: the rewritten
        // list, which gives no message and no third copy.
        BrowserWorkspaceModel& again = harness.make();
        EXPECT_EQ(again.browserTabs().selectedTab()->browser().errorMessage(), std::nullopt);
        EXPECT_FALSE(harness.sessionDefaults.contains(listKey + u".unreadable.3"_s));
    }
}
