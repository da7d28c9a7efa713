#include "FileItemSort.h"

#include <QHash>
#include <algorithm>
#include <tuple>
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

std::vector<qsizetype> order(const QList<FileItem>& items, FileSortOption by, bool ascending) {
    NameCollator& collator = NameCollator::shared();
    const qsizetype count = items.size();
    // Every key of the sort lies in one arena and the entries sorted are small and trivially copyable,
    // so a comparison reads the two entries and two runs of key bytes, never the large items; only ties
    // of the keys go to the full order.
    struct Entry {
        quint32 nameOffset;
        quint32 nameLength;
        quint32 kindOffset;
        quint32 kindLength;
        quint32 index;
        bool isDirectory;
    };
    QByteArray arena;
    arena.reserve(count * 24);
    // Kind texts are shared strings, so one key per distinct kind is enough.
    QHash<QString, std::pair<quint32, quint32>> kindKeys;
    std::vector<Entry> entries;
    entries.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const FileItem& item = items[i];
        Entry entry{quint32(arena.size()), 0, 0, 0, quint32(i), item.isDirectory};
        entry.nameLength = quint32(collator.appendKey(item.name, arena));
        if (by == FileSortOption::kind) {
            auto it = kindKeys.constFind(item.kindDescription);
            if (it == kindKeys.cend()) {
                const auto offset = quint32(arena.size());
                it = kindKeys.insert(item.kindDescription,
                                     {offset, quint32(collator.appendKey(item.kindDescription, arena))});
            }
            std::tie(entry.kindOffset, entry.kindLength) = *it;
        }
        entries.push_back(entry);
    }
    const char* keys = arena.constData();
    const auto names = [keys](const Entry& a, const Entry& b) {
        return NameCollator::compareKeys(keys + a.nameOffset, a.nameLength, keys + b.nameOffset,
                                         b.nameLength);
    };
    const Comparator comparator(by, ascending);
    const auto fullOrder = [&](const Entry& a, const Entry& b) {
        return comparator(
            items[a.index], items[b.index], [&] { return names(a, b); },
            [&] {
                return NameCollator::compareKeys(keys + a.kindOffset, a.kindLength, keys + b.kindOffset,
                                                 b.kindLength);
            });
    };
    if (by == FileSortOption::name) {
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            if (a.isDirectory != b.isDirectory)
                return a.isDirectory;
            const int byName = names(a, b);
            if (byName != 0)
                return ascending ? byName < 0 : byName > 0;
            return fullOrder(a, b);
        });
    } else {
        std::stable_sort(entries.begin(), entries.end(), fullOrder);
    }
    std::vector<qsizetype> positions;
    positions.reserve(size_t(count));
    for (const Entry& entry : entries)
        positions.push_back(qsizetype(entry.index));
    return positions;
}

QList<FileItem> sorted(const QList<FileItem>& items, FileSortOption by, bool ascending) {
    QList<FileItem> result;
    result.reserve(items.size());
    for (const qsizetype index : order(items, by, ascending))
        result.append(items[index]);
    return result;
}

QList<FileItem> sorted(QList<FileItem>&& items, FileSortOption by, bool ascending) {
    std::vector<qsizetype> positions = order(items, by, ascending);
    // Each cycle of the permutation is rotated through one spare item: moves only, no copies.
    for (qsizetype start = 0; start < qsizetype(positions.size()); ++start) {
        if (positions[size_t(start)] == start)
            continue;
        FileItem spare = std::move(items[start]);
        qsizetype place = start;
        while (positions[size_t(place)] != start) {
            const qsizetype from = positions[size_t(place)];
            items[place] = std::move(items[from]);
            positions[size_t(place)] = place;
            place = from;
        }
        items[place] = std::move(spare);
        positions[size_t(place)] = place;
    }
    return std::move(items);
}

} // namespace sorvandel::FileItemSort
