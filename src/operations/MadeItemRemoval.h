#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <sys/stat.h>

#include "operations/CopiedEntries.h"
#include "platform/AppError.h"
#include "platform/UniqueFd.h"

namespace sorvandel {

// Takes back an item tree the program made beside the user's items: a partial copy after a cancel or a
// failure, a copy placed and then taken back, an undo's or a redo's copy. Neither a name nor the top
// item's identity tells what is inside: anyone who may write the folder can move an item of theirs, or
// of the user's, into the copy while it stands. So only the entries the copy made go (`made`, recorded as
// the copy made them: FileCopyOutputs::made), each unchanged since and checked on the opened entry below
// the removal folder, and the top item only while it is the recorded work item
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
// The same for the item `name` of the open `folder` (at `folderPath`), acting only below that descriptor
// (entries that leave it go beside it in that folder), with the top item vouched for by `vouchesFor` (its
// status, lstat) in place of the work item records: an identity recorded elsewhere, as a replacement's
// journal records its old item for the recovery that removes it after a kill. The top item must still be
// `made`'s top entry, unchanged. Folders inside are given owner access first: a read-only folder must not
// keep the item (and what waits on its removal) forever.
Result<void> removeIfBelow(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                           const CopiedEntries& made,
                           const std::function<bool(const struct stat& status)>& vouchesFor,
                           QStringList* releasedTo);

// The note telling that a removal of the copy `item` (its final path) moved entries that were not its
// own to `releasedTo`; empty when it moved none.
QString note(const QString& item, const QStringList& releasedTo);

// Recovery after a kill, where the list of what the copy made is gone: removes the abandoned work item
// `name` (a partial copy, an archive work folder) of the open `folder` (at `folderPath`), acting only below
// that descriptor, as WorkItemRecords::removeBelow() does: inside it only the entries that show, opened,
// that the killed operation made them go (this user's, born at or after the item); on a file system
// without birth times nothing inside goes. What is left, with the item holding it, leaves the work name
// for a name the user sees in the same folder: the name of the item the copy was for
// (WorkNames::partialDestinationName; an archive work folder's name without its dot) where that is free,
// else the first free keep-both name, never replacing anything. The note telling where the entries left
// stand (abandonedNote()) is appended to `notes`. What is left of a moved source (the entries its copy did
// not walk unchanged) goes back under the source's own name; where that was taken meanwhile it leaves its
// work name for the first free keep-both name beside it, and the note telling where (strandedNote()) is
// appended to `notes`. Fails as removeBelow() does; an item that is not the recorded one stays
// (FileSystemCalls::isNotOurItem).
Result<void> removeAbandoned(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                             QStringList* notes);
// Recovery of an item that stands under an abandoned work item's name `name` of the open `folder` (at
// `folderPath`) and holds something, with only an intent recorded for it
// (WorkItemRecords::Snapshot::isHeldUnderIntent): nothing shows it is the operation's, so nothing of it goes.
// It leaves the work name for a name the user sees, as removeAbandoned() leaves a remnant (staying under
// the work name, a hidden item, when it cannot move), and the note telling where (unprovenNote()) is
// appended to `notes`.
void keepUnprovenInView(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                        QStringList* notes);
// The same for the partial copies and work folders in the removal folder `name` of the open `folder` that
// a killed removal left, settled as WorkItemRecords::settleRemovalFolder() does.
Result<void> settleAbandonedRemovalFolder(const UniqueFd& folder, const QString& folderPath,
                                          const QByteArray& name, QStringList* notes);

// The note telling that what recovery left of the item `item` (its own name) that an interrupted removal
// was taking stands at `place`, as its own name was taken.
QString strandedNote(const QString& item, const QString& place);

// The note telling that recovery kept an item with contents it found under an interrupted operation's
// work name, which nothing showed the operation made, at `place`.
QString unprovenNote(const QString& place);

// The note telling that recovery left the entries of an interrupted operation's work item for `item`
// (the name it was for) that it could not show the operation made at `places`.
QString abandonedNote(const QString& item, const QStringList& places);

} // namespace MadeItemRemoval

} // namespace sorvandel
