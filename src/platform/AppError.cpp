/*
 * Builds error values with their Japanese text. An errno is first matched to a Foundation code for
 * the kind of access. With a match, the error gets that code's sentence about the file and keeps
 * the errno beside it; without one, it becomes a POSIX error that gives the system's reason.
 * Cancellation has a domain of its own, which sets it apart from failures.
 */
#include "AppError.h"

#include <cerrno>

#include "platform/PosixErrorReason.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

QString displayName(const QString& path) {
    // "/a/b.txt" gives "b.txt", while "/" and a path without a slash come back whole. A path that
    // ends in a slash, such as "/a/", gives an empty name.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 || path.size() == 1 ? path : path.mid(slash + 1);
}

QString foundationDescription(int code, const QString& path) {
    const QString name = displayName(path);
    // The quotation marks go with the name, so each sentence also reads correctly without one:
    // "ファイル“b.txt”は存在しません。" or "ファイルは存在しません。"
    const QString quoted = name.isEmpty() ? QString() : u"“"_s + name + u"”"_s;
    switch (code) {
    case FoundationCode::fileNoSuchFile:
    case FoundationCode::fileReadNoSuchFile:
        return u"ファイル"_s + quoted + u"は存在しません。"_s;
    case FoundationCode::fileReadNoPermission:
        return u"ファイル"_s + quoted + u"を表示するためのアクセス権がありません。"_s;
    case FoundationCode::fileWriteNoPermission:
        return u"ファイル"_s + quoted + u"を保存するためのアクセス権がありません。"_s;
    case FoundationCode::fileWriteVolumeReadOnly:
        // This sentence begins with the name, so it needs its own wording when there is none.
        return quoted.isEmpty() ? u"読み出し専用のボリュームです。"_s
                                : quoted + u"の場所は読み出し専用のボリュームです。"_s;
    case FoundationCode::fileWriteOutOfSpace:
        return u"ファイル"_s + quoted + u"を保存できませんでした。ボリュームに十分な空き領域がありません。"_s;
    case FoundationCode::fileWriteFileExists:
        return u"同じ名前の項目"_s + quoted + u"がすでに存在します。"_s;
    case FoundationCode::fileReadCorruptFile:
        return u"ファイル"_s + quoted + u"は正しいフォーマットでないため開けませんでした。"_s;
    case FoundationCode::fileReadInvalidFileName:
    case FoundationCode::fileWriteInvalidFileName:
        return u"名前"_s + quoted + u"が長すぎます。"_s;
    case FoundationCode::userCancelled:
        return u"操作はキャンセルされました。"_s;
    default:
        return u"操作を完了できませんでした。"_s;
    }
}

// The same errno can mean different codes: EACCES is a missing read permission for a reader and a
// missing write permission otherwise. Full disks and existing files have no code for reading, so
// nullopt sends the caller to posix().
std::optional<int> foundationCodeFor(int error, FileAccess access) {
    const bool reading = access == FileAccess::Reading;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return reading ? FoundationCode::fileReadNoSuchFile : FoundationCode::fileNoSuchFile;
    case EACCES:
    case EPERM:
        return reading ? FoundationCode::fileReadNoPermission : FoundationCode::fileWriteNoPermission;
    case EROFS:
        return FoundationCode::fileWriteVolumeReadOnly;
    case ENOSPC:
    case EDQUOT:
        return reading ? std::nullopt : std::optional<int>(FoundationCode::fileWriteOutOfSpace);
    case EEXIST:
    case ENOTEMPTY:
        return reading ? std::nullopt : std::optional<int>(FoundationCode::fileWriteFileExists);
    case ENAMETOOLONG:
        return reading ? FoundationCode::fileReadInvalidFileName : FoundationCode::fileWriteInvalidFileName;
    default:
        return std::nullopt;
    }
}

} // namespace

AppError AppError::cancelled() {
    AppError e;
    e.domain = ErrorDomain::Cancelled;
    e.code = FoundationCode::userCancelled;
    e.description = foundationDescription(FoundationCode::userCancelled, {});
    return e;
}

AppError AppError::fromErrno(int error, FileAccess access, const QString& path) {
    // Taken out before the lookup, which has no entry for it: a cancelled operation would
    // otherwise be reported as a POSIX failure.
    if (error == ECANCELED)
        return cancelled();
    const std::optional<int> code = foundationCodeFor(error, access);
    if (!code)
        return posix(error, path);
    // ENOENT while reading gives the code fileReadNoSuchFile, with ENOENT kept in posixCode; EIO
    // has no match and has already left through posix().
    AppError e = foundation(*code, path);
    e.posixCode = error;
    e.failureReason = PosixErrorReason::text(error) + u"。"_s;
    return e;
}

AppError AppError::posix(int error, const QString& path) {
    AppError e;
    e.domain = ErrorDomain::Posix;
    e.code = error;
    // The same number as in code, so posixCode holds the errno whichever way fromErrno() went,
    // cancellation aside.
    e.posixCode = error;
    e.path = path;
    e.description = u"操作を完了できませんでした。（"_s + PosixErrorReason::text(error) + u"）"_s;
    return e;
}

AppError AppError::foundation(int code, const QString& path, const QString& description) {
    AppError e;
    e.domain = ErrorDomain::Foundation;
    e.code = code;
    e.path = path;
    // A description from the caller wins; an empty one is replaced by the sentence for the code,
    // or by the general sentence if the code has none.
    e.description = description.isEmpty() ? foundationDescription(code, path) : description;
    return e;
}

// The code is kept as given beside the service's name, and the description has no fallback text:
// an empty one stays empty.
AppError AppError::service(const QString& serviceName, int code, const QString& description,
                           const QString& path) {
    AppError e;
    e.domain = ErrorDomain::Service;
    e.serviceName = serviceName;
    e.code = code;
    e.path = path;
    e.description = description;
    return e;
}

} // namespace sorvandel
