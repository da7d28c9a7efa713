#pragma once

#include "platform/AppError.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace sorvandel {

// Hands an address to the application the desktop registers for its scheme (a web browser for https,
// an Office application for its own scheme). Services take an `Opener` so that tests can stand in for
// the desktop.
namespace DesktopURLHandler {

// Asks the desktop to open the address; fails when no application takes it. Main thread.
using Opener = std::function<Result<void>(const QUrl& url)>;

// True when the desktop has a default application for URI `scheme` (GIO's handler look-up).
bool hasHandler(const QString& scheme);

// The desktop's opener: starts the default application of the address's scheme (GIO's look-up, the
// same that `hasHandler` asks) with the encoded address as its one argument, from an argument vector.
// Fails with `noHandler` when no application is registered for the scheme, and with `refused` (GIO's
// message) when it cannot be started. Nothing is logged (addresses may carry private names). Main thread.
Result<void> open(const QUrl& url);

inline const QString errorService = QStringLiteral("DesktopURLHandler");
enum ErrorCode { noHandler = 1, refused = 2 };

} // namespace DesktopURLHandler

} // namespace sorvandel
