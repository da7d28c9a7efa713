/*
 * Stores how each source's name conflict is settled and, for replacements, which item the decision
 * was about. decide() writes both maps under the same standardized path. Later resolution() gives
 * the choice, and isDecidedReplacement() compares the item now at the destination with the
 * recorded identity, so a decision does not carry over to a different item.
 */
#include "FileConflictResolutionPlan.h"

#include "operations/OperationPaths.h"
#include "platform/Location.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace sorvandel {

FileConflictResolution FileConflictResolutionPlan::resolution(const QString& sourceURL) const {
    const std::optional<QString> path = Location::localPath(sourceURL);
    if (path) {
        const auto found = resolutionsBySourcePath.constFind(*path);
        if (found != resolutionsBySourcePath.cend())
            return *found;
    }
    return defaultResolution;
}

namespace {

// Device (major in the high half, minor in the low half, as the history reads it), inode and kind.
std::optional<FileIdentity> kindIdentityOf(const QString& path) {
    // lstat describes a symbolic link itself, so a link and its target have different identities.
    const std::optional<struct stat> st = OperationPaths::lstatOf(path);
    if (!st)
        return std::nullopt;
    FileIdentity identity;
    // Major 8 and minor 1 give 0x0000000800000001.
    identity.device = (std::uint64_t(major(st->st_dev)) << 32) | minor(st->st_dev);
    identity.inode = st->st_ino;
    identity.fileType = std::uint16_t(st->st_mode & S_IFMT);
    identity.isDirectory = S_ISDIR(st->st_mode);
    return identity;
}

} // namespace

void FileConflictResolutionPlan::decide(const QString& sourceURL, FileConflictResolution resolution,
                                        const QString& destinationURL) {
    const QString source = Location::standardized(sourceURL);
    resolutionsBySourcePath.insert(source, resolution);
    // Clears the identity of an earlier decision; changing `replace` to `skip` would otherwise
    // leave it behind for replacedItem() to return.
    replacedItemsBySourcePath.remove(source);
    if (resolution != FileConflictResolution::replace)
        return;
    const std::optional<QString> destination = Location::localPath(destinationURL);
    // Nothing there (gone meanwhile) records an empty identity, which no item matches.
    replacedItemsBySourcePath.insert(
        source, destination ? kindIdentityOf(*destination).value_or(FileIdentity{}) : FileIdentity{});
}

std::optional<FileIdentity> FileConflictResolutionPlan::replacedItem(const QString& sourceURL) const {
    const std::optional<QString> path = Location::localPath(sourceURL);
    if (!path)
        return std::nullopt;
    const auto found = replacedItemsBySourcePath.constFind(*path);
    if (found == replacedItemsBySourcePath.cend())
        return std::nullopt;
    return *found;
}

bool FileConflictResolutionPlan::isDecidedReplacement(const QString& sourceURL,
                                                      const QString& destination) const {
    const std::optional<FileIdentity> decided = replacedItem(sourceURL);
    // No record and an empty record differ: without one any destination is accepted, while the
    // empty identity from decide() makes the comparison below fail.
    if (!decided)
        return true;
    const std::optional<FileIdentity> current = kindIdentityOf(destination);
    // An item that has vanished since the decision gives no current identity, so the answer is
    // false.
    return current && current->device == decided->device && current->inode == decided->inode &&
           current->fileType == decided->fileType;
}

bool FileConflictResolutionPlan::canReplace() const {
    if (defaultResolution == FileConflictResolution::replace)
        return true;
    // One `replace` override is enough, even when the default is `skip`; whether that source still
    // has a conflict is not checked.
    for (const FileConflictResolution value : resolutionsBySourcePath) {
        if (value == FileConflictResolution::replace)
            return true;
    }
    return false;
}

} // namespace sorvandel
