/*
 * Builds the errors that file operations report, and recognises them again later. Each factory
 * composes a Japanese message and passes it through one private helper, which stamps the service
 * name and the case number on an AppError. The predicates read those same two marks back, and
 * wrap() relies on them to decide whether a foreign error still needs turning into one of these.
 * Nothing here keeps state, so calls may come in any order.
 */
#include "FileOperationServiceError.h"

#include "platform/PathCodec.h"

namespace sorvandel::FileOperationServiceError {

using namespace Qt::StringLiterals;

namespace {

// The case travels as its plain integer, which is() compares later, so both sides must use the
// same enum values.
AppError make(Case which, const QString& description, const QString& path) {
    return AppError::service(serviceName(), static_cast<int>(which), description, path);
}

} // namespace

QString serviceName() {
    return u"FileOperationServiceError"_s;
}

AppError unsupportedURL(const QString& url) {
    return make(Case::unsupportedURL, u"ローカルファイル以外は操作できません: "_s + url, url);
}

AppError invalidName(const QString& name) {
    // An empty name gets its own sentence, since there would be nothing to show after the colon.
    // The name also fills the error's path field, so that field is not always a path.
    const QString text =
        name.isEmpty() ? u"名前を空にすることはできません。"_s : u"使用できない名前です: "_s + name;
    return make(Case::invalidName, text, name);
}

AppError itemNotFound(const QString& path) {
    return make(Case::itemNotFound, u"項目が見つかりません: "_s + path, path);
}

AppError destinationNotDirectory(const QString& path) {
    return make(Case::destinationNotDirectory, u"移動先のフォルダを開けません: "_s + path, path);
}

AppError destinationExists(const QString& path) {
    return make(Case::destinationExists, u"同じ名前の項目がすでにあります: "_s + PathCodec::fileName(path),
                path);
}

AppError duplicateTransferDestination(const QString& path) {
    return make(Case::duplicateTransferDestination,
                u"同名の複数項目を同じフォルダへ置き換えることはできません: "_s + PathCodec::fileName(path),
                path);
}

AppError cannotCopyIntoDescendant(const QString& source, const QString& destination) {
    return make(Case::cannotCopyIntoDescendant,
                u"フォルダを自身の中へコピーできません: "_s + PathCodec::fileName(source) + u" → "_s +
                    destination,
                source);
}

AppError cannotMoveIntoDescendant(const QString& source, const QString& destination) {
    return make(Case::cannotMoveIntoDescendant,
                u"フォルダを自身の中へ移動できません: "_s + PathCodec::fileName(source) + u" → "_s +
                    destination,
                source);
}

// For example, item "/d/a.txt" with reason "X" gives the action, then "に失敗しました: a.txt（X）"; the
// full path stays in the error's path.
AppError operationFailed(const QString& action, const QString& item, const QString& reason) {
    return make(Case::operationFailed,
                action + u"に失敗しました: "_s + PathCodec::fileName(item) + u"（"_s + reason + u"）"_s,
                item);
}

AppError cannotReplaceEnclosingItem(const QString& source, const QString& destination) {
    return make(Case::cannotReplaceEnclosingItem,
                u"項目を、それ自身またはそれを含むフォルダと置き換えることはできません: "_s +
                    PathCodec::fileName(source) + u" → "_s + destination,
                source);
}

AppError partiallyRemoved(const QString& item, const QString& storedLocation, const QString& reason,
                          bool remnantHidden) {
    // Both variants spell out the full path of the item, because the user has to find the remnant
    // by hand.
    const QString remnant = remnantHidden
                                ? item + u" の削除できなかった一部は隠れた作業項目として残っています。"_s
                                : u"削除できなかった一部は "_s + item + u" に残っています。"_s;
    return make(Case::partiallyRemoved,
                u"復元可能な削除を完了できませんでした: "_s + PathCodec::fileName(item) + u"（"_s + reason +
                    u"）完全なコピーは "_s + storedLocation + u" に残し、"_s + remnant,
                storedLocation);
}

AppError replacedItemChanged(const QString& destination) {
    return make(Case::replacedItemChanged,
                u"置き換えを選んだ項目が、その後に別の項目に変わったため置き換えませんでした: "_s +
                    PathCodec::fileName(destination),
                destination);
}

bool isServiceError(const AppError& error) {
    // The domain alone is not enough: other services, such as FileReplacementTransactionError,
    // share it and number their own cases.
    return error.domain == ErrorDomain::Service && error.serviceName == serviceName();
}

bool is(const AppError& error, Case which) {
    return isServiceError(error) && error.code == static_cast<int>(which);
}

AppError wrap(const AppError& error, const QString& action, const QString& item) {
    // Keeping these unchanged lets nested callers wrap freely: the innermost specific case
    // survives, and a cancellation is still seen as one. Errors of other services do get wrapped.
    if (isServiceError(error) || error.isCancelled())
        return error;
    // Only the description is carried over; the original domain and code are not.
    return operationFailed(action, item, error.description);
}

} // namespace sorvandel::FileOperationServiceError
