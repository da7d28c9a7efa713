#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>

#include "operations/OperationPaths.h"

namespace sorvandel::WorkspacePaths {

// How the workspace's commands match items: by the standardized path of a local item ("." and ".."
// resolved, no trailing "/"); anything that is not a local item (the virtual Applications folder) as
// it stands.
inline QString standardized(const QString& url) {
    return OperationPaths::standardizedLocalPath(url).value_or(url);
}

inline QStringList components(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

// Whether `path`'s components begin with all of `prefix`'s: whole components, never a string prefix.
inline bool beginsWith(const QStringList& path, const QStringList& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

} // namespace sorvandel::WorkspacePaths
