#include "Allocator.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>

namespace sorvandel {

namespace {

constexpr std::uintptr_t hugePageSize = std::uintptr_t(2) * 1024 * 1024;

} // namespace

void configureAllocator() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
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

} // namespace sorvandel
