/*
 * Converts dates through millisecond offsets from one fixed UTC instant, and UUIDs to and from
 * text.
 */
#include "JsonDates.h"

#include <QTimeZone>
#include <cmath>

namespace sorvandel::JsonDates {

namespace {

const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

} // namespace

double toReferenceSeconds(const QDateTime& date) {
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds) {
    // Truncating would lose a millisecond: 1.005 times 1000 falls just below 1005.
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QString uuidString(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString& text) {
    const QUuid uuid = QUuid::fromString(text);
    // A failed parse also yields the null UUID, so the text decides.
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return uuid;
}

} // namespace sorvandel::JsonDates
