#pragma once

#include <memory>

#include "platform/CancellationToken.h"

namespace sorvandel {

// The token shared by reference between the operation queue and its running job: cancel (inherited)
// and pause. Both flags are read and written under the base class's mutex. Cancel and resume wake every
// waiter; pause only sets its flag. Thread-safe.
class FileOperationCancellationToken final : public CancellationToken {
public:
    void pause();
    void resume();
    bool isPaused() const;

    // The check made before each item and each chunk: waits while paused and not cancelled, then
    // answers whether the operation is cancelled.
    bool waitWhilePausedThenIsCancelled() const;

private:
    bool m_paused = false; // guarded by m_mutex
};

using FileOperationCancellationTokenPtr = std::shared_ptr<FileOperationCancellationToken>;

} // namespace sorvandel
