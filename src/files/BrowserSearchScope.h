#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// Whether a search filters the current folder or looks into its subfolders recursively.
enum class BrowserSearchScope { currentFolder, subfolders };

template <>
struct RawValues<BrowserSearchScope> {
    static constexpr const char16_t* names[] = {u"currentFolder", u"subfolders"};
};

} // namespace sorvandel
