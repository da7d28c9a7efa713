#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "browser/NavigationTransition.h"
#include "browser/TaskControl.h"
#include "files/DirectoryLoading.h"
#include "files/DirectoryMonitor.h"
#include "files/FileItem.h"
#include "files/FileItemChangeSet.h"
#include "files/FileItemPatch.h"
#include "files/OpenWithService.h"
#include "files/RemoteDirectoryRefreshMonitor.h"
#include "files/RemoteDirectoryRefreshPolicy.h"
#include "operations/FileOperationTransfer.h"
#include "platform/AppError.h"
#include "platform/Clock.h"
#include "platform/MainThreadRelay.h"
#include "preferences/OfficeFileOpeningMode.h"

namespace sorvandel {

// What the model uses of the system; tests replace any part. Defaults in the comments.
struct BrowserModelEnvironment {
    Scheduler* scheduler = nullptr; // debounced reloads; default Scheduler::mainThread()
    // The time the debounce of reloads is measured on; default the scheduler when it is a clock too
    // (ManualScheduler), else Clock::system().
    Clock* clock = nullptr;
    // The user's home folder (cloud and remote policies); default $HOME.
    std::function<QString()> homeDirectory;
    // The refresh mode of a folder, called off the main thread; default RemoteDirectoryRefreshPolicy.
    std::function<RemoteDirectoryRefreshPolicy::Mode(const QString& path, const QString& home)> remoteMode;
    // Starts the local watch, delivering on the main thread through `relay` (made there); called on a
    // thread of the folder's pool (ThreadPools::forPath), since it looks the folder up. Default
    // DirectoryMonitor::startWithNamesThrough on the shared inotify reader.
    std::function<Result<std::unique_ptr<DirectoryMonitor>>(const QString& path, const MainThreadRelay& relay,
                                                            DirectoryMonitor::NamedCallback onEvent)>
        startDirectoryMonitor;
    // Makes the polling monitor; default RemoteDirectoryRefreshMonitor::create on `scheduler`.
    std::function<std::unique_ptr<RemoteDirectoryRefreshMonitor>(
        const QString& path, RemoteDirectoryRefreshPolicy::Mode mode, std::chrono::milliseconds interval,
        std::function<void()> onChange)>
        makeRemoteMonitor;
    // Opens an Office document of a shared library online; false when that does not apply. Default
    // OneDriveOfficeDocumentLauncher::open.
    std::function<bool(const QString& path, std::function<void()> fallback)> openOfficeDocumentOnline;
    // Takes the preview panel off screen; default: the shared preview controller's panel, if shown.
    std::function<void()> closePreviewPanel;
    // Starts the application of an entry of the Applications folder (the path of its desktop entry),
    // completing once the program has started; default OpenWithService::openUsingDesktop with no items.
    std::function<QCoro::Task<Result<void>>(QString application)> launchApplication;
    // The Trash's tab watches the files/ folder of this user's trash on each local volume besides the
    // home trash's, as its listing shows them (see DirectoryService::trashVolumes). The mount points of
    // those volumes (default Trash::localMountPoints of the current table), the trash folders on one of
    // them (default Trash::userTrashFolders of that mount point) and the start of a watch on one files/
    // folder (default DirectoryMonitor::start, `onEvent` coming on the monitor's thread). All three are
    // called off the main thread, the last two on the volume's own pool: a volume that stopped
    // answering holds only that volume's setup.
    std::function<QStringList()> trashVolumes;
    std::function<QStringList(const QString& mountPoint)> volumeTrashFolders;
    std::function<Result<std::unique_ptr<DirectoryMonitor>>(const QString& path,
                                                            DirectoryMonitor::Callback onEvent)>
        startVolumeTrashMonitor;
};

// The folder browser of one tab: the folder shown (its location), its listing, whether a listing is
// loading, the error banner's text, the address field's text and the back and forward history. It lists
// through a DirectoryLoading seam and applies a listing only while it is the newest one asked for; it
// opens files; it watches its folder (kernel events, and polling for cloud and network folders); it
// empties itself when its volume goes away and comes back with it.
//
// Changes of the folder shown: when the kernel's watch names the entries that changed, the model reads
// just those (off the main thread, on the folder's listing pool) and patches its listing in place: gone
// entries dropped, new ones appended, changed ones replaced; the next turn's views see one small change.
// A listing in name order (itemsAreInNameOrder) stays in it: new and changed entries take their sorted
// places instead. The main thread's share of a patch stays linear in the patch: a listing that someone
// else holds (a view) or that lacks room for the new entries is copied with room to spare by the worker
// that reads the entries, and a listing the model lets go is freed off the main thread.
// A patch read against a listing that has been replaced since is read again against the new one.
// Entries that a listing or a patch brought awaiting details (a network mount whose server did not
// answer) are waited for through the service, and patched in once they answer. When
// the names are not known (lost events, too many changes at once, a network folder's polling, a listing
// that cannot read single entries) the folder is relisted once the changes have paused for
// monitorDebounce; one wait serves a whole burst, each change only moving its end.
// Patches start at most once per patchIntervalFor(the listing's size) (on the environment's scheduler and
// clock): the first change after a quiet spell is read at once, and the changes that come while a patch
// is read or within the interval after its start are gathered and read together by the next, so a folder
// changing without pause (thousands of files going to the trash) costs the views a few changes a second,
// not one per file. The interval grows with the listing, as each change costs the views about a pass
// over their rows: their share of the main thread stays about the same whatever the folder's size.
//
// Locations are standardized absolute paths, or VirtualLocation::applicationsURL(): every location the
// model keeps (current, back, forward, pending) is in Location::standardized form, so currentURL() and
// what is built from it need no second pass. A location from outside is standardized once, where it
// enters: the constructor's `initialURL` and navigate()'s `to`.
//
// Thread: created, used and destroyed on the main thread. The listing runs off the main thread inside
// the listing service; monitor callbacks reach the model by queued calls. Every coroutine of the model
// holds it weakly and ends without effect once it is gone; destroying the model cancels its tasks and
// stops its monitors.
//
// Signals: every published property has a NOTIFY signal carrying the new value, emitted after it is
// stored, on every assignment (equal values included), followed by changed(). loadFinished(generation)
// is emitted once for every navigation started, when its task ends: committed, failed, cancelled or
// superseded (a superseded load ends when its listing returns). Views wait on it through
// waitUntilLoaded().
class BrowserModel : public QObject {
    Q_OBJECT
public:
    // Opens a file with its application; the error says why it did not open. Called on the main thread.
    // `isWanted` (main thread) says whether the open is still wanted: a handler that waits before it
    // starts the application (it looks at the file first) asks it once the wait is over, and fails with
    // AppError::cancelled(), starting nothing, when the open was superseded or the model is gone.
    using FileOpenHandler =
        std::function<QCoro::Task<Result<void>>(QString path, std::function<bool()> isWanted)>;
    using OfficeModeProvider = std::function<OfficeFileOpeningMode()>;

    using Environment = BrowserModelEnvironment;

    static constexpr std::chrono::milliseconds monitorDebounce{200};
    static constexpr std::chrono::milliseconds patchInterval{100};
    static constexpr qsizetype patchIntervalRows = 8000;
    static constexpr std::chrono::milliseconds maxPatchInterval{500};
    // patchInterval for each patchIntervalRows items listed, between patchInterval and maxPatchInterval.
    static std::chrono::milliseconds patchIntervalFor(qsizetype items);
    static constexpr std::chrono::milliseconds remotePollingInterval{10000};

    // Stores the arguments; with `loadImmediately` starts the initial navigation to `initialURL`
    // (standardized). `fileOpenHandler` empty means defaultFileOpenHandler().
    BrowserModel(const QString& initialURL, std::shared_ptr<DirectoryLoading> directoryService,
                 bool showsHiddenFiles, bool showsDSStoreFiles, bool loadImmediately,
                 bool monitorsDirectoryChanges, FileOpenHandler fileOpenHandler,
                 OfficeModeProvider officeFileOpeningModeProvider, Environment environment = {},
                 QObject* parent = nullptr);
    ~BrowserModel() override;

    // Opens a file with the default application of its MIME type through the open-with service; a file
    // without a default application is refused, never executed (a program or a desktop entry outside
    // the Applications folder is a document like any other): it fails with noApplicationError().
    // `service` is the open-with service asked (the system's by default). Its applicationsProvider
    // looks at the file (its type, its content for a file without an extension): it runs on the work
    // pool of the file's volume (ThreadPools::forPath), never on the main thread, so a volume that
    // stopped answering holds that pool and not the window; the application starts once the answer is
    // back and the open is still wanted.
    static FileOpenHandler defaultFileOpenHandler(OpenWithService service = {});
    // The error of a file for whose kind no application is set; its reason says so.
    static AppError noApplicationError(const QString& path);

    // Published properties.
    const QString& currentURL() const { return m_currentURL; }
    const QList<FileItem>& items() const { return m_items; }
    bool isLoading() const { return m_isLoading; }
    // The banner above the items shows the latest of an error (errorMessage) and a note on something
    // that went right all the same (noteMessage: an operation that completed with notes), never both:
    // setting either takes the other away, so clearing the error (a navigation, the banner's close
    // button) clears the banner. Either change withdraws the banner's information offer.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    const std::optional<QString>& noteMessage() const { return m_noteMessage; }
    void setNoteMessage(std::optional<QString> message);
    // The items whose information the banner offers to show in the program's own window, beside the
    // error `message` (the desktop's file manager did not answer); empty while nothing is offered.
    const QList<FileItem>& fileInfoOffer() const { return m_fileInfoOffer; }
    void offerFileInfo(const QString& message, QList<FileItem> items);
    const std::optional<QString>& disconnectedVolumeURL() const { return m_disconnectedVolumeURL; }
    bool showsHiddenFiles() const { return m_showsHiddenFiles; }
    void setShowsHiddenFiles(bool value);
    bool showsDSStoreFiles() const { return m_showsDSStoreFiles; }
    void setShowsDSStoreFiles(bool value);
    const QString& addressText() const { return m_addressText; }
    void setAddressText(const QString& text);

    // Increases each time `items` is replaced by a commit or emptied by a volume loss.
    int itemsRevision() const { return m_itemsRevision; }
    // How `items` differ from those of the previous revision: computed off the main thread for a reload
    // of the folder shown, otherwise (another folder, nothing listed before, a volume loss) a full reload.
    const FileItemChangeSet& itemsChangeSet() const { return m_itemsChangeSet; }
    // The same change by path when the current revision came from patching the listing with the entries
    // a folder monitor named; nullopt after any other change of `items`.
    const std::optional<FileItemPatch>& itemsPatch() const { return m_itemsPatch; }
    // Whether `items` are in FileItemSort's order by name ascending: true for a listing from a service
    // that lists in that order (DirectoryLoading::listsInNameOrder), kept by patches, and for no items;
    // false for a listing in no promised order until the next listing.
    bool itemsAreInNameOrder() const { return m_itemsAreInNameOrder; }
    const QStringList& backStack() const { return m_backStack; }
    const QStringList& forwardStack() const { return m_forwardStack; }
    bool monitorsDirectoryChanges() const { return m_monitorsDirectoryChanges; }
    int loadGeneration() const { return m_loadGeneration; }
    const std::optional<QString>& pendingNavigationURL() const { return m_pendingNavigationURL; }
    // The folder watched by the local monitor, if any.
    const std::optional<QString>& monitoredURL() const { return m_monitoredURL; }
    // The folder for which remote refresh was set up, and whether it polls.
    const std::optional<QString>& remoteRefreshURL() const { return m_remoteRefreshURL; }
    const RemoteDirectoryRefreshMonitor* remoteRefreshMonitor() const { return m_remoteRefreshMonitor.get(); }

    // Installed by the workspace: the ZIP handler (the model never calls it) and the navigation-request
    // handler, offered the target of a navigation to another folder and of every back or forward step;
    // true when it took the request over.
    std::function<void(const QString& archive)> zipOpenHandler;
    std::function<bool(const QString& location)> navigationRequestHandler;

    bool canGoUp() const;
    // "読み込み中" while loading, else the number of items followed by "項目".
    QString statusText() const;
    // The items whose name contains the query (trimmed) in a case-insensitive test; all for an empty query.
    QList<FileItem> items(const QString& matching) const;

    // Goes to `to`, any location (standardized here: the one place a navigation standardizes its path).
    void navigate(const QString& to);
    void goBack();
    void goForward();
    // Goes to the location typed in the address field: "~" and "~/…" name the home folder and below,
    // an absolute path itself, anything else a path relative to the current folder.
    void submitAddress();
    // What a listing does to the banner as it starts. A listing the program starts by itself because the
    // folder changed (a watch's notice, a refresh pass) keeps what an operation said there, which the user
    // may not have read yet; any other listing clears it. What a listing itself said (its failure, its
    // recovery's note) always goes with the next listing.
    enum class Banner { cleared, keptForOperations };
    // Starts loading `to`, a location in Location::standardized form (the current one, a history entry);
    // the one way every part reloads a browser (current location, `reload`).
    void performNavigation(const QString& to, NavigationTransition transition,
                           Banner banner = Banner::cleared);
    // Returns once the latest listing has committed or failed and no newer one was started meanwhile.
    QCoro::Task<> waitUntilLoaded();

    // Opens a file with its application (Office documents of shared libraries online when that mode is
    // on); an entry listed in the Applications folder, while the model shows that folder, starts its
    // application through the environment's launchApplication. A failure is reported in the banner. The
    // result is the handler's. Each open supersedes the opens still under way in this model, and so does
    // every navigation other than a reload: a superseded open starts nothing and reports nothing (its
    // result is false).
    QCoro::Task<bool> openFile(QString path);
    // Opens several files at once as openFile does each; together they supersede the earlier opens, not
    // one another. Results are not awaited: each failure is reported.
    void openFiles(const QStringList& paths);
    // Opens an item as a double click does: a virtual item goes to its location, a ZIP archive (by its
    // extension, any case) to the ZIP handler when one is installed, anything else to openFile.
    void openItem(const FileItem& item);
    // Logs the error and shows the user-facing sentence for the action "操作" in the banner.
    void reportError(const AppError& error);
    // After folders moved (deepest source first): rewrites the current location and the history, each
    // carried by the first relocation whose source holds it (whole components), so that in a chain of
    // renames ("a" to "ab" while "ab" becomes "abb") a location moves once. True when the current
    // location was rewritten (and is reloaded, once).
    bool rebaseLocations(const QList<FileOperationTransfer>& relocations);
    // The same for one folder that moved from `from` to `to`.
    bool rebaseLocations(const QString& from, const QString& to);
    // `location` re-based from `from` to `to` by whole path components, standardized.
    static QString rebased(const QString& location, const QString& from, const QString& to);

    // Stops the load in flight (it can no longer commit), the debounced reload and every monitor;
    // leaves `isLoading`, the listing, the location and the history untouched.
    void stopLoadingAndMonitoring();
    // Published, for the workspace that stops a closed tab: stored, then announced with changed().
    void setIsLoading(bool value);
    // The pending navigation's target or the current location, whichever first lies on the volume at
    // `volumePath` (whole path components).
    std::optional<QString> affectedLocation(const QString& forUnmountedVolumePath) const;
    // The volume at `volumeURL` went away: stops, and empties the browser when it showed that volume.
    void handleUnmountedVolume(const QString& volumeURL);
    // The lost volume returned and the location was found at `location`: re-bases the history onto the
    // new mount point when it moved, and reloads.
    void restoreAfterRemount(const QString& location);

Q_SIGNALS:
    void currentURLChanged(const QString& currentURL);
    void itemsChanged(const QList<FileItem>& items);
    void isLoadingChanged(bool isLoading);
    void errorMessageChanged(const std::optional<QString>& errorMessage);
    void noteMessageChanged(const std::optional<QString>& noteMessage);
    void fileInfoOfferChanged(const QList<FileItem>& items);
    void disconnectedVolumeURLChanged(const std::optional<QString>& disconnectedVolumeURL);
    void showsHiddenFilesChanged(bool showsHiddenFiles);
    void showsDSStoreFilesChanged(bool showsDSStoreFiles);
    void addressTextChanged(const QString& addressText);
    void changed();
    void loadFinished(int generation);

private:
    static QCoro::Task<> runLoad(QPointer<BrowserModel> self, TaskHandle control,
                                 std::shared_ptr<DirectoryLoading> service, QString target, bool hidden,
                                 bool showsDSStore, int generation, NavigationTransition transition);
    static QCoro::Task<> runMonitoredReload(QPointer<BrowserModel> self, TaskHandle control,
                                            QString location);
    static QCoro::Task<> runPatch(QPointer<BrowserModel> self, TaskHandle control,
                                  std::shared_ptr<DirectoryLoading> service, QString location);
    static QCoro::Task<> runRemoteSetup(QPointer<BrowserModel> self, TaskHandle control, QString location);
    // Watches the other volumes' trash folders whose items the Trash's listing holds: any change there
    // lists the Trash again. Each volume is set up on its own pool and its watches handed to the main
    // thread when ready, so a volume that stopped answering delays only its own.
    void startOtherTrashMonitors(const QString& location);
    static QCoro::Task<bool> runOpenFile(QPointer<BrowserModel> self, QString path, int generation);
    static QCoro::Task<> runAnswerWait(QPointer<BrowserModel> self, TaskHandle control,
                                       std::shared_ptr<DirectoryLoading> service, QString location,
                                       QStringList names);

    void failLoad(const QString& target, const AppError& error);
    void commit(const QString& target, QList<FileItem> items, bool inNameOrder,
                NavigationTransition transition, std::optional<FileItemChangeSet> changeSet);
    void setCurrentURL(const QString& url);
    void setItems(QList<FileItem> items, bool inNameOrder, FileItemChangeSet changeSet);
    void setDisconnectedVolumeURL(std::optional<QString> url);

    void startMonitoring(const QString& path);
    void handleMonitorEvent(DirectoryMonitorEvent event, std::optional<QStringList> names,
                            const QString& location);
    void scheduleMonitoredReload(const QString& location);
    void schedulePatch(const QString& location, const QStringList& names);
    void startPatchIfNeeded(const QString& location);
    // Starts the next patch of `location` once the patch interval has passed since the last one started.
    void schedulePatchStart(const QString& location);
    void applyPatch(const FileItemListingPatch& patch);
    void cancelPatch();
    // Waits for the entries of `items` (of the folder shown) that await details, each once.
    void awaitDetails(const QString& location, const QList<FileItem>& items);
    // Waits for a volume that the listing of `location` just went without (the Trash's volumes that did
    // not answer), and lists the folder again when it answers; one wait at a time.
    void awaitLeftOutVolumes(const QString& location);
    static QCoro::Task<> runLeftOutWait(QPointer<BrowserModel> self, TaskHandle control,
                                        std::shared_ptr<DirectoryLoading> service, QString location);
    void cancelAnswerWaits();
    bool isWatching(const QString& location) const;
    void performPendingMonitoredReloadIfNeeded(const QString& location);
    void startRemoteRefreshMonitoring(const QString& location);
    void stopRemoteRefreshMonitoring();
    void cancelMonitorReload();
    void dropDirectoryMonitor();
    // Takes the watch of `path` started for `generation` (none when it could not start).
    void adoptDirectoryMonitor(const QString& path, int generation,
                               Result<std::unique_ptr<DirectoryMonitor>> monitor);

    Scheduler& scheduler() const;
    Clock& clock() const;
    QString homeDirectory() const;

    QString m_currentURL;
    QList<FileItem> m_items;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    bool m_bannerFromListing = false; // the banner (error or note) was said by a listing, not an operation
    std::optional<QString> m_noteMessage;
    QList<FileItem> m_fileInfoOffer;
    std::optional<QString> m_disconnectedVolumeURL;
    bool m_showsHiddenFiles;
    bool m_showsDSStoreFiles;
    QString m_addressText;
    int m_itemsRevision = 0;
    FileItemChangeSet m_itemsChangeSet;
    std::optional<FileItemPatch> m_itemsPatch;
    bool m_itemsAreInNameOrder = true;
    QStringList m_backStack;
    QStringList m_forwardStack;
    std::shared_ptr<DirectoryLoading> m_directoryService;
    bool m_monitorsDirectoryChanges;
    FileOpenHandler m_fileOpenHandler;
    OfficeModeProvider m_officeFileOpeningModeProvider;
    Environment m_environment;

    TaskHandle m_loadTask;
    TaskHandle m_monitorReloadTask;
    QString m_monitorReloadLocation;
    std::chrono::steady_clock::time_point m_monitorReloadDue;
    TaskHandle m_patchTask;
    QSet<QString> m_pendingPatchNames; // names the monitor gave that no patch has read yet
    std::optional<std::chrono::steady_clock::time_point> m_lastPatchStart;
    std::optional<Scheduler::Id> m_patchStartTimer;
    QList<TaskHandle> m_answerWaits;
    TaskHandle m_leftOutWait;       // see awaitLeftOutVolumes()
    QSet<QString> m_awaitedEntries; // paths of entries awaiting details that a wait is under way for
    // The watch of the folder shown, once started; m_monitoredURL is set from the moment it is asked for
    // (its events count from then on) and cleared when it cannot start.
    std::unique_ptr<DirectoryMonitor> m_directoryMonitor;
    std::optional<QString> m_monitoredURL;
    int m_directoryMonitorGeneration = 0; // a watch started for an older one is dropped
    std::vector<std::unique_ptr<DirectoryMonitor>> m_otherTrashMonitors; // while the Trash is watched
    std::optional<MainThreadRelay> m_otherTrashRelay; // their events, while the Trash is watched
    int m_otherTrashesGeneration = 0; // a volume's watches set up for an older one are dropped
    std::unique_ptr<RemoteDirectoryRefreshMonitor> m_remoteRefreshMonitor;
    std::optional<QString> m_remoteRefreshURL;
    TaskHandle m_remoteRefreshSetupTask;
    std::optional<QString> m_pendingMonitoredReloadURL;
    std::optional<QString> m_pendingNavigationURL;
    int m_loadGeneration = 0;
    int m_openGeneration = 0; // an open started for an older one is superseded
};

} // namespace sorvandel
