#pragma once

class QWidget;

namespace sorvandel {

// Makes Escape and the close key of the key table (Ctrl+W) close `window` while it has the keyboard.
// For the program's own secondary windows: without a window manager's frame there is no close button,
// and these are the keys that close the program's other windows and sheets. A key pressed in a sheet
// of the window (its own window) stays the sheet's. Main thread.
void closeWithKeys(QWidget* window);

} // namespace sorvandel
