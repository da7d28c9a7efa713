/*
 * Holds at most one scheduled rename, whose id is non-zero while it waits.
 */
#include "views/SlowClickRename.h"

#include <QApplication>
#include <QStyleHints>
#include <chrono>
#include <utility>

namespace sorvandel {

void SlowClickRename::schedule(QObject* context, std::function<void()> rename) {
    cancel();
    const auto interval = std::chrono::milliseconds(QApplication::styleHints()->mouseDoubleClickInterval());
    m_pending = m_scheduler.schedule(interval, context, [this, rename = std::move(rename)] {
        // Cleared before the call, so a rename that schedules or cancels again does not meet the
        // spent id.
        m_pending = 0;
        rename();
    });
}

void SlowClickRename::cancel() {
    if (m_pending)
        m_scheduler.cancel(std::exchange(m_pending, 0));
}

} // namespace sorvandel
