// The direct file operations: creating a folder or an empty file and renaming one item, through one
// runner that guards, shows a status text, works off the main thread, brings the tab up to date and
// selects the result.

#include "BrowserItemCommands.h"

#include "browser/BrowserTab.h"
#include "browser/BrowserTransfers.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "sidebar/WorkspacePaths.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

// Contract for callers: operation and movedFolders run on a worker thread and must not touch this
// object or the tab; history runs back on the calling side. The path only picks the pool. An empty
// result means busy, failed or destroyed, and a failure has already been shown. The returned
// relocations are announced but not yet followed, which is left to the caller.
QCoro::Task<std::optional<BrowserItemCommands::PerformedFileOperation>>
BrowserItemCommands::performFileOperation(
    TabPointer tab, QString statusText, QString path, std::function<Result<QList<QString>>()> operation,
    std::function<FileOperationHistory::Operation(const QList<QString>&)> history,
    std::function<QList<FileOperationTransfer>(const QList<QString>&)> movedFolders) {
    if (m_queue.isBusy())
        co_return std::nullopt;
    // Raised with no suspension after the guard, so a command arriving later finds the queue busy.
    m_activity.begin(statusText);
    QPointer<BrowserItemCommands> self(this);

    // What moved is told from the produced items by looking at them, so on the same pool.
    using Outcome = std::pair<Result<QList<QString>>, QList<FileOperationTransfer>>;
    QFuture<Outcome> running =
        QtConcurrent::run(poolFor(ThreadPools::userInitiated(), path), [operation, movedFolders] {
            // movedFolders is asked only after a success, as there are no produced items to look
            // at otherwise. It may also be an empty function, which leaves the list of moves
            // empty.
            Outcome outcome{operation(), {}};
            if (outcome.first && movedFolders)
                outcome.second = movedFolders(*outcome.first);
            return outcome;
        });
    const Outcome outcome = co_await running;
    if (!self)
        co_return std::nullopt;

    AnnouncedRelocations relocations;
    // Refers into outcome, which lives in the coroutine frame, so it stays valid across the
    // suspensions below.
    const Result<QList<QString>>& produced = outcome.first;
    if (!outcome.second.isEmpty())
        relocations = m_host.announceDirectoryRelocations(outcome.second);
    // A reload clears the banner, so a failure is shown only after it.
    QCoro::Task<> refreshed = m_host.refreshTab(tab);
    co_await std::move(refreshed);
    if (!self)
        co_return std::nullopt;

    // Has to precede every use of *produced, which holds a value only on success. A failure leaves
    // the selection alone and records no undo step.
    if (!produced) {
        tab->browser().reportError(produced.error());
        m_activity.end();
        co_return std::nullopt;
    }
    // Produced paths are standardized to compare equal to the listing's URLs; a differently
    // spelled path would match nothing and the new item would stay unselected.
    QSet<QString> wanted;
    for (const QString& url : *produced)
        wanted.insert(Location::standardized(url));
    QSet<QString> selection;
    // Only items present in the reloaded listing are picked. If none of the produced ones is
    // listed, the selection becomes empty.
    for (const FileItem& item : tab->itemsForSearch()) {
        if (wanted.contains(item.url))
            selection.insert(item.url);
    }
    tab->setSelectedURLs(selection);
    // Busy until the entry is pushed: an undo asked the moment the item shows must undo this step, not
    // the one before it.
    if (!produced->isEmpty()) {
        // Called with at least one path, which is why the history builders below can use first()
        // without a test.
        QCoro::Task<> recording = m_history.recordHistoryAsynchronously(history(*produced));
        co_await std::move(recording);
        if (!self)
            co_return std::nullopt;
    }
    // Pairs with begin() at the top, as does the call on the failure path. A new early return in
    // between needs its own, or the command would stay marked as running.
    m_activity.end();
    co_return PerformedFileOperation{*produced, std::move(relocations)};
}

QCoro::Task<> BrowserItemCommands::createFolder(QString name) {
    return createItem(std::move(name), true);
}

QCoro::Task<> BrowserItemCommands::createFile(QString name) {
    return createItem(std::move(name), false);
}

// The folder flag picks the service call, the status text and the kind of undo step together, so
// that undo matches what was made.
QCoro::Task<> BrowserItemCommands::createItem(QString name, bool folder) {
    const TabPointer tab = m_selection.selectedTab();
    // Read once up front: the item is created in the folder shown when the command was given, even
    // if the tab moves on meanwhile.
    const QString parent = tab->browser().currentURL();
    auto operation = [service = m_environment.fileOperationService, parent, name,
                      folder]() -> Result<QList<QString>> {
        const Result<QString> made =
            folder ? service.createFolder(parent, name) : service.createFile(parent, name);
        if (!made)
            return fail(made.error());
        return QList<QString>{*made};
    };
    auto history = [folder](const QList<QString>& produced) {
        return folder ? FileOperationHistory::Operation::createEmptyFolder(produced.first())
                      : FileOperationHistory::Operation::createEmptyFile(produced.first());
    };
    // No movedFolders is passed, since a new item relocates nothing. The outcome is dropped
    // because the runner has already selected the item or reported the error.
    QCoro::Task<std::optional<PerformedFileOperation>> running = performFileOperation(
        tab, folder ? u"フォルダを作成中…"_s : u"ファイルを作成中…"_s, parent, operation, history);
    co_await std::move(running);
}

QCoro::Task<> BrowserItemCommands::renameSelection(QString name) {
    const QStringList selected = m_selection.selectedURLList();
    if (selected.size() != 1)
        co_return;
    const QString source = selected.first();
    // Both names are compared in composed form, so "が" typed as one code point equals "か" plus a
    // combining mark and nothing is renamed. Letter case still counts: "a.txt" to "A.txt" goes
    // ahead.
    const QString current = PathCodec::fileName(Location::standardized(source));
    if (name.normalized(QString::NormalizationForm_C) == current.normalized(QString::NormalizationForm_C))
        co_return;
    const TabPointer tab = m_selection.selectedTab();
    QPointer<BrowserItemCommands> self(this);
    auto operation = [service = m_environment.fileOperationService, source,
                      name]() -> Result<QList<QString>> {
        const Result<QString> renamed = service.renameItem(source, name);
        if (!renamed)
            return fail(renamed.error());
        return QList<QString>{*renamed};
    };
    // Looks at the new path, as the old one no longer names the item. Renaming the folder "/a/alt"
    // to "/a/neu" yields that one pair; a renamed file yields an empty list, so nothing is
    // announced.
    auto movedFolders = [source](const QList<QString>& produced) {
        return !produced.isEmpty() && BrowserTransfers::isDirectory(produced.first())
                   ? QList<FileOperationTransfer>{FileOperationTransfer{source, produced.first()}}
                   : QList<FileOperationTransfer>{};
    };
    auto history = [source](const QList<QString>& produced) {
        return FileOperationHistory::Operation::rename(source, produced.first());
    };
    QCoro::Task<std::optional<PerformedFileOperation>> running =
        performFileOperation(tab, u"名前を変更中…"_s, source, operation, history, movedFolders);
    std::optional<PerformedFileOperation> performed = co_await std::move(running);
    if (!self || !performed)
        co_return;
    const QString old = Location::standardized(source);
    // Done after a successful rename only, for files and folders alike, because the old path is
    // now out of date. Both sides are standardized so that spelling differences do not hide a
    // match.
    m_host.withdrawFileInfoRequest([&](const QString& url) { return Location::standardized(url) == old; });
    // Comes last, once the runner has reloaded the tab and recorded the undo step. For a file the
    // relocations are the default, empty ones.
    QCoro::Task<> relocated = m_host.followDirectoryRelocations(std::move(performed->relocations));
    co_await std::move(relocated);
}

} // namespace sorvandel
