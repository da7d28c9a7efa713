#pragma once

#include <QSet>
#include <QString>
#include <optional>

namespace sorvandel {

// Folders that others share and the user added to the own OneDrive, as paths below the folder holding
// the own drive. Static members only.
class OneDriveShareStatusService {
public:
    OneDriveShareStatusService() = delete;

    // Lower-case relative paths ("team/plans"), pooled over all accounts, read once per process from
    // the current user's home folder. Thread-safe; fixed after the first call.
    static const QSet<QString>& sharedRelativePaths();

    // The path of `path` below the first component named `containerName`, names joined by "/"; nothing
    // when there is no such component or it is the last one. Pure.
    static std::optional<QString> relativePath(const QString& path, const QString& containerName);

    // Whether an item at `relativePath` below its container lies in one of `shared` (case ignored).
    static bool isShared(const QString& relativePath, const QSet<QString>& shared);

    // What sharedRelativePaths() is computed from; exposed for tests.
    static QSet<QString> loadSharedRelativePaths(const QString& homePath);
    static QSet<QString> sharedRelativePathsInDatabaseAt(const QString& databasePath);
};

} // namespace sorvandel
