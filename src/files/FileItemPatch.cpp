/*
 * Works out how freshly read items differ from a listing and carries that difference over to lists
 * in place. The make functions sort fresh items into inserted, updated and removed, keeping both
 * the items and their positions in the listing compared. applyTo uses those positions, so it needs
 * that same listing, and appends new items at the end. applyToSorted uses only the items, finding
 * each by binary search in a list sorted by the given option, and refuses a list that does not
 * match. Both report removals as positions before the change, insertions and updates as positions
 * after it.
 */
#include "FileItemPatch.h"

#include <QHash>
#include <algorithm>

#include "files/FileItemSort.h"

namespace sorvandel {

namespace {

// Moves the items not at `positions` (ascending, each below the size) together, keeping their order.
void removePositions(QList<FileItem>& items, const QList<qsizetype>& positions) {
    // Returning early also spares a shared list the copy that data() would make.
    if (positions.isEmpty())
        return;
    FileItem* const data = items.data();
    // With positions 1 and 3 of A B C D E, C moves to 1 and E to 2, and the list shrinks to 3. The
    // first position is skipped at once, so an item is never moved onto itself.
    qsizetype write = positions.first();
    qsizetype next = 0;
    for (qsizetype read = write; read < items.size(); ++read) {
        if (next < positions.size() && positions[next] == read) {
            ++next;
            continue;
        }
        data[write++] = std::move(data[read]);
    }
    items.resize(write);
}

} // namespace

// Paths that are not in the listing are left out of the result; for a path listed twice, the later
// position wins.
QHash<QString, qsizetype> FileItemListingPatch::positionsOf(const QList<FileItem>& listing,
                                                            const QSet<QString>& paths) {
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < listing.size(); ++i) {
        if (paths.contains(listing[i].url))
            positions.insert(listing[i].url, i);
    }
    return positions;
}

// The positions set the scope: a path in them without a fresh item counts as removed, and a fresh
// item without a position as inserted. They must therefore cover every fresh path that the listing
// already holds.
FileItemListingPatch FileItemListingPatch::make(const QList<FileItem>& listing,
                                                const QHash<QString, qsizetype>& positions,
                                                const QList<FileItem>& fresh) {
    FileItemListingPatch result;
    QSet<QString> seen;
    for (const FileItem& item : fresh) {
        // The first record of a path wins; later ones are ignored.
        if (seen.contains(item.url))
            continue;
        seen.insert(item.url);
        const qsizetype position = positions.value(item.url, -1);
        if (position < 0) {
            result.patch.inserted.append(item);
        } else if (!(listing[position] == item)) {
            result.replaced.append({position, item});
            result.patch.updated.append({listing[position], item});
        }
    }
    std::sort(result.replaced.begin(), result.replaced.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        if (!seen.contains(it.key()))
            result.removedPositions.append(it.value());
    }
    // Hash order is arbitrary, while removePositions and the binary search in applyTo need
    // ascending positions.
    std::sort(result.removedPositions.begin(), result.removedPositions.end());
    for (const qsizetype position : result.removedPositions)
        result.patch.removed.append(listing[position]);
    return result;
}

// Adds the fresh paths to the wanted ones, so an item already listed but not named in `paths` is
// compared with its old record instead of being inserted a second time.
FileItemListingPatch FileItemListingPatch::make(const QList<FileItem>& listing, const QSet<QString>& paths,
                                                const QList<FileItem>& fresh) {
    QSet<QString> wanted = paths;
    for (const FileItem& item : fresh)
        wanted.insert(item.url);
    return make(listing, positionsOf(listing, wanted), fresh);
}

FileItemChangeSet FileItemListingPatch::applyTo(QList<FileItem>& listing) const {
    FileItemChangeSet changes;
    // Replacement comes before removal because the positions count rows of the listing as it was.
    for (const auto& [position, item] : replaced)
        listing[position] = item;
    removePositions(listing, removedPositions);
    for (const qsizetype position : removedPositions)
        changes.removedIndexes.insert(position);
    for (const auto& [position, item] : replaced) {
        // Shifts an updated row up by the number of removed rows before it: with rows 1 and 3
        // removed, row 5 becomes 3.
        const auto before = std::lower_bound(removedPositions.cbegin(), removedPositions.cend(), position);
        changes.updatedIndexes.insert(position - (before - removedPositions.cbegin()));
    }
    for (const FileItem& item : patch.inserted) {
        listing.append(item);
        changes.insertedIndexes.insert(listing.size() - 1);
    }
    return changes;
}

// The list must already be in the order given by `by` and `ascending`, since every look-up and
// insertion is a binary search with that comparison. nullopt means the patch does not match this
// list.
std::optional<FileItemChangeSet> applyToSorted(QList<FileItem>& sorted, const FileItemPatch& patch,
                                               FileSortOption by, bool ascending) {
    const auto less = [by, ascending](const FileItem& left, const FileItem& right) {
        return FileItemSort::lessThan(left, right, by, ascending);
    };
    const auto find = [&](const QList<FileItem>& list, const FileItem& item) -> qsizetype {
        const auto at = std::lower_bound(list.cbegin(), list.cend(), item, less);
        // The very item: a list holding another version of it is not the one the patch was made for.
        return at != list.cend() && *at == item ? qsizetype(at - list.cbegin()) : -1;
    };

    // Everything is found before anything changes, so a failure leaves the list as it was.
    QList<qsizetype> leaving;
    QList<qsizetype> updatedAt;
    for (const FileItem& item : patch.removed) {
        const qsizetype position = find(sorted, item);
        if (position < 0)
            return std::nullopt;
        leaving.append(position);
    }
    for (const auto& [before, after] : patch.updated) {
        const qsizetype position = find(sorted, before);
        if (position < 0)
            return std::nullopt;
        updatedAt.append(position);
    }
    // A row claimed twice, by two updates or by a removal and an update, makes the set smaller
    // than the two lists together, and the patch is refused.
    QSet<qsizetype> touched(leaving.cbegin(), leaving.cend());
    touched.unite(QSet<qsizetype>(updatedAt.cbegin(), updatedAt.cend()));
    if (touched.size() != leaving.size() + updatedAt.size())
        return std::nullopt;

    // An updated item keeps its row when it still falls between its untouched neighbours; otherwise it
    // leaves and comes back at its new place.
    QList<std::pair<qsizetype, const FileItem*>> inPlace;
    // Points into the patch, whose items stay where they are while the rows of `sorted` move.
    QList<const FileItem*> arriving;
    for (const FileItem& item : patch.inserted)
        arriving.append(&item);
    for (qsizetype i = 0; i < patch.updated.size(); ++i) {
        const qsizetype position = updatedAt[i];
        const FileItem& after = patch.updated[i].second;
        // A touched neighbour may leave or change its own sort key, so it cannot vouch for this
        // row. The item then takes the longer way of leaving and being inserted again, which may
        // bring it back to the same row.
        const bool previousFits =
            position == 0 || (!touched.contains(position - 1) && less(sorted[position - 1], after));
        const bool nextFits = position + 1 == sorted.size() ||
                              (!touched.contains(position + 1) && less(after, sorted[position + 1]));
        if (previousFits && nextFits) {
            inPlace.append({position, &after});
        } else {
            leaving.append(position);
            arriving.append(&after);
        }
    }
    // Moved rows were added after the removed ones, and removePositions needs them all in
    // ascending order.
    std::sort(leaving.begin(), leaving.end());

    FileItemChangeSet changes;
    // Done before any row leaves, while the positions found above still hold.
    for (const auto& [position, item] : inPlace)
        sorted[position] = *item;
    // A moved item is reported as a removal at its old row and an insertion at its new one, not as
    // an update.
    for (const qsizetype position : leaving)
        changes.removedIndexes.insert(position);
    removePositions(sorted, leaving);
    for (const FileItem* item : arriving) {
        // Each insertion leaves the list sorted, which the next search depends on.
        const auto at = std::lower_bound(sorted.cbegin(), sorted.cend(), *item, less);
        sorted.insert(at - sorted.cbegin(), *item);
    }
    // Positions in the final list, once every row is in place.
    for (const FileItem* item : arriving)
        changes.insertedIndexes.insert(find(sorted, *item));
    // Searched for again, because removals and insertions may have shifted rows that were updated
    // in place.
    for (const auto& [position, item] : inPlace)
        changes.updatedIndexes.insert(find(sorted, *item));
    return changes;
}

} // namespace sorvandel
