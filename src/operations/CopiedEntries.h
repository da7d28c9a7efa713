#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>
#include <sys/stat.h>

namespace sorvandel {

// Entries of an item tree a removal may take, by their native paths relative to the item (empty for the
// item itself, else beginning with "/"), each with the status it had when it was known. Two uses:
// - what a copy walked of its source tree, with the status each entry was copied from: a move removes
//   from its source only those entries, unchanged, so that whatever appeared in the source or changed
//   there after the copy read it stays;
// - what a copy made, with the status of each made entry once written: a copy taken back (cancelled,
//   failed, rolled back) loses only those entries, so that whatever someone moved into it stays.
// Used by one thread at a time; copies share their data until one changes.
class CopiedEntries {
public:
    // Notes the entry as known with `status` (lstat; links not followed); a later call for the same
    // entry replaces the earlier status.
    void add(const QByteArray& relative, const struct stat& status);
    // Calls `visit` with each entry and the status it is known with (device, inode, kind, size,
    // modification and change time; the other fields zero), in no particular order: add() with the
    // same values makes an equal set, so a caller may store the entries and read them back.
    void
    forEach(const std::function<void(const QByteArray& relative, const struct stat& status)>& visit) const;

    // Whether the entry at `relative` showing `status` now is one that was copied, unchanged: the same
    // device, inode and kind; for anything but a folder also the same size, modification and change time
    // (a folder's own times change with its entries, which are judged one by one). The source itself is
    // judged without its change time: hiding it under a work name changes that.
    bool holds(const QByteArray& relative, const struct stat& status) const;

    bool isEmpty() const { return m_entries.isEmpty(); }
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
