/*
 * Reads the kernel's mount table and answers which mount holds a path, whether that mount may stop
 * answering, and under which URL a share can be mounted again. parse() turns each text line into
 * an entry and attaches a disk UUID; the questions then compare paths with the entries as text.
 * The static questions share one LiveMountTable, which polls the kernel under a mutex and parses
 * again after a change. They hold the table by shared pointer, so it outlives a replacement made
 * by another thread meanwhile. Apart from that, readDiskUuids() and remoteMountPointReached() do
 * look at the file system, with calls that could block on a dead mount.
 */
#include "MountTable.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// The kernel writes space, tab, newline and backslash in paths as "\ooo".
QByteArray unescapeOctal(QByteArrayView field) {
    // Checks the bound first, so an escape cut off at the end of the field is copied as it stands.
    const auto isOctal = [&](qsizetype k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            // "\040" gives 0 << 6 | 4 << 3 | 0 = 32, a space.
            out.append(
                char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            // Skips the three digits; the loop's own step then passes the backslash.
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return out;
}

QString decodeField(QByteArrayView field) {
    return PathCodec::decode(unescapeOctal(field));
}

std::optional<int> parseInt(QByteArrayView text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<MountEntry> parseLine(QByteArrayView line) {
    // Splitting comes before decoding: a space inside a path is still "\040" here, so the path
    // stays one field.
    QList<QByteArray> fields = line.toByteArray().split(' ');
    fields.removeAll(QByteArray());
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
    // Six fixed fields, the "-" and three after it make ten. The search starts at index 6, so a
    // "-" among the fixed fields is not taken for the separator. Optional fields move it: ten
    // fields with the separator at 8 have no source (8 + 2 = 10) and are refused.
    if (fields.size() < 10 || separator < 0 || separator + 2 >= fields.size())
        return std::nullopt;
    const auto id = parseInt(fields[0]);
    const auto parent = parseInt(fields[1]);
    const qsizetype colon = fields[2].indexOf(':');
    // A colon at 0 would leave the major number empty, so it is refused like a missing one.
    if (!id || !parent || colon <= 0)
        return std::nullopt;
    const auto major = parseInt(fields[2].first(colon));
    const auto minor = parseInt(fields[2].sliced(colon + 1));
    // A root without a leading slash, such as the "net:[…]" of a bind-mounted network namespace,
    // makes parse() count the line as skipped.
    if (!major || !minor || *major < 0 || *minor < 0 || !fields[3].startsWith('/') ||
        !fields[4].startsWith('/'))
        return std::nullopt;
    MountEntry entry;
    entry.mountId = *id;
    entry.parentId = *parent;
    entry.major = quint32(*major);
    entry.minor = quint32(*minor);
    entry.root = decodeField(fields[3]);
    entry.mountPoint = decodeField(fields[4]);
    entry.options = decodeField(fields[5]);
    entry.fsType = decodeField(fields[separator + 1]);
    entry.source = decodeField(fields[separator + 2]);
    // Ten fields with the separator at 7 end with the source at 9; the super options then stay
    // empty.
    if (separator + 3 < fields.size())
        entry.superOptions = decodeField(fields[separator + 3]);
    return entry;
}

// Both arguments must already be standardized, since this is a plain text comparison.
bool covers(const QString& mountPoint, const QString& path) {
    if (mountPoint == u"/"_s)
        return true;
    // The character after the prefix must be a slash: "/mnt/a" covers "/mnt/a/x" but not
    // "/mnt/ab". Reading it stays in range, because a path of equal length that starts with the
    // mount point has already matched as equal.
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == u'/');
}

// "//host/share/rest" of cifs.
std::optional<QUrl> smbURL(QStringView source) {
    if (!source.startsWith(u"//"))
        return std::nullopt;
    const QStringView rest = source.sliced(2);
    const qsizetype slash = rest.indexOf(u'/');
    QString host = (slash < 0 ? rest : rest.first(slash)).toString();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(u"smb"_s);
    url.setHost(host);
    // The slash stays in the path, as a URL with a host needs: "//nas/docs/a" gives host "nas" and
    // path "/docs/a".
    if (slash >= 0)
        url.setPath(rest.sliced(slash).toString());
    return url.isValid() && !url.host().isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
}

// "host:/path" or "[v6addr]:/path" of nfs, and the same after "user@" of sshfs, as `scheme` URL. nfs
// needs an absolute path; sshfs also mounts the account's home folder ("host:") or a folder in it
// ("host:docs"), written as the path "~/docs" as sftp addresses do.
std::optional<QUrl> hostPathURL(const QString& scheme, QStringView source) {
    QString user;
    if (scheme == u"sftp"_s) {
        if (source.contains(u"://"))
            return std::nullopt; // a URL of its own, e.g. "sftp://host/path"
        const qsizetype at = source.indexOf(u'@');
        const qsizetype colon = source.indexOf(u':');
        // An "@" belongs to the user only before the first colon. In "host:/a@b" the colon is at 4
        // and the "@" at 7, so it is part of the path.
        if (at >= 0 && (colon < 0 || at < colon)) {
            user = source.first(at).toString();
            source = source.sliced(at + 1);
            if (user.isEmpty())
                return std::nullopt;
        }
    }
    QString host;
    QStringView rest;
    if (source.startsWith(u'[')) {
        // Looks for "]:" because the address has colons of its own. In "[::1]:/srv" it is found at
        // 4, which gives host "::1" and rest "/srv".
        const qsizetype close = source.indexOf(u"]:");
        if (close < 0)
            return std::nullopt;
        host = source.sliced(1, close - 1).toString();
        rest = source.sliced(close + 2);
    } else {
        const qsizetype colon = source.indexOf(u':');
        if (colon <= 0)
            return std::nullopt;
        host = source.first(colon).toString();
        rest = source.sliced(colon + 1);
    }
    // A slash before the colon means the source is a path that happens to hold a colon, such as
    // "/srv/a:b", and not a host.
    if (host.isEmpty() || host.contains(u'/'))
        return std::nullopt;
    QString path = rest.toString();
    // An empty path also comes here, so "host:" is refused for nfs and keeps its empty path for
    // sftp.
    if (!path.startsWith(u'/')) {
        if (scheme != u"sftp"_s)
            return std::nullopt;
        if (!path.isEmpty())
            path = u"/~/"_s + path;
    }
    QUrl url;
    url.setScheme(scheme);
    url.setUserName(user);
    url.setHost(host);
    url.setPath(path);
    return url.isValid() && !url.host().isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
}

// The device number is tried first, as it does not depend on how the source is spelled. The second
// map has canonical paths as keys, so a source that is itself a link, as under /dev/mapper, finds
// nothing there.
std::optional<QString> uuidFor(const MountEntry& entry, const DiskUuids& uuids) {
    if (const auto it = uuids.byDevice.find({entry.major, entry.minor}); it != uuids.byDevice.end())
        return it->second;
    // btrfs and some others report an anonymous device number; match the source device instead.
    if (const auto it = uuids.byDevicePath.find(entry.source); it != uuids.byDevicePath.end())
        return it->second;
    return std::nullopt;
}

} // namespace

bool MountEntry::isRemote() const {
    return MountTable::isRemoteFileSystemType(fsType) && !source.startsWith(u"/dev/"_s);
}

std::optional<QUrl> MountEntry::remountURL() const {
    return MountTable::remountURL(fsType, source);
}

bool MountTable::isRemoteFileSystemType(QStringView fsType) {
    // The file systems known to live on this machine: disks, memory and the kernel's own. Any other type,
    // a network file system or a FUSE server of any kind, may stop answering, so it counts as remote and
    // is never looked at where a hang would hold the caller.
    static const QSet<QString> local{
        u"ext2"_s,     u"ext3"_s,    u"ext4"_s,       u"xfs"_s,        u"btrfs"_s,    u"bcachefs"_s,
        u"f2fs"_s,     u"jfs"_s,     u"reiserfs"_s,   u"nilfs2"_s,     u"hfs"_s,      u"hfsplus"_s,
        u"zfs"_s,      u"vfat"_s,    u"msdos"_s,      u"exfat"_s,      u"ntfs"_s,     u"ntfs3"_s,
        u"fuseblk"_s,  u"iso9660"_s, u"udf"_s,        u"squashfs"_s,   u"erofs"_s,    u"overlay"_s,
        u"tmpfs"_s,    u"ramfs"_s,   u"proc"_s,       u"sysfs"_s,      u"devtmpfs"_s, u"devpts"_s,
        u"cgroup"_s,   u"cgroup2"_s, u"securityfs"_s, u"pstore"_s,     u"bpf"_s,      u"debugfs"_s,
        u"tracefs"_s,  u"mqueue"_s,  u"hugetlbfs"_s,  u"configfs"_s,   u"fusectl"_s,  u"binfmt_misc"_s,
        u"efivarfs"_s, u"nsfs"_s,    u"selinuxfs"_s,  u"rpc_pipefs"_s, u"nfsd"_s};
    // The match is exact and case-sensitive, and an empty type counts as remote. Adding a type to
    // the set lets callers touch such mounts where they must not hang.
    return !local.contains(fsType.toString());
}

std::optional<QUrl> MountTable::remountURL(QStringView fsType, QStringView source) {
    if (fsType == u"cifs" || fsType == u"smb3" || fsType == u"smbfs")
        return smbURL(source);
    if (fsType == u"nfs" || fsType == u"nfs4")
        return hostPathURL(u"nfs"_s, source);
    if (fsType == u"fuse.sshfs" || fsType == u"sshfs")
        return hostPathURL(u"sftp"_s, source);
    return std::nullopt;
}

MountTable MountTable::parse(QByteArrayView mountinfo, const DiskUuids& uuids) {
    MountTable table;
    for (const QByteArray& line : mountinfo.toByteArray().split('\n')) {
        // The text ends in a newline, which yields an empty last piece; it must not count as a
        // skipped line.
        if (line.trimmed().isEmpty())
            continue;
        auto entry = parseLine(line);
        if (!entry) {
            ++table.m_skipped;
            continue;
        }
        // Needs the parsed device number and source, so it comes after parseLine(). Without
        // `uuids` both lookups miss and the entry has no UUID.
        entry->uuid = uuidFor(*entry, uuids);
        table.m_entries.push_back(std::move(*entry));
    }
    return table;
}

DiskUuids MountTable::readDiskUuids(const QString& folder) {
    DiskUuids uuids;
    const QDir dir(folder);
    // The links lead to block devices, which QDir lists only when System is among the filters.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString link = PathCodec::join(folder, name);
        struct stat st {};
        // stat() follows the link, so st_rdev is the number of the disk behind it. A dangling link
        // fails here and is left out.
        if (::stat(PathCodec::encode(link).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
            continue;
        uuids.byDevice[{::major(st.st_rdev), ::minor(st.st_rdev)}] = name;
        // Resolves a link such as "../../sda1" to "/dev/sda1", the form in which mountinfo names
        // the source. The result is empty when the device vanished after the stat() above.
        const QString target = QFileInfo(link).canonicalFilePath();
        if (!target.isEmpty())
            uuids.byDevicePath[target] = name;
    }
    return uuids;
}

namespace {

// The text of /proc/self/mountinfo: the kernel's table, read without touching any mount.
Result<QByteArray> readMountInfo() {
    const QString path = u"/proc/self/mountinfo"_s;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    // Files in /proc report no useful size, so the text is gathered in pieces until read() returns
    // 0.
    QByteArray text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close() may overwrite errno, so the read error is saved first.
            const int error = errno;
            ::close(fd);
            return fail(AppError::fromErrno(error, FileAccess::Reading, path));
        }
        if (n == 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    return text;
}

} // namespace

namespace {

// The running system's table, read again only when the kernel reported a change: an open
// /proc/self/mountinfo polls with POLLPRI once after each mount or unmount since the last poll. The
// table with disk UUIDs is made from the same text on first demand after each change.
class LiveMountTable {
public:
    std::shared_ptr<const MountTable> current() {
        const std::lock_guard lock(m_mutex);
        return currentLocked();
    }

    std::shared_ptr<const MountTable> currentWithUuids() {
        const std::lock_guard lock(m_mutex);
        // This must run before m_withUuids is tested, because it clears that table when the mounts
        // have changed.
        if (!currentLocked())
            return nullptr;
        // Built at most once per change, so the UUID folder is not read for callers of current().
        // A test's table is handed out as it is, without a look at the real disks.
        if (!m_withUuids)
            m_withUuids = m_fixture ? m_table
                                    : std::make_shared<const MountTable>(
                                          MountTable::parse(m_text, MountTable::readDiskUuids()));
        return m_withUuids;
    }

    void replaceForTesting(std::optional<QByteArray> mountinfo) {
        const std::lock_guard lock(m_mutex);
        m_fixture = std::move(mountinfo);
        // Going back to the kernel's table leaves m_table empty, which makes the next question
        // read it even if the poll reports no change.
        m_table = m_fixture ? std::make_shared<const MountTable>(MountTable::parse(*m_fixture)) : nullptr;
        m_withUuids = nullptr;
    }

private:
    // The caller must hold m_mutex. Returns null when the table cannot be read.
    std::shared_ptr<const MountTable> currentLocked() {
        if (m_fixture)
            return m_table;
        // Stays open between calls, as the kernel remembers for each open file which changes it
        // has reported. readMountInfo() opens a descriptor of its own, so its reading does not
        // disturb this one.
        if (!m_watch.isValid())
            m_watch = UniqueFd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        // Without a valid watch no change could be noticed, so the table is then read on every
        // call.
        bool changed = !m_table || !m_watch.isValid();
        if (m_watch.isValid()) {
            // The timeout of 0 makes this a mere query: it does not wait, though the mutex is
            // held.
            pollfd watched{m_watch.get(), POLLPRI, 0};
            if (::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLPRI | POLLERR)) != 0)
                changed = true;
        }
        if (changed) {
            // Read after the poll: a change that comes meanwhile is in the text or reported next time.
            const Result<QByteArray> text = readMountInfo();
            // A failed read drops the old table instead of serving stale mounts; with m_table
            // empty, the next call tries again.
            m_text = text ? *text : QByteArray();
            m_table = text ? std::make_shared<const MountTable>(MountTable::parse(*text)) : nullptr;
            m_withUuids = nullptr;
        }
        return m_table;
    }

    // Guards all the fields below.
    std::mutex m_mutex;
    // Polled for changes but not read.
    UniqueFd m_watch;
    // Kept so that the table with UUIDs lists the same mounts as m_table.
    QByteArray m_text;
    std::shared_ptr<const MountTable> m_table; // nothing while the table cannot be read
    // Empty after a change until currentWithUuids() is called.
    std::shared_ptr<const MountTable> m_withUuids;
    std::optional<QByteArray> m_fixture; // a test's table, in place of the kernel's
};

LiveMountTable& liveMountTable() {
    static auto* table = new LiveMountTable; // used by pool threads until the process ends
    return *table;
}

} // namespace

Result<MountTable> MountTable::current() {
    if (const std::shared_ptr<const MountTable> table = liveMountTable().currentWithUuids())
        return *table;
    // The live table reports failure as null without a reason, so the text is read once more to
    // obtain the error. If this second attempt succeeds, its table is returned without being
    // cached.
    const Result<QByteArray> text = readMountInfo();
    if (!text)
        return fail(text.error());
    return parse(*text, readDiskUuids());
}

void MountTable::replaceSystemTableForTesting(std::optional<QByteArray> mountinfo) {
    liveMountTable().replaceForTesting(std::move(mountinfo));
}

bool MountTable::isOnRemoteFileSystem(const QString& path) {
    // Off the main thread this is also true for a path whose links lead onto a remote mount, since
    // the links are followed there.
    return remoteMountPointOf(path).has_value();
}

namespace {

// The running system's table, for a question about `path`; none for a path that is not absolute or a
// table that cannot be read.
std::shared_ptr<const MountTable> liveTableFor(const QString& path) {
    return path.startsWith(u'/') ? liveMountTable().current() : nullptr;
}

} // namespace

std::optional<QString> MountTable::remoteMountPointOf(const QString& path) {
    const std::shared_ptr<const MountTable> table = liveTableFor(path);
    if (!table)
        return std::nullopt;
    // Following a link looks at every component on the way, on whatever volume it lies.
    return isMainThread() ? table->remoteMountPointContaining(path) : table->remoteMountPointReached(path);
}

bool MountTable::isUserSpaceFileSystemType(QStringView fsType) {
    // The dot matters: "fusectl", the kernel's control file system, must not match.
    return fsType == u"fuse" || fsType == u"fuseblk" || fsType.startsWith(u"fuse.");
}

std::optional<QString> MountTable::userSpaceMountPointOf(const QString& path) {
    const std::shared_ptr<const MountTable> table = liveTableFor(path);
    if (!table)
        return std::nullopt;
    // The entry points into `table`, which must stay alive until the mount point has been copied
    // out.
    const MountEntry* entry = table->entryContaining(path);
    if (!entry || !isUserSpaceFileSystemType(entry->fsType))
        return std::nullopt;
    return entry->mountPoint;
}

QStringList MountTable::remoteMountPointsIn(const QString& folder) {
    QStringList found;
    const std::shared_ptr<const MountTable> table = liveMountTable().current();
    if (!table || !folder.startsWith(u'/'))
        return found;
    const QString standardized = PathCodec::standardize(folder);
    for (const MountEntry& entry : table->entries()) {
        // The folder's own mount is excluded by name, so the root is not listed as lying inside
        // itself whatever parent() gives for it. Mounts stacked on one point are listed once.
        if (entry.isRemote() && entry.mountPoint != standardized &&
            PathCodec::parent(entry.mountPoint) == standardized && !found.contains(entry.mountPoint))
            found.append(entry.mountPoint);
    }
    return found;
}

QStringList MountTable::remoteMountPoints() {
    QStringList found;
    const std::shared_ptr<const MountTable> table = liveMountTable().current();
    if (!table)
        return found;
    for (const MountEntry& entry : table->entries()) {
        if (entry.isRemote() && !found.contains(entry.mountPoint))
            found.append(entry.mountPoint);
    }
    return found;
}

std::optional<QString> MountTable::remoteMountPointReached(const QString& path) const {
    if (!path.startsWith(u'/'))
        return std::nullopt;
    // The textual answer comes first: a path plainly on a remote mount is settled without a system
    // call.
    if (std::optional<QString> direct = remoteMountPointContaining(path))
        return direct;
    // With no remote mount in the table, no link can lead to one, so the walk is spared.
    if (std::ranges::none_of(m_entries, &MountEntry::isRemote))
        return std::nullopt;
    constexpr int linkLimit = 40;
    int links = 0;
    // The components still to walk, the next one last.
    QStringList pending = path.split(u'/', Qt::SkipEmptyParts);
    // Reversed so that the next component is taken cheaply from the end: "/a/b" becomes [b, a].
    std::ranges::reverse(pending);
    QString reached = u"/"_s; // no link in it
    while (!pending.isEmpty()) {
        const QString component = pending.takeLast();
        if (component == u"."_s)
            continue;
        if (component == u".."_s) {
            // Going up by text is right here because `reached` holds no link, so its textual
            // parent is its real one.
            reached = PathCodec::parent(reached);
            continue;
        }
        const QString next = PathCodec::join(reached, component);
        // Must come before lstat(): looking at the mount point itself could already hang on a dead
        // server.
        if (std::optional<QString> mountPoint = remoteMountPointContaining(next))
            return mountPoint;
        const QByteArray bytes = PathCodec::encode(next);
        struct stat status {};
        if (::lstat(bytes.constData(), &status) != 0)
            return std::nullopt;
        if (!S_ISLNK(status.st_mode)) {
            reached = next;
            continue;
        }
        // The 40th link is still followed and the 41st ends the walk, so a link that points to
        // itself cannot loop for ever.
        if (++links > linkLimit)
            return std::nullopt;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(bytes.constData(), target.data(), size_t(target.size()));
        // readlink() cuts a long target silently, so a length that fills the whole buffer may be
        // incomplete and is refused.
        if (length <= 0 || length >= target.size())
            return std::nullopt;
        target.truncate(length);
        // An absolute target starts again from the root. A relative one goes on from `reached`,
        // which is still the folder holding the link.
        if (target.startsWith('/'))
            reached = u"/"_s;
        QStringList followed = PathCodec::decode(target).split(u'/', Qt::SkipEmptyParts);
        std::ranges::reverse(followed);
        // The target is walked before the rest of the path. For "/data/x" with data leading to
        // "/net/share", pending goes from [x] to [x, share, net], and net comes next.
        pending.append(followed);
    }
    return std::nullopt;
}

std::optional<QString> MountTable::remoteMountPointContaining(const QString& path) const {
    const MountEntry* entry = entryContaining(path);
    if (!entry || !entry->isRemote())
        return std::nullopt;
    return entry->mountPoint;
}

// The pointer is into this table's entries and is valid only as long as the table is.
const MountEntry* MountTable::entryContaining(const QString& path) const {
    const QString standardized = PathCodec::standardize(path);
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : m_entries) {
        if (!covers(entry.mountPoint, standardized))
            continue;
        // Two mount points of equal length that both cover the path are the same one, so ">="
        // picks the later, topmost mount. For "/mnt/nas/x", "/mnt/nas" (8) wins over "/mnt" (4)
        // and "/" (1).
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = &entry;
    }
    return best;
}

std::vector<const MountEntry*> MountTable::entriesWithUuid(const QString& uuid) const {
    std::vector<const MountEntry*> found;
    for (const MountEntry& entry : m_entries) {
        // Letter case is ignored, and entries without a UUID never match, not even an empty
        // `uuid`. Bind mounts and btrfs subvolumes can give several hits.
        if (entry.uuid && entry.uuid->compare(uuid, Qt::CaseInsensitive) == 0)
            found.push_back(&entry);
    }
    return found;
}

} // namespace sorvandel
