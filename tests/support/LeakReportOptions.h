#pragma once

// Included once by each test executable's main. Leak reports walk the whole stack of an allocation (GLib
// is built without frame pointers, so the quick walk stops inside it), so that scripts/lsan.supp can tell
// a library's own allocations from an object a library handed us that we failed to release.
extern "C" const char* __lsan_default_options() {
    return "fast_unwind_on_malloc=0";
}
