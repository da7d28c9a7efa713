/*
 * Delegates to Location, so both view-state stores share one spelling rule.
 */
#include "FolderKey.h"

#include "platform/Location.h"

namespace sorvandel {

QString folderPreferenceKey(const QString& folder) {
    return Location::standardized(folder);
}

} // namespace sorvandel
