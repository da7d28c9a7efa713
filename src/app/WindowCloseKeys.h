#pragma once

class QWidget;

namespace sorvandel {

// Makes Escape and the close key of the key table (Ctrl+W) close `window` while it has the keyboard.
// For the program's own secondary windows: without a window manager's frame there is no close button,
// and these are the keys that close the program's other windows and sheets. A key pressed in a sheet
// of the window (its own window) stays the sheet's; while a pop-up of the window is open (a drop-down),
// Escape closes that pop-up only. Main thread.
void closeWithKeys(QWidget* window);

// Gives `mainWindow` the keyboard back whenever another window of the program that had it closes (a
// secondary window, a sheet, the preview window): without a window manager nothing else does, and the
// window's keys (Ctrl+, and Ctrl+Q among them) would go nowhere until a click. A modal window still
// shown gets it in its place. A window that closes while another program has the keyboard takes
// nothing from it. Lasts as long as `mainWindow`. Main thread.
void returnKeyboardOnClose(QWidget* mainWindow);

} // namespace sorvandel
