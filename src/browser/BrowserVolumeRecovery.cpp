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
    if (candidates.empty())
        co_return;
    std::vector<QStringList> lists;
    for (const Candidate& candidate : candidates)
        lists.push_back(candidate.locations);
    QFuture<std::vector<std::optional<QString>>> checked =
        QtConcurrent::run(ThreadPools::utility(), [lists, exists] {
            std::vector<std::optional<QString>> found;
            for (const QStringList& locations : lists) {
                std::optional<QString> first;
                for (const QString& location : locations) {
                    if (location.startsWith(u'/') && exists(location)) {
                        first = location;
                        break;
                    }
                }
                found.push_back(first);
            }
            return found;
        });
    const std::vector<std::optional<QString>> found = co_await checked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::shared_ptr<BrowserTab> tab = candidates[i].tab.lock();
        if (!tab || !found[i])
            continue;
        BrowserModel& browser = tab->browser();
        if (browser.disconnectedVolumeURL() != candidates[i].disconnectedVolume)
            continue;
        if (components(*found[i]).mid(0, volumeComponents.size()) != volumeComponents)
            continue; // a tab of another lost volume waits for its own
        tab->setDisconnectedLocationReference(std::nullopt);
        browser.restoreAfterRemount(*found[i]);
    }
}

} // namespace BrowserVolumeRecovery

} // namespace sorvandel
