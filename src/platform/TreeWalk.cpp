#include "TreeWalk.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "platform/UniqueDir.h"

namespace sorvandel::TreeWalk {

namespace {

// Opens a folder without following a link in its last component.
UniqueDir openFolder(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return UniqueDir(dir);
}

bool isDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

Outcome walk(const QByteArray& root, const Visitor& visit) {
    UniqueDir first = openFolder(root);
    if (!first)
        return Outcome::RootUnreadable;
    std::vector<QByteArray> pending;
    auto listFolder = [&](DIR* dir, const QByteArray& folder) {
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        while (const dirent* entry = ::readdir(dir)) {
            if (isDotEntry(entry->d_name))
                continue;
            const QByteArray path = prefix + QByteArray(entry->d_name);
            struct stat info {};
            const bool examined = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
            if (visit(path, examined ? &info : nullptr) == Step::Stop)
                return Step::Stop;
            if (examined && S_ISDIR(info.st_mode))
                pending.push_back(path);
        }
        return Step::Continue;
    };
    if (listFolder(first.get(), root) == Step::Stop)
        return Outcome::Stopped;
    first.reset();
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        const UniqueDir dir = openFolder(folder);
        if (dir && listFolder(dir.get(), folder) == Step::Stop)
            return Outcome::Stopped;
    }
    return Outcome::Completed;
}

} // namespace sorvandel::TreeWalk
