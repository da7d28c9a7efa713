#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

#include "operations/CopiedEntries.h"
#include "operations/FileOperationCancellationToken.h"
#include "platform/AppError.h"

namespace sorvandel {

// The access a copy's top item is to have once placed: its mode and its access-control list (the
// bytes of system.posix_acl_access, empty for none).
struct FileCopyFinalAccess {
    bool isSet = false;
    mode_t mode = 0;
    QByteArray accessList;
};

// What a copy reports besides its byte count; each member is optional.
struct FileCopyOutputs {
    // Every entry copied, with the status it was copied from (a move removes only those).
    CopiedEntries* copied = nullptr;
    // Every entry the copy made at the destination, the top item included, with the made entry's status
    // (from its own descriptor) once the copy is done with it, a failed or cancelled copy's too: a copy
    // taken back removes only those, unchanged, and whatever someone moved into it stays.
    CopiedEntries* made = nullptr;
    // One line naming what the destination could not keep of the metadata (tags, comments, other
    // extended attributes, access-control lists): the data is copied whole all the same.
    QStringList* notes = nullptr;
    // When given, the top item keeps owner-only access (a folder 0700, a file 0600 or 0700) after the
    // copy, so that nobody else can put anything into it or change it before it is placed; its final
    // mode and access-control list are left here for FileCopyEngine::applyFinalAccess().
    FileCopyFinalAccess* topAccess = nullptr;
};

// The transfer executor's copy worker: writes one item tree to a new place (which must not exist) in
// 4 MiB chunks with copy_file_range, stopping between chunks while the operation is paused and at once
// when it is cancelled, then carries over mode, times, user.* extended attributes and POSIX ACLs (and
// ownership when running as root). It knows nothing of partial names, conflicts or batches: the caller
// copies to a partial name and removes it on failure.
//
// Safety: every file is created with O_EXCL and owner-only permissions until its copy is complete (the top
// item until its caller places it, when the caller asks: Outputs::topAccess);
// symbolic links are copied as links and never followed; FIFOs, sockets and devices are never opened
// (they fail with a clear error). Data reaches the device before the call returns: one fsync for a single
// file, one syncfs for a tree, so a caller that then renames the copy into place never exposes a file
// whose data a crash could lose. A caller that copies many items may instead take the flush upon itself
// (Durability::callerFlushes): it then syncs the destination's file system once for a batch of copies,
// and renames none of them into place before that sync has succeeded.
//
// Synchronous; runs on the caller's thread and blocks it, also while paused. The system calls are
// function values so tests can make them fail (ENOSPC, ENOTSUP...). Thread-safe for concurrent calls.
class FileCopyEngine {
public:
    static constexpr std::int64_t chunkSize = 4 * 1024 * 1024;

    // Running byte count after each chunk (the count passed in plus the bytes copied so far).
    using Progress = std::function<void(std::int64_t completedBytes)>;

    // Who brings the copy's data to the device: the engine before returning, or the caller later.
    enum class Durability { flushed, callerFlushes };

    struct SystemCalls {
        std::function<ssize_t(int in, int out, size_t length)> copyFileRange;
        std::function<ssize_t(int fd, const void* data, size_t length)> write;
        std::function<int(int fd, const char* name, const void* value, size_t size)> setXattr;
        std::function<int(int fd)> fsync;
    };

    FileCopyEngine();

    using FinalAccess = FileCopyFinalAccess;
    using Outputs = FileCopyOutputs;

    // Told the status of the top item of a copy the moment it has made it, before anything is written into
    // it, so a caller can record what it made.
    using TopItemMade = std::function<void(const struct stat& status)>;

    // Copies `source` to `destination`; returns the new byte count. Cancellation fails with
    // AppError::cancelled(), checked at the start of every item and before every chunk. `token` may be null.
    // A FIFO, socket or device cannot be copied: as the top item it fails the copy; inside a folder it
    // does too, unless `leftOut` is given, where its source path is then listed and the copy goes on.
    // What `outputs` asks for is filled in as the copy goes (see Outputs).
    Result<std::int64_t> copyRecursively(const QString& source, const QString& destination,
                                         const FileOperationCancellationToken* token,
                                         std::int64_t completedBytes, const Progress& progress,
                                         QStringList* leftOut = nullptr,
                                         Durability durability = Durability::flushed,
                                         const TopItemMade& topItemMade = {},
                                         const Outputs& outputs = {}) const;

    // Puts the final access (see Outputs::topAccess) on the copy at `path` just before it is placed,
    // while it is still the item `made` (its status when made); a link has none. Errors name `path`.
    static Result<void> applyFinalAccess(const QString& path, const struct stat& made,
                                         const FinalAccess& access);

    // Copies mode, times, extended attributes and ACLs without following a link at either end. Where the
    // destination refuses them (EPERM, EACCES, EINVAL, ENOTTY, ENOTSUP), falls back to
    // copyPortableMetadataBestEffort; other errors fail with operationFailed("メタデータのコピー").
    Result<void> copyMetadata(const QString& source, const QString& destination) const;
    // Modification date and permissions only; never fails.
    static void copyPortableMetadataBestEffort(const QString& source, const QString& destination);

    // The bytes a copy of the tree will count: the logical sizes of everything that is neither a folder
    // nor a link; links are not followed; unreadable entries count 0. Never fails.
    static std::int64_t estimatedByteCount(const QString& path);

    SystemCalls calls;

public:
    // One entry on the way through a tree (internal).
    struct Item {
        int directory;        // open folder holding the entry
        const char* name;     // the entry's native name in it
        const Item* parent;   // the folder's own item; null at the top
        QString topPath;      // the full path of the top item
        QString path() const; // the full path, built only for errors
        // The native path below the top item (empty for the top, else beginning with "/").
        QByteArray relativePath() const;
    };

private:
    struct Context;
    // `known`: the source's lstat, when the caller has just taken it (the top item); else it is taken here.
    Result<void> copyEntry(Context& context, const Item& source, const Item& destination,
                           const struct stat* known = nullptr) const;
    Result<void> copyRegularFile(Context& context, const Item& source, const Item& destination,
                                 const struct stat& sourceStat) const;
    Result<void> copyFolder(Context& context, const Item& source, const Item& destination,
                            const struct stat& sourceStat) const;
    Result<void> copyLink(const Item& source, const Item& destination, const struct stat& sourceStat) const;
    Result<void> copyStream(Context& context, int in, int out, const Item& source,
                            const Item& destination) const;
    // `leftOutKinds` (when given) collects what the destination refused, by kind (copyMetadata()
    // otherwise leaves it out silently); `topAccess` (when given) takes the mode and access-control list
    // in place of the item, which stays owner-only.
    Result<void> copyMetadataFds(int sourceFd, int destinationFd, const struct stat& sourceStat,
                                 const Item& source, QStringList* leftOutKinds = nullptr,
                                 FinalAccess* topAccess = nullptr) const;
    static Result<void> closeFolders(const Context& context);
};

} // namespace sorvandel
