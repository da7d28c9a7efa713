#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

#include "operations/FileOperationHistoryEntry.h"

namespace sorvandel {

// Undoes or redoes one history entry on the disk, through FileOperationHistoryFileSystem. Runs off the
// main thread on the history's copy of the entry, whose identities it updates for items it made anew.
namespace FileOperationHistoryApplier {

HistoryResult<FileOperationHistoryResult> applyUndo(FileOperationHistoryEntry& entry);
HistoryResult<std::pair<FileOperationHistoryResult, std::optional<FileOperationHistoryIdentityReplacement>>>
applyRedo(FileOperationHistoryEntry& entry);
// What an undo or redo changed: the parents of `urls` to reload, the items to select, folders moved.
FileOperationHistoryResult result(const QList<QString>& urls, const QSet<QString>& selectedURLs,
                                  const QList<FileOperationTransfer>& directoryRelocations);

} // namespace FileOperationHistoryApplier

} // namespace sorvandel
