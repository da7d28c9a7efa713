#pragma once

#include "files/SessionFileReference.h"
#include "platform/MountTable.h"

#include <QString>
#include <functional>
#include <optional>

namespace sorvandel {

// How the models reach the resolver, so tests can supply their own.
class SessionFileReferenceResolving {
public:
    virtual ~SessionFileReferenceResolving() = default;
    // The reference of a standardized path (or the virtual Applications folder's URL string). Never
    // fails: what cannot be read is left out.
    virtual SessionFileReference reference(const QString& location) const = 0;
    // The same reference without a bookmark, made without touching the folder itself (from the mount
    // table alone), so a folder on a dead server cannot hold the caller.
    virtual SessionFileReference referenceWithoutBookmark(const QString& location) const {
        SessionFileReference made = reference(location);
        made.bookmarkData.reset();
        return made;
    }
    // The folder's current path (or the virtual folder's URL string), or none. Does not check that the
    // folder exists.
    virtual std::optional<QString> currentURL(const SessionFileReference& reference) const = 0;
};

// Makes and resolves session file references. The bookmark is a versioned blob of our own: device,
// inode, path and volume identifier. Resolving looks for the recorded identity (the inode, on the same
// device or, after a remount, on the recorded volume): at the stored path, then in the old parent folder
// (a rename), then at the volume's current mount point plus the relative components, the volume found
// by identifier and else by remount address (it must match exactly one mount). Only when nothing holds
// the identity is an item at the stored path taken (the folder was deleted and made again), and else the
// volume's mount point plus the components, unchecked. A folder moved to another parent while the
// program was closed is not followed.
// A folder on a network file system of the mount table, or one a local link leads into such a mount
// (MountTable::remoteMountPointReached), is never touched: it gets no bookmark, and a bookmark of one
// resolves to its stored path unchecked, so a server that stopped answering cannot hold the caller (the
// main thread restores and saves sessions). Its listing, off the thread, tells.
// No state apart from the replaceable mount-table source; any thread; every call asks afresh.
class SessionFileReferenceResolver final : public SessionFileReferenceResolving {
public:
    SessionFileReferenceResolver();

    SessionFileReference reference(const QString& location) const override;
    SessionFileReference referenceWithoutBookmark(const QString& location) const override;
    std::optional<QString> currentURL(const SessionFileReference& reference) const override;

    // The identifier of a mount's volume: its UUID, plus the mount's root when that is not "/".
    static std::optional<QString> volumeIdentifier(const MountEntry& entry);
    // The components of `path` below `volume` (both standardized), or none when it is not below it.
    static std::optional<QStringList> relativePathComponents(const QString& path, const QString& volume);

    std::function<Result<MountTable>()> mountTable;

private:
    std::optional<QString> resolveBookmark(const QByteArray& data,
                                           const SessionFileReference& reference) const;
    // The volume's current mount point plus the reference's components, not checked on disk.
    std::optional<QString> pathOnVolume(const SessionFileReference& reference) const;
    bool isOnRemoteVolume(const QString& path) const;
    std::optional<QString> mountedVolume(const SessionFileReference& reference) const;
};

} // namespace sorvandel
