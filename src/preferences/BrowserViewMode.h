#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// The view of a tab. Encodes as its bare raw-value string; any other string fails decoding.
enum class BrowserViewMode { list, icons, columns };

template <>
struct RawValues<BrowserViewMode> {
    static constexpr const char16_t* names[] = {u"list", u"icons", u"columns"};
};

} // namespace sorvandel
