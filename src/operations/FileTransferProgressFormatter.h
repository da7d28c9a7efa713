#pragma once

#include <QString>
#include <cstdint>

namespace sorvandel {

// The texts of the transfer figures, shared by the progress window, the status bar and the operation
// list. Pure functions, any thread.
class FileTransferProgressFormatter {
public:
    FileTransferProgressFormatter() = delete;

    // 0% to 100%, truncated: 0.999 gives "99%".
    static QString percentText(double fraction);
    // Decimal units with one digit up to "PB" ("1.5 KB"); below 1000 the rounded count with " B".
    static QString decimalByteText(double bytes);
    // "1秒未満", "約2分5秒", "約1時間5分", "1日以上"; "計算中" when no estimate can be made.
    static QString remainingTimeText(double seconds);
    // "3 個", or "3 個 (1.5 MB)" when bytes remain.
    static QString remainingItemsText(int items, std::int64_t bytes);
};

} // namespace sorvandel
