#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

#include "browser/AnnouncedRelocations.h"
#include "browser/BrowserFileCommandServices.h"
#include "browser/FileOperationActivity.h"
#include "files/BatchRenameService.h"
#include "files/FileItem.h"
#include "files/FileTagService.h"
#include "files/FinderTag.h"
#include "operations/ArchiveService.h"
#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationCancellationToken.h"
#include "operations/FileOperationExecutionProgress.h"
#include "operations/FileOperationHistory.h"
#include "operations/FileOperationItemFailure.h"
#include "operations/FileOperationManager.h"
#include "operations/FileOperationService.h"
#include "operations/ManagedFileOperationExecutor.h"
#include "operations/ManagedFileOperationKind.h"

#include <qcoro/qcorotask.h>

namespace sorvandel {

class BrowserTab;
class FinderTrashEmptying;

// What the item commands reach of the workspace itself: the reload of a tab, the relocations and the
// information request. Main thread; it outlives the commands.
class BrowserItemCommandHost {
public:
    using TabPointer = std::shared_ptr<BrowserTab>;

    virtual ~BrowserItemCommandHost() = default;

    // Reloads the tab, waits for the listing, reruns its search and waits for that.
    virtual QCoro::Task<> refreshTab(TabPointer tab) = 0;
    // Tells every tab of folders the program moved, once per operation, before any tab is listed again.
    virtual AnnouncedRelocations
    announceDirectoryRelocations(const QList<FileOperationTransfer>& transfers) = 0;
    // Carries every open reference over to the announced folders, reloads what still needs it and saves
    // the session.
    virtual QCoro::Task<> followDirectoryRelocations(AnnouncedRelocations relocations) = 0;
    // Withdraws the information request when `affects` holds for one of its items (they moved or went).
    virtual void withdrawFileInfoRequest(const std::function<bool(const QString& url)>& affects) = 0;
};

// The services the item commands write through and the parts of the desktop they reach. Plain value.
struct BrowserItemCommandsEnvironment {
    BatchRenameService batchRenameService;
    FileTagService fileTagService;
    ArchiveService archiveService;
    FileOperationService fileOperationService;                 // create and rename
    ManagedFileOperationExecutor managedFileOperationExecutor; // the body of queued trashing
    // Empties the Trash; none: the Trash is never emptied (canEmptyTrash() is false).
    std::shared_ptr<FinderTrashEmptying> trashEmptier;
    // The Trash folder as the sidebar shows it, read at each use; none or empty: no Trash is known.
    std::function<QString()> trashURL;
    // The preview panel: whether it is up, keeping it open while a trashed selection empties, and having
    // it follow a selection (given lazily; called synchronously). None: no panel is ever up.
    std::function<bool()> isQuickLookVisible;
    std::function<void(bool keepsOpen)> setQuickLookKeepsOpenWhenSelectionEmpties;
    std::function<void(const std::function<QStringList()>& selection)> updateQuickLook;
    // The pool for work on `path` meant for the shared `pool` (a network mount's own); none: `pool`.
    std::function<QThreadPool*(QThreadPool* pool, const QString& path)> poolFor;
};

// The commands on the selected items of one workspace: creating a folder or a file, renaming one item or
// many by one rule, Finder tags and label colours, written off the main thread and shown by reloading the
// tab; ZIP archives of the selection and their extraction, and moving to the Trash, through the operation
// queue; emptying the Trash.
//
// Each command runs on the main thread between its suspension points; the file work runs off it. A
// command that refuses to start (nothing fitting selected, or the queue isBusy()) changes nothing and
// shows nothing. The tab selected at the start is the one reloaded and told of failures; it is kept
// alive to the command's end, and a command whose commands object goes away stops at its next
// suspension point.
//
// Ownership: the workspace owns the commands and everything they are made with: the selection, the
// queue and the undo history (both the transfers'), the direct operation in progress they raise while
// they work, and the host for what only the workspace does. The commands hold no state of their own.
//
// Thread: main thread only.
class BrowserItemCommands : public QObject {
    Q_OBJECT
public:
    using Environment = BrowserItemCommandsEnvironment;
    using TabPointer = std::shared_ptr<BrowserTab>;

    BrowserItemCommands(BrowserItemCommandHost& host, BrowserSelectionSource& selection,
                        BrowserOperationQueue& queue, BrowserUndoRecorder& history,
                        FileOperationActivity& activity, Environment environment, QObject* parent = nullptr);

    // ----- Create and rename -----
    //
    // Each refuses to start while the queue isBusy() (the request is dropped); between the guard and
    // raising the direct operation in progress there is no suspension. The file-system work runs on the
    // user-initiated pool (the mount's own for a network mount); the rest on the main thread. The queue
    // stays busy until the undo step is recorded, so an undo asked the moment the item shows undoes it.

    // Creates a folder (an empty file) named `name`, or the first free variant the service picks, in the
    // selected tab's folder; reloads that tab, selects the new item and records it for undo. A failure
    // is shown in that tab's banner after the reload.
    QCoro::Task<> createFolder(QString name);
    QCoro::Task<> createFile(QString name);
    // Renames the one selected item; nothing for no or several selected items or an unchanged name
    // (canonically equivalent). A renamed folder carries open locations with it, announced before the
    // tab is listed again; the information request on the old item is withdrawn.
    QCoro::Task<> renameSelection(QString name);

    // ----- Batch rename -----

    // Renames the selected items (two or more, in selectedURLList() order) by the rule in one step,
    // carries open locations over, reloads the tab, selects the renamed items it shows and records one
    // undo step. False when it did not start or the rename failed (the error is shown in the tab).
    QCoro::Task<bool> performBatchRename(BatchRenameRule rule);

    // ----- Tags -----

    // Gives every selected item exactly these tags (an empty list removes them all). Refused when an
    // item lies in OneDrive. True when every item was written; failures are shown in the tab's banner.
    QCoro::Task<bool> applyTags(QList<FinderTag> tags);
    // Per selected item: colour none removes all tags; otherwise removes every tag of the colour, or
    // appends a new tag of it ("レッド", …) when there is none. Each item's tags are read again just
    // before its write, so tags written elsewhere since the listing are kept. Same result rule.
    QCoro::Task<bool> toggleLabelColor(FinderTagColor color);

    // ----- Archives -----

    // How availableURL() treats the name. Linux paths carry no folder mark, so it only documents intent.
    enum class DirectoryHint { inferFromName, isDirectory, notDirectory };
    // `named` in the folder `in` when nothing (not even a dangling link) stands there, else the first
    // free "stem n.ext" for n = 2, 3, … (the extension split as OperationPaths::pathExtension does).
    static QString availableURL(const QString& named, const QString& in,
                                DirectoryHint directoryHint = DirectoryHint::inferFromName);
    // availableURL() looked for on the folder's pool, the queue preparing a file operation meanwhile
    // (the caller has made sure it is not busy); none when the commands went away.
    QCoro::Task<std::optional<QString>> availableURLOffMainThread(QString named, QString in,
                                                                  DirectoryHint hint);
    // Queues a ZIP of the selection into the selected tab's folder ("name.zip" for one item, else
    // "アーカイブ.zip", under a free name). The archive's path, or none.
    QCoro::Task<std::optional<QString>> createZIPFromSelection();
    // Extracts the one selected ".zip" file (any case); none for another selection.
    QCoro::Task<std::optional<QString>> extractSelectedZIP();
    // Extracts the archive into a free folder beside it named after it. The folder's path, or none.
    QCoro::Task<std::optional<QString>> extractZIP(QString archive);
    // The archive work a queued job runs on the operations thread: the token pauses and cancels it; notes
    // to show beside the finished operation go into `notes`.
    using ManagedArchiveOperation = std::function<Result<QString>(
        const FileOperationCancellationToken* token,
        const std::function<void(const FileOperationExecutionProgress&)>& progress, QStringList* notes)>;
    // Queues the archive work (shown in the progress window, pausable and cancellable), completes it on
    // the selected tab (reload, selection of the result, report of failures and notes) and clears the undo
    // history once something was made. The first succeeded path, or none (busy, cancelled or failed).
    QCoro::Task<std::optional<QString>> performManagedArchiveOperation(ManagedFileOperationKind kind,
                                                                       QList<QString> sourceURLs,
                                                                       QString destination,
                                                                       ManagedArchiveOperation operation);

    // ----- Trash -----

    // Moves the top-level selection to the Trash through the queue and completes it on the selected tab:
    // what could not be trashed stays selected and is reported there; the information request on a
    // trashed item is withdrawn; what went is recorded as one undo step. With the preview panel up, it
    // stays open and moves on to the item following the trashed ones once all of them went.
    QCoro::Task<> moveSelectionToTrash();
    // The selected tab shows the Trash folder and an emptier is there.
    bool canEmptyTrash() const;
    // Empties the Trash (no question: the window asks first) and reloads the tabs showing it; a failure
    // (which may have emptied some volumes' trashes all the same) is then shown in the banner of the tab
    // that was selected.
    QCoro::Task<> emptyTrash();
    // Reloads every tab showing the Trash folder (also when the emptying was not confirmed).
    QCoro::Task<> reloadTabsShowingTrash();
    // The item to show after `removed` leave the tab: the first one after the last removed, else the
    // first one before the first removed, in the tab's order.
    static std::optional<QString> urlFollowingRemoval(const QList<QString>& removed, const BrowserTab& tab);

private:
    // What a direct command produced and the folders it moved, as told to every tab.
    struct PerformedFileOperation {
        QList<QString> produced;
        AnnouncedRelocations relocations;
    };
    // The runner of create and rename: the produced URLs, none when refused or failed. `operation` runs
    // in the pool for `path`, the item or folder it works on. `history` makes the undo entry of what a
    // successful operation produced; the queue stays busy until it is recorded. `movedFolders`, when
    // given, names the folders a successful operation moved (from what it produced; called on the
    // operation's pool); they are announced before the acting tab is listed again, and the caller
    // follows them.
    QCoro::Task<std::optional<PerformedFileOperation>> performFileOperation(
        TabPointer tab, QString statusText, QString path, std::function<Result<QList<QString>>()> operation,
        std::function<FileOperationHistory::Operation(const QList<QString>&)> history,
        std::function<QList<FileOperationTransfer>(const QList<QString>&)> movedFolders = {});
    QCoro::Task<> createItem(QString name, bool folder);
    // Queues the trashing of the items, waits for it and completes it on `tab` (what was left behind is
    // selected).
    QCoro::Task<FileOperationBatchResult> performManagedTrash(TabPointer tab, QList<QString> sourceURLs);
    // The Trash folder standardized; empty when none is known.
    QString trashLocation() const;
    bool isQuickLookVisible() const;

    QCoro::Task<bool> finishTagUpdate(TabPointer tab, QList<QString> urls,
                                      QList<FileOperationItemFailure> failures);

    QThreadPool* poolFor(QThreadPool* pool, const QString& path) const;

    BrowserItemCommandHost& m_host;
    BrowserSelectionSource& m_selection;
    BrowserOperationQueue& m_queue;
    BrowserUndoRecorder& m_history;
    FileOperationActivity& m_activity;
    Environment m_environment;
};

} // namespace sorvandel
