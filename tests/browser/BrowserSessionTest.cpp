// The session and saved workspaces on their own, against a fake of the workspace around them: refusals
// that touch neither the host nor the store, the order of a switch, a window that saves no session, and
// a launch that restores other tabs than the active workspace's.
#include "WorkspaceTestSupport.h"

#include "browser/BrowserSession.h"
#include "platform/JsonDates.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Tabs that never list, the live tabs and panes as the session last handed them over, and every call
// that changes the host, in order ("make /a", "replace /a /b", "panes", "select", "observe /a",
// "banner"). `onCall` runs after each call is noted.
class FakeSessionHost final : public BrowserSessionHost {
public:
    const QList<TabPointer>& tabs() const override { return liveTabs; }
    const QUuid& selectedTabID() const override { return selected; }
    const BrowserPaneLayout& paneLayout() const override { return layout; }
    const BrowserPaneTabIDs& paneTabIDs() const override { return panes; }
    const BrowserPaneSelectedTabIDs& paneSelectedTabIDs() const override { return paneSelection; }
    // Builds a real BrowserModel over the shared manual listing, so a tab exists at once while its
    // listing stays open until a test completes it. The call is noted before the tab is returned,
    // and the tab joins no list here; that is left to replaceTabs or openTab.
    TabPointer makeTab(const QUuid& id, const QString& location,
                       const BrowserTabSettings& settings) override {
        auto browser =
            std::make_unique<BrowserModel>(location, listing, false, false, false, false, nullptr, nullptr);
        note(u"make "_s + location);
        return std::make_shared<BrowserTab>(
            id, std::move(browser), settings.viewMode, settings.sortOption, settings.sortsAscending,
            settings.isPinned, settings.detailedSearchCriteria, settings.preservedSessionReference,
            ListViewColumnConfiguration{}, std::make_shared<NoSearch>());
    }
    // The new list is in place before the note, so an `onCall` hook that looks at `liveTabs` sees
    // the tabs after the change.
    void replaceTabs(QList<TabPointer> tabs) override {
        liveTabs = std::move(tabs);
        note(u"replace "_s + folders(liveTabs));
    }
    void replacePanes(const BrowserPaneLayout& newLayout, BrowserPaneTabIDs newPanes,
                      BrowserPaneSelectedTabIDs newSelection) override {
        layout = newLayout;
        panes = std::move(newPanes);
        paneSelection = std::move(newSelection);
        note(u"panes"_s);
    }
    void setSelectedTabID(const QUuid& id) override {
        selected = id;
        note(u"select"_s);
    }
    void observeTabs(const QList<TabPointer>& tabs) override { note(u"observe "_s + folders(tabs)); }
    // Swaps in place by tab id, which keeps the tab's position. An id that matches nothing leaves
    // the list as it was, yet the call is still noted.
    void replaceTab(const TabPointer& replacement) override {
        for (TabPointer& tab : liveTabs) {
            if (tab->id() == replacement->id())
                tab = replacement;
        }
        note(u"replace tab "_s + replacement->browser().currentURL());
    }
    void startLoading(const TabPointer& tab) override { note(u"load "_s + tab->browser().currentURL()); }
    // The text is dropped, so a test can tell that a banner was raised but not what it said.
    void showBanner(const QString&) override { note(u"banner"_s); }

    // A further tab at `folder` in the primary pane, as the user opens one.
    void openTab(const QString& folder) {
        // Going through makeTab leaves a "make" entry in `calls`, which is why tests that compare
        // the whole list clear it afterwards. Neither the selection nor the session is told of the
        // new tab.
        const TabPointer tab = makeTab(QUuid::createUuid(), folder, {});
        liveTabs.append(tab);
        panes[BrowserPaneID::primary()].append(tab->id());
    }

    // Joins with one space, so the result is unambiguous only for folders without spaces. No tabs
    // give an empty string.
    static QString folders(const QList<TabPointer>& tabs) {
        QStringList list;
        for (const TabPointer& tab : tabs)
            list.append(tab->browser().currentURL());
        return list.join(u' ');
    }

    QList<TabPointer> liveTabs;
    QUuid selected;
    BrowserPaneLayout layout = BrowserPaneLayout::single();
    BrowserPaneTabIDs panes;
    BrowserPaneSelectedTabIDs paneSelection;
    QStringList calls;
    std::function<void(const QString& call)> onCall;
    // One listing serves all tabs made here, which lets the fixture end whatever is still pending
    // with a single call.
    std::shared_ptr<ManualDirectoryService> listing = std::make_shared<ManualDirectoryService>();

private:
    // Runs `onCall` synchronously, inside the session's own call to the host. That is how a test
    // reads the store in the middle of a switch.
    void note(const QString& call) {
        calls.append(call);
        if (onCall)
            onCall(call);
    }
};

// Needs at least one folder, since the last one becomes the selected tab. Tab ids are derived from
// `n`: workspace 2 with two folders gets uuid(200) and uuid(201), with uuid(201) selected. Ids of
// neighbouring workspaces stay apart up to 100 folders.
SavedWorkspace workspace(int n, const QString& name, const QStringList& folders) {
    SavedWorkspace saved;
    saved.id = uuid(n);
    saved.name = name;
    saved.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + n, Qt::UTC);
    QList<QUuid> ids;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        ids.append(uuid(100 * n + int(i)));
        saved.tabs.append({ids.last(), folders.at(i)});
    }
    saved.selectedTabID = ids.last();
    saved.paneTabIDs = {{primary, ids}};
    saved.paneSelectedTabIDs = {{primary, ids.last()}};
    return saved;
}

class BrowserSessionTest : public ::testing::Test {
protected:
    BrowserSessionTest() {
        // The environment points at members of this fixture, so they have to outlive the session.
        // `session` is declared last and is therefore destroyed before them.
        environment.defaults = &defaults;
        environment.sessionKey = sessionKey;
        environment.initialURL = u"/home/user"_s;
        environment.preferences = &preferences;
        environment.resolver = std::make_shared<PathResolver>();
        environment.clock = &scheduler;
        // Stands in for the disk: a folder exists if it is in `existing`. The check may run off
        // the main thread, so the set must not be changed while one is under way.
        environment.directoryExists = [this](const QString& path) { return existing.contains(path); };
    }
    ~BrowserSessionTest() override {
        // The session goes first, so it is no longer there when the pending listings are
        // cancelled. The background work is then settled while the members it may use are still
        // alive.
        session.reset();
        host.listing->completeAll(AppError::cancelled());
        settleBackgroundWork();
    }

    // Stores the workspaces, the first one active, before the launch.
    void store(const QList<SavedWorkspace>& workspaces) {
        // The list must not be empty, because its first entry supplies the active id. Both writes
        // go straight to the defaults and not through a session, so they have to come before
        // launch().
        defaults.set(listKey, *SavedWorkspaceListCoding::encode(workspaces));
        defaults.set(activeKey, JsonDates::uuidString(workspaces.first().id));
    }
    // The launch as the workspace runs it, and the checks of the restored folders; then forgets the host
    // calls it made.
    BrowserSession& launch() {
        // The new session is built before the assignment destroys an older one. A test that
        // launches again resets `session` itself first, so that two never share the store.
        session = std::make_unique<BrowserSession>(host, environment);
        session->restore();
        host.observeTabs(host.liveTabs);
        session->finishLaunch();
        settleBackgroundWork();
        host.calls.clear();
        return *session;
    }
    // Decodes the defaults afresh on each call, so it shows what was really written, as opposed to
    // the list the session holds in memory.
    QList<SavedWorkspace> stored() const {
        return SavedWorkspaceStore::loadSavedWorkspaces(defaults, listKey);
    }
    // The folders of the first stored workspace's tabs.
    QStringList storedFolders() const {
        const QList<SavedWorkspace> list = stored();
        QStringList folders;
        // An empty store yields no folders instead of reading a first entry that isn't there.
        for (const SavedWorkspaceTab& tab : list.isEmpty() ? QList<SavedWorkspaceTab>{} : list.first().tabs)
            folders.append(tab.path);
        return folders;
    }

    InMemoryDefaultsStore defaults;
    // The preferences get a store of their own, so their writes don't show up in the write count
    // of `defaults`, and clearing that store leaves them alone. It has to be declared before
    // `preferences`, which is constructed from it.
    InMemoryDefaultsStore settingsDefaults;
    AppPreferences preferences{settingsDefaults};
    ManualScheduler scheduler;
    // "/gone" and "/gone/too" are left out on purpose; tests use them as folders that have
    // disappeared.
    QSet<QString> existing{u"/home/user"_s, u"/a"_s, u"/b"_s, u"/c"_s};
    BrowserSessionEnvironment environment;
    FakeSessionHost host;
    std::unique_ptr<BrowserSession> session;
};

} // namespace

TEST_F(BrowserSessionTest, ARefusedSwitchOrDeleteTouchesNeitherTheHostNorTheStore) {
    const SavedWorkspace active = workspace(1, u"A"_s, {u"/a"_s});
    const SavedWorkspace gone = workspace(2, u"B"_s, {u"/gone"_s, u"/gone/too"_s});
    store({active, gone});
    BrowserSession& s = launch();
    host.openTab(u"/c"_s); // live tabs that differ from the saved ones, which a switch would save
    host.calls.clear();
    const QList<SavedWorkspace> listBefore = s.savedWorkspaces();
    // Refused at once, or, when the folders must be checked first, once the check is back.
    using Answer = BrowserSession::WorkspaceAnswer;
    struct Case {
        const char* name;
        std::function<bool(Answer)> attempt;
    };
    // The last case relies on the setup: the only workspace left to switch to is the one whose
    // folders are gone, so deleting the active one cannot go through. The cases share one session,
    // and the checks below ensure that each starts from the same state.
    const std::vector<Case> cases = {
        {"switch to an unknown workspace", [&](Answer a) { return s.selectWorkspace(uuid(9), a); }},
        {"switch to one whose folders are all gone", [&](Answer a) { return s.selectWorkspace(gone.id, a); }},
        {"delete an unknown workspace", [&](Answer a) { return s.deleteWorkspace(uuid(9), a); }},
        {"delete the active one when the switch away fails",
         [&](Answer a) { return s.deleteWorkspace(active.id, a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int writes = defaults.writeCount();
        QSignalSpy changed(&s, &BrowserSession::changed);
        std::optional<bool> done;
        const bool accepted = c.attempt([&](bool answer) { done = answer; });
        // The answer may arrive later and writes to `done`, a local of this round, so the work has
        // to be settled before the round ends.
        settleBackgroundWork();
        // `done` starts empty, and an empty optional does not equal false. An attempt that was
        // accepted but never answered therefore fails here, as does one answered with true.
        EXPECT_TRUE(!accepted || done == false);
        EXPECT_EQ(host.calls, QStringList{});
        EXPECT_EQ(defaults.writeCount(), writes);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(s.savedWorkspaces(), listBefore);
        EXPECT_EQ(s.activeWorkspaceID(), active.id);
    }
}

TEST_F(BrowserSessionTest, ASwitchSavesTheLeftTabsBeforeTheHostReplacesThemAndObservesLast) {
    const SavedWorkspace left = workspace(1, u"A"_s, {u"/a"_s});
    // One folder is missing and one exists, so the switch goes ahead with part of the tabs:
    // uuid(200) at "/gone" is dropped and uuid(201) at "/b" remains.
    const SavedWorkspace target = workspace(2, u"B"_s, {u"/gone"_s, u"/b"_s});
    store({left, target});
    BrowserSession& s = launch();
    host.openTab(u"/c"_s);
    host.calls.clear();

    QStringList storedAtReplace;
    std::optional<QString> activeAtObserve;
    host.onCall = [&](const QString& call) {
        // The prefix would also match a "replace tab" note, but the exact call list below allows a
        // single replace, so the snapshot is taken once.
        if (call.startsWith(u"replace"_s))
            storedAtReplace = storedFolders();
        if (call.startsWith(u"observe"_s))
            activeAtObserve = defaults.string(activeKey);
    };
    ASSERT_TRUE(s.selectWorkspace(target.id));
    EXPECT_EQ(host.calls, QStringList{}); // the folders are checked first, off the main thread
    settleBackgroundWork();

    // There is no "make /gone", as the missing folder is sorted out before tabs are built.
    // "select" appears twice because the fake notes each call, even when the id stays the same.
    EXPECT_EQ(host.calls, (QStringList{u"make /b"_s, u"replace /b"_s, u"panes"_s, u"select"_s, u"select"_s,
                                       u"observe /b"_s}));
    // The launch found no stored session and opened the initial folder, to which the test added
    // "/c". These live tabs, not the "/a" saved earlier, must already be in the left workspace
    // when the host loses them.
    EXPECT_EQ(storedAtReplace, (QStringList{u"/home/user"_s, u"/c"_s}));
    EXPECT_EQ(activeAtObserve, JsonDates::uuidString(target.id));
    EXPECT_EQ(host.selected, uuid(201));
    EXPECT_EQ(host.panes, (BrowserPaneTabIDs{{primary, {uuid(201)}}}));
    // The switch must also bring the session record up to date, so that a next launch would find
    // the new tabs.
    const auto record = BrowserSession::restoreState(defaults, sessionKey);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->tabs.size(), 1);
    EXPECT_EQ(record->tabs.first().reference.path, u"/b"_s);
}

TEST_F(BrowserSessionTest, WithSavingOffNothingOfTheLiveTabsIsWritten) {
    const SavedWorkspace active = workspace(1, u"A"_s, {u"/a"_s});
    const SavedWorkspace other = workspace(2, u"B"_s, {u"/b"_s});
    struct Case {
        const char* name;
        bool configured = true;
        std::optional<QByteArray> storedRecord;
        bool switchedOffAfterLaunch = false;
    };
    const std::vector<Case> cases = {
        {"saving configured off", false},
        {"a stored session of another format", true, QByteArray(R"({"version":9,"tabs":[]})")},
        {"switched off after the launch", true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's session must be gone before the store is cleared and refilled, or
        // it could still act on the new contents.
        session.reset();
        defaults.clear();
        store({active, other});
        if (c.storedRecord)
            defaults.set(sessionKey, *c.storedRecord);
        environment.sessionPersistenceEnabled = c.configured;
        BrowserSession& s = launch();
        if (c.switchedOffAfterLaunch)
            s.switchOffPersistence();
        // Taken after the launch and after any switching off, so it holds whatever record stands
        // once saving is off. For the stored session of another format, this also shows later that
        // it was not overwritten.
        const std::optional<QVariant> record = defaults.object(sessionKey);

        host.openTab(u"/c"_s);
        // Tries both ways of saving, at once and scheduled, with turns for the latter to run
        // before the switch begins.
        s.persistSession();
        s.schedulePersistence();
        flushTurns();
        ASSERT_TRUE(s.selectWorkspace(other.id));
        settleBackgroundWork();
        EXPECT_EQ(s.activeWorkspaceID(), other.id); // the switch itself goes through
        // Memory and store part ways here: the session has moved to the other workspace, while the
        // stored key still names the one from before the launch.
        EXPECT_EQ(defaults.string(activeKey), JsonDates::uuidString(active.id));
        // Changes the tabs again before switching back, so that leaving the second workspace also
        // has something it could wrongly save.
        host.openTab(u"/a"_s);
        ASSERT_TRUE(s.selectWorkspace(active.id));
        settleBackgroundWork();

        EXPECT_FALSE(s.persistenceEnabled());
        EXPECT_EQ(defaults.object(sessionKey), record);
        // Neither "/c" nor "/a" may have been added to the workspace that was left with it open.
        EXPECT_EQ(stored(), (QList<SavedWorkspace>{active, other}));
    }
}

TEST_F(BrowserSessionTest, ALaunchThatRestoresOtherTabsWritesNoSavedWorkspaceUntilTheyChange) {
    const SavedWorkspace active = workspace(1, u"A"_s, {u"/a"_s});
    store({active});
    BrowserSessionState record;
    // The record's tab differs from the workspace's in both id and folder: uuid(7) at "/b" against
    // uuid(100) at "/a". The launch follows the record.
    record.tabs = {{uuid(7), SessionFileReference{u"/b"_s, {}, {}, {}, {}}}};
    record.selectedTabID = uuid(7);
    defaults.set(sessionKey, *record.encode());

    BrowserSession& s = launch();
    ASSERT_EQ(FakeSessionHost::folders(host.liveTabs), u"/b"_s);
    // An explicit save with the tabs just as restored must leave the workspace at "/a", both in
    // the store and in memory.
    s.persistSession();
    EXPECT_EQ(stored(), QList<SavedWorkspace>{active});
    EXPECT_EQ(s.savedWorkspaces(), QList<SavedWorkspace>{active});

    host.openTab(u"/c"_s);
    s.persistSession();
    // The active workspace is updated in place, not joined by a second one. It takes over all live
    // tabs, so "/a" gives way to "/b" and "/c".
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(storedFolders(), (QStringList{u"/b"_s, u"/c"_s}));
}
