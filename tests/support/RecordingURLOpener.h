#pragma once

#include "platform/DesktopURLHandler.h"

#include <QList>
#include <QUrl>

namespace sorvandel::test {

// Stands in for the desktop's URL handler: records every address and succeeds unless `opens` is false.
// Must outlive the openers it hands out.
struct RecordingURLOpener {
    QList<QUrl> opened;
    bool opens = true;

    DesktopURLHandler::Opener opener() {
        return [this](const QUrl& url) -> Result<void> {
            opened.append(url);
            if (opens)
                return {};
            return fail(AppError::service(DesktopURLHandler::errorService, DesktopURLHandler::noHandler,
                                          QStringLiteral("no handler")));
        };
    }
};

} // namespace sorvandel::test
