#pragma once

#include <QList>
#include <cstddef>

namespace sorvandel {

// Sets up the C allocator for large listings. Every executable that shows folders calls this at the
// start of main(), before any thread is started.
//
// Blocks of 1 MiB and more (the arrays of a large listing's items, 26 MB for 100,000 of them) are always
// mapped on their own. By default the allocator raises that threshold up to 32 MiB once such a block is
// freed, and then places the next listing inside its heap, where growing the array by one item (a file
// created in a shown folder) copies all of it; a mapped block grows by remapping its pages instead, and
// a dropped listing gives its memory back at once.
void configureAllocator();

// Asks the kernel to back the whole 2 MiB pages inside [begin, begin + bytes) with huge pages when they
// are first touched (transparent huge pages in "madvise" mode, the usual setting; elsewhere nothing
// changes). Filling fresh memory costs mostly its page faults, one per 4 KiB page: 26 MB of items take
// thousands of them, or a dozen huge ones. For large blocks of their own (configureAllocator), before they
// are written.
void adviseHugePages(void* begin, std::size_t bytes);

// Reserves room for `capacity` items in the empty `list`, in huge pages where the room is large enough.
template <class T>
void reserveInHugePages(QList<T>& list, qsizetype capacity) {
    list.reserve(capacity);
    adviseHugePages(list.data(), std::size_t(list.capacity()) * sizeof(T));
}

} // namespace sorvandel
