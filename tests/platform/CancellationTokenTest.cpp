#include "platform/CancellationToken.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <thread>

using namespace sorvandel;
using namespace std::chrono_literals;

TEST(CancellationToken, CancelWakesASleeperAtOnce) {
    CancellationToken token;
    EXPECT_TRUE(token.sleepFor(1ms));
    std::thread canceller([&] { token.cancel(); });
    EXPECT_FALSE(token.sleepFor(1h));
    canceller.join();
    EXPECT_TRUE(token.isCancelled());
}

// A handler runs exactly once: at the cancel when given before, at once when given after.
TEST(CancellationToken, HandlersRunOnceWhenCancelled) {
    CancellationToken token;
    int before = 0;
    token.whenCancelled([&] { ++before; });
    EXPECT_EQ(before, 0);
    token.cancel();
    token.cancel();
    EXPECT_EQ(before, 1);
    int after = 0;
    token.whenCancelled([&] { ++after; });
    EXPECT_EQ(after, 1);
}
