#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>

#include "operations/FileOperationTransfer.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"

#include <QList>

namespace sorvandel::WorkspacePaths {

inline QStringList components(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

// Whether `path`'s components begin with all of `prefix`'s: whole components, never a string prefix.
inline bool beginsWith(const QStringList& path, const QStringList& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// `url` carried through the first of `through` (deepest source first) whose source holds it by whole
// components and moves it, standardized; standardized as it is when none does.
inline QString relocated(const QString& url, const QList<FileOperationTransfer>& through) {
    const QString standardizedURL = Location::standardized(url);
    const QStringList parts = components(standardizedURL);
    for (const FileOperationTransfer& relocation : through) {
        const QStringList source = components(relocation.sourceURL);
        if (!beginsWith(parts, source))
            continue;
        QString candidate = relocation.destinationURL;
        for (qsizetype i = source.size(); i < parts.size(); ++i)
            candidate = PathCodec::join(candidate, parts.at(i));
        candidate = PathCodec::standardize(candidate);
        if (candidate != standardizedURL)
            return candidate;
    }
    return standardizedURL;
}

} // namespace sorvandel::WorkspacePaths
