#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

#include <qcoro/qcorotask.h>

#include "operations/FileOperationHistoryEntry.h"

namespace sorvandel {

// The undo and redo history of the workspace's file operations, in memory only: the stacks, recording,
// and undo or redo of the last entry. What touches the disk is FileOperationHistoryFileSystem (identities,
// snapshots, expected-item moves) and FileOperationHistoryApplier (one entry undone or redone). An operation
// is recorded after it finished on disk, with the identities of the items it produced (and, for copies,
// snapshots of the whole trees); an undo or redo first proves that the disk still holds exactly those
// items and refuses otherwise, so an item changed since is never moved, removed or overwritten.
//
// The history's state belongs to the main thread. One undo or redo runs at a time, on a copy of its
// entry, on the user-initiated pool; meanwhile recording fails, clearing does nothing and both names
// are absent. Paths are standardized absolute paths; file URLs are accepted and standardized.
class FileOperationHistory final : public QObject {
    Q_OBJECT

public:
    using Operation = FileOperationHistoryOperation;
    using Entry = FileOperationHistoryEntry;
    using IdentityReplacement = FileOperationHistoryIdentityReplacement;
    enum class Direction { undo, redo };

    explicit FileOperationHistory(QObject* parent = nullptr);
    // Deletes the recoverable-deletion storage still held by trash entries, undo stack first.
    ~FileOperationHistory() override;

    // Checks the operation against the disk and pushes it; empties the redo stack (deleting the
    // recoverable-deletion storage its trash entries held). Nothing is recorded on failure.
    HistoryResult<void> record(const Operation& operation);
    // The same, with the checks against the disk on the pool of the items' mount (or the user-initiated
    // pool), and the entry is pushed on the main thread afterwards, after the entries of the recordings
    // asked for before it (whatever order their checks end in). A recording asked for before the
    // history was last emptied is dropped unrecorded; one that ends while an undo or redo runs fails as
    // record() does then.
    QCoro::Task<HistoryResult<void>> recordAsynchronously(Operation operation);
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
    static HistoryResult<Entry> checkedEntry(const Operation& operation);
    // The entry of an operation, or none for a transfer operation without transfers.
    static HistoryResult<std::optional<Entry>> entryFor(const Operation& operation);
    void push(const Entry& entry);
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
    // Counts the times the stacks were emptied, so a recording can tell it predates the last time.
    quint64 m_clearCount = 0;
    // Ends when the last asynchronous recording asked for has pushed its entry (or given up).
    QFuture<void> m_lastRecording;
};

} // namespace sorvandel
