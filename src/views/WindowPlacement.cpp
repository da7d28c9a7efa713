#include "views/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>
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

QScreen* screenOf(const QWidget& window) {
    if (QScreen* screen = QGuiApplication::screenAt(window.geometry().center()))
        return screen;
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

bool isMaximisedOrFullScreen(const QWidget& window) {
    return window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

void fitOnItsScreen(QWidget& window, const QMargins& margins) {
    QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect fitted =
        fittedContents(window.geometry(), margins, screen->availableGeometry(), window.minimumSize());
    if (fitted != window.geometry())
        window.setGeometry(fitted);
}

// Fits its window once more as soon as a window manager has framed it, then leaves: after that the
// user places the window. Without a window manager no frame comes and it never acts.
class FramedWindowFitter final : public QObject {
public:
    explicit FramedWindowFitter(QWidget& window)
        : QObject(&window)
        , m_window(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // A manager that frames the window where it stands sends no move: its first paint in the frame
        // comes all the same.
        if (watched == &m_window && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
                                     type == QEvent::Paint || type == QEvent::WindowActivate))
            fitOnceFramed();
        return QObject::eventFilter(watched, event);
    }

private:
    void fitOnceFramed() {
        const QWindow* handle = m_window.windowHandle();
        if (m_done || !handle || !m_window.isVisible())
            return;
        const QMargins margins = handle->frameMargins();
        if (margins.isNull())
            return;
        m_done = true;
        m_window.removeEventFilter(this);
        deleteLater();
        if (!isMaximisedOrFullScreen(m_window))
            fitOnItsScreen(m_window, margins);
    }

    QWidget& m_window;
    bool m_done = false;
};

} // namespace

QRect keptInside(const QRect& frame, const QRect& area) {
    QRect kept(frame.topLeft(),
               QSize(std::min(frame.width(), area.width()), std::min(frame.height(), area.height())));
    kept.moveLeft(std::clamp(kept.left(), area.left(), area.right() + 1 - kept.width()));
    kept.moveTop(std::clamp(kept.top(), area.top(), area.bottom() + 1 - kept.height()));
    return kept;
}

std::pair<QRect, QRect> apart(const QSize& leading, const QSize& trailing, const QPoint& centre,
                              const QRect& area, int gap) {
    const auto around = [&](const QSize& size) {
        QRect box(QPoint(), size);
        box.moveCenter(centre);
        return keptInside(box, area);
    };
    const QSize row(leading.width() + gap + trailing.width(), std::max(leading.height(), trailing.height()));
    if (row.width() <= area.width() && row.height() <= area.height()) {
        const QRect box = around(row);
        return {QRect(box.topLeft(), leading),
                QRect(QPoint(box.left() + leading.width() + gap, box.top()), trailing)};
    }
    const QSize column(std::max(leading.width(), trailing.width()),
                       leading.height() + gap + trailing.height());
    if (column.width() <= area.width() && column.height() <= area.height()) {
        const QRect box = around(column);
        QRect first(QPoint(), leading);
        first.moveCenter(box.center());
        first.moveTop(box.top());
        QRect second(QPoint(), trailing);
        second.moveCenter(box.center());
        second.moveBottom(box.bottom());
        return {first, second};
    }
    return {around(leading), around(trailing)};
}

QRect fittedContents(const QRect& contents, const QMargins& margins, const QRect& area,
                     const QSize& minimum) {
    // Grown to the minimum first, so that the grown frame is the one kept inside.
    const QSize room = area.marginsRemoved(margins).size();
    const QRect grown(contents.topLeft(), contents.size().expandedTo(minimum.boundedTo(room)));
    return keptInside(grown.marginsAdded(margins), area).marginsRemoved(margins);
}

void fitInside(QWidget& window) {
    if (window.isVisible() || isMaximisedOrFullScreen(window))
        return;
    fitOnItsScreen(window, frameMargins(window));
    new FramedWindowFitter(window);
}

QRect cascaded(const QRect& frame, const QRect& area, int step) {
    const QRect next = frame.translated(step, step);
    if (area.contains(next))
        return next;
    // Started again a step from the area's top-left corner.
    return keptInside(QRect(area.topLeft() + QPoint(step, step), frame.size()),
                      area.adjusted(step, step, 0, 0));
}

void cascade(QWidget& window) {
    if (window.isVisible() || isMaximisedOrFullScreen(window))
        return;
    const QRect geometry = window.geometry();
    QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QMargins margins = frameMargins(window);
    const QRect area = screen->availableGeometry();
    const QRect next = cascaded(geometry.marginsAdded(margins), area).marginsRemoved(margins);
    // The contents' place and size: a restored window's frame is not known before it shows.
    window.setGeometry(fittedContents(next, margins, area, window.minimumSize()));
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
