/*
 * Watches the kernel's mount table and turns differences between two readings into mounted and
 * unmounted signals. A notification leads to refresh(), which runs the reader on the utility pool
 * and posts its table back to apply(). There the table is compared with the stored one, stored in
 * its place and announced. A generation number ties each reading to the refresh() that asked for
 * it, so overlapping readings cannot replace a newer table with an older one.
 */
#include "VolumeSource.h"

#include <QSet>
#include <QtConcurrentRun>
#include <fcntl.h>
#include <unistd.h>

#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

namespace {

// The separators keep the fields apart: without them "/a" on device 12:0 and "/a1" on device 2:0
// would both begin "/a12:0".
QString mountKey(const MountEntry& entry) {
    return entry.mountPoint + u'\n' + QString::number(entry.major) + u':' + QString::number(entry.minor) +
           u'\n' + entry.root;
}

} // namespace

MountChanges MountChanges::between(const MountTable& before, const MountTable& after) {
    QSet<QString> beforeKeys;
    for (const MountEntry& entry : before.entries())
        beforeKeys.insert(mountKey(entry));
    QSet<QString> afterKeys;
    for (const MountEntry& entry : after.entries())
        afterKeys.insert(mountKey(entry));
    MountChanges changes;
    for (const MountEntry& entry : before.entries()) {
        // The keys decide what changed, the list keeps table order; a mount point with several
        // vanished mounts stacked on it is reported once.
        if (!afterKeys.contains(mountKey(entry)) && !changes.unmounted.contains(entry.mountPoint))
            changes.unmounted.append(entry.mountPoint);
    }
    for (const MountEntry& entry : after.entries()) {
        if (!beforeKeys.contains(mountKey(entry)) && !changes.mounted.contains(entry.mountPoint))
            changes.mounted.append(entry.mountPoint);
    }
    return changes;
}

MountInfoVolumeSource::MountInfoVolumeSource(QObject* parent, Reader reader, const QString& mountinfoPath)
    : VolumeSource(parent)
    , m_reader(std::move(reader))
    , m_mountinfo(::open(PathCodec::encode(mountinfoPath).constData(), O_RDONLY | O_CLOEXEC)) {
    if (m_mountinfo.get() >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_mountinfo.get(), QSocketNotifier::Exception);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            // Reading the open table to its end acknowledges the change; the reading itself is redone
            // off the main thread.
            char buffer[65536];
            ::lseek(m_mountinfo.get(), 0, SEEK_SET);
            // The bytes are dropped, since refresh() gets its table from the reader. The rewind
            // comes first because the previous pass left the offset at the end.
            while (::read(m_mountinfo.get(), buffer, sizeof buffer) > 0) {
            }
            refresh();
        });
    } else {
        qCWarning(AppDiagnostics::lifecycle()).noquote()
            << "マウント表を監視できません path=" << AppDiagnostics::privateValue(mountinfoPath);
    }
    // Runs even when the open failed, so mounts() can still be filled; later changes then need an
    // explicit refresh().
    refresh();
}

MountInfoVolumeSource::~MountInfoVolumeSource() = default;

void MountInfoVolumeSource::refresh() {
    const quint64 generation = ++m_generation;
    const OwnerGuard guard(this);
    QPointer<MountInfoVolumeSource> self(this);
    ThreadPools::utility()->start([reader = m_reader, guard, self, generation] {
        Result<MountTable> table = reader();
        if (!table)
            return;
        // A failed reading never gets here, so the old table stays and nothing is emitted. `self`
        // is tested only in the posted step, just before its use.
        guard.post([self, generation, table = std::move(*table)]() mutable {
            if (self)
                self->apply(generation, std::move(table));
        });
    });
}

void MountInfoVolumeSource::apply(quint64 generation, MountTable table) {
    // With two refreshes under way m_generation is 2, so the reading numbered 1 is dropped
    // whenever it arrives.
    if (generation != m_generation)
        return; // a newer reading is on its way
    const MountChanges changes = m_hasReading ? MountChanges::between(m_mounts, table) : MountChanges{};
    // Stored after the comparison, which needs the old table, and before the signals, so that a
    // slot calling mounts() sees the new one.
    m_mounts = std::move(table);
    m_hasReading = true;
    for (const QString& mountPoint : changes.unmounted)
        Q_EMIT volumeUnmounted(mountPoint);
    for (const QString& mountPoint : changes.mounted)
        Q_EMIT volumeMounted(mountPoint);
    // Emitted for every accepted reading, even one without differences.
    Q_EMIT mountsChanged();
}

} // namespace sorvandel
