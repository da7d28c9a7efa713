#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// The view mode of a newly opened tab; inheritCurrent takes the selected tab's view mode.
enum class NewTabViewPreference { inheritCurrent, list, icons, columns };

template <>
struct RawValues<NewTabViewPreference> {
    static constexpr const char16_t* names[] = {u"inheritCurrent", u"list", u"icons", u"columns"};
};

} // namespace sorvandel
