#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

#include "cloud/CloudItemState.h"
#include "operations/FileOperationItemFailure.h"

namespace sorvandel {

// A cloud location the sidebar shows.
struct CloudLocation {
    QString url; // the location's folder (standardized path); also its identity
    QString name;
    QString systemImage; // the symbol name; the sidebar maps it to a theme icon

    const QString& id() const { return url; }
    friend bool operator==(const CloudLocation&, const CloudLocation&) = default;
};

inline size_t qHash(const CloudLocation& location, size_t seed = 0) {
    return qHashMulti(seed, location.url, location.name, location.systemImage);
}

// The ubiquitous-item values of one item, as far as the file system reports them.
struct UbiquitousItemValues {
    std::optional<bool> isUbiquitousItem;
    std::optional<QString> downloadingStatus; // "current", "downloaded", "notDownloaded" or another text
    std::optional<bool> isDownloading;
    std::optional<QString> downloadingError; // the last failure's description
};

// Download state of cloud items and the cloud locations of a home folder. Stateless; any thread.
// Linux keeps no ubiquitous items: the file system reports no such values, so every item is `local`.
namespace CloudStorageService {

CloudItemState state(const UbiquitousItemValues& values);
// The state of the item at `path`, with the values when the caller has read them.
CloudItemState state(const QString& path, const std::optional<UbiquitousItemValues>& values = std::nullopt);

// The iCloud Drive folder and the document folders below ~/Library/Mobile Documents that exist, in
// fixed order.
QList<CloudLocation> locations(const QString& homePath);
// The OneDrive folders of ~/Library/CloudStorage (not hidden, "OneDrive" or "OneDrive-…"), named with
// "OneDrive - " for "OneDrive-", sorted by name with the localized-standard comparison (stable).
QList<CloudLocation> oneDriveLocations(const QString& homePath);

// Ask for the download of cloud items, or for their local copies to be freed, without waiting. One
// failure per refused item, in the order of `paths`; the others stay requested. No Linux file system
// keeps ubiquitous items, so every item is refused with a clear reason ("not found" for a missing one)
// and nothing on disk is touched.
QList<FileOperationItemFailure> requestDownload(const QStringList& paths);
QList<FileOperationItemFailure> requestEviction(const QStringList& paths);

} // namespace CloudStorageService

} // namespace sorvandel
