/*
 * Checks that dates and UUIDs keep their value when converted to a number or text and back.
 */
#include "platform/JsonDates.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QUuid>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(JsonDates, ReferenceSecondsAndUuids) {
    const QDateTime date(QDate(2001, 1, 2), QTime(0, 0, 1), Qt::UTC);
    // One day and one second after 2001-01-01 00:00:00 UTC: 86400 + 1 = 86401.
    EXPECT_DOUBLE_EQ(JsonDates::toReferenceSeconds(date), 86401.0);
    EXPECT_EQ(JsonDates::fromReferenceSeconds(86401.0), date);
    const QUuid uuid = QUuid::createUuid();
    const QString text = JsonDates::uuidString(uuid);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_FALSE(text.startsWith(u'{'));
    // Parsing must accept lower case too, although uuidString() writes upper case.
    EXPECT_EQ(JsonDates::parseUuid(text.toLower()), uuid);
    EXPECT_EQ(JsonDates::parseUuid(u"not a uuid"_s), std::nullopt);
}
