#pragma once

#include "preferences/BrowserViewMode.h"

#include <QtGlobal>

namespace sorvandel {

// The zoom the status bar shows and steps: the tab's icon zoom (40–400 %) in the icon view, the
// application's interface zoom (50–200 %, clamped by the settings) elsewhere. Pure.
namespace StatusBarZoom {
int currentZoomPercent(BrowserViewMode mode, double iconZoomScale, qint64 uiZoomPercent);
// The icon zoom after one step of `delta` percent from what is shown.
double steppedIconZoomScale(double iconZoomScale, int delta);
} // namespace StatusBarZoom

} // namespace sorvandel
