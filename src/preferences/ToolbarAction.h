#pragma once

#include "platform/RawValueEnum.h"

namespace sorvandel {

// A group of controls in the browser window's toolbar that the user may show, hide and reorder.
enum class ToolbarAction {
    fileOperations,
    organize,
    workspaces,
    paneLayout,
    newFolder,
    trash,
    viewMode,
    displayOptions
};

template <>
struct RawValues<ToolbarAction> {
    static constexpr const char16_t* names[] = {u"fileOperations", u"organize",      u"workspaces",
                                                u"paneLayout",     u"newFolder",     u"trash",
                                                u"viewMode",       u"displayOptions"};
};

} // namespace sorvandel
