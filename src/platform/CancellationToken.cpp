/*
 * Sets a cancellation flag once and for all, wakes sleepers and runs registered handlers; because
 * registering and cancelling share one mutex, a handler is either queued in time or run at once.
 */
#include "CancellationToken.h"

namespace sorvandel {

void CancellationToken::cancel() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled.store(true, std::memory_order_release);
        // The swap empties the list, so a second cancel() has nothing to run again.
        handlers.swap(m_handlers);
    }
    m_wake.notify_all();
    for (const std::function<void()>& handler : handlers)
        handler();
}

void CancellationToken::whenCancelled(std::function<void()> handler) {
    {
        std::lock_guard lock(m_mutex);
        if (!isCancelled()) {
            m_handlers.push_back(std::move(handler));
            return;
        }
    }
    handler();
}

bool CancellationToken::sleepFor(std::chrono::steady_clock::duration duration) const {
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + duration;
    m_wake.wait_until(lock, deadline, [this] { return isCancelled(); });
    return !isCancelled();
}

} // namespace sorvandel
