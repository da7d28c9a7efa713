#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// How a copy, move or drop settles an item whose name already exists in the destination folder.
enum class FileConflictBehavior { ask, keepBoth, replace, skip };

template <>
struct RawValues<FileConflictBehavior> {
    static constexpr const char16_t* names[] = {u"ask", u"keepBoth", u"replace", u"skip"};
};

} // namespace sorvandel
