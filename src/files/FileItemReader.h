#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "cloud/OneDriveFolderMetadata.h"
#include "files/FileItem.h"
#include "files/FileTagService.h"
#include "platform/FileStat.h"

namespace sorvandel {

// Builds FileItems from the file system: one statx per item (a second one, following the link, only for
// symbolic links), the tag attribute only outside OneDrive storage, localization files only for
// packages. Const and thread-safe: listings build many items at once on worker threads.
// The OneDrive look-ups are function values so tests and the listing can supply them.
class FileItemReader {
public:
    FileItemReader();

    // The item at `path` (made absolute and standardized).
    Result<FileItem> read(const QString& path) const;
    // The entry `nameBytes` of the open folder `dirfd`, whose standardized path is `folder`: the
    // listing's fast path (no full path walk per item).
    Result<FileItem> readAt(int dirfd, const QString& folder, const char* nameBytes) const;

    // Whether a folder's name makes it a package (.app, .bundle, .framework, .plugin).
    static bool isPackageName(QStringView name);
    // The localized name of a package from Contents/Resources, or nullopt.
    static std::optional<QString> localizedBundleDisplayName(const QString& packagePath);
    static QString appendingExtensionIfNeeded(const QString& name, const QString& path);

    FileStat fileStat;
    FileTagService tagService;
    // The sync client's record of a folder in OneDrive storage, or nullopt.
    std::function<std::optional<OneDriveFolderMetadata>(const QString& path)> oneDriveMetadata;
    // The folder's OneDrive path below its container (names joined by "/"), or nullopt.
    std::function<std::optional<QString>(const QString& path, const QString& containerName)>
        oneDriveRelativePath;
    // Lower-case relative paths of the shared folders added to the user's own drive.
    std::function<QSet<QString>()> oneDriveSharedRelativePaths;

private:
    Result<FileItem> build(const QString& path, const QString& name, const FileStatInfo& info,
                           const std::function<Result<FileStatInfo>()>& followLink) const;
    void applyOneDrive(FileItem& item, const QString& containerName) const;
};

} // namespace sorvandel
