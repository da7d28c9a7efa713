#pragma once

#include <QHash>
#include <QList>
#include <optional>
#include <type_traits>
#include <utility>

namespace sorvandel {

// Merges a list that this instance changed (`mine`) with the list as another instance left it in the
// store (`theirs`); both grew from `base`, the stored list as this instance last read or wrote it.
// Elements are matched by `keyOf` (the first of a repeated key counts); T needs operator==.
//
// - An element that one side added is kept.
// - An element that both sides hold is `combine(base, mine, theirs)` (base is theirs when the base lacks
//   it); the caller takes each part from mine where this instance changed it since the base, else from
//   theirs, so changes of different parts both survive and of one part the later writer wins.
// - An element that one side removed is removed, unless the other side changed it since the base: then it
//   is kept as that side has it. A removal never drops another instance's edit.
// - Order: mine when this instance reordered the elements that both it and the base hold, else theirs;
//   an element missing from that order goes right before its nearest successor in its own list, at the
//   end when nothing follows it there.
template <class T, class KeyOf, class Combine>
QList<T> threeWayListMerge(const QList<T>& base, const QList<T>& mine, const QList<T>& theirs, KeyOf keyOf,
                           Combine combine) {
    using Key = std::decay_t<decltype(keyOf(std::declval<const T&>()))>;
    const auto indexOf = [&keyOf](const QList<T>& list) {
        QHash<Key, qsizetype> index;
        for (qsizetype i = 0; i < list.size(); ++i)
            index.insert(keyOf(list.at(i)), index.value(keyOf(list.at(i)), i));
        return index;
    };
    const QHash<Key, qsizetype> inBase = indexOf(base);
    const QHash<Key, qsizetype> inMine = indexOf(mine);
    const QHash<Key, qsizetype> inTheirs = indexOf(theirs);

    QHash<Key, T> kept;
    const auto consider = [&](const Key& key) {
        if (kept.contains(key))
            return;
        const qsizetype b = inBase.value(key, -1);
        const qsizetype m = inMine.value(key, -1);
        const qsizetype t = inTheirs.value(key, -1);
        if (m >= 0 && t >= 0)
            kept.insert(key, combine(b >= 0 ? base.at(b) : theirs.at(t), mine.at(m), theirs.at(t)));
        else if (m >= 0 && (b < 0 || !(mine.at(m) == base.at(b))))
            kept.insert(key, mine.at(m));
        else if (t >= 0 && (b < 0 || !(theirs.at(t) == base.at(b))))
            kept.insert(key, theirs.at(t));
    };
    for (const T& element : mine)
        consider(keyOf(element));
    for (const T& element : theirs)
        consider(keyOf(element));

    const auto commonOrder = [&](const QList<T>& list) {
        QList<Key> order;
        for (const T& element : list) {
            const Key key = keyOf(element);
            if (inBase.contains(key) && inMine.contains(key) && !order.contains(key))
                order.append(key);
        }
        return order;
    };
    const bool reordered = commonOrder(mine) != commonOrder(base);
    const QList<T>& primary = reordered ? mine : theirs;
    const QList<T>& secondary = reordered ? theirs : mine;

    QList<Key> order;
    for (const T& element : primary) {
        const Key key = keyOf(element);
        if (kept.contains(key) && !order.contains(key))
            order.append(key);
    }
    // From the back, so that a run of new elements keeps its order and its place.
    std::optional<Key> successor;
    for (qsizetype i = secondary.size() - 1; i >= 0; --i) {
        const Key key = keyOf(secondary.at(i));
        if (!kept.contains(key))
            continue;
        if (!order.contains(key))
            order.insert(successor ? order.indexOf(*successor) : order.size(), key);
        successor = key;
    }

    QList<T> merged;
    merged.reserve(order.size());
    for (const Key& key : std::as_const(order))
        merged.append(kept.value(key));
    return merged;
}

} // namespace sorvandel
