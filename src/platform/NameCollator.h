#pragma once

#include <QByteArray>
#include <QCollatorSortKey>
#include <QHash>
#include <QString>
#include <QStringList>
#include <shared_mutex>

namespace sorvandel {

// The one "localized standard" name comparison of the program: Japanese (Japan) collation, runs of
// digits compared by their value, letter case ignored. Collation keys are cached by name (the cache is
// emptied when it grows past `cacheCapacity`), so sorting a listing again costs hash look-ups only.
// Thread-safe: each thread has its own collator; the key cache is shared under a lock.
class NameCollator {
public:
    static constexpr qsizetype cacheCapacity = 262144;

    static NameCollator& shared();

    // Negative, zero or positive, as `a` sorts before, with or after `b`.
    int compare(const QString& a, const QString& b) const;
    QCollatorSortKey sortKey(const QString& name) const;

    // Appends the collation key of `name` to `arena` and returns its length. Two keys compare as
    // compareKeys() says in exactly the order of compare() and of sortKey(); keys hold no zero byte.
    qsizetype appendKey(const QString& name, QByteArray& arena);
    static int compareKeys(const char* a, qsizetype aLength, const char* b, qsizetype bLength);

    // `paths` in the order of compare(), paths that compare equal in plain code-unit order. Paths of one
    // folder are ordered by the cached keys of their names (a shared folder prefix adds the same weights
    // to both sides, so it orders no two paths differently); others by keys of the whole paths.
    QStringList sortedPaths(const QStringList& paths);

private:
    std::shared_mutex m_lock;
    QHash<QString, QByteArray> m_keys;
};

} // namespace sorvandel
