#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// The sort key of a listing. Encodes as its bare raw-value string.
enum class FileSortOption { name, modificationDate, fileSize, kind };

template <>
struct RawValues<FileSortOption> {
    static constexpr const char16_t* names[] = {u"name", u"modificationDate", u"fileSize", u"kind"};
};

} // namespace sorvandel
