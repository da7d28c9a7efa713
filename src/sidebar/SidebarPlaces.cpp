/*
 * Keeps the order and hidden set of frequently used places, and gathers volumes, network shares
 * and cloud folders for the sidebar. Places are matched by the key from locationKey, so the saved
 * order, the hidden set and incoming URLs all compare in the same form. Volume and cloud scans
 * work on copied inputs in the utility pool, then post their results back through an OwnerGuard,
 * and model fields change only in that posted step.
 */
#include "SidebarModel.h"

#include <QHash>
#include <algorithm>
#include <limits>

#include "cloud/NetworkShareCatalog.h"
#include "platform/DefaultsStore.h"
#include "platform/DesktopWords.h"
#include "platform/Location.h"
#include "platform/MainThread.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"
#include "sidebar/VolumeSource.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

// --- Frequently used places ---------------------------------------------------------------------------

QString SidebarModel::locationKey(const QString& url) {
    // A local URL goes to its path and back, so spellings that give the same path share one key;
    // anything else is its own key.
    if (const std::optional<QString> path = Location::localPath(url))
        return PathCodec::fileUrlString(*path);
    return url;
}

// Saved order [B, A] with urls [A, C, B] gives ranks 1, max and 0, so the result is B, A, C.
QList<QString> SidebarModel::orderedFrequentlyUsedLocationURLs(const QList<QString>& urls) const {
    QHash<QString, qint64> rank;
    for (qsizetype i = 0; i < m_frequentlyUsedOrder.size(); ++i) {
        // The first occurrence wins, since a second insert would replace the rank with the later
        // position.
        if (!rank.contains(m_frequentlyUsedOrder.at(i)))
            rank.insert(m_frequentlyUsedOrder.at(i), i);
    }
    QList<std::pair<qint64, QString>> ranked;
    for (const QString& url : urls)
        ranked.append({rank.value(locationKey(url), std::numeric_limits<qint64>::max()), url});
    // Places without a saved rank all tie at the maximum, so stability is what keeps them in their
    // incoming order at the end.
    std::ranges::stable_sort(ranked, {}, &std::pair<qint64, QString>::first);
    QList<QString> ordered;
    for (const auto& [r, url] : ranked)
        ordered.append(url);
    return ordered;
}

// Offsets index the visible places only, and toOffset is a gap counted before anything is taken
// out. With [A, B, C, D], moving offset 0 to 3 gives B, C, A, D.
void SidebarModel::moveFrequentlyUsedLocations(const QList<QString>& urls, const QList<int>& fromOffsets,
                                               int toOffset) {
    QList<QString> ordered = orderedFrequentlyUsedLocationURLs(urls);
    // Remembers where visible places sit in the full list, so hidden ones hold their position: [A,
    // hidden, B] with A moved to the end becomes [B, hidden, A].
    QList<int> slots;
    QList<QString> visible;
    for (int i = 0; i < ordered.size(); ++i) {
        if (!m_hiddenFrequentlyUsed.contains(locationKey(ordered.at(i)))) {
            slots.append(i);
            visible.append(ordered.at(i));
        }
    }
    const int count = int(visible.size());
    // One bad offset rejects the whole move before any state changes; toOffset may equal count,
    // which means after the last place.
    if (std::ranges::any_of(fromOffsets, [&](int offset) { return offset < 0 || offset >= count; }) ||
        toOffset < 0 || toOffset > count)
        return;
    QList<QString> moved;
    QList<QString> kept;
    int insertAt = 0;
    for (int i = 0; i < count; ++i) {
        if (fromOffsets.contains(i)) {
            moved.append(visible.at(i));
        } else {
            // toOffset also counts entries being moved, so only the kept ones before the gap
            // advance the insertion point.
            if (i < toOffset)
                ++insertAt;
            kept.append(visible.at(i));
        }
    }
    // Moved places stay in their visible order, whatever the order of fromOffsets.
    for (int i = 0; i < moved.size(); ++i)
        kept.insert(insertAt + i, moved.at(i));
    for (int i = 0; i < slots.size(); ++i)
        ordered[slots.at(i)] = kept.at(i);

    QStringList keys;
    for (const QString& url : ordered)
        keys.append(locationKey(url));
    QStringList order = keys;
    // Saved keys absent from urls are carried along behind the current ones, so their relative
    // order survives until they show up again.
    for (const QString& entry : m_frequentlyUsedOrder) {
        if (!keys.contains(entry))
            order.append(entry);
    }
    m_frequentlyUsedOrder = order;
    Q_EMIT frequentlyUsedLocationOrderChanged();
    Q_EMIT changed();
    writeKeptAside({{frequentlyUsedOrderKey(), QVariantList(order.cbegin(), order.cend())}});
}

void SidebarModel::hideFrequentlyUsedLocation(const QString& url) {
    // The saved order is left alone, so a restored place returns to its old rank.
    m_hiddenFrequentlyUsed.insert(locationKey(url));
    Q_EMIT hiddenFrequentlyUsedLocationURLsChanged();
    Q_EMIT changed();
    persistHiddenFrequentlyUsedLocations();
}

bool SidebarModel::isFrequentlyUsedLocationHidden(const QString& url) const {
    return m_hiddenFrequentlyUsed.contains(locationKey(url));
}

void SidebarModel::restoreFrequentlyUsedLocations() {
    if (m_hiddenFrequentlyUsed.isEmpty())
        return;
    m_hiddenFrequentlyUsed.clear();
    Q_EMIT hiddenFrequentlyUsedLocationURLsChanged();
    Q_EMIT changed();
    m_defaults.remove(hiddenFrequentlyUsedKey());
}

void SidebarModel::persistHiddenFrequentlyUsedLocations() {
    QStringList hidden(m_hiddenFrequentlyUsed.cbegin(), m_hiddenFrequentlyUsed.cend());
    std::ranges::sort(hidden); // plain string order, so the stored value is stable
    writeKeptAside({{hiddenFrequentlyUsedKey(), QVariantList(hidden.cbegin(), hidden.cend())}});
}

// An exact name match wins; otherwise the first cloud location stands in, so callers can't rely on
// the name of the result.
std::optional<CloudLocation> SidebarModel::iCloudRootLocation() const {
    for (const CloudLocation& location : m_cloudLocations) {
        if (location.name == u"iCloud Drive"_s)
            return location;
    }
    if (m_cloudLocations.isEmpty())
        return std::nullopt;
    return m_cloudLocations.constFirst();
}

// --- Volumes ------------------------------------------------------------------------------------------

void SidebarModel::refreshVolumes() {
    if (m_volumeRefresh)
        m_volumeRefresh->cancel();
    auto token = std::make_shared<CancellationToken>();
    m_volumeRefresh = token;
    // Together with the token, this number lets only the newest refresh apply its result.
    const qint64 generation = ++m_volumeRefreshGeneration;
    const MountTable table = m_volumes ? m_volumes->mounts() : MountTable();
    const QList<DesktopMount> desktop = m_volumes ? m_volumes->desktopMounts() : QList<DesktopMount>();
    const OwnerGuard guard(this);
    QPointer<SidebarModel> self(this);
    ThreadPools::utility()->start(
        [scan = m_environment.scanVolumes, table, desktop, token, guard, self, generation] {
            std::optional<VolumeSnapshot> snapshot = scan(table, desktop, *token);
            // A scan without a result leaves the current lists as they are.
            if (!snapshot || token->isCancelled())
                return;
            guard.post([self, token, generation, snapshot = std::move(*snapshot)]() mutable {
                // Checked again because the model may have gone, or a newer refresh begun, between
                // posting and running.
                if (!self || token->isCancelled() || generation != self->m_volumeRefreshGeneration)
                    return;
                self->applyVolumeSnapshot(std::move(snapshot));
            });
        });
}

void SidebarModel::applyVolumeSnapshot(VolumeSnapshot snapshot) {
    setExternalVolumes(std::move(snapshot.externalVolumes));
    // Every share ever seen mounted is remembered; the history is read now, on the main thread, so a share
    // forgotten while the scan ran stays forgotten unless it is mounted.
    QStringList remembered = rememberedNetworkShareURLs();
    for (const NetworkShare& share : snapshot.networkShares) {
        if (!remembered.contains(share.remoteURL))
            remembered.append(share.remoteURL);
    }
    // The loop adds no repeats itself; this drops any already in the stored history.
    remembered.removeDuplicates();
    writeNetworkShareHistory(remembered);
    setNetworkShares(NetworkShareCatalog::merged(remembered, snapshot.networkShares));
}

// --- Cloud locations and fixed places -------------------------------------------------------------------

void SidebarModel::refreshCloudLocations() {
    const OwnerGuard guard(this);
    QPointer<SidebarModel> self(this);
    ThreadPools::utility()->start([home = m_homeURL, icloud = m_environment.cloudLocations,
                                   oneDrive = m_environment.oneDriveLocations, guard, self] {
        QList<CloudLocation> cloud = icloud(home);
        QList<CloudLocation> oneDriveFolders = oneDrive(home);
        guard.post([self, cloud = std::move(cloud), oneDriveFolders = std::move(oneDriveFolders)] {
            if (!self)
                return;
            self->m_cloudLocations = cloud;
            // Listeners here still see the previous OneDrive list; changed() comes once both lists
            // are new.
            Q_EMIT self->cloudLocationsChanged(self->m_cloudLocations);
            self->m_oneDriveLocations = oneDriveFolders;
            Q_EMIT self->oneDriveLocationsChanged(self->m_oneDriveLocations);
            Q_EMIT self->changed();
        });
    });
}

QString SidebarModel::resolveTrashURL() const {
    // The freedesktop.org trash shows its items in its files/ folder. It is the Trash even before the
    // first item is trashed (the folder is made then), so a fresh account's Trash is never elsewhere.
    return Trash::homeTrashFilesPath();
}

QString SidebarModel::localizedRootVolumeName() const {
    const auto name = m_environment.rootVolumeName();
    // A blank name counts as missing, but a usable one is returned untrimmed.
    if (name && !name->trimmed().isEmpty())
        return *name;
    return DesktopWords::rootVolumeFallbackName;
}

} // namespace sorvandel
