#pragma once

#include <QIcon>
#include <QString>

namespace sorvandel {

// The symbols of the sidebar's rows ("house", "externaldrive", "network.slash", …) as icons: the icon
// theme's where it has one, else the style's standard icon of the same meaning, so a row never lacks
// its symbol (CI has no icon theme). Main thread.
namespace SidebarSymbols {

QIcon icon(const QString& symbol);

} // namespace SidebarSymbols

} // namespace sorvandel
