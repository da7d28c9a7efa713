#include "platform/Allocator.h"
#include "platform/ThreadPools.h"
#include "support/QtPrinters.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace sorvandel;

// Faulting in a large array on several threads writes inside it only, to every page of it.
TEST(Allocator, FaultingInTouchesEveryPageOfTheRangeAndNothingElse) {
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    for (const std::size_t bytes : {page / 2, 5 * page + 3, std::size_t(9) * 1024 * 1024 + 1}) {
        std::vector<char> memory(bytes + page, 'x');
        faultInParallel(memory.data(), bytes, ThreadPools::userInitiated());
        std::size_t written = 0;
        for (std::size_t at = 0; at < bytes; at += page)
            written += memory[at] == 0 ? 1 : 0;
        EXPECT_EQ(written, (bytes + page - 1) / page) << bytes;
        EXPECT_EQ(std::count(memory.begin() + qsizetype(bytes), memory.end(), 'x'), qsizetype(page)) << bytes;
    }
    // Readying the heap takes and gives back memory of any asked size, capped, on one thread or several.
    prepareHeap(0);
    prepareHeap(std::size_t(1) << 40);
    prepareHeap(std::size_t(8) << 20, ThreadPools::userInitiated());
}
