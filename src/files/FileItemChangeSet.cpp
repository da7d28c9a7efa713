#include "FileItemChangeSet.h"

#include <QHash>
#include <atomic>
#include <vector>

namespace sorvandel {

namespace {

// Position of each item by its path (file items hold standardized paths); nullopt when a path occurs twice.
std::optional<QHash<QString, qsizetype>> positionsByPath(const QList<FileItem>& items) {
    QHash<QString, qsizetype> positions;
    positions.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        positions.insert(items[i].url, i);
        if (positions.size() != i + 1)
            return std::nullopt;
    }
    return positions;
}

} // namespace

quint64 nextListingNumber() {
    static std::atomic<quint64> last{0};
    return ++last;
}

FileItemChangeSet::FileItemChangeSet(const QList<FileItem>& previous, const QList<FileItem>& current) {
    if (previous == current)
        return;
    const auto before = positionsByPath(previous);
    const auto fullReload = [this] {
        *this = FileItemChangeSet();
        requiresFullReload = true;
    };
    if (!before) {
        fullReload();
        return;
    }
    // One look-up per current item settles everything: an unknown path is inserted; a known one survives
    // and must come after the survivor before it (survivors keep their relative order). A path seen twice
    // in `current` (as a survivor, or among the new paths) is a duplicate.
    std::vector<bool> survives(previous.size(), false);
    QSet<QString> newPaths;
    qsizetype lastSurvivor = -1;
    for (qsizetype j = 0; j < current.size(); ++j) {
        const qsizetype p = before->value(current[j].url, -1);
        if (p < 0) {
            const qsizetype known = newPaths.size();
            newPaths.insert(current[j].url);
            if (newPaths.size() == known) {
                fullReload();
                return;
            }
            insertedIndexes.insert(j);
            continue;
        }
        if (survives[p] || p < lastSurvivor) {
            fullReload();
            return;
        }
        survives[p] = true;
        lastSurvivor = p;
        if (!(previous[p] == current[j]))
            updatedIndexes.insert(j);
    }
    for (qsizetype i = 0; i < previous.size(); ++i) {
        if (!survives[i])
            removedIndexes.insert(i);
    }
}

} // namespace sorvandel
