// The workspace's looks at a folder on a volume that stopped answering (a local disk through FUSE whose
// server hangs): the checks of restored, reopened, received and switched-to tabs and the capture of the
// reference a session save writes. Each runs off the main thread, so the window answers while the volume
// holds them; once it answers, each ends as it did when the looks were made in place.
#include "WorkspaceTestSupport.h"

#include "browser/BrowserSession.h"
#include "files/SessionFileReferenceResolver.h"
#include "platform/ThreadPools.h"
#include "support/FixtureMountTable.h"
#include "support/HeldVolume.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

class WorkspaceStoppedVolumeTest : public DiskWorkspaceTest<> {
protected:
    WorkspaceStoppedVolumeTest()
        : DiskWorkspaceTest(u"local"_s) {
        home.create({u"local/"_s, u"disk/docs/"_s});
        // The real looks at the disk: the resolver's and the folder check's.
        harness.configuration.sessionFileReferenceResolver = std::make_shared<SessionFileReferenceResolver>();
        harness.adjustEnvironment = [](BrowserWorkspaceEnvironment& environment) {
            environment.directoryExists = {};
        };
    }

    QString docs() const { return home.path(u"disk/docs"_s); }
    QString gone() const { return home.path(u"disk/gone"_s); }
    static QStringList folders(const BrowserWorkspaceModel& ws) {
        QStringList list;
        for (const BrowserWorkspaceModel::TabPointer& tab : ws.browserTabs().tabs())
            list.append(tab->browser().currentURL());
        return list;
    }
    // While the disk holds what was started: something waits on it, the window answers, and the main
    // thread asked the disk nothing.
    void expectHeldOffTheMainThread() {
        EXPECT_TRUE(disk.waitUntilHeld()) << "nothing looked at the stopped volume";
        EXPECT_TRUE(HeldVolume::mainThreadAnswers()) << "the window stopped answering";
        EXPECT_EQ(disk.mainThreadPaths(), QStringList()) << "the main thread called the stopped volume";
    }

    // The reference of the tab the stored session record holds, if any.
    std::optional<SessionFileReference> writtenReference(const QUuid& tab) const {
        const std::optional<BrowserSessionState> stored =
            BrowserSession::restoreState(harness.sessionDefaults, harness.configuration.sessionKey);
        for (const SavedBrowserTab& saved : stored ? stored->tabs : QList<SavedBrowserTab>{}) {
            if (saved.id == tab)
                return saved.reference;
        }
        return std::nullopt;
    }

    // A saved workspace "Disk" (uuid 60) of a tab at the disk's docs (61) and one at a folder gone (62,
    // selected), stored before the workspace is made.
    void storeDiskWorkspace() {
        SavedWorkspace stored;
        stored.id = uuid(60);
        stored.name = u"Disk"_s;
        stored.createdAt = QDateTime::currentDateTimeUtc();
        stored.tabs = {{uuid(61), docs()}, {uuid(62), gone()}};
        stored.selectedTabID = uuid(62);
        stored.paneTabIDs = {{primary, {uuid(61), uuid(62)}}};
        stored.paneSelectedTabIDs = {{primary, uuid(62)}};
        harness.sessionDefaults.set(SavedWorkspaceStore::workspacesKey(harness.configuration.sessionKey),
                                    *SavedWorkspaceListCoding::encode({stored}));
    }

    // The test's volumes alone: its home and the disk mounted in it.
    FixtureMountTable mounts{{{home.root()}, {home.path(u"disk"_s), "fuse.exfat", "/dev/stopped-disk"}}};
    HeldVolume disk{home.path(u"disk"_s)};
};

SessionFileReference pathReference(const QString& path) {
    return SessionFileReference{path, {}, {}, {}, {}};
}

} // namespace

// The restored tabs stand in their saved order at once, those on the disk shown as loading at their saved
// folders; once the disk answers, the one whose folder exists lists it, and the one whose folder is gone
// opens the fallback folder and keeps its saved reference.
TEST_F(WorkspaceStoppedVolumeTest, RestoredTabsStandAtOnceAndSettleWhenTheVolumeAnswers) {
    BrowserSessionState record;
    record.tabs = {{uuid(1), pathReference(docs())},
                   {uuid(2), pathReference(gone())},
                   {uuid(3), pathReference(home.path(u"local"_s))}};
    record.selectedTabID = uuid(1);
    harness.sessionDefaults.set(harness.configuration.sessionKey, *record.encode());

    disk.hold();
    BrowserWorkspaceModel& ws = harness.makeWithChecksRunning();
    EXPECT_EQ(folders(ws), (QStringList{docs(), gone(), home.path(u"local"_s)}));
    EXPECT_TRUE(ws.browserTabs().tab(uuid(1))->browser().isLoading());
    expectHeldOffTheMainThread();
    EXPECT_GT(ws.session().restoreChecksPending(), 0);

    disk.release();
    ASSERT_TRUE(waitUntil([&] { return ws.session().restoreChecksPending() == 0; }));
    EXPECT_EQ(folders(ws), (QStringList{docs(), home.path(u"local"_s), home.path(u"local"_s)}));
    QList<QUuid> order;
    for (const BrowserWorkspaceModel::TabPointer& tab : ws.browserTabs().tabs())
        order.append(tab->id());
    EXPECT_EQ(order, (QList<QUuid>{uuid(1), uuid(2), uuid(3)}));
    EXPECT_EQ(ws.browserTabs().paneTabIDs().at(primary), order);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), uuid(1));
    const BrowserWorkspaceModel::TabPointer fellBack = ws.browserTabs().tab(uuid(2));
    ASSERT_TRUE(fellBack->preservedSessionReference());
    EXPECT_EQ(fellBack->preservedSessionReference()->path, gone());
    const BrowserWorkspaceModel::TabPointer restored = ws.browserTabs().tab(uuid(1));
    EXPECT_FALSE(restored->preservedSessionReference());
    EXPECT_TRUE(finishes(restored->browser().waitUntilLoaded()));
    EXPECT_FALSE(restored->browser().isLoading());
    EXPECT_FALSE(restored->browser().errorMessage());
}

// A save writes the tab's reference as known (its path and volume, without the bookmark) while the disk
// holds the capture, and writes the captured reference once the disk answers.
TEST_F(WorkspaceStoppedVolumeTest, ASessionSaveWritesWhatIsKnownThenTheCapturedReference) {
    BrowserWorkspaceModel& ws = make();

    disk.hold();
    const QUuid added = ws.browserTabs().addTab(docs(), BrowserViewMode::list, false);
    expectHeldOffTheMainThread();
    const std::optional<SessionFileReference> known = writtenReference(added);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->path, docs());
    EXPECT_FALSE(known->bookmarkData);

    disk.release();
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<SessionFileReference> written = writtenReference(added);
        return written && written->bookmarkData;
    })) << "the captured reference was never written";
    EXPECT_EQ(writtenReference(added)->path, docs());
}

// A capture that ended before the session went away (the quit waits for running work, but turns the
// main loop no more) is written as it goes: nothing of it is lost.
TEST_F(WorkspaceStoppedVolumeTest, ACaptureThatEndedBeforeTheWorkspaceWentAwayIsWritten) {
    BrowserWorkspaceModel& ws = make();
    disk.hold();
    const QUuid added = ws.browserTabs().addTab(docs(), BrowserViewMode::list, false);
    EXPECT_TRUE(disk.waitUntilHeld());
    ASSERT_TRUE(writtenReference(added));
    EXPECT_FALSE(writtenReference(added)->bookmarkData);
    // The capture ends; the main loop does not turn again before the workspace goes.
    disk.release();
    ThreadPools::forPath(ThreadPools::utility(), docs())->waitForDone();
    harness.workspace.reset();
    ASSERT_TRUE(writtenReference(added));
    EXPECT_TRUE(writtenReference(added)->bookmarkData);
}

// A reopen waits for the check of the closed tab's folder; the tab opens, selected, once the disk answers.
TEST_F(WorkspaceStoppedVolumeTest, AReopenedTabOpensOnceTheVolumeAnswers) {
    BrowserWorkspaceModel& ws = make();
    ws.browserTabs().closeTab(openTab(ws, u"disk/docs"_s)->id());
    const qsizetype open = ws.browserTabs().tabs().size();

    disk.hold();
    ws.browserTabs().reopenClosedTab();
    expectHeldOffTheMainThread();
    EXPECT_EQ(ws.browserTabs().tabs().size(), open);

    disk.release();
    ASSERT_TRUE(waitUntil([&] { return ws.browserTabs().tabs().size() == open + 1; }));
    EXPECT_EQ(ws.browserTabs().selectedTab()->browser().currentURL(), docs());
    EXPECT_FALSE(ws.browserTabs().canReopenClosedTab());
}

// A reopen held by the disk holds no later one: the next closed tab opens at once. Once the disk answers,
// the held tab takes its place before it, and the selection stays on the tab reopened last.
TEST_F(WorkspaceStoppedVolumeTest, AReopenHeldByTheVolumeHoldsNoLaterReopen) {
    BrowserWorkspaceModel& ws = make();
    ws.browserTabs().closeTab(openTab(ws, u"local"_s)->id());
    ws.browserTabs().closeTab(openTab(ws, u"disk/docs"_s)->id());
    const qsizetype open = ws.browserTabs().tabs().size();
    const auto paneFolders = [&] {
        QStringList list;
        for (const QUuid& id : ws.browserTabs().paneTabIDs().at(primary))
            list.append(ws.browserTabs().tab(id)->browser().currentURL());
        return list;
    };

    disk.hold();
    ws.browserTabs().reopenClosedTab();
    expectHeldOffTheMainThread();
    ws.browserTabs().reopenClosedTab();
    ASSERT_TRUE(waitUntil([&] { return ws.browserTabs().tabs().size() == open + 1; }));
    EXPECT_EQ(paneFolders().last(), home.path(u"local"_s));
    const QUuid reopenedLast = ws.browserTabs().selectedTabID();
    EXPECT_EQ(ws.browserTabs().tab(reopenedLast)->browser().currentURL(), home.path(u"local"_s));

    disk.release();
    ASSERT_TRUE(waitUntil([&] { return ws.browserTabs().tabs().size() == open + 2; }));
    EXPECT_EQ(paneFolders().mid(open), (QStringList{docs(), home.path(u"local"_s)}));
    EXPECT_EQ(ws.browserTabs().selectedTabID(), reopenedLast);
    EXPECT_FALSE(ws.browserTabs().canReopenClosedTab());
}

// A tab from another window is inserted, and the sender told, once its folder was found here.
TEST_F(WorkspaceStoppedVolumeTest, ATabFromAnotherWindowArrivesOnceTheVolumeAnswers) {
    BrowserWorkspaceModel& ws = make();
    BrowserTabTransferState state;
    state.id = uuid(70);
    state.directoryPath = docs();

    disk.hold();
    std::optional<bool> inserted;
    ASSERT_TRUE(ws.browserTabs().insertTransferredTab(state, std::nullopt, primary,
                                                      [&](bool done) { inserted = done; }));
    expectHeldOffTheMainThread();
    EXPECT_FALSE(inserted);
    EXPECT_FALSE(ws.browserTabs().tab(uuid(70)));

    disk.release();
    ASSERT_TRUE(waitUntil([&] { return inserted.has_value(); }));
    EXPECT_TRUE(*inserted);
    EXPECT_EQ(ws.browserTabs().selectedTabID(), uuid(70));
    EXPECT_EQ(ws.browserTabs().tab(uuid(70))->browser().currentURL(), docs());
}

// A switch of saved workspace waits for the checks of its folders; once the disk answers, the tabs whose
// folders exist replace the live ones.
TEST_F(WorkspaceStoppedVolumeTest, ASwitchOfWorkspaceHappensOnceTheVolumeAnswers) {
    storeDiskWorkspace();
    BrowserWorkspaceModel& ws = make();
    const QList<BrowserWorkspaceModel::TabPointer> live = ws.browserTabs().tabs();

    disk.hold();
    std::optional<bool> switched;
    ASSERT_TRUE(ws.session().selectWorkspace(uuid(60), [&](bool done) { switched = done; }));
    expectHeldOffTheMainThread();
    EXPECT_FALSE(switched);
    EXPECT_EQ(ws.browserTabs().tabs(), live);

    disk.release();
    ASSERT_TRUE(waitUntil([&] { return switched.has_value(); }));
    EXPECT_TRUE(*switched);
    EXPECT_EQ(ws.session().activeWorkspaceID(), uuid(60));
    EXPECT_EQ(folders(ws), QStringList{docs()});
    EXPECT_EQ(ws.browserTabs().selectedTabID(), uuid(61));
}

// Choosing the workspace in use while a switch to another still waits for its checks is the newer
// choice: once the disk answers, the older switch changes nothing.
TEST_F(WorkspaceStoppedVolumeTest, ChoosingTheWorkspaceInUseSupersedesASwitchStillWaiting) {
    storeDiskWorkspace();
    BrowserWorkspaceModel& ws = make();
    const std::optional<QUuid> inUse = ws.session().activeWorkspaceID();
    ASSERT_TRUE(inUse);
    const QList<BrowserWorkspaceModel::TabPointer> live = ws.browserTabs().tabs();

    disk.hold();
    std::optional<bool> switched;
    ASSERT_TRUE(ws.session().selectWorkspace(uuid(60), [&](bool done) { switched = done; }));
    EXPECT_TRUE(disk.waitUntilHeld());
    std::optional<bool> stayed;
    ASSERT_TRUE(ws.session().selectWorkspace(*inUse, [&](bool done) { stayed = done; }));
    EXPECT_EQ(stayed, true);

    disk.release();
    ASSERT_TRUE(waitUntil([&] { return switched.has_value(); }));
    EXPECT_FALSE(*switched);
    EXPECT_EQ(ws.session().activeWorkspaceID(), inUse);
    EXPECT_EQ(ws.browserTabs().tabs(), live);
}

// What the user did to a restored tab while its folder was checked stays when the check puts the
// fallback folder in its place: a tab pinned meanwhile stays pinned, first in its pane.
TEST_F(WorkspaceStoppedVolumeTest, ARestoredTabPinnedWhileCheckedStaysPinnedWhenItFallsBack) {
    BrowserSessionState record;
    record.tabs = {{uuid(1), pathReference(home.path(u"local"_s))}, {uuid(2), pathReference(gone())}};
    record.selectedTabID = uuid(1);
    harness.sessionDefaults.set(harness.configuration.sessionKey, *record.encode());

    disk.hold();
    BrowserWorkspaceModel& ws = harness.makeWithChecksRunning();
    EXPECT_TRUE(disk.waitUntilHeld());
    ws.browserTabs().setTabPinned(uuid(2), true);
    ASSERT_EQ(ws.browserTabs().paneTabIDs().at(primary), (QList<QUuid>{uuid(2), uuid(1)}));

    disk.release();
    ASSERT_TRUE(waitUntil([&] { return ws.session().restoreChecksPending() == 0; }));
    const BrowserWorkspaceModel::TabPointer fellBack = ws.browserTabs().tab(uuid(2));
    ASSERT_TRUE(fellBack);
    EXPECT_EQ(fellBack->browser().currentURL(), home.path(u"local"_s));
    ASSERT_TRUE(fellBack->preservedSessionReference());
    EXPECT_EQ(fellBack->preservedSessionReference()->path, gone());
    EXPECT_TRUE(fellBack->isPinned());
    EXPECT_EQ(ws.browserTabs().paneTabIDs().at(primary), (QList<QUuid>{uuid(2), uuid(1)}));
}
