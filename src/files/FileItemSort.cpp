#include "FileItemSort.h"

#include <QHash>
#include <QThread>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <vector>

#include "files/FilePathOrder.h"
#include "platform/Allocator.h"
#include "platform/NameCollator.h"
#include "platform/ThreadPools.h"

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

namespace {

// An item as the sort sees it: small and trivially copyable, its keys in an arena.
struct Entry {
    quint32 nameOffset;
    quint32 nameLength;
    quint32 kindOffset;
    quint32 kindLength;
    quint32 index;
    bool isDirectory;
};

// A run of the items whose keys and order one thread makes: keys into an arena of its own (offsets
// relative to it until the arenas are joined), then its entries sorted.
struct Run {
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray arena;
    std::vector<Entry> entries;
};

// Listings smaller than this are sorted on the calling thread alone.
constexpr qsizetype parallelThreshold = 8192;

// The complete order on entries over one arena: the sort key (with folders first by name), then the
// item's full order, then the position, so no two entries are equal and any sort gives one result.
class EntryOrder {
public:
    EntryOrder(const QList<FileItem>& items, FileSortOption by, bool ascending, const char* keys)
        : m_items(items)
        , m_by(by)
        , m_ascending(ascending)
        , m_keys(keys)
        , m_comparator(by, ascending) {}

    bool operator()(const Entry& a, const Entry& b) const {
        if (m_by == FileSortOption::name) {
            if (a.isDirectory != b.isDirectory)
                return a.isDirectory;
            const int byName = names(a, b);
            if (byName != 0)
                return m_ascending ? byName < 0 : byName > 0;
        }
        if (fullOrder(a, b))
            return true;
        if (fullOrder(b, a))
            return false;
        return a.index < b.index;
    }

private:
    int names(const Entry& a, const Entry& b) const {
        return NameCollator::compareKeys(m_keys + a.nameOffset, a.nameLength, m_keys + b.nameOffset,
                                         b.nameLength);
    }
    bool fullOrder(const Entry& a, const Entry& b) const {
        return m_comparator(
            m_items[a.index], m_items[b.index], [&] { return names(a, b); },
            [&] {
                return NameCollator::compareKeys(m_keys + a.kindOffset, a.kindLength, m_keys + b.kindOffset,
                                                 b.kindLength);
            });
    }

    const QList<FileItem>& m_items;
    FileSortOption m_by;
    bool m_ascending;
    const char* m_keys;
    Comparator m_comparator;
};

void makeKeys(const QList<FileItem>& items, FileSortOption by, Run& run) {
    NameCollator& collator = NameCollator::shared();
    run.arena.reserve((run.end - run.begin) * 24);
    run.entries.reserve(size_t(run.end - run.begin));
    // Kind texts are shared strings, so one key per distinct kind is enough.
    QHash<QString, std::pair<quint32, quint32>> kindKeys;
    std::vector<const QString*> names;
    names.reserve(size_t(run.end - run.begin));
    for (qsizetype i = run.begin; i < run.end; ++i)
        names.push_back(&items[i].name);
    const std::vector<std::pair<qsizetype, qsizetype>> nameKeys = collator.appendKeys(names, run.arena);
    for (qsizetype i = run.begin; i < run.end; ++i) {
        const FileItem& item = items[i];
        const auto [nameOffset, nameLength] = nameKeys[size_t(i - run.begin)];
        Entry entry{quint32(nameOffset), quint32(nameLength), 0, 0, quint32(i), item.isDirectory};
        if (by == FileSortOption::kind) {
            auto it = kindKeys.constFind(item.kindDescription);
            if (it == kindKeys.cend()) {
                const auto offset = quint32(run.arena.size());
                it = kindKeys.insert(item.kindDescription,
                                     {offset, quint32(collator.appendKey(item.kindDescription, run.arena))});
            }
            std::tie(entry.kindOffset, entry.kindLength) = *it;
        }
        run.entries.push_back(entry);
    }
}

// Where the first `taken` entries of the merge of two sorted ranges end in each of them: the merge of
// the ranges after those points is the rest of the whole merge. Entries never compare equal under the
// sort's order, so the split is the one std::merge makes.
template <class Iterator, class Order>
std::pair<Iterator, Iterator> mergeSplit(Iterator first, Iterator firstEnd, Iterator second,
                                         Iterator secondEnd, qsizetype taken, const Order& order) {
    const qsizetype firstSize = firstEnd - first;
    const qsizetype secondSize = secondEnd - second;
    qsizetype low = std::max<qsizetype>(0, taken - secondSize);
    qsizetype high = std::min(taken, firstSize);
    // The fewest entries of the first range such that its next one comes after the second range's part.
    while (low < high) {
        const qsizetype fromFirst = (low + high) / 2;
        const qsizetype fromSecond = taken - fromFirst;
        if (fromSecond > 0 && order(first[fromFirst], second[fromSecond - 1]))
            low = fromFirst + 1;
        else
            high = fromFirst;
    }
    return {first + low, second + (taken - low)};
}

} // namespace

std::vector<qsizetype> order(const QList<FileItem>& items, FileSortOption by, bool ascending) {
    const qsizetype count = items.size();
    // Every key of the sort lies in one arena and the entries sorted are small and trivially copyable,
    // so a comparison reads the two entries and two runs of key bytes, never the large items; only ties
    // of the keys go to the full order. Large listings make their keys and sort in runs on several
    // threads, then merge the sorted runs pairwise.
    const qsizetype threads = std::max(1, QThread::idealThreadCount());
    const qsizetype runCount = count > parallelThreshold ? threads : 1;
    std::vector<Run> runs(static_cast<size_t>(runCount));
    for (qsizetype r = 0; r < runCount; ++r) {
        runs[size_t(r)].begin = count * r / runCount;
        runs[size_t(r)].end = count * (r + 1) / runCount;
    }
    ThreadPools::forEachInParallel(ThreadPools::userInitiated(), runCount, [&](qsizetype r) {
        Run& run = runs[size_t(r)];
        makeKeys(items, by, run);
        const EntryOrder entryOrder(items, by, ascending, run.arena.constData());
        // A run already in order (a listing comes in name order) is checked in one pass, not sorted.
        if (!std::is_sorted(run.entries.begin(), run.entries.end(), entryOrder))
            std::sort(run.entries.begin(), run.entries.end(), entryOrder);
    });
    if (runCount == 1) {
        std::vector<qsizetype> positions;
        positions.reserve(size_t(count));
        for (const Entry& entry : runs.front().entries)
            positions.push_back(qsizetype(entry.index));
        return positions;
    }

    // One arena for all: each run's offsets move by the size of the arenas before it.
    // These arrays are large and fresh: in huge pages, filling them costs a few page faults, not
    // thousands.
    QByteArray arena;
    qsizetype arenaSize = 0;
    for (const Run& run : runs)
        arenaSize += run.arena.size();
    arena.reserve(arenaSize);
    adviseHugePages(arena.data(), size_t(arena.capacity()));
    std::vector<Entry> entries;
    entries.reserve(size_t(count));
    adviseHugePages(entries.data(), entries.capacity() * sizeof(Entry));
    std::vector<qsizetype> bounds{0};
    for (Run& run : runs) {
        const auto base = quint32(arena.size());
        arena.append(run.arena);
        for (Entry entry : run.entries) {
            entry.nameOffset += base;
            entry.kindOffset += base;
            entries.push_back(entry);
        }
        bounds.push_back(qsizetype(entries.size()));
        run = Run();
    }
    const EntryOrder entryOrder(items, by, ascending, arena.constData());
    std::vector<Entry> merged;
    merged.reserve(entries.size());
    adviseHugePages(merged.data(), merged.capacity() * sizeof(Entry));
    merged.resize(entries.size());
    while (bounds.size() > 2) {
        // Each pair of runs is merged in as many parts as leave every thread one: the last rounds have
        // fewer pairs than threads, and one thread merging the two halves of a large listing alone held
        // the whole sort.
        const qsizetype pairs = qsizetype(bounds.size() - 1) / 2;
        const qsizetype parts = std::max<qsizetype>(1, threads / pairs);
        ThreadPools::forEachInParallel(ThreadPools::userInitiated(), pairs * parts, [&](qsizetype task) {
            const qsizetype pair = task / parts;
            const auto first = entries.begin() + bounds[size_t(2 * pair)];
            const auto middle = entries.begin() + bounds[size_t(2 * pair + 1)];
            const auto last = entries.begin() + bounds[size_t(2 * pair + 2)];
            const qsizetype total = last - first;
            const auto split = [&](qsizetype part) {
                return mergeSplit(first, middle, middle, last, total * part / parts, entryOrder);
            };
            const auto [firstFrom, secondFrom] = split(task % parts);
            const auto [firstTo, secondTo] = split(task % parts + 1);
            std::merge(firstFrom, firstTo, secondFrom, secondTo,
                       merged.begin() + bounds[size_t(2 * pair)] + total * (task % parts) / parts,
                       entryOrder);
        });
        // An odd run left over is carried into the next round as it is.
        if ((bounds.size() - 1) % 2 == 1)
            std::copy(entries.begin() + bounds[bounds.size() - 2], entries.end(),
                      merged.begin() + bounds[bounds.size() - 2]);
        std::vector<qsizetype> next;
        for (size_t i = 0; i < bounds.size(); i += 2)
            next.push_back(bounds[i]);
        if (next.back() != bounds.back())
            next.push_back(bounds.back());
        bounds = std::move(next);
        entries.swap(merged);
    }
    std::vector<qsizetype> positions;
    positions.reserve(size_t(count));
    for (const Entry& entry : entries)
        positions.push_back(qsizetype(entry.index));
    return positions;
}

QList<FileItem> sorted(const QList<FileItem>& items, FileSortOption by, bool ascending) {
    const std::vector<qsizetype> positions = order(items, by, ascending);
    // Listings arrive in name order, so the views' default order finds them sorted: they are shared
    // instead of copied item by item.
    qsizetype inPlace = 0;
    while (inPlace < qsizetype(positions.size()) && positions[size_t(inPlace)] == inPlace)
        ++inPlace;
    if (inPlace == items.size())
        return items;
    QList<FileItem> result;
    result.reserve(items.size());
    for (const qsizetype index : positions)
        result.append(items[index]);
    return result;
}

QList<FileItem> sorted(QList<FileItem>&& items, FileSortOption by, bool ascending) {
    std::vector<qsizetype> positions = order(items, by, ascending);
    // Each cycle of the permutation is rotated through one spare place. Items are relocatable: each is
    // carried as its bytes, the way the list itself moves them, since assigning an item field by field
    // costs several times as much and the rotation of a large listing runs on one thread.
    static_assert(QTypeInfo<FileItem>::isRelocatable);
    FileItem* const slots = items.data();
    const auto carry = [](void* to, const void* from) { std::memcpy(to, from, sizeof(FileItem)); };
    alignas(FileItem) std::byte spare[sizeof(FileItem)];
    for (qsizetype start = 0; start < qsizetype(positions.size()); ++start) {
        if (positions[size_t(start)] == start)
            continue;
        carry(spare, slots + start);
        qsizetype place = start;
        while (positions[size_t(place)] != start) {
            const qsizetype from = positions[size_t(place)];
            carry(slots + place, slots + from);
            positions[size_t(place)] = place;
            place = from;
        }
        carry(slots + place, spare);
        positions[size_t(place)] = place;
    }
    return std::move(items);
}

} // namespace sorvandel::FileItemSort
