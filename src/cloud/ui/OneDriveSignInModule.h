#pragma once

#include <QString>

#include "cloud/OneDriveSignInSurface.h"

namespace sorvandel {

// The sign-in surfaces come from a module of their own ("sorvandel-web.so" beside the program) that
// holds the web engine. Loading the engine costs more than the rest of start-up together, and most
// runs never show a sign-in window, so the module is loaded the first time a surface is asked for.
namespace OneDriveSignInModule {

// The module beside the running program.
QString defaultPath();

// A factory that loads the module at `path` when it is first called and then makes every surface
// through it. Where the module cannot be loaded or is not ours, each call logs why and makes no surface
// (the colour writer then reports itself unavailable). Main thread only, after the QApplication exists.
// Before the module first loads, the application gets the global OpenGL context the engine shares its
// textures with (an engine without one crashes as it shows its first page).
OneDriveSignInSurfaceFactory factory(const QString& path);

} // namespace OneDriveSignInModule

} // namespace sorvandel
