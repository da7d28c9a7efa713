#pragma once

#include <QHash>
#include <QString>
#include <optional>

#include "operations/FileConflictResolution.h"
#include "operations/FileIdentity.h"

namespace sorvandel {

// The conflict policy of one queued transfer: a default and overrides keyed by standardized source path.
struct FileConflictResolutionPlan {
    FileConflictResolution defaultResolution = FileConflictResolution::fail;
    QHash<QString, FileConflictResolution> resolutionsBySourcePath;
    // The item that stood at the destination when a replacement was decided, by standardized source
    // path. The executor replaces only that item (same device, inode and kind); anything else standing
    // there when the job runs fails the item instead.
    QHash<QString, FileIdentity> replacedItemsBySourcePath;

    // Settles the conflict of one source, and for `replace` records the identity of the item now at
    // `destinationURL` (lstat). Blocks on the file system; call it where the conflict is decided.
    void decide(const QString& sourceURL, FileConflictResolution resolution, const QString& destinationURL);
    // The identity recorded for the source's replacement, if any.
    std::optional<FileIdentity> replacedItem(const QString& sourceURL) const;
    // Whether the item now at `destination` is the one the replacement was decided on; true when no
    // identity was recorded for the source (a plan made without a conflict scan).
    bool isDecidedReplacement(const QString& sourceURL, const QString& destination) const;

    // The override stored under the source's standardized path, else the default.
    FileConflictResolution resolution(const QString& sourceURL) const;

    // Whether any item may be replaced (the default or an override is `replace`).
    bool canReplace() const;

    friend bool operator==(const FileConflictResolutionPlan&, const FileConflictResolutionPlan&) = default;
};

} // namespace sorvandel
