/*
 * Orders names by Japanese collation, ignoring case and reading digits as numbers, either pair by
 * pair or through byte keys made beforehand. compare() and sortKey() use a Qt collator, while the
 * arena keys come from an ICU collator set up to match; each thread has its own of both. Keys are
 * appended to one byte array and found by offset and length, because growing the array may move
 * its bytes. compareKeys() then orders them without a collator, which sortedPaths() uses to sort.
 */
#include "NameCollator.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <unicode/ucol.h>
#include <vector>

namespace sorvandel {

namespace {

// QCollator initialises itself lazily and is not safe to share between threads.
QCollator& threadCollator() {
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::Japanese, QLocale::Japan));
        // Digits compare by value, so "file2" comes before "file10".
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Lets unique_ptr close the ICU handle when the thread ends or the setup fails.
struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// The same collation as threadCollator(), opened with the attributes the Qt collator sets for that
// locale and those modes, for keys written straight into an arena. Null where it cannot be opened.
UCollator* threadKeyCollator() {
    thread_local std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorClose> opened(ucol_open("ja_JP", &status));
        // ICU reports a fallback to other locale data as a warning, which does not count as a
        // failure here.
        if (U_FAILURE(status))
            return std::unique_ptr<UCollator, CollatorClose>();
        // ICU calls do nothing once `status` holds an error, so one check after all four is
        // enough.
        ucol_setAttribute(opened.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        // Case is a difference of the third level, so stopping at the second ignores it while
        // accents still count.
        ucol_setAttribute(opened.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(opened.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setAttribute(opened.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        // Leaving here closes the collator. The null result is kept for the thread, so all its
        // keys take the UTF-8 fallback and still compare with one another.
        if (U_FAILURE(status))
            return std::unique_ptr<UCollator, CollatorClose>();
        return opened;
    }();
    return collator.get();
}

// Appends the collation key of `name` (without its terminating zero) to `arena`; returns its length.
qsizetype appendMadeKey(const QString& name, QByteArray& arena) {
    const qsizetype start = arena.size();
    UCollator* collator = threadKeyCollator();
    if (!collator) {
        arena.append(name.toUtf8()); // no collation data: code point order, like an unconfigured collator
        return arena.size() - start;
    }
    const auto text = reinterpret_cast<const UChar*>(name.constData());
    // The address is worked out after resize(), which may move the arena.
    const auto write = [&](qsizetype room) {
        arena.resize(start + room);
        return qsizetype(ucol_getSortKey(collator, text, int(name.size()),
                                         reinterpret_cast<uint8_t*>(arena.data() + start), int(room)));
    };
    // A first guess that often saves a second call: a name of 20 units gets 16 + 20 + 5 = 41
    // bytes.
    qsizetype size = write(16 + name.size() + (name.size() >> 2));
    // ucol_getSortKey() returns the size it needs even when the room is too small, so the second
    // call fits exactly.
    if (size > arena.size() - start)
        size = write(size);
    // The key ends in its terminating zero, which the arena does not need.
    arena.resize(start + std::max<qsizetype>(0, size - 1));
    return arena.size() - start;
}

QByteArray makeKey(const QString& name) {
    QByteArray key;
    appendMadeKey(name, key);
    return key;
}

} // namespace

NameCollator& NameCollator::shared() {
    static NameCollator instance;
    return instance;
}

int NameCollator::compare(const QString& a, const QString& b) const {
    return threadCollator().compare(a, b);
}

QCollatorSortKey NameCollator::sortKey(const QString& name) const {
    return threadCollator().sortKey(name);
}

qsizetype NameCollator::appendKey(const QString& name, QByteArray& arena) {
    return appendMadeKey(name, arena);
}

std::vector<std::pair<qsizetype, qsizetype>>
NameCollator::appendKeys(const std::vector<const QString*>& names, QByteArray& arena) {
    std::vector<std::pair<qsizetype, qsizetype>> places;
    places.reserve(names.size());
    for (const QString* name : names) {
        // Taken in a statement of its own, before appendMadeKey() changes the size.
        const qsizetype offset = arena.size();
        places.emplace_back(offset, appendMadeKey(*name, arena));
    }
    return places;
}

int NameCollator::compareKeys(const char* a, qsizetype aLength, const char* b, qsizetype bLength) {
    // memcmp() compares unsigned bytes, as ICU sort keys require. If one key is the beginning of
    // the other, the shorter comes first.
    const int common = std::memcmp(a, b, size_t(std::min(aLength, bLength)));
    if (common != 0)
        return common;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

QStringList NameCollator::sortedPaths(const QStringList& paths) {
    // The length includes the slash: "/a/b.txt" gives 3, and a path without a slash gives 0.
    const auto folderLength = [](const QString& path) { return path.lastIndexOf(u'/') + 1; };
    const qsizetype common = paths.isEmpty() ? 0 : folderLength(paths.first());
    const QStringView folder = paths.isEmpty() ? QStringView() : QStringView(paths.first()).left(common);
    const bool oneFolder = std::all_of(paths.cbegin(), paths.cend(), [&](const QString& path) {
        return folderLength(path) == common && QStringView(path).left(common) == folder;
    });
    struct Key {
        qsizetype offset;
        qsizetype length;
    };
    QByteArray arena;
    std::vector<Key> keys;
    keys.reserve(size_t(paths.size()));
    for (const QString& path : paths) {
        const qsizetype offset = arena.size();
        if (oneFolder) {
            // With the same folder everywhere only the last part can differ, which keeps the keys
            // short.
            keys.push_back({offset, appendKey(path.mid(common), arena)});
        } else {
            const QByteArray key = makeKey(path);
            arena.append(key);
            keys.push_back({offset, key.size()});
        }
    }
    std::vector<qsizetype> order(size_t(paths.size()));
    std::iota(order.begin(), order.end(), 0);
    // Taken after the last append, since an earlier pointer could be stale.
    const char* base = arena.constData();
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const Key& ka = keys[size_t(a)];
        const Key& kb = keys[size_t(b)];
        const int byKey = compareKeys(base + ka.offset, ka.length, base + kb.offset, kb.length);
        // Names that differ only in case have equal keys; comparing the paths themselves puts "A"
        // before "a" and makes the result independent of the input order, which std::sort does not
        // preserve.
        return byKey != 0 ? byKey < 0 : paths.at(a) < paths.at(b);
    });
    QStringList sorted;
    sorted.reserve(paths.size());
    for (const qsizetype index : order)
        sorted.append(paths.at(index));
    return sorted;
}

} // namespace sorvandel
