/*
 * Remembers what each copied entry looked like and later tests fresh lstat results against that
 * record. add() fills the hash, holds() compares one status with its entry, and isHeldWholeAt()
 * walks a tree and counts how many entries pass holds(). Keys are relative, so a tree can be
 * checked under another path.
 */
#include "operations/CopiedEntries.h"

#include "platform/TreeWalk.h"

namespace sorvandel {

namespace {

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

void CopiedEntries::add(const QByteArray& relative, const struct stat& status) {
    // Only the file type bits are kept: 0100644 is stored as 0100000. Adding a path twice keeps
    // the later status.
    m_entries.insert(relative, Entry{status.st_dev, status.st_ino, mode_t(status.st_mode & S_IFMT),
                                     status.st_size, status.st_mtim, status.st_ctim});
}

void CopiedEntries::forEach(
    const std::function<void(const QByteArray& relative, const struct stat& status)>& visit) const {
    for (auto entry = m_entries.constBegin(); entry != m_entries.constEnd(); ++entry) {
        struct stat status {};
        status.st_dev = entry->device;
        status.st_ino = entry->inode;
        status.st_mode = entry->kind;
        status.st_size = entry->size;
        status.st_mtim = entry->modified;
        status.st_ctim = entry->changed;
        visit(entry.key(), status);
    }
}

bool CopiedEntries::holds(const QByteArray& relative, const struct stat& status) const {
    const auto found = m_entries.constFind(relative);
    if (found == m_entries.constEnd())
        return false;
    const Entry& entry = found.value();
    if (entry.device != status.st_dev || entry.inode != status.st_ino ||
        entry.kind != mode_t(status.st_mode & S_IFMT))
        return false;
    if (S_ISDIR(status.st_mode))
        return true;
    return entry.size == status.st_size && sameTime(entry.modified, status.st_mtim) &&
           (relative.isEmpty() || sameTime(entry.changed, status.st_ctim));
}

bool CopiedEntries::isHeldWholeAt(const QByteArray& path) const {
    struct stat top {};
    if (::lstat(path.constData(), &top) != 0 || !holds({}, top))
        return false;
    // Starts at 1 for the top, matched just above. With three entries recorded and one file since
    // modified, the count ends at 2 and the answer is false.
    qsizetype held = 1;
    if (S_ISDIR(top.st_mode))
        TreeWalk::walk(path, [&](const QByteArray& entry, const struct stat* status) {
            // Cutting the prefix off "/a/src/x" leaves "/x", the form of the keys, so `path` must
            // not end in a slash.
            if (status && holds(entry.mid(path.size()), *status))
                ++held;
            return TreeWalk::Step::Continue;
        });
    return held == m_entries.size();
}

} // namespace sorvandel
