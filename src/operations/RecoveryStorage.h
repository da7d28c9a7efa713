#pragma once

#include <QString>

#include "platform/AppError.h"

namespace sorvandel {

// The recovery storage of the user's recoverable deletions ($XDG_DATA_HOME/sorvandel/Undo Recovery): one
// folder per deleted item, holding its copy. The folder is this user's alone (mode 0700), opened through the
// private-state opener, so nobody else can put anything into it or exchange what it holds; it is the one
// place besides the trash where items are removed as trees by their names, and only inside it.
// Thread-safe; every call blocks on the file system.
namespace RecoveryStorage {

// The storage folder's path; only $XDG_DATA_HOME is created here.
Result<QString> directory();
// The storage folder, made (mode 0700) when missing and closed to others when an earlier version left it
// open; fails when it is not this user's alone.
Result<QString> open();
// Removes the item tree at `path` when it lies inside the storage folder (below it, never the folder
// itself, by path and by the folders it resolves to); anything else is refused (EPERM) and left alone.
// With `opensUpFolders`, folders copied read-only into the storage are given owner access first.
Result<void> removeInside(const QString& path, bool opensUpFolders = false);

} // namespace RecoveryStorage

} // namespace sorvandel
