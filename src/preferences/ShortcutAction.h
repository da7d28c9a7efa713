#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// A command whose keyboard shortcut the user may choose.
enum class ShortcutAction { search, newFolder, rename, path, info, hiddenFiles };

template <>
struct RawValues<ShortcutAction> {
    static constexpr const char16_t* names[] = {u"search", u"newFolder", u"rename",
                                                u"path",   u"info",      u"hiddenFiles"};
};

} // namespace sorvandel
