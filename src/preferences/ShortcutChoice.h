#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// Which key combination a ShortcutAction uses.
enum class ShortcutChoice { standard, alternate, disabled };

template <>
struct RawValues<ShortcutChoice> {
    static constexpr const char16_t* names[] = {u"standard", u"alternate", u"disabled"};
};

} // namespace sorvandel
