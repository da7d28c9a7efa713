#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace sorvandel {

// The one table from the symbol names the views use ("person.2", "icloud.and.arrow.down", …) to
// freedesktop icon names. Where the icon theme has no such icon (CI has no theme at all) a drawn
// fallback of our own stands in, so a symbol is never missing. Main thread (icons are GUI objects).
namespace SymbolIcons {

// The freedesktop name a symbol maps to; empty for an unknown symbol.
QString themeName(const QString& symbol);
// The symbol's icon: the theme's, else the drawn fallback; a null icon for an unknown symbol.
QIcon icon(const QString& symbol);
// The symbol drawn at `side` device-independent pixels in one colour (its shape filled with `colour`
// by source-in composition); a null image for an unknown symbol. `devicePixelRatio` scales the bitmap.
QImage tintedImage(const QString& symbol, int side, const QColor& colour, qreal devicePixelRatio = 1);

} // namespace SymbolIcons

} // namespace sorvandel
