#pragma once

#include <QString>
#include <functional>

#include "cloud/OneDriveSignInSurface.h"

namespace sorvandel {

// The sign-in surfaces come from a module of their own ("sorvandel-web.so" beside the program) that
// holds the web engine. Loading the engine costs more than the rest of start-up together, and most
// runs never show a sign-in window, so the module is loaded the first time a surface is asked for.
namespace OneDriveSignInModule {

// The module beside the running program.
QString defaultPath();

// Whether the process runs as root (effective user 0).
bool runsAsRoot();

// Whether whoever started the program switched the web engine's sandbox off (QTWEBENGINE_DISABLE_SANDBOX
// set, or --no-sandbox among QTWEBENGINE_CHROMIUM_FLAGS). The program never does so itself.
bool sandboxSwitchedOff();

// A factory that loads the module at `path` when it is first called and then makes every surface
// through it. Where the module cannot be loaded or is not ours, each call logs why and fails with
// `unavailable`. Main thread only, after the QApplication exists.
// Run as root (asked of `asRoot` on every call), the engine cannot start its sandbox and ends the whole
// process as it starts: unless the sandbox was switched off by whoever started the program, each call
// fails with `signInRefused`, says so in the log, and neither loads the module nor starts the engine.
// Before the module first loads, the application gets the global OpenGL context the engine shares its
// textures with (an engine without one crashes as it shows its first page).
OneDriveSignInSurfaceFactory factory(const QString& path, std::function<bool()> asRoot = runsAsRoot);

} // namespace OneDriveSignInModule

} // namespace sorvandel
