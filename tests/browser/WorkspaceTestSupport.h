#pragma once

#include "BrowserTestSupport.h"

#include "browser/BrowserWorkspaceModel.h"
#include "browser/SavedWorkspaceStore.h"
#include "files/DirectoryService.h"
#include "files/RecursiveFileSearchService.h"
#include "files/SessionFileReferenceResolver.h"
#include "operations/FileOperationHistoryFileSystem.h"
#include "platform/DefaultsStore.h"
#include "platform/Pasteboard.h"
#include "platform/Trash.h"
#include "preferences/AppPreferences.h"
#include "preferences/DirectoryViewPreferencesStore.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace sorvandel::test {

inline const BrowserPaneID primary = BrowserPaneID::primary();
inline const BrowserPaneID secondary = BrowserPaneID::secondary();
// Where the saved workspaces and the active one's identifier are stored beside the session.
inline const QString listKey = SavedWorkspaceStore::workspacesKey(sessionKey);
inline const QString activeKey = SavedWorkspaceStore::activeWorkspaceIDKey(sessionKey);

// The identifier numbered `n`: 00000000-0000-0000-0000-00000000000n.
inline QUuid uuid(int n) {
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QChar(u'0')));
}

// The identifiers of the named tabs, in the order named (null for a name not in `named`).
inline QList<QUuid> namedTabIDs(const QHash<QString, QUuid>& named, const QStringList& names) {
    QList<QUuid> list;
    for (const QString& name : names)
        list.append(named.value(name));
    return list;
}

// The pane's list of tabs; empty when the pane has none.
inline QList<QUuid> paneListOf(const BrowserPaneTabIDs& paneTabIDs, const BrowserPaneID& pane) {
    const auto entry = paneTabIDs.find(pane);
    return entry != paneTabIDs.end() ? entry->second : QList<QUuid>{};
}

// A recursive search that finds nothing at once.
class NoSearch final : public RecursiveFileSearching {
public:
    QFuture<Result<RecursiveFileSearchResult>> search(const QUrl&, const QString&, bool, int, Progress,
                                                      CancellationTokenPtr) override {
        ++count;
        return QtFuture::makeReadyFuture(Result<RecursiveFileSearchResult>(RecursiveFileSearchResult{}));
    }
    int count = 0;
};

// A tab at `folder` that lists only when `listing` is completed by hand, searches nothing and watches
// nothing: the tab a fake host of a workspace component hands out.
inline std::shared_ptr<BrowserTab> idleTab(const QString& folder,
                                           const std::shared_ptr<ManualDirectoryService>& listing) {
    auto browser =
        std::make_unique<BrowserModel>(folder, listing, false, false, false, false, nullptr, nullptr);
    return std::make_shared<BrowserTab>(
        QUuid::createUuid(), std::move(browser), BrowserViewMode::list, FileSortOption::name, true, false,
        DetailedSearchCriteria{}, std::nullopt, ListViewColumnConfiguration{}, std::make_shared<NoSearch>());
}

// References that hold the path alone and resolve to it.
class PathResolver final : public SessionFileReferenceResolving {
public:
    SessionFileReference reference(const QString& location) const override {
        return SessionFileReference{location, {}, {}, {}, {}};
    }
    std::optional<QString> currentURL(const SessionFileReference& reference) const override {
        return reference.path;
    }
};

// A workspace on in-memory defaults (the session's own, and one for the settings and the per-folder
// store), manual listings, fake folder monitors and manual time. Folders "exist" when listed in
// `existing`. The listings are answered by completeListings().
struct WorkspaceHarness {
    explicit WorkspaceHarness(BrowserWorkspaceConfiguration configuration = {}) {
        configuration.defaults = &sessionDefaults;
        configuration.preferences = &preferences;
        configuration.directoryViewPreferences = &folderSettings;
        if (!configuration.recursiveSearchService)
            configuration.recursiveSearchService = search;
        if (!configuration.sessionFileReferenceResolver)
            configuration.sessionFileReferenceResolver = std::make_shared<PathResolver>();
        if (configuration.initialURL.isEmpty())
            configuration.initialURL = QStringLiteral("/home/user");
        if (!configuration.pasteboard)
            configuration.pasteboard = &pasteboard;
        this->configuration = configuration;
    }
    ~WorkspaceHarness() {
        workspace.reset();
        listing->completeAll(AppError::cancelled());
        settleBackgroundWork();
    }

    // The workspace, with the checks of its restored folders settled.
    BrowserWorkspaceModel& make() {
        makeWithChecksRunning();
        // The restored folders are checked off the main thread; the tabs settle once the checks are back.
        settleBackgroundWork();
        return *workspace;
    }
    // The workspace as its constructor leaves it: the checks of its restored folders may still run.
    BrowserWorkspaceModel& makeWithChecksRunning() {
        BrowserWorkspaceEnvironment environment;
        environment.scheduler = &scheduler;
        environment.clock = &scheduler;
        environment.makeDirectoryService = [this]() -> std::shared_ptr<DirectoryLoading> {
            if (diskListing)
                return diskListing;
            return listing;
        };
        environment.browser = monitors.environment(scheduler);
        environment.tab.scheduler = &scheduler;
        environment.tab.startTreeMonitor =
            [](const QString& root, double, const MainThreadRelay&,
               std::function<void()>) -> Result<std::unique_ptr<DirectoryTreeMonitor>> {
            return fail(DirectoryTreeMonitorError::doesNotExist(root));
        };
        environment.directoryExists = [this](const QString& path) { return existing.contains(path); };
        environment.updateQuickLook = [this](const std::function<QStringList()>& selection) {
            quickLook.append(selection());
        };
        environment.isQuickLookVisible = [this] { return quickLookVisible; };
        environment.setQuickLookKeepsOpenWhenSelectionEmpties = [this](bool keepsOpen) {
            quickLookKeepsOpen.append(keepsOpen);
        };
        environment.managedFileOperationExecutor = executor;
        if (adjustEnvironment)
            adjustEnvironment(environment);
        workspace = std::make_unique<BrowserWorkspaceModel>(configuration, environment);
        return *workspace;
    }

    // Answers every open listing with an empty folder, so that the browsers commit and watch.
    void completeListings() {
        for (std::size_t i = 0; i < listing->calls.size(); ++i) {
            if (!listing->calls[i]->result)
                listing->complete(i, QList<FileItem>{});
        }
        flushTurns();
    }

    MemoryPasteboard pasteboard;
    InMemoryDefaultsStore sessionDefaults;
    InMemoryDefaultsStore settingsDefaults;
    AppPreferences preferences{settingsDefaults};
    DirectoryViewPreferencesStore folderSettings{settingsDefaults};
    std::shared_ptr<NoSearch> search = std::make_shared<NoSearch>();
    std::shared_ptr<ManualDirectoryService> listing = std::make_shared<ManualDirectoryService>();
    // When set (before make()), browsers list the disk instead of waiting for completeListings().
    std::shared_ptr<DirectoryLoading> diskListing;
    ManualScheduler scheduler;
    FakeMonitors monitors;
    QSet<QString> existing;
    QList<QStringList> quickLook;
    bool quickLookVisible = false;
    QList<bool> quickLookKeepsOpen;
    // The body of queued operations; none: the real one.
    std::optional<ManagedFileOperationExecutor> executor;
    // Changes the environment just before the workspace is made (services and seams of the commands).
    std::function<void(BrowserWorkspaceEnvironment&)> adjustEnvironment;
    BrowserWorkspaceConfiguration configuration;
    std::unique_ptr<BrowserWorkspaceModel> workspace;
};

// A workspace on real folders of a temporary home (`Home` is TempHome or a home derived from it),
// listed by the real directory service; the first tab opens at `initialFolder`, which the test creates
// before make(). Paths given to the helpers are relative to the home.
template <class Home = TempHome>
class DiskWorkspaceTest : public ::testing::Test {
public:
    explicit DiskWorkspaceTest(const QString& initialFolder) {
        auto listing = std::make_shared<DirectoryService>();
        // The Trash shows the home trash alone: the running system's other volumes are not the test's.
        listing->trashVolumes = [] { return QStringList(); };
        harness.diskListing = std::move(listing);
        harness.configuration.initialURL = home.path(initialFolder);
    }
    ~DiskWorkspaceTest() override {
        harness.workspace.reset();
        settleBackgroundWork();
    }

    // The workspace, its first tab listed.
    BrowserWorkspaceModel& make() {
        BrowserWorkspaceModel& made = harness.make();
        EXPECT_TRUE(finishes(made.browserTabs().selectedTab()->browser().waitUntilLoaded()));
        return made;
    }
    // A further tab at `folder`, listed, not selected.
    BrowserWorkspaceModel::TabPointer openTab(BrowserWorkspaceModel& ws, const QString& folder) {
        const BrowserWorkspaceModel::TabPointer tab =
            ws.browserTabs().tab(ws.browserTabs().addTab(home.path(folder), BrowserViewMode::list, false));
        EXPECT_TRUE(finishes(tab->browser().waitUntilLoaded()));
        return tab;
    }
    void select(BrowserWorkspaceModel& ws, const QStringList& relative) {
        ws.browserTabs().selectedTab()->setSelectedURLs(paths(relative));
    }
    // The selected tab goes to `folder` and lists it.
    void showFolder(BrowserWorkspaceModel& ws, const QString& folder) {
        ws.browserTabs().selectedTab()->browser().navigate(home.path(folder));
        EXPECT_TRUE(finishes(ws.browserTabs().selectedTab()->browser().waitUntilLoaded()));
    }
    void reload(BrowserWorkspaceModel& ws) {
        BrowserModel& browser = ws.browserTabs().selectedTab()->browser();
        browser.performNavigation(browser.currentURL(), NavigationTransition::reload);
        EXPECT_TRUE(finishes(browser.waitUntilLoaded()));
    }
    QSet<QString> paths(const QStringList& relative) const {
        QSet<QString> out;
        for (const QString& r : relative)
            out.insert(home.path(r));
        return out;
    }
    // The names a tab shows, sorted.
    static QStringList shownNames(const BrowserTab& tab) {
        QStringList names;
        for (const FileItem& item : tab.itemsForSearch())
            names.append(item.name);
        names.sort();
        return names;
    }

    Home home;
    WorkspaceHarness harness;
};

// Counts, while it lives, where the undo history reads the identities of items: on the thread that made
// it (the main thread) or elsewhere. One at a time.
class HistoryIdentityReads {
public:
    HistoryIdentityReads()
        : m_previous(FileOperationHistoryFileSystem::identityStatCall()) {
        onMainThread = 0;
        elsewhere = 0;
        mainThread = QThread::currentThread();
        FileOperationHistoryFileSystem::identityStatCall() = [](const char* path, struct statx* status) {
            ++(QThread::currentThread() == mainThread ? onMainThread : elsewhere);
            return ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, status);
        };
    }
    ~HistoryIdentityReads() { FileOperationHistoryFileSystem::identityStatCall() = m_previous; }
    HistoryIdentityReads(const HistoryIdentityReads&) = delete;
    HistoryIdentityReads& operator=(const HistoryIdentityReads&) = delete;

    static inline std::atomic<int> onMainThread;
    static inline std::atomic<int> elsewhere;

private:
    static inline QThread* mainThread = nullptr;
    FileOperationHistoryFileSystem::IdentityStatCall m_previous;
};

} // namespace sorvandel::test
