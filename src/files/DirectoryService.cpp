#include "DirectoryService.h"

#include <QCoreApplication>
#include <QFuture>
#include <QLocale>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <glib.h>
#include <map>
#include <mutex>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <unistd.h>

#include "cloud/OneDriveFolderColorService.h"
#include "files/FileItemSort.h"
#include "files/FileKindDescriber.h"
#include "files/FileProviderLocationPolicy.h"
#include "files/FolderServiceError.h"
#include "files/VirtualLocation.h"
#include "operations/FileReplacementTransaction.h"
#include "operations/RecoveryLeftovers.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/Allocator.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileStat.h"
#include "platform/MountTable.h"
#include "platform/OutstandingCalls.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace DirectoryServiceError {

QString serviceName() {
    return u"DirectoryServiceError"_s;
}

AppError unsupportedURL(const QString& location) {
    return FolderServiceError::make(serviceName(), int(Case::unsupportedURL),
                                    u"ローカルファイル以外は開けません: "_s, location);
}

AppError notDirectory(const QString& path) {
    return FolderServiceError::make(serviceName(), int(Case::notDirectory), u"フォルダを開けません: "_s,
                                    path);
}

AppError doesNotExist(const QString& path) {
    return FolderServiceError::make(serviceName(), int(Case::doesNotExist), u"フォルダが見つかりません: "_s,
                                    path);
}

} // namespace DirectoryServiceError

namespace {

// Folders whose entries take this much room on disk (about 10,000 entries) get their memory ready in
// large pieces before they are read.
constexpr quint64 largeFolderBytes = 256 * 1024;

bool isCancelled(const CancellationToken* token) {
    return token && token->isCancelled();
}

// The name a desktop entry shows in the pinned locale, or nullopt when the entry must not be shown
// (not an application, NoDisplay, Hidden, unreadable).
std::optional<QString> desktopEntryName(const QString& path) {
    GKeyFile* file = g_key_file_new();
    const auto freeFile = qScopeGuard([file] { g_key_file_free(file); });
    if (!g_key_file_load_from_file(file, PathCodec::encode(path).constData(), G_KEY_FILE_KEEP_TRANSLATIONS,
                                   nullptr))
        return std::nullopt;
    constexpr const char* group = "Desktop Entry";
    const auto flag = [&](const char* key) {
        return g_key_file_get_boolean(file, group, key, nullptr) != FALSE;
    };
    if (flag("NoDisplay") || flag("Hidden"))
        return std::nullopt;
    gchar* type = g_key_file_get_string(file, group, "Type", nullptr);
    const bool isApplication = type && qstrcmp(type, "Application") == 0;
    g_free(type);
    if (!isApplication)
        return std::nullopt;
    gchar* name =
        g_key_file_get_locale_string(file, group, "Name", QLocale().name().toUtf8().constData(), nullptr);
    if (!name)
        return std::nullopt;
    QString result = QString::fromUtf8(name);
    g_free(name);
    return result;
}

} // namespace

DirectoryService::DirectoryService()
    : recoverPendingTransactions([](const QString& folder, const QStringList& candidates) {
        // Takes the engine's lock of that folder itself, so two recoveries of one folder never overlap.
        return FileReplacementTransaction::recoverPendingTransactions(folder, candidates, false);
    })
    , refreshOneDriveMetadata([] { OneDriveFolderColorService::shared().refresh(false); })
    , homeDirectory([] { return PathCodec::standardize(PathCodec::decode(qgetenv("HOME"))); })
    , trashVolumes([] {
        const Result<MountTable> table = MountTable::current();
        return table ? Trash::localMountPoints(*table) : QStringList();
    })
    , volumeTrashFolders([](const QString& mountPoint) { return Trash::userTrashFolders({mountPoint}); })
    , readEntryNames(DirectoryEntries::names) {}

namespace {

// The volumes whose trash the last listing of the Trash went without, for the note the browser takes on
// the main thread after that listing; nothing while every volume answered.
struct UnansweredTrashVolumes {
    std::mutex mutex;
    QStringList mountPoints;
    QList<QFuture<void>> answers; // of the reads of those volumes' trashes, each ending with its answer
};

UnansweredTrashVolumes& unansweredTrashVolumes() {
    static auto* volumes = new UnansweredTrashVolumes; // set by pool threads until the process ends
    return *volumes;
}

} // namespace

std::optional<QString> DirectoryService::takeNote(const QString& of) {
    std::optional<QString> note = RecoveryLeftovers::take(of);
    if (of != Trash::homeTrashFilesPath())
        return note;
    UnansweredTrashVolumes& unanswered = unansweredTrashVolumes();
    const std::lock_guard lock(unanswered.mutex);
    if (unanswered.mountPoints.isEmpty())
        return note;
    // Said after every listing of the Trash that went without them, not once: it is how that listing is.
    const QString trashNote = unansweredTrashNote(unanswered.mountPoints);
    return note ? *note + u'\n' + trashNote : trashNote;
}

QCoro::Task<bool> DirectoryService::untilLeftOutVolumesAnswer(QString of, CancellationTokenPtr cancellation) {
    Q_UNUSED(cancellation);
    if (of != Trash::homeTrashFilesPath())
        co_return false;
    QList<QFuture<void>> answers;
    {
        UnansweredTrashVolumes& unanswered = unansweredTrashVolumes();
        const std::lock_guard lock(unanswered.mutex);
        answers = unanswered.answers;
    }
    if (answers.isEmpty())
        co_return false;
    // The first volume to answer is enough: listed again, the Trash waits anew for those still silent.
    QFuture<QtFuture::WhenAnyResult<void>> first = QtFuture::whenAny(answers.begin(), answers.end());
    co_await first;
    co_return true;
}

QString DirectoryService::unansweredTrashNote(const QStringList& mountPoints) {
    QStringList names;
    for (const QString& mountPoint : mountPoints) {
        const QString name = PathCodec::fileName(mountPoint);
        names.append(name.isEmpty() ? mountPoint : name);
    }
    return u"ボリューム「%1」が応答しないため、そのゴミ箱の項目を表示していません。"_s.arg(
        names.join(u"」「"_s));
}

bool DirectoryService::isWorkFileName(QByteArrayView name) {
    return WorkNames::isWorkItemName(name);
}

QSet<QByteArray> DirectoryService::shownWorkFiles(const QString& folder,
                                                  const std::vector<QByteArray>& names) {
    std::vector<QByteArray> workFiles;
    for (const QByteArray& name : names) {
        if (name.startsWith('.') && DirectoryService::isWorkFileName(name))
            workFiles.push_back(name);
    }
    if (workFiles.empty())
        return {};
    return FileReplacementTransaction::unaccountedBackups(folder, workFiles) +
           FileReplacementTransaction::unrecordedWorkItems(folder, workFiles) +
           FileReplacementTransaction::unrecordedJournals(folder, workFiles);
}

namespace {

using Listing = Result<QList<FileItem>>;

// Listings of folders on network mounts that have not ended yet, by folder and hidden-files choice: a
// server that stopped answering holds a listing until it answers, and listing the same folder again
// meanwhile (a reload, the user going back and forth) joins the held one instead of holding one more
// thread of the mount. Only network folders are joined, across all services: their listings are the
// ones that can be held, and no caller there replaces the service's calls.
OutstandingCalls<Listing>& outstandingNetworkListings() {
    static auto* calls = new OutstandingCalls<Listing>; // used by pool threads until the process ends
    return *calls;
}

// One look whose volume may have stopped answering, on that volume's own pool: an entry that is the mount
// point of a network file system, or a volume's trash for the Trash's listing. A listing waits for the
// answer a short while; the browser may wait for it as long as it takes. Thread-safe.
template <class Answer>
class HeldRead {
public:
    HeldRead() { m_promise.start(); }

    // Waits at most until `deadline`; the answer, or none when there is none yet.
    std::optional<Answer> answerBy(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        m_answered.wait_until(lock, deadline, [this] { return m_answer.has_value(); });
        return m_answer;
    }
    bool hasAnswered() {
        const std::lock_guard lock(m_mutex);
        return m_answer.has_value();
    }
    // Finishes with the answer (or, when the pool dropped the look at exit, without one).
    QFuture<void> answered() const { return m_promise.future(); }

    void answer(Answer answer) {
        {
            const std::lock_guard lock(m_mutex);
            m_answer = std::move(answer);
        }
        m_answered.notify_all();
        m_promise.finish();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<Answer> m_answer;
    QPromise<void> m_promise;
};

using MountedEntryRead = HeldRead<Result<FileItem>>;

// The looks at mount points still waiting for their server, by path, across all services: looking again
// meanwhile (every reload of the folder holding the mount) joins the waiting look instead of queueing
// one more on the mount's pool.
std::shared_ptr<MountedEntryRead> readMountedEntry(const QString& path, const FileItemReader& reader) {
    static std::mutex mutex;
    static auto* waiting = new std::map<QString, std::shared_ptr<MountedEntryRead>>; // used until exit
    const std::lock_guard lock(mutex);
    std::erase_if(*waiting, [](const auto& entry) { return entry.second->hasAnswered(); });
    if (const auto found = waiting->find(path); found != waiting->end())
        return found->second;
    auto read = std::make_shared<MountedEntryRead>();
    waiting->insert_or_assign(path, read);
    ThreadPools::forPath(ThreadPools::userInitiated(), path)->start([read, reader, path] {
        read->answer(reader.read(path));
    });
    return read;
}

// The names (native bytes) of the entries of `folder` that are mount points of network file systems, by
// the mount table alone.
QSet<QByteArray> networkMountPointNames(const QString& folder) {
    QSet<QByteArray> names;
    for (const QString& mountPoint : MountTable::remoteMountPointsIn(folder))
        names.insert(PathCodec::encode(PathCodec::fileName(mountPoint)));
    return names;
}

// What a listing shows of a mount point whose server has not answered: a folder without details.
FileItem awaitingItem(const QString& path) {
    FileItem item;
    item.url = path;
    item.name = PathCodec::fileName(path);
    item.isDirectory = true;
    item.navigationURL = path;
    item.isHidden = item.name.startsWith(u'.');
    item.kindDescription = FileKindDescriber::shared().describe(item.name, true);
    item.cloudState = CloudItemState::local();
    item.isAwaitingDetails = true;
    return item;
}

} // namespace

QCoro::Task<> DirectoryService::untilEntriesAnswer(QString of, QStringList names,
                                                   CancellationTokenPtr cancellation) {
    Q_UNUSED(cancellation);
    for (const QString& name : std::as_const(names)) {
        QFuture<void> answered = readMountedEntry(PathCodec::join(of, name), reader)->answered();
        co_await answered;
    }
}

std::vector<std::optional<Result<FileItem>>>
DirectoryService::readMountPoints(const QString& folder, const std::vector<QByteArray>& names) const {
    const auto deadline = std::chrono::steady_clock::now() + mountPointAnswerWait;
    std::vector<std::shared_ptr<MountedEntryRead>> reads;
    reads.reserve(names.size());
    for (const QByteArray& name : names)
        reads.push_back(readMountedEntry(PathCodec::join(folder, PathCodec::decode(name)), reader));
    std::vector<std::optional<Result<FileItem>>> answers;
    answers.reserve(reads.size());
    for (const std::shared_ptr<MountedEntryRead>& read : reads)
        answers.push_back(read->answerBy(deadline));
    return answers;
}

QCoro::Task<Result<QList<FileItem>>> DirectoryService::contents(QString of, bool includingHiddenFiles,
                                                                CancellationTokenPtr cancellation) {
    if (isCancelled(cancellation.get()))
        co_return fail(AppError::cancelled());
    // The worker owns a copy of the service, so the caller may drop the service while it lists.
    auto worker = std::make_shared<const DirectoryService>(*this);
    const auto start = [&] {
        return QtConcurrent::run(ThreadPools::forPath(ThreadPools::userInitiated(), of),
                                 [worker, of, includingHiddenFiles, cancellation] {
                                     return worker->load(of, includingHiddenFiles, cancellation.get());
                                 });
    };
    if (!MountTable::isOnRemoteFileSystem(of)) {
        Listing result = co_await start();
        if (isCancelled(cancellation.get()))
            co_return fail(AppError::cancelled());
        co_return result;
    }
    const QString key = (includingHiddenFiles ? u"1"_s : u"0"_s) + of;
    for (;;) {
        Listing result = co_await outstandingNetworkListings().call(key, start);
        if (isCancelled(cancellation.get()))
            co_return fail(AppError::cancelled());
        // A joined listing whose own caller went away ended cancelled: this caller lists again.
        if (result || !result.error().isCancelled())
            co_return result;
    }
}

QCoro::Task<Result<QList<FileItem>>> DirectoryService::entries(QString of, QStringList names,
                                                               bool includingHiddenFiles,
                                                               CancellationTokenPtr cancellation) {
    if (isCancelled(cancellation.get()))
        co_return fail(AppError::cancelled());
    auto worker = std::make_shared<const DirectoryService>(*this);
    QFuture<Listing> read =
        QtConcurrent::run(ThreadPools::forPath(ThreadPools::userInitiated(), of),
                          [worker, of, names, includingHiddenFiles, cancellation] {
                              return worker->loadEntries(of, names, includingHiddenFiles, cancellation.get());
                          });
    Listing result = co_await read;
    if (isCancelled(cancellation.get()))
        co_return fail(AppError::cancelled());
    co_return result;
}

QCoro::Task<Result<QList<FileItem>>> DirectoryService::contentsInBatches(QString of,
                                                                         bool includingHiddenFiles,
                                                                         CancellationTokenPtr cancellation,
                                                                         FirstBatch firstBatch) {
    // A network folder's listing may be joined by other callers: it comes whole.
    if (!firstBatch || of == VirtualLocation::applicationsURL() || MountTable::isOnRemoteFileSystem(of)) {
        QCoro::Task<Listing> whole = contents(std::move(of), includingHiddenFiles, std::move(cancellation));
        co_return co_await std::move(whole);
    }
    if (isCancelled(cancellation.get()))
        co_return fail(AppError::cancelled());
    auto worker = std::make_shared<const DirectoryService>(*this);
    // The worker leaves the batch here and posts its handing-on to the main thread. The listing's end can
    // reach this call first (co_await does not wait for a turn when the listing has already finished); a
    // batch still here then goes first, so the caller always has it before the end, once.
    struct PendingBatch {
        std::mutex lock;
        std::optional<QList<FileItem>> batch;
        std::optional<QList<FileItem>> take() {
            const std::lock_guard guard(lock);
            return std::exchange(batch, std::nullopt);
        }
    };
    auto pending = std::make_shared<PendingBatch>();
    const auto handOn = [cancellation, firstBatch](std::optional<QList<FileItem>> batch) {
        if (batch && !isCancelled(cancellation.get()))
            firstBatch(std::move(*batch));
    };
    QObject* const mainThread = QCoreApplication::instance();
    FirstBatch post = [pending, handOn, mainThread](QList<FileItem> batch) {
        {
            const std::lock_guard guard(pending->lock);
            pending->batch = std::move(batch);
        }
        QMetaObject::invokeMethod(
            mainThread, [pending, handOn] { handOn(pending->take()); }, Qt::QueuedConnection);
    };
    QFuture<Listing> listing =
        QtConcurrent::run(ThreadPools::forPath(ThreadPools::userInitiated(), of),
                          [worker, of, includingHiddenFiles, cancellation, post = std::move(post)] {
                              return worker->load(of, includingHiddenFiles, cancellation.get(), post);
                          });
    Listing result = co_await listing;
    handOn(pending->take());
    if (isCancelled(cancellation.get()))
        co_return fail(AppError::cancelled());
    co_return result;
}

Result<QList<FileItem>> DirectoryService::loadEntries(const QString& folder, const QStringList& names,
                                                      bool includingHiddenFiles,
                                                      const CancellationToken* cancellation) const {
    if (!folder.startsWith(u'/'))
        return fail(DirectoryServiceError::unsupportedURL(folder));
    const QString& path = folder;
    const UniqueFd directory(::open(PathCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    if (FileProviderLocationPolicy::isCloudProviderMount(path, homeDirectory()))
        refreshOneDriveMetadata();
    const QSet<QByteArray> mountPoints = networkMountPointNames(path);
    std::vector<QByteArray> nativeNames;
    for (const QString& name : std::as_const(names))
        nativeNames.push_back(PathCodec::encode(name));
    const QSet<QByteArray> shown =
        includingHiddenFiles ? shownWorkFiles(path, nativeNames) : QSet<QByteArray>();
    QList<FileItem> items;
    for (const QString& name : names) {
        if (isCancelled(cancellation))
            return fail(AppError::cancelled());
        const QByteArray bytes = PathCodec::encode(name);
        if (bytes.isEmpty() || bytes.contains('/') || bytes == "." || bytes == "..")
            continue;
        if (bytes.startsWith('.') &&
            ((isWorkFileName(bytes) && !shown.contains(bytes)) || !includingHiddenFiles))
            continue;
        if (mountPoints.contains(bytes)) {
            if (std::optional<Result<FileItem>> item = readMountPoints(path, {bytes}).front(); !item)
                items.append(awaitingItem(PathCodec::join(path, name)));
            else if (*item)
                items.append(std::move(**item));
            continue;
        }
        if (Result<FileItem> item = reader.readAt(directory.get(), path, bytes.constData()))
            items.append(std::move(*item));
    }
    return items;
}

Result<QList<FileItem>> DirectoryService::load(const QString& location, bool includingHiddenFiles,
                                               const CancellationToken* cancellation,
                                               const FirstBatch& firstBatch) const {
    if (isCancelled(cancellation))
        return fail(AppError::cancelled());
    Result<QList<FileItem>> result =
        location == VirtualLocation::applicationsURL()
            ? loadMergedApplications(includingHiddenFiles, cancellation)
        : location == Trash::homeTrashFilesPath()
            ? loadMergedTrash(includingHiddenFiles, cancellation)
            : loadFolder(location, includingHiddenFiles, cancellation, firstBatch);
    if (isCancelled(cancellation))
        return fail(AppError::cancelled());
    // Ordered here, off the main thread, in the order the views show by default: a view sorting the
    // listing that way then shares it instead of copying every item into a sorted list of its own.
    if (result)
        *result = FileItemSort::sorted(std::move(*result), FileSortOption::name, true);
    return result;
}

Result<QList<FileItem>> DirectoryService::loadFolder(const QString& location, bool includingHiddenFiles,
                                                     const CancellationToken* cancellation,
                                                     const FirstBatch& firstBatch) const {
    if (isCancelled(cancellation))
        return fail(AppError::cancelled());
    if (!location.startsWith(u'/'))
        return fail(DirectoryServiceError::unsupportedURL(location));
    const QString& path = location;
    Result<FileStatInfo> info = reader.fileStat.stat(path, true);
    // A new account has no trash until something is trashed; the trash still opens, empty.
    if (!info && info.error().posixCode == ENOENT && path == Trash::homeTrashFilesPath() &&
        Trash::ensureHomeTrash())
        info = reader.fileStat.stat(path, true);
    if (!info && (info.error().posixCode == ENOENT || info.error().posixCode == ENOTDIR))
        return fail(DirectoryServiceError::doesNotExist(path));
    if (!info || !info->isDirectory())
        return fail(DirectoryServiceError::notDirectory(path));
    if (FileProviderLocationPolicy::isCloudProviderMount(path, homeDirectory()))
        refreshOneDriveMetadata();

    // A large folder's names are as many small blocks as entries; the folder's own size on disk bounds
    // their bytes.
    if (info->size >= largeFolderBytes)
        prepareHeap(size_t(info->size) * 3, ThreadPools::forPath(ThreadPools::userInitiated(), path));
    Result<std::vector<QByteArray>> names = readRecovered(path);
    if (!names)
        return fail(names.error());
    if (isCancelled(cancellation))
        return fail(AppError::cancelled());
    // Filtered in place: a second array of 100,000 names would be fresh memory to fault in.
    const QSet<QByteArray> shown = includingHiddenFiles ? shownWorkFiles(path, *names) : QSet<QByteArray>();
    std::erase_if(*names, [&](const QByteArray& name) {
        return name.startsWith('.') &&
               ((isWorkFileName(name) && !shown.contains(name)) || !includingHiddenFiles);
    });
    return buildItems(path, *names, cancellation, firstBatch);
}

Result<std::vector<QByteArray>> DirectoryService::readRecovered(const QString& path) const {
    Result<std::vector<QByteArray>> names = readEntryNames(path);
    if (!names || !recoverPendingTransactions)
        return names;
    // Only the engine's own work files can concern its recovery; a folder without any never waits for
    // a recovery.
    QStringList candidates;
    for (const QByteArray& name : *names) {
        if (isWorkFileName(name))
            candidates.append(PathCodec::join(path, PathCodec::decode(name)));
    }
    // The records that processes gone since the last launch left are settled once, by the first listing,
    // whatever folder it reads, after that folder's own recovery: the order of recovery is stated in
    // WorkItemRecords.h.
    if (candidates.isEmpty()) {
        WorkItemRecords::settleGoneProcessesOnce();
        return names;
    }
    const Result<bool> recovered = recoverPendingTransactions(path, candidates);
    WorkItemRecords::settleGoneProcessesOnce();
    if (!recovered) {
        qCWarning(AppDiagnostics::browsing()).noquote()
            << "置換の復旧に失敗しました path=" << AppDiagnostics::privateValue(path)
            << "error=" << AppDiagnostics::privateValue(recovered.error().description);
        return names;
    }
    return *recovered ? readEntryNames(path) : names;
}

Result<QList<FileItem>> DirectoryService::buildItems(const QString& path,
                                                     const std::vector<QByteArray>& names,
                                                     const CancellationToken* cancellation,
                                                     const FirstBatch& firstBatch) const {
    const UniqueFd folder(::open(PathCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    const int fd = folder.get();
    const qsizetype count = qsizetype(names.size());
    // Each item is built straight into its place. A large listing's array lies in huge pages: made
    // of small ones, the page faults of filling it cost more than building the items. It has room for
    // the entries that patches add while it is shown, which would otherwise move it all on the main
    // thread at the first new file.
    QList<FileItem> items;
    reserveInHugePages(items, count + count / 16);
    QThreadPool* const pool = ThreadPools::forPath(ThreadPools::userInitiated(), path);
    // Clearing the fresh pages of a large array is most of the cost of constructing its items, and done
    // by this thread alone it delays every helper by tens of milliseconds.
    if (count > parallelThreshold)
        faultInParallel(items.data(), size_t(count) * sizeof(FileItem), pool);
    items.resize(count);
    FileItem* const slots = items.data();
    // Entries that vanished or cannot be examined are left out afterwards.
    std::vector<char> built(size_t(count), 0);
    // Network mount points are looked at on their mounts' pools, never here: a server that stopped
    // answering would hold the listing until it answers.
    const QSet<QByteArray> mountPointNames = networkMountPointNames(path);
    const auto buildOne = [&](qsizetype i) {
        if (!mountPointNames.isEmpty() && mountPointNames.contains(names[size_t(i)]))
            return;
        if (Result<FileItem> item = reader.readAt(fd, path, names[size_t(i)].constData())) {
            slots[i] = std::move(*item);
            built[size_t(i)] = 1;
        }
    };
    // A large folder hands its first entries on before the rest is built.
    qsizetype begin = 0;
    if (firstBatch && count > parallelThreshold) {
        begin = std::min(count, firstBatchSize);
        QList<FileItem> batch;
        batch.reserve(begin);
        for (qsizetype i = 0; i < begin; ++i) {
            if (isCancelled(cancellation))
                return fail(AppError::cancelled());
            buildOne(i);
            if (built[size_t(i)])
                batch.append(slots[i]);
        }
        firstBatch(std::move(batch));
    }
    // About four chunks per thread, so threads that finish early take over the work of slow ones.
    const qsizetype threads = std::max(1, pool->maxThreadCount());
    const qsizetype remaining = count - begin;
    const qsizetype perChunk = count > parallelThreshold
                                   ? std::clamp<qsizetype>(remaining / (threads * 4), 16, 1024)
                                   : std::max<qsizetype>(remaining, 1);
    const qsizetype chunks = std::max<qsizetype>((remaining + perChunk - 1) / perChunk, 1);
    // Each chunk is built straight into the items' places, by this thread and helpers beside it: the
    // stat calls dominate. A thread readies its heap for the items' strings (each holds its path and
    // its name) once it has taken a chunk, so a helper that comes too late costs no memory.
    const std::size_t heapPerThread =
        count > parallelThreshold ? std::size_t(remaining / threads + 1) * std::size_t(2 * path.size() + 160)
                                  : 0;
    std::atomic<bool> stopped = false;
    ThreadPools::forEachInParallel(
        pool, chunks,
        [&](qsizetype chunk) {
            const qsizetype end = std::min(count, begin + (chunk + 1) * perChunk);
            for (qsizetype i = begin + chunk * perChunk; i < end && !stopped; ++i) {
                if (isCancelled(cancellation)) {
                    stopped = true;
                    return;
                }
                buildOne(i);
            }
        },
        [heapPerThread] { prepareHeap(heapPerThread); });
    if (stopped || isCancelled(cancellation))
        return fail(AppError::cancelled());
    if (!mountPointNames.isEmpty())
        placeMountPoints(path, names, mountPointNames, slots, built);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (!built[size_t(i)])
            continue;
        if (kept != i)
            slots[kept] = std::move(slots[i]);
        ++kept;
    }
    items.resize(kept);
    return items;
}

void DirectoryService::placeMountPoints(const QString& path, const std::vector<QByteArray>& names,
                                        const QSet<QByteArray>& mountPointNames, FileItem* slots,
                                        std::vector<char>& built) const {
    std::vector<qsizetype> indexes;
    std::vector<QByteArray> mounted;
    for (qsizetype i = 0; i < qsizetype(names.size()); ++i) {
        if (mountPointNames.contains(names[size_t(i)])) {
            indexes.push_back(i);
            mounted.push_back(names[size_t(i)]);
        }
    }
    const std::vector<std::optional<Result<FileItem>>> answers = readMountPoints(path, mounted);
    for (size_t k = 0; k < indexes.size(); ++k) {
        const qsizetype i = indexes[k];
        if (!answers[k]) {
            slots[i] = awaitingItem(PathCodec::join(path, PathCodec::decode(names[size_t(i)])));
            built[size_t(i)] = 1;
        } else if (*answers[k]) {
            slots[i] = **answers[k];
            built[size_t(i)] = 1;
        }
    }
}

Result<QList<FileItem>>
DirectoryService::loadMergedApplications(bool includingHiddenFiles,
                                         const CancellationToken* cancellation) const {
    QSet<QString> seen;
    QList<FileItem> result;
    for (const QString& folder : VirtualLocation::applicationsSourceDirectories()) {
        Result<QList<FileItem>> items = loadFolder(folder, includingHiddenFiles, cancellation);
        if (!items)
            continue; // an unreadable source is left out; a cancellation is reported by the caller
        for (FileItem& item : *items) {
            const QString id = PathCodec::fileName(item.url);
            if (item.isDirectory || !id.endsWith(u".desktop"_s) || seen.contains(id))
                continue;
            seen.insert(id); // the first folder that holds an entry wins, shown or not
            if (std::optional<QString> name = desktopEntryName(item.url)) {
                item.name = *name;
                result.append(std::move(item));
            }
        }
    }
    return result;
}

namespace {

// The reads of volumes' trashes still waiting for their volume, by hidden-files choice and mount point,
// across all services: listing the Trash again meanwhile joins the waiting read instead of holding one
// more thread of that volume.
std::shared_ptr<HeldRead<QList<FileItem>>>
readVolumeTrash(const std::shared_ptr<const DirectoryService>& service, const QString& mountPoint,
                bool includingHiddenFiles) {
    static std::mutex mutex;
    static auto* waiting = new std::map<QString, std::shared_ptr<HeldRead<QList<FileItem>>>>; // until exit
    const QString key = (includingHiddenFiles ? u"1"_s : u"0"_s) + mountPoint;
    const std::lock_guard lock(mutex);
    std::erase_if(*waiting, [](const auto& entry) { return entry.second->hasAnswered(); });
    if (const auto found = waiting->find(key); found != waiting->end())
        return found->second;
    auto read = std::make_shared<HeldRead<QList<FileItem>>>();
    waiting->insert_or_assign(key, read);
    ThreadPools::forNetworkMount(ThreadPools::userInitiated(), mountPoint)
        ->start([read, service, mountPoint, includingHiddenFiles] {
            read->answer(service->loadVolumeTrash(mountPoint, includingHiddenFiles));
        });
    return read;
}

} // namespace

Result<QList<FileItem>> DirectoryService::loadMergedTrash(bool includingHiddenFiles,
                                                          const CancellationToken* cancellation) const {
    // The other volumes are asked first, so their reads run while the home trash is read.
    const auto deadline = std::chrono::steady_clock::now() + volumeTrashAnswerWait;
    const auto service = std::make_shared<const DirectoryService>(*this);
    std::vector<std::pair<QString, std::shared_ptr<HeldRead<QList<FileItem>>>>> reads;
    for (const QString& mountPoint : trashVolumes())
        reads.emplace_back(mountPoint, readVolumeTrash(service, mountPoint, includingHiddenFiles));
    Result<QList<FileItem>> result =
        loadFolder(Trash::homeTrashFilesPath(), includingHiddenFiles, cancellation);
    if (!result)
        return result;
    QStringList unanswered;
    QList<QFuture<void>> answers;
    for (const auto& [mountPoint, read] : reads) {
        if (std::optional<QList<FileItem>> items = read->answerBy(deadline)) {
            result->append(std::move(*items));
        } else {
            unanswered.append(mountPoint);
            answers.append(read->answered());
        }
    }
    UnansweredTrashVolumes& volumes = unansweredTrashVolumes();
    const std::lock_guard lock(volumes.mutex);
    volumes.mountPoints = unanswered;
    volumes.answers = answers;
    return result;
}

QList<FileItem> DirectoryService::loadVolumeTrash(const QString& mountPoint,
                                                  bool includingHiddenFiles) const {
    QList<FileItem> items;
    const QString home = PathCodec::standardize(Trash::homeTrashPath());
    for (const QString& trash : volumeTrashFolders(mountPoint)) {
        if (PathCodec::standardize(trash) == home)
            continue;
        // A volume's trash without its files/ folder holds nothing; one that cannot be read is left out
        // like a volume that is not mounted.
        Result<QList<FileItem>> listed =
            loadFolder(PathCodec::join(trash, u"files"_s), includingHiddenFiles, nullptr);
        if (listed)
            items.append(std::move(*listed));
    }
    return items;
}

} // namespace sorvandel
