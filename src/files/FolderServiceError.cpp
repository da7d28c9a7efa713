/*
 * Assembles one service error from sentence, location and, on request, the system's reason, with
 * the errno attached.
 */
#include "FolderServiceError.h"

#include "platform/PosixErrorReason.h"

namespace sorvandel::FolderServiceError {

using namespace Qt::StringLiterals;

AppError make(const QString& serviceName, int code, const QString& sentence, const QString& location,
              int posixCode, bool withReason) {
    QString text = sentence + location;
    if (withReason)
        text += u" ("_s + PosixErrorReason::text(posixCode) + u")"_s;
    AppError error = AppError::service(serviceName, code, text, location);
    // Zero means no errno, so the field stays as service() left it.
    if (posixCode != 0)
        error.posixCode = posixCode;
    return error;
}

} // namespace sorvandel::FolderServiceError
