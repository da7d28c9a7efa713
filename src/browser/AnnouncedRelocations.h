#pragma once

#include <QList>

#include "operations/FileOperationTransfer.h"

namespace sorvandel {

// Folders the program moved or renamed as BrowserRelocations::announceDirectoryRelocations told every
// tab of them (standardized, deepest source first); none other than it makes a non-empty one, so that
// whatever follows them is known to have told the tabs first. Plain value.
class AnnouncedRelocations {
public:
    AnnouncedRelocations() = default;
    const QList<FileOperationTransfer>& transfers() const { return m_transfers; }
    bool isEmpty() const { return m_transfers.isEmpty(); }

private:
    friend class BrowserRelocations;
    friend class BrowserTransfers;
    explicit AnnouncedRelocations(QList<FileOperationTransfer> transfers)
        : m_transfers(std::move(transfers)) {}
    QList<FileOperationTransfer> m_transfers;
    // Every tab showing a folder that held or holds a moved item was listed again after the move (the
    // completion of a transfer does that): following the folders does not reload those tabs, so a
    // report shown there in the meantime stays.
    bool m_holdersListedAgain = false;
};

} // namespace sorvandel
