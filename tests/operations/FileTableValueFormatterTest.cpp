/*
 * Pins the exact text made for byte counts and modification dates, mostly by running tables of
 * input against expected strings. The date calls take the reference moment and the time zone as
 * arguments, so the expected strings hold whatever the clock and zone of the machine. The size
 * text must also stay the same when the process locale changes.
 */
#include "operations/FileTableValueFormatter.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(FileTableValueFormatter, SizesUseDecimalUnitsWithOneDigit) {
    // The unit follows from the byte count before rounding: 999999 is below a million, so it stays
    // in KB and rounds up to 1000.0. Negative counts read as zero, and GB is the last unit,
    // however large the number in front grows.
    const std::pair<qint64, QString> cases[] = {
        {0, u"0.0 B"_s},
        {-12, u"0.0 B"_s},
        {1, u"1.0 B"_s},
        {999, u"999.0 B"_s},
        {1000, u"1.0 KB"_s},
        {1536, u"1.5 KB"_s},
        {999949, u"999.9 KB"_s},
        {999999, u"1000.0 KB"_s},
        {1000000, u"1.0 MB"_s},
        {2500000000, u"2.5 GB"_s},
        {7000000000000, u"7000.0 GB"_s},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FileTableValueFormatter::fileSize(bytes), text) << bytes;
}

TEST(FileTableValueFormatter, SizesIgnoreTheProcessLocale) {
    // With a null locale, setlocale only reports the current name. The copy matters because the
    // next call may overwrite the returned string.
    const QByteArray previous = setlocale(LC_NUMERIC, nullptr);
    // A locale with a decimal comma, where installed; the text keeps its full stop either way.
    setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(FileTableValueFormatter::fileSize(1536), u"1.5 KB"_s);
    // The locale belongs to the whole process, so later tests would inherit the change.
    setlocale(LC_NUMERIC, previous.constData());
}

TEST(FileTableValueFormatter, DatesAreTodayYesterdayOrFull) {
    const QTimeZone tokyo("Asia/Tokyo");
    const auto at = [&](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2024, month, day), QTime(hour, minute), tokyo);
    };
    const QDateTime reference = at(3, 7, 15, 0);
    // The label follows calendar days, not elapsed hours: 6 March 0:00 lies 39 hours before the
    // reference and is still yesterday, while one minute earlier gets the full date. A later hour
    // of the same day still counts as today; tomorrow has no word of its own.
    const std::pair<QDateTime, QString> cases[] = {
        {at(3, 7, 9, 5), u"今日 9:05"_s},          {at(3, 7, 0, 0), u"今日 0:00"_s},
        {at(3, 6, 23, 59), u"昨日 23:59"_s},       {at(3, 6, 0, 0), u"昨日 0:00"_s},
        {at(3, 5, 23, 59), u"2024/03/05 23:59"_s}, {at(3, 8, 10, 0), u"2024/03/08 10:00"_s},
        {at(3, 7, 18, 30), u"今日 18:30"_s},
    };
    for (const auto& [date, text] : cases)
        EXPECT_EQ(FileTableValueFormatter::modificationDate(date, reference, tokyo), text)
            << text.toStdString();
    EXPECT_EQ(FileTableValueFormatter::modificationDate(QDateTime(), reference, tokyo), u"--"_s);
}

TEST(FileTableValueFormatter, DaysAreCountedInTheGivenZoneAcrossYears) {
    const QTimeZone tokyo("Asia/Tokyo");
    const QTimeZone utc("UTC");
    // 2024-03-06 20:00 UTC is already 7 March in Tokyo.
    const QDateTime reference(QDate(2024, 3, 7), QTime(12, 0), utc);
    const QDateTime moment(QDate(2024, 3, 6), QTime(20, 0), utc);
    // Only the zone differs between these two calls. In Tokyo, nine hours ahead, the moment
    // becomes 5:00 on 7 March, the same day as the reference.
    EXPECT_EQ(FileTableValueFormatter::modificationDate(moment, reference, utc), u"昨日 20:00"_s);
    EXPECT_EQ(FileTableValueFormatter::modificationDate(moment, reference, tokyo), u"今日 5:00"_s);

    const QDateTime newYear(QDate(2024, 1, 1), QTime(8, 0), tokyo);
    EXPECT_EQ(FileTableValueFormatter::modificationDate(QDateTime(QDate(2023, 12, 31), QTime(22, 15), tokyo),
                                                        newYear, tokyo),
              u"昨日 22:15"_s);
    // Only 18 hours apart, but midnight lies between them.
    EXPECT_EQ(FileTableValueFormatter::modificationDate(QDateTime(QDate(2024, 1, 1), QTime(7, 0), tokyo),
                                                        QDateTime(QDate(2024, 1, 2), QTime(1, 0), tokyo),
                                                        tokyo),
              u"昨日 7:00"_s);
}
