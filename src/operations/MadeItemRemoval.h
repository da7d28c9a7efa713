#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <sys/stat.h>

#include "operations/CopiedEntries.h"
#include "platform/AppError.h"

namespace sorvandel {

// Takes back an item tree the program made beside the user's items: a partial copy after a cancel or a
// failure, a copy placed and then taken back, an undo's or a redo's copy. Neither a name nor the top
// item's identity tells what is inside: anyone who may write the folder can move an item of theirs, or
// of the user's, into the copy while it stands. So only the entries the copy made go (`made`, recorded as
// the copy made them: FileCopyOutputs::made), each unchanged since and checked on the opened entry below
// the removal's private folder, and the top item only while it is the recorded work item
// (WorkItemRecords). Anything else inside leaves the item for the folder that holds it, under its own
// name where that is free, else under the first free keep-both name, never replacing anything; where it
// went is told for the operation's note. Synchronous; blocks on the file system; any thread.
namespace MadeItemRemoval {

// Removes the item at `path` as above. The places the entries that were not the copy's went to are
// appended to `releasedTo`. Fails as WorkItemRecords::remove() does: an item that is not the recorded one
// stays (FileSystemCalls::isNotOurItem). An entry that cannot leave stays inside the item, which then
// stays under its work name (a hidden item): the call fails and that entry's path inside the item is
// listed in `releasedTo`.
Result<void> remove(const QString& path, const CopiedEntries& made, QStringList* releasedTo);
// The same, with the top item vouched for by `vouchesFor` (its status, lstat) in place of the work item
// records: an identity recorded elsewhere, as a replacement's journal records its old item for the
// recovery that removes it after a kill. The top item must still be `made`'s top entry, unchanged. Folders
// inside are given owner access first: a read-only folder must not keep the item (and what waits on its
// removal) forever.
Result<void> removeIf(const QString& path, const CopiedEntries& made,
                      const std::function<bool(const struct stat& status)>& vouchesFor,
                      QStringList* releasedTo);

// The note telling that a removal of the copy `item` (its final path) moved entries that were not its
// own to `releasedTo`; empty when it moved none.
QString note(const QString& item, const QStringList& releasedTo);

} // namespace MadeItemRemoval

} // namespace sorvandel
