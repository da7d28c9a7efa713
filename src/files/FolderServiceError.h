#pragma once

#include <QString>

#include "platform/AppError.h"

namespace sorvandel {

// The one factory of the errors that the folder listing and the folder monitors give when they cannot
// start on a location. Each service keeps its own name, case numbers and texts (callers and tests
// compare them); the error's text is the service's sentence followed by the location.
namespace FolderServiceError {

// `posixCode`, when not 0, is the errno behind the error; `withReason` appends the system's text for it
// in parentheses.
AppError make(const QString& serviceName, int code, const QString& sentence, const QString& location,
              int posixCode = 0, bool withReason = false);

} // namespace FolderServiceError

} // namespace sorvandel
