#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <map>
#include <mutex>

namespace sorvandel {

// Calls that share one answer while it is outstanding: a request for a key whose call has not ended yet
// gets that call's future instead of issuing another. A call on a mount that stopped answering holds a
// thread until the server answers; asking again for the same thing would only hold one more.
//
// The future of a call is forgotten once it has finished (the next request for its key issues a new
// call). Thread-safe; `start` runs under the object's lock, so it only starts the call and returns.
template <class T>
class OutstandingCalls {
public:
    using Start = std::function<QFuture<T>()>;

    // The outstanding call for `key`, or the one `start` issues when none is outstanding.
    QFuture<T> call(const QString& key, const Start& start) {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_calls, [](const auto& entry) { return entry.second.isFinished(); });
        if (const auto found = m_calls.find(key); found != m_calls.end())
            return found->second;
        QFuture<T> started = start();
        if (!started.isFinished())
            m_calls.insert_or_assign(key, started);
        return started;
    }

    // How many calls are outstanding.
    int count() const {
        const std::lock_guard lock(m_mutex);
        return int(
            std::ranges::count_if(m_calls, [](const auto& entry) { return !entry.second.isFinished(); }));
    }

private:
    mutable std::mutex m_mutex;
    std::map<QString, QFuture<T>> m_calls;
};

} // namespace sorvandel
