#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "cloud/OneDriveFolderColorService.h"

namespace sorvandel {

// Works out the web address of an Office document kept by the sync client in a synced shared library,
// from the client's per-account sync databases and client-policy files. Keeps no state: every call lists
// the settings folder, opens and closes its own database handles (read-only, 75 ms busy timeout, inside
// a transaction that is always rolled back) and reads the policy files afresh. Blocking: call it off the
// main thread. Thread-safe.
namespace OneDriveOfficeDocumentURLResolver {

// The document's address, when exactly one account database knows the file; else nothing.
std::optional<QUrl> url(const QString& filePath, const QString& homePath);

// The document's address from one account database, with the visible-roots map of the home folder.
std::optional<QUrl> url(const QString& filePath, const QString& databasePath,
                        const OneDriveFolderColorService::RootMap& roots);

// The library's address from the "DavUrlNamespace" lines of the list's client-policy files in
// `settingsFolder`: exactly one distinct address on the site's host, below the site's path.
std::optional<QUrl> libraryURL(const QString& site, const QString& listID, const QString& settingsFolder);

// A name that may become a path component: not empty, not "." or "..", no "/" and no NUL.
bool validComponent(const QString& name);

} // namespace OneDriveOfficeDocumentURLResolver

} // namespace sorvandel
