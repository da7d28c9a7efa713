#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationConflict.h"
#include "platform/AppError.h"

namespace sorvandel {

// The synchronous primitive file operations: create a folder or an empty file under the first free
// name, rename one item, scan a paste for name conflicts, and trash items (the freedesktop trash, else
// the recoverable-deletion storage). Errors are FileOperationServiceError cases. A plain value: copy it
// freely and use it from any thread; callers run it off the main thread. Inputs are absolute paths or
// file URLs; anything else is refused as an unsupported URL before anything is touched. Results are
// standardized absolute paths.
class FileOperationService {
public:
    // Moves one item away and returns where it now is.
    using ItemHandler = std::function<Result<QString>(const QString& path)>;

    struct TrashResult {
        QString destinationURL;           // inside the trash or the recoverable-deletion storage
        bool usesRecoveryStorage = false; // went to the recoverable-deletion storage

        friend bool operator==(const TrashResult&, const TrashResult&) = default;
    };

    // Empty handlers mean the defaults: defaultTrashItem and moveToRecoveryStorage.
    explicit FileOperationService(ItemHandler trashHandler = {}, ItemHandler directDeletionHandler = {});

    ItemHandler trashHandler;
    ItemHandler directDeletionHandler;

    Result<QString> createFolder(const QString& in, const QString& preferredName) const;
    // Never truncates an existing file: the file is created exclusively under the first free name.
    Result<QString> createFile(const QString& in, const QString& preferredName) const;
    Result<QString> renameItem(const QString& at, const QString& to) const;
    // All or nothing: the first invalid source fails the scan.
    Result<QList<FileOperationConflict>> conflicts(const QStringList& sources, const QString& to) const;

    // One result per item in order; the first failure ends the call (earlier items stay trashed).
    Result<QList<TrashResult>> trashItems(const QStringList& urls) const;
    // Trashes item by item, turning each outcome into the batch result; never fails.
    FileOperationBatchResult trashItemsReportingResults(const QStringList& urls) const;

    // The default trash handler: the volume's freedesktop trash. (Cloud folders that refuse it for lack
    // of permission would be handed to the desktop's file manager; Linux has no such fallback, so that
    // attempt is logged as unavailable and the first error stands.)
    static Result<QString> defaultTrashItem(const QString& path);
    // The default direct-deletion handler: copies the item to <storage>/<UUID>/<name> (under a work name
    // until the copy is complete and flushed), then hides the item under a partial-copy name in its own
    // folder and removes it there; the entry records that name until the item is gone. A removal that
    // fails part-way keeps the stored copy (the only complete one) and the hidden remnant, for the
    // folder's listing to remove once this process is gone, and fails with
    // FileOperationServiceError::partiallyRemoved, whose path is the stored copy.
    static Result<QString> moveToRecoveryStorage(const QString& path);
    // $XDG_DATA_HOME/sorvandel/Undo Recovery; only $XDG_DATA_HOME is created here.
    static Result<QString> recoveryStorageDirectory();
    // Removes storage entries older than the interval, without following links, except those holding one
    // of `keptURLs` (the places the undo history still names) and those whose item is not gone whole: an
    // entry that records a hidden remnant of its item first has the remnant's folder recovered, and stays
    // while the remnant is left or its folder cannot be looked at. Hidden entries are never touched; never
    // fails. An entry is aged by its birth time; where the file system keeps none, by when a purge first
    // saw it (kept in a hidden record in the storage folder), so such an entry survives the purge that
    // first sees it. Call off the main thread (the utility pool).
    static void purgeStaleRecoveryStorage(std::chrono::seconds olderThan, const QSet<QString>& keptURLs = {});
    // The birth time of a storage entry in seconds since 1970, nullopt where unknown (replaceable).
    static std::function<std::optional<qint64>(const QString&)>& recoveryEntryBirthTime();

    // Makes a folder at a native path as mkdir(2) does, returning 0 or the errno (replaceable, so that
    // tests can make it fail as a read-only or full volume would).
    static std::function<int(const QByteArray& path)>& makeDirectoryCall();

    // Whether the path lies in a cloud-provider or iCloud location of the user's home (replaceable).
    static std::function<bool(const QString&)>& cloudLocationTest();
    // Whether an error says the item may not be written or read for lack of permission.
    static bool isPermissionError(const AppError& error);
};

} // namespace sorvandel
