#pragma once

#include <QByteArray>
#include <functional>
#include <sys/stat.h>

namespace sorvandel {

// A depth-first walk over every entry below a folder, hidden ones included, that never follows a
// symbolic link: entries are examined with lstat, links count as themselves, and only real folders are
// entered (packages like any folder). Folders that cannot be listed are skipped, and so are a folder
// replaced between its listing and its turn and one that holds itself (a bind mount of an outer folder).
// Folders are entered by descriptor, one name at a time (FolderDescent), so a tree of any depth is walked
// whole; the paths handed to the visitor may then be longer than the system takes. Paths are native
// bytes. Runs entirely on the calling thread; safe to use from any thread.
namespace TreeWalk {

enum class Step { Continue, Stop };

// Called once per entry with its path and its lstat result, or nullptr when lstat failed (the entry is
// skipped but was still examined). Return Stop to end the walk.
using Visitor = std::function<Step(const QByteArray& path, const struct stat* info)>;

enum class Outcome { Completed, Stopped, RootUnreadable };

// Walks below `root`. A root that is not a real folder (a file, a symbolic link, missing) or cannot be
// listed yields RootUnreadable and visits nothing. The most recently found folder is entered next.
Outcome walk(const QByteArray& root, const Visitor& visit);

} // namespace TreeWalk

} // namespace sorvandel
