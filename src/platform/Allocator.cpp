#include "Allocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/ThreadPools.h"

namespace sorvandel {

namespace {

constexpr std::uintptr_t hugePageSize = std::uintptr_t(2) * 1024 * 1024;
constexpr int mappingThreshold = 32 * 1024 * 1024;
constexpr int trimThreshold = 64 * 1024 * 1024;
// A prepared block must come from the heap and stay there when given back: below both thresholds.
constexpr std::size_t largestPreparedHeap = mappingThreshold / 2;

// Writes once to each page of [begin + first, begin + end).
void touchPages(void* begin, std::size_t first, std::size_t end) {
    static const auto pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
    auto* const bytesAt = static_cast<volatile char*>(begin);
    for (std::size_t at = first; at < end; at += pageSize)
        bytesAt[at] = 0;
}

} // namespace

void configureAllocator() {
    mallopt(M_MMAP_THRESHOLD, mappingThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
}

void adviseHugePages(void* begin, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + hugePageSize - 1) & ~(hugePageSize - 1);
    const std::uintptr_t end = (start + bytes) & ~(hugePageSize - 1);
    if (!begin || end <= first)
        return;
    // Advice only: where the kernel has no huge pages to give, the pages stay small.
    (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void prepareHeap(std::size_t bytes, QThreadPool* pool) {
    bytes = std::min(bytes, largestPreparedHeap);
    if (bytes < hugePageSize)
        return;
    void* const block = std::malloc(bytes);
    if (!block)
        return;
    adviseHugePages(block, bytes);
    if (pool)
        faultInParallel(block, bytes, pool);
    else
        touchPages(block, 0, bytes);
    // Below the mapping and trim thresholds, the block returns to the top of this thread's heap and
    // stays there.
    std::free(block);
}

void faultInParallel(void* begin, std::size_t bytes, QThreadPool* pool) {
    if (!begin || bytes == 0)
        return;
    // Slices as large as two huge pages: few enough that handing them out costs nothing beside the
    // faults, enough to keep every thread of the pool busy for an array of tens of megabytes.
    const std::size_t slice = 2 * hugePageSize;
    const auto slices = qsizetype((bytes + slice - 1) / slice);
    ThreadPools::forEachInParallel(pool, slices, [&](qsizetype index) {
        const std::size_t first = std::size_t(index) * slice;
        touchPages(begin, first, std::min(bytes, first + slice));
    });
}

} // namespace sorvandel
