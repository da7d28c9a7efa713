#pragma once

#include <QList>
#include <QThreadPool>
#include <cstddef>

namespace sorvandel {

// Sets up the C allocator for large listings. Every executable that shows folders calls this at the
// start of main(), before any thread is started.
//
// The arrays of a large listing (26 MB of items for 100,000 files) and the images of a repaint come
// from the heap, where they are used again, instead of fresh mappings whose every 4 KiB page faults when
// first written (a mapped 26 MB array costs about 100 ms of faults each time a listing is replaced in a
// view). The heap keeps up to 64 MiB free at its top instead of giving it back after each large free and
// faulting it in again on the next paint; a listing let go is handed back to the system by the explicit
// trim after large listings. Fixing both thresholds keeps the allocator from moving them later. Growing
// a listing does not copy it on the main thread: the listings of the browser keep room to grow.
void configureAllocator();

// Asks the kernel to back the whole 2 MiB pages inside [begin, begin + bytes) with huge pages when they
// are first touched (transparent huge pages in "madvise" mode, the usual setting; elsewhere nothing
// changes). Filling fresh memory costs mostly its page faults, one per 4 KiB page: 26 MB of items take
// thousands of them, or a dozen huge ones. For large blocks of their own (configureAllocator), before they
// are written.
void adviseHugePages(void* begin, std::size_t bytes);

// Writes once to every page of [begin, begin + bytes), spread over the threads of `pool` and the calling
// one. Fresh memory costs mostly the kernel clearing each page at its first write, which a single thread
// does at well under a gigabyte a second: a large array about to be filled is faulted in this way first,
// before any object lives in it (the writes would overwrite them). Returns when every page is in.
void faultInParallel(void* begin, std::size_t bytes, QThreadPool* pool);

// Readies `bytes` of the calling thread's heap for the many small blocks about to be made on it: takes
// them as one block, in huge pages where the kernel gives them, writes each page once (on the threads of
// `pool` as well, where given) and gives the block back, so the small blocks that follow land on pages
// already in. A large listing makes hundreds of thousands of strings; on pages faulted one by one as the
// heap grows, that costs more than making them. At most 16 MiB; nothing below one huge page.
void prepareHeap(std::size_t bytes, QThreadPool* pool = nullptr);

// Reserves room for `capacity` items in the empty `list`, in huge pages where the room is large enough.
template <class T>
void reserveInHugePages(QList<T>& list, qsizetype capacity) {
    list.reserve(capacity);
    adviseHugePages(list.data(), std::size_t(list.capacity()) * sizeof(T));
}

} // namespace sorvandel
