/*
 * Pins the identifiers, titles and default sizes of two auxiliary windows, the default size of the
 * settings window, and which windows take their size from their content. The values are written
 * out here, so a deliberate change to a descriptor has to be made here too.
 */
#include "window/AppWindowIdentifiers.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(AppWindowIdentifiers, AuxiliaryWindowsFollowTheirContent) {
    const AppWindowDescriptor progress = AppWindowIdentifiers::fileTransferProgressWindow();
    EXPECT_EQ(progress.identifier, u"file-transfer-progress"_s);
    EXPECT_EQ(progress.title, u"ファイル操作の進行状況"_s);
    EXPECT_EQ(progress.defaultSize, QSize(480, 380));
    EXPECT_TRUE(progress.sizedByContent);

    const AppWindowDescriptor size = AppWindowIdentifiers::directorySizeCalculationWindow();
    EXPECT_EQ(size.identifier, u"directory-size-calculation"_s);
    EXPECT_EQ(size.title, u"容量を計算"_s);
    EXPECT_EQ(size.defaultSize, QSize(380, 220));
    EXPECT_TRUE(size.sizedByContent);

    EXPECT_FALSE(AppWindowIdentifiers::mainWindow().sizedByContent);
    EXPECT_EQ(AppWindowIdentifiers::workspaceSettingsWindow().defaultSize, QSize(560, 400));
}
