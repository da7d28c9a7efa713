#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

#include "support/FixtureMountTable.h"

namespace sorvandel::test {

// A FUSE mount whose calls the test can hold: the blocking_fs helper mounted at a folder of the test.
// It serves bookmarked/inside.txt and docs/note.txt and is listed in the mount table as "fuse.sshfs", a
// network file system, or as a local disk (Kind). Its calls answer at once until block() or deafen(); after
// that each call waits until release(). The mount goes away with the object (released first, so nothing stays
// stuck on it).
class BlockingMount {
public:
    BlockingMount() = default;
    BlockingMount(const BlockingMount&) = delete;
    BlockingMount& operator=(const BlockingMount&) = delete;
    ~BlockingMount();

    // What the mount table says the mount is.
    enum class Kind {
        network, // "fuse.sshfs" from "sftp://blocking-server/share"
        // "fuse.exfat" from "/dev/blocking-disk", a disk of this machine, whose tree also holds the trash
        // of the user running the test: .Trash-UID/files/stuck.txt with its record
        disk,
    };

    // Mounts at `mountPoint` (an existing empty folder). On failure, the reason for skipping the test:
    // no helper in this build, no FUSE device, or mounting refused (an unprivileged container).
    std::optional<QString> mount(const QString& mountPoint, Kind kind = Kind::network);

    // block(), deafen() and release() return once the helper has taken the command: a call made after
    // that is held, or answered, accordingly. A helper that does not take it fails the test.
    //
    // A call held while blocked ends when its caller is killed, as on a server that honours interrupts.
    void block();
    // A server that answers nothing at all: a held call stays in the kernel until release(), even when its
    // caller is killed, and the caller's process cannot end before.
    void deafen();
    void release();
    // Waits until a call has been held since the last block() (the program is waiting on the mount).
    bool waitUntilHeld(int timeoutMs = 20000);
    // The paths of the calls held since the last block().
    const QStringList& heldPaths() const { return m_held; }
    // The threads (ids as the kernel gives them, a process's main thread having the process's id) that
    // made a call while the mount was stopped, since it was mounted.
    QList<qint64> callersWhileStopped();

    // The helper's process id: ending it (from any thread) fails every held call.
    qint64 helperProcessId() const { return m_helper.processId(); }

    // The mount as the kernel's table lists it, for the fixture table of a test that sees only what it made.
    FixtureMount tableEntry() const {
        return m_kind == Kind::disk
                   ? FixtureMount{m_mountPoint, "fuse.exfat", "/dev/blocking-disk"}
                   : FixtureMount{m_mountPoint, "fuse.sshfs", "sftp://blocking-server/share"};
    }

    // Releases every call and removes the mount; waits for the helper to end.
    void unmount();

private:
    void readOutput();
    void send(const QByteArray& command);

    QProcess m_helper;
    QString m_mountPoint;
    Kind m_kind = Kind::network;
    QStringList m_held;
    QList<qint64> m_callers;
    // The commands the helper has taken ("ok COMMAND"), since it was mounted.
    int m_taken = 0;
    bool m_mounted = false;
};

} // namespace sorvandel::test
