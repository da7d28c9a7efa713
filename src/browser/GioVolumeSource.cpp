/*
 * Combines two sources of mounts: the mount table's source, whose signals are passed on, and GIO's
 * monitor, whose list is read anew on each of its signals. Each reading is compared with the
 * stored one, and the differences are announced.
 */
#include "GioVolumeSource.h"

#include <QSet>
#include <gio/gio.h>

#include "platform/GioHandles.h"
#include "platform/PathCodec.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

using GObjectPtr = std::unique_ptr<GObject, GObjectDeleter>;
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

void monitorChanged(GVolumeMonitor*, GMount*, gpointer source) {
    static_cast<GioVolumeSource*>(source)->readDesktopMounts();
}

// One entry of GIO's mount list; none for a mount without a local folder to browse.
std::optional<DesktopMount> describe(GMount* mount) {
    // GIO hands over ownership of the root, path, name and URI, hence the owning pointers.
    const GObjectPtr root(G_OBJECT(g_mount_get_root(mount)));
    const GCharPtr path(g_file_get_path(G_FILE(root.get())));
    if (!path)
        return std::nullopt;
    DesktopMount described;
    described.mountPoint = PathCodec::standardize(PathCodec::decode(path.get()));
    const GCharPtr name(g_mount_get_name(mount));
    described.name = name ? QString::fromUtf8(name.get()) : QString();
    // A mount with a scheme such as sftp can still have a local path; its URI is kept as
    // remoteURL, which marks it as user-space below.
    if (!g_file_has_uri_scheme(G_FILE(root.get()), "file")) {
        const GCharPtr uri(g_file_get_uri(G_FILE(root.get())));
        if (uri)
            described.remoteURL = QString::fromUtf8(uri.get());
    }
    return described;
}

QSet<QString> userSpaceMountPoints(const QList<DesktopMount>& mounts) {
    QSet<QString> points;
    for (const DesktopMount& mount : mounts) {
        if (mount.remoteURL)
            points.insert(mount.mountPoint);
    }
    return points;
}

} // namespace

GioVolumeSource::GioVolumeSource(QObject* parent)
    : VolumeSource(parent)
    , m_table(std::make_unique<MountInfoVolumeSource>()) {
    connect(m_table.get(), &VolumeSource::volumeUnmounted, this, &VolumeSource::volumeUnmounted);
    connect(m_table.get(), &VolumeSource::volumeMounted, this, &VolumeSource::volumeMounted);
    connect(m_table.get(), &VolumeSource::mountsChanged, this, &VolumeSource::mountsChanged);
    // The monitor is shared within the process and may outlive this object, which holds one
    // reference to it.
    m_monitor = g_volume_monitor_get();
    for (const char* signal : {"mount-added", "mount-removed", "mount-changed"})
        g_signal_connect(m_monitor, signal, G_CALLBACK(monitorChanged), this);
    // Runs before a caller can connect, so the first reading only fills the list.
    readDesktopMounts();
}

GioVolumeSource::~GioVolumeSource() {
    // Without this, a monitor that lives on would call back into a destroyed object.
    g_signal_handlers_disconnect_by_data(m_monitor, this);
    g_object_unref(m_monitor);
}

void GioVolumeSource::readDesktopMounts() {
    QList<DesktopMount> mounts;
    GList* list = g_volume_monitor_get_mounts(m_monitor);
    for (GList* item = list; item; item = item->next) {
        if (g_mount_is_shadowed(G_MOUNT(item->data)))
            continue;
        if (auto mount = describe(G_MOUNT(item->data)))
            mounts.append(std::move(*mount));
    }
    // Both the list and a reference to each mount belong to the caller.
    g_list_free_full(list, g_object_unref);
    if (mounts == m_desktop)
        return;
    const QSet<QString> before = userSpaceMountPoints(m_desktop);
    const QSet<QString> after = userSpaceMountPoints(mounts);
    // Stored before emitting, so a listener that leads back here compares with the new list.
    m_desktop = std::move(mounts);
    // Going from {A, B} to {B, C} announces A as unmounted, then C as mounted, then one
    // mountsChanged. A change to a mount without a remote URL gives only the last.
    for (const QString& mountPoint : before - after)
        Q_EMIT volumeUnmounted(mountPoint);
    for (const QString& mountPoint : after - before)
        Q_EMIT volumeMounted(mountPoint);
    Q_EMIT mountsChanged();
}

} // namespace sorvandel
