// Cloud download and freeing space: the selected files and the files below selected folders are handed
// to the cloud service as requests; the service transfers later, so the command only reports the
// requests that were refused, reloads the tab and has the folders' online-only badges asked again.

#include "BrowserCloudRequests.h"

#include "browser/BrowserTab.h"

#include "cloud/CloudDirectoryContents.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

#include <QPointer>
#include <QtConcurrentRun>
#include <array>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// One of the two commands: what it takes and how it speaks.
struct CloudRequestKind {
    bool download;

    QString statusText() const { return download ? u"ダウンロード中…"_s : u"空き領域を増やしています…"_s; }
    QString errorDomain() const {
        return download ? u"Sorvandel.CloudDownload"_s : u"Sorvandel.CloudEviction"_s;
    }
    QString sentence() const {
        return download ? u"項目をダウンロードできませんでした。"_s
                        : u"項目の空き領域を増やせませんでした。"_s;
    }
    // Files taken directly: online-only or failed ones for a download, local copies for freeing space.
    bool takes(const CloudItemState& state) const {
        using Kind = CloudItemState::Kind;
        return download ? state.kind == Kind::notDownloaded || state.kind == Kind::error
                        : state.kind == Kind::current || state.kind == Kind::downloaded;
    }
};

} // namespace

BrowserCloudRequests::BrowserCloudRequests(BrowserSelectionSource& selection, FileOperationActivity& activity,
                                           Environment environment, QObject* parent)
    : QObject(parent)
    , m_selection(selection)
    , m_activity(activity)
    , m_environment(std::move(environment)) {}

QThreadPool* BrowserCloudRequests::poolFor(QThreadPool* pool, const QString& path) const {
    return m_environment.poolFor ? m_environment.poolFor(pool, path) : pool;
}

QCoro::Task<> BrowserCloudRequests::downloadSelectedCloudItems() {
    QCoro::Task<> requested = requestCloudItems(true);
    co_await std::move(requested);
}

QCoro::Task<> BrowserCloudRequests::freeUpSpaceForSelectedItems() {
    QCoro::Task<> requested = requestCloudItems(false);
    co_await std::move(requested);
}

QCoro::Task<> BrowserCloudRequests::requestCloudItems(bool download) {
    const CloudRequestKind kind{download};
    QStringList files;
    QStringList folders;
    for (const FileItem& item : m_selection.selectedItems()) {
        if (item.isDirectory)
            folders.append(item.url);
        else if (kind.takes(item.cloudState))
            files.append(item.url);
    }
    // Only a running direct operation stops these: the system does the transfers, not the queue.
    if ((files.isEmpty() && folders.isEmpty()) || m_activity.isPerforming())
        co_return;
    QPointer<BrowserCloudRequests> self(this);
    m_activity.begin(kind.statusText());

    const auto request = download ? m_environment.requestCloudDownload : m_environment.requestCloudEviction;
    QFuture<QList<FileOperationItemFailure>> requesting = QtConcurrent::run(
        poolFor(ThreadPools::userInitiated(), files.isEmpty() ? folders.first() : files.first()),
        [files, folders, download, request] {
            QStringList all = files;
            for (const QString& folder : folders)
                all.append(CloudDirectoryContents::fileURLs(folder, download, cloudFolderScanLimit));
            return all.isEmpty() ? QList<FileOperationItemFailure>{} : request(all);
        });
    const QList<FileOperationItemFailure> failures = co_await requesting;
    if (!self)
        co_return;

    for (const QString& folder : std::as_const(folders))
        m_environment.invalidateCloudStatus(folder);
    const TabPointer tab = m_selection.selectedTab();
    tab->browser().performNavigation(tab->browser().currentURL(), NavigationTransition::reload);
    if (download && !folders.isEmpty())
        scheduleOneDriveBadgeRefresh(folders);
    if (!failures.isEmpty()) {
        const FileOperationItemFailure& first = failures.first();
        tab->browser().reportError(AppError::service(kind.errorDomain(), 1,
                                                     QString::number(failures.size()) + kind.sentence() +
                                                         PathCodec::fileName(first.sourceURL) + u": "_s +
                                                         first.message));
    }
    m_activity.end();
}

// Downloads settle over the following seconds: the badges are asked again after waits of 1, 2, 4, 8
// and 15 seconds, at 1, 3, 7, 15 and 30 seconds from now. The steps end with the requests.
void BrowserCloudRequests::scheduleOneDriveBadgeRefresh(const QStringList& folders) {
    static constexpr std::array<int, 5> waits{1, 2, 4, 8, 15};
    std::chrono::seconds elapsed{0};
    for (const int wait : waits) {
        elapsed += std::chrono::seconds(wait);
        m_environment.scheduler->schedule(elapsed, this, [this, folders] {
            for (const QString& folder : folders)
                m_environment.invalidateCloudStatus(folder);
        });
    }
}

} // namespace sorvandel
