#pragma once

#include <QByteArray>
#include <QCollatorSortKey>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace sorvandel {

// The one "localized standard" name comparison of the program: Japanese (Japan) collation, runs of
// digits compared by their value, letter case ignored. Keys are made afresh each time: looking a short
// name's key up in a shared table costs about as much as making it, and filling such a table made the
// first sort of a large listing take twice as long.
// Thread-safe: each thread has its own collator.
class NameCollator {
public:
    static NameCollator& shared();

    // Negative, zero or positive, as `a` sorts before, with or after `b`.
    int compare(const QString& a, const QString& b) const;
    QCollatorSortKey sortKey(const QString& name) const;

    // Appends the collation key of `name` to `arena` and returns its length. Two keys compare as
    // compareKeys() says in exactly the order of compare() and of sortKey(); keys hold no zero byte.
    qsizetype appendKey(const QString& name, QByteArray& arena);
    // The same for many names at once: appends the key of each name to `arena` and returns, in the order
    // of `names`, where each key lies in it (offset, length).
    std::vector<std::pair<qsizetype, qsizetype>> appendKeys(const std::vector<const QString*>& names,
                                                            QByteArray& arena);
    static int compareKeys(const char* a, qsizetype aLength, const char* b, qsizetype bLength);

    // `paths` in the order of compare(), paths that compare equal in plain code-unit order. Paths of one
    // folder are ordered by the keys of their names (a shared folder prefix adds the same weights
    // to both sides, so it orders no two paths differently); others by keys of the whole paths.
    QStringList sortedPaths(const QStringList& paths);
};

} // namespace sorvandel
