#pragma once

#include <QByteArray>
#include <QString>

#include "platform/AppError.h"

namespace sorvandel {

// Safe forms of the file-system changes the program makes. Paths are absolute; names are native bytes
// through PathCodec. Nothing here follows a symbolic link that it did not ask to follow. Thread-safe.
namespace FileSystemCalls {

// Renames without ever replacing what stands at `to` (renameat2 RENAME_NOREPLACE). Where the file
// system lacks the flag, a file is linked and then unlinked; a folder fails closed (ENOTSUP) so nothing
// is ever replaced. Errors map errno for writing, with `to` as the path for EEXIST.
Result<void> renameNoReplace(const QString& from, const QString& to);

// Removes an item and, for a folder, everything below it, without following symbolic links (a link is
// removed, never what it points to). A missing item is an error (ENOENT).
Result<void> removeItem(const QString& path);

// Flushes a file or folder to the device (fsync on a read-only descriptor).
Result<void> syncPath(const QString& path);

// Writes `contents` to `path` through a fresh temporary name in the same folder (owner-only, O_EXCL),
// fsyncs it, renames it over `path` and fsyncs the folder: a reader sees the old or the new content.
Result<void> writeFileAtomically(const QString& path, const QByteArray& contents);

// Reads a whole regular file of at most `maxSize` bytes without following a final symbolic link.
Result<QByteArray> readSmallFile(const QString& path, qint64 maxSize);

} // namespace FileSystemCalls

} // namespace sorvandel
