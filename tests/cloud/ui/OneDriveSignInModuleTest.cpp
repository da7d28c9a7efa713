#include "cloud/ui/OneDriveSignInModule.h"
#include "support/LogCapture.h"
#include "support/SilentSignInDelegate.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

// A module that is missing or is no module of ours makes no surface, says why in the log, and is tried
// again on the next request.
TEST(OneDriveSignInModule, MakesNoSurfaceFromAModuleItCannotLoad) {
    test::TempTree tree({u"not-a-module.so"_s});
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", tree.path(u"missing.so"_s)},
        {"not a library", tree.path(u"not-a-module.so"_s)},
    };
    test::SilentSignInDelegate delegate;
    const OneDriveAccountIdentity account{u"personal|abc"_s, u"me@example.com"_s, std::nullopt, u"個人用"_s};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture capture;
        const OneDriveSignInSurfaceFactory factory = OneDriveSignInModule::factory(c.path);
        EXPECT_EQ(factory(account, QUuid::createUuid(), delegate), nullptr);
        EXPECT_EQ(factory(account, QUuid::createUuid(), delegate), nullptr);
        const QStringList lines = capture.messages(u"com.zefin.Sorvandel.lifecycle"_s);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.first().startsWith(u"Webモジュールを読み込めません: "_s + c.path))
            << lines.first().toStdString();
    }
}

TEST(OneDriveSignInModule, LooksForTheModuleBesideTheProgram) {
    EXPECT_EQ(OneDriveSignInModule::defaultPath(),
              QCoreApplication::applicationDirPath() + u"/sorvandel-web.so"_s);
}
