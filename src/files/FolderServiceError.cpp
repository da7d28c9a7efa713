#include "FolderServiceError.h"

#include <cstring>

namespace sorvandel::FolderServiceError {

using namespace Qt::StringLiterals;

AppError make(const QString& serviceName, int code, const QString& sentence, const QString& location,
              int posixCode, bool withReason) {
    QString text = sentence + location;
    if (withReason)
        text += u" ("_s + QString::fromLocal8Bit(std::strerror(posixCode)) + u")"_s;
    AppError error = AppError::service(serviceName, code, text, location);
    if (posixCode != 0)
        error.posixCode = posixCode;
    return error;
}

} // namespace sorvandel::FolderServiceError
