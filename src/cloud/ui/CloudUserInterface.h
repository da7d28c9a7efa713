#pragma once

namespace sorvandel {

// The windows the cloud services show on their own: the colour writer's sign-in windows and the alerts
// of the Office launcher and the open-online command.
namespace CloudUserInterface {

// Installs the sign-in window factory (which loads the web module the first time a window is needed)
// and the message-box alert presenter. Called once by the application at start, on the main thread,
// after the QApplication exists.
void install();

} // namespace CloudUserInterface

} // namespace sorvandel
