// Renaming the selection by one rule in one step: the rename runs off the main thread through the
// batch-rename service (which undoes its own partial work), then open locations follow renamed folders,
// the tab is reloaded, the renamed items are selected and one undo step is recorded.

#include "BrowserItemCommands.h"

#include "browser/BrowserTab.h"

#include "platform/Location.h"
#include "platform/ThreadPools.h"
#include "sidebar/WorkspacePaths.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

QCoro::Task<bool> BrowserItemCommands::performBatchRename(BatchRenameRule rule) {
    const QStringList urls = m_selection.selectedURLList();
    if (urls.size() < 2 || m_queue.isBusy())
        co_return false;
    QPointer<BrowserItemCommands> self(this);
    const TabPointer tab = m_selection.selectedTab();
    m_activity.begin(QString::number(urls.size()) + u"項目の名前を変更中…"_s);

    using Outcome = std::expected<QList<FileOperationTransfer>, BatchRenameServiceError>;
    QFuture<Outcome> renaming = QtConcurrent::run(
        poolFor(ThreadPools::userInitiated(), urls.first()),
        [service = m_environment.batchRenameService, urls, rule] { return service.rename(urls, rule); });
    const Outcome outcome = co_await renaming;
    if (!self)
        co_return false;

    if (!outcome) {
        // The tab shows the folder as the service's roll-back left it before the error is shown.
        QCoro::Task<> refreshed = m_host.refreshTab(tab);
        co_await std::move(refreshed);
        if (!self)
            co_return false;
        tab->browser().reportError(AppError::service(u"BatchRenameServiceError"_s,
                                                     static_cast<int>(outcome.error().kind),
                                                     outcome.error().errorDescription()));
        m_activity.end();
        co_return false;
    }

    QCoro::Task<> relocating =
        m_host.followDirectoryRelocations(m_host.announceDirectoryRelocations(*outcome));
    co_await std::move(relocating);
    if (!self)
        co_return false;
    QCoro::Task<> refreshed = m_host.refreshTab(tab);
    co_await std::move(refreshed);
    if (!self)
        co_return false;

    QSet<QString> renamed;
    for (const FileOperationTransfer& transfer : *outcome)
        renamed.insert(Location::standardized(transfer.destinationURL));
    QSet<QString> selection;
    for (const FileItem& item : tab->itemsForSearch()) {
        if (renamed.contains(item.url))
            selection.insert(item.url);
    }
    tab->setSelectedURLs(selection);
    // One look per renamed item: off the main thread, on the pool of the items' mount.
    QCoro::Task<> recording =
        m_history.recordHistoryAsynchronously(FileOperationHistory::Operation::batchRename(*outcome));
    co_await std::move(recording);
    if (!self)
        co_return false;
    m_activity.end();
    co_return true;
}

} // namespace sorvandel
