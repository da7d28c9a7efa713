#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "browser/AnnouncedRelocations.h"
#include "browser/BrowserFileCommandServices.h"
#include "browser/FileConflictRequest.h"
#include "browser/FileOperationActivity.h"
#include "browser/FileTransferPayload.h"
#include "browser/OneShotAnswer.h"
#include "operations/FileConflictResolutionPlan.h"
#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationHistory.h"
#include "operations/FileOperationManager.h"
#include "operations/FileOperationService.h"
#include "operations/ManagedFileOperationExecutor.h"
#include "platform/Clock.h"
#include "preferences/FileConflictBehavior.h"

#include <qcoro/qcorotask.h>

namespace sorvandel {

class BrowserModel;
class BrowserTab;
class Pasteboard;

// What the transfers reach of the workspace around them: its tabs, the selected tab and its selection,
// the conflict setting, the pools, and the workspace-wide consequences of a finished operation (reloads,
// searches, moved folders, the preview panel, cloud folders). Main thread; it outlives the transfers.
class BrowserTransferHost {
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    virtual ~BrowserTransferHost() = default;

    // Every open tab, in order of creation.
    virtual const QList<TabPointer>& tabs() const = 0;
    // The tab the commands act on; never null.
    virtual TabPointer selectedTab() const = 0;
    // The selected tab's selected paths, sorted by the localized standard comparison.
    virtual QStringList selectedURLList() const = 0;
    // How name conflicts are settled: by the setting, or by asking.
    virtual FileConflictBehavior fileConflictBehavior() const = 0;
    // The pool of `first`'s network mount, else of `second`'s, else `pool`.
    virtual QThreadPool* poolForEither(QThreadPool* pool, const QString& first,
                                       const QString& second) const = 0;
    // Reloads the tab, waits for the listing, reruns its search and waits for that.
    virtual QCoro::Task<> refreshTab(TabPointer tab) = 0;
    // Waits for each tab of `listed` to finish its listing, then reruns the search of each tab of
    // `searched` with its own text and scope and waits for it, one tab after another; ends early when
    // the workspace goes away.
    virtual QCoro::Task<> awaitListingsAndSearches(QList<TabPointer> listed, QList<TabPointer> searched) = 0;
    // Tells every tab of folders the program moved, once per operation, before any tab is listed again.
    virtual AnnouncedRelocations
    announceDirectoryRelocations(const QList<FileOperationTransfer>& transfers) = 0;
    // Carries every open reference (the clipboard record too, through carryTransferPayload) over to the
    // announced folders, reloads what still needs it and saves the session.
    virtual QCoro::Task<> followDirectoryRelocations(AnnouncedRelocations relocations) = 0;
    // Lets the preview panel follow the selected tab's selection.
    virtual void updateQuickLook() = 0;
    // Lists again, a few times over the next seconds, the tabs showing folders a transfer touched when
    // a cloud provider keeps any of them.
    virtual void scheduleFileProviderRefreshAfterTransfer(const QList<FileOperationTransfer>& transfers) = 0;
};

// What the transfers are made with. Plain value; the pointers are borrowed and must outlive the
// transfers.
struct BrowserTransfersEnvironment {
    Pasteboard* pasteboard = nullptr;          // the clipboard the copy and cut commands write
    Clock* clock = nullptr;                    // stamps the queue's records
    Scheduler* scheduler = nullptr;            // the queue's progress timers
    FileOperationService fileOperationService; // the conflict scans
    ManagedFileOperationExecutor managedFileOperationExecutor; // the body of queued copies and moves
};

// The file transfers of one workspace: the clipboard record of the last copy or cut, the queue of long
// file operations and how each one ends, the name-conflict question, paste, drop and duplicate, and the
// undo history (recording, undo, redo). Also the busy guard that keeps the file commands apart, which
// reads the direct operation in progress (FileOperationActivity) besides the transfers' own state.
//
// Ownership: the workspace owns it and is its host; it lends the activity, which undo and redo raise.
// The item commands reach the queue and the history through the two narrow interfaces it implements
// (BrowserOperationQueue, BrowserUndoRecorder). Every command keeps the tab it started on alive to its
// end; a command whose transfers go away stops at its next suspension point.
//
// Thread: main thread only. The conflict scan, the top-level reduction and the queued job run off it.
//
// Signals: each published property has a NOTIFY signal carrying the new value, emitted after it is
// stored, on every assignment, followed by changed(). busyChanged() tells that isBusy() may have
// changed without a published property (the queue, a transfer still to be recorded).
class BrowserTransfers : public QObject, public BrowserOperationQueue, public BrowserUndoRecorder {
    Q_OBJECT
public:
    using TabPointer = std::shared_ptr<BrowserTab>;
    using Environment = BrowserTransfersEnvironment;

    BrowserTransfers(BrowserTransferHost& host, FileOperationActivity& activity, Environment environment,
                     QObject* parent = nullptr);
    ~BrowserTransfers() override;

    // ----- State and guards -----

    // The clipboard record of this instance's last copy or cut (see FileTransferPayload).
    const std::optional<FileTransferPayload>& transferPayload() const { return m_transferPayload; }
    // A paste or drop scans for name conflicts or waits for the answer to a conflict question.
    bool isPreparingFileOperation() const { return m_isPreparingFileOperation; }
    // The open name-conflict question, which the window shows as a sheet.
    const std::optional<FileConflictRequest>& fileConflictRequest() const { return m_fileConflictRequest; }
    // The names of the top undo and redo entries, refreshed after every change of the history.
    const std::optional<QString>& fileUndoActionName() const { return m_fileUndoActionName; }
    const std::optional<QString>& fileRedoActionName() const { return m_fileRedoActionName; }

    // The published setter of the preparing flag: store, then announce the value and changed(). Clearing
    // it while pastes or drops wait for their turn hands it to the first of them instead (the flag stays
    // set).
    void setIsPreparingFileOperation(bool value) override;
    // Copies the history's undo and redo names into the published names.
    void refreshFileHistoryActionNames();

    // Something is prepared or performed (the activity), a question is open, or the queue runs or holds
    // an operation. Commands that change files directly refuse to start while it holds.
    bool isBusy() const override;
    // Nothing is prepared and no question is open; the queue does not count, so a paste or drop may be
    // prepared while other work runs and then waits in the queue. A paste or drop given while it does not
    // hold waits for its turn (takePreparationTurn) instead of being dropped.
    bool canPrepareQueuedFileOperation() const;

    Pasteboard& pasteboard() const { return *m_pasteboard; }
    FileOperationManager& fileOperationManager() const { return *m_fileOperationManager; }
    FileOperationHistory& fileOperationHistory() const { return *m_fileOperationHistory; }

    // ----- Clipboard -----

    // What a paste would take: the stored record while the pasteboard is unchanged since it was written
    // (so a cut stays a move), else the pasteboard's files as a copy, else none. The pasteboard's files
    // are read once per change of its counter: the menus ask on every change of the window, and reading
    // another program's clipboard is a round trip to the display server that a busy or hung owner holds.
    std::optional<FileTransferPayload> resolvedTransferPayload() const;
    // Writes the items to the pasteboard and remembers them as the clipboard record; false, with the
    // record cleared and the error shown on `reportingTo` (null: the selected tab's browser), when no
    // local item is among them.
    bool writeTransferPayload(const QList<QString>& urls, FileTransferOperation operation,
                              BrowserModel* reportingTo = nullptr);
    // Copy (operation copy) and cut (move): writes the top-level selected items to the pasteboard; nothing
    // when nothing is selected.
    void writeSelectionToPasteboard(FileTransferOperation operation);
    // Carries the clipboard record over to announced relocations: rewritten while the pasteboard is still
    // its own, else forgotten. Nothing when no item of it moved.
    void carryTransferPayload(const QList<FileOperationTransfer>& relocations);
    // The items standardized, repeats removed (first kept, order kept), and every item that lies inside
    // another listed item that is an existing folder dropped. Linear in the number of items; the folder
    // test (`isFolder`, given a standardized path) runs only for listed items that have a listed item
    // below them, once each. Off the main thread, in the pool of the items' mount, pass the real look
    // (FileSystemCalls::isFolder); on the main thread, what the tab listed (listedFolderTest).
    using FolderTest = std::function<bool(const QString& path)>;
    static QList<QString> topLevelTransferURLs(const QList<QString>& urls, const FolderTest& isFolder);
    // The folder test of the items `tab` selected, from the kinds its listing gave them, without asking
    // the disk: a selected item the tab does not show counts as a folder (an item inside it is listed,
    // so it is one, or a link to one, unless it went away since). Main thread.
    static FolderTest listedFolderTest(const BrowserTab& tab);
    // Whether the standardized path names an existing folder (links followed). A path on a network file
    // system, or one a local link leads into such a mount (see MountTable::remoteMountPointOf), counts as
    // a folder without being looked at: this runs on the main thread, where a server that stopped
    // answering would hold the window; the listing or the operation, off the thread, meets what is there.
    static bool isDirectory(const QString& url);

    // ----- The conflict question -----

    // The window's answer to the open question: clears it and resumes the waiting paste or drop with
    // the decision. Nothing when no command waits.
    void resolveFileConflict(FileConflictResolution resolution, bool appliesToAll);
    // The window dismissed or cancelled the question: clears it and resumes the waiting command with no
    // decision, so nothing is transferred.
    void cancelFileConflict();
    // Publishes the question and suspends until the window answers or cancels it (no decision). At most
    // one question is open; a question asked while another waits cancels the older one.
    QCoro::Task<std::optional<FileConflictDecision>> askFileConflict(FileConflictRequest request);
    // Cancels the running queued operation; waiting ones are not affected.
    void cancelCurrentFileOperation();
    // Sets the preparing flag for the caller: at once, with no suspension, when nothing is prepared and
    // nobody waits; otherwise after the pastes and drops before it, in the order they asked, each handing
    // the flag on when it clears it. False when the workspace went away meanwhile.
    QCoro::Task<bool> takePreparationTurn();

    // ----- Paste, drop, duplicate -----

    // Copies or moves what a paste would take (resolvedTransferPayload()) into the selected tab's
    // folder; `as` none: the record's own operation. After a move the pasteboard keeps a cut of what was
    // left behind, or is cleared, only while nobody wrote to it meanwhile; moved folders are followed.
    QCoro::Task<> paste(std::optional<FileTransferOperation> as);
    // Copies or moves dropped items into `destination` (the view that took the drop activated its pane).
    QCoro::Task<> dropItems(QList<QString> urls, QString destination, FileTransferOperation operation);
    // Copies the selection into the selected tab's folder under keep-both names, recorded as "複製".
    QCoro::Task<> duplicateSelection();

    // ----- The queue -----

    // Reloads the acting tab and every other tab showing a changed folder, then selects the results (or,
    // after trashing, what was left behind) and reports skipped and failed items unless cancelled.
    QCoro::Task<> finishManagedFileOperation(FileOperationBatchResult result, TabPointer tab, QString action,
                                             bool selectsRemainingSources) override;
    // Queues the job on the queue (fileOperationManager()).
    QCoro::Task<FileOperationBatchResult> enqueueFileOperation(ManagedFileOperationKind kind,
                                                               QStringList sourceURLs,
                                                               std::optional<QString> destination,
                                                               FileOperationManager::Job job) override;
    // The transfers of a move that moved a folder (by isDirectory: a transfer on a network mount counts
    // without a look; carrying references over to a moved file changes nothing). Looks at the disk: off
    // the main thread.
    static QList<FileOperationTransfer> directoryRelocations(const QList<FileOperationTransfer>& transfers);

    // ----- History -----

    // Enters a finished operation into the history, its checks against the disk run off the main thread
    // (on the pool of the items' mount) and the entries pushed in the order they were asked for; a
    // failure clears the history and is shown.
    QCoro::Task<> recordHistoryAsynchronously(FileOperationHistory::Operation operation) override;
    // Empties the history and refreshes the published names.
    void clearFileHistory() override;
    // Reverses (replays) the history's top step, follows folders it moved, reloads the tabs showing a
    // changed folder (every tab after a failure), reruns their subfolder searches and selects what the
    // step brought back; a failure is shown in the banner of the tab selected at that moment. Each
    // refuses to start while isBusy() holds.
    QCoro::Task<> undoLastFileOperation();
    QCoro::Task<> redoLastFileOperation();

Q_SIGNALS:
    void transferPayloadChanged(const std::optional<sorvandel::FileTransferPayload>& transferPayload);
    void isPreparingFileOperationChanged(bool isPreparingFileOperation);
    void fileConflictRequestChanged(const std::optional<sorvandel::FileConflictRequest>& fileConflictRequest);
    void fileUndoActionNameChanged(const std::optional<QString>& fileUndoActionName);
    void fileRedoActionNameChanged(const std::optional<QString>& fileRedoActionName);
    void busyChanged();
    void changed();

private:
    // A finished copy or move and, for a move, the folders it moved as told to every tab.
    struct ManagedTransfer {
        FileOperationBatchResult result;
        AnnouncedRelocations relocations;
    };
    // A paste's or a drop's transfer and the plan its conflicts were settled by.
    struct PreparedTransfer {
        ManagedTransfer transferred;
        FileConflictResolutionPlan plan;
    };
    // Counts the transfers as busy (isBusy) while a copy or move whose history entry is still to come runs
    // and is recorded: the entry is pushed only after a walk of the transferred trees (seconds for tens of
    // thousands of files), and an undo asked meanwhile would undo the step before. Made before the
    // transfer is queued, ended once the entry is pushed (or the transfer leaves none); the transfers may
    // be gone by then. Main thread.
    class UnrecordedTransfer {
    public:
        explicit UnrecordedTransfer(BrowserTransfers& transfers);
        ~UnrecordedTransfer();
        UnrecordedTransfer(const UnrecordedTransfer&) = delete;
        UnrecordedTransfer& operator=(const UnrecordedTransfer&) = delete;

    private:
        QPointer<BrowserTransfers> m_transfers;
    };

    void setTransferPayload(std::optional<FileTransferPayload> payload);
    void setFileConflictRequest(std::optional<FileConflictRequest> request);
    BrowserModel& reportingBrowser(BrowserModel* given) const;

    // The scan for name conflicts and their settling (the setting, else questions), for a caller that holds
    // the turn to prepare (takePreparationTurn) and hands it on through this call, whatever the outcome;
    // none: do not transfer (a failed scan, a cancelled question, no longer wanted). `stillWanted` is asked
    // once the scan has answered: false ends the settling without a question. When `ended` (the operation's
    // reservation, FileOperationManager::Reservation::ended()) finishes while the scan has not answered (a
    // source on a server that stopped answering, and the user cancelled the waiting card), the settling ends
    // at once and the turn passes on; the scan's thread is left to its call, and its late answer is dropped.
    QCoro::Task<std::optional<FileConflictResolutionPlan>>
    conflictResolution(QList<QString> sources, QString destination, FileTransferOperation operation,
                       TabPointer tab, std::function<bool()> stillWanted = {},
                       std::optional<QFuture<FileOperationBatchResult>> ended = std::nullopt);
    // Queues the copy or move, waits for it and completes it on `tab`; the folders a move moved are
    // announced before any tab is listed again (the caller follows them once it is done with them).
    // `reservation`, when given, is the operation's record already waiting in the queue.
    QCoro::Task<ManagedTransfer>
    performManagedTransfer(TabPointer tab, QList<QString> sourceURLs, QString destination,
                           FileTransferOperation operation, FileConflictResolutionPlan conflictResolution,
                           std::optional<FileOperationManager::Reservation> reservation = std::nullopt);
    // A paste's or a drop's transfer of `urls` into `destination`: its record is in the queue at once,
    // waiting, while the items are reduced to the top level and their name conflicts settled (both look at
    // the items on their disks, and on a server that stopped answering wait until it answers), and it runs
    // once they are. None when the preparation was abandoned (nothing to transfer, a refusal, a failed
    // scan, a cancelled question, the waiting operation cancelled): its record has left the queue, or
    // shows the cancellation, and nothing else happened.
    QCoro::Task<std::optional<PreparedTransfer>> prepareAndPerformTransfer(TabPointer tab,
                                                                           QList<QString> urls,
                                                                           QString destination,
                                                                           FileTransferOperation operation);
    QCoro::Task<> reloadTabsShowingTransferEndpoints(FileOperationBatchResult result, QUuid excluding);
    // Records a finished copy or move, checked off the main thread; a plan that allowed replacing clears
    // the history instead.
    // `trashRecords`: the records of the items a move took out of a trash (FileOperationBatchResult).
    QCoro::Task<> recordTransferHistory(FileTransferOperation operation,
                                        QList<FileOperationTransfer> transfers,
                                        FileConflictResolutionPlan conflictResolution,
                                        QHash<QString, QByteArray> trashRecords);
    void handleHistoryRecording(const HistoryResult<void>& recorded);
    QCoro::Task<> applyHistoryOperation(QString statusText, FileOperationHistory::Direction direction);
    QCoro::Task<> finishSuccessfulHistoryOperation(FileOperationHistoryResult result);
    QCoro::Task<> finishFailedHistoryOperation(FileOperationHistoryFailure failure);
    QCoro::Task<> applyDirectoryRelocations(QList<FileOperationTransfer> transfers);

    BrowserTransferHost& m_host;
    FileOperationActivity& m_activity;
    Environment m_environment;
    Pasteboard* m_pasteboard = nullptr;
    std::unique_ptr<FileOperationManager> m_fileOperationManager;
    std::unique_ptr<FileOperationHistory> m_fileOperationHistory;
    std::optional<FileTransferPayload> m_transferPayload;
    // The files last read from the pasteboard and its counter then (see resolvedTransferPayload).
    struct PasteboardFiles {
        int changeCount;
        QList<QString> urls;
    };
    mutable std::optional<PasteboardFiles> m_pasteboardFiles;
    bool m_isPreparingFileOperation = false;
    int m_unrecordedTransfers = 0; // see UnrecordedTransfer
    std::optional<FileConflictRequest> m_fileConflictRequest;
    std::optional<QString> m_fileUndoActionName;
    std::optional<QString> m_fileRedoActionName;
    // The paste or drop waiting for the answer to m_fileConflictRequest; at most one.
    std::optional<OneShotAnswer<FileConflictDecision>> m_conflictContinuation;
    // The pastes and drops waiting to prepare, first in line first (see takePreparationTurn).
    std::deque<OneShotAnswer<bool>> m_preparationTurns;
};

} // namespace sorvandel
