#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvandel::test {

// A FUSE mount whose calls the test can hold: the blocking_fs helper mounted at a folder of the test.
// It serves bookmarked/inside.txt and docs/note.txt and is listed in the mount table as "fuse.sshfs", a
// network file system. Its calls answer at once until block(); after that each call waits until release().
// The mount goes away with the object (released first, so nothing stays stuck on it).
class BlockingMount {
public:
    BlockingMount() = default;
    BlockingMount(const BlockingMount&) = delete;
    BlockingMount& operator=(const BlockingMount&) = delete;
    ~BlockingMount();

    // Mounts at `mountPoint` (an existing empty folder). On failure, the reason for skipping the test:
    // no helper in this build, no FUSE device, or mounting refused (an unprivileged container).
    std::optional<QString> mount(const QString& mountPoint);

    void block();
    // When block() was first called, in milliseconds of the steady clock; nothing before.
    std::optional<qint64> firstBlockedAt() const { return m_firstBlockedAt; }
    void release();
    // Waits until a call has been held since the last block() (the program is waiting on the mount).
    bool waitUntilHeld(int timeoutMs = 20000);
    // The paths of the calls held so far.
    const QStringList& heldPaths() const { return m_held; }

    // Releases every call and removes the mount; waits for the helper to end.
    void unmount();

private:
    void readOutput();

    QProcess m_helper;
    QString m_mountPoint;
    QStringList m_held;
    bool m_mounted = false;
    std::optional<qint64> m_firstBlockedAt;
};

} // namespace sorvandel::test
