/*
 * Merges repeated requests into one queued call.
 */
#include "MainThread.h"

namespace sorvandel {

TurnCoalescer::TurnCoalescer(QObject* context, std::function<void()> action)
    : m_context(context)
    , m_action(std::move(action)) {}

void TurnCoalescer::request() {
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // Cleared before the action runs, so a request made inside it queues another run.
            m_pending = false;
            m_action();
        },
        Qt::QueuedConnection);
}

} // namespace sorvandel
