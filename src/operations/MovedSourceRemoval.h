#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <sys/stat.h>

#include "operations/CopiedEntries.h"
#include "operations/WorkItemRecords.h"
#include "platform/AppError.h"

namespace sorvandel {

// Removes the source of a move across volumes (or of a recoverable deletion, an undo or a redo) once its
// complete copy stands, on the device, at its new place. The source's identity is taken before its copy
// starts (takeSource()), and only that item is removed: should another stand under the source's name by
// then (anyone who may write the folder can exchange two items at any moment), nothing is removed. The
// source is first renamed to a hidden partial-copy name in its own folder (one atomic step on its own
// volume) and only then removed, so a kill during the removal never leaves a half-removed item under the
// user's name. Only the entries the copy walked, unchanged, are removed: whatever appeared in the source or
// changed after the copy read it stays, in the source's folder under the source's name. A removal that
// fails (a read-only folder inside) puts what is left back under the source's name. Synchronous; any
// thread.
struct MovedSourceRemoval {
    // What a move knows of its source: its identity, taken before the copy starts, and what its copy walked
    // (left empty, the removal takes the whole item, as a caller that walks nothing asks).
    struct Source {
        QString path;
        WorkItemRecords::ItemIdentity identity;
        CopiedEntries copied;
    };
    // Takes the identity of the item at `path` (standardized) before anything is copied; fails when it
    // cannot be examined.
    static Result<Source> takeSource(const QString& path);

    // What a removal of the hidden source is given: the source, and the entries `kept` (absolute paths
    // inside the hidden item) that stay whatever happens. The entries left because the copy had not walked
    // them unchanged are added to `keptAdded` (paths relative to the item, each beginning with "/").
    struct Hidden {
        const Source& source;
        QStringList kept;
        QStringList* keptAdded = nullptr;
    };

    // Moves without replacing anything.
    std::function<Result<void>(const QString& from, const QString& to)> moveItem;
    // Removes the hidden source at `path` while it is the source's item; removeRecordedItem() by default.
    using RemoveCall = std::function<Result<void>(const QString& path, const Hidden& hidden)>;
    RemoveCall removeItem = removeRecordedItem;

    // The identity-checked removal (WorkItemRecords::removeIf): the item is moved into a fresh removal
    // folder, checked there against the source's identity (device, inode, kind and stamp) and removed below
    // that folder, entry by entry as the copy walked them; another item under the name is left alone
    // (FileSystemCalls::isNotOurItem). Read-only folders inside stop the removal as they would stop `rm`,
    // and what is left goes back under `path`; so do the entries kept, with the folders on their way.
    static Result<void> removeRecordedItem(const QString& path, const Hidden& hidden);

    // Removes the source, except the entries `kept` inside it (special files no copy can make) and those
    // its copy did not walk unchanged (listed in `keptAdded`, when given, by their paths relative to the
    // source), whose folders go back to the source's name. When another item stands under the source's
    // name, nothing is removed and the call fails with sourceChanged(): `*sourceStandsWhole` is then set
    // only when the source's own item still stands whole, under another name in its folder, so that the
    // caller discards the copy; otherwise the copy may be the one complete item and stays. When the
    // removal fails while the source is still whole, the source goes back to its name and
    // `*sourceStandsWhole` is set: only then may the caller discard the copy. Otherwise the copy is the one
    // complete item, and what is left of the source goes back under its name too (or, where that name was
    // taken meanwhile, beside it under the first free keep-both name: `*remnantAt`, when given, is set to
    // where it stands), except where the caller passed `workPath`: the hidden name it
    // recorded beforehand, so that recovery finishes the removal; that remnant stays hidden. Without
    // `workPath` a fresh partial name beside the source serves. When another item stands under the hidden
    // name at its removal, nothing more is moved or removed and the copy is to stay. Errors name the
    // source, never the hidden name.
    Result<void> remove(const Source& source, const QStringList& kept, bool* sourceStandsWhole,
                        const QString& workPath = {}, QStringList* keptAdded = nullptr,
                        QString* remnantAt = nullptr) const;

    // Whether an error of remove() says that another item stood under the source's name.
    static bool isSourceChanged(const AppError& error);

private:
    // Moves what is left of the source from `work` back under its name `path`, or where that name was
    // taken meanwhile, beside it under the first free keep-both name; returns where it stands (`work`
    // when it could not move).
    QString putBack(const QString& work, const QString& path) const;
};

} // namespace sorvandel
