#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// The spacing of rows and items in the item views.
enum class DisplayDensity { compact, standard, spacious };

template <>
struct RawValues<DisplayDensity> {
    static constexpr const char16_t* names[] = {u"compact", u"standard", u"spacious"};
};

} // namespace sorvandel
