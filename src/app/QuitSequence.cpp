#include "app/QuitSequence.h"

#include "platform/ThreadPools.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <sys/socket.h>
#include <xcb/xcb.h>

namespace sorvandel::QuitSequence {

namespace {

// The connection to an X server, or nothing on another platform.
xcb_connection_t* displayConnection() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void hideWindows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->hide();
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible())
            window->hide();
    }
    // The requests reach the server now: the event loop that would send them has ended.
    if (xcb_connection_t* connection = displayConnection())
        xcb_flush(connection);
}

// Shut down rather than closed: the platform's reader thread still reads from the descriptor, which must
// not come to stand for another file. The process ends right after; nothing uses the display again.
void closeDisplayConnection() {
    xcb_connection_t* connection = displayConnection();
    if (!connection)
        return;
    xcb_flush(connection);
    ::shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR);
}

} // namespace

void leave(int exitCode) {
    hideWindows();
    if (ThreadPools::joinWithin(ThreadPools::quitGrace))
        return;
    closeDisplayConnection();
    ThreadPools::endAbandoningWork(exitCode);
}

} // namespace sorvandel::QuitSequence
