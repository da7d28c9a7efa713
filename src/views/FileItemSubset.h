#pragma once

#include "files/FileItem.h"

#include <QList>
#include <QStringList>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>

namespace sorvandel {

// Some items of a list, picked by position out of a share of that list: taking them copies no item (a
// selection of 20,000 rows costs 20,000 numbers, and the whole list costs nothing), and the list's owner
// changing its own copy later leaves them as they were taken. A plain value; not thread-safe beyond what
// QList's implicit sharing allows.
class FileItemSubset {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FileItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const FileItem*;
        using reference = const FileItem&;

        const_iterator() = default;
        const_iterator(const FileItemSubset* subset, qsizetype index)
            : m_subset(subset)
            , m_index(index) {}
        reference operator*() const { return (*m_subset)[m_index]; }
        pointer operator->() const { return &(*m_subset)[m_index]; }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const const_iterator before = *this;
            ++m_index;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.m_subset == b.m_subset && a.m_index == b.m_index;
        }

    private:
        const FileItemSubset* m_subset = nullptr;
        qsizetype m_index = 0;
    };

    FileItemSubset() = default;
    // Every item of `items`, in its order: a list converts to a subset of itself.
    FileItemSubset(QList<FileItem> items)
        : m_source(std::move(items)) {}
    FileItemSubset(std::initializer_list<FileItem> items)
        : m_source(items) {}
    // The items of `source` at `positions`, in that order; a position outside the list is passed over.
    FileItemSubset(QList<FileItem> source, QList<int> positions);

    qsizetype size() const { return m_positions ? m_positions->size() : m_source.size(); }
    bool isEmpty() const { return size() == 0; }
    // The item at `index` (0 ≤ index < size()).
    const FileItem& operator[](qsizetype index) const {
        return m_positions ? m_source[(*m_positions)[index]] : m_source[index];
    }
    const FileItem& first() const { return (*this)[0]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // The items as a list of their own (shared with the source when they are all of it, in order).
    QList<FileItem> toList() const;
    // The items' paths, in order.
    QStringList urls() const;
    // Whether `other` picks the same positions out of the same share of a list (no item is compared):
    // whatever was derived from one holds for the other. A share held keeps its storage from being
    // reused, so equal storage is the same list.
    bool picksSameAs(const FileItemSubset& other) const {
        return m_source.constData() == other.m_source.constData() &&
               m_source.size() == other.m_source.size() && m_positions == other.m_positions;
    }

    friend bool operator==(const FileItemSubset& a, const FileItemSubset& b);

private:
    QList<FileItem> m_source;
    std::optional<QList<int>> m_positions; // none: every item of the source, in order
};

} // namespace sorvandel
