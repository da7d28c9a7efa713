#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// Where information about the selection is shown: the desktop file manager's window or our own panel.
enum class FileInfoPresentation { finder, sorvandel };

template <>
struct RawValues<FileInfoPresentation> {
    static constexpr const char16_t* names[] = {u"finder", u"sorvandel"};
};

} // namespace sorvandel
