#include "FileItemSort.h"

#include <algorithm>
#include <numeric>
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
    std::vector<qsizetype> order(count);
    std::iota(order.begin(), order.end(), 0);
    const Comparator comparator(by, ascending);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return comparator(
            items[a], items[b], [&] { return keys[a].name.compare(keys[b].name); },
            [&] { return keys[a].kind->compare(*keys[b].kind); });
    });
    QList<FileItem> result;
    result.reserve(count);
    for (qsizetype index : order)
        result.append(items[index]);
    return result;
}

} // namespace sorvandel::FileItemSort
