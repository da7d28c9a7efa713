/*
 * Computes the icon grid's sizes, its zoom steps and the jump across a row end, all from its
 * arguments. The sizes build on one another: the density's base side times the zoom gives the icon
 * side, to which itemSize adds a border and the text part. A zoom step is a chain too: zoomDelta's
 * result feeds zoomFactor, whose result feeds zoomedScale.
 */
#include "views/FileIconLayout.h"

#include <algorithm>
#include <cmath>

namespace sorvandel::FileIconLayout {

double baseIconSide(DisplayDensity density) {
    switch (density) {
    case DisplayDensity::compact:
        return 80 * 0.82;
    case DisplayDensity::standard:
        return 80;
    case DisplayDensity::spacious:
        return 80 * 1.18;
    }
    return 80;
}

double iconSide(DisplayDensity density, double iconZoomScale) {
    return baseIconSide(density) * iconZoomScale;
}

QSizeF itemSize(DisplayDensity density, double iconZoomScale, double fileFontSize, bool showsRelativePath) {
    const double side = iconSide(density, iconZoomScale);
    // At font size 27 without the location line this is 27 / 18 * 52 = 78 points.
    const double text = fileFontSize / 18 * (showsRelativePath ? 74 : 52);
    return {side + 20, side + text};
}

double nameFontSize(double fileFontSize) {
    return 13 * fileFontSize / 18;
}

double detailFontSize(double fileFontSize) {
    return 11 * nameFontSize(fileFontSize) / 13;
}

double zoomDelta(QPoint angleDelta, QPoint pixelDelta) {
    if (pixelDelta.y() != 0)
        return pixelDelta.y();
    return angleDelta.y() / 120.0 * 10;
}

double zoomFactor(double delta) {
    return 1 + 0.01 * delta;
}

std::optional<double> zoomedScale(double currentScale, double factor) {
    double scale = factor * currentScale;
    // A large negative delta can bring the factor to zero or below: -100 gives 0, which ends at
    // 0.4 here.
    if (scale <= minimumZoom)
        scale = minimumZoom;
    else if (scale > maximumZoom)
        scale = maximumZoom;
    // At the 4.0 limit a notch up gives 4.4, cut back to 4.0, so nothing changes.
    if (scale == currentScale)
        return std::nullopt;
    return scale;
}

std::optional<int> rowEdgeTarget(const QList<int>& selectedItems, bool forward, int itemCount,
                                 const std::function<std::optional<QRectF>(int)>& frame) {
    if (selectedItems.isEmpty())
        return std::nullopt;
    const auto [lowest, highest] = std::minmax_element(selectedItems.begin(), selectedItems.end());
    // With items 3 and 5 selected, forward starts from 5 and tries 6, backward starts from 3 and
    // tries 2.
    const int anchor = forward ? *highest : *lowest;
    const int target = forward ? anchor + 1 : anchor - 1;
    if (target < 0 || target >= itemCount)
        return std::nullopt;
    const std::optional<QRectF> anchorFrame = frame(anchor);
    const std::optional<QRectF> targetFrame = frame(target);
    if (!anchorFrame || !targetFrame)
        return std::nullopt;
    if (std::abs(anchorFrame->top() - targetFrame->top()) <= 0.5)
        return std::nullopt;
    return target;
}

} // namespace sorvandel::FileIconLayout
