#include "FolderDescent.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace sorvandel {

int FolderDescent::openFolderAt(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

UniqueFd FolderDescent::open(const QByteArray& name, struct stat& status) {
    const int at = innermost();
    if (at < 0)
        return UniqueFd();
    UniqueFd fd(m_openCall(at, name.constData()));
    if (fd.isValid() && ::fstat(fd.get(), &status) != 0)
        fd.reset();
    return fd;
}

void FolderDescent::enter(UniqueFd fd, const QByteArray& name, const struct stat& status) {
    m_open += fd.isValid() ? 1 : 0;
    m_levels.push_back({std::move(fd), name, status.st_dev, status.st_ino});
    closeExcessLevels();
}

void FolderDescent::leave() {
    UniqueFd left = std::move(m_levels.back().fd);
    m_levels.pop_back();
    m_closedBelow = std::min(m_closedBelow, m_levels.size());
    if (!left.isValid())
        return;
    --m_open;
    // Coming back up to a level whose descriptor was closed: its folder is the one just left's "..",
    // opened from there in one step instead of from the top, and kept only when it is the very folder
    // the level entered (a folder moved meanwhile is reopened by name, and fails, in folder()).
    if (m_levels.empty() || m_levels.back().fd.isValid())
        return;
    Level& level = m_levels.back();
    UniqueFd up(m_openCall(left.get(), ".."));
    struct stat status {};
    if (up.isValid() && ::fstat(up.get(), &status) == 0 && status.st_dev == level.device &&
        status.st_ino == level.inode) {
        level.fd = std::move(up);
        ++m_open;
        m_closedBelow = std::min(m_closedBelow, m_levels.size() - 1);
    }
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
    while (m_open > kOpenLevels && m_closedBelow < m_levels.size()) {
        Level& level = m_levels[m_closedBelow++];
        if (level.fd.isValid()) {
            level.fd.reset();
            --m_open;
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
        UniqueFd next(m_openCall(at, step.name.constData()));
        struct stat status {};
        if (!next.isValid() || ::fstat(next.get(), &status) != 0)
            return -1;
        if (status.st_dev != step.device || status.st_ino != step.inode) {
            errno = ESTALE;
            return -1;
        }
        step.fd = std::move(next);
        ++m_open;
        m_closedBelow = std::min(m_closedBelow, size_t(i));
        // The outer levels just passed go again as the descent goes deeper.
        closeExcessLevels();
    }
    return m_levels[size_t(index)].fd.get();
}

} // namespace sorvandel
