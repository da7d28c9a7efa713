#pragma once

#include <QSize>
#include <QString>

class QToolButton;
class QWidget;

namespace sorvandel {

// A flat button that shows the symbol `symbol` (see SymbolIcons) at `iconSize`, named `objectName`, with
// `toolTip` as its tooltip and accessible name. It takes no focus: the keyboard reaches its command through
// the menus and keys. Owned by `parent`. Main thread.
QToolButton* makeSymbolButton(const QString& objectName, const QString& symbol, QSize iconSize,
                              const QString& toolTip, QWidget* parent);

} // namespace sorvandel
