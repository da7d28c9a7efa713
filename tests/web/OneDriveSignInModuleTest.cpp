/*
 * Loads the web module through its factory and checks that the factory, asked twice, gives a
 * widget with the expected object name and title each time. The home folder and the delegate are
 * declared before the loop, so they outlive the surfaces made in it.
 */
#include "cloud/ui/OneDriveSignInModule.h"
#include "support/SilentSignInDelegate.h"
#include "support/TempTree.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

// The program's own module, loaded as the program loads it, makes the sign-in window of an account.
TEST(OneDriveSignInModule, LoadsTheWebModuleAndMakesTheSignInWindow) {
    test::TempHome home;
    test::SilentSignInDelegate delegate;
    const OneDriveAccountIdentity account{u"personal|abc"_s, u"me@example.com"_s, std::nullopt, u"個人用"_s};
    const OneDriveSignInSurfaceFactory factory =
        OneDriveSignInModule::factory(QStringLiteral(SORVANDEL_WEB_MODULE), [] { return false; });
    for (int round = 0; round < 2; ++round) {
        Result<std::unique_ptr<OneDriveSignInSurface>> made = factory(account, QUuid::createUuid(), delegate);
        ASSERT_TRUE(made);
        std::unique_ptr<OneDriveSignInSurface> surface = std::move(*made);
        ASSERT_TRUE(surface);
        // A cast across from the interface: it yields null, which ends the test, if the object is
        // no QWidget.
        auto* window = dynamic_cast<QWidget*>(surface.get());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->objectName(), u"oneDriveSignInWindow"_s);
        EXPECT_EQ(window->windowTitle(), u"OneDriveへのサインイン — 個人用"_s);
    }
}
