#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QPoint>
#include <Qt>
#include <functional>
#include <optional>

namespace sorvandel {

// The right button pressed on items of an item view decides between a context menu and a drag: released,
// or held still for 0.35 s, it shows the menu where it was pressed; moved 4 points first, it starts the
// drag (which asks copy or move at the drop). One per item-view controller; main thread. The scheduler
// outlives it; a press still pending is dropped without its menu when this object goes away.
class RightButtonPress final {
public:
    explicit RightButtonPress(Scheduler& scheduler)
        : m_scheduler(scheduler) {}
    ~RightButtonPress() { cancelTimer(); }

    RightButtonPress(const RightButtonPress&) = delete;
    RightButtonPress& operator=(const RightButtonPress&) = delete;

    // A press at `point` (viewport coordinates); replaces one still pending without its menu. `showMenu`
    // and `drag` run in `context`, at most one of them, at most once.
    void press(QObject* context, const QPoint& point, std::function<void()> showMenu,
               std::function<void()> drag);
    // The pointer moved with `buttons` held: true when a pending press took the move (it may have started
    // the drag), false when the view should handle it.
    bool move(const QPoint& point, Qt::MouseButtons buttons);
    // The right button went up: a pending press shows its menu.
    void release();

    // Whether `a` and `b` lie at least the drag distance apart.
    static bool isPastDragDistance(const QPoint& a, const QPoint& b);

private:
    struct Pending {
        QPoint start;
        std::function<void()> showMenu;
        std::function<void()> drag;
    };

    void cancelTimer();
    std::optional<Pending> take();

    Scheduler& m_scheduler;
    std::optional<Pending> m_pending;
    Scheduler::Id m_timer = 0;
};

} // namespace sorvandel
