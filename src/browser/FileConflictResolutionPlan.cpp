/*
 * Settles a conflict per source item: the source is reduced to its standardized local path, the
 * key of the overrides, and the default covers the rest.
 */
#include "FileConflictResolutionPlan.h"

#include "operations/OperationPaths.h"

namespace sorvandel {

FileConflictResolution FileConflictResolutionPlan::resolution(const QString& sourceURL) const {
    // A source that yields no local path cannot match an override, so it takes the default.
    const std::optional<QString> path = OperationPaths::standardizedLocalPath(sourceURL);
    if (path) {
        const auto found = resolutionsBySourcePath.constFind(*path);
        if (found != resolutionsBySourcePath.cend())
            return *found;
    }
    return defaultResolution;
}

bool FileConflictResolutionPlan::canReplace() const {
    if (defaultResolution == FileConflictResolution::replace)
        return true;
    for (const FileConflictResolution value : resolutionsBySourcePath) {
        if (value == FileConflictResolution::replace)
            return true;
    }
    return false;
}

} // namespace sorvandel
