/*
 * Puts history refusals and failures into the Japanese text shown to the user. A
 * FileOperationHistoryFailure passes the request on to whichever error it holds; failed actions
 * share one wording through failedText, while refusals about an item append its `url` whole.
 */
#include "operations/FileOperationHistoryError.h"

#include "platform/PathCodec.h"

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// `item` is a full path, of which only the name is shown: 移動, /a/b.txt and X give 移動に失敗しました:
// b.txt（X）.
QString failedText(const QString& action, const QString& item, const QString& reason) {
    return action + u"に失敗しました: "_s + PathCodec::fileName(item) + u"（"_s + reason + u"）"_s;
}

} // namespace

QString FileOperationHistoryError::errorDescription() const {
    using enum Kind;
    switch (kind) {
    case unsupportedURL:
        return u"ローカルファイル以外は履歴に記録できません: "_s + url;
    case sameLocation:
        return u"変更前と変更後が同じ場所です: "_s + url;
    case itemMissing:
        return u"操作対象が見つかりません: "_s + url;
    case itemChanged:
        return u"操作対象が別の項目に置き換わっています: "_s + url;
    case locationOccupied:
        return u"戻し先に別の項目があります: "_s + url;
    case notDirectory:
        return u"操作対象がフォルダではありません: "_s + url;
    case isDirectory:
        return u"操作対象がフォルダです: "_s + url;
    case folderNotEmpty:
        return u"フォルダが空ではないため削除できません: "_s + url;
    case operationFailed:
        return failedText(action, url, reason);
    case nothingToUndo:
        return u"元に戻せる操作がありません。"_s;
    case nothingToRedo:
        return u"やり直せる操作がありません。"_s;
    case operationInProgress:
        return u"別の履歴操作を処理中です。"_s;
    case insideItself:
        return u"項目をそれ自身の中へ移動することはできません: "_s + url;
    }
    return {};
}

QString FileOperationHistoryPartialFailure::errorDescription() const {
    return failedText(action, item, reason);
}

QString FileOperationHistoryFailure::errorDescription() const {
    // Compiles only while both alternatives have an errorDescription(); a new alternative must
    // bring one along.
    return std::visit([](const auto& value) { return value.errorDescription(); }, failure);
}

} // namespace sorvandel
