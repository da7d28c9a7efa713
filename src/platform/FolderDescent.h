#pragma once

#include <QByteArray>
#include <functional>
#include <sys/stat.h>
#include <vector>

#include "platform/UniqueFd.h"

namespace sorvandel {

// The folders a depth-first walk or removal stands in, outermost first, below one open folder (the top).
// Each is entered from the one above it by name, through an O_NOFOLLOW descriptor, so no path longer than
// one name ever reaches the system and a tree of any depth can be walked. At most kOpenLevels levels keep
// their descriptor open; the outer ones are closed and reopened when the descent comes back to them (from
// the level just left, through its "..", else one name at a time from the nearest open level), each
// checked to be the very folder it was (device and inode): a folder moved or swapped meanwhile fails
// (ESTALE) instead of leading the descent elsewhere. Entering and leaving a level cost a bounded number
// of calls whatever the depth.
//
// Not thread-safe; one walk at a time. The top descriptor is not owned and must stay open.
class FolderDescent {
public:
    static constexpr size_t kOpenLevels = 48;

    // Opens the folder `name` inside the open folder `folder` without following a link (openat with
    // O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); a descriptor, or -1 with errno set.
    using OpenCall = std::function<int(int folder, const char* name)>;
    static int openFolderAt(int folder, const char* name);

    explicit FolderDescent(int top, OpenCall openCall = openFolderAt)
        : m_top(top)
        , m_openCall(std::move(openCall)) {}

    // Opens the folder `name` inside the innermost level (the top when there is none) without following
    // a link. Its status (fstat) goes to `status`. -1 with errno set; the level is not entered.
    UniqueFd open(const QByteArray& name, struct stat& status);
    // Makes `fd`, opened by open() from the innermost level, the new innermost level.
    void enter(UniqueFd fd, const QByteArray& name, const struct stat& status);
    // Leaves the innermost level, closing its descriptor.
    void leave();

    qsizetype depth() const { return qsizetype(m_levels.size()); }
    // The descriptor of level `index` (the top for -1), reopened when it was closed; -1 with errno set
    // when that fails.
    int folder(qsizetype index);
    int innermost() { return folder(depth() - 1); }
    // Whether a folder with this device and inode is the top or a level: entering it again would loop.
    bool holds(const struct stat& status) const;

private:
    struct Level {
        UniqueFd fd;
        QByteArray name;
        dev_t device = 0;
        ino_t inode = 0;
    };

    void closeExcessLevels();

    int m_top;
    OpenCall m_openCall; // every folder the descent opens, ".." too
    std::vector<Level> m_levels;
    size_t m_open = 0;        // levels whose descriptor is open
    size_t m_closedBelow = 0; // every level below this index is closed
};

} // namespace sorvandel
