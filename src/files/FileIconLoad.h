#pragma once

#include "platform/FileIconRequest.h"

#include <QImage>
#include <QSizeF>

namespace sorvandel {

// An icon as the views draw it: a bitmap (usually twice the point size) shown at `size` points.
// Copies share the bitmap; two completions of one load get bitmaps with the same cacheKey().
struct FileIconImage {
    QImage bitmap;
    QSizeF size;
};

// What an icon request answers at once: the image to show now and, when that image is a placeholder for
// a load still to come, the handle that withdraws this caller's interest.
struct FileIconLoad {
    FileIconImage image;
    FileIconRequestPtr request; // null when the image came from the cache
};

} // namespace sorvandel
