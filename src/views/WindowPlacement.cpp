#include "views/WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace sorvandel::WindowPlacement {

namespace {

// The decoration around a window's contents: nothing until a window manager has framed it.
QMargins frameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

} // namespace

QRect keptInside(const QRect& frame, const QRect& area) {
    QRect kept(frame.topLeft(),
               QSize(std::min(frame.width(), area.width()), std::min(frame.height(), area.height())));
    kept.moveLeft(std::clamp(kept.left(), area.left(), area.right() + 1 - kept.width()));
    kept.moveTop(std::clamp(kept.top(), area.top(), area.bottom() + 1 - kept.height()));
    return kept;
}

QRect cascaded(const QRect& frame, const QRect& area, int step) {
    const QRect next = frame.translated(step, step);
    if (area.contains(next))
        return next;
    return {area.topLeft() + QPoint(step, step), frame.size().boundedTo(area.size() - QSize(step, step))};
}

void cascade(QWidget& window) {
    if (window.isVisible() || (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect geometry = window.geometry();
    QScreen* screen = QGuiApplication::screenAt(geometry.center());
    if (!screen)
        screen = window.screen();
    if (!screen)
        return;
    const QMargins margins = frameMargins(window);
    QRect next =
        cascaded(geometry.marginsAdded(margins), screen->availableGeometry()).marginsRemoved(margins);
    next.setSize(next.size().expandedTo(window.minimumSize()));
    // The contents' place and size: a restored window's frame is not known before it shows.
    window.setGeometry(next);
}

void placeInside(QWidget& window, const QWidget* anchor, bool centre) {
    if (window.isVisible())
        return;
    const QWidget* browser = anchor ? anchor->window() : nullptr;
    QScreen* screen = browser ? browser->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The size the window shows at: its layout's, unless it was given one.
    if (!window.testAttribute(Qt::WA_Resized))
        window.adjustSize();
    const QMargins margins = window.testAttribute(Qt::WA_WState_ExplicitShowHide) || !browser
                                 ? frameMargins(window)
                                 : frameMargins(*browser);
    QRect frame = window.geometry().marginsAdded(margins);
    if (centre && browser)
        frame.moveCenter(browser->frameGeometry().center());
    const QRect kept = keptInside(frame, screen->availableGeometry());
    const QSize size = kept.marginsRemoved(margins).size().expandedTo(window.minimumSize());
    if (size != window.size())
        window.resize(size);
    // A window's position is its frame's.
    window.move(kept.topLeft());
}

} // namespace sorvandel::WindowPlacement
