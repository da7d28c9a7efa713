#include "TreeWalk.h"

#include <fcntl.h>
#include <vector>

#include "platform/DirectoryReader.h"
#include "platform/FolderDescent.h"

namespace sorvandel::TreeWalk {

namespace {

// A subfolder found while listing, entered later: its name and the identity lstat gave it, which the
// folder opened under that name must still have.
struct Subfolder {
    QByteArray name;
    struct stat status;
};

// A listed folder whose subfolders are still to be walked, the most recently found last.
struct ListedFolder {
    QByteArray path;
    std::vector<Subfolder> subfolders;
};

// Visits every entry of the open folder `fd` (whose path is `path`) and keeps its subfolders in `listed`.
Step listFolder(int fd, const QByteArray& path, const Visitor& visit, ListedFolder& listed) {
    listed.path = path;
    auto reader = DirectoryReader::duplicate(fd);
    if (!reader)
        return Step::Continue;
    const QByteArray prefix = path.endsWith('/') ? path : path + '/';
    while (const dirent* entry = reader->next()) {
        struct stat info {};
        const bool examined = ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (visit(prefix + QByteArray(entry->d_name), examined ? &info : nullptr) == Step::Stop)
            return Step::Stop;
        if (examined && S_ISDIR(info.st_mode))
            listed.subfolders.push_back({QByteArray(entry->d_name), info});
    }
    return Step::Continue;
}

} // namespace

Outcome walk(const QByteArray& root, const Visitor& visit) {
    auto top = DirectoryReader::open(root, DirectoryReader::Links::refuse);
    if (!top)
        return Outcome::RootUnreadable;
    FolderDescent descent(top->fd());
    // listed[i] is the folder at level i - 1 of the descent (listed[0] the root).
    std::vector<ListedFolder> listed(1);
    if (listFolder(top->fd(), root, visit, listed.back()) == Step::Stop)
        return Outcome::Stopped;
    while (!listed.empty()) {
        ListedFolder& current = listed.back();
        if (current.subfolders.empty()) {
            listed.pop_back();
            if (descent.depth() > 0)
                descent.leave();
            continue;
        }
        const Subfolder next = std::move(current.subfolders.back());
        current.subfolders.pop_back();
        const QByteArray path = (current.path.endsWith('/') ? current.path : current.path + '/') + next.name;
        // A folder replaced since it was listed, or one that holds itself (a bind mount), is not entered.
        struct stat status {};
        UniqueFd fd = descent.open(next.name, status);
        if (!fd.isValid() || status.st_dev != next.status.st_dev || status.st_ino != next.status.st_ino ||
            descent.holds(status))
            continue;
        const int folderFd = fd.get();
        descent.enter(std::move(fd), next.name, status);
        listed.emplace_back();
        if (listFolder(folderFd, path, visit, listed.back()) == Step::Stop)
            return Outcome::Stopped;
    }
    return Outcome::Completed;
}

} // namespace sorvandel::TreeWalk
