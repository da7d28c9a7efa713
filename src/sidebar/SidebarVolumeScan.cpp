#include "SidebarVolumeScan.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "cloud/NetworkShareAddress.h"
#include "cloud/NetworkShareCatalog.h"
#include "cloud/ShareURLComponents.h"
#include "platform/NameCollator.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"

namespace sorvandel::SidebarVolumeScan {

using namespace Qt::StringLiterals;

namespace {

// The normalized form of a share's address when the desktop can connect to it again by that address
// (NetworkShareAddress::normalizedURL); none for anything else.
std::optional<QString> addressToRemember(const std::optional<QString>& remote) {
    if (!remote || !remote->contains(u"://"_s))
        return std::nullopt;
    const std::optional<QString> address = NetworkShareAddress::normalizedURL(*remote);
    if (!address)
        return std::nullopt;
    return NetworkShareCatalog::normalizedRemoteURL(*address);
}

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

// A FUSE server runs for the user who mounted it, and the kernel names that user in the mount's
// options: another user's mount is no share of ours (we could not even look into it).
bool isOwnUserSpaceMount(const MountEntry& entry) {
    const QString own = u"user_id="_s + QString::number(::geteuid());
    return entry.superOptions.split(u',').contains(own);
}

// The address to connect to the share again, normalized: the mount's remount address, else the text
// it was mounted from (WebDAV's http(s) as dav(s), a FUSE server's "program#address" by its address),
// of a kind the desktop can mount again. None for anything else: a folder of the machine itself is no
// address of a share.
std::optional<QString> reconnectAddress(const MountEntry& entry) {
    std::optional<QString> remote;
    if (const auto remount = entry.remountURL()) {
        remote = remount->toString(QUrl::FullyEncoded);
    } else {
        QString source = entry.source;
        if (const qsizetype hash = source.indexOf(u'#'); hash > 0 && !source.first(hash).contains(u'/'))
            source = source.sliced(hash + 1);
        if (source.startsWith(u"http://"_s, Qt::CaseInsensitive))
            source.replace(0, 4, u"dav"_s);
        else if (source.startsWith(u"https://"_s, Qt::CaseInsensitive))
            source.replace(0, 5, u"davs"_s);
        remote = remoteURL(source);
    }
    return addressToRemember(remote);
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
            if (isUserSpaceFileSystem(entry.fsType) && !isOwnUserSpaceMount(entry))
                continue;
            if (const std::optional<QString> address = reconnectAddress(entry))
                snapshot.networkShares.append({*address, PathCodec::standardize(mountPoint),
                                               NetworkShareAddress::shareAndHostName(*address)});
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
        const std::optional<QString> address = addressToRemember(mount.remoteURL);
        if (!address || visible.contains(mountPoint) || !mountPoint.startsWith(u'/'))
            continue;
        snapshot.networkShares.append(
            {*address, mountPoint, NetworkShareAddress::shareAndHostName(*address)});
    }
    sortByName(snapshot.externalVolumes);
    sortByName(snapshot.networkShares);
    return snapshot;
}

} // namespace sorvandel::SidebarVolumeScan
