/*
 * Builds the text for sizes and dates without consulting the locale. Sizes are scaled to a decimal
 * unit and then pass through one rounding helper, which fixes the digit count and the decimal
 * mark. Dates are moved into the caller's time zone first, so the day comparison and the printed
 * clock share one calendar.
 */
#include "operations/FileTableValueFormatter.h"

#include <array>
#include <charconv>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// "%.1f" without any locale: std::to_chars rounds the exact binary value as printf does, and never
// uses the process locale's decimal mark.
QString oneDecimal(double value) {
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    if (error != std::errc())
        return u"0.0"_s;
    // std::to_chars writes no terminating NUL, so the length comes from the end pointer.
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

} // namespace

QString FileTableValueFormatter::fileSize(qint64 bytes) {
    double value = 0;
    QString unit = u"B"_s;
    if (bytes < 1) {
        value = 0;
    } else if (bytes < 1000) {
        value = double(bytes);
    } else if (bytes < 1000000) {
        value = double(bytes) / 1000.0;
        unit = u"KB"_s;
    } else if (bytes < 1000000000) {
        value = double(bytes) / 1000000.0;
        unit = u"MB"_s;
    } else {
        // GB is the last unit, so larger counts just grow: 2 500 000 000 000 gives "2500.0 GB".
        value = double(bytes) / 1000000000.0;
        unit = u"GB"_s;
    }
    return oneDecimal(value) + u' ' + unit;
}

QString FileTableValueFormatter::modificationDate(const QDateTime& date, const QDateTime& relativeTo,
                                                  const QTimeZone& timeZone) {
    if (!date.isValid() || !timeZone.isValid())
        return u"--"_s;
    const QDateTime local = date.toTimeZone(timeZone);
    const QDate day = local.date();
    const QTime time = local.time();
    if (!day.isValid() || !time.isValid())
        return u"--"_s;
    const QString clock = QString::number(time.hour()) + u':' + QString::asprintf("%02d", time.minute());
    if (relativeTo.isValid()) {
        const QDate referenceDay = relativeTo.toTimeZone(timeZone).date();
        if (day == referenceDay)
            return u"今日 "_s + clock;
        // addDays() crosses month and year ends: with a reference on 1 March 2024, 29 February
        // counts as the day before. Days after the reference get the full date.
        if (day == referenceDay.addDays(-1))
            return u"昨日 "_s + clock;
    }
    return QString::asprintf("%04d/%02d/%02d %02d:%02d", day.year(), day.month(), day.day(), time.hour(),
                             time.minute());
}

} // namespace sorvandel
