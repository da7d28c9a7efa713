#pragma once

#include "preferences/DisplayDensity.h"

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

namespace sorvandel {

// The measures of the icon grid, its zoom and its moves across row ends. 1 point = 1 logical pixel.
// Pure functions.
namespace FileIconLayout {

inline constexpr double itemSpacing = 4;  // between items in a row and between rows
inline constexpr double sectionInset = 8; // around the grid
inline constexpr double minimumZoom = 0.4;
inline constexpr double maximumZoom = 4.0;

// The density's base icon side: 65.6, 80 or 94.4 points.
double baseIconSide(DisplayDensity density);
// The icon side at a zoom: also the size in which icons are asked for.
double iconSide(DisplayDensity density, double iconZoomScale);
// One item: side + 20 wide; side + 52 (74 with the location line of search results) high, the text part
// scaled by the file font size / 18.
QSizeF itemSize(DisplayDensity density, double iconZoomScale, double fileFontSize, bool showsRelativePath);
// The name's font size: 13 points at the default file font size of 18.
double nameFontSize(double fileFontSize);
// The detail line's font size: 11 points at the default.
double detailFontSize(double fileFontSize);

// The scroll delta of a Ctrl-wheel event in the units the zoom factor is made of: the pixel delta of a
// precise device (touchpad) as it stands, else the wheel's angle delta with one notch (120) as 10, so
// that a notch up zooms by 10 % and a notch down by -10 %.
double zoomDelta(QPoint angleDelta, QPoint pixelDelta);
// The multiplicative factor of a delta: 1 + 0.01 x delta.
double zoomFactor(double delta);
// The scale after a zoom step, kept within 0.4 to 4.0; none when it equals the current scale.
std::optional<double> zoomedScale(double currentScale, double factor);

// The item that Left (backward) or Right (forward) moves to when it leaves its row: the item after the
// highest (forward) or before the lowest (backward) selected item, when that lies on another row (tops
// more than 0.5 points apart). None when nothing is selected, the target is outside the items, a frame
// is unknown, or the target is on the same row (the grid's own move then applies). `frame` answers an
// item's layout frame.
std::optional<int> rowEdgeTarget(const QList<int>& selectedItems, bool forward, int itemCount,
                                 const std::function<std::optional<QRectF>(int)>& frame);

} // namespace FileIconLayout

} // namespace sorvandel
