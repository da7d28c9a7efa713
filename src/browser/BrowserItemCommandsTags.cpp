// Finder tags and label colours on the selection: written off the main thread through the tag service,
// then the tab is reloaded so that its listing shows them, and items that failed are reported. Nothing
// is written inside OneDrive folders, and nothing enters the undo history.

#include "BrowserItemCommands.h"

#include "browser/BrowserTab.h"

#include "browser/FileOperationBatchIssue.h"
#include "platform/ThreadPools.h"
#include "sidebar/WorkspacePaths.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Colour none: no tags. Otherwise every tag of the colour removed, whatever its name, or, when there
// is none, a new tag of the colour after the others.
QList<FinderTag> toggled(const QList<FinderTag>& tags, FinderTagColor color) {
    if (color == FinderTagColor::none)
        return {};
    QList<FinderTag> kept;
    for (const FinderTag& tag : tags) {
        if (tag.color != color)
            kept.append(tag);
    }
    if (kept.size() == tags.size())
        kept.append(FinderTag{FinderTagColors::displayName(color), color});
    return kept;
}

bool anyInOneDrive(const QList<FileItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const FileItem& item) { return item.isInOneDrive; });
}

const QString updatingTagsText = u"タグを更新中…"_s;

} // namespace

QCoro::Task<bool> BrowserItemCommands::applyTags(QList<FinderTag> tags) {
    const QStringList urls = m_selection.selectedURLList();
    if (urls.isEmpty() || m_queue.isBusy() || anyInOneDrive(m_selection.selectedItems()))
        co_return false;
    QPointer<BrowserItemCommands> self(this);
    const TabPointer tab = m_selection.selectedTab();
    m_activity.begin(updatingTagsText);
    QFuture<QList<FileOperationItemFailure>> writing = QtConcurrent::run(
        poolFor(ThreadPools::userInitiated(), urls.first()),
        [service = m_environment.fileTagService, tags, urls] { return service.setTags(tags, urls); });
    const QList<FileOperationItemFailure> failures = co_await writing;
    if (!self)
        co_return false;
    QCoro::Task<bool> finished = finishTagUpdate(tab, urls, failures);
    co_return co_await std::move(finished);
}

QCoro::Task<bool> BrowserItemCommands::toggleLabelColor(FinderTagColor color) {
    const QList<FileItem> items = m_selection.selectedItems();
    if (items.isEmpty() || m_queue.isBusy() || anyInOneDrive(items))
        co_return false;
    QPointer<BrowserItemCommands> self(this);
    const TabPointer tab = m_selection.selectedTab();
    m_activity.begin(updatingTagsText);
    QList<QString> urls;
    for (const FileItem& item : items)
        urls.append(item.url);
    // Each item's tags are read again right before its write: the listing may be older than tags
    // written elsewhere since, which a list computed from it would silently drop.
    QFuture<QList<FileOperationItemFailure>> writing = QtConcurrent::run(
        poolFor(ThreadPools::userInitiated(), urls.first()),
        [service = m_environment.fileTagService, urls, color] {
            QList<FileOperationItemFailure> failures;
            for (const QString& url : urls) {
                QList<FinderTag> current;
                if (color != FinderTagColor::none) {
                    Result<QList<FinderTag>> read = service.tags(url);
                    if (!read) {
                        failures.append({url, read.error().description});
                        continue;
                    }
                    current = *read;
                }
                if (Result<void> written = service.setTags(toggled(current, color), url); !written)
                    failures.append({url, written.error().description});
            }
            return failures;
        });
    const QList<FileOperationItemFailure> failures = co_await writing;
    if (!self)
        co_return false;
    QCoro::Task<bool> finished = finishTagUpdate(tab, urls, failures);
    co_return co_await std::move(finished);
}

QCoro::Task<bool> BrowserItemCommands::finishTagUpdate(TabPointer tab, QList<QString> urls,
                                                       QList<FileOperationItemFailure> failures) {
    QPointer<BrowserItemCommands> self(this);
    QCoro::Task<> refreshed = m_host.refreshTab(tab);
    co_await std::move(refreshed);
    if (!self)
        co_return false;
    const bool succeeded = failures.isEmpty();
    if (!succeeded) {
        QSet<QString> failed;
        for (const FileOperationItemFailure& failure : std::as_const(failures))
            failed.insert(failure.sourceURL);
        FileOperationBatchResult result;
        for (const QString& url : std::as_const(urls)) {
            if (!failed.contains(url))
                result.succeededURLs.append(url);
        }
        result.failures = failures;
        tab->browser().reportError(FileOperationBatchIssue{u"タグを更新"_s, result}.error());
    }
    m_activity.end();
    co_return succeeded;
}

} // namespace sorvandel
