/*
 * Builds and reads a pick of list items, storing positions only when they are not simply the whole
 * list in order.
 */
#include "views/FileItemSubset.h"

#include <algorithm>

namespace sorvandel {

FileItemSubset::FileItemSubset(QList<FileItem> source, QList<int> positions)
    : m_source(std::move(source)) {
    const qsizetype count = m_source.size();
    // Dropped before the whole-list test: with 3 items, 0, 7, 1, 2 becomes 0, 1, 2 and counts as
    // the whole list.
    positions.removeIf([count](int position) { return position < 0 || position >= count; });
    // Every position in order is the whole list: no numbers need be kept.
    const bool everyItemInOrder = positions.size() == count && (count == 0 || positions.first() == 0) &&
                                  std::adjacent_find(positions.begin(), positions.end(), [](int a, int b) {
                                      return b != a + 1;
                                  }) == positions.end();
    // Leaving m_positions unset means every item, which also fits an empty source.
    if (everyItemInOrder)
        return;
    if (positions.isEmpty())
        m_source = {}; // nothing picked holds no share of the list
    m_positions = std::move(positions);
}

QList<FileItem> FileItemSubset::toList() const {
    if (!m_positions)
        return m_source;
    QList<FileItem> items;
    items.reserve(size());
    for (int position : *m_positions)
        items.append(m_source[position]);
    return items;
}

QStringList FileItemSubset::urls() const {
    QStringList urls;
    urls.reserve(size());
    for (const FileItem& item : *this)
        urls.append(item.url);
    return urls;
}

// Compares the items by value, so picks from different lists can be equal where picksSameAs() is
// false.
bool operator==(const FileItemSubset& a, const FileItemSubset& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace sorvandel
