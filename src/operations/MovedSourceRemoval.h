#pragma once

#include <QString>
#include <QStringList>
#include <functional>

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
    // Removes an item tree without following links, leaving the entries `kept` (absolute paths inside
    // it) and the folders that hold them.
    std::function<Result<void>(const QString& path, const QStringList& kept)> removeItem;

    // Removes `source`, except the entries `kept` inside it (special files no copy can make), whose
    // folder goes back to the source's name. When the removal fails while the source is still whole,
    // the source goes back to its name and `*sourceStandsWhole` is set: only then may the caller discard
    // the copy. Otherwise the copy is the one complete item, and what is left of the source goes back
    // under its name too (or, where that name was taken meanwhile, stays hidden), except where the
    // caller passed `workPath`: the hidden name it recorded beforehand, so that recovery finishes the
    // removal; that remnant stays hidden. Without `workPath` a fresh partial name beside the source
    // serves. Errors name the source, never the hidden name.
    Result<void> remove(const QString& source, const QStringList& kept, bool* sourceStandsWhole,
                        const QString& workPath = {}) const;
};

} // namespace sorvandel
