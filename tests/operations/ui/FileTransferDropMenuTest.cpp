/*
 * Checks the menu's entries and that choice() follows the last action triggered, being empty until
 * copy or move is picked.
 */
#include "operations/ui/FileTransferDropMenu.h"

#include "support/QtPrinters.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(FileTransferDropMenu, AsksToCopyOrMoveIntoTheFolder) {
    FileTransferDropMenu dropMenu;
    EXPECT_FALSE(dropMenu.choice().has_value());
    QMenu* menu = dropMenu.menu(3, u"/home/u/Documents"_s);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), u"3個の項目を「Documents」へ"_s);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), u"ここにコピー"_s);
    EXPECT_EQ(actions[3]->text(), u"ここに移動"_s);
    EXPECT_EQ(actions[5]->text(), u"キャンセル"_s);
    actions[3]->trigger();
    EXPECT_EQ(dropMenu.choice(), FileTransferOperation::move);
    // Cancelling after a choice must clear it, and the copy triggered next must still register on
    // the same menu.
    actions[5]->trigger();
    EXPECT_FALSE(dropMenu.choice().has_value());
    actions[2]->trigger();
    EXPECT_EQ(dropMenu.choice(), FileTransferOperation::copy);

    // The root path has no last component to name, so the title must show "/" itself.
    FileTransferDropMenu root;
    EXPECT_EQ(root.menu(1, u"/"_s)->actions().first()->text(), u"1個の項目を「/」へ"_s);
}
