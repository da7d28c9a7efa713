#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/Clock.h"

namespace sorvandel {

// Whether an item is an iCloud item, with a short-lived cache. Linux reports no ubiquitous items, so the
// default look-up answers "not reported" and every answer is false; the cache keeps the lookup rules for
// a look-up that can answer. Thread-safe: the lock is held only to read or write one entry, never while
// the file system is asked.
class UbiquitousLocationCache {
public:
    // The item's own ubiquitous flag, or nullopt when the file system does not report one.
    using Lookup = std::function<std::optional<bool>(const QString& path)>;

    static constexpr std::chrono::seconds ttl{20};
    static constexpr qsizetype capacity = 4096;

    explicit UbiquitousLocationCache(Lookup lookup = {}, const Clock& clock = Clock::system());

    static UbiquitousLocationCache& shared();

    bool isUbiquitous(const QString& path);

    qsizetype entryCount() const;

private:
    struct Entry {
        bool value;
        std::chrono::steady_clock::time_point expiry;
    };

    std::optional<bool> cachedValue(const QString& path) const;
    void store(bool value, const QString& path);
    bool lookup(const QString& path) const;

    Lookup m_lookup;
    const Clock& m_clock;
    mutable std::mutex m_lock;
    QHash<QString, Entry> m_entries;
};

} // namespace sorvandel
