#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/AppError.h"

namespace sorvandel {

// One line of /proc/self/mountinfo. Paths are decoded from the kernel's octal escapes into raw bytes and
// then through the path codec, so every name round-trips.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    quint32 major = 0;
    quint32 minor = 0;
    QString root;         // the folder of the file system that is mounted (btrfs subvolumes, bind mounts)
    QString mountPoint;   // where it is mounted
    QString options;      // per-mount options, e.g. "rw,relatime"
    QString superOptions; // the file system's own options, e.g. "rw,user_id=1000,group_id=1000" of FUSE
    QString fsType;       // e.g. "ext4", "nfs4", "fuse.sshfs"
    QString source;       // e.g. "/dev/sda1", "//server/share", "server:/export"
    std::optional<QString> uuid; // the file system's UUID, where /dev/disk/by-uuid names it

    // The file system may live on another machine (see MountTable::isRemoteFileSystemType): a type not
    // known as local, except on a device of this machine ("/dev/…"), a local disk of a rarer type.
    bool isRemote() const;
    // The address to mount the share again: cifs and smb3 "//host/share" -> smb URL, nfs "host:/path" ->
    // nfs URL, sshfs "user@host:/path" -> sftp URL ("user@host:" of the remote home -> no path,
    // "user@host:docs" -> "/~/docs"). Nothing for other file systems or a source that does not have that
    // form.
    std::optional<QUrl> remountURL() const;
};

// File-system UUIDs as /dev/disk/by-uuid names them, by device number and by device path.
struct DiskUuids {
    std::map<std::pair<quint32, quint32>, QString> byDevice;
    std::map<QString, QString> byDevicePath; // canonical device path, e.g. "/dev/sda1"
};

// A snapshot of the mount table. Immutable once built; safe to share between threads.
class MountTable {
public:
    MountTable() = default;

    // Parses mountinfo text. A line that does not have the kernel's form is skipped and counted.
    static MountTable parse(QByteArrayView mountinfo, const DiskUuids& uuids = {});
    // The running system's table from /proc/self/mountinfo and /dev/disk/by-uuid, read again only after
    // the kernel reported a mount or an unmount (the views ask often, on the main thread). Thread-safe.
    static Result<MountTable> current();
    // Tests: the running system's table is made from `mountinfo` (the kernel's form, without disk UUIDs)
    // in place of the kernel's, for current() and every question below, until called again; nullopt
    // gives the kernel's table back. A test sees only the volumes its fixture makes. Thread-safe.
    static void replaceSystemTableForTesting(std::optional<QByteArray> mountinfo);
    // Reads the UUID links of `folder` (normally /dev/disk/by-uuid); an unreadable folder gives none.
    static DiskUuids readDiskUuids(const QString& folder = QStringLiteral("/dev/disk/by-uuid"));

    // Whether a file system of this type may live on another machine: every type but the known local
    // ones (disks, memory, the kernel's own), so an unknown FUSE or network type counts as remote.
    static bool isRemoteFileSystemType(QStringView fsType);
    // Whether a file system of this type is served through FUSE ("fuse", "fuseblk", "fuse.<server>").
    static bool isUserSpaceFileSystemType(QStringView fsType);
    // Whether `path` lies on a network file system, by the running system's mount table alone: nothing
    // on the mount is touched, so a server that stopped answering cannot hold the caller. False when the
    // table cannot be read.
    static bool isOnRemoteFileSystem(const QString& path);
    // The mount point of the network file system that holds `path` or, off the main thread, that a link
    // on its way leads into, by the running system's mount table; nothing for a path on local file
    // systems, a path that is not absolute, or a table that cannot be read. On the main thread the path
    // is judged by its text alone (remoteMountPointContaining): nothing is looked at there, on any volume,
    // since a local volume's server may stop answering too. Elsewhere its links are followed
    // (remoteMountPointReached), looked at only while a network file system is mounted at all. The table
    // is read again only after the kernel reported a mount or an unmount, so this is cheap enough for
    // every piece of work the program starts on a path. Thread-safe.
    static std::optional<QString> remoteMountPointOf(const QString& path);
    // The mount point of the FUSE file system (served by a process, which may stop answering however local
    // its type) that holds `path`, by the path's text and the running system's mount table alone: nothing
    // is looked at, on any thread. Nothing for a path elsewhere, a path that is not absolute, or a table
    // that cannot be read. Cheap, like remoteMountPointOf. Thread-safe.
    static std::optional<QString> userSpaceMountPointOf(const QString& path);
    // The mount points of the network file systems mounted right inside `folder` (absolute), by the
    // running system's mount table alone; none when the table cannot be read. Cheap, like
    // remoteMountPointOf. Thread-safe.
    static QStringList remoteMountPointsIn(const QString& folder);
    // The mount points of every network file system mounted now, by the running system's mount table
    // alone; none when the table cannot be read. Cheap, like remoteMountPointOf. Thread-safe.
    static QStringList remoteMountPoints();
    static std::optional<QUrl> remountURL(QStringView fsType, QStringView source);

    const std::vector<MountEntry>& entries() const { return m_entries; }
    int skippedLineCount() const { return m_skipped; }

    // The mount that holds `path` (an absolute path, standardized here): the longest mount point that
    // covers it; of mounts stacked on one mount point, the last one, which hides the others.
    const MountEntry* entryContaining(const QString& path) const;
    // The mount point of the network file system of this table that holds `path` (absolute), if any.
    std::optional<QString> remoteMountPointContaining(const QString& path) const;
    // Like remoteMountPointContaining, but also for a path that reaches a network file system of this
    // table through links: its components are walked from the root, and each local link on the way is
    // read and followed (at most 40, as the kernel does). Nothing on a network file system is touched: a
    // component is checked against the table before it is looked at, and the walk ends at the first one
    // that lies on such a mount. A component that cannot be looked at (missing, unreadable) ends the walk
    // with nothing. Without any network file system in the table, nothing is looked at.
    std::optional<QString> remoteMountPointReached(const QString& path) const;
    // Every mount of the file system with this UUID, in table order.
    std::vector<const MountEntry*> entriesWithUuid(const QString& uuid) const;

private:
    std::vector<MountEntry> m_entries;
    int m_skipped = 0;
};

} // namespace sorvandel
