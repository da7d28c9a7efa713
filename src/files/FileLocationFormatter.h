#pragma once

#include <QString>

namespace sorvandel {

// Where a search result lies, relative to the searched folder. Pure; any thread.
namespace FileLocationFormatter {

// The item's parent folder below `root` as "docs/old", "このフォルダ" directly in the root, or the
// parent's absolute path (no trailing "/", "/" for the root folder) when it lies outside `root`.
QString relativeParentPath(const QString& itemPath, const QString& root);

} // namespace FileLocationFormatter

} // namespace sorvandel
