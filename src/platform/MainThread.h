#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <utility>

namespace sorvandel {

// Whether the caller runs on the application's main thread (false before the application exists).
inline bool isMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Debug builds stop when called off the main thread.
inline void assertMainThread() {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

// Runs `f` on the main thread by a queued call, but only if `owner` still exists when the call runs.
// Create the guard on the main thread while the owner is alive (it holds a QPointer); post() may then be
// called from any thread, also after the owner is gone. Results of background work reach their owner
// through this, never by a direct call.
class OwnerGuard {
public:
    explicit OwnerGuard(QObject* owner)
        : m_owner(owner) {}

    template <class F>
    void post(F&& f) const {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner = m_owner, fn = std::forward<F>(f)]() mutable {
                if (owner)
                    fn();
            },
            Qt::QueuedConnection);
    }

    bool isAlive() const { return !m_owner.isNull(); }

private:
    QPointer<QObject> m_owner;
};

// "Once per turn of the main loop": request() may be called many times; `action` runs once, on the next
// turn, after the last request of this turn. Main thread only. The action does not run after the
// context object is destroyed. Tests flush with QCoreApplication::sendPostedEvents().
class TurnCoalescer {
public:
    TurnCoalescer(QObject* context, std::function<void()> action);

    void request();
    bool isPending() const { return m_pending; }

private:
    QObject* m_context;
    std::function<void()> m_action;
    bool m_pending = false;
};

} // namespace sorvandel
