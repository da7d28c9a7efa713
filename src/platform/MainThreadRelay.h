#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "platform/MainThread.h"

namespace sorvandel {

// Hands callbacks of a background thread (a monitor's reader thread) to the main thread by queued
// calls, so that thread never waits for the main thread: a main thread that stops the background work
// and waits for its running callback can therefore never deadlock. Create it on the main thread. After
// stop() has returned on the main thread, no relayed call runs any more, also none already posted;
// none runs after `owner` is destroyed.
class MainThreadRelay {
public:
    explicit MainThreadRelay(QObject* owner)
        : m_guard(owner) {}

    template <class... Args>
    std::function<void(Args...)> relay(std::function<void(Args...)> callback) const {
        return [guard = m_guard, live = m_live, callback = std::move(callback)](Args... args) {
            if (!live->load())
                return;
            guard.post([live, callback, args...] {
                if (live->load())
                    callback(args...);
            });
        };
    }

    void stop() { m_live->store(false); }

private:
    OwnerGuard m_guard;
    std::shared_ptr<std::atomic<bool>> m_live = std::make_shared<std::atomic<bool>>(true);
};

} // namespace sorvandel
