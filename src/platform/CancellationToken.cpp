#include "CancellationToken.h"

namespace sorvandel {

void CancellationToken::cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled.store(true, std::memory_order_release);
    }
    m_wake.notify_all();
}

bool CancellationToken::sleepFor(std::chrono::steady_clock::duration duration) const {
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + duration;
    m_wake.wait_until(lock, deadline, [this] { return isCancelled(); });
    return !isCancelled();
}

} // namespace sorvandel
