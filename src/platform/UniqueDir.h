#pragma once

#include <dirent.h>
#include <memory>

namespace sorvandel {

// Closes a directory stream when it goes away. A stream made by fdopendir() owns its descriptor, so the
// descriptor is closed with it.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

using UniqueDir = std::unique_ptr<DIR, DirCloser>;

} // namespace sorvandel
