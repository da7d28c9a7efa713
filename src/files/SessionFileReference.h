#pragma once

#include "platform/AppError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvandel {

// A folder remembered by a saved session or a favourite, with enough identity to find it again after a
// rename and after its volume is mounted somewhere else. Plain value.
struct SessionFileReference {
    // The standardized path, or the virtual Applications folder's URL string.
    QString path;
    // Our own versioned bookmark blob (device, inode, path, volume identifier).
    std::optional<QByteArray> bookmarkData;
    // The volume's identifier: the file-system UUID, followed by the mount's root within the file system
    // when that is not "/" (btrfs subvolumes and bind mounts share one UUID).
    std::optional<QString> volumeIdentifier;
    // The folder's components below the volume's mount point (empty for the volume's root).
    std::optional<QStringList> volumeRelativePathComponents;
    // The canonical network address (an absolute URL string) the volume can be mounted again from.
    std::optional<QString> volumeRemountURL;

    // A bookmark, or relative components together with a volume identifier or a remount address.
    bool hasPersistentIdentity() const;

    // "path" always; the other keys only when present ("bookmarkData" as Base64).
    QJsonObject toJson() const;
    // "path" is required; absent or null keys are none; a value of the wrong type fails.
    static Result<SessionFileReference> fromJson(const QJsonObject& object);

    friend bool operator==(const SessionFileReference&, const SessionFileReference&) = default;
};

} // namespace sorvandel
