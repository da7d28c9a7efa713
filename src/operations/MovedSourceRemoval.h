#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <sys/stat.h>

#include "platform/AppError.h"

namespace sorvandel {

// Removes the source of a move across volumes once its complete copy stands, on the device, at its new
// place. The source is first renamed to a hidden partial-copy name in its own folder (one atomic step on
// its own volume) and only then removed, so a kill during the removal never leaves a half-removed item
// under the user's name: what it leaves is an abandoned partial, which the folder's next listing removes.
// A removal that fails (a read-only folder inside) puts what is left back under the source's name.
// Synchronous; any thread.
struct MovedSourceRemoval {
    // Moves without replacing anything.
    std::function<Result<void>(const QString& from, const QString& to)> moveItem;
    // Removes the hidden source at `path` while it is the item `identity` (its lstat under the source's
    // name) describes, leaving the entries `kept` (absolute paths inside it) and the folders that hold
    // them; removeRecordedItem() by default.
    using RemoveCall = std::function<Result<void>(const QString& path, const struct stat& identity,
                                                  const QStringList& kept)>;
    RemoveCall removeItem = removeRecordedItem;

    // The identity-checked removal (WorkItemRecords::removeIf): the item is moved into a fresh private
    // folder, checked there against `identity` (device, inode and kind) and removed below that folder;
    // another item under the name is left alone (FileSystemCalls::isNotOurItem). Read-only folders inside
    // stop the removal as they would stop `rm`, and what is left goes back under `path`; so do the entries
    // `kept`, with the folders on their way.
    static Result<void> removeRecordedItem(const QString& path, const struct stat& identity,
                                           const QStringList& kept);

    // Removes `source`, except the entries `kept` inside it (special files no copy can make), whose
    // folder goes back to the source's name. When the removal fails while the source is still whole,
    // the source goes back to its name and `*sourceStandsWhole` is set: only then may the caller discard
    // the copy. Otherwise the copy is the one complete item, and what is left of the source goes back
    // under its name too (or, where that name was taken meanwhile, stays hidden), except where the
    // caller passed `workPath`: the hidden name it recorded beforehand, so that recovery finishes the
    // removal; that remnant stays hidden. Without `workPath` a fresh partial name beside the source
    // serves. When another item stands under the hidden name at its removal (swapped in by anyone who
    // may write the folder), nothing more is moved or removed and the copy is to stay. Errors name the
    // source, never the hidden name.
    Result<void> remove(const QString& source, const QStringList& kept, bool* sourceStandsWhole,
                        const QString& workPath = {}) const;
};

} // namespace sorvandel
