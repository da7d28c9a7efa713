#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <map>
#include <optional>

namespace sorvandel {

using OneDriveRootMap = std::map<QString, QString>; // path key -> visible key
using OneDriveOnlineRootMap = QHash<QString, QUrl>; // path key -> account top page

// Path keys of OneDrive folders, the web addresses built from them and the look-up of an account's top
// page. Pure functions; thread-safe.
namespace OneDrivePathKeys {

// The one normal form of a OneDrive path: absolute, no empty, "." or ".." pieces, NFC.
QString key(QStringView path);
// The OneDrive container folder (~/Library/CloudStorage/OneDrive or OneDrive-…) holding `path`,
// found after the first "Library" component; exact, case-sensitive names.
std::optional<QString> containerName(const QString& path);
// `key` covers `path` when they are equal or `path` starts with `key` followed by "/".
bool covers(const QString& key, const QString& path);
// The web page listing a folder: built from the scope's site, its remote path and the folder's
// path relative to the scope root; nothing for a site that is not a personal site.
std::optional<QUrl> editorURL(const QString& site, const QString& remotePath, const QString& relativeParent);

// The top page of the root that covers `path` most closely, or nothing.
std::optional<QUrl> resolveMyFilesURL(const QString& path, const OneDriveOnlineRootMap& roots);
// The top page shared by every path, or nothing (empty list, a path outside every root, paths of
// different accounts).
std::optional<QUrl> resolveMyFilesURL(const QStringList& paths, const OneDriveOnlineRootMap& roots);

} // namespace OneDrivePathKeys

} // namespace sorvandel
