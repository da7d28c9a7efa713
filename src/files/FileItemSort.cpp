#include "FileItemSort.h"

#include <algorithm>
#include <vector>

#include "files/FilePathOrder.h"
#include "platform/NameCollator.h"

namespace sorvandel::FileItemSort {

namespace {

template <class T>
int compareOptional(const std::optional<T>& a, const std::optional<T>& b) {
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

// Collation keys of one sort, made once per item so that comparisons are plain byte compares.
struct Keys {
    QCollatorSortKey name;
    std::optional<QCollatorSortKey> kind;
};

class Comparator {
public:
    Comparator(FileSortOption by, bool ascending)
        : m_by(by)
        , m_ascending(ascending) {}

    template <class NameCompare, class KindCompare>
    bool operator()(const FileItem& l, const FileItem& r, NameCompare names, KindCompare kinds) const {
        if (m_by == FileSortOption::name && l.isDirectory != r.isDirectory)
            return l.isDirectory;
        const int primary = primaryComparison(l, r, names, kinds);
        if (primary != 0)
            return m_ascending ? primary < 0 : primary > 0;
        const int byName = m_by == FileSortOption::name ? 0 : names();
        if (byName != 0)
            return byName < 0;
        return FilePathOrder::precedes(l.url, r.url);
    }

private:
    template <class NameCompare, class KindCompare>
    int primaryComparison(const FileItem& l, const FileItem& r, NameCompare names, KindCompare kinds) const {
        switch (m_by) {
        case FileSortOption::name:
            return names();
        case FileSortOption::modificationDate:
            return compareOptional(l.modificationDate, r.modificationDate);
        case FileSortOption::fileSize:
            return compareOptional(l.fileSize, r.fileSize);
        case FileSortOption::kind:
            return kinds();
        }
        return 0;
    }

    FileSortOption m_by;
    bool m_ascending;
};

} // namespace

bool lessThan(const FileItem& left, const FileItem& right, FileSortOption by, bool ascending) {
    const NameCollator& collator = NameCollator::shared();
    return Comparator(by, ascending)(
        left, right, [&] { return collator.compare(left.name, right.name); },
        [&] { return collator.compare(left.kindDescription, right.kindDescription); });
}

QList<FileItem> sorted(const QList<FileItem>& items, FileSortOption by, bool ascending) {
    NameCollator& collator = NameCollator::shared();
    const qsizetype count = items.size();
    std::vector<Keys> keys;
    keys.reserve(count);
    // Kind texts are shared strings, so one key per distinct kind is enough.
    QHash<QString, QCollatorSortKey> kindKeys;
    for (const FileItem& item : items) {
        Keys k{collator.sortKey(item.name), std::nullopt};
        if (by == FileSortOption::kind) {
            auto it = kindKeys.constFind(item.kindDescription);
            if (it == kindKeys.cend())
                it = kindKeys.insert(item.kindDescription, collator.sortKey(item.kindDescription));
            k.kind = *it;
        }
        keys.push_back(std::move(k));
    }
    // Sort small trivially copyable entries: the name order is settled from the entry alone (folder flag and
    // a pointer to the precomputed key) without touching the large items; only ties go to the full order.
    struct Entry {
        const Keys* keys;
        qsizetype index;
        bool isDirectory;
    };
    std::vector<Entry> order;
    order.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        order.push_back(Entry{&keys[i], i, items[i].isDirectory});
    const Comparator comparator(by, ascending);
    const auto fullOrder = [&](const Entry& a, const Entry& b) {
        return comparator(
            items[a.index], items[b.index], [&] { return a.keys->name.compare(b.keys->name); },
            [&] { return a.keys->kind->compare(*b.keys->kind); });
    };
    if (by == FileSortOption::name) {
        std::stable_sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
            if (a.isDirectory != b.isDirectory)
                return a.isDirectory;
            const int names = a.keys->name.compare(b.keys->name);
            if (names != 0)
                return ascending ? names < 0 : names > 0;
            return fullOrder(a, b);
        });
    } else {
        std::stable_sort(order.begin(), order.end(), fullOrder);
    }
    QList<FileItem> result;
    result.reserve(count);
    for (const Entry& entry : order)
        result.append(items[entry.index]);
    return result;
}

} // namespace sorvandel::FileItemSort
