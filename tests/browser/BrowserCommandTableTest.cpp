// The command table: one row per command, the enabled tests over the workspace's state in the
// situations a window meets, and every row's action reaching its workspace command.
#include "WorkspaceTestSupport.h"

#include "../sidebar/SidebarTestSupport.h"

#include "browser/BrowserCommandTable.h"
#include "browser/OneShotAnswer.h"
#include "cloud/OneDriveFolderMetadata.h"
#include "operations/FileOperationManager.h"
#include "platform/DesktopWords.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using C = BrowserCommand;

namespace {

// Right only while the enumerators run from zero without gaps and lastBrowserCommand is the final
// one.
constexpr int commandCount = int(lastBrowserCommand) + 1;

// Goes through the enum's values and not the table's rows, so a command without a row is visited
// too.
QList<BrowserCommand> allCommands() {
    QList<BrowserCommand> all;
    for (int i = 0; i < commandCount; ++i)
        all.append(BrowserCommand(i));
    return all;
}

// Asks each row's own predicate directly, with no surface involved. The result is the complete set
// of commands that are on, so a comparison with it also finds a command that is on but should be
// off.
std::set<BrowserCommand> enabledIn(const BrowserCommandState& state) {
    std::set<BrowserCommand> enabled;
    for (const BrowserCommandRow& row : BrowserCommandTable::rows()) {
        if (row.isEnabled(state))
            enabled.insert(row.command);
    }
    return enabled;
}

// Used in failure messages. The names come in the set's order, which is the order of the enum.
QString names(const std::set<BrowserCommand>& commands) {
    QStringList list;
    for (BrowserCommand command : commands)
        list.append(QString::fromUtf16(BrowserCommandTable::row(command).name));
    return list.join(u' ');
}

// Enabled whatever is selected, while nothing is busy, loading or in the Trash.
const std::set<BrowserCommand> alwaysOn{
    C::newFolder,
    C::newFile,
    C::newTab,
    C::duplicateTab,
    C::previousTab,
    C::nextTab,
    C::lastTab,
    C::copy,
    C::cut,
    C::paste,
    C::closeQuickLook,
    C::revealInFinder,
    C::openInTerminal,
    C::resetZoom,
    C::goToFolder,
    C::searchCurrentFolder,
    C::searchSubfolders,
    C::goBack,
    C::goUp,
    C::goUpWithoutSelection,
    C::reload,
    C::openOnline,
    C::openFolderInNewTab,
    C::copyPath,
    C::selectAll,
    C::detailedSearch,
    C::activityHistory,
    C::togglePreviewPane,
    C::showSinglePane,
    C::showSideBySidePanes,
    C::showStackedPanes,
    C::selectWorkspace,
    C::applySavedSearch,
    C::togglePinTab,
    C::openTabInNewWindow,
    C::setDefaultListColumns,
    C::saveListColumnsForDirectory,
    C::resetListColumns,
    C::openFolderInNewWindow,
    C::connectNetworkShare,
    C::disconnectNetworkShare,
    C::forgetNetworkShare,
    C::openNetworkShareInNewTab,
    C::openNetworkShareInNewWindow,
    C::setViewMode,
    C::setSortOption,
    C::setSortsAscending,
    C::toggleHiddenFiles,
    C::selectTab,
    C::zoomIn,
    C::zoomOut,
};

// base is taken by value, so shared sets such as alwaysOn stay as they are. A command found in
// both sets is simply kept once.
std::set<BrowserCommand> plus(std::set<BrowserCommand> base, const std::set<BrowserCommand>& more) {
    base.insert(more.begin(), more.end());
    return base;
}

// Erasing a command that base lacks does nothing, so a case may take away more than the set holds.
std::set<BrowserCommand> minus(std::set<BrowserCommand> base, const std::set<BrowserCommand>& less) {
    for (BrowserCommand command : less)
        base.erase(command);
    return base;
}

// An idle tab that can go back and up, with `count` items selected.
BrowserCommandState idle(int count = 0) {
    // The other fields keep the defaults of the struct: no payload, no undo, nothing busy. Each
    // case then states only what departs from that.
    BrowserCommandState state;
    state.canGoBack = true;
    state.canGoUp = true;
    state.selectionCount = count;
    return state;
}

// Returns a changed copy, which lets a case write its state as one expression inside the table.
// Change is a template parameter so that each case can pass its own lambda.
template <class Change>
BrowserCommandState with(BrowserCommandState state, Change change) {
    change(state);
    return state;
}

} // namespace

TEST(BrowserCommandTable, TitlesNameWhatALinuxDesktopHas) {
    for (const BrowserCommandRow& row : BrowserCommandTable::rows()) {
        const QString title = QString::fromUtf16(row.title);
        EXPECT_FALSE(title.contains(u"Finder"_s) || title.contains(u"Mac"_s)) << title.toStdString();
    }
    // The command keeps Finder in its own name; only the title the user reads has to use the
    // desktop's word.
    EXPECT_EQ(QString::fromUtf16(BrowserCommandTable::row(BrowserCommand::revealInFinder).title),
              DesktopWords::revealInFileManager);
}

TEST(BrowserCommandTable, EveryCommandHasOneRowWithItsOwnNameAndAnAction) {
    const std::span<const BrowserCommandRow> rows = BrowserCommandTable::rows();
    // Together with the checks below this gives exactly one row for each command: as many rows as
    // commands, and a matching row found for each of them.
    ASSERT_EQ(int(rows.size()), commandCount);
    QSet<QString> seen;
    for (BrowserCommand command : allCommands()) {
        const BrowserCommandRow& row = BrowserCommandTable::row(command);
        const QString name = QString::fromUtf16(row.name);
        SCOPED_TRACE(name.toStdString());
        // Catches a table whose rows have got out of step with the enum, for instance after a
        // command was put in the middle of one but not the other.
        EXPECT_EQ(row.command, command);
        EXPECT_FALSE(QString::fromUtf16(row.title).isEmpty());
        EXPECT_TRUE(row.isEnabled != nullptr && row.run != nullptr);
        EXPECT_FALSE(seen.contains(name));
        seen.insert(name);
        // A configurable key replaces the fixed one.
        EXPECT_FALSE(row.configurableKey && !row.key.isEmpty());
    }
}

// The situations of the window: nothing selected, one file, one folder, archives, the Trash, a busy queue,
// a question open, a folder loading and the root.
TEST(BrowserCommandTable, TheEnabledTestsFollowTheSituation) {
    // enabled is the complete set expected in that state, not just the commands of interest, so
    // one that is on by mistake fails the case as well.
    struct Case {
        const char* name;
        BrowserCommandState state;
        std::set<BrowserCommand> enabled;
    };
    // What a single selected item adds to alwaysOn while nothing is busy. Cases with two items
    // start from this set too and then take rename away.
    const std::set<BrowserCommand> oneItem{C::open,          C::duplicate,        C::quickLook, C::showInfo,
                                           C::rename,        C::moveToTrash,      C::createZIP, C::openWith,
                                           C::setLabelColor, C::setOneDriveColor, C::editTags};
    // What a selection offers whatever else holds.
    const std::set<BrowserCommand> selected{C::open,     C::quickLook,     C::showInfo,
                                            C::openWith, C::setLabelColor, C::setOneDriveColor};
    // The expected sets are put together from named ones. For two files it is alwaysOn plus
    // oneItem plus batchRename, less rename, since renaming takes one item and batch renaming
    // several. While the queue is busy the cases start from selected instead of oneItem, which
    // leaves out duplicating, trashing, compressing and editing tags, and then newFolder and
    // newFile are taken away.
    const Case cases[] = {
        {"nothing selected", idle(), alwaysOn},
        {"one file", idle(1), plus(alwaysOn, oneItem)},
        {"one folder", with(idle(1), [](auto& s) { s.hasSelectedDirectories = true; }),
         plus(plus(alwaysOn, oneItem),
              {C::openSelectedDirectoriesInNewTabs, C::openSelectedDirectoriesInNewWindows, C::calculateSize,
               C::addToFavorites})},
        {"one archive", with(idle(1), [](auto& s) { s.selectionIsOneZIP = true; }),
         plus(plus(alwaysOn, oneItem), {C::extractZIP})},
        {"two files", idle(2), minus(plus(plus(alwaysOn, oneItem), {C::batchRename}), {C::rename})},
        {"two files while the queue is busy",
         with(idle(2), [](auto& s) { s.isBusy = s.operationQueueBusy = true; }),
         minus(plus(alwaysOn, selected), {C::newFolder, C::newFile})},
        {"a cloud item to download", with(idle(1), [](auto& s) { s.hasDownloadableCloudSelection = true; }),
         plus(plus(alwaysOn, oneItem), {C::downloadCloudItems})},
        {"a OneDrive item on this device",
         with(idle(1), [](auto& s) { s.hasEvictableCloudSelection = true; }),
         plus(plus(alwaysOn, oneItem), {C::freeUpSpace})},
        {"one file and a mail client", with(idle(1), [](auto& s) { s.canShareByMail = true; }),
         plus(plus(alwaysOn, oneItem), {C::share})},
        {"nothing to share and a mail client", with(idle(), [](auto& s) { s.canShareByMail = true; }),
         alwaysOn},
        {"two panes", with(idle(), [](auto& s) { s.hasOtherPane = s.canMoveTabToOtherPane = true; }),
         plus(alwaysOn, {C::switchPane, C::moveTabToOtherPane})},
        {"a pinned tab", with(idle(), [](auto& s) { s.tabIsPinned = true; }),
         minus(alwaysOn, {C::openTabInNewWindow})},
        {"the Trash", with(idle(), [](auto& s) { s.canEmptyTrash = true; }), plus(alwaysOn, {C::emptyTrash})},
        {"something to paste, a tab closed and one to close",
         with(idle(),
              [](auto& s) {
                  // The flags are turned on together and the case expects the six commands they
                  // bring as a group, so it does not show which flag brings which command.
                  s.hasTransferPayload = s.hasClosedTabs = s.canCloseSelectedTab = true;
                  s.fileUndoActionName = u"コピー"_s;
              }),
         plus(alwaysOn, {C::pasteAsMove, C::reopenClosedTab, C::closeTab, C::closeOtherTabs, C::undo})},
        // A queued operation runs: nothing new that changes files starts from the commands.
        {"one file while the queue is busy",
         with(idle(1),
              [](auto& s) {
                  // The payload and the names to undo and redo are present on purpose:
                  // pasteAsMove, undo and redo have to stay off all the same while the queue is
                  // busy. Renaming a single item stays on.
                  s.isBusy = s.operationQueueBusy = true;
                  s.hasTransferPayload = true;
                  s.fileUndoActionName = s.fileRedoActionName = u"移動"_s;
              }),
         minus(plus(plus(alwaysOn, selected), {C::rename}), {C::newFolder, C::newFile})},
        {"a conflict question open",
         with(idle(1),
              [](auto& s) {
                  // Busy without operationQueueBusy: an open question holds things up, not a
                  // running operation. The expected set is the same as for the busy queue above;
                  // the two situations part only on other surfaces, as the toolbar's trash shows
                  // further down.
                  s.isBusy = true;
                  s.canPrepareQueuedFileOperation = false;
                  s.hasTransferPayload = true;
              }),
         minus(plus(plus(alwaysOn, selected), {C::rename}), {C::newFolder, C::newFile})},
        {"loading at the root", with(idle(), [](auto& s) { s.isLoading = true, s.canGoUp = false; }),
         minus(alwaysOn, {C::goBack, C::goUp, C::goUpWithoutSelection, C::reload})},
        // A folder that never ends loading (its server stopped answering) can still be left upwards.
        {"loading below the root", with(idle(), [](auto& s) { s.isLoading = true; }),
         minus(alwaysOn, {C::goBack, C::reload})},
    };
    for (const Case& c : cases) {
        const std::set<BrowserCommand> enabled = enabledIn(c.state);
        // Both sets are printed by name, since the enum values alone would say little about which
        // command differs.
        EXPECT_EQ(enabled, c.enabled) << c.name << "\n enabled:  " << names(enabled).toStdString()
                                      << "\n expected: " << names(c.enabled).toStdString();
    }
}

TEST(BrowserCommandTable, ArchivesAreKnownByTheirExtensionInAnyCase) {
    EXPECT_TRUE(BrowserCommandTable::isZIPPath(u"/d/A.ZIP"_s));
    EXPECT_TRUE(BrowserCommandTable::isZIPPath(u"/d/a.zip"_s));
    // The first path is a file called zip that has no extension. In the second the extension
    // belongs to the parent folder, which does not count.
    EXPECT_FALSE(BrowserCommandTable::isZIPPath(u"/d/zip"_s));
    EXPECT_FALSE(BrowserCommandTable::isZIPPath(u"/d.zip/a"_s));
}

namespace {

// A workspace at /home/user listing a file, a folder, an archive and a cloud item not downloaded, with a
// second tab at the folder; the window's hooks and the workspace's hand-offs counted.
class CommandTargetTest : public TempHomeTest {
protected:
    // Hides the member of the same name in TempHomeTest, which is the temporary folder on disk.
    // Code here that needs a real file has to write TempHomeTest::home. The paths below are built
    // from this one, so it must stay above them.
    static inline const QString home = u"/home/user"_s;
    static inline const QString file = home + u"/a.txt"_s;
    static inline const QString folder = home + u"/Folder"_s;
    static inline const QString archive = home + u"/x.zip"_s;
    static inline const QString cloud = home + u"/cloud.txt"_s;
    static inline const QString drive = home + u"/Drive"_s;
    static inline const OpenWithApplication editor{u"/apps/e.desktop"_s, u"/apps/e.desktop"_s, u"E"_s};
    // Has to differ from the columns a tab starts with: the rows about columns are checked to be
    // unreached before they run, and that check would fail if these were already in force.
    static inline const ListViewColumnConfiguration customColumns{
        {FileListColumn::name, FileListColumn::kind}, {}};

    // A new harness (an earlier one's workspace and session are gone).
    WorkspaceHarness& newHarness() {
        // The earlier harness goes before anything is replaced, since its workspace still uses the
        // earlier sidebar. References to a workspace from a previous call are dangling from here
        // on.
        dropHarness();
        harness = std::make_unique<WorkspaceHarness>();
        // Made ahead of the workspace because the configuration holds only a plain pointer to it.
        // The fixture owns the sidebar and must keep it for as long as the harness lives.
        sidebar = makeSidebar();
        harness->configuration.sidebar = sidebar.get();
        harness->existing = {home, folder, sidebar->trashURL()};
        // Replaces the workspace's ways out to the terminal, the file manager, the cloud and the
        // mail client by functions that note the call or return a fixed answer. A note is one
        // string of a word and the paths, such as "reveal /home/user/a.txt", and the tests compare
        // it literally.
        harness->adjustEnvironment = [this](BrowserWorkspaceEnvironment& environment) {
            environment.browser.homeDirectory = [] { return home; };
            // Called off the main thread.
            environment.openTerminal = [this](const QString& at, const QString&) -> Result<void> {
                // hooks belongs to the main thread, so the note is sent there through the
                // application object instead of being written from the worker. It therefore
                // appears only after the event loop has turned, and a test has to wait for it.
                QMetaObject::invokeMethod(qApp, [this, at] { hooks.append(u"terminal "_s + at); });
                return {};
            };
            environment.showItemsInFileManager = [this](const QStringList& paths,
                                                        FileManagerHandOff::Completion done) {
                hooks.append(u"reveal "_s + paths.join(u' '));
                // The answer is given inside the call, so no hand-off is left pending when the
                // workspace is taken down.
                done(FileManagerHandOff::Answer::accepted);
            };
            environment.showItemPropertiesInFileManager = [this](const QStringList& paths,
                                                                 FileManagerHandOff::Completion done) {
                hooks.append(u"properties "_s + paths.join(u' '));
                done(FileManagerHandOff::Answer::accepted);
            };
            // Called off the main thread.
            environment.requestCloudDownload = [this](const QStringList& paths) {
                QMetaObject::invokeMethod(qApp,
                                          [this, paths] { hooks.append(u"download "_s + paths.join(u' ')); });
                // An empty list means that no item was refused.
                return QList<FileOperationItemFailure>();
            };
            OpenWithService openWith;
            // The items and the application are taken by value, as a coroutine's parameters have
            // to be if they are to outlast the caller's own variables.
            openWith.openHandler = [this](QStringList items,
                                          QString application) -> QCoro::Task<Result<void>> {
                hooks.append(u"open "_s + items.join(u' ') + u" with "_s + application);
                co_return Result<void>{};
            };
            environment.openWithService = openWith;
            // Gives the same answer for each folder, with an editor page and an account, so the
            // OneDrive commands find a folder they can work on. Names under .invalid are reserved
            // and never resolve.
            environment.oneDriveFolderMetadata = [](const QString&) {
                OneDriveFolderMetadata metadata;
                metadata.editorURL = QUrl(u"https://example.invalid/page"_s);
                metadata.account = OneDriveAccountIdentity{};
                return std::optional(metadata);
            };
            environment.writeOneDriveFolderColor = [](OneDriveFolderColor, OneDriveColorWriteTarget,
                                                      std::function<bool()>) -> QCoro::Task<Result<void>> {
                co_return Result<void>{};
            };
            environment.invalidateCloudStatus = [](const QString&) {};
            environment.refreshOneDriveFolderColors = [](bool) { return qint64(0); };
            // Fixed to true so that the share command depends on the selection alone and not on
            // the mail client of the machine running the test.
            environment.canShareByMail = [] { return true; };
        };
        return *harness;
    }
    // A transfer that a row started may still run on the operations thread and report to the harness's
    // queue: the harness goes only once that work has ended.
    void dropHarness() {
        (void)waitUntil([] { return ThreadPools::operations()->activeThreadCount() == 0; });
        // Settled once before the harness goes, so nothing still reports to it, and once more at
        // the end for whatever taking down the harness and the sidebar has set off.
        settleBackgroundWork();
        // The harness first: its workspace points to the sidebar without owning it.
        harness.reset();
        sidebar.reset();
        settleBackgroundWork();
    }

    // Builds a sidebar that sees no mounts, no user folders and no cloud locations, and takes each
    // path for a local folder. What it holds therefore does not vary with the machine.
    std::unique_ptr<SidebarModel> makeSidebar() {
        resolver->mountTable = [] { return Result<MountTable>(MountTable()); };
        SidebarModel::Environment environment;
        environment.homeDirectory = [] { return home; };
        environment.userFolder = [](const QString&) { return std::optional<QString>(); };
        environment.isOnRemoteVolume = [](const QString&) { return false; };
        environment.isFolder = [](const QString&) { return true; };
        environment.cloudLocations = [](const QString&) { return QList<CloudLocation>(); };
        environment.oneDriveLocations = [](const QString&) { return QList<CloudLocation>(); };
        // A new store each time, so a favourite added for one row is not there for the next. It is
        // declared ahead of the sidebar, which is therefore destroyed before it; here the old
        // sidebar is already gone, because newHarness drops it first.
        sidebarDefaults = std::make_unique<InMemoryDefaultsStore>();
        return std::make_unique<SidebarModel>(*sidebarDefaults, u"SidebarFavorites.v1"_s, resolver, volumes,
                                              mounter, environment);
    }
    // Done by hand and not left to the members' own order: hooks is declared after the harness and
    // would be destroyed first, while work still running could try to write to it.
    ~CommandTargetTest() override { dropHarness(); }

    // Builds a fresh workspace and points target at it, with a noting function behind each window
    // hook. It may be called repeatedly within a test; target then starts over, so a tab, share or
    // other argument set for an earlier workspace is not carried along.
    BrowserWorkspaceModel& make() {
        hooks.clear();
        target = {};
        newHarness();
        BrowserWorkspaceModel& made = harness->make();
        // Answers the first listing, the one the opening tab asked for, with five items of
        // different kinds. The check for selecting everything relies on that number.
        harness->listing->complete(0, QList<FileItem>{fileItem(file), folderItem(folder), fileItem(archive),
                                                      cloudItem(cloud), oneDriveFolder(drive)});
        // Added without being selected. The first tab stays the selected one, so a command meant
        // for a given tab can be told from one that acts on the selected tab.
        second = made.browserTabs().addTab(folder, BrowserViewMode::list, false);
        harness->completeListings();
        target.workspace = &made;
        // The name is captured by value because the hook made here lives on in target after make()
        // has returned.
        const auto count = [this](const QString& name) { return [this, name] { hooks.append(name); }; };
        target.openSelectedDirectoriesInNewWindows = count(u"new windows"_s);
        target.toggleQuickLook = count(u"quick look"_s);
        target.closeQuickLook = count(u"close quick look"_s);
        target.goUpSelectingFolderLeft = count(u"up selecting"_s);
        target.confirmEmptyTrash = count(u"empty trash"_s);
        target.calculateSizes = count(u"sizes"_s);
        const auto countItems = [this](const QString& name) {
            return [this, name](const QStringList& items) { hooks.append(name + u' ' + items.join(u' ')); };
        };
        target.share = countItems(u"share"_s);
        target.openOnline = countItems(u"online"_s);
        target.showBatchRename = count(u"batch rename"_s);
        target.showTagEditor = count(u"tag editor"_s);
        target.showDetailedSearch = count(u"detailed search"_s);
        target.showActivityHistory = count(u"activity history"_s);
        target.togglePreviewPane = count(u"preview pane"_s);
        target.openTabInNewWindow = [this](const QUuid& tab) {
            hooks.append(u"tab window "_s + tab.toString());
        };
        target.openFolderInNewWindow = [this](const QString& at) { hooks.append(u"folder window "_s + at); };
        const auto countShare = [this](const QString& name) {
            return [this, name](const NetworkShare& share) { hooks.append(name + u' ' + share.remoteURL); };
        };
        // Filled by position, so the order here has to match the order of the struct's members:
        // connect, disconnect, forget, open in a tab, open in a window.
        target.networkShares = {countShare(u"connect"_s), countShare(u"disconnect"_s),
                                countShare(u"forget"_s), countShare(u"share tab"_s),
                                countShare(u"share window"_s)};
        // Values for commands that need more than a selection. The others, such as the view mode,
        // the tab's position or the saved search, are set by the entries that use them.
        target.application = editor;
        target.labelColor = FinderTagColor::red;
        target.oneDriveColor = OneDriveFolderColor::blue;
        return made;
    }

    static FileItem fileItem(const QString& path) {
        FileItem item;
        item.url = path;
        item.name = PathCodec::fileName(path);
        return item;
    }
    // navigationURL is what sets a folder apart besides isDirectory: it holds the path to go to
    // when the folder is opened.
    static FileItem folderItem(const QString& path) {
        FileItem item = fileItem(path);
        item.isDirectory = true;
        item.navigationURL = path;
        return item;
    }
    static FileItem oneDriveFolder(const QString& path) {
        FileItem item = folderItem(path);
        item.isInOneDrive = true;
        return item;
    }
    // Left in the state notDownloaded, which makes a selection of it count as downloadable.
    static FileItem cloudItem(const QString& path) {
        FileItem item = fileItem(path);
        item.cloudState.kind = CloudItemState::Kind::notDownloaded;
        return item;
    }

    std::unique_ptr<InMemoryDefaultsStore> sidebarDefaults;
    std::shared_ptr<SessionFileReferenceResolver> resolver = std::make_shared<SessionFileReferenceResolver>();
    FakeVolumeSource volumes;
    FakeMounter mounter;
    std::unique_ptr<SidebarModel> sidebar;
    std::unique_ptr<WorkspaceHarness> harness;
    BrowserCommandTarget target;
    // The tab that make() adds at the folder, behind the selected one.
    QUuid second;
    // Notes of what the window's hooks and the workspace's hand-offs were asked, in the order they
    // arrived on the main thread.
    QStringList hooks;
};

} // namespace

// Every row, run on the workspace, reaches the workspace's command (or the window's hook) for it.
TEST_F(CommandTargetTest, EveryRowReachesItsCommand) {
    // One command's proof. arrange brings the workspace into a state in which the command is
    // enabled, takes down the values from before and returns the check. The check has to say false
    // until the command has run, so an entry whose check holds from the start fails.
    struct Reach {
        BrowserCommand command;
        // Prepares the workspace; returns what tells that the command ran.
        std::function<std::function<bool()>(BrowserWorkspaceModel&)> arrange;
    };
    // Selects first and lets the inner part take its values from before only afterwards, so that
    // the selecting itself is not mistaken for the command's effect.
    const auto selecting = [](QSet<QString> selection, auto reached) {
        return [selection, reached](BrowserWorkspaceModel& ws) -> std::function<bool()> {
            ws.browserTabs().selectedTab()->setSelectedURLs(selection);
            return reached(ws);
        };
    };
    // Takes one of the workspace's request counters as a pointer to its getter. The count must
    // rise by exactly one, so a command that asks twice fails as well.
    const auto counter = [](int (BrowserWorkspaceModel::*value)() const) {
        return [value](BrowserWorkspaceModel& ws) -> std::function<bool()> {
            const int before = (ws.*value)();
            return [&ws, value, before] { return (ws.*value)() == before + 1; };
        };
    };
    // change may be negative: two tabs are open after make(), so closing one expects 2 - 1 = 1 and
    // opening one expects 3.
    const auto tabCount = [](int change) {
        return [change](BrowserWorkspaceModel& ws) -> std::function<bool()> {
            const qsizetype before = ws.browserTabs().tabs().size();
            return [&ws, before, change] { return ws.browserTabs().tabs().size() == before + change; };
        };
    };
    // There are two tabs and the first is selected, so previous, next and last all lead to the
    // second one. The previous tab has to wrap round from the first for this to hold.
    const auto selectsAnotherTab = [](BrowserWorkspaceModel& ws) -> std::function<bool()> {
        const QUuid before = ws.browserTabs().selectedTabID();
        return [&ws, before] { return ws.browserTabs().selectedTabID() != before; };
    };
    const auto hook = [this](const QString& name) {
        return [this, name](BrowserWorkspaceModel&) -> std::function<bool()> {
            return [this, name] { return hooks.contains(name); };
        };
    };
    // The command started file work: a status text, a preparation or an operation in the queue.
    const auto startsFileWork = [](BrowserWorkspaceModel& ws) -> std::function<bool()> {
        // Shared by the connected functions and the returned check, which both live on after this
        // function has returned.
        auto started = std::make_shared<bool>(false);
        const auto mark = [started] { *started = true; };
        // File work can show itself first in the preparation, in a direct operation or in the
        // queue, so all three are watched. The flag stays set once raised, and work that is over
        // before the check looks is still seen.
        QObject::connect(&ws.transfers(), &BrowserTransfers::isPreparingFileOperationChanged, &ws, mark);
        QObject::connect(&ws.fileOperationActivity(), &FileOperationActivity::isPerformingChanged, &ws, mark);
        QObject::connect(&ws.transfers().fileOperationManager(), &FileOperationManager::changed, &ws, mark);
        return [started] { return *started; };
    };
    const auto shows = [](const QString& url) {
        return [url](BrowserWorkspaceModel& ws) -> std::function<bool()> {
            return [&ws, url] { return ws.browserTabs().selectedTab()->browser().currentURL() == url; };
        };
    };
    const auto requestsSearch = [](BrowserSearchScope scope) {
        return [scope](BrowserWorkspaceModel& ws) -> std::function<bool()> {
            // Held by a shared pointer because a QSignalSpy cannot be copied, while a function
            // kept in std::function has to be copyable.
            auto spy = std::make_shared<QSignalSpy>(&ws, &BrowserWorkspaceModel::searchFocusRequestChanged);
            return [&ws, spy, scope] {
                // Exactly one announcement, and the scope must have been set on the tab as well,
                // which is what tells the two search commands apart.
                return spy->size() == 1 && ws.browserTabs().selectedTab()->searchScope() == scope;
            };
        };
    };
    const QSet<QString> oneFile{file};
    // A file made and its creation recorded, for the undo; undone again, for the redo.
    const auto record = [this](BrowserWorkspaceModel& ws) {
        // A real file in the temporary folder, since undoing and redoing its creation has to have
        // something on disk to work on.
        TempHomeTest::home.create({u"made.txt"_s});
        QCoro::Task<> recording = ws.transfers().recordHistoryAsynchronously(
            FileOperationHistory::Operation::createEmptyFile(TempHomeTest::home.path(u"made.txt"_s)));
        // Recording runs on its own. The undo is enabled only when it has a name to show, so the
        // wait ends when that name is there.
        return waitUntil([&] { return ws.transfers().fileUndoActionName().has_value(); });
    };
    const auto recorded = [&](BrowserWorkspaceModel& ws) -> std::function<bool()> {
        EXPECT_TRUE(record(ws));
        // The watch begins only after the recording has ended, so nothing the recording set off
        // counts as the undo.
        return startsFileWork(ws);
    };
    const auto recordedAndUndone = [&](BrowserWorkspaceModel& ws) -> std::function<bool()> {
        EXPECT_TRUE(record(ws));
        QCoro::Task<> undo = ws.transfers().undoLastFileOperation();
        // The undo has to be over before the watch for the redo begins. Otherwise signals from its
        // end could pass for the redo's start, and the redo is not enabled while the workspace is
        // busy.
        EXPECT_TRUE(
            waitUntil([&] { return !ws.transfers().isBusy() && ws.transfers().fileRedoActionName(); }));
        return startsFileWork(ws);
    };
    // Directs the command to the tab in the background. make() resets target for each entry, so
    // the tab does not stay set for the next one.
    const auto onSecondTab = [this](auto reached) {
        return [this, reached](BrowserWorkspaceModel& ws) -> std::function<bool()> {
            target.tab = second;
            return reached(ws);
        };
    };
    // The share commands hand the target's share to the sidebar's request.
    const auto onShare = [this](const QString& request) {
        return [this, request](BrowserWorkspaceModel&) -> std::function<bool()> {
            // The check looks for the request's word together with this address, so a share that
            // reached the wrong request does not pass.
            target.networkShare = NetworkShare{u"smb://nas/Docs"_s, std::nullopt, u"Docs"_s};
            return [this, request] { return hooks.contains(request + u" smb://nas/Docs"_s); };
        };
    };
    const auto showsTwoPanes = [](BrowserSplitAxis axis) {
        return [axis](BrowserWorkspaceModel& ws) -> std::function<bool()> {
            // Both the number of panes and the direction are compared, because the two split
            // commands differ only in the direction.
            return [&ws, axis] {
                return ws.browserTabs().paneLayout().visiblePanes.size() == 2 &&
                       ws.browserTabs().paneLayout().splitAxis == axis;
            };
        };
    };

    // One entry for each command. Their order has no effect, as each runs on a workspace of its
    // own. The lambdas hold references to that workspace and must not be called once the next one
    // is made.
    const std::vector<Reach> reaches = {
        {C::newFolder, counter(&BrowserWorkspaceModel::newFolderRequest)},
        {C::newFile, counter(&BrowserWorkspaceModel::newFileRequest)},
        {C::newTab, tabCount(1)},
        {C::closeTab, tabCount(-1)},
        {C::duplicateTab, tabCount(1)},
        {C::reopenClosedTab,
         [&](BrowserWorkspaceModel& ws) {
             // Closed first so that there is a tab to reopen. The counting starts after that, from
             // one tab to two.
             ws.browserTabs().closeTab(second);
             return tabCount(1)(ws);
         }},
        {C::openSelectedDirectoriesInNewTabs, selecting({folder}, tabCount(1))},
        {C::openSelectedDirectoriesInNewWindows, selecting({folder}, hook(u"new windows"_s))},
        {C::previousTab, selectsAnotherTab},
        {C::nextTab, selectsAnotherTab},
        {C::lastTab, selectsAnotherTab},
        {C::undo, recorded},
        {C::redo, recordedAndUndone},
        {C::copy, selecting(oneFile,
                            [this](BrowserWorkspaceModel& ws) -> std::function<bool()> {
                                return [this, &ws] {
                                    // The count comes first, so the payload is read only once
                                    // something has been put on the pasteboard.
                                    return harness->pasteboard.changeCount() > 0 &&
                                           ws.transfers().transferPayload()->operation ==
                                               FileTransferOperation::copy;
                                };
                            })},
        {C::cut, selecting(oneFile,
                           [](BrowserWorkspaceModel& ws) -> std::function<bool()> {
                               return [&ws] {
                                   return ws.transfers().transferPayload()->operation ==
                                          FileTransferOperation::move;
                               };
                           })},
        {C::paste,
         [&](BrowserWorkspaceModel& ws) {
             // Written before the watch begins, so that only the pasting can raise the flag.
             ws.transfers().writeTransferPayload({file}, FileTransferOperation::copy);
             return startsFileWork(ws);
         }},
        {C::pasteAsMove,
         [&](BrowserWorkspaceModel& ws) {
             ws.transfers().writeTransferPayload({file}, FileTransferOperation::copy);
             return startsFileWork(ws);
         }},
        {C::open, selecting({folder}, shows(folder))},
        {C::duplicate, selecting(oneFile, startsFileWork)},
        {C::quickLook, selecting(oneFile, hook(u"quick look"_s))},
        {C::closeQuickLook, hook(u"close quick look"_s)},
        {C::showInfo, selecting(oneFile,
                                [](BrowserWorkspaceModel& ws) -> std::function<bool()> {
                                    auto spy = std::make_shared<QSignalSpy>(
                                        &ws, &BrowserWorkspaceModel::fileInfoRequestChanged);
                                    return [spy] { return !spy->isEmpty(); };
                                })},
        {C::rename, selecting(oneFile, counter(&BrowserWorkspaceModel::renameRequest))},
        {C::moveToTrash, selecting(oneFile, startsFileWork)},
        {C::revealInFinder, selecting(oneFile, hook(u"reveal "_s + file))},
        {C::openInTerminal, hook(u"terminal "_s + home)},
        {C::searchCurrentFolder, requestsSearch(BrowserSearchScope::currentFolder)},
        {C::searchSubfolders, requestsSearch(BrowserSearchScope::subfolders)},
        {C::resetZoom,
         [](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             // Moved away from 100 first, as the check would otherwise hold before the command
             // ran.
             ws.preferences().setUiZoomPercent(150);
             return [&ws] { return ws.preferences().uiZoomPercent() == 100; };
         }},
        {C::goToFolder, counter(&BrowserWorkspaceModel::pathFocusRequest)},
        {C::goBack,
         [&](BrowserWorkspaceModel& ws) {
             // Visiting the folder puts home into the history. The listing has to be completed as
             // well, because going back is not enabled while a folder loads.
             ws.browserTabs().selectedTab()->browser().navigate(folder);
             harness->completeListings();
             return shows(home)(ws);
         }},
        {C::goForward,
         [&](BrowserWorkspaceModel& ws) {
             // Into the folder and back again, with each listing completed, which leaves the tab
             // at home with the folder as the place ahead.
             ws.browserTabs().selectedTab()->browser().navigate(folder);
             harness->completeListings();
             ws.browserTabs().selectedTab()->browser().goBack();
             harness->completeListings();
             return shows(folder)(ws);
         }},
        {C::goUp, hook(u"up selecting"_s)},
        {C::goUpWithoutSelection, shows(u"/home"_s)},
        {C::reload,
         [&](BrowserWorkspaceModel&) -> std::function<bool()> {
             // Counts listings asked for, whether or not they were answered, so a reload shows as
             // one more call.
             const std::size_t before = harness->listing->calls.size();
             return [this, before] { return harness->listing->calls.size() == before + 1; };
         }},
        {C::emptyTrash,
         [&](BrowserWorkspaceModel& ws) {
             // Emptying is enabled only while the tab shows the Trash, so the tab goes there
             // first.
             ws.browserTabs().selectedTab()->browser().navigate(sidebar->trashURL());
             harness->completeListings();
             return hook(u"empty trash"_s)(ws);
         }},
        {C::downloadCloudItems, selecting({cloud}, hook(u"download "_s + cloud))},
        {C::createZIP, selecting(oneFile, startsFileWork)},
        {C::extractZIP, selecting({archive}, startsFileWork)},
        {C::openWith, selecting(oneFile, hook(u"open "_s + file + u" with "_s + editor.url))},
        {C::calculateSize, selecting({folder}, hook(u"sizes"_s))},
        {C::setLabelColor, selecting(oneFile, startsFileWork)},
        {C::setOneDriveColor, selecting({drive},
                                        [&](BrowserWorkspaceModel& ws) {
                                            ws.preferences().setUsesOneDriveSignIn(true);
                                            return startsFileWork(ws);
                                        })},
        {C::addToFavorites, selecting({folder, file},
                                      [this](BrowserWorkspaceModel&) -> std::function<bool()> {
                                          // A folder and a file are selected, yet only one entry
                                          // may be added: folders can become favourites and the
                                          // file is passed over.
                                          const qsizetype before = sidebar->favorites().size();
                                          return [this, before] {
                                              const QList<SidebarLocation>& favourites = sidebar->favorites();
                                              return favourites.size() == before + 1 &&
                                                     favourites.last().url == folder;
                                          };
                                      })},
        {C::freeUpSpace, selecting({drive}, startsFileWork)},
        {C::share, selecting(oneFile, hook(u"share "_s + file))},
        {C::openOnline, hook(u"online "_s + home)},
        {C::openFolderInNewTab,
         [&](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             // No folder is set on the target, so the new tab has to open the selected tab's own
             // folder, home.
             const qsizetype before = ws.browserTabs().tabs().size();
             return [&ws, before] {
                 return ws.browserTabs().tabs().size() == before + 1 &&
                        ws.browserTabs().selectedTab()->browser().currentURL() == home;
             };
         }},
        {C::copyPath,
         [this](BrowserWorkspaceModel&) -> std::function<bool()> {
             return [this] {
                 // With nothing selected it is the path of the folder itself that is copied.
                 const QMimeData* data = harness->pasteboard.mimeData();
                 return data && data->text() == home;
             };
         }},
        {C::selectAll,
         [](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             // Five is the number of items make() lists.
             return [&ws] { return ws.browserTabs().selectedTab()->selectedURLs().size() == 5; };
         }},
        {C::switchPane,
         [](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             // There has to be a second pane to switch to. The active pane is noted after the
             // split, in case splitting changes it.
             ws.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
             const BrowserPaneID before = ws.browserTabs().paneLayout().activePaneID;
             return [&ws, before] { return ws.browserTabs().paneLayout().activePaneID != before; };
         }},
        {C::batchRename, selecting({file, archive}, hook(u"batch rename"_s))},
        {C::editTags, selecting(oneFile, hook(u"tag editor"_s))},
        {C::detailedSearch, hook(u"detailed search"_s)},
        {C::activityHistory, hook(u"activity history"_s)},
        {C::togglePreviewPane, hook(u"preview pane"_s)},
        {C::showSinglePane,
         [](BrowserWorkspaceModel& ws) -> std::
                                           function<bool()> {
                                               // Split first, as a window with one pane would
                                               // satisfy the check from the start.
                                               ws.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
                                               return [&ws] {
                                                   return ws.browserTabs().paneLayout().visiblePanes.size() ==
                                                          1;
                                               };
                                           }},
        {C::showSideBySidePanes, showsTwoPanes(BrowserSplitAxis::horizontal)},
        {C::showStackedPanes, showsTwoPanes(BrowserSplitAxis::vertical)},
        {C::selectWorkspace,
         [this](BrowserWorkspaceModel& ws) -> std::
                                               function<bool()> {
                                                   // Creating a workspace must not already switch to
                                                   // it, or the check before the run would fail. The id
                                                   // is tested as well, so a creation that failed
                                                   // cannot pass for a switch.
                                                   const std::optional<QUuid> other =
                                                       ws.session().createWorkspace(u"仕事"_s);
                                                   target.savedWorkspace = other;
                                                   return [&ws, other] {
                                                       return other &&
                                                              ws.session().activeWorkspaceID() == other;
                                                   };
                                               }},
        {C::applySavedSearch,
         [this](BrowserWorkspaceModel& ws) -> std::
                                               function<bool()> {
                                                   SavedSearch search;
                                                   search.id = QUuid::createUuid();
                                                   search.name = u"請求書"_s;
                                                   search.query = u"請求"_s;
                                                   search.scope = BrowserSearchScope::subfolders;
                                                   target.savedSearch = search;
                                                   return [&ws] {
                                                       const BrowserWorkspaceModel::TabPointer tab =
                                                           ws.browserTabs().selectedTab();
                                                       // Both the text and the scope of the saved search
                                                       // have to arrive on the selected tab.
                                                       return tab->searchText() == u"請求"_s &&
                                                              tab->searchScope() ==
                                                                  BrowserSearchScope::subfolders;
                                                   };
                                               }},
        // The tab commands act on the second tab, which is not the selected one.
        {C::togglePinTab, onSecondTab([this](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             return [this, &ws] { return ws.browserTabs().tab(second)->isPinned(); };
         })},
        {C::openTabInNewWindow, onSecondTab([this](BrowserWorkspaceModel&) -> std::function<bool()> {
             return [this] { return hooks.contains(u"tab window "_s + second.toString()); };
         })},
        {C::moveTabToOtherPane, onSecondTab([this](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             // Gives the second tab another pane to go to; the tab itself still has to be moved
             // there by the command.
             ws.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
             return [this, &ws] { return ws.browserTabs().pane(second) == BrowserPaneID::secondary(); };
         })},
        {C::closeOtherTabs, onSecondTab([this](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             return [this, &ws] {
                 // The tab given is the one that stays. The first tab was selected and is closed,
                 // so the selection has to pass to the second.
                 return ws.browserTabs().tabs().size() == 1 && ws.browserTabs().selectedTabID() == second;
             };
         })},
        {C::setDefaultListColumns, onSecondTab([this](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             // Only the second tab gets these columns, so the default can have taken them from no
             // other tab.
             ws.browserTabs().tab(second)->setListColumnConfiguration(customColumns);
             return [&ws] { return ws.preferences().visibleColumns() == customColumns.visibleColumns; };
         })},
        {C::saveListColumnsForDirectory,
         onSecondTab([this](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             // The columns are stored under the folder the second tab shows, not under the
             // selected tab's home.
             ws.browserTabs().tab(second)->setListColumnConfiguration(customColumns);
             return [&ws] {
                 const auto stored = ws.directoryViewPreferences().settings(folder);
                 return stored && stored->listColumnConfiguration == customColumns;
             };
         })},
        {C::resetListColumns, onSecondTab([this](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             // The selected tab was left alone and stands for the normal columns. After the reset
             // the second tab has to agree with it again.
             ws.browserTabs().tab(second)->setListColumnConfiguration(customColumns);
             return [this, &ws] {
                 return ws.browserTabs().tab(second)->listColumnConfiguration() ==
                        ws.browserTabs().selectedTab()->listColumnConfiguration();
             };
         })},
        {C::openFolderInNewWindow, hook(u"folder window "_s + home)},
        {C::connectNetworkShare, onShare(u"connect"_s)},
        {C::disconnectNetworkShare, onShare(u"disconnect"_s)},
        {C::forgetNetworkShare, onShare(u"forget"_s)},
        {C::openNetworkShareInNewTab, onShare(u"share tab"_s)},
        {C::openNetworkShareInNewWindow, onShare(u"share window"_s)},
        // The argument rows act on the selected tab (the first), or on the tab at the position.
        {C::setViewMode,
         [this](BrowserWorkspaceModel& ws) -> std::
                                               function<bool()> {
                                                   target.viewMode = BrowserViewMode::columns;
                                                   return [&ws] {
                                                       return ws.browserTabs().selectedTab()->viewMode() ==
                                                              BrowserViewMode::columns;
                                                   };
                                               }},
        {C::setSortOption,
         [this](BrowserWorkspaceModel& ws) -> std::
                                               function<bool()> {
                                                   target.sortOption = FileSortOption::fileSize;
                                                   return [&ws] {
                                                       return ws.browserTabs().selectedTab()->sortOption() ==
                                                              FileSortOption::fileSize;
                                                   };
                                               }},
        {C::setSortsAscending,
         [this](BrowserWorkspaceModel& ws)
             -> std::
                 function<bool()> {
                     // Taken as the opposite of the tab's present order, so there is a change to
                     // make whichever order a tab starts with.
                     target.sortsAscending = !ws.browserTabs().selectedTab()->sortsAscending();
                     return [this, &ws] {
                         return ws.browserTabs().selectedTab()->sortsAscending() == *target.sortsAscending;
                     };
                 }},
        {C::toggleHiddenFiles,
         [](BrowserWorkspaceModel& ws) -> std::
                                           function<bool()> {
                                               const bool before = ws.preferences().showsHiddenFiles();
                                               return [&ws, before] {
                                                   return ws.preferences().showsHiddenFiles() != before;
                                               };
                                           }},
        {C::selectTab,
         [this](BrowserWorkspaceModel& ws) -> std::
                                               function<bool()> {
                                                   // Positions count from zero, so 1 is the second tab.
                                                   target.tabIndex = 1;
                                                   return [this, &ws] {
                                                       return ws.browserTabs().selectedTabID() == second;
                                                   };
                                               }},
        // A pane's zoom steps its own tab's: the second tab shows icons, the selected one a list.
        {C::zoomIn, onSecondTab([this](BrowserWorkspaceModel& ws) -> std::function<bool()> {
             // With icons shown, one step takes the tab's own scale to 1.1 and leaves the
             // interface at 100 percent. The scale is compared exactly, so it has to be the same
             // double as the literal. The entry for zooming out has the list of the selected tab
             // instead, and there the interface goes from 100 to 90.
             ws.browserTabs().tab(second)->setViewMode(BrowserViewMode::icons);
             return [this, &ws] {
                 return ws.browserTabs().tab(second)->iconZoomScale() == 1.1 &&
                        ws.preferences().uiZoomPercent() == 100;
             };
         })},
        {C::zoomOut,
         [](BrowserWorkspaceModel& ws)
             -> std::function<bool()> { return [&ws] { return ws.preferences().uiZoomPercent() == 90; }; }},
    };
    // A new command without an entry above fails here, before a single one is run.
    ASSERT_EQ(int(reaches.size()), commandCount);
    for (const Reach& reach : reaches) {
        const QString name = QString::fromUtf16(BrowserCommandTable::row(reach.command).name);
        SCOPED_TRACE(name.toStdString());
        BrowserWorkspaceModel& ws = make();
        // Arranged after make(), which resets target; arguments set any earlier would be lost.
        const std::function<bool()> reached = reach.arrange(ws);
        EXPECT_FALSE(reached()) << "before running";
        // The answer tells whether the row was enabled and ran. An entry whose arranging left its
        // command disabled fails here and not only at the wait below.
        EXPECT_TRUE(BrowserCommandTable::run(reach.command, target));
        EXPECT_TRUE(waitUntil([&] {
            // Listings are answered while waiting, as some commands open or reload a folder on
            // their way.
            harness->completeListings();
            return reached();
        }));
    }
}

// The reload of a tab in a file provider's folder goes through the workspace, which reloads the tab
// again over the next seconds.
TEST_F(CommandTargetTest, AReloadInACloudFolderSchedulesTheFollowUpReloads) {
    const QString drive = home + u"/Library/CloudStorage/Drive"_s;
    WorkspaceHarness& h = newHarness();
    // The opening folder has to be set before the workspace is made, which is why this test starts
    // from newHarness() and not from make().
    h.configuration.initialURL = drive;
    h.existing.insert(drive);
    BrowserWorkspaceModel& ws = h.make();
    h.completeListings();
    target.workspace = &ws;
    // Taken after the opening listing, so that only the reload and what follows it are counted.
    const std::size_t before = h.listing->calls.size();
    BrowserCommandTable::run(BrowserCommand::reload, target);
    h.completeListings();
    EXPECT_EQ(h.listing->calls.size(), before + 1);
    // The reload itself brings the count to before + 1. Moving the manual clock on by 200
    // milliseconds brings one follow-up and so before + 2. The clock then stands still, which
    // keeps later follow-ups from adding to it.
    h.scheduler.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(waitUntil([&] {
        h.completeListings();
        return h.listing->calls.size() == before + 2;
    }));
}

// A tab command given a tab (a tab button's) acts on that tab, not on the selected one.
TEST_F(CommandTargetTest, ATabCommandActsOnTheTargetsTab) {
    BrowserWorkspaceModel& ws = make();
    const QUuid selected = ws.browserTabs().selectedTabID();
    // If the two were the same tab, the rest would not show which of them the command had used.
    ASSERT_NE(selected, second);
    BrowserCommandTable::run(BrowserCommand::closeTab, target.withTab(second));
    EXPECT_FALSE(ws.browserTabs().tab(second));
    EXPECT_EQ(ws.browserTabs().selectedTabID(), selected);
    // The last tab of its pane stays.
    BrowserCommandTable::run(BrowserCommand::closeTab, target.withTab(selected));
    EXPECT_TRUE(ws.browserTabs().tab(selected));
}

// The state a tab button's menu reads has that tab's own values.
TEST_F(CommandTargetTest, TheStateOfATabHasItsOwnValues) {
    BrowserWorkspaceModel& ws = make();
    ws.browserTabs().setTabPinned(second, true);
    const BrowserCommandState state = BrowserCommandState::of(ws);
    // For the selected tab the state taken from the workspace is already right, so asking for that
    // tab changes nothing.
    EXPECT_EQ(state.forTab(ws, ws.browserTabs().selectedTabID()), state);
    // The pin is the second tab's, so it must not show in the state of the selected one.
    EXPECT_FALSE(state.tabIsPinned);
    const BrowserCommandState pinned = state.forTab(ws, second);
    EXPECT_TRUE(pinned.tabIsPinned);
    // A pinned tab can neither be closed nor be moved to a window of its own.
    EXPECT_FALSE(pinned.canCloseSelectedTab);
    EXPECT_FALSE(BrowserCommandTable::isEnabled(BrowserCommand::openTabInNewWindow, pinned));
}

// A folder command given a folder (a breadcrumb chip's) acts on that folder, not on the tab's.
TEST_F(CommandTargetTest, AFolderCommandActsOnTheTargetsFolder) {
    BrowserWorkspaceModel& ws = make();
    // A selected file and the tab's own folder are both there to be picked by mistake.
    ws.browserTabs().selectedTab()->setSelectedURLs({file});
    // A copy, so the folder is set for this one command and the fixture's target keeps none.
    BrowserCommandTarget chip = target;
    chip.folder = folder;
    BrowserCommandTable::run(BrowserCommand::openInTerminal, chip);
    // The whole list is compared, so a second terminal for the tab's folder would fail too. The
    // wait is needed because the terminal's note arrives through the event loop.
    EXPECT_TRUE(waitUntil([&] { return hooks == QStringList{u"terminal "_s + folder}; }))
        << hooks.join(u", "_s).toStdString();
}

// An item command given items (a sidebar location's, an information panel's) acts on those items, not on
// the selection; a folder command given a folder opens that folder in a new tab.
TEST_F(CommandTargetTest, AnItemCommandActsOnTheTargetsItems) {
    // Not among the listed items, so a note that carries this path can only have got it from the
    // target.
    const QString elsewhere = home + u"/Elsewhere"_s;
    struct Case {
        BrowserCommand command;
        QString hook;
    };
    const Case cases[] = {
        {BrowserCommand::revealInFinder, u"reveal "_s + elsewhere + u' ' + archive},
        {BrowserCommand::openOnline, u"online "_s + elsewhere + u' ' + archive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(BrowserCommandTable::row(c.command).name).toStdString());
        BrowserWorkspaceModel& ws = make();
        ws.browserTabs().selectedTab()->setSelectedURLs({file});
        BrowserCommandTable::run(c.command, target.withItems({elsewhere, archive}));
        // Compared without waiting, since these two hooks note their call on the main thread while
        // the command runs.
        EXPECT_EQ(hooks, QStringList{c.hook});
    }

    BrowserWorkspaceModel& ws = make();
    ws.browserTabs().selectedTab()->setSelectedURLs({file});
    BrowserCommandTable::run(BrowserCommand::openFolderInNewTab, target.withFolder(folder));
    harness->completeListings();
    // make() opens two tabs, so the new one is the third.
    EXPECT_EQ(ws.browserTabs().tabs().size(), 3);
    EXPECT_EQ(ws.browserTabs().selectedTab()->browser().currentURL(), folder);
}

// The state read from the workspace: the selection, the Trash and the operation queue.
TEST_F(CommandTargetTest, TheStateIsReadFromTheWorkspace) {
    BrowserWorkspaceModel& ws = make();
    BrowserCommandState state = BrowserCommandState::of(ws);
    EXPECT_EQ(state.selectionCount, 0);
    EXPECT_FALSE(state.canEmptyTrash);
    EXPECT_TRUE(state.canPrepareQueuedFileOperation);
    EXPECT_FALSE(state.operationQueueBusy);

    // An archive is a file, so it sets the flag for a ZIP but not the one for folders.
    ws.browserTabs().selectedTab()->setSelectedURLs({archive});
    state = BrowserCommandState::of(ws);
    EXPECT_TRUE(state.selectionIsOneZIP);
    EXPECT_FALSE(state.hasSelectedDirectories);
    // One folder and one cloud item: a single fitting item is enough to set the flags for folders
    // and downloads, whereas selectionIsOneZIP speaks of the selection as a whole.
    ws.browserTabs().selectedTab()->setSelectedURLs({folder, cloud});
    state = BrowserCommandState::of(ws);
    EXPECT_EQ(state.selectionCount, 2);
    EXPECT_TRUE(state.hasSelectedDirectories);
    EXPECT_TRUE(state.hasDownloadableCloudSelection);
    EXPECT_FALSE(state.selectionIsOneZIP);
    EXPECT_TRUE(state.canCloseSelectedTab);
    EXPECT_TRUE(state.canGoUp);
}

// Where a control's own rule differs from the row's, the row carries it: the toolbar's trash takes an
// operation whenever the queue can take one, and the item menu keeps trashing, compressing, keeping on
// the device and making new items while the workspace is busy.
TEST(BrowserCommandTable, EachSurfaceHasItsOwnRuleWhereItDiffers) {
    using S = BrowserCommandSurface;
    // An operation is running, but the queue can still take another behind it, as
    // canPrepareQueuedFileOperation keeps its default. The cloud flag is set so that keeping an
    // item on the device has something to apply to.
    const BrowserCommandState queueBusy = with(idle(1), [](auto& s) {
        s.isBusy = s.operationQueueBusy = true;
        s.hasDownloadableCloudSelection = true;
    });
    // Here the queue can take nothing new until the question is answered.
    const BrowserCommandState questionOpen = with(idle(1), [](auto& s) {
        s.isBusy = true;
        s.canPrepareQueuedFileOperation = false;
    });
    struct Case {
        const char* name;
        BrowserCommandState state;
        BrowserCommand command;
        // On the standard surface, the toolbar and the item menu.
        std::array<bool, 3> enabled;
    };
    // The first two cases differ in one place only: the toolbar's trash can join a running queue
    // but cannot start while a question is open. The item menu offers it in both, yet not without
    // a selection. Duplicating is off and renaming on everywhere, which shows that a surface
    // departs only for commands that have a rule of their own.
    const Case cases[] = {
        {"trash while a queued copy runs", queueBusy, C::moveToTrash, {false, true, true}},
        {"trash while a question is open", questionOpen, C::moveToTrash, {false, false, true}},
        {"trash with nothing selected", idle(), C::moveToTrash, {false, false, false}},
        {"trash when idle", idle(1), C::moveToTrash, {true, true, true}},
        {"new folder while busy", queueBusy, C::newFolder, {false, false, true}},
        {"new file while busy", queueBusy, C::newFile, {false, false, true}},
        {"compress while busy", queueBusy, C::createZIP, {false, false, true}},
        {"keep on device while busy", queueBusy, C::downloadCloudItems, {false, false, true}},
        {"duplicate while busy", queueBusy, C::duplicate, {false, false, false}},
        {"rename while busy", queueBusy, C::rename, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a surface the answer is the standard one.
        EXPECT_EQ(BrowserCommandTable::isEnabled(c.command, c.state), c.enabled[0]);
        EXPECT_EQ(BrowserCommandTable::isEnabled(c.command, c.state, S::toolbar), c.enabled[1]);
        EXPECT_EQ(BrowserCommandTable::isEnabled(c.command, c.state, S::itemMenu), c.enabled[2]);
    }
}

// The keys of the panes are the table's: a key the settings change changes in the key monitor and in
// the item views alike, and each takes only its own commands.
TEST(BrowserCommandTable, ThePanesKeysAreTheTablesUnderTheUsersChoices) {
    using R = BrowserKeyReceiver;
    // Makes a set of choices in which one action has the given choice and the others keep the
    // standard. The result captures both values by copy, so it can be stored in the table of
    // cases.
    const auto choosing = [](ShortcutAction chosen, ShortcutChoice choice) -> ShortcutChoices {
        return [chosen, choice](ShortcutAction action) {
            return action == chosen ? choice : ShortcutChoice::standard;
        };
    };
    const ShortcutChoices standard = [](ShortcutAction) { return ShortcutChoice::standard; };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // One key press as one receiver gets it. An empty command means that the receiver does not
    // take the key and leaves it to whoever comes next, such as the menu.
    struct Case {
        const char* name;
        R receiver;
        int key;
        Qt::KeyboardModifiers modifiers;
        ShortcutChoices choices;
        std::optional<BrowserCommand> command;
    };
    const Case cases[] = {
        {"Ctrl+A selects all", R::keyMonitor, Qt::Key_A, ctrl, standard, C::selectAll},
        {"Ctrl+Shift+A is another key", R::keyMonitor, Qt::Key_A, ctrl | Qt::ShiftModifier, standard, {}},
        {"Ctrl+Backspace trashes", R::keyMonitor, Qt::Key_Backspace, ctrl, standard, C::moveToTrash},
        {"Ctrl+Delete trashes", R::keyMonitor, Qt::Key_Delete, ctrl, standard, C::moveToTrash},
        {"Ctrl+O opens", R::keyMonitor, Qt::Key_O, ctrl, standard, C::open},
        {"Ctrl+Alt+Left goes back", R::keyMonitor, Qt::Key_Left, ctrl | Qt::AltModifier, standard, C::goBack},
        {"Ctrl+Right goes forward in a view", R::itemView, Qt::Key_Right, ctrl, standard, C::goForward},
        {"Tab switches panes", R::keyMonitor, Qt::Key_Tab, {}, standard, C::switchPane},
        {"Return renames", R::keyMonitor, Qt::Key_Return, {}, standard, C::rename},
        {"Shift+Enter renames", R::itemView, Qt::Key_Enter, Qt::ShiftModifier, standard, C::rename},
        {"Ctrl+Return renames in a view", R::itemView, Qt::Key_Return, ctrl, standard, C::rename},
        {"Ctrl+Alt+Enter renames in a view", R::itemView, Qt::Key_Enter, ctrl | Qt::AltModifier, standard,
         C::rename},
        {"Ctrl+Return passes the monitor", R::keyMonitor, Qt::Key_Return, ctrl, standard, {}},
        {"Alt+Return passes the monitor", R::keyMonitor, Qt::Key_Return, Qt::AltModifier, standard, {}},
        {"Shift+Return renames in the monitor", R::keyMonitor, Qt::Key_Return, Qt::ShiftModifier, standard,
         C::rename},
        {"Tab with Shift passes the monitor", R::keyMonitor, Qt::Key_Tab, Qt::ShiftModifier, standard, {}},
        {"Ctrl+Alt+A passes the monitor", R::keyMonitor, Qt::Key_A, ctrl | Qt::AltModifier, standard, {}},
        {"Ctrl+Shift+Backspace passes the monitor",
         R::keyMonitor,
         Qt::Key_Backspace,
         ctrl | Qt::ShiftModifier,
         standard,
         {}},
        {"Ctrl+Shift+Delete passes the monitor",
         R::keyMonitor,
         Qt::Key_Delete,
         ctrl | Qt::ShiftModifier,
         standard,
         {}},
        {"Ctrl+Shift+O passes the monitor", R::keyMonitor, Qt::Key_O, ctrl | Qt::ShiftModifier, standard, {}},
        {"Ctrl+Shift+A selects nothing in a view",
         R::itemView,
         Qt::Key_A,
         ctrl | Qt::ShiftModifier,
         standard,
         {}},
        {"Ctrl+Shift+Right goes forward", R::keyMonitor, Qt::Key_Right, ctrl | Qt::ShiftModifier, standard,
         C::goForward},
        {"Ctrl+Shift+Return opens in a view with rename on F2", R::itemView, Qt::Key_Return,
         ctrl | Qt::ShiftModifier, choosing(ShortcutAction::rename, ShortcutChoice::alternate), C::open},
        {"Shift+Return opens in the monitor with rename on F2", R::keyMonitor, Qt::Key_Return,
         Qt::ShiftModifier, choosing(ShortcutAction::rename, ShortcutChoice::alternate), C::open},
        {"Ctrl+Return passes the monitor with rename on F2",
         R::keyMonitor,
         Qt::Key_Return,
         ctrl,
         choosing(ShortcutAction::rename, ShortcutChoice::alternate),
         {}},
        {"Ctrl+F2 renames in a view with rename on F2", R::itemView, Qt::Key_F2, ctrl,
         choosing(ShortcutAction::rename, ShortcutChoice::alternate), C::rename},
        {"Shift+F2 renames in the monitor with rename on F2", R::keyMonitor, Qt::Key_F2, Qt::ShiftModifier,
         choosing(ShortcutAction::rename, ShortcutChoice::alternate), C::rename},
        {"Ctrl+F2 passes the monitor with rename on F2",
         R::keyMonitor,
         Qt::Key_F2,
         ctrl,
         choosing(ShortcutAction::rename, ShortcutChoice::alternate),
         {}},
        {"Ctrl+Return does nothing in a view with rename off",
         R::itemView,
         Qt::Key_Return,
         ctrl,
         choosing(ShortcutAction::rename, ShortcutChoice::disabled),
         {}},
        {"Return opens with rename on F2",
         R::keyMonitor,
         Qt::Key_Return,
         {},
         choosing(ShortcutAction::rename, ShortcutChoice::alternate),
         C::open},
        {"F2 renames with rename on F2",
         R::itemView,
         Qt::Key_F2,
         {},
         choosing(ShortcutAction::rename, ShortcutChoice::alternate),
         C::rename},
        {"F2 does nothing otherwise", R::itemView, Qt::Key_F2, {}, standard, {}},
        {"Return does nothing with rename off",
         R::itemView,
         Qt::Key_Return,
         {},
         choosing(ShortcutAction::rename, ShortcutChoice::disabled),
         {}},
        {"Ctrl+I shows the information in a view", R::itemView, Qt::Key_I, ctrl, standard, C::showInfo},
        {"Ctrl+I is the menu's in the monitor", R::keyMonitor, Qt::Key_I, ctrl, standard, {}},
        {"Ctrl+I shows it in a view with information on its alternate key", R::itemView, Qt::Key_I, ctrl,
         choosing(ShortcutAction::info, ShortcutChoice::alternate), C::showInfo},
        {"Ctrl+Alt+I shows it then", R::itemView, Qt::Key_I, ctrl | Qt::AltModifier,
         choosing(ShortcutAction::info, ShortcutChoice::alternate), C::showInfo},
        {"Ctrl+Shift+I shows the information in a view", R::itemView, Qt::Key_I, ctrl | Qt::ShiftModifier,
         standard, C::showInfo},
        {"Ctrl+Shift+Alt+I shows it on its alternate key", R::itemView, Qt::Key_I,
         ctrl | Qt::ShiftModifier | Qt::AltModifier,
         choosing(ShortcutAction::info, ShortcutChoice::alternate), C::showInfo},
        {"Ctrl+Shift+I shows it in a view on the alternate key", R::itemView, Qt::Key_I,
         ctrl | Qt::ShiftModifier, choosing(ShortcutAction::info, ShortcutChoice::alternate), C::showInfo},
        {"Ctrl+I shows it in a view with information off", R::itemView, Qt::Key_I, ctrl,
         choosing(ShortcutAction::info, ShortcutChoice::disabled), C::showInfo},
        {"Ctrl+I passes the monitor with information off",
         R::keyMonitor,
         Qt::Key_I,
         ctrl,
         choosing(ShortcutAction::info, ShortcutChoice::disabled),
         {}},
        {"I alone does nothing in a view", R::itemView, Qt::Key_I, {}, standard, {}},
        {"Space shows Quick Look in a view", R::itemView, Qt::Key_Space, Qt::ShiftModifier, standard,
         C::quickLook},
        {"Ctrl+Space does not", R::itemView, Qt::Key_Space, ctrl, standard, {}},
        {"Alt+Space does not", R::itemView, Qt::Key_Space, Qt::AltModifier, standard, {}},
        {"Ctrl+Shift+Down opens in a view", R::itemView, Qt::Key_Down, ctrl | Qt::ShiftModifier, standard,
         C::open},
        {"Space passes the monitor", R::keyMonitor, Qt::Key_Space, {}, standard, {}},
        {"Ctrl+Down opens in a view", R::itemView, Qt::Key_Down, ctrl, standard, C::open},
        {"Ctrl+Down passes the monitor", R::keyMonitor, Qt::Key_Down, ctrl, standard, {}},
        {"Ctrl+T is the menu's", R::keyMonitor, Qt::Key_T, ctrl, standard, {}},
    };
    for (const Case& c : cases) {
        // An expectation and not an assertion, so one wrong key does not hide the cases after it.
        EXPECT_EQ(BrowserCommandTable::commandForKey(c.receiver, c.key, c.modifiers, c.choices), c.command)
            << c.name;
    }
}

// A row that is disabled never runs, whoever runs it: nothing selected, no history, nothing to undo, one
// tab in one pane, not the Trash. A row the table ran anyway would reach the workspace or a window hook.
TEST_F(CommandTargetTest, ADisabledRowNeverRuns) {
    BrowserWorkspaceModel& ws = make();
    // Leaves a single tab in a single pane, which turns off closing it, closing the others and
    // moving it across.
    ws.browserTabs().closeTab(second);
    harness->completeListings();
    // Read through the target, because the commands below are run with that same target.
    const BrowserCommandState state = BrowserCommandState::forTarget(target);
    // Written out by hand and compared as a whole with what the table says, so both a row that is
    // on by mistake and a disabled one not listed here end the test.
    const std::set<BrowserCommand> disabled{
        C::closeTab,
        C::goBack,
        C::goForward,
        C::openSelectedDirectoriesInNewTabs,
        C::openSelectedDirectoriesInNewWindows,
        C::undo,
        C::redo,
        C::pasteAsMove,
        C::open,
        C::duplicate,
        C::quickLook,
        C::showInfo,
        C::rename,
        C::moveToTrash,
        C::emptyTrash,
        C::downloadCloudItems,
        C::createZIP,
        C::extractZIP,
        C::openWith,
        C::calculateSize,
        C::setLabelColor,
        C::setOneDriveColor,
        C::addToFavorites,
        C::freeUpSpace,
        C::share,
        C::switchPane,
        C::batchRename,
        C::editTags,
        C::moveTabToOtherPane,
        C::closeOtherTabs,
    };
    std::set<BrowserCommand> off;
    for (BrowserCommand command : allCommands()) {
        if (!BrowserCommandTable::isEnabled(command, state))
            off.insert(command);
    }
    // reopenClosedTab is on: the second tab was just closed.
    ASSERT_EQ(off, disabled) << names(off).toStdString();

    const qsizetype tabs = ws.browserTabs().tabs().size();
    // The two counters are added up so that a single comparison covers both requests.
    const int requests = ws.newFolderRequest() + ws.renameRequest();
    for (BrowserCommand command : disabled) {
        SCOPED_TRACE(QString::fromUtf16(BrowserCommandTable::row(command).name).toStdString());
        EXPECT_FALSE(BrowserCommandTable::run(command, target));
        // Some hand-offs note their call through the event loop. Without this turn a command that
        // ran after all could go unnoticed in the next check.
        QCoreApplication::processEvents();
        EXPECT_EQ(hooks, QStringList());
        EXPECT_FALSE(ws.transfers().isBusy());
        EXPECT_FALSE(ws.fileInfoRequest());
        // From here on the checks look for traces a command would leave without a hook: tabs
        // opened or closed, a request to the window, a split pane, another folder.
        EXPECT_EQ(ws.browserTabs().tabs().size(), tabs);
        EXPECT_EQ(ws.newFolderRequest() + ws.renameRequest(), requests);
        EXPECT_EQ(ws.browserTabs().paneLayout().visiblePanes.size(), 1);
        EXPECT_EQ(ws.browserTabs().selectedTab()->browser().currentURL(), home);
    }
}

namespace {

// A queued operation that runs until the gate is answered.
QCoro::Task<FileOperationBatchResult> heldUntilAnswered(std::shared_ptr<OneShotAnswer<bool>> gate) {
    // The shared pointer is a parameter and so part of the coroutine, which keeps the gate alive
    // for as long as the operation waits on it.
    auto answered = gate->answer();
    // Only the arrival of the answer matters; its value is not used.
    co_await answered;
    co_return FileOperationBatchResult{};
}

} // namespace

// While a queued copy runs each surface runs a command by its own rule: the toolbar's trash and the item
// menu's new folder run, the menu bar's refuse.
TEST_F(CommandTargetTest, WhileAQueuedCopyRunsEachSurfaceRunsByItsOwnRule) {
    using S = BrowserCommandSurface;
    BrowserWorkspaceModel& ws = make();
    ws.browserTabs().selectedTab()->setSelectedURLs({file});
    auto gate = std::make_shared<OneShotAnswer<bool>>();
    // The copy is made up and touches no files: its work is just to wait at the gate, which keeps
    // the queue busy for exactly as long as the test needs.
    QCoro::Task<FileOperationBatchResult> queued = ws.transfers().fileOperationManager().enqueue(
        ManagedFileOperationKind::copy, {folder}, home,
        [gate](FileOperationCancellationTokenPtr, FileOperationManager::ProgressCallback) {
            return heldUntilAnswered(gate);
        });
    ASSERT_TRUE(waitUntil([&] { return ws.transfers().isBusy(); }));
    // The running copy has a record of its own, so later counts are compared with this one and not
    // with zero.
    const qsizetype queuedBefore = ws.transfers().fileOperationManager().records().size();

    EXPECT_FALSE(BrowserCommandTable::run(C::newFolder, target));
    EXPECT_FALSE(BrowserCommandTable::run(C::moveToTrash, target));
    // A refused trash must not have slipped into the queue.
    EXPECT_EQ(ws.transfers().fileOperationManager().records().size(), queuedBefore);
    EXPECT_TRUE(BrowserCommandTable::run(C::newFolder, target.withSurface(S::itemMenu)));
    // One and not two: the refused run on the standard surface left no request behind.
    EXPECT_EQ(ws.newFolderRequest(), 1);
    EXPECT_FALSE(BrowserCommandTable::run(C::newFolder, target.withSurface(S::toolbar)));
    EXPECT_TRUE(BrowserCommandTable::run(C::moveToTrash, target.withSurface(S::toolbar)));
    // The trash waits in the queue behind the copy.
    EXPECT_TRUE(waitUntil(
        [&] { return ws.transfers().fileOperationManager().records().size() == queuedBefore + 1; }));
    // Only now can the copy end and the trash behind it take its turn. Waiting for both leaves no
    // operation running when the fixture takes the harness down.
    gate->resolve(true);
    EXPECT_TRUE(waitUntil([&] { return !ws.transfers().isBusy(); }));
}

// The selection's part of the state follows the selection, the listing under it and the search that
// filters what of it is shown.
TEST_F(CommandTargetTest, TheSelectionsStateFollowsTheSelectionTheItemsAndTheSearch) {
    BrowserWorkspaceModel& ws = make();
    const BrowserWorkspaceModel::TabPointer tab = ws.browserTabs().selectedTab();
    // Reads the state anew at each call, so each comparison sees what the workspace says at that
    // moment: the count, a cloud item to download, a folder.
    const auto flags = [&] {
        const BrowserCommandState state = BrowserCommandState::of(ws);
        return std::tuple{state.selectionCount, state.hasDownloadableCloudSelection,
                          state.hasSelectedDirectories};
    };
    tab->setSelectedURLs({cloud, folder});
    EXPECT_EQ(flags(), std::tuple(2, true, true));

    // A search that shows neither selected item.
    tab->setSearchScope(BrowserSearchScope::currentFolder);
    tab->setSearchText(u"a.txt"_s);
    // A search hides items but does not deselect them: the two paths are still counted, while the
    // flags look only at items that are shown and so turn off.
    ASSERT_EQ(tab->selectedURLs().size(), 2);
    EXPECT_EQ(flags(), std::tuple(2, false, false));
    tab->setSearchText(QString());
    // Clearing the search brings both flags back without selecting anything again.
    EXPECT_EQ(flags(), std::tuple(2, true, true));

    // The same paths selected again over a new listing in which the cloud item is downloaded and the
    // folder gone.
    FileItem downloaded = fileItem(cloud);
    downloaded.cloudState.kind = CloudItemState::Kind::downloaded;
    // The reload's listing is the latest one asked for, hence the last index below. It is answered
    // with two items, in place of the five from make().
    tab->browser().performNavigation(home, NavigationTransition::reload);
    harness->listing->complete(harness->listing->calls.size() - 1,
                               QList<FileItem>{fileItem(file), downloaded});
    ASSERT_TRUE(waitUntil([&] { return tab->browser().items().size() == 2; }));
    // The same two paths as before, so a state remembered by selection alone would still say true
    // twice. Now the cloud item needs no download and the folder has no item any more, while the
    // count stays at two.
    tab->setSelectedURLs({cloud, folder});
    EXPECT_EQ(flags(), std::tuple(2, false, false));

    // The new listing no longer holds the archive, so it is recognised by its path alone.
    tab->setSelectedURLs({archive});
    EXPECT_TRUE(BrowserCommandState::of(ws).selectionIsOneZIP);
}
