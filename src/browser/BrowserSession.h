#pragma once

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "browser/BrowserPaneMap.h"
#include "browser/BrowserSessionState.h"
#include "browser/BrowserTab.h"
#include "browser/SavedWorkspace.h"
#include "files/SessionFileReference.h"
#include "platform/MainThread.h"
#include "preferences/BrowserPaneLayout.h"

namespace sorvandel {

class AppPreferences;
class BrowserSessionStore;
class Clock;
class DefaultsStore;
class SavedWorkspaceStore;
class SessionFileReferenceResolving;

// Where a saved tab opens at restore: its folder, or the fallback folder with the saved reference kept
// (so the tab goes on saving it until the user navigates in it).
struct RestoredBrowserLocation {
    QString visibleURL;
    std::optional<SessionFileReference> preservedReference;

    friend bool operator==(const RestoredBrowserLocation&, const RestoredBrowserLocation&) = default;
};

// What the session reaches of the workspace: the live tabs and panes it saves, making tabs, putting
// restored or switched-to tabs and panes in place of the live ones, and the banner. Main thread; it
// outlives the session.
class BrowserSessionHost {
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    virtual ~BrowserSessionHost() = default;

    // The live tabs in order of creation, and the selected tab of the active pane.
    virtual const QList<TabPointer>& tabs() const = 0;
    virtual const QUuid& selectedTabID() const = 0;
    virtual const BrowserPaneLayout& paneLayout() const = 0;
    virtual const BrowserPaneTabIDs& paneTabIDs() const = 0;
    virtual const BrowserPaneSelectedTabIDs& paneSelectedTabIDs() const = 0;
    // A new tab at `location`, neither in the workspace nor observed yet.
    virtual TabPointer makeTab(const QUuid& id, const QString& location,
                               const BrowserTabSettings& settings) = 0;
    // Stops observing the live tabs and publishes `tabs` (not empty) in their place.
    virtual void replaceTabs(QList<TabPointer> tabs) = 0;
    // Publishes the layout, then each pane's tabs, then each pane's selected tab.
    virtual void replacePanes(const BrowserPaneLayout& layout, BrowserPaneTabIDs paneTabIDs,
                              BrowserPaneSelectedTabIDs paneSelectedTabIDs) = 0;
    virtual void setSelectedTabID(const QUuid& id) = 0;
    // Starts observing tabs already published, applying the stored settings of their folders.
    virtual void observeTabs(const QList<TabPointer>& tabs) = 0;
    // Puts `replacement` (same id, not yet observed) in place of the published tab with its id, which
    // stops and is no longer observed; observes the replacement, applying its folder's stored settings.
    virtual void replaceTab(const TabPointer& replacement) = 0;
    // Starts the listing of a tab made with `defersLoading`, when browsers list at once.
    virtual void startLoading(const TabPointer& tab) = 0;
    // Shows the message in the selected tab's banner.
    virtual void showBanner(const QString& message) = 0;
};

// What the session is made with. Borrowed pointers outlive the session; plain value.
struct BrowserSessionEnvironment {
    DefaultsStore* defaults = nullptr; // the session, the saved workspaces and the active identifier
    QString sessionKey;
    bool sessionPersistenceEnabled = true; // whether the session is written (the version gate may refuse)
    bool sessionRestorationEnabled = true; // whether a stored session is restored
    QString initialURL;                    // standardized: the folder of a fresh tab and the restore fallback
    AppPreferences* preferences = nullptr; // the sort and view of fresh tabs
    std::shared_ptr<SessionFileReferenceResolving> resolver;
    Clock* clock = nullptr; // dates of saved workspaces
    // Whether a folder exists at the path (restored tabs, tabs of a switched-to workspace). Called on a
    // worker of the path's pool, never on the main thread: a volume that stopped answering holds it.
    std::function<bool(const QString& path)> directoryExists;
    // The pool that runs work on `path` meant for the shared `pool` (a network mount's own); any thread.
    // Default ThreadPools::forPath.
    std::function<QThreadPool*(QThreadPool* pool, const QString& path)> poolForPath;
};

// The session of one window and its saved workspaces.
//
// The session: at start-up the version gate (a stored session of another format, any version outside
// 1–5, switches session saving off for the process, so that it is neither read nor overwritten), then the
// restore of the stored tabs and panes, or one fresh tab at the initial folder. While saving is on, every
// save writes the record of the live tabs and panes (BrowserSessionStore) and brings the active saved
// workspace up to date; with saving off nothing of the live tabs is written, neither the record, nor the
// active workspace's tabs, nor a switch's choice of workspace.
//
// The saved workspaces: the named list, in the user's order, and the active one. Its edits (create,
// rename, duplicate, reorder, delete) are written at once. Two instances on one store never lose each
// other's writes: every write goes through SavedWorkspaceStore, which merges this instance's changes
// into the stored list inside one write transaction and hands back the merged list, which this session
// takes in. The live tabs are written into the active workspace only once they differ from what the
// launch opened, so a launch alone, or a further window, changes no saved workspace. A stored list that
// cannot be read in full is kept aside by the store and announced once in the banner after the launch.
//
// The main thread never looks at a tab's folder. A restored tab whose saved folder must be checked (its
// reference resolved, its folder found) is made at once, at its saved path, shown as loading and saving
// its saved reference unchanged; the check runs on a worker of the folder's pool and, back on the main
// thread, the tab starts listing there, or is replaced (same id, same place, same settings) by the tab
// the check chose: the resolved folder, or the fallback folder with the reference kept. A tab that the
// user took elsewhere meanwhile, or closed, is left alone. A save writes each tab's reference as known:
// captured for its location, or, until the capture on a worker arrives (then the session is saved
// again), made from the mount table alone, without a bookmark. A capture that has ended when the session
// goes away is written then: the quit waits for running work (ThreadPools::quitGrace) before the session
// is destroyed, so only a capture held by a volume that does not answer is lost, and with it only the
// bookmark, the path and volume being written already.
//
// Ordering: restore() then finishLaunch(), once each, before anything else. A switch saves the live tabs
// into the workspace it leaves, then has the host replace the tabs, the panes and the selected tab, then
// publishes the new active identifier, writes it, has the host observe the new tabs and saves the session.
//
// Ownership: the workspace (BrowserWorkspaceModel) makes and owns it, is its host, and hands it out
// (session()) to the application and the workspace-settings window. Borrows the host and the
// environment's stores; owns its session and workspace stores.
//
// Signals: each published property has a NOTIFY signal carrying the new value, emitted after it is
// stored on every assignment (equal values included), followed by changed().
//
// Thread: main thread only.
class BrowserSession : public QObject {
    Q_OBJECT
public:
    using Environment = BrowserSessionEnvironment;
    using TabPointer = std::shared_ptr<BrowserTab>;

    // Reads the version gate and the saved-workspace list (which keeps aside at once what it cannot
    // read); restores nothing yet.
    BrowserSession(BrowserSessionHost& host, Environment environment, QObject* parent = nullptr);
    // Writes the session record once more, announcing nothing, when a capture of a tab's reference has
    // ended but not yet arrived.
    ~BrowserSession() override;

    // ----- Start-up -----

    // Puts the stored session's tabs and panes in place (when saving and restoring are on and a record
    // of a readable version is stored), else one fresh tab at the initial folder; then settles the active
    // workspace: the stored one when it is in the list, else the live tabs saved as a new "デフォルト"
    // workspace, written whether or not the session is saved. The checks of the restored folders run
    // afterwards, off the main thread (see above); restoreChecksPending() counts those not yet back.
    void restore();
    int restoreChecksPending() const { return m_restoreChecksPending; }
    // After the host observes the restored tabs: notes the tabs and panes as the launch left them, saves
    // the session, and shows the banner when the stored workspaces could not all be read.
    void finishLaunch();

    // ----- Session -----

    // The stored session's "version", ignoring the rest of the record; none when absent or unreadable.
    static std::optional<qint64> storedSessionVersion(const DefaultsStore& defaults, const QString& key);
    // The stored session when it decodes and its version is 1 to 5.
    static std::optional<BrowserSessionState> restoreState(const DefaultsStore& defaults, const QString& key);
    // Where a saved tab opens: the virtual Applications folder; the fallback for a path that is not
    // absolute; else the folder its reference resolves to (its path when it has no persistent identity)
    // when that is an existing folder, else the fallback with the reference kept (its path replaced by
    // the candidate found).
    static RestoredBrowserLocation
    restoredLocation(const SavedBrowserTab& savedTab, const QString& fallback,
                     const SessionFileReferenceResolving& resolver,
                     const std::function<bool(const QString&)>& directoryExists);

    // Whether the session is written. Switched off for good by a stored session of another format or by
    // the reset of all data.
    bool persistenceEnabled() const { return m_persistenceEnabled; }
    // For the reset of all data: no session is written any more in this process.
    void switchOffPersistence() { m_persistenceEnabled = false; }
    // Writes the session at once (when saving is on), then the active workspace's tabs once they changed.
    void persistSession();
    // Writes the session once on the next turn of the main loop, however often it is asked in this turn;
    // a pending save ends with the session.
    void schedulePersistence();
    // The session record of the live tabs and panes, each tab's reference as known now; starts the
    // capture of each reference still to be captured.
    BrowserSessionState sessionState();

    // ----- Saved workspaces -----

    const QList<SavedWorkspace>& savedWorkspaces() const { return m_savedWorkspaces; }
    const std::optional<QUuid>& activeWorkspaceID() const { return m_activeWorkspaceID; }

    // The saved-workspace list under the full key; empty when absent or when any element does not decode.
    static QList<SavedWorkspace> loadSavedWorkspaces(const DefaultsStore& defaults, const QString& key);
    // Trimmed of white space, not empty, and no other saved workspace (but `excluding`) has the name,
    // compared case-insensitively only (sameWorkspaceName).
    bool workspaceNameIsAvailable(const QString& name, const std::optional<QUuid>& excluding = {}) const;
    // The base name when free, else the base followed by " 2", " 3", … .
    QString availableWorkspaceName(const QString& startingWith) const;
    // Appends a workspace with one tab at the initial folder; none when the name is not available. Not
    // selected.
    std::optional<QUuid> createWorkspace(const QString& named);
    // False for an unavailable name or an unknown id; true without writing when the name is the same.
    bool renameWorkspace(const QUuid& id, const QString& to);
    // Appends a copy ("…のコピー", numbered when taken) with new tab ids; not selected.
    std::optional<QUuid> duplicateWorkspace(const QUuid& id);
    // The standard move of list rows: the rows at `fromOffsets` go before the row at `toOffset`.
    void moveWorkspaces(const QList<qsizetype>& fromOffsets, qsizetype toOffset);
    // Whether a switch or a deletion was made, told on the main thread while the session lives.
    using WorkspaceAnswer = std::function<void(bool done)>;
    // Saves the live tabs into the active workspace, then replaces them by the saved workspace's tabs
    // whose folders exist. The folders are checked first, off the main thread; the switch is made when
    // the check is back. False at once, changing nothing, for an unknown id; true at once for the active
    // one (nothing changes, `switched` is told so, and a switch still waiting is dropped) and when the
    // check started. Once back, the workspace is taken as stored then, which another instance may have
    // changed meanwhile (folders it gained are checked in turn). Nothing is changed or written when no
    // folder exists, the workspace went away or another switch was asked since; `switched` is told
    // whether the switch was made. Without session saving neither the live tabs nor the new active
    // identifier are written.
    bool selectWorkspace(const QUuid& id, WorkspaceAnswer switched = {});
    // Refused at once (false) for the last workspace and an unknown one. The active one is deleted once
    // the switch to the first other was made (refused when it fails); any other at once. `deleted` is
    // told whether it was.
    bool deleteWorkspace(const QUuid& id, WorkspaceAnswer deleted = {});
    // Shown once in the selected tab's banner when stored workspaces could not be read at start-up (they
    // are kept aside in the store).
    static QString savedWorkspacesUnreadableMessage();

Q_SIGNALS:
    void savedWorkspacesChanged(const QList<sorvandel::SavedWorkspace>& savedWorkspaces);
    void activeWorkspaceIDChanged(const std::optional<QUuid>& activeWorkspaceID);
    void changed();

private:
    // Restore.
    void restoreTabs(const std::optional<BrowserSessionState>& stored);
    // Checks the saved tab's folder off the main thread; the tab `pending` stands in for it meanwhile.
    struct PendingRestore {
        SavedBrowserTab saved;
        QString shownURL;
    };
    void checkRestoredLocation(PendingRestore pending);
    void settleRestoredLocation(const PendingRestore& pending, const RestoredBrowserLocation& location);
    QThreadPool* poolFor(const QString& path) const;
    BrowserTabSettings freshTabSettings() const;
    void replacePaneStateFromRecord(const BrowserPaneLayout& layout, const BrowserPaneTabIDs& paneTabIDs,
                                    const BrowserPaneSelectedTabIDs& paneSelectedTabIDs,
                                    const QUuid& fallback);
    SavedBrowserTab savedTab(BrowserTab& tab);
    // Captures the tab's reference on a worker unless a capture of its location runs; the session is
    // saved again when it arrives.
    void captureReference(BrowserTab& tab);
    void takeCapturedReference(const QUuid& tab, const QString& location,
                               const SessionFileReference& reference);
    // Copies the live selected tab and pane arrangement into a session record or a saved workspace.
    template <class Record>
    void copyLivePanes(Record& record) const {
        record.selectedTabID = m_host.selectedTabID();
        record.paneLayout = m_host.paneLayout();
        record.paneTabIDs = m_host.paneTabIDs();
        record.paneSelectedTabIDs = m_host.paneSelectedTabIDs();
    }

    // Saved workspaces.
    void setSavedWorkspaces(QList<SavedWorkspace> workspaces);
    void setActiveWorkspaceID(std::optional<QUuid> id);
    void settleActiveWorkspace();
    SavedWorkspace currentWorkspaceSnapshot(const QUuid& id, const QString& name,
                                            const QDateTime& createdAt) const;
    // The saved workspace's tabs whose folders exist (`exists`, in the order of its tabs), made but not
    // yet in the workspace.
    QList<TabPointer> tabsOf(const SavedWorkspace& workspace, const QList<bool>& exists);
    // Checks off the main thread the folders of `target` not in `known` (folder → exists), then, on the
    // main thread, checks again the workspace as stored by then; switches once every folder of the stored
    // workspace is known. Dropped (told false) when a newer switch was asked meanwhile.
    void checkWorkspaceFolders(const SavedWorkspace& target, QHash<QString, bool> known, int generation,
                               WorkspaceAnswer switched);
    void takeWorkspaceChecks(const QUuid& id, const QHash<QString, bool>& known, int generation,
                             const WorkspaceAnswer& switched);
    void switchTo(const SavedWorkspace& target, const QList<bool>& exists, const WorkspaceAnswer& switched);
    bool removeWorkspace(const QUuid& id);
    void persistActiveWorkspaceSnapshot();
    void persistSavedWorkspaces();
    void persistActiveWorkspaceID();

    BrowserSessionHost& m_host;
    Environment m_environment;
    bool m_persistenceEnabled = true;
    std::unique_ptr<BrowserSessionStore> m_sessionStore;
    std::unique_ptr<SavedWorkspaceStore> m_savedWorkspaceStore;
    QList<SavedWorkspace> m_savedWorkspaces;
    std::optional<QUuid> m_activeWorkspaceID;
    // The tabs and panes as the launch left them, until they first change.
    std::optional<SavedWorkspace> m_launchState;
    TurnCoalescer m_save;
    // The captures of tab references under way, by tab: its location and the reference being made.
    struct ReferenceCapture {
        QString location;
        QFuture<SessionFileReference> reference;
    };
    QHash<QUuid, ReferenceCapture> m_referenceCaptures;
    bool m_capturesStopped = false; // as the session goes away
    int m_restoreChecksPending = 0;
    // Increases with every switch asked; a check that comes back to an older one is dropped.
    int m_switchGeneration = 0;
};

} // namespace sorvandel
