#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/stat.h>

#include "platform/AppError.h"

namespace sorvandel {

// Path helpers shared by the engine. The engine works on standardized absolute paths; where a caller
// hands it a URL string, only a local file URL (or an absolute path) is accepted. Thread-safe.
namespace OperationPaths {

// Native bytes of a path, for system calls.
QByteArray native(const QString& path);

// Existence as the file manager sees it: symbolic links are followed, so a dangling link is "nothing".
bool exists(const QString& path);
// Whether something, maybe a dangling link, stands at the path (lstat).
bool existsNoFollow(const QString& path);
// Whether the path names a folder, following symbolic links.
bool isDirectory(const QString& path);
std::optional<struct stat> lstatOf(const QString& path);

// Foundation-style name splitting: a name that begins with a dot and has no further dot, or that ends
// in a dot, has no extension.
QString pathExtension(const QString& name);
QString deletingPathExtension(const QString& name);

// The number of entries of an item tree, the item itself included, links not followed; nullopt when
// nothing stands at the path. Tells whether a failed removal already took part of a tree away.
std::optional<qint64> treeEntryCount(const QString& path);
// Whether the item still stands complete: present, with as many entries as counted before.
bool isStillComplete(const QString& path, std::optional<qint64> entriesBefore);

// A digest of what an item tree holds now: every entry's name, inode, kind, size, modification and change
// time, links not followed; nullopt when nothing stands at the path. Two digests of one tree differ when
// anything in it was written, added, removed or renamed in between (a file saved in place changes its
// change time, whatever it does to its modification time).
std::optional<QByteArray> changeFingerprint(const QString& path);

// A fresh hidden partial-copy name beside `target` (see WorkNames::partialTransferName).
QString partialPathFor(const QString& target);

// Errors name the user's item: one about our hidden partial, backup or journal (or the journal's
// temporary file) at `hiddenPaths` is told with the name of the item it stands for.
AppError namingUserItem(AppError error, const QStringList& hiddenPaths, const QString& item);

// Whether `path` is `ancestor` or lies inside it (component-wise).
bool isSameOrInside(const QString& path, const QString& ancestor);

} // namespace OperationPaths

} // namespace sorvandel
