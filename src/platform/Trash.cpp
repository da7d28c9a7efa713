#include "Trash.h"
#include "platform/TrashLocations.h"

#include <QDateTime>
#include <QUuid>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"

namespace sorvandel::Trash {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMissingTrashCode = 3328;
constexpr int kInsideTrashCode = 3329;

std::optional<struct stat> statOf(const QString& path, bool follow) {
    struct stat st {};
    const QByteArray bytes = PathCodec::encode(path);
    if ((follow ? ::stat(bytes.constData(), &st) : ::lstat(bytes.constData(), &st)) != 0)
        return std::nullopt;
    return st;
}

// A trash folder we may use: a real folder (not a link) owned by us, made owner-only when missing. On
// false, errno says why (ENOTDIR: something else is in the way; EACCES: another user's folder).
bool ensurePrivateFolder(const QString& path) {
    if (::mkdir(PathCodec::encode(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const std::optional<struct stat> st = statOf(path, false);
    if (!st)
        return false;
    errno = !S_ISDIR(st->st_mode) ? ENOTDIR : st->st_uid != ::geteuid() ? EACCES : 0;
    return errno == 0;
}

bool ensureTrashFolder(const QString& trash) {
    return ensurePrivateFolder(trash) && ensurePrivateFolder(trash + u"/files"_s) &&
           ensurePrivateFolder(trash + u"/info"_s);
}

// The top of the mounted file system holding `path`: its highest ancestor on the same device.
QString topDirectory(const QString& path, dev_t device) {
    QString folder = PathCodec::parent(path);
    while (folder != u"/"_s) {
        const QString up = PathCodec::parent(folder);
        const std::optional<struct stat> st = statOf(up, true);
        if (!st || st->st_dev != device)
            break;
        folder = up;
    }
    return folder;
}

// The trash for an item on a volume other than the home trash's, with the path its record stores.
std::optional<std::pair<QString, QString>> volumeTrash(const QString& path, dev_t device) {
    const QString top = topDirectory(path, device);
    const QString uid = QString::number(::geteuid());
    const QString relative = top == u"/"_s ? path.mid(1) : path.mid(top.size() + 1);
    const QString shared = PathCodec::join(top, u".Trash"_s);
    if (const std::optional<struct stat> st = statOf(shared, false);
        st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX)) {
        const QString own = PathCodec::join(shared, uid);
        if (ensureTrashFolder(own) && statOf(own, false)->st_dev == device)
            return std::pair(own, relative);
    }
    const QString own = PathCodec::join(top, u".Trash-"_s + uid);
    if (ensureTrashFolder(own) && statOf(own, false)->st_dev == device)
        return std::pair(own, relative);
    return std::nullopt;
}

QByteArray trashInfo(const QString& recordedPath, const Clock& clock) {
    return "[Trash Info]\nPath=" + PathCodec::percentEncodePath(PathCodec::encode(recordedPath)) +
           "\nDeletionDate=" + clock.now().toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s).toLatin1() + "\n";
}

// Creates the record exclusively and flushes it; leaves nothing behind on failure.
Result<void> createRecord(const QString& infoPath, const QByteArray& info) {
    UniqueFd fd(::open(PathCodec::encode(infoPath).constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Writing, infoPath));
    if (::write(fd.get(), info.constData(), size_t(info.size())) != info.size() || ::fsync(fd.get()) != 0) {
        const AppError error = AppError::fromErrno(errno ? errno : EIO, FileAccess::Writing, infoPath);
        fd.reset();
        FileSystemCalls::unlinkEntry(AT_FDCWD, PathCodec::encode(infoPath).constData());
        return fail(error);
    }
    return {};
}

const QString trashRecordSuffix = u".trashinfo"_s;
const QString pendingMarkerPrefix = u".sorvandel-pending-"_s;
constexpr qint64 kPendingMarkerMaximumSize = 4096;

// This machine's identifier: process ids mean nothing on another host sharing the trash.
QByteArray machineIdentifier() {
    static const QByteArray identifier = [] {
        const Result<QByteArray> read = FileSystemCalls::readSmallFile(u"/etc/machine-id"_s, 128);
        return read ? read->trimmed() : QByteArray();
    }();
    return identifier;
}

// While an item goes into a trash, a hidden marker in its info/ folder names the record about to be
// written (written before the record itself, and again before each further name is tried) and the
// process writing it; it goes once the item is in files/ or the record is removed again. A record left
// by a process killed between writing it and moving the item would stand in every trash listing for an
// item that is not there; recoverInterruptedTrashing() finds it by its marker. Other trash tools look
// only at the names ending in ".trashinfo".
class PendingRecordMarker {
public:
    explicit PendingRecordMarker(const QString& trash)
        : m_path(PathCodec::encode(trash + u"/info/"_s + pendingMarkerPrefix + QString::number(::getpid()) +
                                   u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()))
        , m_fd(::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)) {}
    ~PendingRecordMarker() {
        if (m_fd.isValid())
            FileSystemCalls::unlinkEntry(AT_FDCWD, m_path.constData());
    }
    PendingRecordMarker(const PendingRecordMarker&) = delete;
    PendingRecordMarker& operator=(const PendingRecordMarker&) = delete;

    // Names the record about to be written; fails when the marker could not be made or written.
    Result<void> name(const QString& recordName) {
        const QByteArray contents = PathCodec::encode(recordName) + '\n' + machineIdentifier() + '\n';
        if (!m_fd.isValid() || ::ftruncate(m_fd.get(), 0) != 0 ||
            ::pwrite(m_fd.get(), contents.constData(), size_t(contents.size()), 0) != contents.size())
            return fail(
                AppError::fromErrno(errno ? errno : EIO, FileAccess::Writing, PathCodec::decode(m_path)));
        return {};
    }

private:
    QByteArray m_path;
    UniqueFd m_fd;
};

// Writes and flushes info/<name>.trashinfo under the first free name; returns the name. The name in the
// trash only has to be unique (the record holds the original path), so a long one is shortened until
// the record's name, ".trashinfo" included, is a legal name too.
Result<QString> writeInfo(const QString& trash, const QString& itemName, const QByteArray& info,
                          PendingRecordMarker& marker) {
    for (int n = 1; n < 10000; ++n) {
        const QString name =
            PathCodec::boundedName(
                {}, itemName, n == 1 ? trashRecordSuffix : u"."_s + QString::number(n) + trashRecordSuffix)
                .chopped(trashRecordSuffix.size());
        const QString infoPath = trash + u"/info/"_s + name + trashRecordSuffix;
        if (const Result<void> named = marker.name(name + trashRecordSuffix); !named)
            return fail(named.error());
        if (const Result<void> created = createRecord(infoPath, info); !created) {
            if (created.error().posixCode == EEXIST)
                continue;
            return fail(created.error());
        }
        if (statOf(trash + u"/files/"_s + name, false)) {
            FileSystemCalls::unlinkEntry(AT_FDCWD, PathCodec::encode(infoPath).constData());
            continue;
        }
        return name;
    }
    return fail(AppError::fromErrno(EEXIST, FileAccess::Writing, trash));
}

// The trash folder (the one holding files/ and info/) of an item lying directly in its files/ folder.
std::optional<QString> trashOfItem(const QString& trashedItem) {
    const QString files = PathCodec::parent(PathCodec::standardize(trashedItem));
    if (PathCodec::fileName(files) != u"files"_s)
        return std::nullopt;
    const QString trash = PathCodec::parent(files);
    const std::optional<struct stat> info = statOf(trash + u"/info"_s, false);
    if (!info || !S_ISDIR(info->st_mode))
        return std::nullopt;
    return trash;
}

// What a record in `trash` says about `originalPath`: the path below the volume's top folder in a
// volume trash ($topdir/.Trash-$uid or $topdir/.Trash/$uid), else the full path.
QString recordedPathIn(const QString& trash, const QString& originalPath) {
    const QString parent = PathCodec::parent(trash);
    QString top;
    if (PathCodec::fileName(trash).startsWith(u".Trash-"_s))
        top = parent;
    else if (PathCodec::fileName(parent) == u".Trash"_s)
        top = PathCodec::parent(parent);
    if (trash == homeTrashPath() || top.isEmpty())
        return originalPath;
    if (top == u"/"_s)
        return originalPath.mid(1);
    if (originalPath.startsWith(top + u'/'))
        return originalPath.mid(top.size() + 1);
    return originalPath;
}

} // namespace

QString homeTrashPath() {
    QString dataHome = PathCodec::decode(qgetenv("XDG_DATA_HOME"));
    if (!dataHome.startsWith(u'/'))
        dataHome = PathCodec::decode(qgetenv("HOME")) + u"/.local/share"_s;
    return PathCodec::standardize(dataHome + u"/Trash"_s);
}

bool isInTrash(const QString& path) {
    return Locations().contains(path);
}

Locations::Locations()
    : m_homeFiles(homeTrashFilesPath())
    , m_homeFilesFolder(m_homeFiles + u'/') {
    const QString uid = QString::number(::geteuid());
    m_markers[0] = u"/.Trash-"_s + uid + u"/files"_s;
    m_markers[1] = u"/.Trash/"_s + uid + u"/files"_s;
}

bool Locations::contains(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = QStringView(path).sliced(slash + 1);
    if (slash <= 0 || name == u"files")
        return containsPath(path);
    // Within a folder that is in a trash everything is; elsewhere a name without '/' other than "files"
    // neither is nor completes a trash's files folder.
    const QStringView folder = QStringView(path).first(slash);
    if (!m_lastFolder || *m_lastFolder != folder) {
        m_lastFolder = folder.toString();
        m_lastFolderInTrash = containsPath(folder);
    }
    return m_lastFolderInTrash;
}

bool Locations::containsPath(QStringView path) const {
    if (path == m_homeFiles || path.startsWith(m_homeFilesFolder))
        return true;
    for (const QString& marker : m_markers) {
        // The files folder the marker ends, or something inside it.
        const qsizetype at = path.indexOf(marker);
        const qsizetype end = at + marker.size();
        if (at >= 0 && (end == path.size() || path.at(end) == u'/'))
            return true;
    }
    return false;
}

QString homeTrashFilesPath() {
    return homeTrashPath() + u"/files"_s;
}

AppError missingTrashError(const QString& path) {
    return AppError::service(u"Trash"_s, kMissingTrashCode,
                             u"この項目のボリュームではゴミ箱を使用できません。"_s, path);
}

QString infoPathOf(const QString& trashedItem) {
    const std::optional<QString> trash = trashOfItem(trashedItem);
    if (!trash)
        return {};
    return *trash + u"/info/"_s + PathCodec::fileName(PathCodec::standardize(trashedItem)) + u".trashinfo"_s;
}

Result<void> writeInfoOf(const QString& trashedItem, const QString& originalPath, const Clock& clock) {
    const std::optional<QString> trash = trashOfItem(trashedItem);
    if (!trash)
        return fail(AppError::fromErrno(EINVAL, FileAccess::Writing, trashedItem));
    return createRecord(infoPathOf(trashedItem),
                        trashInfo(recordedPathIn(*trash, PathCodec::standardize(originalPath)), clock));
}

Result<void> removeInfoOf(const QString& trashedItem) {
    const QString infoPath = infoPathOf(trashedItem);
    if (infoPath.isEmpty() ||
        FileSystemCalls::unlinkEntry(AT_FDCWD, PathCodec::encode(infoPath).constData()) == 0 ||
        errno == ENOENT)
        return {};
    return fail(AppError::fromErrno(errno, FileAccess::Writing, infoPath));
}

Result<std::optional<QByteArray>> takeInfoOf(const QString& trashedItem) {
    const QString infoPath = infoPathOf(trashedItem);
    if (infoPath.isEmpty())
        return std::optional<QByteArray>();
    const QByteArray native = PathCodec::encode(infoPath);
    Result<QByteArray> record = FileSystemCalls::readSmallFile(infoPath, maximumInfoSize);
    if (!record) {
        if (record.error().posixCode == ENOENT)
            return std::optional<QByteArray>();
        if (record.error().posixCode != EFBIG)
            return fail(record.error());
    }
    if (FileSystemCalls::unlinkEntry(AT_FDCWD, native.constData()) != 0 && errno != ENOENT)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, infoPath));
    return record ? std::optional<QByteArray>(std::move(*record)) : std::nullopt;
}

Result<void> putBackInfoOf(const QString& trashedItem, const QByteArray& record) {
    if (!trashOfItem(trashedItem))
        return fail(AppError::fromErrno(EINVAL, FileAccess::Writing, trashedItem));
    return createRecord(infoPathOf(trashedItem), record);
}

bool isMissingTrashError(const AppError& error) {
    return error.domain == ErrorDomain::Service && error.serviceName == u"Trash"_s &&
           error.code == kMissingTrashCode;
}

Result<void> ensureHomeTrash() {
    const QString home = homeTrashPath();
    // The folders above the trash are the user's data folder, made owner-only as the desktop does.
    if (Result<void> made = FileSystemCalls::makePath(PathCodec::parent(home), 0700); !made)
        return made;
    if (!ensureTrashFolder(home))
        return fail(AppError::fromErrno(errno, FileAccess::Writing, home));
    return {};
}

Result<QString> trashItem(const QString& path, const Clock& clock) {
    const QString item = PathCodec::standardize(path);
    const std::optional<struct stat> st = statOf(item, false);
    if (!st)
        return fail(AppError::fromErrno(errno, FileAccess::Writing, item));
    // Nothing leaves a read-only volume: say so, rather than the cross-volume rename into the home trash
    // (a read-only bind mount shares the home's device) or the missing volume trash that would follow.
    if (FileSystemCalls::isOnReadOnlyVolume(PathCodec::parent(item)))
        return fail(AppError::fromErrno(EROFS, FileAccess::Writing, item));
    const QString home = homeTrashPath();
    // Without the folders above it the home trash cannot be made; the volume's own trash is tried then.
    (void)FileSystemCalls::makePath(PathCodec::parent(home), 0700);
    QString trash;
    QString recordedPath;
    if (const std::optional<struct stat> homeFolder = statOf(PathCodec::parent(home), true);
        homeFolder && homeFolder->st_dev == st->st_dev && ensureTrashFolder(home)) {
        trash = home;
        recordedPath = item;
    } else if (const auto volume = volumeTrash(item, st->st_dev)) {
        std::tie(trash, recordedPath) = *volume;
    } else {
        return fail(missingTrashError(item));
    }
    if (item == trash || item.startsWith(trash + u'/'))
        return fail(AppError::service(u"Trash"_s, kInsideTrashCode,
                                      u"ゴミ箱の中の項目はゴミ箱に入れられません。"_s, item));
    PendingRecordMarker marker(trash);
    const Result<QString> name =
        writeInfo(trash, PathCodec::fileName(item), trashInfo(recordedPath, clock), marker);
    if (!name)
        return fail(name.error());
    const QString target = trash + u"/files/"_s + *name;
    if (const Result<void> moved = FileSystemCalls::renameNoReplace(item, target); !moved) {
        FileSystemCalls::unlinkEntry(
            AT_FDCWD, PathCodec::encode(trash + u"/info/"_s + *name + u".trashinfo"_s).constData());
        return fail(moved.error());
    }
    return target;
}

void recoverInterruptedTrashing(const QString& trash) {
    const QString info = trash + u"/info"_s;
    const Result<std::vector<QByteArray>> names = DirectoryEntries::names(info);
    if (!names)
        return;
    for (const QByteArray& name : *names) {
        const QString markerName = PathCodec::decode(name);
        if (!markerName.startsWith(pendingMarkerPrefix))
            continue;
        bool ok = false;
        const qint32 pid = markerName.mid(pendingMarkerPrefix.size()).section(u'-', 0, 0).toInt(&ok, 10);
        const QString marker = info + u'/' + markerName;
        const Result<QByteArray> contents = FileSystemCalls::readSmallFile(marker, kPendingMarkerMaximumSize);
        if (!ok || pid <= 0 || !contents)
            continue;
        const QList<QByteArray> lines = contents->split('\n');
        // A writer on another machine, or one still running here, may be between its two steps. An
        // empty marker is one whose writer died before it named anything: no record of its own exists.
        const bool named = lines.size() >= 2;
        if ((named && lines.at(1) != machineIdentifier()) || pid == ::getpid() || ::kill(pid, 0) == 0 ||
            errno != ESRCH)
            continue;
        if (!named) {
            FileSystemCalls::unlinkEntry(AT_FDCWD, PathCodec::encode(marker).constData());
            continue;
        }
        const QString record = PathCodec::decode(lines.at(0));
        if (PathCodec::isSingleName(record) && record.endsWith(trashRecordSuffix) &&
            !statOf(trash + u"/files/"_s + record.chopped(trashRecordSuffix.size()), false))
            FileSystemCalls::unlinkEntry(AT_FDCWD, PathCodec::encode(info + u'/' + record).constData());
        FileSystemCalls::unlinkEntry(AT_FDCWD, PathCodec::encode(marker).constData());
    }
}

} // namespace sorvandel::Trash
