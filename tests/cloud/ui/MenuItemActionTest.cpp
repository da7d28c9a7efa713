/*
 * Builds an action from a described menu item and checks its texts, enabled state, parent and
 * command.
 */
#include "cloud/ui/MenuItemAction.h"

#include <QAction>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(MenuItemAction, TurnsTheCoresDescriptionIntoAnActionThatRunsItsCommand) {
    EXPECT_EQ(makeMenuItemAction(std::nullopt), nullptr);

    int runs = 0;
    // The action becomes this object's child and is deleted with it, so the test frees nothing.
    QObject menu;
    QAction* action =
        makeMenuItemAction(OneDriveOnlineMenu::Item{u"オンラインで開く"_s, u"説明"_s, u"openOneDriveOnline"_s,
                                                    false, [&] { ++runs; }},
                           &menu);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->parent(), &menu);
    EXPECT_EQ(action->text(), u"オンラインで開く"_s);
    EXPECT_EQ(action->toolTip(), u"説明"_s);
    EXPECT_EQ(action->objectName(), u"openOneDriveOnline"_s);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_TRUE(action->shortcut().isEmpty());

    // The item was described as disabled, and QAction::trigger() does nothing on a disabled
    // action.
    action->setEnabled(true);
    action->trigger();
    action->trigger();
    EXPECT_EQ(runs, 2);
}
