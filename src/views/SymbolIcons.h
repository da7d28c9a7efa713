#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QString>

namespace sorvandel {

// The symbols of the views, the toolbar and the windows ("person.2", "chevron.left", …), drawn by the
// program itself under every icon theme: the themes' icons differ in style and colour from one another
// and from the program's own, and some draw a disabled icon as its enabled one. Main thread (icons are
// GUI objects).
namespace SymbolIcons {

// The colour a symbol of an icon is drawn in for `mode` under `palette`: the button text, the
// highlighted text when selected, and a disabled colour that always differs from the enabled one.
QColor colourFor(QIcon::Mode mode, const QPalette& palette);
// The symbol's icon, drawn in the application palette's colour for each mode (see colourFor); a null
// icon for an unknown symbol.
QIcon icon(const QString& symbol);
// The symbol drawn at `side` device-independent pixels in one colour (its shape filled with `colour`
// by source-in composition); a null image for an unknown symbol. `devicePixelRatio` scales the bitmap.
QImage tintedImage(const QString& symbol, int side, const QColor& colour, qreal devicePixelRatio = 1);

} // namespace SymbolIcons

} // namespace sorvandel
