// Create, rename, undo and redo, open, open with, select all, information, sizes and the hand-offs to
// the file manager and the terminal, on real folders. Programs started by the commands are recorders of
// a private desktop, and the file manager is a fake service on the private session bus.
#include "WorkspaceTestSupport.h"

#include "files/DirectoryService.h"
#include "files/FileManagerHandOff.h"
#include "operations/DirectorySizeCalculationManager.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "support/DesktopFixture.h"
#include "support/FileManagerStandIn.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The desktop's file manager, which records each call (method and URIs); answers every call, or refuses
// them all with an error, or answers each call with the next error name queued in `errors` while there is
// one.
class FakeFileManager final : public FileManagerStandIn {
public:
    // Calls compare by method and by the URIs in their order, so a test also checks the order in
    // which the items were handed over.
    struct Call {
        QString method;
        QStringList uris;
        friend bool operator==(const Call&, const Call&) = default;
    };

    // The call is recorded before it is answered, so a test that waits for calls cannot conclude
    // that the workspace has handled the reply yet. A queued error goes first, then the general
    // refusal, and otherwise an empty reply is sent. Returning true tells Qt that the message was
    // dealt with.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.append({message.member(), message.arguments().value(0).toStringList()});
        if (!errors.isEmpty())
            connection.send(message.createErrorReply(errors.takeFirst(), u"no"_s));
        else
            connection.send(refuses
                                ? message.createErrorReply(u"org.freedesktop.DBus.Error.Failed"_s, u"no"_s)
                                : message.createReply());
        return true;
    }

    bool refuses = false;
    QStringList errors;
    QList<Call> calls;
};

// Public, so that the cases of a table can set the disk up through it.
class WorkspaceDirectCommandsTest : public DiskWorkspaceTest<DesktopFixture> {
public:
    // The folders and files are on the disk before a test calls make(), so the first listing
    // already shows them. The two files differ in content, which lets a test notice when one has
    // replaced the other.
    WorkspaceDirectCommandsTest()
        : DiskWorkspaceTest(u"work"_s) {
        home.create({u"work/"_s, u"work/folder/"_s, u"work/other/"_s, u"elsewhere/"_s});
        home.write(u"work/a.txt"_s, "alpha");
        home.write(u"work/b.txt"_s, "beta");
    }

    // Turns paths below the home folder into file URIs and keeps their order, for comparison with
    // the recorded calls.
    QStringList uris(const QStringList& relative) const {
        QStringList out;
        for (const QString& r : relative)
            out.append(PathCodec::fileUrlString(home.path(r)));
        return out;
    }
};

} // namespace

// ----- Create and rename -----

TEST_F(WorkspaceDirectCommandsTest, CreatingTakesTheFirstFreeNameSelectsTheNewItemAndRecordsIt) {
    // Both default names are taken, so the commands have to move on to the number 2. For a file
    // the number goes before the extension: "新規ファイル 2.txt".
    home.create({u"work/新規フォルダ/"_s});
    home.write(u"work/新規ファイル.txt"_s, "kept");
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"work/a.txt"_s});
    QList<std::optional<QString>> statusTexts;
    QObject::connect(&ws.fileOperationActivity(), &FileOperationActivity::statusTextChanged,
                     [&](const std::optional<QString>& text) { statusTexts.append(text); });

    ASSERT_TRUE(finishes(ws.itemCommands().createFolder(u"新規フォルダ"_s)));
    EXPECT_TRUE(home.exists(u"work/新規フォルダ 2"_s));
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), paths({u"work/新規フォルダ 2"_s}));
    // Compared before the file is created, so the list holds just the folder's step: the text
    // while it runs, then none.
    EXPECT_EQ(statusTexts, (QList<std::optional<QString>>{u"フォルダを作成中…"_s, std::nullopt}));
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"新規フォルダ"_s);

    ASSERT_TRUE(finishes(ws.itemCommands().createFile(u"新規ファイル.txt"_s)));
    EXPECT_TRUE(home.exists(u"work/新規ファイル 2.txt"_s));
    EXPECT_EQ(home.read(u"work/新規ファイル.txt"_s), "kept");
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), paths({u"work/新規ファイル 2.txt"_s}));
    EXPECT_FALSE(ws.fileOperationActivity().isPerforming());

    // The file was created last, so the first undo takes that step back and the second one reaches
    // the folder. The folder that was there from the start must stay.
    ASSERT_TRUE(finishes(ws.transfers().undoLastFileOperation()));
    ASSERT_TRUE(finishes(ws.transfers().undoLastFileOperation()));
    EXPECT_FALSE(home.exists(u"work/新規フォルダ 2"_s));
    EXPECT_TRUE(home.exists(u"work/新規フォルダ"_s));
}

TEST_F(WorkspaceDirectCommandsTest, ACommandArrivingWhileAnotherRunsIsDropped) {
    BrowserWorkspaceModel& ws = make();
    // The command marks the workspace busy before its first wait, so it is already running when
    // the next two arrive. Those finish at once without doing anything.
    QCoro::Task<> first = ws.itemCommands().createFolder(u"one"_s);
    EXPECT_TRUE(ws.transfers().isBusy());
    ASSERT_TRUE(finishes(ws.itemCommands().createFolder(u"two"_s)));
    ASSERT_TRUE(finishes(ws.transfers().undoLastFileOperation()));
    // The first task is finished last; only its folder may exist afterwards.
    ASSERT_TRUE(finishes(std::move(first)));
    EXPECT_TRUE(home.exists(u"work/one"_s));
    EXPECT_FALSE(home.exists(u"work/two"_s));
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"新規フォルダ"_s); // the undo did not run
}

TEST_F(WorkspaceDirectCommandsTest, RenameDoesNothingWithoutOneSelectedItemOrWithTheSameName) {
    // "が" composed, and decomposed into "か" and the combining voiced mark.
    home.write(u"work/が.txt"_s, "x");
    BrowserWorkspaceModel& ws = make();
    // A rename that starts sets a status text, as creating does. A count of zero therefore shows
    // that the command returned before it began, not merely that the disk looks the same.
    int statusChanges = 0;
    QObject::connect(&ws.fileOperationActivity(), &FileOperationActivity::statusTextChanged,
                     [&] { ++statusChanges; });
    // In turn: nothing selected, two items selected, the name the item already has, and the same
    // name in its decomposed form. The last one differs in its characters but counts as the same
    // name.
    const struct {
        QStringList selection;
        QString name;
    } cases[] = {
        {{}, u"c.txt"_s},
        {{u"work/a.txt"_s, u"work/b.txt"_s}, u"c.txt"_s},
        {{u"work/a.txt"_s}, u"a.txt"_s},
        {{u"work/が.txt"_s}, u"か\u3099.txt"_s},
    };
    for (const auto& c : cases) {
        select(ws, c.selection);
        ASSERT_TRUE(finishes(ws.itemCommands().renameSelection(c.name)));
    }
    EXPECT_EQ(statusChanges, 0);
    EXPECT_FALSE(home.exists(u"work/c.txt"_s));
    EXPECT_FALSE(ws.transfers().fileUndoActionName());
}

TEST_F(WorkspaceDirectCommandsTest, AFailingRenameReloadsFirstThenShowsTheErrorAndKeepsTheSelection) {
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"work/a.txt"_s});
    // An older message is put in place first, so that the check below can tell this rename's error
    // from one that was merely left over.
    ws.browserTabs().selectedTab()->browser().setErrorMessage(u"old"_s);
    // The target name belongs to another file. The rename has to fail and leave the contents of
    // both files alone.
    ASSERT_TRUE(finishes(ws.itemCommands().renameSelection(u"b.txt"_s)));
    EXPECT_EQ(home.read(u"work/a.txt"_s), "alpha");
    EXPECT_EQ(home.read(u"work/b.txt"_s), "beta");
    ASSERT_TRUE(ws.browserTabs().selectedTab()->browser().errorMessage());
    EXPECT_NE(*ws.browserTabs().selectedTab()->browser().errorMessage(), u"old"_s);
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), paths({u"work/a.txt"_s}));
    EXPECT_FALSE(ws.transfers().fileUndoActionName());
    EXPECT_FALSE(ws.transfers().isBusy());
}

TEST_F(WorkspaceDirectCommandsTest, RenamingAFolderCarriesTheTabsInsideItAndUndoBringsThemBack) {
    // The second tab will show a folder below the one that is renamed, so its path has to be
    // rewritten in the middle: work/folder/inner becomes work/renamed/inner.
    home.create({u"work/folder/inner/"_s});
    BrowserWorkspaceModel& ws = make();
    const auto inside = openTab(ws, u"work/folder/inner"_s);
    select(ws, {u"work/folder"_s});
    ASSERT_TRUE(finishes(ws.itemCommands().renameSelection(u"renamed"_s)));
    EXPECT_TRUE(home.exists(u"work/renamed/inner"_s));
    EXPECT_EQ(inside->browser().currentURL(), home.path(u"work/renamed/inner"_s));
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), paths({u"work/renamed"_s}));
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"名前の変更"_s);

    // Undo carries the tab and the selection back along with the folder. The step moves from the
    // undo side to the redo side, which leaves nothing to undo.
    ASSERT_TRUE(finishes(ws.transfers().undoLastFileOperation()));
    EXPECT_TRUE(home.exists(u"work/folder/inner"_s));
    EXPECT_EQ(inside->browser().currentURL(), home.path(u"work/folder/inner"_s));
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), paths({u"work/folder"_s}));
    EXPECT_EQ(ws.transfers().fileRedoActionName(), u"名前の変更"_s);
    EXPECT_FALSE(ws.transfers().fileUndoActionName());

    // Redo relocates the tab again and makes the step available to undo once more.
    ASSERT_TRUE(finishes(ws.transfers().redoLastFileOperation()));
    EXPECT_EQ(inside->browser().currentURL(), home.path(u"work/renamed/inner"_s));
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"名前の変更"_s);
}

TEST_F(WorkspaceDirectCommandsTest, RenamingAFileWithdrawsItsInformationButRelocatesNothing) {
    BrowserWorkspaceModel& ws = make();
    // This tab shows a folder that does not lie below the renamed file, so it must stay where it
    // is.
    const auto other = openTab(ws, u"work/folder"_s);
    // With this setting the request is kept in the workspace, where the test can see it, and does
    // not go to the file manager.
    harness.preferences.setFileInfoPresentation(FileInfoPresentation::sorvandel);
    select(ws, {u"work/a.txt"_s});
    ws.openCommands().requestFileInfo();
    ASSERT_TRUE(ws.fileInfoRequest());
    ASSERT_TRUE(finishes(ws.itemCommands().renameSelection(u"c.txt"_s)));
    EXPECT_TRUE(home.exists(u"work/c.txt"_s));
    EXPECT_FALSE(ws.fileInfoRequest());
    EXPECT_EQ(other->browser().currentURL(), home.path(u"work/folder"_s));
}

TEST_F(WorkspaceDirectCommandsTest, CreateAndRenameOnANetworkMountRunInItsPoolNotTheSharedOne) {
    // "work" stands for a network mount whose every thread is held by calls that do not return.
    const QString mount = home.path(u"work"_s);
    // Has to be set before make(), which builds the workspace with this environment.
    harness.adjustEnvironment = [mount](BrowserWorkspaceEnvironment& environment) {
        // The slash in the prefix keeps a sibling apart: "work/a.txt" belongs to the mount, a
        // folder called "work2" would not.
        environment.poolForPath = [mount](QThreadPool* pool, const QString& path) {
            return path == mount || path.startsWith(mount + u'/') ? ThreadPools::forNetworkMount(pool, mount)
                                                                  : pool;
        };
    };
    QThreadPool* const mountPool = ThreadPools::forNetworkMount(ThreadPools::userInitiated(), mount);
    // Shared with the blocked tasks by value, so that it lives as long as the last of them, even
    // if the test has already returned.
    const auto held = std::make_shared<QSemaphore>();
    // Starts one blocked task for each thread the mount's pool may have, so that anything sent
    // there later has to wait in the queue.
    const auto hold = [&] {
        for (int i = 0; i < ThreadPools::networkMountThreads; ++i)
            mountPool->start([held] { held->acquire(); });
    };
    const auto release = [&] { held->release(ThreadPools::networkMountThreads); };
    // A failed ASSERT returns from the test early. Without this guard the pool's threads would
    // stay blocked after it.
    const auto releasedAtEnd = qScopeGuard(release);
    hold();
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"work/a.txt"_s});

    QCoro::Task<> renaming = ws.itemCommands().renameSelection(u"c.txt"_s);
    ThreadPools::userInitiated()->waitForDone(); // a rename sent to the shared pool has now run
    // The rename is waiting in the mount's pool: the disk is unchanged and the workspace still
    // counts as busy.
    EXPECT_TRUE(home.exists(u"work/a.txt"_s));
    EXPECT_FALSE(home.exists(u"work/c.txt"_s));
    EXPECT_TRUE(ws.transfers().isBusy());

    // As many permits are released as there are held tasks, so each of them ends and the queued
    // rename gets a thread.
    release();
    ASSERT_TRUE(finishes(std::move(renaming)));
    EXPECT_TRUE(home.exists(u"work/c.txt"_s));
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), paths({u"work/c.txt"_s}));

    // The earlier tasks have used up all the permits, so the new ones block the pool again for the
    // second command.
    hold();
    QCoro::Task<> creating = ws.itemCommands().createFolder(u"new"_s);
    ThreadPools::userInitiated()->waitForDone();
    EXPECT_FALSE(home.exists(u"work/new"_s));
    release();
    ASSERT_TRUE(finishes(std::move(creating)));
    EXPECT_TRUE(home.exists(u"work/new"_s));
}

// The undo entry of a create or a rename looks at the item off the main thread (an item on a mount that
// stopped answering would hold the window), and the workspace stays busy until the entry is pushed: the
// moment it is no longer busy, the undo names this step.
TEST_F(WorkspaceDirectCommandsTest, TheHistoryOfACreateOrARenameLooksAtTheItemOffTheMainThread) {
    // Created before the workspace and alive through all the cases, so that it counts the reads of
    // every step.
    const HistoryIdentityReads reads;
    BrowserWorkspaceModel& ws = make();
    std::optional<QString> namedWhenDone;
    // The undo name is taken inside the signal, at the very moment the work ends. Reading it after
    // finishes() would also accept an entry that was pushed later.
    QObject::connect(&ws.fileOperationActivity(), &FileOperationActivity::isPerformingChanged,
                     [&](bool performing) {
                         if (!performing)
                             namedWhenDone = ws.transfers().fileUndoActionName();
                     });
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> run;
        QString undoName;
    };
    const Case cases[] = {
        {"folder", [&] { return ws.itemCommands().createFolder(u"new"_s); }, u"新規フォルダ"_s},
        {"file", [&] { return ws.itemCommands().createFile(u"new.txt"_s); }, u"新規ファイル"_s},
        {"rename",
         [&] {
             // Selected only when the case runs, because the two creations before it move the
             // selection to their new items.
             select(ws, {u"work/a.txt"_s});
             return ws.itemCommands().renameSelection(u"c.txt"_s);
         },
         u"名前の変更"_s},
    };
    int looked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the name left by the previous case cannot pass for this one.
        namedWhenDone.reset();
        ASSERT_TRUE(finishes(c.run()));
        EXPECT_EQ(namedWhenDone, c.undoName);
        // The counter runs on across the cases. Comparing it with the total after the previous
        // case demands at least one new read from each of them.
        EXPECT_GT(reads.elsewhere, looked);
        looked = reads.elsewhere;
    }
    EXPECT_EQ(reads.onMainThread, 0);
    EXPECT_TRUE(home.exists(u"work/c.txt"_s));
}

// ----- Undo and redo -----

TEST_F(WorkspaceDirectCommandsTest, UndoReloadsEveryTabShowingTheFolderAndSelectsWhatCameBack) {
    BrowserWorkspaceModel& ws = make();
    // A second tab on the same folder, which has to be reloaded although it is not the selected
    // one.
    const auto twin = openTab(ws, u"work"_s);
    const auto unrelated = openTab(ws, u"elsewhere"_s);
    // No such file exists, so a reload would drop it from the selection. That it is still selected
    // at the end proves this tab was left alone.
    unrelated->setSelectedURLs({home.path(u"elsewhere/x"_s)});
    select(ws, {u"work/a.txt"_s});
    ASSERT_TRUE(finishes(ws.itemCommands().renameSelection(u"c.txt"_s)));
    ASSERT_TRUE(finishes(ws.transfers().undoLastFileOperation()));
    EXPECT_TRUE(home.exists(u"work/a.txt"_s));
    for (const auto& tab : {ws.browserTabs().selectedTab(), twin}) {
        EXPECT_EQ(shownNames(*tab), (QStringList{u"a.txt"_s, u"b.txt"_s, u"folder"_s, u"other"_s}));
        EXPECT_EQ(tab->selectedURLs(), paths({u"work/a.txt"_s}));
    }
    EXPECT_EQ(unrelated->selectedURLs(), paths({u"elsewhere/x"_s})); // not refreshed, kept
    EXPECT_FALSE(ws.fileOperationActivity().isPerforming());
    EXPECT_FALSE(ws.fileOperationActivity().statusText());
    EXPECT_FALSE(harness.quickLook.isEmpty());
}

TEST_F(WorkspaceDirectCommandsTest, EveryFailureOfTheHistoryReloadsAllTabsAndIsShownOnceInTheSelectedTab) {
    struct Case {
        const char* name;
        // Records a step and changes the disk behind the history's back.
        std::function<void(WorkspaceDirectCommandsTest&, BrowserWorkspaceModel&)> prepare;
        bool redo;
    };
    const QList<Case> cases = {
        {"nothing to undo", [](auto&, auto&) {}, false},
        {"nothing to redo", [](auto&, auto&) {}, true},
        {"item missing",
         [](WorkspaceDirectCommandsTest& t, BrowserWorkspaceModel& ws) {
             ASSERT_TRUE(finishes(ws.itemCommands().createFolder(u"made"_s)));
             // Removed directly on the disk, so the history still believes that the folder is
             // there.
             ASSERT_EQ(::rmdir(PathCodec::encode(t.home.path(u"work/made"_s)).constData()), 0);
         },
         false},
        {"folder not empty",
         [](WorkspaceDirectCommandsTest& t, BrowserWorkspaceModel& ws) {
             ASSERT_TRUE(finishes(ws.itemCommands().createFolder(u"made"_s)));
             // Undoing the creation would now delete a file the history knows nothing about, so it
             // has to refuse.
             t.home.write(u"work/made/inside.txt"_s, "x");
         },
         false},
        {"item changed",
         [](WorkspaceDirectCommandsTest& t, BrowserWorkspaceModel& ws) {
             t.home.write(u"work/p1.txt"_s, "p");
             // The file was written past the workspace. The tab must list it before it can be
             // selected.
             t.reload(ws);
             t.select(ws, {u"work/p1.txt"_s});
             ASSERT_TRUE(finishes(ws.itemCommands().renameSelection(u"q1.txt"_s)));
             // The file is removed and another one written under the same name. The path looks
             // right but the item is not the one that was renamed, so a check of the name alone
             // would not be enough.
             ASSERT_EQ(::unlink(PathCodec::encode(t.home.path(u"work/q1.txt"_s)).constData()), 0);
             t.home.write(u"work/q1.txt"_s, "another item");
         },
         false},
        {"location occupied",
         [](WorkspaceDirectCommandsTest& t, BrowserWorkspaceModel& ws) {
             // The cases share one disk, hence p2 and q2 here where the case before used p1 and
             // q1.
             t.home.write(u"work/p2.txt"_s, "p");
             t.reload(ws);
             t.select(ws, {u"work/p2.txt"_s});
             ASSERT_TRUE(finishes(ws.itemCommands().renameSelection(u"q2.txt"_s)));
             // Undo would have to move q2.txt back to a name that is taken again, and must not
             // overwrite the new file.
             t.home.write(u"work/p2.txt"_s, "squatter");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new workspace and with it an empty history, which the cases with
        // nothing to undo or redo depend on. The files on the disk stay.
        harness.workspace.reset();
        BrowserWorkspaceModel& ws = make();
        const auto unrelated = openTab(ws, u"elsewhere"_s);
        c.prepare(*this, ws);
        // A failed ASSERT inside prepare leaves only that function, so the test has to look for
        // the failure and stop by itself.
        if (::testing::Test::HasFatalFailure())
            return;
        // Changes no tab has seen: only a reload shows them, and a vanished item leaves the selection.
        home.write(u"elsewhere/new.txt"_s, "n");
        home.write(u"work/gone.txt"_s, "g");
        reload(ws);
        select(ws, {u"work/gone.txt"_s, u"work/b.txt"_s});
        // Deleted after it was listed and selected, so the tab keeps showing it until the next
        // reload.
        ASSERT_EQ(::unlink(PathCodec::encode(home.path(u"work/gone.txt"_s)).constData()), 0);
        int errorReports = 0;
        // Only a message that is set counts; the signal for a cleared message does not. That way a
        // reload that clears an old message does not disturb the count.
        QObject::connect(&ws.browserTabs().selectedTab()->browser(), &BrowserModel::errorMessageChanged,
                         [&](const std::optional<QString>& message) { errorReports += message ? 1 : 0; });

        ASSERT_TRUE(finishes(c.redo ? ws.transfers().redoLastFileOperation()
                                    : ws.transfers().undoLastFileOperation()));
        EXPECT_TRUE(shownNames(*unrelated).contains(u"new.txt"_s));
        EXPECT_FALSE(shownNames(*ws.browserTabs().selectedTab()).contains(u"gone.txt"_s));
        // The reload drops the vanished file from the selection and keeps the one that still
        // exists.
        EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), paths({u"work/b.txt"_s}));
        EXPECT_TRUE(ws.browserTabs().selectedTab()->browser().errorMessage());
        EXPECT_EQ(errorReports, 1);
        EXPECT_FALSE(unrelated->browser().errorMessage());
        EXPECT_FALSE(ws.fileOperationActivity().isPerforming());
        EXPECT_FALSE(ws.fileOperationActivity().statusText());
        // The next case opens a tab on this folder. With the file still there, the new tab would
        // list it from the start and the check for a reload would prove nothing.
        QFile::remove(home.path(u"elsewhere/new.txt"_s));
    }
}

// ----- Open, select all, information, sizes -----

TEST_F(WorkspaceDirectCommandsTest, OpeningOneFolderEntersItAndSeveralItemsOpenTabsAndFiles) {
    home.addRecordingApplication(u"recorder"_s, u"Recorder"_s, {u"text/plain"_s});
    home.setDefaultApplication(u"text/plain"_s, u"recorder"_s);
    BrowserWorkspaceModel& ws = make();
    const QUuid origin = ws.browserTabs().selectedTabID();

    select(ws, {u"work/folder"_s, u"work/other"_s, u"work/a.txt"_s});
    const qsizetype before = ws.browserTabs().tabs().size();
    // Asked for and not written out, because the new tabs are expected in the order of the listing
    // and not in that of the selection.
    const QStringList folders = ws.selectedDirectoryURLs(); // in listing order
    ASSERT_EQ(folders.size(), 2);
    ws.openCommands().openSelection();
    ASSERT_EQ(ws.browserTabs().tabs().size(), before + 2);
    EXPECT_EQ(ws.browserTabs().tabs().at(before)->browser().currentURL(), folders.at(0));
    EXPECT_EQ(ws.browserTabs().tabs().at(before + 1)->browser().currentURL(), folders.at(1));
    // The tab opened last becomes the selected one, while the tab the command came from keeps its
    // folder.
    EXPECT_EQ(ws.browserTabs().selectedTabID(), ws.browserTabs().tabs().at(before + 1)->id());
    EXPECT_EQ(ws.browserTabs().tab(origin)->browser().currentURL(), home.path(u"work"_s));
    const std::optional<QStringList> record = home.waitForRecord(u"recorder"_s);
    ASSERT_TRUE(record);
    // Local items reach the program as paths.
    EXPECT_EQ(record->mid(1), QStringList{home.path(u"work/a.txt"_s)});

    // The previous step left another tab selected. The single folder is to be opened from the
    // first one.
    ws.browserTabs().selectTab(origin);
    select(ws, {u"work/folder"_s});
    const qsizetype count = ws.browserTabs().tabs().size();
    // One folder alone is entered in the same tab, so the number of tabs stays the same.
    ws.openCommands().openSelection();
    EXPECT_EQ(ws.browserTabs().tabs().size(), count);
    ASSERT_TRUE(finishes(ws.browserTabs().selectedTab()->browser().waitUntilLoaded()));
    EXPECT_EQ(ws.browserTabs().selectedTab()->browser().currentURL(), home.path(u"work/folder"_s));
}

TEST_F(WorkspaceDirectCommandsTest, OneZipArchiveGoesToTheArchiveHandlerButAmongOthersOpensLikeAFile) {
    // The extension is in upper case, and the item must be recognised as an archive all the same.
    home.write(u"work/pack.ZIP"_s, "PK");
    BrowserWorkspaceModel& ws = make();
    QStringList extracted;
    // The handler only records the path, so nothing is extracted in this test.
    ws.setZipOpenHandler([&](const QString& archive) { extracted.append(archive); });
    reload(ws);
    select(ws, {u"work/pack.ZIP"_s});
    ws.openCommands().openSelection();
    EXPECT_EQ(extracted, QStringList{home.path(u"work/pack.ZIP"_s)});

    select(ws, {u"work/pack.ZIP"_s, u"work/a.txt"_s});
    ws.openCommands().openSelection();
    // Still the one entry from before: together with another item the archive did not go to the
    // handler.
    EXPECT_EQ(extracted.size(), 1);
}

TEST_F(WorkspaceDirectCommandsTest, OpenWithHandsEverySelectedItemToTheApplication) {
    const QString desktop = home.addRecordingApplication(u"viewer"_s, u"Viewer"_s, {u"text/plain"_s});
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"work/b.txt"_s, u"work/folder"_s});
    // The folder goes to the chosen program as well; it is not opened in a tab as it would be
    // without a program.
    ws.openCommands().openSelection(OpenWithApplication{desktop, desktop, u"Viewer"_s});
    const std::optional<QStringList> record = home.waitForRecord(u"viewer"_s);
    ASSERT_TRUE(record);
    // The first entry of the record is skipped because it is the working folder, not an argument.
    // Comparing sets leaves the order of the items open.
    EXPECT_EQ(QSet<QString>(record->begin() + 1, record->end()), paths({u"work/b.txt"_s, u"work/folder"_s}));

    select(ws, {});
    ws.openCommands().openSelection(
        OpenWithApplication{desktop, desktop, u"Viewer"_s}); // nothing: no selection
}

TEST_F(WorkspaceDirectCommandsTest, SelectAllTakesEveryShownItemAndFolderSizesAreTitled) {
    BrowserWorkspaceModel& ws = make();
    ws.selectAllItems();
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(),
              paths({u"work/a.txt"_s, u"work/b.txt"_s, u"work/folder"_s, u"work/other"_s}));
    EXPECT_EQ(harness.quickLook.last().size(), 4);

    ws.openCommands().requestDirectorySizeCalculation();
    // Several items are titled by their number, a single one by its name. The second request
    // replaces the first title at once, without waiting for the first calculation.
    EXPECT_EQ(ws.directorySizeCalculationManager().title(), u"4項目"_s);
    select(ws, {u"work/folder"_s});
    ws.openCommands().requestDirectorySizeCalculation();
    EXPECT_EQ(ws.directorySizeCalculationManager().title(), u"folder"_s);
    // The calculation runs in the background and is awaited here, so that it does not go on
    // reading the folder into the steps below.
    ASSERT_TRUE(waitUntil([&] { return !ws.directorySizeCalculationManager().isRunning(); }));

    select(ws, {u"work/a.txt"_s});
    ws.openCommands().openSelectedDirectoriesInNewTabs(); // only files: nothing
    EXPECT_EQ(ws.browserTabs().tabs().size(), 1);
}

TEST_F(WorkspaceDirectCommandsTest, InformationGoesToTheFileManagerByItsSettingAndFallsBackToTheOwnPanel) {
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.registered);
    BrowserWorkspaceModel& ws = make();
    // Selected as b, a. The expected call below lists a, b, so the items are handed over in the
    // order of the listing.
    select(ws, {u"work/b.txt"_s, u"work/a.txt"_s});

    harness.preferences.setFileInfoPresentation(FileInfoPresentation::sorvandel);
    ws.openCommands().requestFileInfo();
    ASSERT_TRUE(ws.fileInfoRequest());
    EXPECT_EQ(ws.fileInfoRequest()->itemCount, 2);

    harness.preferences.setFileInfoPresentation(FileInfoPresentation::finder);
    // Counted from here on, so the panel shown above is not included. The signal that withdraws a
    // panel carries no value and adds nothing.
    int panels = 0;
    QObject::connect(&ws, &BrowserWorkspaceModel::fileInfoRequestChanged,
                     [&](const std::optional<FileInfoSnapshot>& request) { panels += request ? 1 : 0; });
    ws.openCommands().requestFileInfo();
    EXPECT_FALSE(ws.fileInfoRequest()); // cleared before the file manager is asked
    // The call arrives over the bus some time after the command has returned.
    ASSERT_TRUE(waitUntil([&] { return !fileManager.calls.isEmpty(); }));
    EXPECT_EQ(fileManager.calls.first(),
              (FakeFileManager::Call{u"ShowItemProperties"_s, uris({u"work/a.txt"_s, u"work/b.txt"_s})}));

    // The answers come back in the order of the calls: once the refusal's panel is shown, the taken
    // request's answer has been handled too, and showed none.
    fileManager.refuses = true;
    ws.openCommands().requestFileInfo();
    ASSERT_TRUE(waitUntil([&] { return ws.fileInfoRequest().has_value(); }));
    EXPECT_EQ(ws.fileInfoRequest()->itemCount, 2);
    flushTurns();
    // Exactly one panel, and it belongs to the refused request. The one the file manager accepted
    // showed none.
    EXPECT_EQ(panels, 1);
}

// A file manager that takes long to start may show the items after its call timed out: the program then
// shows no window of its own beside it. An answer that says no file manager is there does.
TEST_F(WorkspaceDirectCommandsTest, NoOwnPanelOrTabBesideAFileManagerThatDidNotAnswerInTime) {
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.registered);
    BrowserWorkspaceModel& ws = make();
    harness.preferences.setFileInfoPresentation(FileInfoPresentation::finder);
    select(ws, {u"work/a.txt"_s});
    int panels = 0;
    QObject::connect(&ws, &BrowserWorkspaceModel::fileInfoRequestChanged,
                     [&](const std::optional<FileInfoSnapshot>& request) { panels += request ? 1 : 0; });
    // The answers come back in the order of the calls: the last one, whose reveal falls back to a new
    // tab, is handled after the two that time out.
    fileManager.errors = {u"org.freedesktop.DBus.Error.NoReply"_s, u"org.freedesktop.DBus.Error.NoReply"_s,
                          u"org.freedesktop.DBus.Error.ServiceUnknown"_s};
    // The three commands take the queued errors in turn: the information and the first reveal time
    // out, and the second reveal hears that there is no such service.
    ws.openCommands().requestFileInfo();
    ws.openCommands().revealSelectionInFinder();
    ws.openCommands().revealSelectionInFinder();
    ASSERT_TRUE(waitUntil([&] { return ws.browserTabs().tabs().size() > 1; }));
    flushTurns();
    EXPECT_EQ(fileManager.calls.size(), 3);
    EXPECT_EQ(panels, 0);
    // The first tab and one new one. Two reveals were asked for, so a third tab would mean that
    // the timed-out one had fallen back too.
    EXPECT_EQ(ws.browserTabs().tabs().size(), 2);
}

TEST(FileManagerHandOff, OnlyAnAnswerThatNeverCameLeavesTheRequestOpen) {
    using Answer = FileManagerHandOff::Answer;
    // Four names mean that no answer came. Everything else counts as refused, including a name
    // from some other program and an empty one, so an unknown error leads to the program's own
    // window and not to silence.
    const std::pair<const char*, Answer> cases[] = {
        {"org.freedesktop.DBus.Error.NoReply", Answer::unanswered},
        {"org.freedesktop.DBus.Error.Timeout", Answer::unanswered},
        {"org.freedesktop.DBus.Error.TimedOut", Answer::unanswered},
        {"org.freedesktop.DBus.Error.Disconnected", Answer::unanswered},
        {"org.freedesktop.DBus.Error.ServiceUnknown", Answer::refused},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", Answer::refused},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", Answer::refused},
        {"org.freedesktop.DBus.Error.UnknownMethod", Answer::refused},
        {"org.freedesktop.DBus.Error.UnknownObject", Answer::refused},
        {"org.freedesktop.DBus.Error.AccessDenied", Answer::refused},
        {"org.freedesktop.DBus.Error.Failed", Answer::refused},
        {"org.kde.example.Error", Answer::refused},
        {"", Answer::refused},
    };
    for (const auto& [name, answer] : cases)
        EXPECT_EQ(FileManagerHandOff::answerForError(QString::fromLatin1(name)), answer) << name;
}

TEST_F(WorkspaceDirectCommandsTest, TrashingOrMovingAnItemWithdrawsItsInformation) {
    BrowserWorkspaceModel& ws = make();
    harness.preferences.setFileInfoPresentation(FileInfoPresentation::sorvandel);
    select(ws, {u"work/folder"_s});
    ws.openCommands().requestFileInfo();
    ASSERT_TRUE(ws.fileInfoRequest());
    // The item asked about is work/folder. Moving its neighbour work/other must not withdraw the
    // information.
    ASSERT_TRUE(finishes(ws.relocations().applyDirectoryRelocations(
        {FileOperationTransfer{home.path(u"work/other"_s), home.path(u"elsewhere/other"_s)}})));
    EXPECT_TRUE(ws.fileInfoRequest()); // another folder moved
    // Here a parent moves: work/folder lies below work, so the path in the request is no longer
    // right.
    ASSERT_TRUE(finishes(ws.relocations().applyDirectoryRelocations(
        {FileOperationTransfer{home.path(u"work"_s), home.path(u"elsewhere/work"_s)}})));
    EXPECT_FALSE(ws.fileInfoRequest()); // a folder holding it moved

    // The first workspace is destroyed here, and ws must not be used after this line.
    harness.workspace.reset();
    BrowserWorkspaceModel& again = make();
    select(again, {u"work/b.txt"_s});
    again.openCommands().requestFileInfo();
    ASSERT_TRUE(again.fileInfoRequest());
    ASSERT_TRUE(finishes(again.itemCommands().moveSelectionToTrash()));
    EXPECT_FALSE(home.exists(u"work/b.txt"_s));
    EXPECT_FALSE(again.fileInfoRequest());
}

// ----- Hand-offs -----

TEST_F(WorkspaceDirectCommandsTest, RevealShowsTheSelectionOrTheFolderAndFallsBackToANewTabSelectingIt) {
    BrowserWorkspaceModel& ws = make();
    {
        // Lives only in this block. At its end the service is gone, which the fallback below
        // needs.
        FakeFileManager fileManager;
        ASSERT_TRUE(fileManager.registered);
        select(ws, {u"work/b.txt"_s, u"work/a.txt"_s});
        ws.openCommands().revealSelectionInFinder();
        // With nothing selected, the folder of the tab is shown in its parent.
        select(ws, {});
        ws.openCommands().revealSelectionInFinder();
        // Both calls are awaited while the service still exists, since leaving the block earlier
        // would turn them into fallbacks.
        ASSERT_TRUE(waitUntil([&] { return fileManager.calls.size() == 2; }));
        EXPECT_EQ(fileManager.calls.at(0),
                  (FakeFileManager::Call{u"ShowItems"_s, uris({u"work/a.txt"_s, u"work/b.txt"_s})}));
        EXPECT_EQ(fileManager.calls.at(1), (FakeFileManager::Call{u"ShowItems"_s, uris({u"work"_s})}));
        flushTurns();
        EXPECT_EQ(ws.browserTabs().tabs().size(), 1);
    }
    // No file manager on the bus. Its answer comes after those of the two taken requests: once its tab
    // is there, theirs have been handled too, and added none.
    select(ws, {u"work/a.txt"_s});
    ws.openCommands().revealSelectionInFinder();
    ASSERT_TRUE(waitUntil([&] { return ws.browserTabs().tabs().size() == 2; }));
    // The tab is there before its folder has been listed, so its selection comes later and needs a
    // wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !ws.browserTabs().selectedTab()->selectedURLs().isEmpty(); }));
    EXPECT_EQ(ws.browserTabs().tabs().size(), 2);
    EXPECT_EQ(ws.browserTabs().selectedTab()->browser().currentURL(), home.path(u"work"_s));
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), paths({u"work/a.txt"_s}));
}

TEST_F(WorkspaceDirectCommandsTest, TheTerminalStartsInTheFirstSelectedFolderElseInTheTabsFolder) {
    const QString recorder = home.addRecorder(u"term"_s);
    home.create({u"work/Tool.app/"_s});
    BrowserWorkspaceModel& ws = make();
    // The custom setting makes the command start the program at the given path, which here is a
    // recorder.
    harness.preferences.setTerminalAppBundleIdentifier(u"custom"_s);
    harness.preferences.setCustomTerminalAppPath(recorder);
    const struct {
        QStringList selection;
        QString folder;
    } cases[] = {
        {{}, u"work"_s},
        {{u"work/a.txt"_s}, u"work"_s},
        {{u"work/folder"_s}, u"work/folder"_s},
        {{u"work/Tool.app"_s}, u"work"_s}, // a package is not opened
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // A record left by the previous case would end the wait at once and be taken for the new
        // one.
        QFile::remove(home.recordPath(u"term"_s));
        select(ws, c.selection);
        ws.openCommands().openInTerminal();
        const std::optional<QStringList> record = home.waitForRecord(u"term"_s);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->value(0), home.path(c.folder)); // the working folder
    }
    // Of several selected items only the first in listing order counts.
    select(ws, {u"work/folder"_s, u"work/other"_s});
    QFile::remove(home.recordPath(u"term"_s));
    ws.openCommands().openInTerminal();
    const std::optional<QStringList> record = home.waitForRecord(u"term"_s);
    ASSERT_TRUE(record);
    // The expected folder is read from the workspace, so the test does not depend on how the
    // listing is sorted.
    EXPECT_EQ(record->value(0), ws.selectedItems().first().url);

    // The file exists but cannot be started, so the command has to report an error in the tab.
    harness.preferences.setCustomTerminalAppPath(home.path(u"work/a.txt"_s)); // neither program nor entry
    ws.openCommands().openInTerminal();
    EXPECT_TRUE(
        waitUntil([&] { return ws.browserTabs().selectedTab()->browser().errorMessage().has_value(); }));
}

// The folder is looked at and the terminal started off the main thread, on the folder's own pool; a
// refusal reaches the banner of the tab the command came from.
TEST_F(WorkspaceDirectCommandsTest, TheTerminalsFolderIsLookedAtOffTheMainThread) {
    QThread* const mainThread = QThread::currentThread();
    std::atomic<int> onMainThread = 0;
    std::atomic<int> onFolderPool = 0;
    auto folderPool = std::make_shared<QThreadPool>();
    harness.adjustEnvironment = [&](BrowserWorkspaceEnvironment& environment) {
        // Only the selected folder itself is given the separate pool; any other path keeps the
        // pool it would have had.
        environment.poolForPath = [folderPool, folder = home.path(u"work/folder"_s)](QThreadPool* pool,
                                                                                     const QString& path) {
            return path == folder ? folderPool.get() : pool;
        };
        // Starts no program. It notes whether it runs on the main thread and then fails as if the
        // path were not a folder, which gives the test an error to wait for.
        environment.openTerminal = [&](const QString& folder, const QString&) -> Result<void> {
            ++(QThread::currentThread() == mainThread ? onMainThread : onFolderPool);
            return fail(AppError::fromErrno(ENOTDIR, FileAccess::Reading, folder));
        };
    };
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"work/folder"_s});
    ws.openCommands().openInTerminal();
    ASSERT_TRUE(
        waitUntil([&] { return ws.browserTabs().selectedTab()->browser().errorMessage().has_value(); }));
    EXPECT_EQ(onMainThread, 0);
    EXPECT_EQ(onFolderPool, 1);
}
