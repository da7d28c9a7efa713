#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

#include "platform/Inotify.h"
#include "platform/PathCodec.h"

namespace sorvandel::test {

// Records every path an Inotify layer is asked to watch, from any thread, and passes the call on to the
// layer's own. Install before the first watch; must outlive the layer's use.
class WatchRecorder {
public:
    explicit WatchRecorder(Inotify& inotify)
        : m_real(inotify.addWatchCall) {
        inotify.addWatchCall = [this](int fd, const char* path, uint32_t mask) {
            {
                std::lock_guard guard(m_lock);
                m_paths.append(PathCodec::decode(QByteArrayView(path)));
            }
            return m_real(fd, path, mask);
        };
    }

    bool contains(const QString& path) const {
        std::lock_guard guard(m_lock);
        return m_paths.contains(path);
    }
    QString joined() const {
        std::lock_guard guard(m_lock);
        return m_paths.join(u' ');
    }

private:
    decltype(Inotify::addWatchCall) m_real;
    mutable std::mutex m_lock;
    QStringList m_paths;
};

} // namespace sorvandel::test
