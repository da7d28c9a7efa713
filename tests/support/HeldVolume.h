#pragma once

#include <QString>
#include <QStringList>

namespace sorvandel::test {

// A volume that stops answering, without mounting anything: while held, every stat(), lstat(), statx()
// and inotify_add_watch() that this process makes of an absolute path at or below `root` waits until
// release(), as the calls on a FUSE volume whose server stopped do. A call from the main thread is never
// held, since nothing could release it there: it is counted (mainThreadPaths) and answered at once, so that a
// test fails instead of hanging. The calls reach the system through this test executable's own stat, lstat,
// statx and inotify_add_watch, which pass every other call on; the object only decides which calls wait. One
// at a time; any thread.
class HeldVolume {
public:
    explicit HeldVolume(const QString& root);
    ~HeldVolume(); // releases every held call and stops looking at calls
    HeldVolume(const HeldVolume&) = delete;
    HeldVolume& operator=(const HeldVolume&) = delete;

    // From now on, calls on the volume wait.
    void hold();
    // Every waiting call goes on, and later calls answer at once.
    void release();
    // Turns the main loop until a call waits on the volume (one since the last hold()), at most
    // `timeoutMs`; whether one did.
    bool waitUntilHeld(int timeoutMs = 30000);
    // Runs the main loop until a call posted to the main thread now has been handled, at most `timeoutMs`:
    // whether the main thread answers while the volume is held.
    static bool mainThreadAnswers(int timeoutMs = 30000);
    // The paths on the volume that the main thread asked about while it was held.
    QStringList mainThreadPaths() const;
};

} // namespace sorvandel::test
