#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "platform/DesktopURLHandler.h"

class QThreadPool;

namespace sorvandel {

// Opens an Office document of a synced shared library in its Office application straight from the web
// service, so that the application saves back to the service. Other files, and Office documents
// elsewhere (the user's own drive included), are left to the caller to open locally.
namespace OneDriveOfficeDocumentLauncher {

// What the launcher uses of the system; tests replace any of it.
struct Environment {
    // The document's web address; blocking, run on `pool`. The standard one asks the resolver with the
    // home folder current when the environment was made.
    std::function<std::optional<QUrl>(const QString& filePath)> resolve;
    DesktopURLHandler::Opener openURL;
    QThreadPool* pool = nullptr;

    static Environment standard();
};

// The container-name prefix of a synced shared library; compared in composed Unicode form.
inline const QString sharedLibraryPrefix = QStringLiteral(u"OneDrive-共有ライブラリ-");

// True for an Office document (by its extension) inside a synced shared library's container.
bool applies(const QString& filePath);

// Main thread. False when the online way does not apply: the caller opens the file itself. Otherwise
// true at once; the address is then resolved off the main thread and the Office URI handed to the
// desktop. When there is no address or no application takes the URI, an alert lets the user cancel or
// open the file locally through `fallback` (called on the main thread, at most once).
bool open(const QString& filePath, std::function<void()> fallback,
          Environment environment = Environment::standard());

} // namespace OneDriveOfficeDocumentLauncher

} // namespace sorvandel
