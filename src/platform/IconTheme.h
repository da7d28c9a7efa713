#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace sorvandel {

// Icons of the desktop's icon theme, looked up by freedesktop icon name in the theme folders under
// $XDG_DATA_HOME/icons, ~/.icons and $XDG_DATA_DIRS/*/icons (the theme, the themes it inherits, then
// "hicolor"), and in /usr/share/pixmaps. Unlike QIcon this is safe from any thread, so icons can be
// rendered by background loads. Decoded images are kept per name and size for the life of the process.
namespace IconTheme {

// The theme searched first. The user interface sets it from QIcon::themeName() at start-up; by default
// it is the desktop's theme where Qt knows it, else "Adwaita".
void setThemeName(const QString& name);
QString themeName();

// Reads the index files of the theme and of the themes searched after it now, where the first lookup
// would otherwise read them. Any thread; a later change of theme reads them again on its first lookup.
void loadThemes();

// The file that best serves `name` at `pixelSize`, empty when no theme has it.
QString filePath(const QString& name, int pixelSize);

// The first of `names` that any theme has, decoded and scaled to fit pixelSize × pixelSize; a null
// image when none is found or the file cannot be decoded.
QImage image(const QStringList& names, int pixelSize);

} // namespace IconTheme

} // namespace sorvandel
