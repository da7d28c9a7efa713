/*
 * Builds the error for a failed pasteboard write from this namespace's service name and code.
 */
#include "FileTransferPayload.h"

using namespace Qt::StringLiterals;

namespace sorvandel {

AppError FileTransferPayloadError::pasteboardWriteFailedError() {
    return AppError::service(serviceName, pasteboardWriteFailed,
                             u"クリップボードへファイル情報を書き込めませんでした。"_s);
}

} // namespace sorvandel
