#include "FileItemChangeSet.h"

#include <QHash>

namespace sorvandel {

namespace {

// Position of each item by its path (file items hold standardized paths); nullopt when a path occurs twice.
std::optional<QHash<QString, qsizetype>> positionsByPath(const QList<FileItem>& items) {
    QHash<QString, qsizetype> positions;
    positions.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (positions.contains(items[i].url))
            return std::nullopt;
        positions.insert(items[i].url, i);
    }
    return positions;
}

} // namespace

FileItemChangeSet::FileItemChangeSet(const QList<FileItem>& previous, const QList<FileItem>& current) {
    if (previous == current)
        return;
    const auto before = positionsByPath(previous);
    const auto after = before ? positionsByPath(current) : std::nullopt;
    if (!before || !after) {
        requiresFullReload = true;
        return;
    }
    // Survivors must keep their relative order: walk both lists and compare the survivor sequences.
    qsizetype i = 0;
    qsizetype j = 0;
    const auto survivesInCurrent = [&](qsizetype p) { return after->contains(previous[p].url); };
    const auto existedBefore = [&](qsizetype c) { return before->contains(current[c].url); };
    while (true) {
        while (i < previous.size() && !survivesInCurrent(i))
            removedIndexes.insert(i++);
        while (j < current.size() && !existedBefore(j))
            insertedIndexes.insert(j++);
        if (i == previous.size() || j == current.size())
            break;
        if (previous[i].url != current[j].url) {
            *this = FileItemChangeSet();
            requiresFullReload = true;
            return;
        }
        if (!(previous[i] == current[j]))
            updatedIndexes.insert(j);
        ++i;
        ++j;
    }
}

} // namespace sorvandel
