#pragma once

#include <QHash>
#include <QString>
#include <optional>

#include "cloud/OneDriveAccountIdentity.h"
#include "cloud/OneDriveFolderMetadata.h"
#include "cloud/OneDrivePathKeys.h"

namespace sorvandel {

using OneDriveFolderMap = QHash<QString, OneDriveFolderMetadata>; // path key -> metadata

// Readers of the sync client's databases. Thread-safe; they block on the database.
namespace OneDriveSyncDatabaseReaders {

// The folder metadata of one sync database by path key, or nothing when the database cannot be
// read in full. Read-only, 75 ms busy timeout, inside a transaction that is always rolled back.
std::optional<OneDriveFolderMap> read(const QString& database, const OneDriveRootMap& roots,
                                      const std::optional<OneDriveAccountIdentity>& account);
// The account's top page for each of its local folders, or nothing.
std::optional<OneDriveOnlineRootMap> readOnlineRoots(const QString& database, const OneDriveRootMap& roots,
                                                     const OneDriveAccountIdentity& account);

} // namespace OneDriveSyncDatabaseReaders

} // namespace sorvandel
