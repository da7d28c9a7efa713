#include "FolderDescent.h"

#include <cerrno>
#include <fcntl.h>

namespace sorvandel {

UniqueFd FolderDescent::open(const QByteArray& name, struct stat& status) {
    const int at = innermost();
    if (at < 0)
        return UniqueFd();
    UniqueFd fd(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.isValid() && ::fstat(fd.get(), &status) != 0)
        fd.reset();
    return fd;
}

void FolderDescent::enter(UniqueFd fd, const QByteArray& name, const struct stat& status) {
    m_levels.push_back({std::move(fd), name, status.st_dev, status.st_ino});
    closeExcessLevels();
}

void FolderDescent::leave() {
    m_levels.pop_back();
}

bool FolderDescent::holds(const struct stat& status) const {
    struct stat top {};
    if (::fstat(m_top, &top) == 0 && top.st_dev == status.st_dev && top.st_ino == status.st_ino)
        return true;
    for (const Level& level : m_levels) {
        if (level.device == status.st_dev && level.inode == status.st_ino)
            return true;
    }
    return false;
}

void FolderDescent::closeExcessLevels() {
    size_t open = 0;
    for (const Level& level : m_levels)
        open += level.fd.isValid() ? 1 : 0;
    for (Level& level : m_levels) {
        if (open <= kOpenLevels)
            break;
        if (level.fd.isValid()) {
            level.fd.reset();
            --open;
        }
    }
}

int FolderDescent::folder(qsizetype index) {
    if (index < 0)
        return m_top;
    if (m_levels[size_t(index)].fd.isValid())
        return m_levels[size_t(index)].fd.get();
    qsizetype start = index;
    while (start > 0 && !m_levels[size_t(start - 1)].fd.isValid())
        --start;
    for (qsizetype i = start; i <= index; ++i) {
        Level& step = m_levels[size_t(i)];
        const int at = i == 0 ? m_top : m_levels[size_t(i - 1)].fd.get();
        UniqueFd next(::openat(at, step.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!next.isValid() || ::fstat(next.get(), &status) != 0)
            return -1;
        if (status.st_dev != step.device || status.st_ino != step.inode) {
            errno = ESTALE;
            return -1;
        }
        step.fd = std::move(next);
        // The outer levels just passed go again as the descent goes deeper.
        closeExcessLevels();
    }
    return m_levels[size_t(index)].fd.get();
}

} // namespace sorvandel
