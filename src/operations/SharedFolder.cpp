/*
 * Decides whether others could rename items in an open folder: isShared() calls through call(),
 * whose default examine() gathers status and mount kind for judge(), which itself looks nothing
 * up.
 */
#include "operations/SharedFolder.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/MountTable.h"

namespace sorvandel::SharedFolder {

namespace {

bool isOnNetworkVolume(dev_t device) {
    const Result<MountTable> mounts = MountTable::current();
    // Without a mount table the folder counts as local, so owner and mode alone decide.
    if (!mounts)
        return false;
    // Of mounts stacked on one device the last one counts, as the table's own look-ups do.
    const MountEntry* found = nullptr;
    for (const MountEntry& entry : mounts->entries()) {
        if (entry.major == major(device) && entry.minor == minor(device))
            found = &entry;
    }
    return found && found->isRemote();
}

bool examine(int folder) {
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        return true;
    return judge(status, ::geteuid(), isOnNetworkVolume(status.st_dev));
}

} // namespace

bool judge(const struct stat& folder, uid_t user, bool onNetworkVolume) {
    if (onNetworkVolume)
        return true;
    if (folder.st_uid != user && folder.st_uid != 0)
        return true;
    // Mode 0775 gives true; 0755 and a sticky 01777 give false.
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0;
}

bool isShared(int folder) {
    return call()(folder);
}

Call& call() {
    // Returned by reference, so assigning through call() changes later isShared() answers.
    static Call current = examine;
    return current;
}

} // namespace sorvandel::SharedFolder
