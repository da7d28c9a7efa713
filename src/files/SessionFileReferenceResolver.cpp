#include "SessionFileReferenceResolver.h"

#include "cloud/NetworkShareCatalog.h"
#include "platform/DirectoryReader.h"
#include "platform/PathCodec.h"

#include <QDataStream>
#include <QIODevice>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// The virtual Applications folder is referenced by its address alone.
const QString kApplicationsURL = u"sorvandel-virtual://applications"_s;

constexpr char kMagic[4] = {'S', 'V', 'B', 'M'};
constexpr quint8 kBookmarkVersion = 1;
constexpr qsizetype kMaximumPathBytes = 64 * 1024;

// The bookmark blob: magic, version, then device, inode, the path's native bytes and the volume
// identifier, big-endian in Qt's data-stream encoding.
struct Bookmark {
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray nativePath;
    QString volumeIdentifier;

    QByteArray encode() const {
        QByteArray data(kMagic, sizeof kMagic);
        QDataStream out(&data, QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_4);
        out << kBookmarkVersion << device << inode << nativePath << volumeIdentifier;
        return data;
    }

    // Strict: the magic, a known version, a path of sane size that is absolute, nothing left over.
    static std::optional<Bookmark> decode(const QByteArray& data) {
        if (data.size() < qsizetype(sizeof kMagic) ||
            std::memcmp(data.constData(), kMagic, sizeof kMagic) != 0 || data.size() > 2 * kMaximumPathBytes)
            return std::nullopt;
        QDataStream in(data.sliced(sizeof kMagic));
        in.setVersion(QDataStream::Qt_6_4);
        quint8 version = 0;
        Bookmark bookmark;
        in >> version >> bookmark.device >> bookmark.inode >> bookmark.nativePath >>
            bookmark.volumeIdentifier;
        if (in.status() != QDataStream::Ok || version != kBookmarkVersion || !in.atEnd() ||
            !bookmark.nativePath.startsWith('/') || bookmark.nativePath.size() > kMaximumPathBytes ||
            bookmark.nativePath.contains('\0'))
            return std::nullopt;
        return bookmark;
    }
};

std::optional<struct stat> statOf(const QByteArray& nativePath) {
    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// Whether `info`, read at `path`, is the item the bookmark recorded: the same inode on the same device;
// or, the device number having changed with a remount, the same inode on the mount of the recorded
// volume (not on a file system mounted below it).
bool holdsIdentity(const struct stat& info, const QString& path, const Bookmark& bookmark,
                   const Result<MountTable>& table) {
    if (quint64(info.st_ino) != bookmark.inode)
        return false;
    if (quint64(info.st_dev) == bookmark.device)
        return true;
    const MountEntry* volume = table ? table->entryContaining(path) : nullptr;
    return volume && !bookmark.volumeIdentifier.isEmpty() &&
           SessionFileReferenceResolver::volumeIdentifier(*volume) == bookmark.volumeIdentifier &&
           info.st_dev == makedev(volume->major, volume->minor);
}

// The folder with the recorded identity among the entries of its old parent (a rename in place).
std::optional<QString> findInParent(const Bookmark& bookmark, const Result<MountTable>& table) {
    const QString path = PathCodec::decode(bookmark.nativePath);
    const QString parent = PathCodec::parent(path);
    auto dir = DirectoryReader::open(parent);
    if (!dir)
        return std::nullopt;
    while (const dirent* entry = dir->next()) {
        if (entry->d_ino != bookmark.inode)
            continue;
        const QString found = PathCodec::join(parent, PathCodec::decode(QByteArrayView(entry->d_name)));
        struct stat info {};
        if (::fstatat(dir->fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
            holdsIdentity(info, found, bookmark, table))
            return found;
    }
    return std::nullopt;
}

// The one mount point matching `matches`; none when no mount or more than one matches.
template <class Predicate>
std::optional<QString> uniqueMountPoint(const MountTable& table, Predicate matches) {
    std::optional<QString> found;
    for (const MountEntry& entry : table.entries()) {
        if (!matches(entry))
            continue;
        if (found)
            return std::nullopt;
        found = entry.mountPoint;
    }
    return found;
}

} // namespace

SessionFileReferenceResolver::SessionFileReferenceResolver()
    : mountTable(&MountTable::current) {}

std::optional<QString> SessionFileReferenceResolver::volumeIdentifier(const MountEntry& entry) {
    if (!entry.uuid || entry.uuid->isEmpty())
        return std::nullopt;
    return entry.root == u"/"_s ? *entry.uuid : *entry.uuid + entry.root;
}

std::optional<QStringList> SessionFileReferenceResolver::relativePathComponents(const QString& path,
                                                                                const QString& volume) {
    const QString folder = PathCodec::standardize(path);
    const QString root = PathCodec::standardize(volume);
    if (folder == root)
        return QStringList();
    const QString prefix = root == u"/"_s ? root : root + u'/';
    if (!folder.startsWith(prefix))
        return std::nullopt;
    return folder.mid(prefix.size()).split(u'/');
}

SessionFileReference SessionFileReferenceResolver::reference(const QString& location) const {
    SessionFileReference reference = referenceWithoutBookmark(location);
    if (location == kApplicationsURL)
        return reference;
    if (isOnRemoteVolume(reference.path))
        return reference;
    const QByteArray native = PathCodec::encode(reference.path);
    if (const auto info = statOf(native)) {
        reference.bookmarkData = Bookmark{quint64(info->st_dev), quint64(info->st_ino), native,
                                          reference.volumeIdentifier.value_or(QString())}
                                     .encode();
    }
    return reference;
}

SessionFileReference SessionFileReferenceResolver::referenceWithoutBookmark(const QString& location) const {
    if (location == kApplicationsURL)
        return SessionFileReference{location, {}, {}, {}, {}};
    SessionFileReference reference;
    reference.path = PathCodec::standardize(location);
    const Result<MountTable> table = mountTable();
    const MountEntry* volume = table ? table->entryContaining(reference.path) : nullptr;
    if (volume) {
        reference.volumeRelativePathComponents = relativePathComponents(reference.path, volume->mountPoint);
        if (reference.volumeRelativePathComponents) {
            reference.volumeIdentifier = volumeIdentifier(*volume);
            if (const auto remount = volume->remountURL())
                reference.volumeRemountURL =
                    NetworkShareCatalog::normalizedRemoteURL(remount->toString(QUrl::FullyEncoded));
        }
    }
    return reference;
}

std::optional<QString> SessionFileReferenceResolver::currentURL(const SessionFileReference& reference) const {
    if (reference.path == kApplicationsURL)
        return reference.path;
    if (reference.bookmarkData) {
        if (const auto resolved = resolveBookmark(*reference.bookmarkData, reference))
            return resolved;
    }
    return pathOnVolume(reference);
}

std::optional<QString>
SessionFileReferenceResolver::pathOnVolume(const SessionFileReference& reference) const {
    if (!reference.volumeRelativePathComponents)
        return std::nullopt;
    const QStringList& components = *reference.volumeRelativePathComponents;
    if (!std::ranges::all_of(components, PathCodec::isSingleName))
        return std::nullopt;
    const auto volume = mountedVolume(reference);
    if (!volume)
        return std::nullopt;
    QString path = PathCodec::standardize(*volume);
    for (const QString& component : components)
        path = PathCodec::join(path, component);
    return path;
}

std::optional<QString>
SessionFileReferenceResolver::resolveBookmark(const QByteArray& data,
                                              const SessionFileReference& reference) const {
    const auto bookmark = Bookmark::decode(data);
    if (!bookmark)
        return std::nullopt;
    const QString stored = PathCodec::standardize(PathCodec::decode(bookmark->nativePath));
    const Result<MountTable> table = mountTable();
    const auto isRemote = [&](const QString& path) {
        return table && table->remoteMountPointReached(path).has_value();
    };
    if (isRemote(stored))
        return stored;
    // Whatever is at the stored path now may be another folder made under the old name after this one
    // was renamed: the path counts only while it holds the recorded identity.
    const auto atStored = statOf(bookmark->nativePath);
    if (atStored && holdsIdentity(*atStored, stored, *bookmark, table))
        return stored;
    if (auto renamed = findInParent(*bookmark, table))
        return renamed;
    if (const auto onVolume = pathOnVolume(reference);
        onVolume && *onVolume != stored && !isRemote(*onVolume)) {
        const auto info = statOf(PathCodec::encode(*onVolume));
        if (info && holdsIdentity(*info, *onVolume, *bookmark, table))
            return onVolume;
    }
    // Nothing holds the identity any more: the folder was deleted and made again under its name (a build
    // output, a restored backup), or moved to another parent, which is not followed. The path is then
    // what the user knew, and what is there now is taken.
    if (atStored)
        return stored;
    return std::nullopt;
}

bool SessionFileReferenceResolver::isOnRemoteVolume(const QString& path) const {
    const Result<MountTable> table = mountTable();
    return table && table->remoteMountPointReached(path).has_value();
}

std::optional<QString>
SessionFileReferenceResolver::mountedVolume(const SessionFileReference& reference) const {
    const Result<MountTable> table = mountTable();
    if (!table)
        return std::nullopt;
    if (reference.volumeIdentifier) {
        const auto byIdentifier = uniqueMountPoint(*table, [&](const MountEntry& entry) {
            return volumeIdentifier(entry) == reference.volumeIdentifier;
        });
        if (byIdentifier)
            return byIdentifier;
    }
    if (!reference.volumeRemountURL)
        return std::nullopt;
    const QString wanted = NetworkShareCatalog::normalizedRemoteURL(*reference.volumeRemountURL);
    return uniqueMountPoint(*table, [&](const MountEntry& entry) {
        const auto remount = entry.remountURL();
        return remount &&
               NetworkShareCatalog::normalizedRemoteURL(remount->toString(QUrl::FullyEncoded)) == wanted;
    });
}

} // namespace sorvandel
