#pragma once

#include <QRect>

class QWidget;

namespace sorvandel {

// Where the program's windows and panels open: on the screen of the browser window they belong to, with
// their frame inside that screen's available area (the desktop's panels left free). A window manager
// places a window that has no place of its own where it likes, below the screen's bottom edge too; so
// each window gets one from here before it shows. Main thread.
namespace WindowPlacement {

// `frame` moved, and shrunk where it is larger than `area`, so that it lies inside `area`.
QRect keptInside(const QRect& frame, const QRect& area);

// Places `window`, about to show, on the screen of `anchor` (the browser window, or a widget in it; the
// window's own screen when there is none): centred over the anchor when `centre`, else where it stands,
// then moved, and shrunk where it must be (never below its minimum size), so that its frame lies inside
// the screen's available area. The frame is the window's own once it has been shown, else the anchor's
// decoration around the window's size. A window that is shown already is left where it is.
void placeInside(QWidget& window, const QWidget* anchor, bool centre);

} // namespace WindowPlacement

} // namespace sorvandel
