#include "SidebarVolumeScan.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "cloud/NetworkShareCatalog.h"
#include "cloud/ShareURLComponents.h"
#include "platform/NameCollator.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"

namespace sorvandel::SidebarVolumeScan {

using namespace Qt::StringLiterals;

namespace {

// File systems of the kernel and the system itself, never a place of the user's.
bool isSystemFileSystem(const QString& fsType) {
    static const QSet<QString> system{
        u"proc"_s,        u"sysfs"_s,           u"devtmpfs"_s,   u"devpts"_s,      u"tmpfs"_s,
        u"ramfs"_s,       u"securityfs"_s,      u"cgroup"_s,     u"cgroup2"_s,     u"pstore"_s,
        u"bpf"_s,         u"debugfs"_s,         u"tracefs"_s,    u"mqueue"_s,      u"hugetlbfs"_s,
        u"configfs"_s,    u"fusectl"_s,         u"autofs"_s,     u"binfmt_misc"_s, u"efivarfs"_s,
        u"nsfs"_s,        u"overlay"_s,         u"squashfs"_s,   u"rpc_pipefs"_s,  u"nfsd"_s,
        u"fuse.portal"_s, u"fuse.gvfsd-fuse"_s, u"fuse.lxcfs"_s, u"selinuxfs"_s};
    return system.contains(fsType);
}

bool isUserSpaceFileSystem(const QString& fsType) {
    return fsType == u"fuse"_s || fsType.startsWith(u"fuse."_s);
}

bool isMediaMountPoint(const QString& mountPoint) {
    return mountPoint.startsWith(u"/media/"_s) || mountPoint.startsWith(u"/run/media/"_s);
}

bool isNetworkFileSystem(const MountEntry& entry) {
    const QString type = entry.fsType.toLower();
    return entry.isRemote() || type == u"smbfs"_s || type == u"afpfs"_s;
}

QString nameOf(const QString& mountPoint, const QHash<QString, QString>& desktopNames) {
    const QString name = desktopNames.value(mountPoint);
    if (!name.isEmpty())
        return name;
    return PathCodec::fileName(mountPoint);
}

template <class T>
void sortByName(QList<T>& list) {
    NameCollator& collator = NameCollator::shared();
    std::ranges::stable_sort(list,
                             [&](const T& a, const T& b) { return collator.compare(a.name, b.name) < 0; });
}

} // namespace

std::optional<QString> remoteURL(const std::optional<QString>& mountFrom) {
    if (!mountFrom || mountFrom->isEmpty())
        return std::nullopt;
    const QString text = mountFrom->startsWith(u"//"_s) ? u"smb:"_s + *mountFrom : *mountFrom;
    const auto parts = ShareURLComponents::parse(text);
    if (!parts || !parts->hasAuthority || parts->host.isEmpty())
        return std::nullopt;
    return parts->toString();
}

bool isRemovableBlockDevice(quint32 major, quint32 minor) {
    if (major == 0)
        return false; // an anonymous device: no disk behind it
    const QString device = u"/sys/dev/block/%1:%2"_s.arg(major).arg(minor);
    // A partition has no flag of its own: its disk, the folder above it, has.
    for (const QString& path : {device + u"/removable"_s, device + u"/../removable"_s}) {
        const UniqueFd fd(::open(PathCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            continue;
        char flag = 0;
        if (::read(fd.get(), &flag, 1) == 1)
            return flag == '1';
    }
    return false;
}

std::optional<VolumeSnapshot> scan(const MountTable& table, const QList<DesktopMount>& desktop,
                                   const CancellationToken& cancelled, const RemovableProbe& removable) {
    if (cancelled.isCancelled())
        return std::nullopt;
    const RemovableProbe isRemovable = removable ? removable : RemovableProbe(&isRemovableBlockDevice);
    QHash<QString, QString> desktopNames;
    for (const DesktopMount& mount : desktop)
        desktopNames.insert(PathCodec::standardize(mount.mountPoint), mount.name);

    // Of mounts stacked on one mount point, the last hides the others.
    QHash<QString, const MountEntry*> visible;
    QStringList order;
    for (const MountEntry& entry : table.entries()) {
        if (!visible.contains(entry.mountPoint))
            order.append(entry.mountPoint);
        visible.insert(entry.mountPoint, &entry);
    }

    VolumeSnapshot snapshot;
    for (const QString& mountPoint : order) {
        if (cancelled.isCancelled())
            return std::nullopt;
        const MountEntry& entry = *visible.value(mountPoint);
        if (mountPoint == u"/"_s)
            continue;
        if (isNetworkFileSystem(entry)) {
            std::optional<QString> remote;
            if (const auto remount = entry.remountURL())
                remote = remount->toString(QUrl::FullyEncoded);
            else
                remote = remoteURL(entry.source);
            // A FUSE server of a kind we cannot name an address for still shows what it mounted, under
            // the address of its folder.
            if (!remote && isUserSpaceFileSystem(entry.fsType) && !isSystemFileSystem(entry.fsType))
                remote = PathCodec::fileUrlString(PathCodec::standardize(mountPoint));
            if (!remote)
                continue;
            snapshot.networkShares.append({NetworkShareCatalog::normalizedRemoteURL(*remote),
                                           PathCodec::standardize(mountPoint),
                                           nameOf(mountPoint, desktopNames)});
            continue;
        }
        if (isSystemFileSystem(entry.fsType))
            continue;
        if (!isMediaMountPoint(mountPoint) && !isRemovable(entry.major, entry.minor))
            continue;
        snapshot.externalVolumes.append({mountPoint, nameOf(mountPoint, desktopNames),
                                         SidebarLocations::volumesGroupName(), false, false});
    }
    for (const DesktopMount& mount : desktop) {
        if (cancelled.isCancelled())
            return std::nullopt;
        const QString mountPoint = PathCodec::standardize(mount.mountPoint);
        if (!mount.remoteURL || visible.contains(mountPoint) || !mountPoint.startsWith(u'/'))
            continue;
        const QString name = mount.name.isEmpty() ? PathCodec::fileName(mountPoint) : mount.name;
        snapshot.networkShares.append(
            {NetworkShareCatalog::normalizedRemoteURL(*mount.remoteURL), mountPoint, name});
    }
    sortByName(snapshot.externalVolumes);
    sortByName(snapshot.networkShares);
    return snapshot;
}

} // namespace sorvandel::SidebarVolumeScan
