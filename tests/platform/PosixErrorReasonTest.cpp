#include "platform/PosixErrorReason.h"
#include "platform/AppError.h"
#include "support/QtPrinters.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

// Error texts are Japanese sentences: the errno reason inside them never falls back to the C library's
// English text, for any errno value.
TEST(PosixErrorReason, EveryReasonIsJapanese) {
    for (int error = 1; error < 140; ++error) {
        const QString reason = PosixErrorReason::text(error);
        EXPECT_FALSE(reason.isEmpty()) << error;
        const bool hasLatinLetter = std::any_of(reason.cbegin(), reason.cend(),
                                                [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
        EXPECT_FALSE(hasLatinLetter) << error << " " << reason.toStdString();
    }
    EXPECT_EQ(PosixErrorReason::text(EIO), u"入出力エラーが発生しました"_s);
    EXPECT_EQ(PosixErrorReason::text(100000), u"不明なエラー（エラー番号 100000）"_s);
    EXPECT_EQ(AppError::posix(EIO, u"/x/y"_s).description,
              u"操作を完了できませんでした。（入出力エラーが発生しました）"_s);
    EXPECT_EQ(AppError::fromErrno(ENOSPC, FileAccess::Writing, u"/x/y"_s).failureReason,
              u"ボリュームに空き領域がありません。"_s);
}
