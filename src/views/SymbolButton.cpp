/*
 * Sets up icon-only tool buttons.
 */
#include "views/SymbolButton.h"

#include "views/SymbolIcons.h"

#include <QToolButton>

namespace sorvandel {

QToolButton* makeSymbolButton(const QString& objectName, const QString& symbol, QSize iconSize,
                              const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    // An unknown symbol gives a null icon, which leaves the button without a picture.
    button->setIcon(SymbolIcons::icon(symbol));
    button->setIconSize(iconSize);
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    // The button has no text, so a screen reader needs this name.
    button->setAccessibleName(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace sorvandel
