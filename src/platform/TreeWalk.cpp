#include "TreeWalk.h"

#include <fcntl.h>
#include <vector>

#include "platform/DirectoryReader.h"

namespace sorvandel::TreeWalk {

Outcome walk(const QByteArray& root, const Visitor& visit) {
    std::vector<QByteArray> pending;
    auto listFolder = [&](DirectoryReader& reader, const QByteArray& folder) {
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        while (const dirent* entry = reader.next()) {
            const QByteArray path = prefix + QByteArray(entry->d_name);
            struct stat info {};
            const bool examined = ::fstatat(reader.fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
            if (visit(path, examined ? &info : nullptr) == Step::Stop)
                return Step::Stop;
            if (examined && S_ISDIR(info.st_mode))
                pending.push_back(path);
        }
        return Step::Continue;
    };
    {
        // Closed before the walk goes deeper.
        auto first = DirectoryReader::open(root, DirectoryReader::Links::refuse);
        if (!first)
            return Outcome::RootUnreadable;
        if (listFolder(*first, root) == Step::Stop)
            return Outcome::Stopped;
    }
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        auto reader = DirectoryReader::open(folder, DirectoryReader::Links::refuse);
        if (reader && listFolder(*reader, folder) == Step::Stop)
            return Outcome::Stopped;
    }
    return Outcome::Completed;
}

} // namespace sorvandel::TreeWalk
