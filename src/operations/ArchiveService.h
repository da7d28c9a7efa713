#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationCancellationToken.h"
#include "operations/FileOperationExecutionProgress.h"
#include "operations/FileOperationManager.h"
#include "operations/ZipStreams.h"
#include "platform/AppError.h"
#include "platform/Clock.h"
#include "platform/FolderDescent.h"

#include <unistd.h>

namespace sorvandel {

// The errors of ZIP archives. Carried as AppError (domain Service, serviceName "ArchiveServiceError",
// code = the case); a cancellation is AppError::cancelled().
enum class ArchiveServiceError { processFailed, unsafeEntry, invalidArchive };

AppError makeArchiveServiceError(ArchiveServiceError error, const QString& payload = {});

// Makes and extracts ZIP archives in the process, through libarchive. Names are bytes: an entry is
// written with its name's own bytes (marked as UTF-8 only where it is valid UTF-8) and extracted under
// exactly the bytes it was stored with (or, where the archive carries one for that name, the name of
// its UTF-8 path field). Symbolic links are stored and extracted as links; modes and modification
// times are kept. Both operations check the queue's token between blocks of data: a pause holds the
// calling thread there, a cancel ends the operation. Progress counts items and the bytes of the files
// (of the sources when making, of the entries when extracting), at most one report per `progressInterval`
// during an item.
//
// Nothing ever appears under a final name before it is complete: an archive is written in a fresh hidden
// work folder beside the destination and moved into place without replacing anything; an archive is
// extracted into such a work folder (folders opened one name at a time, never through a link; every
// file created anew, its written size checked against the entry's), checked (no absolute entries, no
// "..", no links leading outside), and the folder is then moved into place without replacing anything.
// On failure or cancel the work folder is removed.
//
// Both operations block the calling thread (a queued job); `progress` is called on that thread.
class ArchiveService {
public:
    using Progress = std::function<void(const FileOperationExecutionProgress&)>;

    static constexpr std::chrono::milliseconds progressInterval{100};

    // The write(2) of every file and archive written, replaceable so that tests fill the volume.
    ZipWriteCall write = [](int fd, const void* data, size_t length) { return ::write(fd, data, length); };
    // Opens each folder an extraction writes into, one name inside an open folder (FolderDescent's
    // call); replaceable so that tests count the opens.
    FolderDescent::OpenCall openFolder = FolderDescent::openFolderAt;
    // Paces the progress reports; tests step it.
    const Clock* clock = &Clock::system();

    // Archives `sources` (absolute paths or file URLs) relative to their deepest common parent folder
    // into the new file `destination`, which must not exist. Returns the destination path.
    Result<QString> createZIP(const QList<QString>& sources, const QString& destination,
                              const FileOperationCancellationToken* token, const Progress& progress) const;

    // Extracts `archive` into the new folder `destination` (its parent folders are created). Returns the
    // destination path. Every entry must come out whole under its own name, else nothing is moved into
    // place and the error names the entry. Entries left out because an earlier entry has their name, and
    // names whose "\\" was read as a folder separator (archives made on Windows), become short notes
    // appended to `notes` (when given). A full volume fails with the system's own error.
    Result<QString> extractZIP(const QString& archive, const QString& destination,
                               const FileOperationCancellationToken* token, const Progress& progress,
                               QStringList* notes = nullptr) const;

    // The workspace's record of an archive job: the produced item as the one success, a cancel as every
    // source skipped, any other error as one failure per source.
    static FileOperationBatchResult batchResult(const Result<QString>& outcome,
                                                const QList<QString>& sources);

    // Queue jobs (run on the operations thread) that make or extract an archive and report it as the
    // workspace's batch record; the token and progress are the queue's.
    static FileOperationManager::Job createZIPJob(ArchiveService service, QList<QString> sources,
                                                  QString destination);
    static FileOperationManager::Job extractZIPJob(ArchiveService service, QString archive,
                                                   QString destination);

    // Items a source contributes to the progress total: 0 when missing, 1 for a file, the non-folder
    // entries below a folder (0 for an empty one).
    static int countFiles(const QString& path);
    // The first entry of an archive listing that is absolute, holds a NUL or climbs above the top.
    static std::optional<QString> firstUnsafeEntry(const QStringList& entries);
};

} // namespace sorvandel
