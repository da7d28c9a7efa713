#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "browser/BrowserCloudRequests.h"
#include "browser/BrowserItemCommands.h"
#include "browser/BrowserListColumns.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserOpenCommands.h"
#include "browser/BrowserPaneMap.h"
#include "browser/BrowserRelocations.h"
#include "browser/BrowserSession.h"
#include "browser/BrowserSessionState.h"
#include "browser/BrowserTab.h"
#include "browser/BrowserTabObservation.h"
#include "browser/BrowserTabTransferState.h"
#include "browser/BrowserTabs.h"
#include "browser/BrowserTransfers.h"
#include "browser/FileConflictRequest.h"
#include "browser/FileOperationActivity.h"
#include "browser/FileTransferPayload.h"
#include "browser/OneShotAnswer.h"
#include "browser/SavedWorkspace.h"
#include "files/BrowserSearchScope.h"
#include "files/DetailedSearchCriteria.h"
#include "files/FileInfoSnapshot.h"
#include "files/FileItem.h"
#include "files/FileManagerHandOff.h"
#include "files/OpenWithService.h"
#include "files/SavedSearch.h"
#include "files/SessionFileReference.h"
#include "operations/FileConflictResolutionPlan.h"
#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationHistory.h"
#include "operations/FileOperationManager.h"
#include "operations/FileOperationService.h"
#include "operations/ManagedFileOperationExecutor.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "preferences/BrowserPaneLayout.h"
#include "preferences/BrowserViewMode.h"
#include "preferences/FileSortOption.h"

#include "cloud/OneDriveColorWriteTarget.h"
#include "cloud/OneDriveFolderColor.h"
#include "cloud/OneDriveFolderMetadata.h"
#include "files/BatchRenameService.h"
#include "files/FileTagService.h"
#include "files/FinderTag.h"
#include "operations/ArchiveService.h"
#include "operations/FileOperationCancellationToken.h"
#include "operations/FileOperationExecutionProgress.h"
#include "operations/ManagedFileOperationKind.h"

namespace sorvandel {

class AppPreferences;
class DefaultsStore;
class DirectoryLoading;
class DirectorySizeCalculationManager;
class DirectoryViewPreferencesStore;
class FileProviderRefresh;
class FinderTrashEmptying;
class Pasteboard;
class RecursiveFileSearching;
class SidebarModel;
class WorkspaceActivityStore;
class SessionFileReferenceResolving;

// A request to focus one pane's search field. The window acts on every new value.
struct BrowserPaneSearchFocusRequest {
    int sequence = 0;
    BrowserPaneID paneID = BrowserPaneID::primary();

    friend bool operator==(const BrowserPaneSearchFocusRequest&,
                           const BrowserPaneSearchFocusRequest&) = default;
};

// How the workspace is made: the arguments of the application's one workspace. Plain value.
struct BrowserWorkspaceConfiguration {
    QString initialURL;                // the folder of a fresh tab and the restore fallback
    DefaultsStore* defaults = nullptr; // none: the standard defaults
    QString sessionKey = QStringLiteral("BrowserSession.v1");
    bool sessionPersistenceEnabled = true; // whether the session is written
    bool sessionRestorationEnabled = true; // whether a stored session is restored
    bool browserLoadImmediately = true;    // whether browsers list their folder at once
    std::shared_ptr<RecursiveFileSearching> recursiveSearchService; // none: a RecursiveFileSearchService
    // Borrowed; none: a settings object of the workspace's own on the standard defaults.
    AppPreferences* preferences = nullptr;
    // Borrowed; none: the shared store when `defaults` is the standard defaults, else one on `defaults`.
    DirectoryViewPreferencesStore* directoryViewPreferences = nullptr;
    std::shared_ptr<SessionFileReferenceResolving> sessionFileReferenceResolver; // none: the real resolver
    // Borrowed; none: the general pasteboard (Pasteboard::general()).
    Pasteboard* pasteboard = nullptr;
    // Borrowed, optional: favourites follow moved folders, and its Trash folder enables emptying it.
    SidebarModel* sidebar = nullptr;
    // Empties the Trash; none: SystemFinderTrashEmptier.
    std::shared_ptr<FinderTrashEmptying> trashEmptier;
};

// What the workspace uses of the system; tests replace any part. Defaults in the comments.
struct BrowserWorkspaceEnvironment {
    Scheduler* scheduler = nullptr; // the OneDrive colour timer; default Scheduler::mainThread()
    Clock* clock = nullptr;         // dates of saved workspaces; default Clock::system()
    // The listing service of each new browser; default a new DirectoryService.
    std::function<std::shared_ptr<DirectoryLoading>()> makeDirectoryService;
    BrowserModelEnvironment browser; // handed to every browser the workspace makes
    BrowserTabEnvironment tab;       // handed to every tab the workspace makes
    // Whether a folder exists at the path (restored and reopened tabs, tabs from another window, tabs of
    // a saved workspace); called on a worker of the path's pool, never on the main thread. Default:
    // isDirectory, which leaves network mounts untouched.
    std::function<bool(const QString& path)> directoryExists;
    // The pool that runs work on `path` meant for the shared `pool` (a network mount's own); any thread.
    // Default ThreadPools::forPath.
    std::function<QThreadPool*(QThreadPool* pool, const QString& path)> poolForPath;
    // Lets the preview panel follow a new selection when it is up; default the shared preview controller.
    // `selection` gives the paths and is called only when they are needed (the panel is up): ordering a
    // selection of tens of thousands of items is costly. Called synchronously; `selection` is not kept.
    std::function<void(const std::function<QStringList()>& selection)> updateQuickLook;
    // The primitive operations (conflict scans); default FileOperationService().
    std::optional<FileOperationService> fileOperationService;
    // The body of queued copies, moves and trashing; default ManagedFileOperationExecutor().
    std::optional<ManagedFileOperationExecutor> managedFileOperationExecutor;
    // Whether the preview panel is up, and keeping it open while a trashed selection empties; default
    // the shared preview controller's.
    std::function<bool()> isQuickLookVisible;
    std::function<void(bool keepsOpen)> setQuickLookKeepsOpenWhenSelectionEmpties;

    // Batch rename, tags, archives, OneDrive colours and cloud requests.
    std::optional<BatchRenameService> batchRenameService; // default BatchRenameService()
    std::optional<FileTagService> fileTagService;         // default FileTagService()
    std::optional<ArchiveService> archiveService;         // default ArchiveService()
    // A synced folder's metadata; any thread. Default the shared OneDrive colour service's.
    std::function<std::optional<OneDriveFolderMetadata>(const QString& path)> oneDriveFolderMetadata;
    // Has the colour service re-read the sync client's data (forced: whatever its throttle says) and
    // answers its revision afterwards, read under its lock; blocks, run off the main thread. Default the
    // shared service.
    std::function<qint64(bool force)> refreshOneDriveFolderColors;
    // Writes one folder's colour through the signed-in web page; main thread. Default the shared writer.
    std::function<QCoro::Task<Result<void>>(OneDriveFolderColor, OneDriveColorWriteTarget,
                                            std::function<bool()> isEnabled)>
        writeOneDriveFolderColor;
    // Forgets whether a folder holds online-only content, so its badge is asked again; main thread.
    // Default the shared OneDriveFolderCloudStatusCache.
    std::function<void(const QString& folder)> invalidateCloudStatus;
    // Asks for cloud items to be downloaded or their local copies freed; one failure per refused item.
    // Any thread. Default CloudStorageService's requests (Linux refuses every item, touching nothing).
    std::function<QList<FileOperationItemFailure>(const QStringList& paths)> requestCloudDownload;
    std::function<QList<FileOperationItemFailure>(const QStringList& paths)> requestCloudEviction;
    // ----- Open, information and hand-offs -----
    // The applications that open items, and opening with one of them; default OpenWithService().
    std::optional<OpenWithService> openWithService;
    // Ask the desktop's file manager to show items selected in their folders, or their properties; the
    // completion runs later on the main thread with the answer, `refused` letting the workspace fall
    // back to a view of its own. Default: FileManagerHandOff over the session bus.
    using FileManagerRequest =
        std::function<void(const QStringList& paths, FileManagerHandOff::Completion completion)>;
    FileManagerRequest showItemsInFileManager;
    FileManagerRequest showItemPropertiesInFileManager;
    // Starts a terminal at the folder with the resolved application (argument vector, the folder as the
    // working folder); default TerminalAppService::openDirectory. Called on a pool thread (the folder's).
    std::function<Result<void>(const QString& folder, const QString& application)> openTerminal;
    // Whether a mail client can send files; default MailShare::isAvailable.
    std::function<bool()> canShareByMail;
};

// The workspace of one browser window: its tabs, shown in one pane or in two panes split side by side
// ("horizontal") or one above the other ("vertical"); each pane's tab order (pinned tabs first) and
// selected tab; the active pane, whose selected tab is the window's selected tab and the one every
// command acts on; the order in which each pane's tabs were last activated; the stack of closed tabs;
// and the requests the model makes of the window.
//
// Ownership: the workspace makes and owns its components, serves as the host of each, and hands them
// out; a caller uses the component itself and its signals, never a copy of its methods here. The tabs and
// panes (the tab list, selection, pins, closing and the closed-tab stack, the panes, and the tabs handed
// between windows) are BrowserTabs (browserTabs()), which holds the tabs; the workspace makes each tab for
// it (std::shared_ptr, so a coroutine may keep a tab alive across an await; the last reference is always
// released on the main thread) and observes it while it is open. A tab leaves the workspace when it is
// closed (its loading, folder monitoring and recursive search stop at once). The session and the saved
// workspaces are BrowserSession (session()). The file commands are the transfers (clipboard, queue,
// conflict question, paste, drop, undo history; BrowserTransfers, transfers()), the item commands
// (create, rename, batch rename, tags, archives, Trash; BrowserItemCommands) and the cloud requests
// (BrowserCloudRequests). The workspace injects at their construction what each uses: the direct
// operation in progress they share (FileOperationActivity), the selection (BrowserSelectionSource), and,
// for the item commands, the transfers' queue and history (BrowserOperationQueue, BrowserUndoRecorder).
// Each component lives as long as the workspace. The settings object and the per-folder store are
// borrowed unless the workspace made them itself.
//
// Order: panes are always walked primary, then secondary (BrowserPaneOrder), never in hash order.
//
// Thread: main thread only.
//
// Signals: each published property has a NOTIFY signal carrying the new value, emitted after it is
// stored, on every assignment (equal values included), followed by changed(). The components announce
// their own properties on their own signals; the workspace's changed() follows every changed() of the
// tabs and panes and of the session, and relays every change of a tab or its browser as one changed()
// per turn of the main loop, however many there were. The requests (search focus, path focus, new
// folder, new file, rename) only ever increase; the window reacts to each new value and never resets
// them.
class BrowserWorkspaceModel : public QObject {
    Q_OBJECT
public:
    using Configuration = BrowserWorkspaceConfiguration;
    using Environment = BrowserWorkspaceEnvironment;
    using TabPointer = std::shared_ptr<BrowserTab>;

    static constexpr std::chrono::milliseconds oneDriveColorRefreshInterval{3000};

    // Builds the workspace, in this order: the settings object and the per-folder store; the version gate
    // (a stored session version outside 1–5 switches session saving off for the process) and the saved
    // workspaces (BrowserSession); the activity store; the restored session, or one fresh tab at the initial
    // folder; the pane state (repaired against the tabs restored); the active saved workspace (a "デフォルト"
    // one is made and written when none is active); the observation of every tab and of the settings; the
    // 3-second OneDrive colour timer (only when browsers load at once); and one session save. Never fails:
    // what cannot be read falls back. Listings start asynchronously.
    explicit BrowserWorkspaceModel(Configuration configuration, Environment environment = {},
                                   QObject* parent = nullptr);
    ~BrowserWorkspaceModel() override;

    // ----- Components -----

    // The tabs and panes: the tab list, selection, pins, closing and the closed-tab stack, the panes and
    // the tabs handed between windows. Made with the workspace and living as long as it.
    BrowserTabs& browserTabs() const { return *m_browserTabs; }
    // The session (restore, saving) and the saved workspaces. Made with the workspace and living as long
    // as it.
    BrowserSession& session() const { return *m_session; }

    // ----- Published properties -----

    const BrowserPaneSearchFocusRequest& searchFocusRequest() const { return m_searchFocusRequest; }
    int pathFocusRequest() const { return m_pathFocusRequest; }
    int newFolderRequest() const { return m_newFolderRequest; }
    int newFileRequest() const { return m_newFileRequest; }
    int renameRequest() const { return m_renameRequest; }
    // The information the window shows as its panel; none when no panel is wanted.
    const std::optional<FileInfoSnapshot>& fileInfoRequest() const { return m_fileInfoRequest; }
    // The window clears it when the panel closes.
    void setFileInfoRequest(std::optional<FileInfoSnapshot> request);

    // ----- Lookups -----

    // The selected tab's shown items that are selected, in the order shown.
    QList<FileItem> selectedItems() const;
    // The selected tab's selected paths, sorted by the localized standard comparison (file2 before file10).
    QStringList selectedURLList() const;
    // ----- Requests to the window and resets -----

    // Sets the selected tab's search scope and asks the window to focus the active pane's search field.
    void requestSearchFocus(BrowserSearchScope scope);
    // Asks the window to rename when the selected tab has exactly one selected item.
    void requestRename();
    void requestPathFocus();
    void requestNewFolder();
    void requestNewFile();
    // Reloads the tab now (and reruns its subfolder search) and, when a file provider keeps its folder,
    // a few more times over the next seconds. An id that names no tab does nothing.
    void reloadTab(const QUuid& id);
    // Sets one tab's detailed criteria and saves the session; nothing for an unknown id.
    void setDetailedSearchCriteria(const DetailedSearchCriteria& criteria, const QUuid& forTab);
    // Forgets every folder's icon zoom and sets the open tabs' zoom to 1.0 (primary pane first).
    void resetAllIconZoomScales();
    // Sets the open tabs to the default view mode and forgets every folder's view mode.
    void resetAllDirectoryViewModes();

    // ----- List columns, saved searches -----

    // The list view's columns of every tab. Made with the workspace and living as long as it.
    BrowserListColumns& listColumns() const { return *m_listColumns; }
    // Puts the saved search into the selected tab, starts it at once and saves the session.
    void applySavedSearch(const SavedSearch& search);

    // Set by the workspace's actions: opening a ZIP archive in a tab, and the periodic OneDrive colour
    // refresh (called every 3 seconds while browsers load at once). Main thread.
    void setZipOpenHandler(std::function<void(const QString& archive)> handler) {
        m_zipOpenHandler = std::move(handler);
    }
    void setOneDriveColorRefreshHandler(std::function<void()> handler) {
        m_oneDriveColorRefreshHandler = std::move(handler);
    }

    WorkspaceActivityStore& activityStore() const { return *m_activityStore; }

    // ----- File commands: state and guards -----

    // The file transfers: the clipboard record, the queue, the conflict question, paste, drop and
    // duplicate, and the undo history, with the state every file command shares. Callers use it and
    // its signals directly.
    BrowserTransfers& transfers() const { return *m_transfers; }

    // Some selected item is not downloaded or is in an error state in the cloud.
    bool hasDownloadableCloudSelection() const;
    // The folders the selected items open into, in the order of selectedItems().
    QStringList selectedDirectoryURLs() const;
    // Whether selectedDirectoryURLs() would name any; stops at the first, builds no list.
    bool selectionHasDirectory() const;
    // What the command state reads of the selected tab's selection: counts and flags, derived once per
    // change of the selection or of the items it is taken from, and answered from memory until then.
    struct SelectionSummary {
        // The selected paths, listed or not.
        int count = 0;
        // Of the selected items shown: one opens into a folder (selectionHasDirectory()), one is not
        // downloaded or in error (hasDownloadableCloudSelection()), one is a OneDrive item whose space
        // can be freed (BrowserCommandTable::isEvictableCloudItem), one is in OneDrive.
        bool hasDirectory = false;
        bool hasDownloadableCloudItem = false;
        bool hasEvictableCloudItem = false;
        bool hasOneDriveItem = false;
        // Exactly one path is selected and its name ends in ".zip" (any case).
        bool isOneZIP = false;
    };
    const SelectionSummary& selectionSummary() const;
    bool canShareByMail() const { return m_environment.canShareByMail(); }

    // ----- Item commands, OneDrive colours, cloud requests -----
    //
    // Each command runs on the main thread between its suspension points; the file work runs off it.
    // A command that refuses to start (nothing fitting selected, or the transfers are busy) changes
    // nothing and shows nothing. The tab selected at the start is the one reloaded and told of failures,
    // except for the cloud requests, which report to the tab selected at their end.

    // The direct file operation in progress and its status text, which every direct command raises.
    FileOperationActivity& fileOperationActivity() const { return *m_fileOperationActivity; }
    // Create and rename, batch rename, tags, ZIP archives and the Trash of the selection. Callers use it
    // directly.
    BrowserItemCommands& itemCommands() const { return *m_itemCommands; }
    // Downloading the selected online-only files and freeing the local copies of the selected downloaded
    // files. Callers use it directly.
    BrowserCloudRequests& cloudRequests() const { return *m_cloudRequests; }

    // Writes the colour to every selected OneDrive folder, one after another through the colour writer,
    // then has the colour service re-read at once and reloads the tab. Refused when busy, when OneDrive
    // sign-in is off or when a selected item is not an editable OneDrive folder. True when every folder
    // got the colour; a cancelled sign-in or sign-in switched off ends the run, the rest are skipped.
    QCoro::Task<bool> setOneDriveFolderColor(OneDriveFolderColor color);
    // The note of a colour command whose sign-in the user cancelled, which is no failure: what it did
    // ("2項目のフォルダーの色を保存しました。", when any) and how many folders it left as they were.
    static QString cancelledColorNote(qsizetype coloured, qsizetype left);
    // The 3-second tick: when a tab shows cloud-provider or OneDrive content, has the colour service
    // re-read in the background and reloads those tabs when its revision changed. Returns at once;
    // skipped while busy or while a check runs.
    void refreshOneDriveColors();
    // The colour service's revision the tabs last showed, and whether a check runs.
    qint64 oneDriveColorRevision() const { return m_oneDriveColorRevision; }
    bool isCheckingOneDriveColors() const { return m_checkingOneDriveColors; }

    // ----- After an operation -----

    // Reloads the tab, waits for the listing, reruns its search and waits for that.
    QCoro::Task<> refreshTab(TabPointer tab);
    // Waits for each tab of `listed` to finish its listing, then reruns the search of each tab of
    // `searched` and waits for it, one tab after another; ends early when the workspace goes away.
    QCoro::Task<> awaitListingsAndSearches(QList<TabPointer> listed, QList<TabPointer> searched);
    // Lists again, a few times over the next seconds, the tabs showing folders the transfers touched
    // (and the selected tab) when a cloud provider keeps any of them.
    void scheduleFileProviderRefreshAfterTransfer(const QList<FileOperationTransfer>& transfers);

    // ----- Open, select all, information, sizes, hand-offs; relocations -----

    // Open, open with, open folders in new tabs, information, folder sizes, and the hand-offs to the
    // file manager and the terminal. Callers use it directly.
    BrowserOpenCommands& openCommands() const { return *m_openCommands; }
    // Selects every item the selected tab shows, recursive results included. Main thread.
    void selectAllItems();
    DirectorySizeCalculationManager& directorySizeCalculationManager() const {
        return *m_directorySizeCalculationManager;
    }
    const OpenWithService& openWithService() const { return *m_environment.openWithService; }
    // Carrying every open reference over to folders the program moved or renamed. Callers use it
    // directly.
    BrowserRelocations& relocations() const { return *m_relocations; }

    SidebarModel* sidebar() const { return m_configuration.sidebar; }
    const FileOperationService& fileOperationService() const { return *m_environment.fileOperationService; }
    const ManagedFileOperationExecutor& managedFileOperationExecutor() const {
        return *m_environment.managedFileOperationExecutor;
    }

    // ----- Session -----

    // Where the session and the saved workspaces are stored.
    DefaultsStore& defaults() const { return *m_configuration.defaults; }
    const QString& sessionKey() const { return m_configuration.sessionKey; }

    AppPreferences& preferences() const { return *m_preferences; }
    DirectoryViewPreferencesStore& directoryViewPreferences() const { return *m_directoryViewPreferences; }

Q_SIGNALS:
    void searchFocusRequestChanged(const sorvandel::BrowserPaneSearchFocusRequest& request);
    void pathFocusRequestChanged(int request);
    void newFolderRequestChanged(int request);
    void newFileRequestChanged(int request);
    void renameRequestChanged(int request);
    void fileInfoRequestChanged(const std::optional<sorvandel::FileInfoSnapshot>& request);
    void changed();

private:
    using TabSettings = BrowserTabSettings;

    // Tabs: made and observed here for the tabs and panes, which hold them.
    class TabsHost;
    void relayTabsAndPanes();
    TabPointer makeTab(const QUuid& id, const QString& location, const TabSettings& settings);
    void updateQuickLook();

    // Construction.
    void scheduleOneDriveColorRefresh();

    // Observation, a coordinator of its own.
    class ObservationHost;
    void scheduleObjectWillChangeRelay();

    // The session and saved workspaces, a component of their own.
    class SessionHost;

    // File commands: the transfers and the flags they share with the other commands.
    class TransferHost;
    void setUpFileCommands();
    void relayTransfers();

    // Batch rename, tags, archives, OneDrive colours, cloud requests.
    void setUpSelectionCommands();
    bool showsOneDriveContent(const BrowserTab& tab) const;
    QCoro::Task<> checkOneDriveColors();
    // The item commands and the cloud requests, components of their own; the selection they read.
    class ItemCommandHost;
    class SelectionSource;
    QString homeDirectory() const;
    // The pool for work on `path` meant for the shared `pool`: a network mount's own for a path on one.
    QThreadPool* poolFor(QThreadPool* pool, const QString& path) const;
    // For work on two paths that may lie on different mounts: the pool of `first`'s network mount, else
    // of `second`'s, else `pool`.
    QThreadPool* poolForEither(QThreadPool* pool, const QString& first, const QString& second) const;
    // Withdraws an information request whose items moved or went away.
    void withdrawFileInfoRequest(const std::function<bool(const QString& url)>& affects);
    // The relocations and the open commands, coordinators of their own.
    class RelocationHost;
    class OpenHost;

    Configuration m_configuration;
    Environment m_environment;
    std::unique_ptr<AppPreferences> m_ownPreferences;
    AppPreferences* m_preferences = nullptr;
    std::unique_ptr<DirectoryViewPreferencesStore> m_ownDirectoryViewPreferences;
    DirectoryViewPreferencesStore* m_directoryViewPreferences = nullptr;
    std::shared_ptr<SessionFileReferenceResolving> m_resolver;
    std::shared_ptr<RecursiveFileSearching> m_recursiveSearchService;
    std::unique_ptr<WorkspaceActivityStore> m_activityStore;
    std::function<void(const QString&)> m_zipOpenHandler;
    std::function<void()> m_oneDriveColorRefreshHandler;

    // The tabs and panes. The host outlives the component, which it serves.
    std::unique_ptr<BrowserTabsHost> m_tabsHost;
    std::unique_ptr<BrowserTabs> m_browserTabs;
    std::unique_ptr<BrowserListColumns> m_listColumns;
    BrowserPaneSearchFocusRequest m_searchFocusRequest;
    int m_pathFocusRequest = 0;
    int m_newFolderRequest = 0;
    int m_newFileRequest = 0;
    int m_renameRequest = 0;
    std::optional<FileInfoSnapshot> m_fileInfoRequest;

    // Ends before the tabs and the stores it observes and writes.
    std::unique_ptr<BrowserTabObservationHost> m_observationHost;
    std::unique_ptr<BrowserTabObservation> m_observation;

    // File commands and coordinators. The activity, the hosts and the selection source outlive the
    // components they serve; the relocations outlive the transfers and the item commands, which pass
    // through them, and the transfers the item commands, which use their queue and history.
    std::unique_ptr<FileOperationActivity> m_fileOperationActivity;
    std::unique_ptr<BrowserSelectionSource> m_selectionSource;
    std::unique_ptr<BrowserRelocationHost> m_relocationHost;
    std::unique_ptr<BrowserRelocations> m_relocations;
    std::unique_ptr<BrowserTransferHost> m_transferHost;
    std::unique_ptr<BrowserTransfers> m_transfers;
    std::unique_ptr<BrowserItemCommandHost> m_itemCommandHost;
    std::unique_ptr<BrowserItemCommands> m_itemCommands;
    std::unique_ptr<BrowserCloudRequests> m_cloudRequests;
    std::unique_ptr<FileProviderRefresh> m_fileProviderRefresh;
    std::unique_ptr<DirectorySizeCalculationManager> m_directorySizeCalculationManager;
    std::unique_ptr<BrowserOpenHost> m_openHost;
    std::unique_ptr<BrowserOpenCommands> m_openCommands;
    // The last sorted selection: the selection of a large folder is sorted once, not again for the
    // preview panel, the copy command and the menus that follow. Kept by the tab and the set itself, so
    // that a changed selection (another set) is never answered from here.
    struct SortedSelection {
        QUuid tab;
        QSet<QString> selection;
        QStringList sorted;
    };
    mutable std::optional<SortedSelection> m_sortedSelection;
    // The last selection summary, with what it was derived from: the set itself (equal sets that share
    // their data compare at once) and what decides the items it was taken from.
    struct SelectionSummaryMemo {
        QUuid tab;
        const void* browser = nullptr;
        QSet<QString> selection;
        int itemsRevision = -1;
        QString searchText;
        BrowserSearchScope searchScope = BrowserSearchScope::currentFolder;
        DetailedSearchCriteria criteria;
        int recursiveSearchRevision = -1;
        SelectionSummary summary;
    };
    mutable std::optional<SelectionSummaryMemo> m_selectionSummary;

    // OneDrive colours.
    qint64 m_oneDriveColorRevision = 0;
    bool m_checkingOneDriveColors = false;

    TurnCoalescer m_relay;
    // The session and saved workspaces. The host outlives the session, which it serves.
    std::unique_ptr<SessionHost> m_sessionHost;
    std::unique_ptr<BrowserSession> m_session;
};

} // namespace sorvandel

Q_DECLARE_METATYPE(sorvandel::BrowserPaneSearchFocusRequest)
