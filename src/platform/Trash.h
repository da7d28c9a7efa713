#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/AppError.h"
#include "platform/Clock.h"
#include "platform/MountTable.h"

namespace sorvandel {

// The freedesktop.org trash: items of the home volume go to $XDG_DATA_HOME/Trash, items of other
// volumes to $topdir/.Trash/$uid (when $topdir/.Trash is a real sticky folder) or $topdir/.Trash-$uid.
// The .trashinfo record (original path, deletion date) is written and flushed before the item moves,
// and the item is renamed without ever replacing anything, so other implementations (trash-cli, file
// managers) list and restore what we trash. Thread-safe; synchronous.
namespace Trash {

// Moves the item at the standardized absolute path into its volume's trash and returns where it now is
// (inside the trash's files/ folder). Fails with missingTrashError() when the volume has no usable trash.
// The record's deletion date is `clock`'s present time, in local time as the freedesktop trash format
// wants it. While the item moves, a hidden marker in info/ names its record and this process (see
// recoverInterruptedTrashing()).
Result<QString> trashItem(const QString& path, const Clock& clock = Clock::system());

// The home trash folder ($XDG_DATA_HOME/Trash, XDG_DATA_HOME defaulting to ~/.local/share).
QString homeTrashPath();
// Its files/ folder, where the trashed items lie: the folder a user browses as the trash.
QString homeTrashFilesPath();
// Makes the home trash with its files/ and info/ folders (mode 0700, the folders above it too) where they
// are missing, as a desktop does on first use: a new account's trash opens empty instead of failing. Fails
// when they cannot be made or one of them is not this user's own folder.
Result<void> ensureHomeTrash();
// The name that folder goes by wherever it is shown (sidebar, tab, window title, breadcrumb).
inline const QString displayName = QStringLiteral(u"ゴミ箱");

// Whether the standardized absolute path is a trash's files/ folder or lies inside one: the home trash's,
// or this user's trash of another volume ($topdir/.Trash/$uid or $topdir/.Trash-$uid). Decided from the
// path alone, without asking the file system, so it may be asked on the main thread.
bool isInTrash(const QString& path);

// The .trashinfo record of an item lying directly in a trash's files/ folder; empty for any other path.
QString infoPathOf(const QString& trashedItem);

// Writes and flushes the record of an item that is about to go (back) into a trash under the name it
// has in `trashedItem` (directly inside a trash's files/ folder), saying it came from `originalPath` and
// was deleted now (on `clock`). Never replaces a record: fails with EEXIST when one exists, with EINVAL for
// a path that is not in a trash's files/ folder.
Result<void> writeInfoOf(const QString& trashedItem, const QString& originalPath,
                         const Clock& clock = Clock::system());

// Removes the record of an item that left the trash. A missing record is not an error.
Result<void> removeInfoOf(const QString& trashedItem);

// The largest record takeInfoOf() keeps: far above what a path and a date take.
inline constexpr qint64 maximumInfoSize = 64 * 1024;

// Removes the record of an item that was moved out of a trash's files/ folder and returns its bytes as
// they were, so that an undo can put the record back with putBackInfoOf(). nullopt when the path is not
// in a trash's files/ folder or has no record; a record larger than maximumInfoSize is removed all the
// same (it names an item no longer there) and not kept.
Result<std::optional<QByteArray>> takeInfoOf(const QString& trashedItem);

// Writes the bytes takeInfoOf() returned as the record of an item about to go back into a trash under the
// name it has in `trashedItem`, flushed, never replacing a record (EEXIST) and never outside a trash's
// files/ folder (EINVAL). The bytes are written as they were read, never interpreted.
Result<void> putBackInfoOf(const QString& trashedItem, const QByteArray& record);

// The trash folders of this user that exist: the home trash, then for each mount point (in the order
// given) $top/.Trash/$uid inside a real sticky .Trash, and $top/.Trash-$uid. Each must be a real folder
// (not a link) owned by the user; anything else is not ours to empty. Each folder is listed once.
QStringList userTrashFolders(const QStringList& mountPoints);

// The mount points of `table` whose trashes are this user's to list and to empty: neither a network mount
// nor one mounted inside a network mount (reaching it would ask that server). From the table alone, so
// it may be asked on any thread. In table order.
QStringList localMountPoints(const MountTable& table);

// This user's trash folders on the running system: userTrashFolders() of the local mount points of the
// current mount table (the home trash alone when the table cannot be read). The Trash lists the items of
// exactly these, and emptying it removes exactly them. Looks at each local volume: call off the main
// thread.
QStringList currentUserTrashFolders();

// Removes everything the trash holds: the entries of files/, info/ and expunged/ and the
// directorysizes cache, keeping the folders themselves. Never follows a link and never enters another
// volume (FileSystemCalls::removeItem). Goes on after a failure and returns the first error. Only the
// home trash, or a trash that userTrashFolders() lists for the local mount holding it in the running
// system's mount table (MountTable::current), is emptied: any other (a folder shaped like a trash where
// nothing is mounted, on a network mount, not the user's) is refused (EPERM, with a text that says it is
// not this user's trash) and nothing in it is touched. Looks at that one volume alone.
Result<void> emptyTrashFolder(const QString& trash);

// Removes the records that a process killed while trashing left without their item (it died between
// writing the record and moving the item), found by the marker it writes first. Records of running
// processes and of other machines are left alone. Call off the main thread (at launch).
void recoverInterruptedTrashing(const QString& trash);

AppError missingTrashError(const QString& path);
bool isMissingTrashError(const AppError& error);

} // namespace Trash

} // namespace sorvandel
