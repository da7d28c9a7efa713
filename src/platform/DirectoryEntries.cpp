#include "DirectoryEntries.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "platform/PathCodec.h"
#include "platform/UniqueDir.h"

namespace sorvandel::DirectoryEntries {

Result<std::vector<QByteArray>> names(const QString& folder) {
    const int fd = ::open(PathCodec::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, folder));
    const UniqueDir dir(::fdopendir(fd));
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return fail(AppError::fromErrno(error, FileAccess::Reading, folder));
    }
    std::vector<QByteArray> result;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        result.emplace_back(name);
        errno = 0;
    }
    if (errno != 0)
        return fail(AppError::fromErrno(errno, FileAccess::Reading, folder));
    return result;
}

} // namespace sorvandel::DirectoryEntries
