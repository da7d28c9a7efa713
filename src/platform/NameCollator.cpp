#include "NameCollator.h"

#include <QCollator>
#include <QLocale>
#include <mutex>

namespace sorvandel {

namespace {

// QCollator initialises itself lazily and is not safe to share between threads.
QCollator& threadCollator() {
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::Japanese, QLocale::Japan));
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

NameCollator& NameCollator::shared() {
    static NameCollator instance;
    return instance;
}

int NameCollator::compare(const QString& a, const QString& b) const {
    return threadCollator().compare(a, b);
}

QCollatorSortKey NameCollator::sortKey(const QString& name) {
    {
        std::shared_lock guard(m_lock);
        const auto it = m_keys.constFind(name);
        if (it != m_keys.cend())
            return *it;
    }
    QCollatorSortKey key = threadCollator().sortKey(name);
    std::unique_lock guard(m_lock);
    if (m_keys.size() >= cacheCapacity)
        m_keys.clear();
    m_keys.insert(name, key);
    return key;
}

} // namespace sorvandel
