#pragma once

#include <QList>
#include <memory>

#include "sidebar/VolumeSource.h"

typedef struct _GVolumeMonitor GVolumeMonitor;

namespace sorvandel {

// The system's volumes as the desktop sees them: the kernel's mount table (MountInfoVolumeSource, read
// off the main thread) together with GIO's volume monitor, which adds the desktop's names of mounts and
// the shares mounted in user space (gvfs) that the kernel table does not show by address. GIO's signals
// arrive on the main loop (Qt's GLib loop); GIO's mount list is kept in memory by the monitor, so reading
// it touches no mounted file system.
//
// A user-space mount that comes or goes is announced like a kernel mount (volumeMounted or
// volumeUnmounted with its folder); any change of GIO's list (a renamed volume) ends with mountsChanged().
// Thread: main thread.
class GioVolumeSource final : public VolumeSource {
    Q_OBJECT
public:
    explicit GioVolumeSource(QObject* parent = nullptr);
    ~GioVolumeSource() override;

    const MountTable& mounts() const override { return m_table->mounts(); }
    QList<DesktopMount> desktopMounts() const override { return m_desktop; }

    // Reads GIO's mount list again and announces what changed (the monitor's signals call this).
    void readDesktopMounts();

private:
    std::unique_ptr<MountInfoVolumeSource> m_table;
    GVolumeMonitor* m_monitor = nullptr;
    QList<DesktopMount> m_desktop;
};

} // namespace sorvandel
