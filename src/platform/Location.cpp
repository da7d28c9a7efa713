/*
 * Reduces absolute paths and "file:" URLs to one standard path through PathCodec, and lets
 * standardized() return other locations unchanged.
 */
#include "Location.h"

#include "platform/PathCodec.h"

namespace sorvandel::Location {

std::optional<QString> localPath(const QString& location) {
    if (location.startsWith(u'/'))
        return PathCodec::standardize(location);
    return PathCodec::pathFromFileUrl(location);
}

QString standardized(const QString& location) {
    return localPath(location).value_or(location);
}

} // namespace sorvandel::Location
