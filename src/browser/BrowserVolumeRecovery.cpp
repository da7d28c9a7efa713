#include "BrowserVolumeRecovery.h"

#include <QCoroFuture>
#include <QtConcurrentRun>
#include <sys/stat.h>

#include "browser/BrowserTab.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

namespace sorvandel {

namespace BrowserVolumeRecovery {

namespace {

QStringList components(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

struct Candidate {
    std::weak_ptr<BrowserTab> tab;
    QString disconnectedVolume;
    QStringList locations; // in order of preference
};

// The first of `locations` that is a folder. Each is looked at on its own volume's pool
// (ThreadPools::forPath, chosen by the mount table alone), never on the main thread, so that a volume
// that does not answer holds only the look at it.
QCoro::Task<std::optional<QString>> firstFolder(QStringList locations, FolderExists exists) {
    for (const QString& location : std::as_const(locations)) {
        if (!location.startsWith(u'/'))
            continue;
        QFuture<bool> checked = QtConcurrent::run(ThreadPools::forPath(ThreadPools::utility(), location),
                                                  [exists, location] { return exists(location); });
        if (co_await checked)
            co_return location;
    }
    co_return std::nullopt;
}

// Re-bases the candidate's tab onto its folder once found on the volume of `volumeComponents`, unless
// the tab was closed or its state changed meanwhile.
QCoro::Task<> restoreWhenFound(Candidate candidate, QStringList volumeComponents, FolderExists exists) {
    const std::optional<QString> found = co_await firstFolder(candidate.locations, std::move(exists));
    const std::shared_ptr<BrowserTab> tab = candidate.tab.lock();
    if (!tab || !found)
        co_return;
    BrowserModel& browser = tab->browser();
    if (browser.disconnectedVolumeURL() != candidate.disconnectedVolume)
        co_return;
    if (components(*found).mid(0, volumeComponents.size()) != volumeComponents)
        co_return; // a tab of another lost volume waits for its own
    tab->setDisconnectedLocationReference(std::nullopt);
    browser.restoreAfterRemount(*found);
}

} // namespace

bool folderExists(const QString& path) {
    struct stat info {};
    return ::stat(PathCodec::encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

void handleUnmountedVolume(const QList<std::shared_ptr<BrowserTab>>& tabs, const QString& volumeURL,
                           const SessionFileReferenceResolving& resolver) {
    const QString volume = Location::standardized(volumeURL);
    for (const std::shared_ptr<BrowserTab>& tab : tabs) {
        BrowserModel& browser = tab->browser();
        if (!browser.affectedLocation(volume))
            continue;
        SessionFileReference reference = tab->knownSessionReference(resolver);
        tab->cancelRecursiveSearch();
        browser.handleUnmountedVolume(volume);
        tab->setDisconnectedLocationReference(browser.disconnectedVolumeURL()
                                                  ? std::optional<SessionFileReference>(std::move(reference))
                                                  : std::nullopt);
    }
}

QCoro::Task<> handleMountedVolume(QList<std::shared_ptr<BrowserTab>> tabs, QString volumeURL,
                                  const SessionFileReferenceResolving& resolver, FolderExists exists) {
    const QStringList volumeComponents = components(Location::standardized(volumeURL));
    std::vector<Candidate> candidates;
    for (const std::shared_ptr<BrowserTab>& tab : tabs) {
        const BrowserModel& browser = tab->browser();
        if (!browser.disconnectedVolumeURL())
            continue;
        Candidate candidate{tab, *browser.disconnectedVolumeURL(), {browser.currentURL()}};
        if (std::optional<SessionFileReference> reference = tab->disconnectedLocationReference()) {
            reference->bookmarkData.reset();
            if (const std::optional<QString> resolved = resolver.currentURL(*reference))
                candidate.locations.append(Location::standardized(*resolved));
        }
        candidates.push_back(std::move(candidate));
    }
    // The looks hold the tabs weakly: one closed meanwhile goes at once and is left alone.
    tabs.clear();
    // Each tab's folder is looked for on its own, so that a volume that does not answer holds only the
    // tabs whose folders lie on it; each found one is restored as soon as it is found.
    std::vector<QCoro::Task<>> restorations;
    for (Candidate& candidate : candidates)
        restorations.push_back(restoreWhenFound(std::move(candidate), volumeComponents, exists));
    for (QCoro::Task<>& restoration : restorations)
        co_await std::move(restoration);
}

} // namespace BrowserVolumeRecovery

} // namespace sorvandel
