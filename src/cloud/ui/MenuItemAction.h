#pragma once

#include "cloud/OneDriveOnlineMenu.h"

#include <optional>

class QAction;
class QObject;

namespace sorvandel {

// The action for a menu item that the core describes, owned by `parent` (by the caller when null), or
// null for no item. Triggering the action runs the item's command. Main thread.
QAction* makeMenuItemAction(std::optional<OneDriveOnlineMenu::Item> item, QObject* parent = nullptr);

} // namespace sorvandel
