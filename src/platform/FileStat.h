#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <sys/stat.h>

#include "platform/AppError.h"

namespace sorvandel {

// What statx reports about one item, as the file model needs it. Dates are UTC; the birth time is
// absent where the file system does not keep one.
struct FileStatInfo {
    mode_t mode = 0;
    quint64 size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<QDateTime> modificationTime;
    std::optional<QDateTime> accessTime;
    std::optional<QDateTime> changeTime;
    std::optional<QDateTime> birthTime;

    bool isDirectory() const { return S_ISDIR(mode); }
    bool isSymbolicLink() const { return S_ISLNK(mode); }
    bool isRegular() const { return S_ISREG(mode); }
};

// statx(2) for one item. Thread-safe. `call` is the system call, replaceable so tests can make it fail.
class FileStat {
public:
    using StatxCall =
        std::function<int(int dirfd, const char* path, int flags, unsigned mask, struct statx*)>;

    FileStat();

    // `follow` false inspects a symbolic link itself. Errors map errno for reading.
    Result<FileStatInfo> stat(const QString& path, bool follow = false) const;
    // Relative to an open folder descriptor, by native name bytes: the listing's fast path.
    Result<FileStatInfo> statAt(int dirfd, const char* name, bool follow, const QString& pathForErrors) const;

    static FileStatInfo fromStatx(const struct statx& sx);

    StatxCall call;
};

} // namespace sorvandel
