/*
 * Translates operation states to raw texts and back through one table that both lookups scan from
 * the top.
 */
#include "ManagedFileOperationState.h"

#include <array>
#include <utility>

namespace sorvandel {

namespace {

// Rows are found by value, so their order is free, unlike that of the enum, on which isFinished
// relies.
constexpr std::array<std::pair<ManagedFileOperationState, const char16_t*>, 6> kRawValues{{
    {ManagedFileOperationState::queued, u"queued"},
    {ManagedFileOperationState::running, u"running"},
    {ManagedFileOperationState::completed, u"completed"},
    {ManagedFileOperationState::completedWithIssues, u"completedWithIssues"},
    {ManagedFileOperationState::cancelled, u"cancelled"},
    {ManagedFileOperationState::failed, u"failed"},
}};

} // namespace

QString toRawValue(ManagedFileOperationState state) {
    for (const auto& [value, raw] : kRawValues) {
        if (value == state)
            return QString::fromUtf16(raw);
    }
    return {};
}

std::optional<ManagedFileOperationState> managedFileOperationStateFromRawValue(const QString& raw) {
    for (const auto& [value, text] : kRawValues) {
        // Compares the whole text: "completedWithIssues" passes over the `completed` row and
        // matches its own.
        if (raw == QStringView(text))
            return value;
    }
    // Unknown or empty text gives no state rather than a default one.
    return std::nullopt;
}

} // namespace sorvandel
