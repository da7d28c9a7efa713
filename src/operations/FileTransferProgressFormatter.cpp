/*
 * Turns raw transfer figures into display text, with fixed fallbacks for values that give no
 * meaningful figure. The functions do not call each other and keep no changing state. Byte amounts
 * take two routes: one scales and rounds here without a locale, the other leaves the format to the
 * default QLocale.
 */
#include "operations/FileTransferProgressFormatter.h"

#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace sorvandel {

QString FileTransferProgressFormatter::percentText(double fraction) {
    // NaN is caught here because converting it to int below would be undefined.
    const double clamped = fraction <= 0 || std::isnan(fraction) ? 0.0 : (fraction > 1 ? 1.0 : fraction);
    return QString::number(static_cast<int>(std::trunc(clamped * 100))) + u'%';
}

QString FileTransferProgressFormatter::decimalByteText(double bytes) {
    if (!std::isfinite(bytes) || bytes <= 0)
        return u"0 B"_s;
    if (bytes < 1000)
        return QString::number(static_cast<long long>(std::round(bytes))) + u" B"_s;
    static const std::array<QString, 5> units{u"KB"_s, u"MB"_s, u"GB"_s, u"TB"_s, u"PB"_s};
    int divisions = 0;
    // 1 500 000 is divided twice to 1.5, and divisions - 1 = 1 picks MB. Stopping at five keeps
    // the index inside the table, so larger amounts stay in PB.
    while (bytes >= 1000 && divisions < 5) {
        bytes /= 1000;
        ++divisions;
    }
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), bytes, std::chars_format::fixed, 1);
    const QString number =
        error == std::errc() ? QString::fromLatin1(buffer.data(), end - buffer.data()) : u"0"_s;
    return number + u' ' + units.at(divisions - 1);
}

QString FileTransferProgressFormatter::remainingTimeText(double seconds) {
    if (std::isnan(seconds) || std::isinf(seconds) || seconds < 0)
        return u"計算中"_s;
    if (seconds < 1)
        return u"1秒未満"_s;
    const long long s = std::llround(seconds);
    if (seconds < 60)
        return u"約"_s + QString::number(s) + u"秒"_s;
    if (seconds < 3600) {
        // For 125 s, 125 / 60 gives 2 minutes and 125 % 60 gives 5 seconds; a zero remainder is
        // left out.
        QString text = u"約"_s + QString::number(s / 60) + u"分"_s;
        if (s % 60 != 0)
            text += QString::number(s % 60) + u"秒"_s;
        return text;
    }
    if (seconds < 86400) {
        QString text = u"約"_s + QString::number(s / 3600) + u"時間"_s;
        // Leftover seconds are dropped: 3930 s leaves 330 after the hour, and 330 / 60 gives 5
        // minutes.
        if ((s % 3600) / 60 != 0)
            text += QString::number((s % 3600) / 60) + u"分"_s;
        return text;
    }
    return u"1日以上"_s;
}

QString FileTransferProgressFormatter::remainingItemsText(int items, std::int64_t bytes) {
    const QString count = QString::number(items < 0 ? 0 : items) + u" 個"_s;
    if (bytes < 1)
        return count;
    return count + u" ("_s + QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat) + u')';
}

} // namespace sorvandel
