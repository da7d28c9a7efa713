#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace sorvandel {

// The one place where item views, the status bar and the folder-size window turn a byte count or a
// modification date into text, so every view shows them alike. Pure functions of their arguments,
// safe from any thread, no widgets.
class FileTableValueFormatter {
public:
    FileTableValueFormatter() = delete;

    // Decimal units (steps of 1000, up to "GB"), always one digit after a full stop: 512 -> "512.0 B",
    // 1536 -> "1.5 KB", 999 950 -> "1000.0 KB". Counts below 1 read "0.0 B".
    static QString fileSize(qint64 bytes);

    // "今日 9:05" on the reference moment's day, "昨日 23:59" on the day before, otherwise
    // "2024/03/05 23:59"; days are counted in `timeZone`. "--" for an invalid date.
    static QString modificationDate(const QDateTime& date, const QDateTime& relativeTo,
                                    const QTimeZone& timeZone);
};

} // namespace sorvandel
