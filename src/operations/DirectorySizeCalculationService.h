#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "platform/AppError.h"
#include "platform/CancellationToken.h"
#include "platform/Clock.h"

namespace sorvandel {

// The running totals of a folder-size count.
struct DirectorySizeCalculationResult {
    qint64 fileCount = 0;   // items counted as files (anything that is neither a folder nor a link)
    qint64 folderCount = 0; // folders counted, top-level folders included
    qint64 totalBytes = 0;  // sum of the files' logical sizes; hard links each counted in full

    friend bool operator==(const DirectorySizeCalculationResult&,
                           const DirectorySizeCalculationResult&) = default;
};

// Counts the files and folders below a list of items, at any depth (TreeWalk), and adds up the files'
// sizes. Symbolic links are neither counted nor followed; hidden items and the contents of packages are
// counted; unreadable items and folders that cannot be listed are skipped silently.
class DirectorySizeCalculationService {
public:
    using Progress = std::function<void(const DirectorySizeCalculationResult&)>;

    DirectorySizeCalculationService() = delete;

    // The minimum time between two reports; reports are checked only after a file was counted.
    static constexpr std::chrono::milliseconds reportInterval{150};

    // Synchronous, on the calling thread. `progress` gets the running totals at most once per
    // reportInterval and the final totals once more at the end. Fails only with AppError::cancelled()
    // once `token` is cancelled (checked before each top-level item and each entry).
    static Result<DirectorySizeCalculationResult>
    calculateOnCurrentTask(const QList<QString>& paths, const Progress& progress,
                           const CancellationToken* token, const Clock& clock = Clock::system());
};

} // namespace sorvandel
