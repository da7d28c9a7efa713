#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// How an Office document in a OneDrive shared library is opened: locally with its default application,
// or online.
enum class OfficeFileOpeningMode { finder, online };

template <>
struct RawValues<OfficeFileOpeningMode> {
    static constexpr const char16_t* names[] = {u"finder", u"online"};
};

} // namespace sorvandel
