/*
 * Feeds the estimator made-up times with the bytes done and the total, so no test waits on a real
 * clock. Each report is judged against the earlier ones, which makes the order of the calls part
 * of every case. The samples behind the current rate and the history of past rates live
 * separately: dropping the samples clears the rate but leaves the history.
 */
#include "operations/FileTransferRateEstimator.h"

#include <gtest/gtest.h>

using namespace sorvandel;

TEST(FileTransferRateEstimator, FirstReportHasNoRateAndTwoReportsGiveRateAndRemainingTime) {
    FileTransferRateEstimator estimator;
    const auto first = estimator.update(0, 5'000'000, 10.0);
    EXPECT_EQ(first, FileTransferProgressStatistics::empty());

    const auto second = estimator.update(1'000'000, 5'000'000, 10.5);
    ASSERT_TRUE(second.bytesPerSecond);
    // 1,000,000 bytes in 0.5 s give this rate, and the 4,000,000 bytes left then take 2 s.
    EXPECT_DOUBLE_EQ(*second.bytesPerSecond, 2'000'000.0);
    ASSERT_TRUE(second.estimatedRemainingSeconds);
    EXPECT_DOUBLE_EQ(*second.estimatedRemainingSeconds, 2.0);
    EXPECT_EQ(second.rateHistory, QList<double>{2'000'000.0});
}

TEST(FileTransferRateEstimator, NoRateBelowTheMinimumSpanAndTheLastRateStays) {
    FileTransferRateEstimator estimator;
    estimator.update(0, 100'000, 1.0);
    // A span of 0.3 s is too short for a rate, but the samples stay: the next report reaches back
    // to the first one, 600 bytes over 0.6 s.
    EXPECT_FALSE(estimator.update(300, 100'000, 1.3).bytesPerSecond);
    const auto measured = estimator.update(600, 100'000, 1.6);
    ASSERT_TRUE(measured.bytesPerSecond);
    EXPECT_NEAR(*measured.bytesPerSecond, 1000.0, 1e-9);

    // A fresh start (lower bytes) drops the samples; the next report spans too little for a new rate,
    // and the dropped last rate is not brought back.
    const auto restarted = estimator.update(0, 100'000, 1.7);
    EXPECT_FALSE(restarted.bytesPerSecond);
    EXPECT_EQ(restarted.rateHistory, measured.rateHistory);
}

TEST(FileTransferRateEstimator, WindowAndHistoryStayBounded) {
    FileTransferRateEstimator estimator;
    qsizetype previousHistory = 0;
    double lastGrowth = -1;
    // 100 s of steady reports, 1000 bytes every 0.1 s, are long enough to fill both the 3 s window
    // and the history.
    for (int step = 0; step <= 1000; ++step) {
        const double time = step * 0.1;
        estimator.update(qint64(step) * 1000, 10'000'000, time);
        EXPECT_LE(estimator.sampleSpan(), 3.0 + 1e-9);
        // Growth in size reveals a new entry, so the spacing is checked only until the history is
        // full; after that its size stays at 120.
        if (estimator.history().size() > previousHistory) {
            EXPECT_TRUE(lastGrowth < 0 || time - lastGrowth >= 0.25 - 1e-9) << time;
            lastGrowth = time;
        }
        previousHistory = estimator.history().size();
        EXPECT_LE(estimator.history().size(), 120);
    }
    EXPECT_EQ(estimator.history().size(), 120);
    ASSERT_TRUE(estimator.lastRate());
    EXPECT_NEAR(*estimator.lastRate(), 10'000.0, 1e-6);
}

TEST(FileTransferRateEstimator, StalledBytesGiveZeroRateAndCompletionGivesNoRemainingTime) {
    FileTransferRateEstimator stalled;
    stalled.update(500, 1000, 0.0);
    const auto still = stalled.update(500, 1000, 1.0);
    ASSERT_TRUE(still.bytesPerSecond);
    // A measured rate of zero differs from having no rate, but no remaining time can be divided
    // out of it.
    EXPECT_EQ(*still.bytesPerSecond, 0.0);
    EXPECT_FALSE(still.estimatedRemainingSeconds);

    FileTransferRateEstimator done;
    done.update(0, 1000, 0.0);
    const auto finished = done.update(1000, 1000, 1.0);
    ASSERT_TRUE(finished.bytesPerSecond);
    EXPECT_DOUBLE_EQ(*finished.bytesPerSecond, 1000.0);
    EXPECT_FALSE(finished.estimatedRemainingSeconds);
}

TEST(FileTransferRateEstimator, TimeGoingBackwardsDropsSamplesAndDiscardKeepsHistory) {
    FileTransferRateEstimator estimator;
    estimator.update(0, 10'000, 5.0);
    estimator.update(1000, 10'000, 6.0);
    ASSERT_TRUE(estimator.lastRate());
    // The clock falls from 6.0 to 4.0, so the earlier samples go and this report becomes the only
    // one, too few for a rate.
    const auto outOfOrder = estimator.update(2000, 10'000, 4.0);
    EXPECT_FALSE(outOfOrder.bytesPerSecond);
    EXPECT_EQ(estimator.sampleCount(), 1);
    EXPECT_EQ(outOfOrder.rateHistory.size(), 1);

    // The history takes no entry until the clock passes its last entry again.
    estimator.update(3000, 10'000, 5.0);
    ASSERT_TRUE(estimator.lastRate());
    EXPECT_EQ(estimator.history().size(), 1);
    // 6.5 is 0.5 s past the history's last entry at 6.0, enough for a second one.
    estimator.update(4000, 10'000, 6.5);
    estimator.discardSamples();
    EXPECT_EQ(estimator.sampleCount(), 0);
    EXPECT_FALSE(estimator.lastRate());
    EXPECT_EQ(estimator.history().size(), 2);
    // The time of the last entry outlives the samples along with the history it belongs to.
    EXPECT_TRUE(estimator.lastHistoryTime());
}
