/*
 * Reads file metadata with statx and turns it into a FileStatInfo. stat() forwards to statAt(),
 * which makes the system call through `call` and converts the answer with fromStatx().
 */
#include "FileStat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/sysmacros.h>

#include "platform/PathCodec.h"

namespace sorvandel {

namespace {

constexpr unsigned wantedMask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_ATIME | STATX_CTIME | STATX_BTIME;

// The kernel clears the bit of a time it cannot supply, such as a birth time on some file systems,
// and the date is then absent instead of 1970. Nanoseconds count forward even before 1970: -1 s
// and 250000000 ns give -750 ms. Fractions of a millisecond are cut off.
std::optional<QDateTime> toDate(const struct statx_timestamp& t, unsigned mask, unsigned bit) {
    if (!(mask & bit))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(t.tv_sec * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

} // namespace

// Whatever stands in `call` must follow statx: 0 for success, otherwise non-zero with errno set,
// since statAt() reads errno.
FileStat::FileStat()
    : call([](int dirfd, const char* path, int flags, unsigned mask, struct statx* out) {
        return ::statx(dirfd, path, flags, mask, out);
    }) {}

FileStatInfo FileStat::fromStatx(const struct statx& sx) {
    FileStatInfo info;
    info.mode = sx.stx_mode;
    info.size = sx.stx_size;
    info.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    info.inode = sx.stx_ino;
    info.modificationTime = toDate(sx.stx_mtime, sx.stx_mask, STATX_MTIME);
    info.accessTime = toDate(sx.stx_atime, sx.stx_mask, STATX_ATIME);
    info.changeTime = toDate(sx.stx_ctime, sx.stx_mask, STATX_CTIME);
    info.birthTime = toDate(sx.stx_btime, sx.stx_mask, STATX_BTIME);
    return info;
}

Result<FileStatInfo> FileStat::stat(const QString& path, bool follow) const {
    // AT_FDCWD makes a relative path start from the current folder.
    return statAt(AT_FDCWD, PathCodec::encode(path).constData(), follow, path);
}

Result<FileStatInfo> FileStat::statAt(int dirfd, const char* name, bool follow,
                                      const QString& pathForErrors) const {
    struct statx sx {};
    // Without `follow` a symbolic link is described itself, not its target.
    const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_STATX_SYNC_AS_STAT;
    if (call(dirfd, name, flags, wantedMask, &sx) != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, pathForErrors));
    return fromStatx(sx);
}

} // namespace sorvandel
