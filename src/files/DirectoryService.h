#pragma once

#include <QByteArray>
#include <QSet>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "files/DirectoryLoading.h"
#include "files/FileItemReader.h"

namespace sorvandel {

// Errors of the folder listing, as AppError with serviceName "DirectoryServiceError".
namespace DirectoryServiceError {
enum class Case { unsupportedURL = 1, notDirectory, doesNotExist };
QString serviceName();
// "ローカルファイル以外は開けません: " and the location as given.
AppError unsupportedURL(const QString& location);
// "フォルダを開けません: " and the path: something that is no folder stands there, or it cannot be looked at.
AppError notDirectory(const QString& path);
// "フォルダが見つかりません: " and the path: nothing stands there (a folder never made, a mistyped path).
AppError doesNotExist(const QString& path);
} // namespace DirectoryServiceError

// The production folder listing. Keeps no state between calls, except that a listing of a folder on a
// network mount that has not ended yet is joined by a second request for the same folder (the server may
// hold it); any number of callers may share one.
// A listing runs on the user-initiated pool (a network mount's own, see ThreadPools::forPath): it
// refreshes the OneDrive records first for folders in cloud-provider storage, reads the entries, lets the
// file-operation engine repair replacements that a crashed process left half done (and reads again when
// it did), drops the engine's work files and, unless asked for, hidden items, builds one FileItem per
// entry, in parallel for large folders, and returns them sorted by name ascending (FileItemSort).
// Entries that are mount points of network file systems (by the mount table) are looked at on their
// mount's own pool, the listing waiting for them at most mountPointAnswerWait: one whose server has not
// answered by then is listed as a folder awaiting details (FileItem::isAwaitingDetails), and its look
// goes on, joined by every later listing, until untilEntriesAnswer() tells that it answered.
class DirectoryService final : public DirectoryLoading {
public:
    DirectoryService();

    QCoro::Task<Result<QList<FileItem>>> contents(QString of, bool includingHiddenFiles,
                                                  CancellationTokenPtr cancellation = {}) override;
    QCoro::Task<Result<QList<FileItem>>> entries(QString of, QStringList names, bool includingHiddenFiles,
                                                 CancellationTokenPtr cancellation = {}) override;
    // What recovery in a shared folder left there for the user (RecoveryLeftovers), once, and for the
    // Trash the volumes whose trash did not answer its latest listing (unansweredTrashNote).
    std::optional<QString> takeNote(const QString& of) override;
    // The note of a Trash listing that left out the trashes of the volumes mounted at `mountPoints`:
    // "ボリューム「…」が応答しないため、そのゴミ箱の項目を表示していません。", each named by its folder's
    // name.
    static QString unansweredTrashNote(const QStringList& mountPoints);
    // Listings are sorted by name ascending on the worker (see load()).
    bool listsInNameOrder() const override { return true; }
    // Local folders of more than `parallelThreshold` entries hand their first `firstBatchSize` entries
    // on first; network folders (whose listings are joined) and the Applications folder come whole.
    QCoro::Task<Result<QList<FileItem>>> contentsInBatches(QString of, bool includingHiddenFiles,
                                                           CancellationTokenPtr cancellation,
                                                           FirstBatch firstBatch) override;

    // The whole listing, synchronously on the calling thread, of `location` as contents() takes it (a
    // standardized absolute path, which is listed as it is, or the Applications folder's address).
    // `cancellation` may be null. `firstBatch`, when set, is called on this thread with the first entries
    // of a large folder before the rest is built.
    Result<QList<FileItem>> load(const QString& location, bool includingHiddenFiles,
                                 const CancellationToken* cancellation,
                                 const FirstBatch& firstBatch = {}) const;

    // The items of this user's trashes on the volume mounted at `mountPoint`, besides the home trash.
    // Blocks on that volume.
    QList<FileItem> loadVolumeTrash(const QString& mountPoint, bool includingHiddenFiles) const;

    // The named entries of a folder, synchronously on the calling thread (see entries()).
    Result<QList<FileItem>> loadEntries(const QString& folder, const QStringList& names,
                                        bool includingHiddenFiles,
                                        const CancellationToken* cancellation) const;

    // The engine's partial copies, replacement backups and journals. The listing never shows them,
    // except a backup that no recorded journal accounts for (the old item of a replacement whose record
    // was lost), which it shows as an ordinary hidden item, and so an item under the name of a work item
    // that the engine has no record of making (FileReplacementTransaction::unrecordedWorkItems) or under a
    // journal's name that no record holds (FileReplacementTransaction::unrecordedJournals).
    static bool isWorkFileName(QByteArrayView name);
    // The work files among `names` (native names of `folder`) that a listing with hidden items shows all
    // the same, as the user's: backups that no recorded journal accounts for
    // (FileReplacementTransaction::unaccountedBackups), items under work names that the program did
    // not record making (FileReplacementTransaction::unrecordedWorkItems), and items under journal names
    // that the journal registry holds no record of (FileReplacementTransaction::unrecordedJournals).
    // Blocks on the file system.
    static QSet<QByteArray> shownWorkFiles(const QString& folder, const std::vector<QByteArray>& names);

    // Repairs interrupted replacements in a folder given its entries (absolute paths of the entries that
    // can concern the engine); true when something changed. Called only for folders holding such
    // entries. Defaults to the engine's recovery.
    std::function<Result<bool>(const QString& folder, const QStringList& candidates)>
        recoverPendingTransactions;
    // Brings the OneDrive folder records up to date (not forced) before a cloud-provider folder is read.
    std::function<void()> refreshOneDriveMetadata;
    // The current user's home folder, for the cloud-provider test.
    std::function<QString()> homeDirectory;
    // Waits for the looks at network mount points that a listing started (see the class comment).
    QCoro::Task<> untilEntriesAnswer(QString of, QStringList names,
                                     CancellationTokenPtr cancellation = {}) override;
    // For the Trash: waits until one of the volumes whose trash the latest listing of the Trash went
    // without (unansweredTrashNote) answers, through the read that listing left waiting.
    QCoro::Task<bool> untilLeftOutVolumesAnswer(QString of, CancellationTokenPtr cancellation = {}) override;

    // The Trash's listing (the home trash's files/ folder) holds the items of this user's trash of every
    // local volume, as emptying it removes them all. The mount points of those volumes, from the mount
    // table alone (default Trash::localMountPoints of the current table), and the trash folders on one of
    // them (default Trash::userTrashFolders of that mount point; the home trash among them is skipped),
    // which blocks on that volume.
    std::function<QStringList()> trashVolumes;
    std::function<QStringList(const QString& mountPoint)> volumeTrashFolders;
    // How long the Trash's listing waits for each other volume's trash. Each volume's trash is read on
    // that volume's own pool (ThreadPools::forNetworkMount), so a volume that stopped answering (a server
    // on the network, or a local FUSE server) holds only its own threads; the listing shows the volumes
    // that answered in time and its note (takeNote) names the others. A read still waiting is joined by
    // the next listings.
    std::chrono::milliseconds volumeTrashAnswerWait{1000};
    // Reads a folder's entry names (without "." and ".."); replaceable so tests can make it fail.
    std::function<Result<std::vector<QByteArray>>(const QString& folder)> readEntryNames;

    FileItemReader reader;
    // Folders with more entries than this are built on several threads of the user-initiated pool.
    qsizetype parallelThreshold = 2048;
    // How many entries of such a folder are handed on ahead (a few screens of rows).
    qsizetype firstBatchSize = 256;
    // How long a listing waits for the servers of the network mounts inside the folder.
    std::chrono::milliseconds mountPointAnswerWait{300};

private:
    Result<QList<FileItem>> loadFolder(const QString& path, bool includingHiddenFiles,
                                       const CancellationToken* cancellation,
                                       const FirstBatch& firstBatch = {}) const;
    Result<QList<FileItem>> loadMergedApplications(bool includingHiddenFiles,
                                                   const CancellationToken* cancellation) const;
    Result<QList<FileItem>> loadMergedTrash(bool includingHiddenFiles,
                                            const CancellationToken* cancellation) const;
    Result<std::vector<QByteArray>> readRecovered(const QString& path) const;
    Result<QList<FileItem>> buildItems(const QString& path, const std::vector<QByteArray>& names,
                                       const CancellationToken* cancellation,
                                       const FirstBatch& firstBatch = {}) const;
    // The entries `names` of `folder` that are network mount points, each looked at on its mount's pool
    // and waited for until mountPointAnswerWait has passed: its item, its failure, or none (no answer).
    std::vector<std::optional<Result<FileItem>>> readMountPoints(const QString& folder,
                                                                 const std::vector<QByteArray>& names) const;
    // Fills the places of the listing's mount points (left empty by buildItems): the item when its server
    // answered in time, else a folder awaiting details; one that failed is left out.
    void placeMountPoints(const QString& path, const std::vector<QByteArray>& names,
                          const QSet<QByteArray>& mountPointNames, FileItem* slots,
                          std::vector<char>& built) const;
};

} // namespace sorvandel
