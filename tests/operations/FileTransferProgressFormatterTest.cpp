/*
 * Pins the progress texts for percentage, byte amount, remaining time and remaining items. The
 * calls take plain numbers and keep no state here, so each expectation stands alone, including
 * those for negative, infinite and NaN input.
 */
#include "operations/FileTransferProgressFormatter.h"

#include "support/QtPrinters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(FileTransferProgressFormatter, FiguresReadAsTheWindowShowsThem) {
    using F = FileTransferProgressFormatter;
    EXPECT_EQ(F::percentText(-0.2), u"0%"_s);
    EXPECT_EQ(F::percentText(0.5), u"50%"_s);
    // The percentage is cut off, not rounded, so unfinished work does not read as 100%.
    EXPECT_EQ(F::percentText(0.999), u"99%"_s);
    EXPECT_EQ(F::percentText(1.7), u"100%"_s);
    for (const double zero : {0.0, -5.0, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(F::decimalByteText(zero), u"0 B"_s);
    EXPECT_EQ(F::decimalByteText(999.4), u"999 B"_s);
    // The unit is chosen before rounding, hence 1000 B and not 1.0 KB.
    EXPECT_EQ(F::decimalByteText(999.6), u"1000 B"_s);
    EXPECT_EQ(F::decimalByteText(1500), u"1.5 KB"_s);
    EXPECT_EQ(F::decimalByteText(999999), u"1000.0 KB"_s);
    EXPECT_EQ(F::decimalByteText(1e6), u"1.0 MB"_s);
    EXPECT_EQ(F::decimalByteText(1e18), u"1000.0 PB"_s);
    // The range is picked from the unrounded seconds: 59.6 is under a minute, so it rounds to 60
    // seconds and does not become one minute. Parts that are zero are dropped, as in 3600.
    const std::pair<double, QString> times[] = {
        {0.4, u"1秒未満"_s},         {0, u"1秒未満"_s},        {59.6, u"約60秒"_s},   {60, u"約1分"_s},
        {61, u"約1分1秒"_s},         {125, u"約2分5秒"_s},     {3599.6, u"約60分"_s}, {3600, u"約1時間"_s},
        {3660, u"約1時間1分"_s},     {86399.7, u"約24時間"_s}, {86400, u"1日以上"_s}, {-1, u"計算中"_s},
        {std::nan(""), u"計算中"_s},
    };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(F::remainingTimeText(seconds), text) << seconds;
    EXPECT_EQ(F::remainingItemsText(-2, 0), u"0 個"_s);
    EXPECT_EQ(F::remainingItemsText(3, 0), u"3 個"_s);
    EXPECT_TRUE(F::remainingItemsText(3, 1500000).startsWith(u"3 個 (1.5"_s));
}
