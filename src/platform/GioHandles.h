#pragma once

#include <glib-object.h>
#include <glib.h>

namespace sorvandel {

// Deleters that let std::unique_ptr own GLib and GIO handles.
struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GKeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};

} // namespace sorvandel
