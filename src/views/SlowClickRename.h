#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <functional>

namespace sorvandel {

// The rename that a click on the item that was already the only selection starts once the double-click
// interval has passed. Any other input in between (a double click, a key, a drag, another press) cancels
// it through cancel(). One per item-view controller; main thread. The scheduler outlives it; a pending rename
// is cancelled when this object goes away.
class SlowClickRename final {
public:
    explicit SlowClickRename(Scheduler& scheduler)
        : m_scheduler(scheduler) {}
    ~SlowClickRename() { cancel(); }

    SlowClickRename(const SlowClickRename&) = delete;
    SlowClickRename& operator=(const SlowClickRename&) = delete;

    // Runs `rename` in `context` after the double-click interval, replacing a rename still pending.
    void schedule(QObject* context, std::function<void()> rename);
    void cancel();
    bool isPending() const { return m_pending != 0; }

private:
    Scheduler& m_scheduler;
    Scheduler::Id m_pending = 0;
};

} // namespace sorvandel
