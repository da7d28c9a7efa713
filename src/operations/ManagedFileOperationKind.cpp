/*
 * Converts operation kinds to and from their raw texts by searching one shared table, so both
 * directions agree.
 */
#include "ManagedFileOperationKind.h"

#include <array>
#include <utility>

namespace sorvandel {

namespace {

// The same spellings stand in RawValues<ManagedFileOperationKind>::names; a new kind needs a row
// here too.
constexpr std::array<std::pair<ManagedFileOperationKind, const char16_t*>, 5> kRawValues{{
    {ManagedFileOperationKind::copy, u"copy"},
    {ManagedFileOperationKind::move, u"move"},
    {ManagedFileOperationKind::trash, u"trash"},
    {ManagedFileOperationKind::compress, u"compress"},
    {ManagedFileOperationKind::extract, u"extract"},
}};

} // namespace

QString toRawValue(ManagedFileOperationKind kind) {
    for (const auto& [value, raw] : kRawValues) {
        if (value == kind)
            return QString::fromUtf16(raw);
    }
    // A value without a row ends here as a null string.
    return {};
}

std::optional<ManagedFileOperationKind> managedFileOperationKindFromRawValue(const QString& raw) {
    for (const auto& [value, text] : kRawValues) {
        // Exact, case-sensitive match: "move" gives move, "Move" gives nothing.
        if (raw == QStringView(text))
            return value;
    }
    return std::nullopt;
}

} // namespace sorvandel
