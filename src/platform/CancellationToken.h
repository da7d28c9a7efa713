#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sorvandel {

// A cancellation flag shared by an owner and its long-running work. Thread-safe. The owner calls
// cancel(); the work polls isCancelled() and sleeps through sleepFor(), which wakes at once on cancel.
// Subclasses (the file-operation token) add further flags guarded by the same mutex and notify `m_wake`.
class CancellationToken {
public:
    CancellationToken() = default;
    CancellationToken(const CancellationToken&) = delete;
    CancellationToken& operator=(const CancellationToken&) = delete;
    virtual ~CancellationToken() = default;

    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Sleeps on the steady clock for `duration`. Returns false when cancelled before or during the sleep.
    bool sleepFor(std::chrono::steady_clock::duration duration) const;

    // Runs `handler` once the token is cancelled: on the thread that cancels it, after the flag is set
    // and outside the token's lock, or at once on the calling thread when it already is. For work that is
    // waiting on something it cannot poll from. The handler must not block.
    void whenCancelled(std::function<void()> handler);

protected:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;

private:
    std::atomic<bool> m_cancelled{false};
    std::vector<std::function<void()>> m_handlers; // guarded by m_mutex; emptied by cancel()
};

using CancellationTokenPtr = std::shared_ptr<CancellationToken>;

} // namespace sorvandel
