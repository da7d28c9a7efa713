/*
 * Keeps the sidebar's favourites as one flat, ordered list in which each entry carries its group's
 * name, beside a separate list of group names that also holds empty groups. An edit changes a copy
 * of the list, hands it to a setter that publishes it, and then persists. Where a path must first
 * be confirmed as a folder, the look runs in a thread pool and its result is posted back; the list
 * may have changed by then, so entries are searched for again before they are changed. The
 * constructor fills missing environment functions before it reads folders, stored favourites,
 * volumes and cloud locations.
 */
#include "SidebarModel.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "cloud/CloudStorageService.h"
#include "files/SessionFileReferenceResolver.h"
#include "platform/DefaultsStore.h"
#include "platform/DirectoryReader.h"
#include "platform/FileStat.h"
#include "platform/Location.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/PublishedProperty.h"
#include "platform/ShareMounter.h"
#include "platform/ThreadPools.h"
#include "sidebar/VolumeSource.h"
#include "sidebar/WorkspacePaths.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// A failed stat gives no value, which lets callers tell a missing path from one that exists but is
// not a folder.
std::optional<FileStatInfo> statFollowing(const QString& path) {
    const auto info = FileStat().stat(path, true);
    return info ? std::optional<FileStatInfo>(*info) : std::nullopt;
}

// Standardizes both sides, so a stored URL that is not in standard form still matches.
bool sameLocation(const QString& stored, const QString& wanted) {
    return Location::standardized(stored) == Location::standardized(wanted);
}

// udev writes unsafe bytes of a label as "\xHH".
QString decodeLabel(const QString& name) {
    QByteArray bytes;
    const QByteArray raw = PathCodec::encode(name);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        bool ok = false;
        // Needs four bytes from the backslash on. In "My\x20Disk" the digits "20" give byte 32, a
        // space; i grows by 3 here and by 1 in the loop, landing on "D". Without valid hex digits
        // the backslash is copied as it stands.
        if (raw.at(i) == '\\' && i + 3 < raw.size() && raw.at(i + 1) == 'x') {
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(raw.at(i));
    }
    // Decoded only once all bytes are collected, because one character may be spread over several
    // escapes.
    return PathCodec::decode(bytes);
}

// The label of the file system mounted at "/", from the mount table and /dev/disk/by-label (the device
// nodes only; no mounted file system is touched).
std::optional<QString> rootFileSystemLabel() {
    const Result<MountTable> table = MountTable::current();
    const MountEntry* root = table ? table->entryContaining(u"/"_s) : nullptr;
    if (!root)
        return std::nullopt;
    auto dir = DirectoryReader::open(QByteArray("/dev/disk/by-label"));
    if (!dir)
        return std::nullopt;
    while (const dirent* entry = dir->next()) {
        // Flag 0 makes fstatat follow the links in this directory, so the result describes the
        // device node. Its st_rdev is the device number to compare with the one in the mount
        // table.
        struct stat info {};
        if (entry->d_name[0] != '.' && ::fstatat(dir->fd(), entry->d_name, &info, 0) == 0 &&
            S_ISBLK(info.st_mode) && major(info.st_rdev) == root->major && minor(info.st_rdev) == root->minor)
            return decodeLabel(PathCodec::decode(QByteArrayView(entry->d_name)));
    }
    return std::nullopt;
}

} // namespace

SidebarModel::SidebarModel(DefaultsStore& defaults, const QString& favoritesKey,
                           std::shared_ptr<const SessionFileReferenceResolving> sessionFileReferenceResolver,
                           VolumeSource& volumes, ShareMounting& mounter, Environment environment,
                           QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_favoritesKey(favoritesKey)
    , m_resolver(std::move(sessionFileReferenceResolver))
    , m_volumes(&volumes)
    , m_mounter(mounter)
    , m_environment(std::move(environment)) {
    // Must come first: the lines below call homeDirectory and userFolder without checking that
    // they are set.
    fillDefaults();
    // Gives favoriteGroups a name before the stored favourites are restored. It is assigned
    // directly, since nothing can be connected to the signals of an object still being built.
    m_favoriteGroupNames = QStringList{SidebarLocations::defaultGroupName()};
    m_homeURL = PathCodec::standardize(m_environment.homeDirectory());
    if (const auto hidden = m_defaults.stringArray(hiddenFrequentlyUsedKey()))
        m_hiddenFrequentlyUsed = QSet<QString>(hidden->cbegin(), hidden->cend());
    m_frequentlyUsedOrder = m_defaults.stringArray(frequentlyUsedOrderKey()).value_or(QStringList());
    m_userDisplayName = PathCodec::fileName(m_homeURL);
    // Without a known folder the name is joined to the home folder: "Downloads" under /home/a
    // gives /home/a/Downloads. It reads m_homeURL, which must be set before this is called.
    const auto userFolder = [this](const QString& which) {
        const auto found = m_environment.userFolder(which);
        return PathCodec::standardize(found ? *found : PathCodec::join(m_homeURL, which));
    };
    m_downloadsURL = userFolder(u"Downloads"_s);
    m_documentsURL = userFolder(u"Documents"_s);
    m_desktopURL = userFolder(u"Desktop"_s);
    m_trashURL = resolveTrashURL();
    m_rootVolumeURL = u"/"_s;
    m_rootVolumeDisplayName = localizedRootVolumeName();
    restoreFavorites();
    refreshVolumes();
    refreshCloudLocations();

    connect(&volumes, &VolumeSource::volumeMounted, this, [this](const QString& mountPoint) {
        refreshVolumes();
        Q_EMIT mountedVolume(mountPoint);
    });
    // The reverse of the mount order: listeners hear of the unmount before this handler asks for a
    // refresh.
    connect(&volumes, &VolumeSource::volumeUnmounted, this, [this](const QString& mountPoint) {
        Q_EMIT unmountedVolume(mountPoint);
        refreshVolumes();
    });
    // A new reading of the table (the first one, a renamed volume) without a mount or an unmount.
    connect(&volumes, &VolumeSource::mountsChanged, this, &SidebarModel::refreshVolumes);
}

SidebarModel::~SidebarModel() {
    // Cancels the refresh recorded here, if there is one, since its result would have no model
    // left to go to.
    if (m_volumeRefresh)
        m_volumeRefresh->cancel();
}

// Replaces only the functions that were left empty, so a caller can supply some of them and keep
// the system's behaviour for the rest.
void SidebarModel::fillDefaults() {
    Environment& env = m_environment;
    if (!env.homeDirectory)
        env.homeDirectory = [] { return QDir::homePath(); };
    if (!env.userFolder)
        env.userFolder = [](const QString& which) -> std::optional<QString> {
            // Any name other than the first two is taken as the desktop.
            const auto type = which == u"Downloads"_s   ? QStandardPaths::DownloadLocation
                              : which == u"Documents"_s ? QStandardPaths::DocumentsLocation
                                                        : QStandardPaths::DesktopLocation;
            const QString path = QStandardPaths::writableLocation(type);
            // An empty path means that the location is not known; the constructor then falls back
            // to a folder in the home directory.
            if (path.isEmpty())
                return std::nullopt;
            return path;
        };
    if (!env.isFolder)
        env.isFolder = [](const QString& path) {
            const auto info = statFollowing(path);
            return info && info->isDirectory();
        };
    // Not the negation of isFolder: for a path that cannot be examined both are false.
    if (!env.isNonFolder)
        env.isNonFolder = [](const QString& path) {
            const auto info = statFollowing(path);
            return info && !info->isDirectory();
        };
    if (!env.isOnRemoteVolume)
        env.isOnRemoteVolume = &MountTable::isOnRemoteFileSystem;
    if (!env.rootVolumeName)
        env.rootVolumeName = &rootFileSystemLabel;
    if (!env.scanVolumes)
        env.scanVolumes = [](const MountTable& table, const QList<DesktopMount>& desktop,
                             const CancellationToken& cancelled) {
            return SidebarVolumeScan::scan(table, desktop, cancelled);
        };
    if (!env.cloudLocations)
        env.cloudLocations = &CloudStorageService::locations;
    if (!env.oneDriveLocations)
        env.oneDriveLocations = &CloudStorageService::oneDriveLocations;
}

// --- Published properties ---------------------------------------------------------------------------

void SidebarModel::setFavorites(QList<SidebarLocation> favorites) {
    // This setter and those below hand the new value to publish together with its change signal.
    // Later changes must go through them, as a direct assignment would tell no one.
    publish(this, m_favorites, std::move(favorites), &SidebarModel::favoritesChanged);
}

void SidebarModel::setFavoriteGroupNames(QStringList names) {
    publish(this, m_favoriteGroupNames, std::move(names), &SidebarModel::favoriteGroupNamesChanged);
}

void SidebarModel::setExternalVolumes(QList<SidebarLocation> volumes) {
    publish(this, m_externalVolumes, std::move(volumes), &SidebarModel::externalVolumesChanged);
}

void SidebarModel::setNetworkShares(QList<NetworkShare> shares) {
    publish(this, m_networkShares, std::move(shares), &SidebarModel::networkSharesChanged);
}

void SidebarModel::setConnectionErrorMessage(std::optional<QString> message) {
    publish(this, m_connectionErrorMessage, std::move(message), &SidebarModel::connectionErrorMessageChanged);
}

// --- Favourites ---------------------------------------------------------------------------------------

QStringList SidebarModel::favoriteGroups() const {
    // A name stored twice is one group: its favourites are listed once.
    QStringList groups;
    // Stored names come first, in their order, then groups known only from entries, in order of
    // appearance: names A, B and entries in B, C, A give A, B, C. The default name stands in for
    // an empty list, so the result always has at least one group.
    for (const QString& name : m_favoriteGroupNames.isEmpty()
                                   ? QStringList{SidebarLocations::defaultGroupName()}
                                   : m_favoriteGroupNames) {
        if (!groups.contains(name))
            groups.append(name);
    }
    for (const SidebarLocation& entry : m_favorites) {
        if (!groups.contains(entry.group))
            groups.append(entry.group);
    }
    return groups;
}

// A group without favourites still gets its header. Because headers are added and separators left
// out, a row number here is not an index into m_favorites; moveFavoriteRows takes its offsets in
// this numbering.
QList<FavoriteRow> SidebarModel::favoriteRows() const {
    QList<FavoriteRow> rows;
    for (const QString& group : favoriteGroups()) {
        rows.append(FavoriteRow::header(group));
        for (const SidebarLocation& entry : m_favorites) {
            if (entry.group == group && !entry.isSeparator)
                rows.append(FavoriteRow::favoriteRow(entry));
        }
    }
    return rows;
}

// Can take the first element unchecked because favoriteGroups never returns an empty list.
QString SidebarModel::firstGroup() const {
    return favoriteGroups().constFirst();
}

SidebarLocation SidebarModel::location(const QString& path) const {
    // Linux folders have no localized display names: the name is the folder's own.
    QString name = PathCodec::fileName(path);
    // A path that yields no file name is shown whole, so the entry has a visible text.
    if (name.isEmpty())
        name = path;
    // The default group is a placeholder: insertFavorite overwrites it, and pointFavoriteAt and
    // relocatedFavorites keep the group of the entry they replace.
    return SidebarLocation{path, name, SidebarLocations::defaultGroupName(), false, false};
}

// The tolerant lookup, used for removing and re-pointing. It returns the first match, or -1.
int SidebarModel::indexOfFavorite(const QString& url) const {
    for (int i = 0; i < m_favorites.size(); ++i) {
        if (sameLocation(m_favorites.at(i).url, url))
            return i;
    }
    return -1;
}

// Standardizes only the wanted URL and compares it with the stored text as it is, unlike
// indexOfFavorite. Renaming and changing the group use this one.
qsizetype SidebarModel::indexOfExactURL(const QString& url) const {
    const QString wanted = Location::standardized(url);
    for (qsizetype i = 0; i < m_favorites.size(); ++i) {
        if (m_favorites.at(i).url == wanted)
            return i;
    }
    return -1;
}

// Searches from the back, counting separators too. With entries in groups A, A, B, group A gives
// 2; a group without entries gives the list's size, 3.
int SidebarModel::indexAfterGroup(const QString& group) const {
    for (int i = int(m_favorites.size()) - 1; i >= 0; --i) {
        if (m_favorites.at(i).group == group)
            return i + 1;
    }
    return int(m_favorites.size());
}

void SidebarModel::addFavorite(const QString& url, std::optional<int> index, std::optional<QString> group) {
    addFavorites({url}, index, std::move(group));
}

void SidebarModel::addFavorites(const QStringList& urls, std::optional<int> index,
                                std::optional<QString> group) {
    QStringList paths;
    for (const QString& url : urls) {
        // Drops relative paths and separator addresses; only absolute local paths can become
        // favourites here.
        if (!url.startsWith(u'/'))
            continue;
        const QString path = PathCodec::standardize(url);
        // Spares the folder look for repeated and already listed paths. insertFavorite checks
        // again when the answer arrives, because the list may have gained the same folder
        // meanwhile.
        if (!paths.contains(path) &&
            std::ranges::none_of(m_favorites, [&](const SidebarLocation& e) { return e.url == path; }))
            paths.append(path);
    }
    if (paths.isEmpty())
        return;
    const OwnerGuard guard(this);
    QPointer<SidebarModel> self(this);
    // Counts a look under way. The posted reply takes it back, so nothing may return between this
    // line and the start of the work.
    ++m_pendingFolderLooks;
    // The first path alone chooses the pool, and all paths of the call are examined there one
    // after another.
    ThreadPools::forPath(ThreadPools::utility(), paths.constFirst())
        ->start([isFolder = m_environment.isFolder, paths, index, group, guard, self] {
            // Captures copies of what the look needs, so that the worker reads no member of the
            // model, which may change or be destroyed meanwhile.
            QStringList folders;
            for (const QString& path : paths) {
                if (isFolder(path))
                    folders.append(path);
            }
            guard.post([self, folders, index, group] {
                if (!self)
                    return;
                --self->m_pendingFolderLooks;
                int inserted = 0;
                for (const QString& folder : folders) {
                    // Counts only successful insertions, so the folders stay together: with index
                    // 2 and the second of three refused, the first goes to 2 and the third to 3.
                    // Without an index each goes to the end of its group.
                    const std::optional<int> at =
                        index ? std::optional<int>(*index + inserted) : std::nullopt;
                    if (self->insertFavorite(self->location(folder), at, group))
                        ++inserted;
                }
            });
        });
}

// Returns false and changes nothing when the URL is already listed, which keeps folder URLs unique
// in the list.
bool SidebarModel::insertFavorite(SidebarLocation inserted, std::optional<int> index,
                                  std::optional<QString> group) {
    if (std::ranges::any_of(m_favorites, [&](const SidebarLocation& e) { return e.url == inserted.url; }))
        return false;
    inserted.group = group ? *group : firstGroup();
    // A new group's name is published before the favourite that uses it, so listeners to the
    // favourites already find it among the stored names.
    if (!m_favoriteGroupNames.contains(inserted.group)) {
        QStringList names = m_favoriteGroupNames;
        names.append(inserted.group);
        setFavoriteGroupNames(names);
    }
    // The index counts entries of m_favorites, separators included. Clamping lets an outdated one
    // through: in a list of three, 9 becomes 3 and -1 becomes 0.
    const int at = std::clamp(index ? *index : indexAfterGroup(inserted.group), 0, int(m_favorites.size()));
    QList<SidebarLocation> favorites = m_favorites;
    favorites.insert(at, inserted);
    setFavorites(favorites);
    // Takes no list, so it has to follow the setters; called earlier it would not see the new
    // state.
    persistFavorites();
    return true;
}

// Takes out this one entry only. Separators after it stay, and a stored group name remains even if
// the group is now empty.
bool SidebarModel::removeFavorite(const QString& url) {
    const int index = indexOfFavorite(url);
    if (index < 0)
        return false;
    QList<SidebarLocation> favorites = m_favorites;
    favorites.removeAt(index);
    setFavorites(favorites);
    persistFavorites();
    return true;
}

QString SidebarModel::addFavoriteSeparator(std::optional<QString> after, std::optional<QString> group) {
    SidebarLocation separator;
    // The group is not added to the stored names; favoriteGroups still lists it, because it also
    // reads the groups of separators.
    separator.group = group ? *group : firstGroup();
    separator.url = SidebarLocations::newSeparatorURL();
    separator.isSeparator = true;
    int at = -1;
    if (after) {
        for (int i = 0; i < m_favorites.size() && at < 0; ++i) {
            // Compared as plain text, so the caller must pass the URL exactly as it is stored.
            if (m_favorites.at(i).url == *after)
                at = i + 1;
        }
    }
    // Reached without a preceding entry or when it is no longer listed; the separator then closes
    // its group.
    if (at < 0)
        at = indexAfterGroup(separator.group);
    QList<SidebarLocation> favorites = m_favorites;
    favorites.insert(at, separator);
    setFavorites(favorites);
    persistFavorites();
    return separator.url;
}

void SidebarModel::moveFavoriteRows(const QList<int>& fromOffsets, int toOffset) {
    const QList<FavoriteRow> rows = favoriteRows();
    // The list move of the item views: the moved rows, in order, go before the row at `toOffset`.
    QList<int> sources = fromOffsets;
    std::ranges::sort(sources);
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    QList<FavoriteRow> moved;
    QList<FavoriteRow> kept;
    int insertAt = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (sources.contains(i)) {
            moved.append(rows.at(i));
        } else {
            // toOffset refers to the rows before the move, so only the rows that stay and lie
            // before it count. With rows A, x, y, B, z, moving row 1 to offset 5 gives insertAt 4
            // and the order A, y, B, z, x, which puts x in group B.
            if (i < toOffset)
                ++insertAt;
            kept.append(rows.at(i));
        }
    }
    QList<FavoriteRow> reordered = kept;
    for (int i = 0; i < moved.size(); ++i)
        reordered.insert(insertAt + i, moved.at(i));

    // Separators travel with the favourite before them; those before every favourite are dropped.
    QHash<QString, QList<SidebarLocation>> separatorsAfter;
    std::optional<QString> lastFavorite;
    // Walks the flat list rather than the rows, since the rows contain no separators. Several
    // separators after one favourite keep their order.
    for (const SidebarLocation& entry : m_favorites) {
        if (!entry.isSeparator)
            lastFavorite = entry.url;
        else if (lastFavorite)
            separatorsAfter[*lastFavorite].append(entry);
    }
    QList<SidebarLocation> rebuilt;
    // Applies to favourites that end up above every header; the others take the name of the
    // nearest header before them.
    QString group = firstGroup();
    for (const FavoriteRow& row : reordered) {
        if (row.kind == FavoriteRow::Kind::groupHeader) {
            // Moving a header thus only changes which favourites lie below it; the stored group
            // names keep their order.
            group = row.groupName;
            continue;
        }
        SidebarLocation favorite = row.favorite;
        favorite.group = group;
        rebuilt.append(favorite);
        for (SidebarLocation separator : separatorsAfter.value(row.favorite.url)) {
            separator.group = group;
            rebuilt.append(separator);
        }
    }
    // A drop that leaves the list as it was neither publishes nor writes anything.
    if (rebuilt == m_favorites)
        return;
    setFavorites(rebuilt);
    persistFavorites();
}

void SidebarModel::setFavoriteURLWhenChecked(const QString& url, const QString& to) {
    const int index = indexOfFavorite(url);
    if (index < 0 || m_favorites.at(index).isSeparator || !to.startsWith(u'/'))
        return;
    const QString path = PathCodec::standardize(to);
    const OwnerGuard guard(this);
    QPointer<SidebarModel> self(this);
    ++m_pendingFolderLooks;
    // Passes the URL on instead of the index, which other edits could shift during the look;
    // pointFavoriteAt searches again.
    ThreadPools::forPath(ThreadPools::utility(), path)
        ->start([isFolder = m_environment.isFolder, url, path, guard, self] {
            const bool folder = isFolder(path);
            guard.post([self, url, path, folder] {
                if (!self)
                    return;
                --self->m_pendingFolderLooks;
                if (folder)
                    self->pointFavoriteAt(url, self->location(path));
            });
        });
}

bool SidebarModel::pointFavoriteAt(const QString& url, const SidebarLocation& to) {
    const int index = indexOfFavorite(url);
    if (index < 0 || m_favorites.at(index).isSeparator)
        return false;
    // Refers into m_favorites, so it may be read only until setFavorites replaces that list.
    const SidebarLocation& old = m_favorites.at(index);
    if (to.url == old.url)
        return false;
    // Refuses a folder that is already a favourite, as two entries would then share one identity.
    if (std::ranges::any_of(m_favorites, [&](const SidebarLocation& e) { return e.url == to.url; }))
        return false;
    QList<SidebarLocation> favorites = m_favorites;
    // The position and group stay. An entry the user named "Work" is still "Work" when pointed at
    // /data/new; one without a custom name becomes "new".
    favorites[index] =
        SidebarLocation{to.url, old.hasCustomName ? old.name : to.name, old.group, old.hasCustomName, false};
    setFavorites(favorites);
    persistFavorites();
    return true;
}

bool SidebarModel::renameFavorite(const QString& url, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    const qsizetype index = indexOfExactURL(url);
    if (index < 0)
        return false;
    QList<SidebarLocation> favorites = m_favorites;
    SidebarLocation& entry = favorites[index];
    entry.name = trimmed;
    // Marks the name as the user's own, so that pointFavoriteAt and relocatedFavorites keep it
    // when the folder changes.
    entry.hasCustomName = true;
    setFavorites(favorites);
    persistFavorites();
    return true;
}

bool SidebarModel::setFavoriteGroup(const QString& url, const QString& group) {
    const QString trimmed = group.trimmed();
    // A blank name means the first group, so no entry ends up in a group without a name.
    const QString target = trimmed.isEmpty() ? firstGroup() : trimmed;
    const qsizetype index = indexOfExactURL(url);
    if (index < 0)
        return false;
    QList<SidebarLocation> favorites = m_favorites;
    // The entry keeps its place in the flat list; favoriteRows shows it under the new header in
    // that order.
    favorites[index].group = target;
    setFavorites(favorites);
    // Runs after the favourites are published; until then favoriteGroups finds the new name
    // through the entry itself.
    if (!m_favoriteGroupNames.contains(target)) {
        QStringList names = m_favoriteGroupNames;
        names.append(target);
        setFavoriteGroupNames(names);
    }
    persistFavorites();
    return true;
}

bool SidebarModel::renameFavoriteGroup(const QString& oldName, const QString& newName) {
    const QString trimmed = newName.trimmed();
    // Refuses a name already in use, including one known only from entries, because the two groups
    // would merge and could not be told apart again.
    if (trimmed.isEmpty() || trimmed == oldName || favoriteGroups().contains(trimmed))
        return false;
    QStringList names = m_favoriteGroupNames;
    // Replacing the name in place keeps the group's position. A group known only from its entries
    // has no stored name, so the new one is appended.
    if (const qsizetype at = names.indexOf(oldName); at >= 0)
        names[at] = trimmed;
    else
        names.append(trimmed);
    setFavoriteGroupNames(names);
    QList<SidebarLocation> favorites = m_favorites;
    for (SidebarLocation& entry : favorites) {
        if (entry.group == oldName)
            entry.group = trimmed;
    }
    // Renaming an empty group changes no entry, so only the names are published.
    if (favorites != m_favorites)
        setFavorites(favorites);
    persistFavorites();
    return true;
}

void SidebarModel::removeFavoriteGroup(const QString& name) {
    const QString first = firstGroup();
    // The first group cannot be removed, because it takes over the entries of the others.
    if (name == first)
        return;
    QStringList names = m_favoriteGroupNames;
    names.removeAll(name);
    setFavoriteGroupNames(names);
    QList<SidebarLocation> favorites = m_favorites;
    for (SidebarLocation& entry : favorites) {
        // Separators move along with the favourites, and all keep their place in the flat list.
        if (entry.group == name)
            entry.group = first;
    }
    if (favorites != m_favorites)
        setFavorites(favorites);
    persistFavorites();
}

void SidebarModel::rebaseFavorites(const QString& from, const QString& to) {
    // Standardizes both paths to the form in which favourites are stored; the list overload uses
    // its paths as given.
    rebaseFavorites({FileOperationTransfer{PathCodec::standardize(from), PathCodec::standardize(to)}});
}

void SidebarModel::rebaseFavorites(const QList<FileOperationTransfer>& relocations) {
    QList<std::pair<QString, QString>> moves; // a favourite's folder, and where it went
    for (const SidebarLocation& entry : std::as_const(m_favorites)) {
        if (entry.isSeparator)
            continue;
        const QString target = WorkspacePaths::relocated(entry.url, relocations);
        if (target != entry.url)
            moves.append({entry.url, target});
    }
    if (moves.isEmpty()) {
        // With an empty map relocatedFavorites can still find repeated URLs, so the list is
        // cleaned of duplicates even when nothing moved.
        applyRebase({});
        return;
    }
    const OwnerGuard guard(this);
    QPointer<SidebarModel> self(this);
    ++m_pendingFolderLooks;
    ThreadPools::forPath(ThreadPools::utility(), moves.constFirst().second)
        ->start([isFolder = m_environment.isFolder, isOnRemoteVolume = m_environment.isOnRemoteVolume, moves,
                 guard, self] {
            // The moved folder is found where the rename put it; on a network file system it is taken as
            // there without a look (the server may have stopped answering since, and this thread may be
            // another volume's).
            QHash<QString, QString> moved;
            for (const auto& [from, to] : moves) {
                // A target that is not found is left out of the map, so its favourite keeps the
                // old path.
                if (isOnRemoteVolume(to) || isFolder(to))
                    moved.insert(from, to);
            }
            guard.post([self, moved] {
                if (!self)
                    return;
                --self->m_pendingFolderLooks;
                self->applyRebase(moved);
            });
        });
}

void SidebarModel::applyRebase(const QHash<QString, QString>& moved) {
    if (auto rebuilt = relocatedFavorites(moved, {})) {
        setFavorites(std::move(*rebuilt));
        persistFavorites();
    }
}

// Gives the list with the favourites in `moved` re-pointed (old URL to new) and those in `dropped`
// left out, or no value if nothing changed. It alters no member, so the caller decides whether to
// publish.
std::optional<QList<SidebarLocation>> SidebarModel::relocatedFavorites(const QHash<QString, QString>& moved,
                                                                       const QSet<QString>& dropped) const {
    QSet<QString> taken;
    QList<SidebarLocation> rebuilt;
    bool rewrittenOrDropped = false;
    for (const SidebarLocation& entry : m_favorites) {
        if (!entry.isSeparator && dropped.contains(entry.url)) {
            rewrittenOrDropped = true;
            continue;
        }
        SidebarLocation result = entry;
        // A URL absent from the map yields itself, which counts as not moved.
        if (const QString target = moved.value(entry.url, entry.url);
            !entry.isSeparator && target != entry.url) {
            const SidebarLocation movedLocation = location(target);
            result = SidebarLocation{movedLocation.url, entry.hasCustomName ? entry.name : movedLocation.name,
                                     entry.group, entry.hasCustomName, false};
            rewrittenOrDropped = true;
        }
        // The first entry with a URL wins. If /a is listed before /b and moves to /b, the moved
        // entry stays and the older /b entry goes, along with any custom name it had.
        if (taken.contains(result.url)) {
            rewrittenOrDropped = true;
            continue;
        }
        taken.insert(result.url);
        rebuilt.append(result);
    }
    // Lets applyRebase skip both the change signal and the write when the list is the same.
    if (!rewrittenOrDropped)
        return std::nullopt;
    return rebuilt;
}

} // namespace sorvandel
