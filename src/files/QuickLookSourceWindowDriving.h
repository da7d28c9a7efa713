#pragma once

namespace sorvandel {

// The browser window as the preview panel's driver sees it. Implementations are QObjects (the window
// itself or an adapter owned by it): the controller keeps them weakly, through QPointer. Main thread.
class QuickLookSourceWindowDriving {
public:
    virtual ~QuickLookSourceWindowDriving() = default;

    virtual bool isVisible() const = 0;
    // Whether the window is the active window, the one that gets the keyboard.
    virtual bool isKeyWindow() const = 0;
    // Makes the window the active window again.
    virtual void makeKey() = 0;
};

} // namespace sorvandel
