#include "DirectoryFingerprint.h"

#include "platform/DirectoryReader.h"
#include "platform/PathCodec.h"

#include <QHashFunctions>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace sorvandel {

namespace {

// The hash of one entry over its name, size, modification time, folder flag and download state (always
// empty here: Linux reports no cloud download state). Missing values hash as -1 and the most distant past.
quint64 entryHash(int folder, const char* name) {
    struct stat info {};
    const bool known = ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    const qint64 size = known ? qint64(info.st_size) : -1;
    const qint64 seconds = known ? qint64(info.st_mtim.tv_sec) : std::numeric_limits<qint64>::min();
    const qint64 nanoseconds = known ? qint64(info.st_mtim.tv_nsec) : 0;
    const quint8 isFolder = known && S_ISDIR(info.st_mode) ? 1 : 0;
    const QByteArrayView nameBytes(name, qsizetype(std::strlen(name)));
    return qHashMulti(0x5f3759df, nameBytes, size, seconds, nanoseconds, isFolder, QByteArrayView());
}

} // namespace

DirectoryFingerprint DirectoryFingerprint::make(const QString& path) {
    auto dir = DirectoryReader::open(path);
    if (!dir)
        return {};
    DirectoryFingerprint fingerprint{0, 0};
    while (const dirent* entry = dir->next()) {
        ++fingerprint.entryCount;
        fingerprint.digest ^= qint64(entryHash(dir->fd(), entry->d_name));
    }
    if (dir->error() != 0)
        return {};
    return fingerprint;
}

} // namespace sorvandel
