#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <sys/stat.h>

namespace sorvandel {

// What a copy walked of its source tree: each entry it copied, by its native path relative to the
// source (empty for the source itself, else beginning with "/"), with the status it was copied from. A
// move removes from its source only the entries this holds unchanged, so that whatever appeared in the
// source or changed there after the copy read it stays. Used by one thread at a time.
class CopiedEntries {
public:
    // Notes the entry as copied from `status` (lstat; links not followed).
    void add(const QByteArray& relative, const struct stat& status);

    // Whether the entry at `relative` showing `status` now is one that was copied, unchanged: the same
    // device, inode and kind; for anything but a folder also the same size, modification and change time
    // (a folder's own times change with its entries, which are judged one by one). The source itself is
    // judged without its change time: hiding it under a work name changes that.
    bool holds(const QByteArray& relative, const struct stat& status) const;

    bool isEmpty() const { return m_entries.isEmpty(); }
    // Calls `visit(relative, status)` for every entry, with a status holding what add() kept of it (device,
    // inode, kind, size, modification and change time), in no particular order.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            struct stat status {};
            status.st_dev = it->device;
            status.st_ino = it->inode;
            status.st_mode = it->kind;
            status.st_size = it->size;
            status.st_mtim = it->modified;
            status.st_ctim = it->changed;
            visit(it.key(), status);
        }
    }
    qsizetype size() const { return m_entries.size(); }

    // Whether the item tree at `path` (native bytes) still holds every entry copied, unchanged (it may
    // hold more).
    bool isHeldWholeAt(const QByteArray& path) const;

private:
    struct Entry {
        dev_t device = 0;
        ino_t inode = 0;
        mode_t kind = 0;
        off_t size = 0;
        struct timespec modified {};
        struct timespec changed {};
    };
    QHash<QByteArray, Entry> m_entries;
};

} // namespace sorvandel
