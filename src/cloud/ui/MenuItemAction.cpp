/*
 * Builds a QAction from a described menu item, and nothing for an empty one.
 */
#include "MenuItemAction.h"

#include <QAction>

namespace sorvandel {

QAction* makeMenuItemAction(std::optional<OneDriveOnlineMenu::Item> item, QObject* parent) {
    if (!item)
        return nullptr;
    auto* action = new QAction(item->title, parent);
    action->setObjectName(item->actionId);
    action->setToolTip(item->toolTip);
    action->setEnabled(item->enabled);
    // With the action as context, the moved command goes away together with it.
    QObject::connect(action, &QAction::triggered, action,
                     [trigger = std::move(item->trigger)] { trigger(); });
    return action;
}

} // namespace sorvandel
