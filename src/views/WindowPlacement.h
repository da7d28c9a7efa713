#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <utility>

class QWidget;

namespace sorvandel {

// Where the program's windows and panels open: on the screen of the browser window they belong to, with
// their frame inside that screen's available area (the desktop's panels left free). A window manager
// places a window that has no place of its own where it likes, below the screen's bottom edge too; so
// each window gets one from here before it shows. Main thread.
namespace WindowPlacement {

// `frame` moved, and shrunk where it is larger than `area`, so that it lies inside `area`.
QRect keptInside(const QRect& frame, const QRect& area);

// The contents' place and size of a window whose frame (`contents` plus `margins`, the decoration) is
// kept inside `area` (keptInside), never smaller than `minimum` but where that does not fit: a window is
// never wider or taller than the area. The one rule by which the first, the restored and the cascaded
// windows come to lie inside their screen.
QRect fittedContents(const QRect& contents, const QMargins& margins, const QRect& area,
                     const QSize& minimum = {});

// Fits `window`, about to show at its first or restored geometry, into the available area of the screen
// it stands on (fittedContents); and once more when a window manager has framed it, since neither its
// decoration nor where the manager puts it is known before (a window as large as the screen then runs
// past the bottom edge by its title bar). A maximised or full-screen window, or one shown already, is
// left as it is.
void fitInside(QWidget& window);

// Calls `then` once, as soon as a window manager has framed `window` while it is shown (its frame's
// margins are known), and a window shown before at once as it shows again; never where nothing frames
// windows. One call per `purpose` and window waits at a time: a later one replaces it. `then` is dropped
// with the window, and runs on the main thread from the window's own events.
void whenFramed(QWidget& window, const QString& purpose, std::function<void()> then);

// How far each further window of the program opens down and to the right of the one before it: about a
// title bar, so that the one below shows its title.
inline constexpr int cascadeStep = 28;

// `frame` moved down and to the right by `step`; where it would then leave `area`, it starts again at
// `area`'s top-left corner, moved by `step`, shrunk where it would not fit there.
QRect cascaded(const QRect& frame, const QRect& area, int step = cascadeStep);

// Moves `window`, about to show with a frame taken from another window of the program (a stored one), by
// `cascaded` within its screen's available area, so that it does not open exactly over that window. A
// maximised or full-screen window, or one shown already, is left as it is.
void cascade(QWidget& window);

// Places `window`, about to show, on the screen of `anchor` (the browser window, or a widget in it; the
// window's own screen when there is none): centred over the anchor when `centre`, else where it stands,
// then moved, and shrunk where it must be (never below its minimum size), so that its frame lies inside
// the screen's available area. The frame is the window's own once a window manager has framed it, else
// the anchor's decoration around the window's size; and once the manager has framed it, the window is
// fitted again with the frame it got (fitInside). A window that is shown already is left where it is.
void placeInside(QWidget& window, const QWidget* anchor, bool centre);

// The frames of two windows shown together over the point `centre`, so that neither hides the other:
// side by side, `leading` first and `gap` apart, the pair centred on `centre` and kept inside `area`;
// where `area` is too narrow for that, one above the other (`leading` on top); where it is too small for
// either, each centred on `centre` and kept inside `area` by itself.
std::pair<QRect, QRect> apart(const QSize& leading, const QSize& trailing, const QPoint& centre,
                              const QRect& area, int gap = 16);

} // namespace WindowPlacement

} // namespace sorvandel
