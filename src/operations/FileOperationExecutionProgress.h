#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace sorvandel {

// One progress report of a queued job.
struct FileOperationExecutionProgress {
    std::int64_t completedBytes = 0;
    std::int64_t totalBytes = 0; // 0 when the job counts no bytes
    int completedItems = 0;
    int totalItems = 0;
    std::optional<QString> currentItemName; // absent between items

    // Bytes done over bytes expected when there are bytes, else items done over items, clamped to
    // [0, 1]; absent when the job counts neither.
    std::optional<double> fractionCompleted() const {
        double fraction = 0;
        if (totalBytes >= 1)
            fraction = static_cast<double>(completedBytes) / static_cast<double>(totalBytes);
        else if (totalItems >= 1)
            fraction = static_cast<double>(completedItems) / static_cast<double>(totalItems);
        else
            return std::nullopt;
        return fraction <= 0 ? 0.0 : (fraction > 1 ? 1.0 : fraction);
    }

    friend bool operator==(const FileOperationExecutionProgress&,
                           const FileOperationExecutionProgress&) = default;
};

} // namespace sorvandel
