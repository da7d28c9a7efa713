#pragma once

#include <QHash>
#include <QString>

#include "operations/FileConflictResolution.h"

namespace sorvandel {

// The conflict policy of one queued transfer: a default and overrides keyed by standardized source path.
struct FileConflictResolutionPlan {
    FileConflictResolution defaultResolution = FileConflictResolution::fail;
    QHash<QString, FileConflictResolution> resolutionsBySourcePath;

    // The override stored under the source's standardized path, else the default.
    FileConflictResolution resolution(const QString& sourceURL) const;

    // Whether any item may be replaced (the default or an override is `replace`).
    bool canReplace() const;

    friend bool operator==(const FileConflictResolutionPlan&, const FileConflictResolutionPlan&) = default;
};

} // namespace sorvandel
