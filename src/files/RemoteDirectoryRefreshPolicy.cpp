/*
 * Sorts a folder by the first test that matches: cloud storage by path, then the shared cache of
 * ubiquitous items, then the mount table. The order matters, since a cloud folder that lies on a
 * remote mount counts as cloud.
 */
#include "RemoteDirectoryRefreshPolicy.h"

#include "files/FileProviderLocationPolicy.h"
#include "files/UbiquitousLocationCache.h"
#include "platform/PathCodec.h"

#include <climits>
#include <cstdlib>

namespace sorvandel::RemoteDirectoryRefreshPolicy {

Mode mode(const QString& path, const QString& homePath, const MountTable* mounts) {
    if (FileProviderLocationPolicy::isCloudProviderMount(path, homePath))
        return Mode::cloud;
    if (UbiquitousLocationCache::shared().isUbiquitous(path))
        return Mode::cloud;
    Result<MountTable> current = mounts ? Result<MountTable>(*mounts) : MountTable::current();
    if (!current)
        return Mode::none;
    // The volume is the one holding the folder itself, symbolic links resolved.
    char resolved[PATH_MAX];
    // When realpath() fails, for instance because the folder is gone, the path as given is looked
    // up instead, with its links unresolved.
    const QString real = ::realpath(PathCodec::encode(path).constData(), resolved)
                             ? PathCodec::decode(QByteArrayView(resolved))
                             : PathCodec::standardize(path);
    const MountEntry* entry = current->entryContaining(real);
    return entry && entry->isRemote() ? Mode::networkVolume : Mode::none;
}

} // namespace sorvandel::RemoteDirectoryRefreshPolicy
