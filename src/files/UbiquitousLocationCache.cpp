/*
 * Answers whether a path is an iCloud item from a map of expiring answers, and asks the injected
 * look-up only when neither the item nor its parent settles it. Reading, asking and storing lock
 * separately, so two threads that miss together may both ask, and the later store replaces the
 * earlier one.
 */
#include "UbiquitousLocationCache.h"

#include "platform/PathCodec.h"

namespace sorvandel {

// An empty std::function would throw when called, so one that reports nothing takes its place. The
// clock is kept by reference and must outlive the cache.
UbiquitousLocationCache::UbiquitousLocationCache(Lookup lookup, const Clock& clock)
    : m_lookup(lookup ? std::move(lookup) : Lookup([](const QString&) { return std::optional<bool>(); }))
    , m_clock(clock) {}

UbiquitousLocationCache& UbiquitousLocationCache::shared() {
    static UbiquitousLocationCache instance;
    return instance;
}

bool UbiquitousLocationCache::isUbiquitous(const QString& path) {
    const QString key = PathCodec::standardize(path);
    if (const std::optional<bool> cached = cachedValue(key))
        return *cached;
    const QString parent = PathCodec::parent(key);
    bool answer = false;
    if (parent == key || parent.isEmpty()) {
        answer = lookup(key);
    } else {
        // A child of a known iCloud folder is an iCloud item; a cached "no" decides nothing.
        const std::optional<bool> parentAnswer = cachedValue(parent);
        answer = parentAnswer.value_or(false) ? true : lookup(key);
    }
    store(answer, key);
    return answer;
}

qsizetype UbiquitousLocationCache::entryCount() const {
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

std::optional<bool> UbiquitousLocationCache::cachedValue(const QString& path) const {
    std::lock_guard guard(m_lock);
    const auto it = m_entries.constFind(path);
    // Stale at the very moment of expiry: stored at 100 s, an entry answers at 119 s and no longer
    // at 120 s. It stays in the map, and in entryCount(), until overwritten or cleared.
    if (it == m_entries.cend() || it->expiry <= m_clock.steadyNow())
        return std::nullopt;
    return it->value;
}

void UbiquitousLocationCache::store(bool value, const QString& path) {
    const auto expiry = m_clock.steadyNow() + ttl;
    std::lock_guard guard(m_lock);
    // With 4096 entries held, the whole map is dropped before the insert, even when the key is
    // already present. This bounds memory at the cost of asking again.
    if (m_entries.size() > capacity - 1)
        m_entries.clear();
    m_entries.insert(path, Entry{value, expiry});
}

bool UbiquitousLocationCache::lookup(const QString& path) const {
    if (const std::optional<bool> own = m_lookup(path))
        return *own;
    const QString parent = PathCodec::parent(path);
    if (parent.isEmpty() || parent == path)
        return false;
    // Reached only when the item reports nothing; its own "no" is final. One level up is asked,
    // and a silent parent counts as "no".
    return m_lookup(parent).value_or(false);
}

} // namespace sorvandel
