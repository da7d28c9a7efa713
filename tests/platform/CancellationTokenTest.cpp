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
