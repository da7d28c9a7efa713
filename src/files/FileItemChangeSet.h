#pragma once

#include <QList>
#include <QSet>

#include "files/FileItem.h"

namespace sorvandel {

// The difference between two successive listings of one folder, each in listing order: positions of
// removed items (in `previous`), of inserted and of updated items (in `current`). When survivors changed
// their relative order, or a listing holds one path twice, the positions are empty and a full reload is
// required. Pure; any thread. Linear in the list lengths apart from hash look-ups.
struct FileItemChangeSet {
    QSet<qsizetype> removedIndexes;
    QSet<qsizetype> insertedIndexes;
    QSet<qsizetype> updatedIndexes;
    bool requiresFullReload = false;

    FileItemChangeSet() = default;
    FileItemChangeSet(const QList<FileItem>& previous, const QList<FileItem>& current);

    bool isEmpty() const {
        return removedIndexes.isEmpty() && insertedIndexes.isEmpty() && updatedIndexes.isEmpty() &&
               !requiresFullReload;
    }

    friend bool operator==(const FileItemChangeSet&, const FileItemChangeSet&) = default;
};

// A numbered list of items that follows another by a known change: `changes` turns the list numbered
// `from` into the one numbered `to`, so a holder of the first need not compare the two.
struct FileItemListingStep {
    quint64 from = 0;
    quint64 to = 0;
    FileItemChangeSet changes;
};

// A number for a list of items: never 0, never the same twice in the process. Thread-safe.
quint64 nextListingNumber();

} // namespace sorvandel
