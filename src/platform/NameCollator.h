#pragma once

#include <QByteArray>
#include <QCollatorSortKey>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace sorvandel {

// The one "localized standard" name comparison of the program: Japanese (Japan) collation, runs of
// digits compared by their value, letter case ignored. Collation keys are cached by name (at most about
// `cacheCapacity` of them), so sorting a listing again costs hash look-ups only.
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
    // The same for many names at once (the cache is read and then filled once for all of them): appends
    // the key of each name to `arena` and returns, in the order of `names`, where each key lies in it
    // (offset, length).
    std::vector<std::pair<qsizetype, qsizetype>> appendKeys(const std::vector<const QString*>& names,
                                                            QByteArray& arena);
    static int compareKeys(const char* a, qsizetype aLength, const char* b, qsizetype bLength);

    // `paths` in the order of compare(), paths that compare equal in plain code-unit order. Paths of one
    // folder are ordered by the cached keys of their names (a shared folder prefix adds the same weights
    // to both sides, so it orders no two paths differently); others by keys of the whole paths.
    QStringList sortedPaths(const QStringList& paths);

private:
    // The cache in shards by the name's hash, each under a lock of its own, so that threads making the
    // keys of one large listing fill it side by side; a shard is emptied when it grows past its share
    // of `cacheCapacity`.
    static constexpr size_t shardCount = 16;
    // A key's place in its shard's arena: one block for all the keys of a shard rather than a block per
    // key, which for a large listing would be as many allocations, and memory to fault in, as names.
    struct KeySpan {
        quint32 offset = 0;
        quint32 length = 0;
    };
    struct Shard {
        std::shared_mutex lock;
        QHash<QString, KeySpan> keys; // guarded by lock, as is the arena
        QByteArray arena;
        void clear();
        void insert(const QString& name, QByteArrayView key);
    };
    static size_t shardOf(const QString& name) { return qHash(name) % shardCount; }
    std::array<Shard, shardCount> m_shards;
};

} // namespace sorvandel
