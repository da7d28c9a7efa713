#pragma once

#include "platform/AppError.h"

#include <QString>

namespace sorvandel {

// Turns a failure and a short Japanese action phrase into the one sentence that a browser's error banner
// shows: the action, "できませんでした。" and a reason. The reason is chosen by the error's Foundation
// file-error code; without a matching code it is the error's failure reason, else its recovery
// suggestion, else its description. Pure; safe from any thread.
namespace UserFacingErrorFormatter {

QString message(const AppError& error, const QString& action);

} // namespace UserFacingErrorFormatter

} // namespace sorvandel
