#include "DirectoryService.h"

#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <qcoro/qcorofuture.h>
#include <thread>
#include <unistd.h>

#include "cloud/OneDriveFolderColorService.h"
#include "files/FileProviderLocationPolicy.h"
#include "files/VirtualLocation.h"
#include "operations/FileReplacementTransaction.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileStat.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "platform/UniqueFd.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace DirectoryServiceError {

QString serviceName() {
    return u"DirectoryServiceError"_s;
}

AppError unsupportedURL(const QString& location) {
    return AppError::service(serviceName(), int(Case::unsupportedURL),
                             u"ローカルファイル以外は開けません: "_s + location, location);
}

AppError notDirectory(const QString& path) {
    return AppError::service(serviceName(), int(Case::notDirectory), u"フォルダを開けません: "_s + path,
                             path);
}

} // namespace DirectoryServiceError

namespace {

// The engine's work-file names as native bytes, to test names before they are decoded.
struct WorkFileMarkers {
    QByteArray partialPrefix = PathCodec::encode(FileReplacementTransaction::partialPrefix());
    QByteArray backupMarker = PathCodec::encode(FileReplacementTransaction::backupMarker());
    QByteArray journalMarker = PathCodec::encode(FileReplacementTransaction::journalMarker());
    QByteArray archiveWorkPrefix = PathCodec::encode(FileReplacementTransaction::archiveWorkPrefix());
    QByteArray extractWorkPrefix = PathCodec::encode(FileReplacementTransaction::extractWorkPrefix());
};

const WorkFileMarkers& workFileMarkers() {
    static const WorkFileMarkers markers;
    return markers;
}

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
        // Takes the engine's recovery lock itself, so recoveries of all folders run one at a time.
        return FileReplacementTransaction::recoverPendingTransactions(folder, candidates, false);
    })
    , refreshOneDriveMetadata([] { OneDriveFolderColorService::shared().refresh(false); })
    , homeDirectory([] { return PathCodec::standardize(PathCodec::decode(qgetenv("HOME"))); })
    , readEntryNames(DirectoryEntries::names) {}

bool DirectoryService::isWorkFileName(QByteArrayView name) {
    if (!name.startsWith('.'))
        return false;
    const WorkFileMarkers& markers = workFileMarkers();
    return name.startsWith(markers.partialPrefix) || name.indexOf(markers.backupMarker) >= 0 ||
           name.indexOf(markers.journalMarker) >= 0 || name.startsWith(markers.archiveWorkPrefix) ||
           name.startsWith(markers.extractWorkPrefix);
}

QCoro::Task<Result<QList<FileItem>>> DirectoryService::contents(QString of, bool includingHiddenFiles,
                                                                CancellationTokenPtr cancellation) {
    if (isCancelled(cancellation.get()))
        co_return fail(AppError::cancelled());
    // The worker owns a copy of the service, so the caller may drop the service while it lists.
    auto worker = std::make_shared<const DirectoryService>(*this);
    QFuture<Result<QList<FileItem>>> future =
        QtConcurrent::run(ThreadPools::userInitiated(), [worker, of, includingHiddenFiles, cancellation] {
            return worker->load(of, includingHiddenFiles, cancellation.get());
        });
    Result<QList<FileItem>> result = co_await future;
    if (isCancelled(cancellation.get()))
        co_return fail(AppError::cancelled());
    co_return result;
}

Result<QList<FileItem>> DirectoryService::load(const QString& location, bool includingHiddenFiles,
                                               const CancellationToken* cancellation) const {
    if (isCancelled(cancellation))
        return fail(AppError::cancelled());
    Result<QList<FileItem>> result = location == VirtualLocation::applicationsURL()
                                         ? loadMergedApplications(includingHiddenFiles, cancellation)
                                         : loadFolder(location, includingHiddenFiles, cancellation);
    if (isCancelled(cancellation))
        return fail(AppError::cancelled());
    return result;
}

Result<QList<FileItem>> DirectoryService::loadFolder(const QString& location, bool includingHiddenFiles,
                                                     const CancellationToken* cancellation) const {
    if (isCancelled(cancellation))
        return fail(AppError::cancelled());
    if (!location.startsWith(u'/'))
        return fail(DirectoryServiceError::unsupportedURL(location));
    const QString path = PathCodec::standardize(location);
    const Result<FileStatInfo> info = reader.fileStat.stat(path, true);
    if (!info || !info->isDirectory())
        return fail(DirectoryServiceError::notDirectory(path));
    if (FileProviderLocationPolicy::isCloudProviderMount(path, homeDirectory()))
        refreshOneDriveMetadata();

    Result<std::vector<QByteArray>> names = readRecovered(path);
    if (!names)
        return fail(names.error());
    if (isCancelled(cancellation))
        return fail(AppError::cancelled());
    std::vector<QByteArray> shown;
    shown.reserve(names->size());
    for (QByteArray& name : *names) {
        if (name.startsWith('.') && (isWorkFileName(name) || !includingHiddenFiles))
            continue;
        shown.push_back(std::move(name));
    }
    return buildItems(path, shown, cancellation);
}

Result<std::vector<QByteArray>> DirectoryService::readRecovered(const QString& path) const {
    Result<std::vector<QByteArray>> names = readEntryNames(path);
    if (!names || !recoverPendingTransactions)
        return names;
    // Only the engine's own work files can concern its recovery.
    QStringList candidates;
    for (const QByteArray& name : *names) {
        if (isWorkFileName(name))
            candidates.append(PathCodec::join(path, PathCodec::decode(name)));
    }
    const Result<bool> recovered = recoverPendingTransactions(path, candidates);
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
                                                     const CancellationToken* cancellation) const {
    const UniqueFd folder(::open(PathCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Reading, path));
    const int fd = folder.get();
    const qsizetype count = qsizetype(names.size());
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype workers = count > parallelThreshold ? std::min<qsizetype>(4, hardware) : 1;
    std::vector<QList<FileItem>> parts(workers);
    std::atomic<bool> stopped{false};
    const auto work = [&](qsizetype part) {
        const qsizetype begin = count * part / workers;
        const qsizetype end = count * (part + 1) / workers;
        QList<FileItem>& out = parts[part];
        out.reserve(end - begin);
        for (qsizetype i = begin; i < end; ++i) {
            if (isCancelled(cancellation)) {
                stopped = true;
                return;
            }
            // An entry that vanished or cannot be examined is left out.
            if (Result<FileItem> item = reader.readAt(fd, path, names[i].constData()))
                out.append(std::move(*item));
        }
    };
    {
        std::vector<std::jthread> threads;
        for (qsizetype part = 1; part < workers; ++part)
            threads.emplace_back(work, part);
        work(0);
    }
    if (stopped || isCancelled(cancellation))
        return fail(AppError::cancelled());
    if (workers == 1)
        return std::move(parts.front());
    QList<FileItem> items;
    items.reserve(count);
    for (QList<FileItem>& part : parts) {
        for (FileItem& item : part)
            items.append(std::move(item));
    }
    return items;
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

} // namespace sorvandel
