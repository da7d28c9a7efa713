/*
 * Turns a press of the right button into either a menu or a drag. The press waits in m_pending
 * until a release, the delay or a long enough move calls take, which empties it, so at most one of
 * its two callbacks runs.
 */
#include "views/RightButtonPress.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace sorvandel {

namespace {

constexpr double dragDistance = 4;
constexpr std::chrono::milliseconds menuDelay{350};

} // namespace

void RightButtonPress::press(QObject* context, const QPoint& point, std::function<void()> showMenu,
                             std::function<void()> drag) {
    cancelTimer();
    m_pending = Pending{point, std::move(showMenu), std::move(drag)};
    // Held still for this long, the press opens the menu even if the mouse moves afterwards.
    m_timer = m_scheduler.schedule(menuDelay, context, [this] {
        // This timer has already fired; clearing its token keeps take from cancelling it.
        m_timer = 0;
        release();
    });
}

bool RightButtonPress::move(const QPoint& point, Qt::MouseButtons buttons) {
    if (!m_pending || !(buttons & Qt::RightButton))
        return false;
    if (!isPastDragDistance(point, m_pending->start))
        return true;
    if (std::optional<Pending> pending = take())
        pending->drag();
    return true;
}

void RightButtonPress::release() {
    if (std::optional<Pending> pending = take())
        pending->showMenu();
}

bool RightButtonPress::isPastDragDistance(const QPoint& a, const QPoint& b) {
    const QPoint delta = a - b;
    // An offset of (3, 2) is about 3.6 and still counts as held; (3, 3) is about 4.2 and starts
    // the drag.
    return std::hypot(delta.x(), delta.y()) >= dragDistance;
}

void RightButtonPress::cancelTimer() {
    if (m_timer)
        m_scheduler.cancel(std::exchange(m_timer, 0));
}

std::optional<RightButtonPress::Pending> RightButtonPress::take() {
    cancelTimer();
    // Emptied before the callback runs, so the callback may start a new press.
    return std::exchange(m_pending, std::nullopt);
}

} // namespace sorvandel
