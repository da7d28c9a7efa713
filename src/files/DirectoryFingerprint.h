#pragma once

#include <QString>
#include <QtGlobal>

namespace sorvandel {

// A cheap summary of a folder's entries for polling: it changes when an entry is added, removed or
// renamed, or when an entry's size, modification time or folder flag changes. The order of the entries
// does not matter. Digests are comparable only within one process.
struct DirectoryFingerprint {
    qint64 entryCount = -1; // -1 when the folder could not be read
    qint64 digest = 0;      // exclusive-or of one hash per entry; 0 for an empty or unreadable folder

    // Reads the folder (hidden entries included, symbolic links not followed). Never fails: an unreadable
    // folder gives (-1, 0). Blocking; any thread.
    static DirectoryFingerprint make(const QString& path);

    friend bool operator==(const DirectoryFingerprint&, const DirectoryFingerprint&) = default;
};

} // namespace sorvandel
