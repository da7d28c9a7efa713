#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <expected>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "operations/FileIdentity.h"
#include "operations/FileOperationHistoryError.h"
#include "operations/FileOperationService.h"
#include "operations/FileOperationTransfer.h"
#include "platform/AppError.h"

namespace sorvandel {

// What an undo or redo changed, for the workspace to act on. Paths are standardized.
struct FileOperationHistoryResult {
    QSet<QString> reloadParentURLs;                    // folders whose listings must be reloaded
    QSet<QString> selectedURLs;                        // items to select afterwards
    QList<FileOperationTransfer> directoryRelocations; // folders that moved
    friend bool operator==(const FileOperationHistoryResult&, const FileOperationHistoryResult&) = default;
};

template <class T>
using HistoryResult = std::expected<T, FileOperationHistoryFailure>;

// The undo and redo history of the workspace's file operations, in memory only. An operation is
// recorded after it finished on disk, with the identities of the items it produced (and, for copies,
// snapshots of the whole trees); an undo or redo first proves that the disk still holds exactly those
// items and refuses otherwise, so an item changed since is never moved, removed or overwritten.
//
// The history's state belongs to the main thread. One undo or redo runs at a time, on a copy of its
// entry, on the user-initiated pool; meanwhile recording fails, clearing does nothing and both names
// are absent. Paths are standardized absolute paths; file URLs are accepted and standardized.
class FileOperationHistory final : public QObject {
    Q_OBJECT

public:
    struct Operation {
        enum class Kind { rename, createEmptyFolder, createEmptyFile, move, copy, trash, batchRename };
        Kind kind = Kind::rename;
        QString from;                           // rename
        QString to;                             // rename
        QString at;                             // createEmptyFolder, createEmptyFile
        QList<FileOperationTransfer> transfers; // move, copy, trash, batchRename
        QString actionName;                     // copy: "コピー" or "複製"
        QSet<QString> recoveryURLs;             // trash: items kept in recoverable-deletion storage

        static Operation rename(const QString& from, const QString& to);
        static Operation createEmptyFolder(const QString& at);
        static Operation createEmptyFile(const QString& at);
        static Operation move(const QList<FileOperationTransfer>& transfers);
        static Operation copy(const QList<FileOperationTransfer>& transfers, const QString& actionName);
        static Operation trash(const QList<FileOperationTransfer>& transfers,
                               const QSet<QString>& recoveryURLs);
        static Operation batchRename(const QList<FileOperationTransfer>& transfers);
        friend bool operator==(const Operation&, const Operation&) = default;
    };

    enum class Direction { undo, redo };

    struct Entry {
        Operation operation;
        QList<FileIdentity> identities;
        QList<FileTreeSnapshot> sourceSnapshots;      // copy only
        QList<FileTreeSnapshot> destinationSnapshots; // copy only
        QString actionName() const;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct IdentityReplacement {
        FileIdentity previous;
        FileIdentity recreated;
    };

    explicit FileOperationHistory(QObject* parent = nullptr);
    // Deletes the recoverable-deletion storage still held by trash entries, undo stack first.
    ~FileOperationHistory() override;

    // Checks the operation against the disk and pushes it; empties the redo stack (deleting the
    // recoverable-deletion storage its trash entries held). Nothing is recorded on failure.
    HistoryResult<void> record(const Operation& operation);
    // Empties both stacks unless an undo or redo is running.
    void removeAll();
    std::optional<QString> undoActionName() const;
    std::optional<QString> redoActionName() const;
    bool isRunning() const { return m_pendingToken.has_value(); }
    // The recoverable-deletion places that entries of either stack still name, which a purge of old
    // storage must keep (the entry running meanwhile included).
    QSet<QString> recoveryURLsInUse() const;

    // Undoes or redoes the last entry. The failure carries whether the history was cleared.
    QCoro::Task<HistoryResult<FileOperationHistoryResult>> performAsynchronously(Direction direction);

    // ---- Primitives, static and synchronous; they block on the file system. ----
    static HistoryResult<std::optional<FileIdentity>> itemIdentity(const QString& url, const QString& action);
    static HistoryResult<void> validateExpectedItem(const QString& url, const FileIdentity& identity,
                                                    const QString& action);
    static HistoryResult<FileTreeSnapshot> treeSnapshot(const QString& url, const QString& action);
    static HistoryResult<void> validateSnapshots(const QList<FileTreeSnapshot>& snapshots,
                                                 const QList<QString>& urls, const QString& action);
    static HistoryResult<bool> isDirectoryEmpty(const QString& url);
    // Moves on one file system, else copies and removes the source. When the source cannot be removed,
    // the copy goes again only while the source is still whole; otherwise the copy is the one complete
    // item and stays at `to`, which `keptCopy` (when given) reports.
    static Result<void> transferItem(const QString& from, const QString& to, bool onSameFileSystem,
                                     bool* keptCopy = nullptr);
    // Copies an item tree to the free location `to` without following links, keeping modes, times,
    // extended attributes and ACLs; a failed copy leaves nothing at `to`.
    static Result<void> copyItem(const QString& from, const QString& to);
    // Refuses (insideItself) a move of a folder to a place inside that folder.
    static HistoryResult<void> validateNotInsideItself(const QString& from, const QString& to);
    static HistoryResult<FileIdentity> moveExpectedItem(const QString& from, const QString& to,
                                                        const FileIdentity& identity, const QString& action);
    static HistoryResult<void> removeEmptyDirectory(const QString& url);
    // Takes a file the history created away through the trash chain (never by unlinking it).
    static HistoryResult<void> removeFile(const QString& url);
    // Takes an item the history made (a copy, a new file) away through the trash chain: trash, else
    // recoverable deletion, and returns where it went. The item may have been edited since or be the
    // last copy of its original, so it is never unlinked.
    static HistoryResult<FileOperationService::TrashResult> discardCreatedItem(const QString& url,
                                                                               const QString& action);
    // Brings an item that discardCreatedItem took away back to `url` (a free place): its trash record
    // or its emptied storage folder goes with it.
    static Result<void> restoreDiscardedItem(const FileOperationService::TrashResult& discarded,
                                             const QString& url);
    // The trash chain through which created items are taken away: the default service. Replaceable so
    // that tests can stand for a volume without a usable trash (set before an undo runs, restored
    // afterwards, never while one runs).
    static FileOperationService& discardService();
    static HistoryResult<QList<FileIdentity>>
    renameExpectedItemsAtomically(const QList<FileOperationTransfer>& transfers,
                                  const QList<FileIdentity>& identities, const QString& action);
    static void cleanupRecoveryStorage(const QList<Entry>& entries);
    static HistoryResult<QList<FileOperationTransfer>>
    normalizedTransfers(const QList<FileOperationTransfer>& transfers);
    static FileOperationHistoryResult result(const QList<QString>& urls, const QSet<QString>& selectedURLs,
                                             const QList<FileOperationTransfer>& directoryRelocations);

    // ---- Application of one entry, static, off the main thread. ----
    static HistoryResult<FileOperationHistoryResult> applyUndo(Entry& entry);
    static HistoryResult<std::pair<FileOperationHistoryResult, std::optional<IdentityReplacement>>>
    applyRedo(Entry& entry);
    static HistoryResult<QList<FileIdentity>> moveExpectedItems(const QList<FileOperationTransfer>& transfers,
                                                                const QList<FileIdentity>& identities,
                                                                const QString& action);

    // Test access to the stacks.
    const QList<Entry>& undoStack() const { return m_undoStack; }
    const QList<Entry>& redoStack() const { return m_redoStack; }

Q_SIGNALS:
    // After every change of the stacks or of the running state.
    void changed();

private:
    struct PendingOperation {
        QUuid token;
        Direction direction;
        Entry entry;
    };
    struct ExecutionSuccess {
        Entry entry;
        FileOperationHistoryResult result;
        std::optional<IdentityReplacement> identityReplacement;
    };
    using ExecutionOutcome = std::expected<ExecutionSuccess, FileOperationHistoryFailure>;

    static HistoryResult<Operation> normalized(const Operation& operation);
    HistoryResult<Entry> checkedEntry(const Operation& operation) const;
    HistoryResult<PendingOperation> prepare(Direction direction);
    static ExecutionOutcome execute(PendingOperation pending);
    HistoryResult<FileOperationHistoryResult> finish(const PendingOperation& pending,
                                                     const ExecutionOutcome& outcome);
    // Empties both stacks; their recoverable-deletion storage goes too unless it is to be kept.
    void clearHistory(bool keepRecoveryStorage = false);
    void updateDependentRedoIdentities(const FileIdentity& previous, const FileIdentity& recreated);

    QList<Entry> m_undoStack;
    QList<Entry> m_redoStack;
    std::optional<QUuid> m_pendingToken;
};

} // namespace sorvandel
