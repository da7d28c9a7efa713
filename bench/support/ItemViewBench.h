#pragma once

// What the item-view benchmarks share: synthetic listings, a main-loop turn, and the resident memory.

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>
#include <fstream>
#include <string>

#include "files/FileItem.h"

namespace sorvandel::bench {

// `count` text files "file000000.txt" … in `folder` (leaving out the one at `skip`).
inline QList<FileItem> makeItems(int count, int skip = -1, const QString& folder = QStringLiteral("/bench")) {
    QList<FileItem> items;
    items.reserve(count);
    const QDateTime modified = QDateTime::currentDateTimeUtc().addDays(-3);
    for (int i = 0; i < count; ++i) {
        if (i == skip)
            continue;
        FileItem item;
        item.name = QStringLiteral("file%1.txt").arg(i, 6, 10, QLatin1Char('0'));
        item.url = folder + QLatin1Char('/') + item.name;
        item.fileSize = i;
        item.modificationDate = modified;
        item.kindDescription = QStringLiteral("テキスト");
        items.append(item);
    }
    return items;
}

// Runs what is posted and pending now.
inline void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

inline long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

} // namespace sorvandel::bench
