#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/MountTable.h"
#include "platform/UniqueFd.h"

namespace sorvandel {

// Mount points that appeared and went away between two readings of the mount table, each in the later
// (respectively earlier) table's order. A mount is the same while its mount point, device and root stay;
// another file system mounted at the same point counts as one going away and one appearing.
struct MountChanges {
    QStringList mounted;
    QStringList unmounted;

    static MountChanges between(const MountTable& before, const MountTable& after);
    bool isEmpty() const { return mounted.isEmpty() && unmounted.isEmpty(); }
};

// A mount as the desktop lists it (GIO's mount list): the folder it is reached at, the name the desktop
// shows for it and, for a share mounted in user space (a gvfs mount), the share's address.
struct DesktopMount {
    QString mountPoint;
    QString name;
    std::optional<QString> remoteURL;

    friend bool operator==(const DesktopMount&, const DesktopMount&) = default;
};

// The mounted volumes and their coming and going, as the browser models and the sidebar see them.
// Thread: main thread; signals are emitted there, unmounts before mounts, then mountsChanged().
class VolumeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The mount table last read; empty until the first reading has arrived.
    virtual const MountTable& mounts() const = 0;
    // The desktop's names and user-space mounts, as last read; none where the source has no desktop.
    virtual QList<DesktopMount> desktopMounts() const { return {}; }

Q_SIGNALS:
    void volumeUnmounted(const QString& mountPoint);
    void volumeMounted(const QString& mountPoint);
    void mountsChanged();
};

// The system's volumes from /proc/self/mountinfo: the kernel marks the open table when a mount comes or
// goes (an exceptional condition on its descriptor, seen by a socket notifier); the table is then read
// again on the utility pool (the mount table and the disk UUID links only: no mounted file system is
// touched, so a dead network mount cannot hold the main thread) and compared with the last one.
// The first reading only fills mounts() and emits mountsChanged().
class MountInfoVolumeSource final : public VolumeSource {
    Q_OBJECT
public:
    using Reader = std::function<Result<MountTable>()>;

    explicit MountInfoVolumeSource(QObject* parent = nullptr, Reader reader = &MountTable::current,
                                   const QString& mountinfoPath = QStringLiteral("/proc/self/mountinfo"));
    ~MountInfoVolumeSource() override;

    const MountTable& mounts() const override { return m_mounts; }
    // Reads the table again now (the notifier calls this; tests call it after changing the reader).
    void refresh();

private:
    void apply(quint64 generation, MountTable table);

    Reader m_reader;
    UniqueFd m_mountinfo;
    std::unique_ptr<QSocketNotifier> m_notifier;
    MountTable m_mounts;
    bool m_hasReading = false;
    quint64 m_generation = 0;
};

} // namespace sorvandel
