#include "UserFacingErrorFormatter.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace sorvandel::UserFacingErrorFormatter {

namespace {

// The code under which an error's reason is looked up. Only the Foundation domain has these codes; a
// cancellation is the Foundation "user cancelled" error under its own domain.
std::optional<int> foundationCode(const AppError& error) {
    if (error.domain == ErrorDomain::Foundation)
        return error.code;
    if (error.domain == ErrorDomain::Cancelled)
        return FoundationCode::userCancelled;
    return std::nullopt;
}

std::optional<QString> reasonForCode(int code) {
    struct Row {
        int code;
        const char16_t* reason;
    };
    // Checked in this order; the first match wins.
    static constexpr Row rows[] = {
        {FoundationCode::fileNoSuchFile,
         u"対象の項目が見つかりません。移動または削除された可能性があります。"},
        {FoundationCode::fileReadNoPermission, u"この項目を操作する権限がありません。"},
        {FoundationCode::fileWriteNoPermission, u"この項目を操作する権限がありません。"},
        {FoundationCode::fileReadNoSuchFile,
         u"対象の項目を読み込めません。接続状態と保存場所を確認してください。"},
        {FoundationCode::fileWriteOutOfSpace, u"保存先の空き容量が不足しています。"},
        {FoundationCode::fileReadCorruptFile, u"項目が破損しているため読み込めません。"},
        {FoundationCode::userCancelled, u"操作はキャンセルされました。"},
    };
    for (const Row& row : rows) {
        if (row.code == code)
            return QString::fromUtf16(row.reason);
    }
    return std::nullopt;
}

} // namespace

QString message(const AppError& error, const QString& action) {
    const auto code = foundationCode(error);
    std::optional<QString> reason = code ? reasonForCode(*code) : std::nullopt;
    if (!reason)
        reason = error.failureReason ? error.failureReason : error.recoverySuggestion;
    return action + u"できませんでした。"_s + reason.value_or(error.description);
}

} // namespace sorvandel::UserFacingErrorFormatter
