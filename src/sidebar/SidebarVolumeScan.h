#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "cloud/NetworkShare.h"
#include "platform/CancellationToken.h"
#include "platform/MountTable.h"
#include "sidebar/SidebarLocation.h"
#include "sidebar/VolumeSource.h"

namespace sorvandel {

// What one volume scan finds: the external volumes and the mounted network shares, each sorted by name
// (localized standard order, stable).
struct VolumeSnapshot {
    QList<SidebarLocation> externalVolumes;
    QList<NetworkShare> networkShares;
};

// Sorts the mounted volumes into the sidebar's places. Classification comes from the mount table and
// the desktop's mount list alone: no mounted file system is touched, so a dead server cannot stop it.
// Any thread.
namespace SidebarVolumeScan {

// Whether the block device is removable (sysfs); the scan's default asks /sys/dev/block.
using RemovableProbe = std::function<bool(quint32 major, quint32 minor)>;

// The scan: "/" is never listed; a network file system (nfs, cifs, smb3, sshfs, WebDAV, FTP, …) is a
// share when it has an address the desktop can connect to again (NetworkShareAddress::normalizedURL: the
// mount's remount address, else the text it was mounted from), and a FUSE mount only when it is this
// user's own (user_id= of its options); any other is left out. A user-space share of the desktop is a
// share at its folder under the same rule. Shares are named by share and host
// (NetworkShareAddress::shareAndHostName). A local file system is an external volume when it is
// mounted where the desktop mounts media (/media, /run/media) or its device is removable, and left out
// otherwise, as are the kernel's and the system's own file systems; volumes are named by the desktop
// where it names the mount, else by the mount point's last component. Checks `cancelled` before each
// mount; none when cancelled.
std::optional<VolumeSnapshot> scan(const MountTable& table, const QList<DesktopMount>& desktop,
                                   const CancellationToken& cancelled, const RemovableProbe& removable = {});

// The remote address of a share from the text it was mounted from: "smb:" in front of "//host/share",
// else the text itself when it is a URL with a scheme and a host; none otherwise.
std::optional<QString> remoteURL(const std::optional<QString>& mountFrom);

bool isRemovableBlockDevice(quint32 major, quint32 minor);

} // namespace SidebarVolumeScan

} // namespace sorvandel
