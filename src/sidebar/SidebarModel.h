#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "cloud/CloudStorageService.h"
#include "cloud/NetworkShare.h"
#include "files/SessionFileReference.h"
#include "operations/FileOperationTransfer.h"
#include "platform/CancellationToken.h"
#include "sidebar/SidebarLocation.h"
#include "sidebar/SidebarVolumeScan.h"

class QThreadPool;

namespace sorvandel {

class DefaultsStore;
class SessionFileReferenceResolving;
class ShareMounting;
class VolumeSource;

// What the sidebar model asks of the system, replaceable in tests. Every member left empty gets the
// real behaviour at construction.
struct SidebarModelEnvironment {
    // The user's home folder; default $HOME, standardized.
    std::function<QString()> homeDirectory;
    // The user's Downloads, Documents and Desktop folders (the XDG user folders); default from
    // QStandardPaths, else the home folder with "Downloads", "Documents" or "Desktop".
    std::function<std::optional<QString>(const QString& which)> userFolder;
    // Whether a folder exists (following links). The favourites' checks, called off the main thread on
    // the pool of the path's volume (ThreadPools::forPath of the utility pool).
    std::function<bool(const QString& path)> isFolder;
    // Whether something that is not a folder exists at the path. The restored favourites' check, called
    // off the main thread on the pool of the first favourite's volume.
    std::function<bool(const QString& path)> isNonFolder;
    // Whether a path lies on a network file system of the mount table (read, not the mount): the checks
    // that run on another volume's pool do not touch such paths, so a dead server holds no other volume's
    // looks.
    std::function<bool(const QString& path)> isOnRemoteVolume;
    // The name of the file system mounted at "/" (its label), or none.
    std::function<std::optional<QString>()> rootVolumeName;
    // The volume scan, run on the utility pool; none when cancelled.
    std::function<std::optional<VolumeSnapshot>(const MountTable&, const QList<DesktopMount>&,
                                                const CancellationToken&)>
        scanVolumes;
    // The cloud places of a home folder, run on the utility pool.
    std::function<QList<CloudLocation>(const QString& home)> cloudLocations;
    std::function<QList<CloudLocation>(const QString& home)> oneDriveLocations;
};

// The sidebar's model: the favourites with their groups and separators, the frequently used places'
// order and hidden set, the mounted external volumes, the remembered and mounted network shares and the
// cloud places. One per running instance, created at start-up and kept for the life of the process.
//
// Storage: everything lives in one defaults store under the key root K given at construction: K (the
// favourites' URLs), K.metadata.v2 (their records, compact JSON), K.groups.v1 (the group names) — these
// three written together in one transaction — and K.hiddenFrequentlyUsed.v1, K.frequentlyUsedOrder.v1
// and K.networkShares.v1. Each favourite carries its folder's reference with our own bookmark (device
// and inode), so a folder renamed while the program was closed is found again.
//
// No folder is touched on the main thread. At start-up the favourites are shown as stored; their folders
// are then resolved and checked together off the main thread, and the answer is applied, entry by entry
// by URL, to the favourites of that moment: a favourite whose folder moved follows it (keeping its custom
// name and group), one whose path now holds something that is not a folder goes, and a later duplicate of
// a URL goes; nothing the user changed meanwhile is undone. The stored values keep what was stored until
// the next save, except where they must be written anyway (a URL list without metadata, metadata read
// back from a kept-aside copy): those are saved once the answer came. A save writes the reference
// taken for each folder, else the stored one with a bookmark, else one made from the mount table alone
// without a bookmark; the missing references are then taken off the main thread and saved once they come.
//
// Favourites are read entry by entry: what can be read is restored, and what cannot (a record, a list
// element, or a whole value of the wrong kind) is kept aside, by the first write that replaces it and
// in the same transaction, under the key followed by ".unreadable" (numbered when an earlier copy is
// there, so none is replaced). When the URL list is damaged, the metadata's records give the entries.
//
// Several running instances share the favourites. Each save merges this instance's changes since it
// last read or wrote them into the values stored now, in one transaction (DefaultsStore::update),
// matching favourites by URL: a favourite added in either instance is kept; a rename or a change of group
// of one favourite in both: the later save wins, of different ones: both stay; a removal in one and an
// edit in the other: the favourite stays with the edit; the order is the one of the instance that
// reordered, entries added meanwhile standing after their neighbour. Group names merge the same way.
//
// Favourites operations return whether something changed; false means nothing changed, nothing was
// published and nothing was saved. Those that must look at a folder first (adding one, pointing one at
// another folder, following a move) look off the main thread and change the favourites, against those of
// that moment, once the look answers; they return nothing. None reports a message.
//
// Thread: main thread only. The volume scan and the cloud scan run on the utility pool with copies of
// their input; a scan's result is applied only while it is the newest one asked for, so a scan that
// never finishes (a dead server) never holds the model. The defaults store, the volume source and the
// mounter must outlive the model.
class SidebarModel final : public QObject {
    Q_OBJECT
public:
    using Environment = SidebarModelEnvironment;

    // Restores the favourites (as stored, their folders looked at afterwards off the main thread), reads
    // the frequently used places' order and hidden set, starts the volume scan and the cloud scan, and
    // follows the volume source's mounts, unmounts and renames. The resolver is shared with the looks,
    // which may outlive the model; it must be safe to call from any thread.
    SidebarModel(DefaultsStore& defaults, const QString& favoritesKey,
                 std::shared_ptr<const SessionFileReferenceResolving> sessionFileReferenceResolver,
                 VolumeSource& volumes, ShareMounting& mounter, Environment environment = {},
                 QObject* parent = nullptr);
    ~SidebarModel() override;

    // Published properties.
    const QList<SidebarLocation>& favorites() const { return m_favorites; }
    const QStringList& favoriteGroupNames() const { return m_favoriteGroupNames; }
    const QList<SidebarLocation>& externalVolumes() const { return m_externalVolumes; }
    const QList<NetworkShare>& networkShares() const { return m_networkShares; }
    const QList<CloudLocation>& cloudLocations() const { return m_cloudLocations; }
    const QList<CloudLocation>& oneDriveLocations() const { return m_oneDriveLocations; }
    const std::optional<QString>& connectionErrorMessage() const { return m_connectionErrorMessage; }
    // The sidebar clears the message when its alert is dismissed.
    void setConnectionErrorMessage(std::optional<QString> message);

    // Well-known places, fixed at construction (standardized paths).
    const QString& homeURL() const { return m_homeURL; }
    const QString& userDisplayName() const { return m_userDisplayName; }
    const QString& downloadsURL() const { return m_downloadsURL; }
    const QString& documentsURL() const { return m_documentsURL; }
    const QString& desktopURL() const { return m_desktopURL; }
    const QString& trashURL() const { return m_trashURL; }
    const QString& rootVolumeURL() const { return m_rootVolumeURL; }
    const QString& rootVolumeDisplayName() const { return m_rootVolumeDisplayName; }

    // --- Favourites ---------------------------------------------------------------------------------

    // The stored group names (each once), else "お気に入り", followed by every group in use not yet among
    // them.
    QStringList favoriteGroups() const;
    // Per group: its header, then its favourites in list order (separators are not rows).
    QList<FavoriteRow> favoriteRows() const;

    // Adds an existing folder (standardized) into `group` (else the first group), at `index` (clamped)
    // or after the group's last entry, else at the end; nothing for anything but a new existing folder.
    // The folder is looked at on its pool (ThreadPools::forPath of the utility pool), so that a volume
    // that stopped answering cannot hold the window: nothing changes before, and the folder is added, as
    // above, when the look answers that it is one.
    void addFavorite(const QString& url, std::optional<int> index = std::nullopt,
                     std::optional<QString> group = std::nullopt);
    // The same for several, looked at together on the pool of the first and added in the order given
    // (from `index` on, when given).
    void addFavorites(const QStringList& urls, std::optional<int> index = std::nullopt,
                      std::optional<QString> group = std::nullopt);
    // Removes the first entry with that URL (folders compared standardized), favourite or separator.
    bool removeFavorite(const QString& url);
    // Inserts a separator after the entry `after`, else after the group's last entry, else at the end.
    QString addFavoriteSeparator(std::optional<QString> after = std::nullopt,
                                 std::optional<QString> group = std::nullopt);
    // Moves rows of favoriteRows() (offsets as they are now) before the row at `toOffset` (the row count
    // for the end); each favourite takes the group of the nearest header above it, with its separators.
    void moveFavoriteRows(const QList<int>& fromOffsets, int toOffset);
    // Points the favourite at `url` (not a separator) to the folder `to` (standardized), keeping its
    // custom name, its group and its place; nothing when `to` is no folder, is the favourite's own or
    // another favourite's. The look at `to` is made on its pool (ThreadPools::forPath of the utility
    // pool), so that a volume that stopped answering cannot hold the window: the change is made, against
    // the favourites of that moment, when the look answers that a folder is there; nothing changes before.
    void setFavoriteURLWhenChecked(const QString& url, const QString& to);
    bool renameFavorite(const QString& url, const QString& name);
    bool setFavoriteGroup(const QString& url, const QString& group);
    bool renameFavoriteGroup(const QString& oldName, const QString& newName);
    void removeFavoriteGroup(const QString& name);
    // Rewrites favourites at or below folders that moved (deepest source first), each carried by the
    // first relocation whose source holds it (whole components), so that in a chain of renames a
    // favourite moves once. A favourite moves only where a folder is found: the new places are looked at
    // on the pool of the first one (ThreadPools::forPath of the utility pool; one on a network file
    // system is taken as there without a look), and the favourites of that moment are rewritten when the
    // look answers; nothing changes before.
    void rebaseFavorites(const QList<FileOperationTransfer>& relocations);
    // The same for one folder that moved from `from` to `to`.
    void rebaseFavorites(const QString& from, const QString& to);
    // Empties the favourites and removes K and K.metadata.v2; the group names stay.
    void clearFavorites();
    // How many of the looks at favourites' folders (those above: adding, pointing, following a move; the
    // start-up's resolution of the restored favourites; the references a save had to do without) have not
    // answered yet; each answer is counted off in the same queued call that changes the favourites or
    // saves them.
    int pendingFolderLooks() const { return m_pendingFolderLooks; }

    // --- Frequently used places ---------------------------------------------------------------------

    // The location key of a place: the canonical file URL of a folder, any other address as it is.
    static QString locationKey(const QString& url);
    QList<QString> orderedFrequentlyUsedLocationURLs(const QList<QString>& urls) const;
    // Offsets count among the visible (not hidden) places of `urls` in the user's order.
    void moveFrequentlyUsedLocations(const QList<QString>& urls, const QList<int>& fromOffsets, int toOffset);
    void hideFrequentlyUsedLocation(const QString& url);
    bool isFrequentlyUsedLocationHidden(const QString& url) const;
    void restoreFrequentlyUsedLocations();
    const QSet<QString>& hiddenFrequentlyUsedLocationURLs() const { return m_hiddenFrequentlyUsed; }
    const QStringList& frequentlyUsedLocationOrder() const { return m_frequentlyUsedOrder; }
    // The iCloud place: "iCloud Drive" if listed, else the first cloud location.
    std::optional<CloudLocation> iCloudRootLocation() const;

    // --- Volumes and network shares -----------------------------------------------------------------

    // Starts a new scan of the mounted volumes; a scan still running is cancelled and its result dropped.
    void refreshVolumes();
    // Remembers and mounts the share a typed address names; the outcome arrives through
    // connectionErrorMessage and, once mounted, through the volume refresh.
    void connectNetworkShare(const QString& address);
    // Unmounts a connected share; nothing for a share that is only remembered.
    void disconnectNetworkShare(const NetworkShare& share);
    // Removes a share from the history (it stays listed while it is mounted).
    void forgetNetworkShare(const NetworkShare& share);
    // The history as stored (canonical addresses, stored order, duplicates kept).
    QStringList rememberedNetworkShareURLs() const;

    // Stored keys.
    QString metadataKey() const;
    QString groupsKey() const;
    QString hiddenFrequentlyUsedKey() const;
    QString frequentlyUsedOrderKey() const;
    QString networkSharesKey() const;

    static QString invalidAddressMessage();

Q_SIGNALS:
    void favoritesChanged(const QList<SidebarLocation>& favorites);
    void favoriteGroupNamesChanged(const QStringList& names);
    void externalVolumesChanged(const QList<SidebarLocation>& volumes);
    void networkSharesChanged(const QList<NetworkShare>& shares);
    void cloudLocationsChanged(const QList<CloudLocation>& locations);
    void oneDriveLocationsChanged(const QList<CloudLocation>& locations);
    void connectionErrorMessageChanged(const std::optional<QString>& message);
    void hiddenFrequentlyUsedLocationURLsChanged();
    void frequentlyUsedLocationOrderChanged();
    // A volume went away (emitted before the volumes are scanned again) or came (after the scan started).
    void unmountedVolume(const QString& mountPoint);
    void mountedVolume(const QString& mountPoint);
    // Every published change.
    void changed();

public:
    // One favourite in its saved form.
    struct StoredFavoriteRecord {
        QString url; // as stored: an absolute URL string
        std::optional<QString> name;
        std::optional<QString> group;
        std::optional<SessionFileReference> reference;
        bool isSeparator = false;
    };

private:
    struct StoredFavorites;
    struct FolderLook;
    struct FolderAnswers;

    void fillDefaults();
    void setFavorites(QList<SidebarLocation> favorites);
    void setFavoriteGroupNames(QStringList names);
    void setExternalVolumes(QList<SidebarLocation> volumes);
    void setNetworkShares(QList<NetworkShare> shares);

    // setFavoriteURLWhenChecked once `to` is known to be a folder (its location).
    bool pointFavoriteAt(const QString& url, const SidebarLocation& to);
    bool insertFavorite(SidebarLocation entry, std::optional<int> index, std::optional<QString> group);
    // rebaseFavorites once the new places are known: each favourite whose URL `moved` holds goes to the
    // folder given there.
    void applyRebase(const QHash<QString, QString>& moved);
    // The favourites with each one whose URL `moved` holds at the folder given there (keeping its custom
    // name and group), those whose URL `dropped` holds left out, and every later entry of a URL already
    // listed left out; none when that changes nothing.
    std::optional<QList<SidebarLocation>> relocatedFavorites(const QHash<QString, QString>& moved,
                                                             const QSet<QString>& dropped) const;
    SidebarLocation location(const QString& path) const;
    // The first entry matching the URL (folders compared standardized), or -1.
    int indexOfFavorite(const QString& url) const;
    // The first entry whose URL equals the standardized URL, or -1.
    qsizetype indexOfExactURL(const QString& url) const;
    int indexAfterGroup(const QString& group) const;
    QString firstGroup() const;

    // Saves the favourites and the group names: merges this instance's changes since it last read or
    // wrote them into the values stored now, in one write transaction (see the class comment), and takes
    // in the result.
    void persistFavorites();
    void restoreFavorites();
    // Resolves and checks the restored favourites' folders off the main thread: the folders of each
    // volume on that volume's pool (ThreadPools::groupedByPool), so that a volume that stopped answering
    // holds only its own favourites' answer. Each volume's answer goes to applyRestoredFolders as it
    // comes.
    void lookAtRestoredFolders(const QList<FolderLook>& looks);
    // The look itself. Any thread. A path on a network file system is not checked (the resolver does not
    // touch one either), so that a dead server holds no other volume's favourites.
    static FolderAnswers resolveRestoredFolders(const SessionFileReferenceResolving& resolver,
                                                const std::function<bool(const QString&)>& isNonFolder,
                                                const std::function<bool(const QString&)>& isOnRemoteVolume,
                                                const QList<FolderLook>& looks);
    // Applies one volume's answer by URL to the favourites of now; the save the restore owes, if any,
    // comes with the `last` answer.
    void applyRestoredFolders(const FolderAnswers& answers, bool last);
    // Takes the references of `paths` not yet known nor being taken, off the main thread, those of each
    // volume on that volume's pool; once a volume's come they are kept and, while one of them is a
    // favourite's, the favourites are saved again.
    void takeReferences(const QStringList& paths);
    // The references of `wanted` (not yet known, marked as being taken), taken on `pool`.
    void takeReferencesOn(QThreadPool* pool, const QStringList& wanted);
    StoredFavorites readStoredFavorites(const DefaultsStore& store) const;
    QStringList readBackKeptAside(QList<StoredFavoriteRecord>& records) const;
    std::optional<SidebarLocation> storedLocation(const StoredFavoriteRecord& record) const;
    QList<SidebarLocation> storedLocations(const QList<StoredFavoriteRecord>& records) const;
    // The reference to save for each folder of `favorites`, touching no folder: the one taken for it,
    // else the one `stored` holds for that very path with a bookmark, else one made from the mount table
    // alone, the folder then being added to `unknown` (once, in list order).
    QHash<QString, SessionFileReference> referencesToSave(const QList<SidebarLocation>& favorites,
                                                          const QList<StoredFavoriteRecord>& stored,
                                                          QStringList& unknown) const;
    QByteArray metadataText(const QList<SidebarLocation>& favorites,
                            const QHash<QString, SessionFileReference>& references) const;
    void persistHiddenFrequentlyUsedLocations();
    void writeKeptAside(const QList<std::pair<QString, QVariant>>& entries);

    void applyVolumeSnapshot(VolumeSnapshot snapshot);
    void refreshCloudLocations();
    void rememberNetworkShare(const QString& url);
    void writeNetworkShareHistory(const QStringList& urls);
    QList<NetworkShare> connectedShares() const;
    void finishConnection(const QString& url, const std::optional<QString>& failure);

    QString resolveTrashURL() const;
    QString localizedRootVolumeName() const;

    DefaultsStore& m_defaults;
    QString m_favoritesKey;
    std::shared_ptr<const SessionFileReferenceResolving> m_resolver;
    QPointer<VolumeSource> m_volumes;
    ShareMounting& m_mounter;
    Environment m_environment;

    QList<SidebarLocation> m_favorites;
    int m_pendingFolderLooks = 0;
    QStringList m_favoriteGroupNames;
    QList<SidebarLocation> m_externalVolumes;
    QList<NetworkShare> m_networkShares;
    QList<CloudLocation> m_cloudLocations;
    QList<CloudLocation> m_oneDriveLocations;
    std::optional<QString> m_connectionErrorMessage;
    QSet<QString> m_hiddenFrequentlyUsed;
    QStringList m_frequentlyUsedOrder;

    QString m_homeURL;
    QString m_userDisplayName;
    QString m_downloadsURL;
    QString m_documentsURL;
    QString m_desktopURL;
    QString m_trashURL;
    QString m_rootVolumeURL;
    QString m_rootVolumeDisplayName;

    QSet<QString> m_checkedForUnreadable; // keys whose stored predecessor was checked by a write
    // The favourites and group names as stored when this instance last read or wrote them: the base of
    // the merge with other instances' writes.
    QList<SidebarLocation> m_storedFavorites;
    QStringList m_storedGroupNames;
    // By folder: taken off the main thread, or stored and found by the restoration at its own path; once.
    QHash<QString, SessionFileReference> m_references;
    QSet<QString> m_referencesBeingTaken; // folders whose reference is being taken
    // Set at restoration when the stored favourites must be written anyway (see the class comment); the
    // next save clears it.
    bool m_saveAfterRestoring = false;
    // Kept-aside metadata keys read back at restoration, marked as read back by the next save.
    QStringList m_readBackToMark;
    std::shared_ptr<CancellationToken> m_volumeRefresh;
    qint64 m_volumeRefreshGeneration = 0;
};

} // namespace sorvandel
