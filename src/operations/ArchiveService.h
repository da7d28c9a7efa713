#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationCancellationToken.h"
#include "operations/FileOperationExecutionProgress.h"
#include "operations/FileOperationManager.h"
#include "platform/AppError.h"

namespace sorvandel {

// The errors of ZIP archives. Carried as AppError (domain Service, serviceName "ArchiveServiceError",
// code = the case); a cancellation is AppError::cancelled().
enum class ArchiveServiceError { processFailed, unsafeEntry, invalidArchive };

AppError makeArchiveServiceError(ArchiveServiceError error, const QString& payload = {});

// Makes and extracts ZIP archives through Info-ZIP "zip" and "unzip" run as child processes, counting
// their output lines to report progress by items; an extraction also reports bytes, from the entries'
// stated sizes and the size on disk of the entry being written. The queue's token pauses (SIGSTOP),
// resumes (SIGCONT) and cancels (SIGTERM, then SIGKILL) the tool's process group. Entries whose names
// unzip would change (bytes that are not UTF-8, control characters) are streamed by it into files made
// here under their exact names. New archives get the mode any new file gets (0666 less the umask).
//
// Nothing ever appears under a final name before it is complete: an archive is written in a fresh hidden
// work folder beside the destination and moved into place without replacing anything; an archive is
// extracted into such a work folder, checked (no absolute entries, no "..", no links leading outside),
// and the folder is then moved into place without replacing anything. On failure or cancel the work
// folder is removed. Tools only ever see absolute paths or "./name", never a name beginning with "-".
//
// Both operations block the calling thread (a queued job); `progress` is called on that thread.
class ArchiveService {
public:
    using Progress = std::function<void(const FileOperationExecutionProgress&)>;
    using LineItemName = std::function<std::optional<QString>(const QString& line)>;

    QString zipProgram = QStringLiteral("/usr/bin/zip");
    QString unzipProgram = QStringLiteral("/usr/bin/unzip");

    // Archives `sources` (absolute paths or file URLs) relative to their deepest common parent folder
    // into the new file `destination`, which must not exist. Returns the destination path.
    Result<QString> createZIP(const QList<QString>& sources, const QString& destination,
                              const FileOperationCancellationToken* token, const Progress& progress) const;

    // Extracts `archive` into the new folder `destination` (its parent folders are created). Returns the
    // destination path. Every entry of the archive's listing must come out under its own name, else
    // nothing is moved into place and the error names the entry. Warnings of a tool that completed
    // anyway, and entries left out because an earlier entry has their name, become short notes appended
    // to `notes` (when given). A full volume fails with the system's own error.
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
    // Reads the item name after `marker` in a progress line, cut at `stoppingAt` when given.
    static LineItemName itemName(const QString& marker, const std::optional<QString>& stoppingAt);
};

} // namespace sorvandel
