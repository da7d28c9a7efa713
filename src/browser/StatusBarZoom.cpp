/*
 * Converts between zoom scales and the whole percentages shown and stepped.
 */
#include "browser/StatusBarZoom.h"

#include <algorithm>
#include <cmath>

namespace sorvandel {

namespace StatusBarZoom {

int currentZoomPercent(BrowserViewMode mode, double iconZoomScale, qint64 uiZoomPercent) {
    if (mode == BrowserViewMode::icons)
        return int(std::lround(iconZoomScale * 100.0));
    return int(uiZoomPercent);
}

double steppedIconZoomScale(double iconZoomScale, int delta) {
    // Rounded before stepping, so steps start from the shown number: 1.0 with delta 10 gives 1.1,
    // and 3.95 stops at 4.0.
    const int percent = std::clamp(int(std::lround(iconZoomScale * 100.0)) + delta, 40, 400);
    return double(percent) / 100.0;
}

} // namespace StatusBarZoom

} // namespace sorvandel
