/*
 * Checks how errors become messages for the user and what the log shows of the app's events. The
 * formatter tests build errors from codes, system errors or their own texts and compare the whole
 * finished sentence. The logging tests set up a LogCapture, trigger an event and read back the
 * lines of one category, so the capture has to exist before the event. Two defaults are pinned:
 * private values are redacted and debug lines stay silent.
 */
#include "platform/AlertPresenter.h"
#include "platform/PrivateLogValue.h"
#include "preferences/AppDiagnostics.h"
#include "preferences/UserFacingErrorFormatter.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Gives the three texts different values, so that the finished message shows which one the
// formatter picked.
AppError withTexts(AppError error) {
    error.description = u"説明"_s;
    error.recoverySuggestion = u"提案"_s;
    error.failureReason = u"理由"_s;
    return error;
}

} // namespace

TEST(UserFacingErrorFormatter, ChoosesTheReasonByFoundationCode) {
    const QString notFound = u"対象の項目が見つかりません。移動または削除された可能性があります。"_s;
    const QString noPermission = u"この項目を操作する権限がありません。"_s;
    struct Case {
        AppError error;
        QString reason;
    };
    // A code counts together with its domain: Foundation 4 has a fixed reason, while POSIX 4 falls
    // through to the error's own failure reason, as does Foundation 516.
    const Case cases[] = {
        {AppError::foundation(4, {}), notFound},
        {AppError::foundation(257, {}), noPermission},
        {AppError::foundation(513, {}), noPermission},
        {AppError::foundation(260, {}),
         u"対象の項目を読み込めません。接続状態と保存場所を確認してください。"_s},
        {AppError::foundation(640, {}), u"保存先の空き容量が不足しています。"_s},
        {AppError::foundation(259, {}), u"項目が破損しているため読み込めません。"_s},
        {AppError::foundation(3072, {}), u"操作はキャンセルされました。"_s},
        {AppError::cancelled(), u"操作はキャンセルされました。"_s},
        {withTexts(AppError::foundation(516, {})), u"理由"_s},
        {withTexts(AppError::posix(4, {})), u"理由"_s},
        // A read-only volume is no missing permission, for a new folder or a trashed item alike.
        {AppError::fromErrno(EROFS, FileAccess::Writing, u"/volume/新規フォルダ"_s),
         u"読み出し専用のボリュームです。"_s},
        {AppError::fromErrno(EROFS, FileAccess::Reading, u"/volume/a.txt"_s),
         u"読み出し専用のボリュームです。"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserFacingErrorFormatter::message(c.error, u"操作"_s),
                  u"操作できませんでした。"_s + c.reason)
            << c.error.code;
    EXPECT_EQ(UserFacingErrorFormatter::message(AppError::foundation(4, {}), u"フォルダを読み込み"_s),
              u"フォルダを読み込みできませんでした。"_s + notFound);
}

TEST(UserFacingErrorFormatter, FallsBackThroughTheErrorsOwnTexts) {
    AppError error = withTexts(AppError::service(u"Other"_s, 4, u"説明"_s));
    EXPECT_EQ(UserFacingErrorFormatter::message(error, {}), u"できませんでした。理由"_s);
    // Clearing one text at a time proves the order: failure reason, then recovery suggestion, then
    // description.
    error.failureReason.reset();
    EXPECT_EQ(UserFacingErrorFormatter::message(error, {}), u"できませんでした。提案"_s);
    error.recoverySuggestion.reset();
    EXPECT_EQ(UserFacingErrorFormatter::message(error, {}), u"できませんでした。説明"_s);
}

TEST(AppDiagnostics, LaunchLineNamesVersionAndBuild) {
    EXPECT_EQ(AppDiagnostics::launchLine(u"1.2"_s, u"34"_s),
              u"Sorvandelを起動しました version=1.2 build=34"_s);
    // An empty version or build is spelled out as unknown instead of leaving a gap after the
    // equals sign.
    EXPECT_EQ(AppDiagnostics::launchLine({}, {}), u"Sorvandelを起動しました version=不明 build=不明"_s);

    LogCapture capture;
    AppDiagnostics::recordLaunch();
    const QStringList lines = capture.messages(u"com.zefin.Sorvandel.lifecycle"_s);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(u"Sorvandelを起動しました version=" SORVANDEL_VERSION " build="_s));
}

// Paths, error texts and alert messages name the user's items: the log shows them only when asked to.
TEST(AppDiagnostics, PrivateValuesAndAlertTextsAreRedacted) {
    // With this variable set the values below would be readable in the log, so the test is
    // skipped, not failed.
    if (qEnvironmentVariable("SORVANDEL_LOG_PRIVATE") == u"1")
        GTEST_SKIP() << "the log was asked to show private values";
    EXPECT_EQ(AppDiagnostics::privateValue(u"/home/me/秘密.txt"_s), u"<private>"_s);
    // A null string is redacted too, so the log does not reveal that there was no value.
    EXPECT_EQ(privateLogValue(QString()), u"<private>"_s);

    // With no presenter installed, present() returns -1 and logs one line in which the alert text
    // is replaced.
    AlertPresenter::install(nullptr);
    LogCapture capture;
    EXPECT_EQ(AlertPresenter::current().present({u"“/home/me/秘密.txt”を開けません。"_s, {}, {}}), -1);
    const QStringList lines = capture.messages(u"com.zefin.Sorvandel.lifecycle"_s);
    EXPECT_EQ(lines, QStringList{u"alert without a window: <private>"_s});
}

TEST(AppDiagnostics, RoutineEventsAtDebugLevelStaySilentByDefault) {
    const QLoggingCategory* categories[] = {&AppDiagnostics::lifecycle(), &AppDiagnostics::browsing(),
                                            &AppDiagnostics::keyboard(), &AppDiagnostics::fileOperations(),
                                            &AppDiagnostics::persistence()};
    for (const QLoggingCategory* category : categories) {
        EXPECT_FALSE(category->isDebugEnabled()) << category->categoryName();
        EXPECT_TRUE(category->isInfoEnabled()) << category->categoryName();
        EXPECT_TRUE(category->isWarningEnabled()) << category->categoryName();
    }
    LogCapture capture;
    qCDebug(AppDiagnostics::keyboard(), "routine");
    // The info line shows that the capture works, so the missing debug line means it was
    // suppressed.
    qCInfo(AppDiagnostics::keyboard(), "told");
    EXPECT_EQ(capture.messages(u"com.zefin.Sorvandel.keyboard"_s), QStringList{u"told"_s});
}
