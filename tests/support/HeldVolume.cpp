#include "HeldVolume.h"

#include "WaitUntil.h"

#include "platform/PathCodec.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace sorvandel::test {

namespace {

struct HeldState {
    QByteArray root;
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    int waiting = 0;
    int heldSinceHold = 0;
    QStringList mainThreadPaths;
};

// Set while a HeldVolume lives; constant-initialized, so calls made before main() see none.
std::atomic<HeldState*> current = nullptr;

bool isOnVolume(const QByteArray& root, const char* path) {
    if (!path)
        return false;
    const QByteArrayView view(path);
    return view == root ||
           (view.startsWith(root) && view.size() > root.size() && view.at(root.size()) == '/');
}

// Waits while the volume is held; the main thread is counted instead.
void enter(const char* path) {
    HeldState* state = current.load();
    if (!state || !isOnVolume(state->root, path))
        return;
    std::unique_lock lock(state->mutex);
    if (!state->held)
        return;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        state->mainThreadPaths.append(PathCodec::decode(QByteArrayView(path)));
        return;
    }
    ++state->waiting;
    ++state->heldSinceHold;
    state->released.wait(lock, [state] { return !state->held; });
    --state->waiting;
    state->released.notify_all();
}

template <class Call>
Call realCall(const char* name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

} // namespace

HeldVolume::HeldVolume(const QString& root) {
    auto* state = new HeldState;
    state->root = PathCodec::encode(PathCodec::standardize(root));
    current.store(state);
}

HeldVolume::~HeldVolume() {
    release();
    HeldState* state = current.exchange(nullptr);
    // A call that read the state before it went may still be inside; let every waiting one leave.
    {
        std::unique_lock lock(state->mutex);
        state->released.wait(lock, [state] { return state->waiting == 0; });
    }
    // Kept: a call that loaded the pointer before the exchange may still look at it.
    static std::vector<std::unique_ptr<HeldState>> retired;
    retired.emplace_back(state);
}

void HeldVolume::hold() {
    HeldState* state = current.load();
    const std::lock_guard lock(state->mutex);
    state->held = true;
    state->heldSinceHold = 0;
}

void HeldVolume::release() {
    HeldState* state = current.load();
    {
        const std::lock_guard lock(state->mutex);
        state->held = false;
    }
    state->released.notify_all();
}

bool HeldVolume::waitUntilHeld(int timeoutMs) {
    HeldState* state = current.load();
    return waitUntil(
        [state] {
            const std::lock_guard lock(state->mutex);
            return state->heldSinceHold > 0;
        },
        timeoutMs);
}

bool HeldVolume::mainThreadAnswers(int timeoutMs) {
    auto answered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answered] { *answered = true; }, Qt::QueuedConnection);
    return waitUntil([answered] { return *answered; }, timeoutMs);
}

QStringList HeldVolume::mainThreadPaths() const {
    HeldState* state = current.load();
    const std::lock_guard lock(state->mutex);
    return state->mainThreadPaths;
}

} // namespace sorvandel::test

// The process's stat, lstat, statx and inotify_add_watch, standing before the C library's (and the
// sanitizer's) for every caller in the test executable and the libraries it loads.
extern "C" int stat(const char* path, struct stat* status) noexcept {
    using Call = int (*)(const char*, struct stat*);
    static const Call real = sorvandel::test::realCall<Call>("stat");
    sorvandel::test::enter(path);
    return real(path, status);
}

extern "C" int lstat(const char* path, struct stat* status) noexcept {
    using Call = int (*)(const char*, struct stat*);
    static const Call real = sorvandel::test::realCall<Call>("lstat");
    sorvandel::test::enter(path);
    return real(path, status);
}

extern "C" int statx(int folder, const char* path, int flags, unsigned int mask,
                     struct statx* status) noexcept {
    using Call = int (*)(int, const char*, int, unsigned int, struct statx*);
    static const Call real = sorvandel::test::realCall<Call>("statx");
    // A path relative to a folder descriptor names no volume by itself: only absolute paths are held.
    sorvandel::test::enter(path);
    return real(folder, path, flags, mask, status);
}

extern "C" int inotify_add_watch(int fd, const char* path, uint32_t mask) noexcept {
    using Call = int (*)(int, const char*, uint32_t);
    static const Call real = sorvandel::test::realCall<Call>("inotify_add_watch");
    sorvandel::test::enter(path);
    return real(fd, path, mask);
}
