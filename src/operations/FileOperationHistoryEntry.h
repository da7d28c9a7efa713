#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <expected>

#include "operations/FileIdentity.h"
#include "operations/FileOperationHistoryError.h"
#include "operations/FileOperationTransfer.h"

namespace sorvandel {

// What an undo or redo changed, for the workspace to act on. Paths are standardized.
struct FileOperationHistoryResult {
    QSet<QString> reloadParentURLs;                    // folders whose listings must be reloaded
    QSet<QString> selectedURLs;                        // items to select afterwards
    QList<FileOperationTransfer> directoryRelocations; // folders that moved
    QStringList notes; // what the user must know of a step that succeeded all the same
    friend bool operator==(const FileOperationHistoryResult&, const FileOperationHistoryResult&) = default;
};

template <class T>
using HistoryResult = std::expected<T, FileOperationHistoryFailure>;

// One file operation as the history records it. Paths are standardized.
struct FileOperationHistoryOperation {
    enum class Kind { rename, createEmptyFolder, createEmptyFile, move, copy, trash, batchRename };
    Kind kind = Kind::rename;
    QString from;                           // rename
    QString to;                             // rename
    QString at;                             // createEmptyFolder, createEmptyFile
    QList<FileOperationTransfer> transfers; // move, copy, trash, batchRename
    QString actionName;                     // copy: "コピー" or "複製"
    QSet<QString> recoveryURLs;             // trash: items kept in recoverable-deletion storage
    // move: the sources taken out of a trash's files/ folder, with their records' bytes (see
    // FileOperationBatchResult::trashRecords): an undo puts each record back before the item, a redo
    // removes it again after the item went.
    QHash<QString, QByteArray> trashRecords;

    static FileOperationHistoryOperation rename(const QString& from, const QString& to);
    static FileOperationHistoryOperation createEmptyFolder(const QString& at);
    static FileOperationHistoryOperation createEmptyFile(const QString& at);
    static FileOperationHistoryOperation move(const QList<FileOperationTransfer>& transfers,
                                              const QHash<QString, QByteArray>& trashRecords = {});
    static FileOperationHistoryOperation copy(const QList<FileOperationTransfer>& transfers,
                                              const QString& actionName);
    static FileOperationHistoryOperation trash(const QList<FileOperationTransfer>& transfers,
                                               const QSet<QString>& recoveryURLs);
    static FileOperationHistoryOperation batchRename(const QList<FileOperationTransfer>& transfers);
    friend bool operator==(const FileOperationHistoryOperation&,
                           const FileOperationHistoryOperation&) = default;
};

// A recorded operation with the identities of the items it produced (and, for copies, snapshots of
// the whole trees) that an undo or redo proves against the disk first.
struct FileOperationHistoryEntry {
    FileOperationHistoryOperation operation;
    QList<FileIdentity> identities;
    QList<FileTreeSnapshot> sourceSnapshots;      // copy only
    QList<FileTreeSnapshot> destinationSnapshots; // copy only
    // move: the sources whose folder stayed in place, holding what the move could not take (special
    // files, entries added while it ran): an undo brings the moved entries back into that folder beside
    // what stayed, and a redo takes them out of it again.
    QSet<QString> sourcesLeftInPlace;
    QString actionName() const;
    friend bool operator==(const FileOperationHistoryEntry&, const FileOperationHistoryEntry&) = default;
};

// A folder a redo made anew in place of the one an earlier entry named.
struct FileOperationHistoryIdentityReplacement {
    FileIdentity previous;
    FileIdentity recreated;
};

} // namespace sorvandel
