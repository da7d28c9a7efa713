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

// Readies the process for the web engine, which may load at any moment of a run: the user can switch
// the sign-in on in the settings and then choose a folder colour. The engine shares its textures with
// the application's global OpenGL context, which Qt makes only when asked for before the QApplication
// exists; an engine loaded without it crashes as it shows its first page. Call in main(), before the
// QApplication is made.
void prepareApplication();

// A factory that loads the module at `path` when it is first called and then makes every surface
// through it. Where the module cannot be loaded or is not ours, each call logs why and makes no surface
// (the colour writer then reports itself unavailable). Main thread only, after the QApplication exists.
OneDriveSignInSurfaceFactory factory(const QString& path);

} // namespace OneDriveSignInModule

} // namespace sorvandel
