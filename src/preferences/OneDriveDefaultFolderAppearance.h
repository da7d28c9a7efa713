#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// How folders inside OneDrive whose OneDrive colour is the standard one (none set, or yellow) are drawn.
// Changes only this program's display, never the colour OneDrive records.
enum class OneDriveDefaultFolderAppearance { finder, oneDrive };

template <>
struct RawValues<OneDriveDefaultFolderAppearance> {
    static constexpr const char16_t* names[] = {u"finder", u"oneDrive"};
};

} // namespace sorvandel
