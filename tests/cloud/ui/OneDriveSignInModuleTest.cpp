#include "cloud/ui/OneDriveSignInModule.h"
#include "cloud/OneDriveFolderColorWriter.h"
#include "support/LogCapture.h"
#include "support/SilentSignInDelegate.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

const OneDriveAccountIdentity account{u"personal|abc"_s, u"me@example.com"_s, std::nullopt, u"個人用"_s};

// Sets an environment variable (or removes it, given nothing) for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<QByteArray> value)
        : m_name(name)
        , m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    ~ScopedVariable() { set(m_old); }

private:
    void set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    const char* m_name;
    std::optional<QByteArray> m_old;
};

} // namespace

// Run as root, the web engine cannot start its sandbox and ends the process: the sign-in is refused,
// with the reason, before the module is even loaded, unless whoever started the program switched the
// sandbox off. As any other user the module is loaded (here a missing one, which fails on its own).
TEST(OneDriveSignInModule, RefusesTheSignInAsRootUnlessTheSandboxWasSwitchedOff) {
    test::TempTree tree;
    const QString missing = tree.path(u"missing.so"_s);
    const struct {
        const char* name;
        bool root;
        std::optional<QByteArray> disableSandbox;
        std::optional<QByteArray> flags;
        OneDriveColorWriteError::Code wanted;
    } cases[] = {
        {"root", true, std::nullopt, std::nullopt, OneDriveColorWriteError::signInRefused},
        {"root, other flags", true, std::nullopt, "--disable-gpu", OneDriveColorWriteError::signInRefused},
        {"root, sandbox variable", true, "1", std::nullopt, OneDriveColorWriteError::unavailable},
        {"root, no-sandbox flag", true, std::nullopt, "--disable-gpu --no-sandbox",
         OneDriveColorWriteError::unavailable},
        {"user", false, std::nullopt, std::nullopt, OneDriveColorWriteError::unavailable},
    };
    test::SilentSignInDelegate delegate;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX", c.disableSandbox);
        const ScopedVariable flags("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
        int asked = 0;
        const OneDriveSignInSurfaceFactory factory = OneDriveSignInModule::factory(missing, [&] {
            ++asked;
            return c.root;
        });
        test::LogCapture capture;
        const Result<std::unique_ptr<OneDriveSignInSurface>> made =
            factory(account, QUuid::createUuid(), delegate);
        EXPECT_EQ(asked, 1);
        ASSERT_FALSE(made);
        EXPECT_TRUE(OneDriveColorWriteError::is(made.error(), c.wanted))
            << made.error().description.toStdString();
        const QStringList lines = capture.messages(u"com.zefin.Sorvandel.lifecycle"_s);
        ASSERT_EQ(lines.size(), 1);
        const bool refused = c.wanted == OneDriveColorWriteError::signInRefused;
        EXPECT_EQ(lines.first().startsWith(u"Webモジュールを読み込めません"_s), !refused)
            << lines.first().toStdString();
        if (refused) {
            EXPECT_EQ(made.error().description,
                      u"管理者（root）として実行しているため、OneDriveへのサインイン画面を開けません。"
                      u"Webページを保護する仕組み（サンドボックス）がrootでは動かないためです。"
                      u"通常のユーザーとして起動し直してください。"_s);
            // Nothing was prepared for the engine.
            EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), c.flags.value_or(QByteArray()));
        }
    }
}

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture capture;
        const OneDriveSignInSurfaceFactory factory =
            OneDriveSignInModule::factory(c.path, [] { return false; });
        for (int call = 0; call < 2; ++call) {
            const Result<std::unique_ptr<OneDriveSignInSurface>> made =
                factory(account, QUuid::createUuid(), delegate);
            ASSERT_FALSE(made);
            EXPECT_TRUE(OneDriveColorWriteError::is(made.error(), OneDriveColorWriteError::unavailable));
        }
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
