#pragma once

#include <QString>

namespace sorvandel {

// The one key under which the view-state stores remember a folder: its standardized absolute path ("."
// and ".." removed, symbolic links not resolved, no trailing "/" except for the root), so a folder never
// has two keys. A file URL is read back to its path first. Any other text (a virtual location's address)
// is its own key, unchanged.
QString folderPreferenceKey(const QString& folder);

} // namespace sorvandel
