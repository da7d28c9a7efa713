#include "views/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>

namespace sorvandel::WindowPlacement {

using namespace Qt::StringLiterals;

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

// Whether a window manager has framed the window (a window shown before keeps its frame's margins).
bool isFramed(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle && !handle->frameMargins().isNull();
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

// Calls its callback once, as soon as a window manager has framed its shown window, then leaves. Without
// a window manager no frame comes and it never acts. Named by its purpose: a later watcher of the same
// purpose replaces it.
class FrameWatcher final : public QObject {
public:
    FrameWatcher(QWidget& window, const QString& purpose, std::function<void()> then)
        : QObject(&window)
        , m_window(window)
        , m_then(std::move(then)) {
        setObjectName(u"frameWatcher-"_s + purpose);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // A manager that frames the window where it stands sends no move: its first paint in the frame
        // comes all the same.
        if (watched == &m_window && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
                                     type == QEvent::Paint || type == QEvent::WindowActivate))
            actOnceFramed();
        return QObject::eventFilter(watched, event);
    }

private:
    void actOnceFramed() {
        const QWindow* handle = m_window.windowHandle();
        if (!m_then || !handle || !m_window.isVisible() || handle->frameMargins().isNull())
            return;
        m_window.removeEventFilter(this);
        // Out of the way of a watcher of this purpose that the call may ask for (placing the window again),
        // which would otherwise delete this one while it runs.
        setObjectName({});
        deleteLater();
        const std::function<void()> then = std::exchange(m_then, {});
        then();
    }

    QWidget& m_window;
    std::function<void()> m_then;
};

} // namespace

void whenFramed(QWidget& window, const QString& purpose, std::function<void()> then) {
    const QString name = u"frameWatcher-"_s + purpose;
    const QObjectList children = window.children();
    for (QObject* child : children) {
        if (child->objectName() == name)
            delete child;
    }
    new FrameWatcher(window, purpose, std::move(then));
}

namespace {

// Fits `window` once more, with the frame it now has, once a window manager has framed it; a maximised or
// full-screen one is left as it is.
void fitOnceFramed(QWidget& window) {
    whenFramed(window, u"fit"_s, [&window] {
        if (!isMaximisedOrFullScreen(window))
            fitOnItsScreen(window, window.windowHandle()->frameMargins());
    });
}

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
    fitOnceFramed(window);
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
    // The window's own frame once a window manager has framed it; before that, the browser window's,
    // as the manager will frame it alike.
    const QMargins margins = isFramed(window) || !browser ? frameMargins(window) : frameMargins(*browser);
    QRect frame = window.geometry().marginsAdded(margins);
    if (centre && browser)
        frame.moveCenter(browser->frameGeometry().center());
    const QRect kept = keptInside(frame, screen->availableGeometry());
    const QSize size = kept.marginsRemoved(margins).size().expandedTo(window.minimumSize());
    if (size != window.size())
        window.resize(size);
    // A window's position is its frame's.
    window.move(kept.topLeft());
    // Neither the frame a window manager gives the window nor where it puts it is known before it shows:
    // a window placed with a guessed frame can stand partly off the screen, or be larger than it.
    fitOnceFramed(window);
}

} // namespace sorvandel::WindowPlacement
