/*
 * Runs a browser workspace model against stores, listings, searches and a clock that the tests
 * control, and checks what it restores, saves and announces. The construction tests put records
 * into the defaults before harness.make(), because the model reads them while it is built, and
 * then compare the live tabs with what is stored. The fixture tests start from a running model and
 * change its tabs, folder settings or saved workspaces. Delayed effects are driven by hand: posted
 * events with flushTurns() or sendPostedEvents(), listings with completeListings(), timers with
 * scheduler.advance(). Workspace switches and tab transfers report their outcome later, so
 * settleBackgroundWork() has to run before their results are checked.
 */
#include "WorkspaceTestSupport.h"

#include "browser/SavedWorkspaceStore.h"
#include "files/VirtualLocation.h"
#include "files/WorkspaceActivityStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Stable tab identifiers for stored records.
QString text(int n) {
    // Upper case without braces is also the form in which the model stores the active workspace
    // id, so stored and generated ids can be compared as text.
    return uuid(n).toString(QUuid::WithoutBraces).toUpper();
}

// Holds an id and a path and nothing else; view mode, sorting and pinning are left out so that the
// restored tab has to fall back to defaults.
QJsonObject savedTab(int n, const QString& path) {
    return {{u"id"_s, text(n)}, {u"path"_s, path}};
}

// The extra fields are copied first, so version, tabs and selectedTabID win over equal keys in
// them. The selected number goes through text() and need not belong to one of the tabs, which the
// case with tab 9 relies on.
QByteArray session(qint64 version, const QJsonArray& tabs, int selected, const QJsonObject& extra = {}) {
    QJsonObject record = extra;
    record.insert(u"version"_s, version);
    record.insert(u"tabs"_s, tabs);
    record.insert(u"selectedTabID"_s, text(selected));
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// Gives the panes without saying which tabs they hold; those lists are separate keys of the
// session record. The axis and fraction are fixed, and the pane test looks for the vertical axis
// again after restoring.
QJsonObject layout(const QStringList& visible, const QString& active) {
    return {{u"visiblePanes"_s, QJsonArray::fromStringList(visible)},
            {u"activePaneID"_s, active},
            {u"splitAxis"_s, u"vertical"_s},
            {u"splitFraction"_s, 0.3}};
}

// Keeps the order of the list, so comparing two results checks the tab order as well as the
// membership.
QList<QUuid> idsOf(const QList<std::shared_ptr<BrowserTab>>& tabs) {
    QList<QUuid> ids;
    for (const auto& tab : tabs)
        ids.append(tab->id());
    return ids;
}

QStringList foldersOf(const QList<std::shared_ptr<BrowserTab>>& tabs) {
    QStringList folders;
    for (const auto& tab : tabs)
        folders.append(tab->browser().currentURL());
    return folders;
}

// With empty defaults the start-up has to produce both a tab and a workspace, and store them
// without any user action.
TEST(WorkspaceConstruction, NothingStoredOpensOneTabAndMakesTheDefaultWorkspace) {
    WorkspaceHarness harness;
    // Both settings are made before make(), since the first tab takes them up at construction. The
    // sort option comes from the general preferences and the direction from the folder, which
    // shows that each value falls back on its own: a folder that remembers a direction need not
    // remember an option.
    harness.preferences.setFileSortOption(FileSortOption::kind);
    harness.folderSettings.setSortsAscending(false, u"/home/user"_s);
    BrowserWorkspaceModel& ws = harness.make();

    ASSERT_EQ(ws.browserTabs().tabs().size(), 1);
    const auto tab = ws.browserTabs().tabs().first();
    EXPECT_EQ(tab->browser().currentURL(), u"/home/user"_s);
    EXPECT_EQ(tab->viewMode(), BrowserViewMode::list);
    EXPECT_EQ(tab->sortOption(), FileSortOption::kind);
    EXPECT_FALSE(tab->sortsAscending()); // the folder's remembered direction
    EXPECT_EQ(ws.browserTabs().paneLayout(), BrowserPaneLayout::single());
    EXPECT_EQ(ws.browserTabs().paneTabIDs(), (BrowserPaneTabIDs{{primary, {tab->id()}}}));
    // One listing has been requested and none completed yet, so the tab exists with its folder
    // before any contents arrive.
    EXPECT_EQ(harness.listing->calls.size(), 1u); // listing asynchronously

    ASSERT_EQ(ws.session().savedWorkspaces().size(), 1);
    EXPECT_EQ(ws.session().savedWorkspaces().first().name, u"デフォルト"_s);
    EXPECT_EQ(ws.session().activeWorkspaceID(), ws.session().savedWorkspaces().first().id);
    // Reads the list back from the defaults instead of asking the model, so the check fails if the
    // workspace was made in memory but not written.
    const auto storedList = BrowserSession::loadSavedWorkspaces(
        harness.sessionDefaults, SavedWorkspaceStore::workspacesKey(sessionKey));
    ASSERT_EQ(storedList.size(), 1);
    EXPECT_EQ(storedList.first().tabs.first().path, u"/home/user"_s);
    EXPECT_EQ(harness.sessionDefaults.object(SavedWorkspaceStore::activeWorkspaceIDKey(sessionKey)),
              QVariant(ws.session().activeWorkspaceID()->toString(QUuid::WithoutBraces).toUpper()));
    const auto stored = BrowserSession::restoreState(harness.sessionDefaults, sessionKey);
    ASSERT_TRUE(stored);
    // Version 5 is the one written; older records, such as the version 2 case of the next test,
    // are restored and then rewritten as 5.
    EXPECT_EQ(stored->version, 5);
    EXPECT_EQ(stored->tabs.first().id, tab->id());
}

// Every stored-session case of the start-up: what is restored, and whether the run writes the session.
TEST(WorkspaceConstruction, StoredSessionsRestoreAsTheyMay) {
    const QString home = u"/home/user"_s;
    const QJsonArray twoTabs = {savedTab(1, u"/a"_s), savedTab(2, u"/b"_s)};
    // One row of the table. An empty folder list means that nothing was restored, and the selected
    // id is then not looked at. When writesSession is false, the stored bytes must come through
    // the run unchanged.
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        bool persistence = true;
        bool restoration = true;
        QStringList folders;         // of the tabs, in order; empty: one fresh tab at home
        std::optional<int> selected; // stored id of the selected tab
        bool writesSession = true;
    };
    // Versions outside the readable range (6, 0 and -3) give a fresh tab and also stop saving, so
    // the record they came from is not overwritten. Damaged data of no usable version, by
    // contrast, is replaced. Of two tabs with id 1 the first wins, so /a stays and /c is dropped.
    // A selected id of no tab falls back to the first tab. Pane arrays alternate name and value,
    // so an array holding just "primary" makes the whole session unusable, not merely its panes.
    const std::vector<Case> cases = {
        {"version 6", session(6, twoTabs, 2), true, true, {}, {}, false},
        {"version 0", session(0, twoTabs, 2), true, true, {}, {}, false},
        {"negative version", session(-3, twoTabs, 2), true, true, {}, {}, false},
        {"not JSON", QByteArray("{nope"), true, true, {}, {}, true},
        {"JSON without tabs", QByteArray(R"({"version":5,"selectedTabID":"x"})"), true, true, {}, {}, true},
        {"restoring not allowed", session(5, twoTabs, 2), true, false, {}, {}, true},
        {"saving off", session(5, twoTabs, 2), false, true, {}, {}, false},
        {"version 5", session(5, twoTabs, 2), true, true, {u"/a"_s, u"/b"_s}, 2, true},
        {"version 2 without panes", session(2, twoTabs, 1), true, true, {u"/a"_s, u"/b"_s}, 1, true},
        {"repeated id",
         session(5, {savedTab(1, u"/a"_s), savedTab(2, u"/b"_s), savedTab(1, u"/c"_s)}, 1),
         true,
         true,
         {u"/a"_s, u"/b"_s},
         1,
         true},
        {"selected id of no tab", session(5, twoTabs, 9), true, true, {u"/a"_s, u"/b"_s}, 1, true},
        {"empty tab list", session(5, {}, 1), true, true, {}, {}, true},
        {"applications",
         session(5, {savedTab(1, VirtualLocation::applicationsURL())}, 1),
         true,
         true,
         {VirtualLocation::applicationsURL()},
         1,
         true},
        {"relative path", session(5, {savedTab(1, u"a/b"_s)}, 1), true, true, {home}, 1, true},
        {"deleted folder", session(5, {savedTab(1, u"/gone"_s)}, 1), true, true, {home}, 1, true},
        {"odd pane array",
         session(5, twoTabs, 1,
                 {{u"paneLayout"_s, layout({u"primary"_s}, u"primary"_s)},
                  {u"paneTabIDs"_s, QJsonArray{u"primary"_s}}}),
         true,
         true,
         {},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceHarness harness;
        // The folders the harness treats as present. "/gone" is left out on purpose, so the tab
        // stored there has to open at home.
        harness.existing = {u"/a"_s, u"/b"_s, u"/c"_s, home};
        harness.configuration.sessionPersistenceEnabled = c.persistence;
        harness.configuration.sessionRestorationEnabled = c.restoration;
        if (c.stored)
            harness.sessionDefaults.set(sessionKey, *c.stored);
        BrowserWorkspaceModel& ws = harness.make();
        if (c.folders.isEmpty()) {
            ASSERT_EQ(ws.browserTabs().tabs().size(), 1);
            EXPECT_EQ(ws.browserTabs().tabs().first()->browser().currentURL(), home);
            // The folder alone would not tell a fresh tab from a restored one that fell back to
            // home, as in the relative path case. A new id shows that the stored tabs were not
            // used.
            EXPECT_FALSE(ws.browserTabs().tabs().first()->id() == uuid(1) ||
                         ws.browserTabs().tabs().first()->id() == uuid(2));
        } else {
            EXPECT_EQ(foldersOf(ws.browserTabs().tabs()), c.folders);
            EXPECT_EQ(ws.browserTabs().selectedTabID(), uuid(*c.selected));
            // None of the cases restores a second pane, so the primary pane must list the tabs in
            // their order.
            EXPECT_EQ(ws.browserTabs().paneTabIDs().at(primary), idsOf(ws.browserTabs().tabs()));
        }
        // Adding a tab is the change that makes a session worth saving. The record is read right
        // after it without running posted events, so the save has to happen within the call; the
        // tab count compared below includes the new tab.
        ws.browserTabs().addTab(std::nullopt, BrowserViewMode::list, true);
        const auto after = harness.sessionDefaults.data(sessionKey);
        if (c.writesSession) {
            ASSERT_TRUE(after);
            const auto written = BrowserSessionState::decode(*after);
            ASSERT_TRUE(written);
            EXPECT_EQ(written->version, 5);
            EXPECT_EQ(written->tabs.size(), ws.browserTabs().tabs().size());
        } else {
            // Compares the optional values as a whole: the record must still be there and be the
            // same byte for byte.
            EXPECT_EQ(after, c.stored);
        }
        // Saving also counts as off when the configuration allows it but the stored version could
        // not be read.
        EXPECT_EQ(ws.session().persistenceEnabled(), c.writesSession);
    }
}

// Two tabs that both open at home but differ in what is saved for them: an absolute path that does
// not exist now is kept, a relative one is not.
TEST(WorkspaceConstruction, AMissingFolderOpensTheInitialFolderAndKeepsItsReference) {
    WorkspaceHarness harness;
    harness.existing = {u"/home/user"_s};
    harness.sessionDefaults.set(sessionKey,
                                session(5, {savedTab(1, u"/gone/./x"_s), savedTab(2, u"a/b"_s)}, 1));
    BrowserWorkspaceModel& ws = harness.make();
    // Takes the state straight from the session, so nothing depends on whether a save has already
    // run.
    const BrowserSessionState written = ws.session().sessionState();
    ASSERT_EQ(written.tabs.size(), 2);
    EXPECT_EQ(written.tabs.at(0).reference.path, u"/gone/x"_s);    // still saved, standardized
    EXPECT_EQ(written.tabs.at(1).reference.path, u"/home/user"_s); // a relative path is lost
    // Absent view settings: list, the settings' sort, unpinned, empty criteria.
    EXPECT_EQ(written.tabs.at(0).viewMode, BrowserViewMode::list);
    EXPECT_EQ(written.tabs.at(0).isPinned, false);
    EXPECT_EQ(written.tabs.at(0).detailedSearchCriteria, DetailedSearchCriteria{});

    // Until the user navigates in the tab.
    harness.completeListings();
    // A navigation by the user replaces the kept reference: once its listing has completed, the
    // tab is saved with /home and /gone/x is given up.
    ws.browserTabs().tabs().first()->browser().navigate(u"/home"_s);
    harness.completeListings();
    EXPECT_EQ(ws.session().sessionState().tabs.at(0).reference.path, u"/home"_s);
}

TEST(WorkspaceConstruction, StoredPanesAreCutDownToTheRestoredTabsAndRepaired) {
    WorkspaceHarness harness;
    harness.existing = {u"/a"_s, u"/b"_s, u"/c"_s};
    const QJsonArray tabs = {savedTab(1, u"/a"_s), savedTab(2, u"/b"_s), savedTab(3, u"/c"_s),
                             savedTab(4, u"/missing"_s)};
    // The pane records deliberately disagree with the tab list: ids 8 and 9 name no tab, primary
    // selects 9, and tab 4 is in no pane.
    const QJsonObject panes = {
        {u"paneLayout"_s, layout({u"primary"_s, u"secondary"_s}, u"secondary"_s)},
        {u"paneTabIDs"_s, QJsonArray{u"primary"_s, QJsonArray{text(1), text(9)}, u"secondary"_s,
                                     QJsonArray{text(2), text(3), text(8)}}},
        {u"paneSelectedTabIDs"_s, QJsonArray{u"primary"_s, text(9), u"secondary"_s, text(3)}}};
    harness.sessionDefaults.set(sessionKey, session(5, tabs, 1, panes));
    BrowserWorkspaceModel& ws = harness.make();
    EXPECT_EQ(ws.browserTabs().tabs().size(), 4); // the missing folder's tab opens at home
    // Traced: primary loses 9 and keeps 1, then tab 4, which no pane claimed, is added at its end.
    // Secondary only loses 8. Without the repair tab 4 would be open but in no pane.
    EXPECT_EQ(ws.browserTabs().paneTabIDs().at(primary), (QList<QUuid>{uuid(1), uuid(4)}));
    EXPECT_EQ(ws.browserTabs().paneTabIDs().at(secondary), (QList<QUuid>{uuid(2), uuid(3)}));
    // The stored selection was 9, which is gone, so the pane falls back to a tab it does hold.
    EXPECT_EQ(ws.browserTabs().paneSelectedTabIDs().at(primary), uuid(1));
    EXPECT_EQ(ws.browserTabs().selectedTabID(),
              uuid(3)); // the active pane's selection wins over "selectedTabID"
    EXPECT_EQ(ws.browserTabs().paneLayout().splitAxis, BrowserSplitAxis::vertical);

    // A layout without pane lists restores as if it had neither.
    WorkspaceHarness other;
    other.existing = harness.existing;
    other.sessionDefaults.set(
        sessionKey,
        session(5, tabs, 2, {{u"paneLayout"_s, layout({u"primary"_s, u"secondary"_s}, u"secondary"_s)}}));
    BrowserWorkspaceModel& single = other.make();
    EXPECT_EQ(single.browserTabs().paneLayout(), BrowserPaneLayout::single());
    // With the panes discarded there is no active pane's selection to prefer, so selectedTabID
    // decides, here 2.
    EXPECT_EQ(single.browserTabs().selectedTabID(), uuid(2));
}

// Whatever the stored active id says, the start-up must end with an id that names a workspace in
// the list. A usable id is taken over; otherwise a new workspace is made and becomes active.
TEST(WorkspaceConstruction, AnActiveWorkspaceIsAlwaysSettled) {
    struct Case {
        const char* name;
        QVariant storedActive;
        QString expectedName; // of the active workspace
        qsizetype count;
    };
    // A complete record whose tab, pane list and selections all refer to the same id, so the list
    // decodes and the stored active id is the only thing that differs between the cases.
    SavedWorkspace existing;
    existing.id = uuid(50);
    existing.name = u"デフォルト"_s;
    existing.createdAt = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
    existing.tabs = {{uuid(51), u"/a"_s}};
    existing.selectedTabID = uuid(51);
    existing.paneTabIDs = {{primary, {uuid(51)}}};
    existing.paneSelectedTabIDs = {{primary, uuid(51)}};
    // A new workspace cannot take a name already in the list, so it becomes "デフォルト 2" and the
    // count rises from 1 to 2. The existing workspace is not adopted just because it has the
    // default name.
    const std::vector<Case> cases = {
        {"stored and known", QVariant(text(50)), u"デフォルト"_s, 1},
        {"not a UUID", QVariant(u"abc"_s), u"デフォルト 2"_s, 2},
        {"names no workspace", QVariant(text(77)), u"デフォルト 2"_s, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceHarness harness;
        harness.sessionDefaults.set(SavedWorkspaceStore::workspacesKey(sessionKey),
                                    *SavedWorkspaceListCoding::encode({existing}));
        harness.sessionDefaults.set(SavedWorkspaceStore::activeWorkspaceIDKey(sessionKey), c.storedActive);
        BrowserWorkspaceModel& ws = harness.make();
        ASSERT_EQ(ws.session().savedWorkspaces().size(), c.count);
        ASSERT_TRUE(ws.session().activeWorkspaceID());
        // The iterators come from several savedWorkspaces() calls, so comparing them holds only as
        // long as these calls give access to one and the same list.
        const auto active =
            std::find_if(ws.session().savedWorkspaces().begin(), ws.session().savedWorkspaces().end(),
                         [&](const SavedWorkspace& w) { return w.id == *ws.session().activeWorkspaceID(); });
        ASSERT_NE(active, ws.session().savedWorkspaces().end());
        EXPECT_EQ(active->name, c.expectedName);
        // A workspace made now holds the live tabs; a stored one keeps its own until the user changes them.
        EXPECT_EQ(active->tabs.first().id, c.count == 1 ? uuid(51) : ws.browserTabs().tabs().first()->id());
    }
}

// A list that cannot be decoded must not be lost when the start-up writes a new one over its key.
TEST(WorkspaceConstruction, AnUnreadableWorkspaceListIsKeptAside) {
    WorkspaceHarness harness;
    // Well-formed JSON whose workspace has just an id and a name, so it is the decoding of the
    // record that fails, not the parsing.
    const QByteArray broken = R"([{"id":"00000000-0000-0000-0000-000000000001","name":"x"}])";
    harness.sessionDefaults.set(SavedWorkspaceStore::workspacesKey(sessionKey), broken);
    BrowserWorkspaceModel& ws = harness.make();
    EXPECT_EQ(ws.session().savedWorkspaces().size(), 1);
    // The original bytes are copied under the same key with ".unreadable" added, unchanged.
    EXPECT_EQ(harness.sessionDefaults.data(SavedWorkspaceStore::workspacesKey(sessionKey) + u".unreadable"_s),
              broken);
}

TEST(WorkspaceConstruction, TheStandardDefaultsShareTheProcessWideFolderStore) {
    InMemoryDefaultsStore standard;
    // Replaces the standard store for the whole process, so it has to be taken back at the end of
    // the test; otherwise later code would be left with a pointer to a local object that no longer
    // exists.
    DefaultsStore::setStandardForTesting(&standard);
    {
        // The inner block destroys both models before the standard store is taken back, so they do
        // not outlive the store they were built on.
        BrowserWorkspaceConfiguration configuration;
        configuration.initialURL = u"/home/user"_s;
        configuration.defaults = &standard;
        configuration.browserLoadImmediately = false;
        configuration.sessionFileReferenceResolver = std::make_shared<PathResolver>();
        BrowserWorkspaceModel same(configuration);
        // Compares addresses, because the point is that the same object is used and not an equal
        // copy.
        EXPECT_EQ(&same.directoryViewPreferences(), &DirectoryViewPreferencesStore::shared());

        // Declared before the model that uses it and therefore destroyed after it. The
        // configuration is reused with only its defaults pointer changed, so the different folder
        // store can only come from that.
        InMemoryDefaultsStore suite;
        configuration.defaults = &suite;
        BrowserWorkspaceModel other(configuration);
        EXPECT_NE(&other.directoryViewPreferences(), &DirectoryViewPreferencesStore::shared());
        // The settings come from the standard defaults even with another database.
        other.preferences().setShowsHiddenFiles(true);
        // Preferences and session part ways here: the setting lands in the standard store and not
        // in the suite, while the session key lands in the suite.
        EXPECT_TRUE(standard.contains(AppPreferences::Keys::showsHiddenFiles()));
        EXPECT_FALSE(suite.contains(AppPreferences::Keys::showsHiddenFiles()));
        EXPECT_TRUE(suite.contains(sessionKey));
    }
    DefaultsStore::setStandardForTesting(nullptr);
}

// The refresh handler depends on the same switch as the first listing: a workspace that does not
// load its browsers must not tick either.
TEST(WorkspaceConstruction, TheColourTimerTicksEveryThreeSecondsOnlyWhenBrowsersLoad) {
    for (const bool loads : {false, true}) {
        WorkspaceHarness harness;
        harness.configuration.browserLoadImmediately = loads;
        BrowserWorkspaceModel& ws = harness.make();
        int ticks = 0;
        // The handler may be set after construction because the clock moves only when the test
        // advances it, so no tick can have been missed.
        ws.setOneDriveColorRefreshHandler([&ticks] { ++ticks; });
        EXPECT_EQ(harness.listing->calls.size(), loads ? 1u : 0u);
        // The steps add up to 2999, 3000 and 6000 ms. Nothing happens just short of the interval,
        // the single millisecond brings the first tick and the last step the second.
        harness.scheduler.advance(2999ms);
        EXPECT_EQ(ticks, 0);
        harness.scheduler.advance(1ms);
        harness.scheduler.advance(3000ms);
        EXPECT_EQ(ticks, loads ? 2 : 0);
        // The timer must end with the workspace. Another full interval would otherwise raise the
        // count to 3, or call into a destroyed model.
        harness.workspace.reset();
        harness.scheduler.advance(3000ms);
        EXPECT_EQ(ticks, loads ? 2 : 0);
    }
}

// Gives each test a running workspace with one tab at home. GoogleTest builds a new fixture object
// for every test, so stored values do not carry over from one to the next.
class WorkspaceSessionTest : public ::testing::Test {
protected:
    WorkspaceSessionTest() {
        // Set before make(), because the folders of the tabs are looked up while the model is
        // built.
        harness.existing = {u"/home/user"_s, u"/a"_s, u"/b"_s, u"/c"_s};
        harness.make();
    }
    // Looks the model up on each call, so it stays correct after a test rebuilds the workspace.
    // Between harness.workspace.reset() and the next make() it must not be called, since there is
    // no object to refer to.
    BrowserWorkspaceModel& ws() { return *harness.workspace; }
    // Counts writes to the session defaults under any key, workspace list included. Tests
    // therefore compare with an earlier count instead of expecting an exact number per save.
    int writes() const { return harness.sessionDefaults.writeCount(); }
    // Navigates a tab and lets the listing commit.
    void go(const std::shared_ptr<BrowserTab>& tab, const QString& folder) {
        // Completes listings still open from earlier steps, so that the second call deals with the
        // one started by this navigation.
        harness.completeListings();
        tab->browser().navigate(folder);
        harness.completeListings();
    }

    WorkspaceHarness harness;
};

TEST_F(WorkspaceSessionTest, SavedAtMostOncePerTurnAndNeverAtQuit) {
    const auto tab = ws().browserTabs().selectedTab();
    // Lets saves left over from construction run before counting, so they are not mistaken for
    // results of the edits below.
    flushTurns();
    const int before = writes();
    // The last round, i = 99, leaves the tab sorted by kind, ascending and showing icons. That
    // differs from the list view it started with, so there is a real change to save.
    for (int i = 0; i < 100; ++i) {
        tab->setSortOption(i % 2 ? FileSortOption::kind : FileSortOption::name);
        tab->setSortsAscending(i % 3 == 0);
        tab->setViewMode(i % 2 ? BrowserViewMode::icons : BrowserViewMode::list);
    }
    // 300 setter calls have written nothing so far; the save waits for the event loop.
    EXPECT_EQ(writes(), before);
    // Delivers the posted save. It may write more than one key, which is why the next check asks
    // for more writes and not for exactly one; the flush after it shows that no second save
    // follows.
    QCoreApplication::sendPostedEvents();
    const int afterOneSave = writes();
    EXPECT_GT(afterOneSave, before);
    flushTurns();
    EXPECT_EQ(writes(), afterOneSave);

    tab->setSortOption(FileSortOption::fileSize);
    // Destroying the workspace before events run must drop the posted save. A write here would
    // mean that it still fired or that the destructor saved.
    harness.workspace.reset(); // the pending save ends with the workspace
    flushTurns();
    EXPECT_EQ(writes(), afterOneSave);
}

TEST_F(WorkspaceSessionTest, TheResetSwitchesSavingOffForTheProcess) {
    ws().session().switchOffPersistence();
    // Counted after the switch. The two edits that follow cover both ways of saving: adding a tab
    // normally writes at once, a view mode change with the next turn.
    const int before = writes();
    ws().browserTabs().addTab(u"/a"_s, BrowserViewMode::list, true);
    ws().browserTabs().selectedTab()->setViewMode(BrowserViewMode::icons);
    flushTurns();
    EXPECT_EQ(writes(), before); // neither the session nor the active workspace
}

// Arriving at a folder changes the tab's settings just as a user would, but must not be recorded
// as the user's choice for that folder.
TEST_F(WorkspaceSessionTest, FolderChangesApplyTheFoldersSettingsWithoutWritingThemBack) {
    harness.preferences.setFileSortOption(FileSortOption::modificationDate);
    harness.folderSettings.setViewMode(BrowserViewMode::icons, u"/b"_s);
    harness.folderSettings.setSortOption(FileSortOption::fileSize, u"/b"_s);
    harness.folderSettings.setSortsAscending(false, u"/b"_s);
    const auto tab = ws().browserTabs().selectedTab();
    harness.completeListings();
    // View mode and zoom are remembered for /home/user, where the last step finds them again.
    // Search text and selection belong to the visit and are gone after the first navigation.
    tab->setViewMode(BrowserViewMode::icons);
    tab->setIconZoomScale(2.0);
    tab->setSearchText(u"x"_s);
    tab->setSelectedURLs({u"/home/user/f"_s});
    flushTurns();
    // Taken after the flush, so the entries for /b and /home/user are already counted. The two
    // navigations below must not raise the number.
    const qsizetype entries = harness.folderSettings.count();

    go(tab, u"/a"_s);
    // /a has no settings of its own, so the tab drops icons and zoom 2.0 for list and 1.0, and
    // takes the sort option from the preferences instead of keeping the previous folder's.
    EXPECT_EQ(tab->viewMode(), BrowserViewMode::list);
    EXPECT_EQ(tab->iconZoomScale(), 1.0);
    EXPECT_EQ(tab->sortOption(), FileSortOption::modificationDate);
    EXPECT_TRUE(tab->searchText().isEmpty());
    EXPECT_TRUE(tab->selectedURLs().isEmpty());
    // Applying defaults leaves no entry for /a. An entry would freeze today's defaults there and
    // hide later changes of the preferences from that folder.
    EXPECT_FALSE(harness.folderSettings.settings(u"/a"_s));
    EXPECT_EQ(ws().activityStore().locationHistory().first(), QUrl(u"file:///a"_s));
    EXPECT_EQ(ws().session().sessionState().tabs.first().reference.path, u"/a"_s);

    go(tab, u"/b"_s);
    EXPECT_EQ(tab->viewMode(), BrowserViewMode::icons);
    EXPECT_EQ(tab->sortOption(), FileSortOption::fileSize);
    EXPECT_FALSE(tab->sortsAscending());
    EXPECT_EQ(harness.folderSettings.count(), entries);

    // Going back remembers what the user chose there.
    go(tab, u"/home/user"_s);
    EXPECT_EQ(tab->viewMode(), BrowserViewMode::icons);
    EXPECT_EQ(tab->iconZoomScale(), 2.0);
}

// Each user change goes to the record of the folder shown; whether the session is written too
// depends on whether the value is part of it.
TEST_F(WorkspaceSessionTest, UserChangesAreRememberedPerFolder) {
    const auto tab = ws().browserTabs().selectedTab();
    flushTurns();
    int before = writes();
    tab->setViewMode(BrowserViewMode::icons);
    flushTurns();
    EXPECT_EQ(harness.folderSettings.settings(u"/home/user"_s)->viewMode, BrowserViewMode::icons);
    EXPECT_GT(writes(), before);

    before = writes();
    tab->setIconZoomScale(1.5);
    flushTurns();
    EXPECT_EQ(harness.folderSettings.settings(u"/home/user"_s)->iconZoomScale, 1.5);
    EXPECT_EQ(writes(), before); // zoom is not part of the session

    tab->setSortOption(FileSortOption::kind);
    tab->setSortsAscending(false);
    QCoreApplication::sendPostedEvents();
    const auto stored = harness.folderSettings.settings(u"/home/user"_s);
    EXPECT_EQ(stored->sortOption, FileSortOption::kind);
    EXPECT_EQ(stored->sortsAscending, false);

    before = writes();
    // The inner call runs first and hands its new id to setTabPinned(). The count is compared
    // without a flush, since changes to the set of tabs are saved immediately.
    ws().browserTabs().setTabPinned(ws().browserTabs().addTab(u"/a"_s, BrowserViewMode::list, true), true);
    EXPECT_GT(writes(), before);

    // The reset of zooms: the folders shown keep 1.0, others none.
    harness.folderSettings.setIconZoomScale(3.0, u"/elsewhere"_s);
    ws().resetAllIconZoomScales();
    EXPECT_EQ(harness.folderSettings.settings(u"/home/user"_s)->iconZoomScale, 1.0);
    EXPECT_FALSE(harness.folderSettings.settings(u"/elsewhere"_s)->iconZoomScale);
}

TEST_F(WorkspaceSessionTest, SelectionsOfOtherTabsDoNotReachTheWindowOrQuickLook) {
    // The last argument is false, so the new tab stays in the background and the original one
    // remains selected.
    const QUuid other = ws().browserTabs().addTab(u"/a"_s, BrowserViewMode::list, false);
    // Runs the announcements caused by adding the tab before the spy is attached; they would
    // otherwise be counted below.
    flushTurns();
    QSignalSpy changed(&ws(), &BrowserWorkspaceModel::changed);
    const qsizetype previews = harness.quickLook.size();
    ws().browserTabs().tab(other)->setSelectedURLs({u"/a/x"_s});
    EXPECT_EQ(harness.quickLook.size(), previews);
    for (int i = 0; i < 10; ++i)
        ws().browserTabs().selectedTab()->setSelectedURLs({u"/home/user/%1"_s.arg(i)});
    // The preview follows the selected tab directly, once per selection, without waiting for the
    // event loop. The window's changed signal is gathered instead: ten selections give one
    // emission when the posted events run.
    EXPECT_EQ(harness.quickLook.size(), previews + 10);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(WorkspaceSessionTest, SearchEditsRerunTheSearch) {
    const auto tab = ws().browserTabs().selectedTab();
    harness.completeListings();
    tab->setSelectedURLs({u"/home/user/f"_s});
    // A different scope gives a different set of results, so the old selection is dropped; editing
    // the text further down keeps it.
    tab->setSearchScope(BrowserSearchScope::subfolders);
    flushTurns();
    EXPECT_TRUE(tab->selectedURLs().isEmpty()); // a new scope clears the selection
    tab->setSelectedURLs({u"/home/user/f"_s});
    tab->setSearchText(u"report"_s);
    flushTurns();
    // The debounce runs on the test clock, so it is stepped over here. The search itself is waited
    // for, as its count may rise only later. Scope and text changes together lead to one search.
    harness.scheduler.advance(BrowserTab::searchDebounce);
    EXPECT_TRUE(waitUntil([&] { return harness.search->count == 1; }));
    EXPECT_EQ(tab->selectedURLs().size(), 1); // typing keeps it

    DetailedSearchCriteria criteria;
    criteria.kind = DetailedSearchKind::image;
    tab->setDetailedSearchCriteria(criteria);
    // Checked without a flush: new criteria clear the selection within the call.
    EXPECT_TRUE(tab->selectedURLs().isEmpty());
    harness.scheduler.advance(BrowserTab::searchDebounce);
    EXPECT_TRUE(waitUntil([&] { return harness.search->count == 2; }));
    // Lets the searches finish before the fixture is destroyed.
    settleBackgroundWork();
}

TEST_F(WorkspaceSessionTest, SettingsReachEveryTab) {
    const QUuid second = ws().browserTabs().addTab(u"/a"_s, BrowserViewMode::list, false);
    harness.completeListings();
    // Makes the second tab show hidden files already, so that the preference below changes nothing
    // for it. The listing count is taken afterwards, because this call may list the folder again
    // itself.
    ws().browserTabs().tab(second)->browser().setShowsHiddenFiles(true);
    const std::size_t listings = harness.listing->calls.size();
    harness.preferences.setShowsHiddenFiles(true);
    EXPECT_EQ(harness.listing->calls.size(), listings + 1); // only the tab that hid them reloads
    EXPECT_TRUE(harness.listing->calls.back()->includingHiddenFiles);
    // Setting the value it already has must not reload anything.
    harness.preferences.setShowsHiddenFiles(true);
    EXPECT_EQ(harness.listing->calls.size(), listings + 1);
    harness.completeListings();

    ListViewColumnConfiguration own{{FileListColumn::name, FileListColumn::fileSize}, {}};
    // Stored for the folder and also set on the tab, because writing to the folder store directly
    // is not what changes the live tab in this test.
    harness.folderSettings.setListColumnConfiguration(own, u"/a"_s);
    ws().browserTabs().tab(second)->setListColumnConfiguration(own);
    // The name column is not in the list given here but is shown all the same, in front: {kind}
    // becomes {name, kind}. The tab at /a has its folder's own columns and is not touched.
    harness.preferences.setVisibleColumns({FileListColumn::kind});
    EXPECT_EQ(ws().browserTabs().selectedTab()->listColumnConfiguration().visibleColumns,
              (QList<FileListColumn>{FileListColumn::name, FileListColumn::kind}));
    EXPECT_EQ(ws().browserTabs().tab(second)->listColumnConfiguration(), own);

    // Turns the tab's columns into the default. The entry for /a is then removed, as it would only
    // repeat the default and keep the folder from following later changes.
    ws().listColumns().makeDefault(second);
    EXPECT_FALSE(harness.folderSettings.settings(u"/a"_s));
    for (const auto& tab : ws().browserTabs().tabs())
        EXPECT_EQ(tab->listColumnConfiguration(), own);
}

// A folder's own columns reach only the tabs showing that folder, and forgetting them gives those tabs,
// and no others, the default back.
TEST_F(WorkspaceSessionTest, AFoldersOwnListColumnsStayWithThatFolder) {
    const QUuid atA = ws().browserTabs().addTab(u"/a"_s, BrowserViewMode::list, false);
    // The trailing slash must not make this another folder: resetting /a further down has to reach
    // this tab too.
    const QUuid alsoAtA = ws().browserTabs().addTab(u"/a/"_s, BrowserViewMode::list, false);
    const QUuid atB = ws().browserTabs().addTab(u"/b"_s, BrowserViewMode::list, false);
    harness.completeListings();
    // A copy taken before any change, used to tell the default from the folders' own columns.
    const ListViewColumnConfiguration standard = ws().listColumns().defaultConfiguration();
    const ListViewColumnConfiguration own{{FileListColumn::name, FileListColumn::fileSize}, {}};
    const ListViewColumnConfiguration otherOwn{{FileListColumn::name, FileListColumn::kind}, {}};

    ws().browserTabs().tab(atA)->setListColumnConfiguration(own);
    // Takes the tab's id and stores the columns the tab has now for its folder, so they have to be
    // set on the tab first.
    ws().listColumns().saveForFolder(atA);
    ws().browserTabs().tab(atB)->setListColumnConfiguration(otherOwn);
    ws().listColumns().saveForFolder(atB);
    EXPECT_EQ(ws().listColumns().resolved(u"/a"_s), own);
    EXPECT_EQ(ws().listColumns().resolved(u"/c"_s), standard);
    ws().listColumns().saveForFolder(QUuid::createUuid()); // an unknown tab stores nothing

    // Puts the non-default columns on the second tab at /a, so that finding the default there
    // after the reset shows a real change.
    ws().browserTabs().tab(alsoAtA)->setListColumnConfiguration(own);
    ws().listColumns().resetFolderToDefault(atA);
    EXPECT_EQ(ws().listColumns().resolved(u"/a"_s), standard);
    EXPECT_EQ(ws().browserTabs().tab(atA)->listColumnConfiguration(), standard);
    EXPECT_EQ(ws().browserTabs().tab(alsoAtA)->listColumnConfiguration(), standard);
    EXPECT_EQ(ws().browserTabs().tab(atB)->listColumnConfiguration(), otherOwn);
    EXPECT_EQ(ws().listColumns().resolved(u"/b"_s), otherOwn);

    ws().listColumns().resetAll();
    // Compared with the default as it stands after resetAll(), not with the copy taken at the
    // start.
    EXPECT_EQ(ws().listColumns().resolved(u"/b"_s), ws().listColumns().defaultConfiguration());
    EXPECT_EQ(ws().browserTabs().tab(atB)->listColumnConfiguration(),
              ws().listColumns().defaultConfiguration());
}

TEST_F(WorkspaceSessionTest, APinnedTabOpensOtherFoldersInANewTabOfItsPane) {
    const auto pinned = ws().browserTabs().selectedTab();
    ws().browserTabs().setTabPinned(pinned->id(), true);
    // Opens a second pane and then makes it active, so the pinned tab sits in the inactive pane
    // when it navigates. The new tab must still open beside it, which also makes primary active
    // again.
    ws().browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    ws().browserTabs().activatePane(secondary);
    harness.completeListings();
    // Set so that the new tab can be seen to take over the settings of the folder it opens, and
    // not those of the pinned tab.
    harness.folderSettings.setViewMode(BrowserViewMode::columns, u"/a"_s);
    pinned->browser().navigate(u"/a"_s);
    EXPECT_EQ(pinned->browser().currentURL(), u"/home/user"_s);
    EXPECT_EQ(ws().browserTabs().paneLayout().activePaneID, primary);
    const auto opened = ws().browserTabs().selectedTab();
    EXPECT_NE(opened, pinned);
    EXPECT_EQ(opened->browser().currentURL(), u"/a"_s);
    EXPECT_EQ(opened->viewMode(), BrowserViewMode::columns);
    EXPECT_EQ(ws().browserTabs().paneTabIDs().at(primary).last(), opened->id());
}

TEST_F(WorkspaceSessionTest, SavedWorkspaceNames) {
    // Surrounding spaces and line breaks are cut off before the name is checked and stored, which
    // is also why a name of blanks is refused.
    const auto created = ws().session().createWorkspace(u"  Work \n"_s);
    ASSERT_TRUE(created);
    EXPECT_EQ(ws().session().savedWorkspaces().last().name, u"Work"_s);
    EXPECT_FALSE(ws().session().createWorkspace(u"   "_s));
    // Names are compared without regard to case. Renaming "Work" to "WORK" still succeeds, because
    // a workspace does not stand in its own way.
    EXPECT_FALSE(ws().session().workspaceNameIsAvailable(u"work"_s));
    EXPECT_TRUE(ws().session().renameWorkspace(*created, u"WORK"_s));
    const int before = writes();
    // Renaming to the same name reports success but has nothing to store, so no write may follow.
    EXPECT_TRUE(ws().session().renameWorkspace(*created, u"WORK"_s));
    EXPECT_EQ(writes(), before);
    EXPECT_FALSE(ws().session().renameWorkspace(*created, u"デフォルト"_s));
    EXPECT_FALSE(ws().session().renameWorkspace(QUuid::createUuid(), u"Free"_s));

    const auto first = ws().session().duplicateWorkspace(*created);
    const auto second = ws().session().duplicateWorkspace(*created);
    ASSERT_TRUE(first && second);
    // Order of the list from here on: 0 is the default workspace, 1 is WORK, 2 and 3 are its
    // copies. The second copy gets a number because the first has taken the plain name.
    const auto& workspaces = ws().session().savedWorkspaces();
    EXPECT_EQ(workspaces.at(2).name, u"WORKのコピー"_s);
    EXPECT_EQ(workspaces.at(3).name, u"WORKのコピー 2"_s);
    // A copy gets new tab ids, and its pane lists and selection must be rewritten to match. An old
    // id left there would refer to a tab the copy does not have.
    EXPECT_NE(workspaces.at(2).tabs.first().id, workspaces.at(1).tabs.first().id);
    EXPECT_EQ(workspaces.at(2).paneTabIDs.at(primary), QList<QUuid>{workspaces.at(2).tabs.first().id});
    EXPECT_EQ(workspaces.at(2).selectedTabID, workspaces.at(2).tabs.first().id);
    EXPECT_EQ(ws().session().activeWorkspaceID(), workspaces.first().id); // nothing switched
}

// Moves follow the convention of list rows: the destination is a gap between rows, counted before
// the moved rows are taken out.
TEST_F(WorkspaceSessionTest, ReorderingSavedWorkspacesLikeListRows) {
    for (const QString& name : {u"B"_s, u"C"_s, u"D"_s})
        ws().session().createWorkspace(name);
    const auto names = [this] {
        QStringList list;
        for (const auto& workspace : ws().session().savedWorkspaces())
            list.append(workspace.name);
        return list;
    };
    const QStringList start = names();
    const int before = writes();
    // With four rows neither 7 nor -1 is an index, so nothing moves and nothing is written.
    ws().session().moveWorkspaces({7, -1}, 0);
    EXPECT_EQ(names(), start);
    EXPECT_EQ(writes(), before);
    QSignalSpy published(&ws().session(), &BrowserSession::savedWorkspacesChanged);
    // The four rows have gaps 0 to 4, so 4 is the position after the last row and not an index out
    // of range.
    ws().session().moveWorkspaces({0}, 4); // the first row to the end
    EXPECT_EQ(names(), (QStringList{u"B"_s, u"C"_s, u"D"_s, u"デフォルト"_s}));
    // One effective move emits the signal twice. The spy was attached after the ignored move, so
    // that one has no part in the count.
    EXPECT_EQ(published.count(), 2);
    // Rows 1 and 3, C and デフォルト, keep their relative order and go in front of what was row 1. C
    // therefore stays where it was and D moves to the end.
    ws().session().moveWorkspaces({1, 3}, 1);
    EXPECT_EQ(names(), (QStringList{u"B"_s, u"C"_s, u"デフォルト"_s, u"D"_s}));
    ws().session().moveWorkspaces({2}, 0);
    EXPECT_EQ(names(), (QStringList{u"デフォルト"_s, u"B"_s, u"C"_s, u"D"_s}));
}

TEST_F(WorkspaceSessionTest, SwitchingWorkspacesAndBack) {
    const QUuid original = *ws().session().activeWorkspaceID();
    ws().browserTabs().addTab(u"/a"_s, BrowserViewMode::icons, true);
    const QList<QUuid> liveTabs = idsOf(ws().browserTabs().tabs());
    // Creating a workspace does not switch to it, so the live tabs still belong to the original
    // one.
    const auto created = ws().session().createWorkspace(u"Other"_s);
    EXPECT_TRUE(ws().session().selectWorkspace(original)); // already active: nothing changes
    EXPECT_EQ(idsOf(ws().browserTabs().tabs()), liveTabs);

    ASSERT_TRUE(ws().session().selectWorkspace(*created));
    // Selecting returns before the switch is complete; the tabs and the active id are checked only
    // after the background work.
    settleBackgroundWork();
    EXPECT_EQ(ws().session().activeWorkspaceID(), *created);
    // A created workspace starts with a single tab at home and does not take over the two live
    // tabs.
    ASSERT_EQ(ws().browserTabs().tabs().size(), 1);
    EXPECT_EQ(ws().browserTabs().tabs().first()->browser().currentURL(), u"/home/user"_s);
    EXPECT_EQ(harness.sessionDefaults.object(SavedWorkspaceStore::activeWorkspaceIDKey(sessionKey)),
              QVariant(created->toString(QUuid::WithoutBraces).toUpper()));

    ASSERT_TRUE(ws().session().selectWorkspace(original));
    settleBackgroundWork();
    // The same ids come back, so the original workspace was stored on leaving and its tabs were
    // restored instead of being opened anew.
    EXPECT_EQ(idsOf(ws().browserTabs().tabs()), liveTabs);
    EXPECT_EQ(ws().browserTabs().selectedTab()->viewMode(), BrowserViewMode::icons);
}

TEST_F(WorkspaceSessionTest, SwitchingToPartlyDeletedFoldersAndDeleting) {
    // A saved workspace with two panes whose second pane's folders are gone.
    SavedWorkspace stored;
    stored.id = uuid(60);
    stored.name = u"Two"_s;
    stored.createdAt = QDateTime::currentDateTimeUtc();
    stored.tabs = {{uuid(61), u"/a"_s}, {uuid(62), u"/gone"_s}, {uuid(63), u"/b"_s}};
    stored.selectedTabID = uuid(62);
    // The fields are the visible panes, the active pane, the axis and the fraction. The active
    // pane is the one whose only tab, 62, points to a deleted folder.
    stored.paneLayout = {{primary, secondary}, secondary, BrowserSplitAxis::vertical, 0.4};
    stored.paneTabIDs = {{primary, {uuid(61), uuid(63)}}, {secondary, {uuid(62)}}};
    stored.paneSelectedTabIDs = {{primary, uuid(63)}, {secondary, uuid(62)}};
    // The running model has to go before the list is replaced, or it could still write its own
    // list over the new one.
    harness.workspace.reset();
    harness.sessionDefaults.set(SavedWorkspaceStore::workspacesKey(sessionKey),
                                *SavedWorkspaceListCoding::encode({stored}));
    harness.make();
    // The replaced list no longer contains the workspace that was active, so the start-up made
    // another. There are now two, and this is the one to switch back to.
    const QUuid current = *ws().session().activeWorkspaceID();
    ASSERT_NE(current, uuid(60));

    ASSERT_TRUE(ws().session().selectWorkspace(uuid(60)));
    settleBackgroundWork();
    // A switch drops the tab of a deleted folder, unlike the start-up, which opens such a tab at
    // home.
    EXPECT_EQ(idsOf(ws().browserTabs().tabs()), (QList<QUuid>{uuid(61), uuid(63)}));
    // Without tab 62 the second pane is empty and disappears, although it was the active one. The
    // split fraction is kept, and the selection passes to 63, the one stored for primary.
    EXPECT_EQ(ws().browserTabs().paneLayout().visiblePanes, QList<BrowserPaneID>{primary});
    EXPECT_EQ(ws().browserTabs().paneLayout().splitFraction, 0.4);
    EXPECT_EQ(ws().browserTabs().selectedTabID(), uuid(63));

    // All folders gone: refused, nothing changes; so is deleting the active workspace that would switch to
    // it.
    harness.existing.clear();
    std::optional<bool> switched;
    std::optional<bool> deleted;
    // The returned true only means that the request was accepted; the outcome comes through the
    // callback. The optional tells a reported false from a callback that did not run.
    EXPECT_TRUE(ws().session().selectWorkspace(current, [&](bool done) { switched = done; }));
    settleBackgroundWork();
    EXPECT_EQ(switched, std::optional<bool>(false));
    EXPECT_EQ(ws().session().activeWorkspaceID(), uuid(60));
    // Deleting the active workspace first requires a switch to the other one. That one's folder is
    // gone too, so the deletion is given up and both workspaces remain.
    EXPECT_TRUE(ws().session().deleteWorkspace(uuid(60), [&](bool done) { deleted = done; }));
    settleBackgroundWork();
    EXPECT_EQ(deleted, std::optional<bool>(false));
    EXPECT_EQ(ws().session().savedWorkspaces().size(), 2);
    // Brings back the folder of the other workspace's tab, so the same request can now switch and
    // then delete.
    harness.existing = {u"/home/user"_s};
    EXPECT_TRUE(ws().session().deleteWorkspace(uuid(60), [&](bool done) { deleted = done; }));
    settleBackgroundWork();
    EXPECT_EQ(deleted, std::optional<bool>(true));
    EXPECT_EQ(ws().session().activeWorkspaceID(), current);
    EXPECT_EQ(ws().session().savedWorkspaces().size(), 1);
    EXPECT_FALSE(ws().session().deleteWorkspace(current)); // the last one
}

TEST_F(WorkspaceSessionTest, ReceivingATabFromAnotherWindow) {
    // Remembers list for /b while the arriving tab brings icons, so the checks can tell which of
    // the two wins.
    harness.folderSettings.setViewMode(BrowserViewMode::list, u"/b"_s);
    const QUuid pinned = ws().browserTabs().addTab(u"/a"_s, BrowserViewMode::list, false);
    ws().browserTabs().setTabPinned(pinned, true);
    BrowserTabTransferState state;
    state.id = uuid(70);
    state.directoryPath = u"/b/"_s;
    state.viewMode = BrowserViewMode::icons;
    state.iconZoomScale = 1.5;
    state.searchText = u"report"_s;
    state.searchScope = BrowserSearchScope::subfolders;
    // Only the first path is kept: it is standardized to /b/y, which lies inside the folder.
    // /etc/passwd is outside it, and /b is the folder itself.
    state.selectedPaths = {u"/b/x/../y"_s, u"/etc/passwd"_s, u"/b"_s};

    // Describes one way to spoil an otherwise acceptable transfer: a change to a copy of the
    // state, a target tab to insert before, or the pane.
    struct Refusal {
        const char* name;
        std::function<void(BrowserTabTransferState&)> change;
        std::optional<QUuid> before;
        BrowserPaneID pane;
    };
    const std::vector<Refusal> refusals = {
        {"pinned", [](auto& s) { s.isPinned = true; }, {}, primary},
        {"an id this window has", [&](auto& s) { s.id = pinned; }, {}, primary},
        {"no such pane", [](auto&) {}, {}, secondary},
        {"unknown target", [](auto&) {}, uuid(99), primary},
        {"folder missing here", [](auto& s) { s.directoryPath = u"/gone"_s; }, {}, primary},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        BrowserTabTransferState changed = state;
        refusal.change(changed);
        std::optional<bool> inserted;
        const bool accepted = ws().browserTabs().insertTransferredTab(changed, refusal.before, refusal.pane,
                                                                      [&](bool done) { inserted = done; });
        settleBackgroundWork();
        // A refusal may come at once as a false return or later through the callback. An empty
        // optional does not equal false, so an accepted transfer whose callback stays silent fails
        // here.
        EXPECT_TRUE(!accepted || inserted == false);
        EXPECT_EQ(ws().browserTabs().tabs().size(), 2);
    }
    // Valid JSON that carries no tab state is refused directly, without a callback to wait for.
    EXPECT_FALSE(ws().browserTabs().insertTransferredTab(QByteArray(R"({"sourceProcessIdentifier":1})"),
                                                         std::nullopt, primary));

    BrowserTabTransferEnvelope envelope{42, QUuid::createUuid(), state};
    ASSERT_TRUE(ws().browserTabs().insertTransferredTab(*envelope.encode(), pinned, primary));
    settleBackgroundWork();
    // The pane check below uses tabs().first() for the window's original tab although the pane
    // lists the pinned tab first, so tabs() must not be read as the order within the pane.
    const auto arrived = ws().browserTabs().tab(uuid(70));
    ASSERT_TRUE(arrived);
    // Before the pinned tab: first among the unpinned ones.
    EXPECT_EQ(ws().browserTabs().paneTabIDs().at(primary),
              (QList<QUuid>{pinned, uuid(70), ws().browserTabs().tabs().first()->id()}));
    EXPECT_EQ(arrived->viewMode(), BrowserViewMode::icons); // kept, whatever the folder remembers here
    EXPECT_EQ(arrived->iconZoomScale(), 1.5);
    EXPECT_EQ(arrived->selectedURLs(), QSet<QString>{u"/b/y"_s});
    EXPECT_EQ(ws().browserTabs().selectedTabID(), uuid(70));
    // The clock is advanced before and after the flush, so a debounce that starts only while
    // posted events run also expires. Hence at least one search is expected, not exactly one.
    harness.scheduler.advance(BrowserTab::searchDebounce);
    flushTurns();
    harness.scheduler.advance(BrowserTab::searchDebounce);
    EXPECT_TRUE(waitUntil([&] { return harness.search->count >= 1; }));
    settleBackgroundWork();
}

TEST_F(WorkspaceSessionTest, LettingATabGoToAnotherWindow) {
    const QUuid first = ws().browserTabs().selectedTabID();
    // Detaching it would leave the window without a tab, so the call is refused.
    EXPECT_FALSE(ws().browserTabs().detachTab(first)); // the window's only tab
    const QUuid pinned = ws().browserTabs().addTab(u"/a"_s, BrowserViewMode::list, false);
    ws().browserTabs().setTabPinned(pinned, true);
    EXPECT_FALSE(ws().browserTabs().detachTab(pinned));
    EXPECT_FALSE(ws().browserTabs().detachTab(QUuid::createUuid()));

    // The only tab of the second pane: back to one pane with the first pane's tabs and selection.
    ws().browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    const QUuid copy = ws().browserTabs().paneTabIDs().at(secondary).first();
    // Holds the tab through a shared pointer, so its browser can still be examined after the
    // workspace has let it go.
    const auto leaving = ws().browserTabs().tab(copy);
    // The folder has to be listed before the check that it is being monitored. Detaching must end
    // that monitoring, or a tab that has left would go on following its folder.
    harness.completeListings();
    ASSERT_TRUE(leaving->browser().monitoredURL());
    EXPECT_TRUE(ws().browserTabs().detachTab(copy));
    EXPECT_FALSE(leaving->browser().monitoredURL());
    EXPECT_EQ(ws().browserTabs().paneLayout().visiblePanes, QList<BrowserPaneID>{primary});
    EXPECT_EQ(ws().browserTabs().paneTabIDs().at(primary), (QList<QUuid>{pinned, first}));
    EXPECT_TRUE(ws().browserTabs().closedTabs().isEmpty()); // not reopenable

    // The only tab of the first pane: the second pane's tabs move into "primary".
    const QUuid b = ws().browserTabs().addTab(u"/b"_s, BrowserViewMode::list, false);
    ws().browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    const QUuid copy2 = ws().browserTabs().paneTabIDs().at(secondary).first();
    // Moving without a target appends, so secondary grows from {copy2} to {copy2, b} and then
    // {copy2, b, first}.
    ASSERT_TRUE(ws().browserTabs().moveTab(b, std::nullopt, secondary));
    ASSERT_TRUE(ws().browserTabs().moveTab(first, std::nullopt, secondary));
    // Pinned tabs cannot be detached, as checked above, so the pin is removed first. The tab is by
    // now alone in primary, which is what the next detach needs.
    ws().browserTabs().setTabPinned(pinned, false);
    ws().browserTabs().activatePane(secondary, b);
    ASSERT_EQ(ws().browserTabs().paneTabIDs().at(primary), QList<QUuid>{pinned});
    EXPECT_TRUE(ws().browserTabs().detachTab(pinned));
    // Secondary's list is taken over under the name primary with its order unchanged, and b stays
    // selected, so a single remaining pane is again called primary.
    EXPECT_EQ(ws().browserTabs().paneTabIDs(), (BrowserPaneTabIDs{{primary, {copy2, b, first}}}));
    EXPECT_EQ(ws().browserTabs().selectedTabID(), b);

    // An unselected tab: its pane selects the most recently activated remaining tab.
    ws().browserTabs().selectTab(first);
    ws().browserTabs().selectTab(copy2);
    ws().browserTabs().selectTab(b);
    // The activation order is first, copy2, b. Removing copy2 does not touch the selection, so b
    // stays selected for the window and for its pane.
    EXPECT_TRUE(ws().browserTabs().detachTab(copy2));
    EXPECT_EQ(ws().browserTabs().selectedTabID(), b);
    EXPECT_EQ(ws().browserTabs().paneSelectedTabIDs().at(primary), b);
}

} // namespace
