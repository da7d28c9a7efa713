#pragma once

#include <QList>
#include <QString>
#include <expected>
#include <variant>

#include "operations/FileOperationTransfer.h"

namespace sorvandel {

// A refusal or failure of the undo history. Paths are standardized absolute paths; `url` holds the
// text shown for unsupportedURL (the URL as given).
struct FileOperationHistoryError {
    enum class Kind {
        unsupportedURL,
        sameLocation,
        itemMissing,
        itemChanged,
        locationOccupied,
        notDirectory,
        isDirectory,
        folderNotEmpty,
        operationFailed,
        nothingToUndo,
        nothingToRedo,
        operationInProgress,
        insideItself,
    };
    Kind kind = Kind::operationFailed;
    QString url;    // the item concerned (operationFailed: the item)
    QString action; // operationFailed only
    QString reason; // operationFailed only

    static FileOperationHistoryError make(Kind kind, const QString& url = {}) { return {kind, url, {}, {}}; }
    static FileOperationHistoryError operationFailed(const QString& action, const QString& item,
                                                     const QString& reason) {
        return {Kind::operationFailed, item, action, reason};
    }

    QString errorDescription() const;
    friend bool operator==(const FileOperationHistoryError&, const FileOperationHistoryError&) = default;
};

// An undo or redo that moved only some items back; the folders among them that stayed moved are listed
// so that open tabs can still follow them.
struct FileOperationHistoryPartialFailure {
    QString action;
    QString item;
    QString reason;
    QList<FileOperationTransfer> directoryRelocations;

    QString errorDescription() const;
    friend bool operator==(const FileOperationHistoryPartialFailure&,
                           const FileOperationHistoryPartialFailure&) = default;
};

// What stopped an undo, a redo or a recording. `discardHistory` says that the disk is no longer in a
// state the history describes, so the whole history is cleared before the failure is reported.
// `entryIsGone` says that an item the entry needs is gone for good (not found where the entry left it,
// while the folder around it stands on the item's own volume, as after the Trash was emptied): that
// undo or redo can never succeed, so its entry leaves the history and the next one is offered.
struct FileOperationHistoryFailure {
    std::variant<FileOperationHistoryError, FileOperationHistoryPartialFailure> failure;
    bool discardHistory = false;
    bool entryIsGone = false;

    FileOperationHistoryFailure(FileOperationHistoryError error, bool discard = false)
        : failure(std::move(error))
        , discardHistory(discard) {}
    FileOperationHistoryFailure(FileOperationHistoryPartialFailure partial, bool discard = false)
        : failure(std::move(partial))
        , discardHistory(discard) {}

    QString errorDescription() const;
    const FileOperationHistoryError* error() const {
        return std::get_if<FileOperationHistoryError>(&failure);
    }
    friend bool operator==(const FileOperationHistoryFailure&, const FileOperationHistoryFailure&) = default;
};

// The failed side of a history result: a refusal of `kind` about `url`.
inline std::unexpected<FileOperationHistoryFailure> historyRefusal(FileOperationHistoryError::Kind kind,
                                                                   const QString& url = {}) {
    return std::unexpected(FileOperationHistoryFailure(FileOperationHistoryError::make(kind, url)));
}

// The failed side of a history result: `action` failed on `item` for `reason`.
inline std::unexpected<FileOperationHistoryFailure>
historyOperationFailed(const QString& action, const QString& item, const QString& reason) {
    return std::unexpected(
        FileOperationHistoryFailure(FileOperationHistoryError::operationFailed(action, item, reason)));
}

} // namespace sorvandel
