#pragma once

#include <QString>
#include <QStringList>

namespace sorvandel {

// The program's own locations.
namespace VirtualLocation {

// "sorvandel-virtual://applications": the merged application folders of the desktop.
QString applicationsURL();

// The text the address field and the status bar show for a standardized location: "アプリケーション"
// for the Applications folder, any other location as it stands.
QString addressText(const QString& location);

// The folders merged into it, in order of precedence: $XDG_DATA_HOME/applications (only when it is a
// folder), then "applications" in each folder of $XDG_DATA_DIRS. Computed on each use.
QStringList applicationsSourceDirectories();

} // namespace VirtualLocation

} // namespace sorvandel
