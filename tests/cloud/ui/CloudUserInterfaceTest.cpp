/*
 * Checks that the install step makes the shared message box presenter the current one, then clears
 * it.
 */
#include "cloud/ui/CloudUserInterface.h"
#include "cloud/ui/MessageBoxAlertPresenter.h"

#include <gtest/gtest.h>

using namespace sorvandel;

TEST(CloudUserInterface, InstallsTheMessageBoxAlerts) {
    CloudUserInterface::install();
    EXPECT_EQ(&AlertPresenter::current(), &MessageBoxAlertPresenter::shared());
    AlertPresenter::install(nullptr);
}
