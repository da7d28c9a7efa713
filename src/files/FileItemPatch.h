#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

#include "files/FileItem.h"
#include "files/FileItemChangeSet.h"
#include "preferences/FileSortOption.h"

namespace sorvandel {

// A change of one folder's listing by path, as reading the entries a folder monitor named finds it:
// what went, what came and what changed in place. Each path occurs at most once across the three lists.
// Pure value; any thread.
struct FileItemPatch {
    QList<FileItem> removed;                      // as they were listed
    QList<FileItem> inserted;                     // as they are now
    QList<std::pair<FileItem, FileItem>> updated; // (as listed before, as they are now)

    bool isEmpty() const { return removed.isEmpty() && inserted.isEmpty() && updated.isEmpty(); }
};

// The patch of a listing in listing order, with the positions it touches: computed off the main thread
// against a snapshot of the listing, applied on it only while the listing is still that snapshot.
struct FileItemListingPatch {
    FileItemPatch patch;
    QList<qsizetype> removedPositions;              // ascending, in the listing patched
    QList<std::pair<qsizetype, FileItem>> replaced; // (position in the listing patched, new item)

    // The positions in `listing` of the items whose path is one of `paths`. One pass over the listing
    // with a hash look-up per item: the part worth doing off the main thread.
    static QHash<QString, qsizetype> positionsOf(const QList<FileItem>& listing, const QSet<QString>& paths);

    // Matches the current state of the entries at `paths` (`fresh`: the items of those that exist and
    // are shown, any order) with `listing`, whose items at those paths are at `positions`
    // (positionsOf): a path listed and not fresh is removed, fresh and not listed inserted (appended,
    // in the order of `fresh`), in both and different replaced in place. Linear in the patch.
    static FileItemListingPatch make(const QList<FileItem>& listing,
                                     const QHash<QString, qsizetype>& positions,
                                     const QList<FileItem>& fresh);
    // The same, finding the positions itself.
    static FileItemListingPatch make(const QList<FileItem>& listing, const QSet<QString>& paths,
                                     const QList<FileItem>& fresh);

    // Applies the patch to the listing it was made against; returns how the listing changed (positions
    // as FileItemChangeSet states them). Linear in the listing's length for removals, else in the patch.
    FileItemChangeSet applyTo(QList<FileItem>& listing) const;
};

// Applies `patch` to `sorted`, a listing in the order FileItemSort gives for (by, ascending): every item
// to remove is found by binary search, every new one inserted at its sorted place (an update that keeps
// its place is replaced in place), survivors keep their relative order. Returns the change from the list
// before to the list after, or nullopt with `sorted` unchanged when an item to remove is not where that
// order puts it (the list is not in that order, or does not hold it as the patch has it): the caller
// then sorts afresh.
// Logarithmic comparisons per patched item, plus moving the list's tail per insertion or removal.
std::optional<FileItemChangeSet> applyToSorted(QList<FileItem>& sorted, const FileItemPatch& patch,
                                               FileSortOption by, bool ascending);

} // namespace sorvandel
