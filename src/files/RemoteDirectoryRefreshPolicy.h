#pragma once

#include "platform/MountTable.h"

#include <QString>

namespace sorvandel {

// Which watcher a folder needs beside the kernel-event monitor. Stateless; any thread.
namespace RemoteDirectoryRefreshPolicy {

enum class Mode {
    none,          // a local folder: kernel events suffice
    cloud,         // a cloud-provider or iCloud folder
    networkVolume, // a folder on a volume that is not local
};

// The watcher a folder needs: `cloud` inside the home folder's cloud-provider storage or for an iCloud
// item, `networkVolume` on a mount whose file-system type is remote (nfs, cifs, smb3, sshfs, gvfs and
// rclone mounts), `none` for a local folder or when the mount table cannot be read. `mounts` replaces
// the running system's mount table (tests).
Mode mode(const QString& path, const QString& homePath, const MountTable* mounts = nullptr);

} // namespace RemoteDirectoryRefreshPolicy

} // namespace sorvandel
