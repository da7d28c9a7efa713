#pragma once

#include "platform/MainThread.h"
#include "platform/ThreadPools.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvandel {

// Loads of one kind for one owner, keyed by path, where only the path wanted last matters (the preview
// pane's selected item). Each load runs in the pool of its path (ThreadPools::forPath), so a network
// mount that stopped answering holds its own threads only, and it holds as few as possible:
// - a request for a path whose load was started and has not reported back joins that load: no second
//   one starts, however often the path is asked for while the mount hangs;
// - a load that has not begun when another path is wanted does nothing (it never touches its path);
//   should its path be wanted again when it reports back, it is started once more.
// A result is delivered only while its path is the one wanted. Main thread only (the loads themselves
// run on pool threads); nothing is delivered after the owner is destroyed.
template <typename Value>
class LatestPathLoad {
public:
    // Runs on a pool thread; must be safe to call there.
    using Load = std::function<Value()>;
    using Deliver = std::function<void(const QString& key, Value value)>;

    LatestPathLoad(QObject* owner, QThreadPool* pool, Deliver deliver)
        : m_owner(owner)
        , m_pool(pool)
        , m_deliver(std::move(deliver)) {}
    LatestPathLoad(const LatestPathLoad&) = delete;
    LatestPathLoad& operator=(const LatestPathLoad&) = delete;

    // `key` (a standardized path) becomes the wanted one; `load` reads it. False when a load of `key`
    // is still out and this request joined it.
    bool request(const QString& key, Load load) {
        m_wanted->set(key);
        m_loads[key] = std::move(load);
        if (m_running.contains(key))
            return false;
        start(key);
        return true;
    }

    // Nothing is wanted any more: the results of the loads still out are dropped.
    void clear() {
        m_wanted->set(std::nullopt);
        m_loads.clear();
    }

    bool isWanted(const QString& key) const { return m_wanted->is(key); }

private:
    // The wanted key, read by the loads before they begin.
    class Wanted {
    public:
        void set(std::optional<QString> key) {
            const std::lock_guard lock(m_mutex);
            m_key = std::move(key);
        }
        bool is(const QString& key) const {
            const std::lock_guard lock(m_mutex);
            return m_key == key;
        }

    private:
        mutable std::mutex m_mutex;
        std::optional<QString> m_key;
    };

    void start(const QString& key) {
        m_running.insert(key);
        const OwnerGuard owner(m_owner);
        ThreadPools::forPath(m_pool, key)
            ->start([this, owner, key, wanted = m_wanted, load = m_loads.value(key)] {
                std::optional<Value> value;
                if (wanted->is(key))
                    value = load();
                owner.post(
                    [this, key, value = std::move(value)]() mutable { finished(key, std::move(value)); });
            });
    }

    void finished(const QString& key, std::optional<Value> value) {
        m_running.remove(key);
        if (!m_wanted->is(key)) {
            m_loads.remove(key);
            return;
        }
        if (!value) {
            start(key); // skipped, but wanted again since
            return;
        }
        m_loads.remove(key);
        m_deliver(key, std::move(*value));
    }

    QObject* m_owner;
    QThreadPool* m_pool;
    Deliver m_deliver;
    std::shared_ptr<Wanted> m_wanted = std::make_shared<Wanted>();
    QHash<QString, Load> m_loads; // the latest load asked for each key not yet delivered
    QSet<QString> m_running;      // keys whose load was started and has not reported back
};

} // namespace sorvandel
