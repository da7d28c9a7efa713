#pragma once

#include <QString>
#include <QStringList>

namespace sorvandel {

// Whether a location lies in one of the cloud-provider folders of a home folder. Stateless; any thread.
namespace FileProviderLocationPolicy {

// Folders below a home folder that belong to cloud providers.
const QStringList& managedCloudRoots();

// True when `path` (or the path with symbolic links resolved) is one of the roots below `homePath` (or
// the home folder with links resolved), or lies below one. Callers pass the current user's home folder.
// Links are resolved neither on the main thread nor on a network mount (see
// MountTable::remoteMountPointOf), so the window never waits on a volume and no call waits on a server:
// a path there counts only as written.
bool isCloudProviderMount(const QString& path, const QString& homePath);

} // namespace FileProviderLocationPolicy

} // namespace sorvandel
