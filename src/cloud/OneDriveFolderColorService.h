#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "cloud/OneDriveAccountIdentity.h"
#include "cloud/OneDriveFolderMetadata.h"
#include "cloud/OneDrivePathKeys.h"
#include "cloud/OneDriveSyncDatabaseReaders.h"
#include "platform/Clock.h"

namespace sorvandel {

// The file-system calls the service makes, replaceable in tests. Paths are decoded with PathCodec.
struct OneDriveFileSystemCalls {
    struct FileStamp {
        qint64 modifiedNanoseconds = 0;
        qint64 size = 0;
        quint64 inode = 0;
    };
    // The names in a folder (no "." or ".."), in listing order; nothing when it cannot be listed.
    std::function<std::optional<QStringList>(const QString& folder)> listFolder;
    // The bytes of an extended attribute of at most `maximumSize` bytes; nothing when it is missing,
    // larger, or cannot be read.
    std::function<std::optional<QByteArray>(const QString& path, const QByteArray& name,
                                            qsizetype maximumSize)>
        readAttribute;
    // The attributes of a file, following symbolic links; nothing when they cannot be read.
    std::function<std::optional<FileStamp>(const QString& path)> stat;

    static OneDriveFileSystemCalls real();
};

// What the OneDrive sync client knows about the user's synced folders, for the whole process: the
// metadata of every synced folder by path key, and the account top page of every local OneDrive folder.
//
// Threads: every member may be called from any thread. refresh() does blocking file and database work
// and runs off the main thread; look-ups are short. Two locks: `m_refreshLock` serialises refreshes and
// guards the change signature and the throttle; `m_lock` guards the published maps and the revision.
// The order is always m_refreshLock, then m_lock; look-ups take only m_lock and see either the whole old
// or the whole new state.
class OneDriveFolderColorService {
public:
    using RootMap = OneDriveRootMap;
    using FolderMap = OneDriveFolderMap;
    using OnlineRootMap = OneDriveOnlineRootMap;
    using Signature = std::map<QString, QString>;

    // The process-wide instance for the current user's home folder; never released.
    static OneDriveFolderColorService& shared();

    explicit OneDriveFolderColorService(const QString& homePath, Clock& clock = Clock::system(),
                                        OneDriveFileSystemCalls calls = OneDriveFileSystemCalls::real());
    OneDriveFolderColorService(const OneDriveFolderColorService&) = delete;
    OneDriveFolderColorService& operator=(const OneDriveFolderColorService&) = delete;

    // Re-reads the client's files when they changed; at most once a second unless forced. True when the
    // folder map or the online roots changed.
    bool refresh(bool force);

    // The metadata stored under the key of `path`, or nothing.
    std::optional<OneDriveFolderMetadata> metadata(const QString& path) const;
    // 0 at start, one more at every change of the published maps.
    qint64 revision() const;
    // The account top page shared by every path, or nothing (empty list, a path outside every root,
    // paths of different accounts).
    std::optional<QUrl> myFilesURL(const QStringList& paths) const;

    // Each OneDrive folder of "Library/CloudStorage" mapped to itself, and its storage folder inside
    // each of the client's group containers mapped to it.
    RootMap visibleRoots() const;

    const QString& homePath() const { return m_homePath; }

private:
    struct Database {
        QString path;
        QString slot;
    };
    std::vector<Database> databases() const;
    Signature signature(const RootMap& roots, const std::vector<Database>& databases) const;
    bool publish(FolderMap folders, OnlineRootMap onlineRoots);

    const QString m_homePath;
    Clock& m_clock;
    const OneDriveFileSystemCalls m_calls;

    mutable std::mutex m_lock;
    FolderMap m_folders;
    OnlineRootMap m_onlineRoots;
    qint64 m_revision = 0;

    std::mutex m_refreshLock;
    Signature m_lastSignature;
    std::optional<std::chrono::steady_clock::time_point> m_lastCheck; // none: the distant past
};

} // namespace sorvandel
