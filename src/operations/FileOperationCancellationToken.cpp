/*
 * Lets one thread hold a running job at its next check and release it again.
 */
#include "FileOperationCancellationToken.h"

namespace sorvandel {

void FileOperationCancellationToken::pause() {
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void FileOperationCancellationToken::resume() {
    {
        // The lock ends before the notify, so a woken waiter can take the mutex at once.
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_wake.notify_all();
}

bool FileOperationCancellationToken::isPaused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

bool FileOperationCancellationToken::waitWhilePausedThenIsCancelled() const {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_paused || isCancelled(); });
    return isCancelled();
}

} // namespace sorvandel
