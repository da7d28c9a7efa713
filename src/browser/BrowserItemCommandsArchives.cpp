// ZIP archives of the selection and their extraction, through the operation queue so that they show in
// the progress window and can be paused and cancelled; the archive service writes each result under a
// hidden work name and moves it into place only when complete, never over an existing item.

#include "BrowserItemCommands.h"

#include "browser/BrowserTab.h"

#include "operations/FileOperationManager.h"
#include "operations/OperationPaths.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

#include <QPointer>
#include <QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// Goes by the last path component alone, in any letter case, so "Fotos.ZIP" passes. Nothing on
// disk is opened or looked at.
bool isZIPArchive(const QString& url) {
    return OperationPaths::pathExtension(PathCodec::fileName(url)).toLower() == u"zip"_s;
}

QString actionName(ManagedFileOperationKind kind) {
    return kind == ManagedFileOperationKind::extract ? u"ZIP展開"_s : u"ZIP作成"_s;
}

} // namespace

// Takes the wished name if it is free, otherwise counts up from 2 until a free one turns up: with
// "Bericht.zip" and "Bericht 2.zip" present it returns "Bericht 3.zip". The answer is a snapshot.
// No placeholder is created, so the name can still be taken before the operation gets to use it.
QString BrowserItemCommands::availableURL(const QString& named, const QString& in, DirectoryHint) {
    const QString first = PathCodec::join(in, named);
    if (!OperationPaths::existsNoFollow(first))
        return first;
    const QString extension = OperationPaths::pathExtension(named);
    const QString stem = OperationPaths::deletingPathExtension(named);
    for (qint64 n = 2;; ++n) {
        QString name = stem + u' ' + QString::number(n);
        // A name without an extension must not gain a trailing dot: "Bilder" becomes "Bilder 2".
        if (!extension.isEmpty())
            name += u'.' + extension;
        const QString candidate = PathCodec::join(in, name);
        if (!OperationPaths::existsNoFollow(candidate))
            return candidate;
    }
}

// Keeps the queue marked as preparing while a worker looks for the name. The result is empty only
// when this object was destroyed during the wait.
QCoro::Task<std::optional<QString>> BrowserItemCommands::availableURLOffMainThread(QString named, QString in,
                                                                                   DirectoryHint hint) {
    // Tested by the caller and set here with no suspension in between, so two commands cannot both pass.
    m_queue.setIsPreparingFileOperation(true);
    QPointer<BrowserItemCommands> self(this);
    // The worker gets copies of the arguments and no pointer to this object, which may be gone
    // before the search ends.
    QFuture<QString> looking = QtConcurrent::run(poolFor(ThreadPools::userInitiated(), in),
                                                 [named, in, hint] { return availableURL(named, in, hint); });
    const QString found = co_await looking;
    if (!self)
        co_return std::nullopt;
    // Lowered before returning, because performManagedArchiveOperation asks isBusy() again and
    // would otherwise turn away the very command that raised the flag.
    m_queue.setIsPreparingFileOperation(false);
    co_return found;
}

QCoro::Task<std::optional<QString>> BrowserItemCommands::createZIPFromSelection() {
    const QStringList urls = m_selection.selectedURLList();
    if (urls.isEmpty() || m_queue.isBusy())
        co_return std::nullopt;
    QPointer<BrowserItemCommands> self(this);
    // Folder and selection are read before the first suspension, so a change of tab or selection
    // during the waits alters neither what is packed nor where the archive goes.
    const QString folder = m_selection.selectedTab()->browser().currentURL();
    // A single item lends its name, so "Notiz.txt" gives "Notiz.zip"; several items share one
    // fixed name.
    const QString name =
        urls.size() == 1
            ? OperationPaths::deletingPathExtension(PathCodec::fileName(urls.first())) + u".zip"_s
            : u"アーカイブ.zip"_s;
    // A QCoro task starts running at the call, not at co_await, so the preparing flag is up before
    // anything else can run after the isBusy() test above.
    QCoro::Task<std::optional<QString>> naming =
        availableURLOffMainThread(name, folder, DirectoryHint::inferFromName);
    const std::optional<QString> free = co_await std::move(naming);
    if (!self || !free)
        co_return std::nullopt;
    const QString destination = *free;
    // Service, sources and destination are copied into the job, so it does not depend on this
    // object staying alive. The notes parameter is left unnamed because packing writes none.
    QCoro::Task<std::optional<QString>> archived = performManagedArchiveOperation(
        ManagedFileOperationKind::compress, urls, destination,
        [service = m_environment.archiveService, urls,
         destination](const FileOperationCancellationToken* token, const ArchiveService::Progress& progress,
                      QStringList*) { return service.createZIP(urls, destination, token, progress); });
    co_return co_await std::move(archived);
}

QCoro::Task<std::optional<QString>> BrowserItemCommands::extractSelectedZIP() {
    const QStringList urls = m_selection.selectedURLList();
    if (urls.size() != 1 || !isZIPArchive(urls.first()))
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> extracted = extractZIP(urls.first());
    co_return co_await std::move(extracted);
}

// The path is taken by value: the coroutine goes on after its caller's statement has ended, and a
// reference could dangle by then.
QCoro::Task<std::optional<QString>> BrowserItemCommands::extractZIP(QString archive) {
    if (!isZIPArchive(archive) || m_queue.isBusy())
        co_return std::nullopt;
    QPointer<BrowserItemCommands> self(this);
    const QString standardized = PathCodec::standardize(archive);
    // The target lies beside the archive and drops its extension: "/a/Fotos.zip" goes to
    // "/a/Fotos", or to "/a/Fotos 2" if that is taken. The standardized path serves for this
    // naming only; the service receives the path as it was handed in.
    QCoro::Task<std::optional<QString>> naming =
        availableURLOffMainThread(OperationPaths::deletingPathExtension(PathCodec::fileName(standardized)),
                                  PathCodec::parent(standardized), DirectoryHint::isDirectory);
    const std::optional<QString> free = co_await std::move(naming);
    if (!self || !free)
        co_return std::nullopt;
    const QString destination = *free;
    QCoro::Task<std::optional<QString>> extracted = performManagedArchiveOperation(
        ManagedFileOperationKind::extract, {archive}, destination,
        [service = m_environment.archiveService, archive, destination](
            const FileOperationCancellationToken* token, const ArchiveService::Progress& progress,
            QStringList* notes) { return service.extractZIP(archive, destination, token, progress, notes); });
    co_return co_await std::move(extracted);
}

// Common path of packing and extracting: wraps the operation as a job, waits for the queue to run
// it, lets the queue finish up, then clears the undo history. Yields the first succeeded URL, or
// nothing if the queue was busy, nothing succeeded or this object went away.
QCoro::Task<std::optional<QString>>
BrowserItemCommands::performManagedArchiveOperation(ManagedFileOperationKind kind, QList<QString> sourceURLs,
                                                    QString destination, ManagedArchiveOperation operation) {
    // Asked again here: the caller's test came before the destination's name was chosen.
    if (m_queue.isBusy())
        co_return std::nullopt;
    QPointer<BrowserItemCommands> self(this);
    // Held from before the wait, so finishing applies to the tab the command came from even if
    // another is selected by then.
    const TabPointer tab = m_selection.selectedTab();
    FileOperationManager::Job job =
        FileOperationManager::blockingJob([operation = std::move(operation), sourceURLs](
                                              const FileOperationCancellationTokenPtr& token,
                                              const FileOperationManager::ProgressCallback& progress) {
            QStringList notes;
            FileOperationBatchResult result =
                ArchiveService::batchResult(operation(token.get(), progress, &notes), sourceURLs);
            // Copied only after the operation has returned, since it fills the list through the
            // pointer while it runs.
            result.notes = notes;
            return result;
        });
    QCoro::Task<FileOperationBatchResult> queued =
        m_queue.enqueueFileOperation(kind, sourceURLs, destination, std::move(job));
    const FileOperationBatchResult result = co_await std::move(queued);
    if (!self)
        co_return std::nullopt;
    // Reached for every result, including one without any success, so the test for succeeded items
    // has to come after it. In that case the undo history is left as it was.
    QCoro::Task<> finished = m_queue.finishManagedFileOperation(result, tab, actionName(kind), false);
    co_await std::move(finished);
    if (!self || result.succeededURLs.isEmpty())
        co_return std::nullopt;
    // Undo cannot follow items into or out of an archive, so the history starts afresh.
    m_history.clearFileHistory();
    co_return result.succeededURLs.first();
}

} // namespace sorvandel
