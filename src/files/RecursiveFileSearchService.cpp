#include "RecursiveFileSearchService.h"

#include "files/FileProviderLocationPolicy.h"
#include "operations/FileReplacementTransaction.h"
#include "platform/Clock.h"
#include "platform/DirectoryReader.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvandel {

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace {

const QString kErrorName = u"RecursiveFileSearchServiceError"_s;
constexpr milliseconds kReportInterval(150);
constexpr qsizetype kReportBatch = 32;

AppError serviceError(RecursiveFileSearchServiceError kind, const QString& text, const QString& path) {
    return AppError::service(kErrorName, int(kind), text, path);
}

// Case-insensitive containment of the query in a name, with composed and decomposed forms equal.
// Names and queries of plain ASCII take a byte-level path; everything else is compared as NFC text.
class NameMatcher {
public:
    explicit NameMatcher(const QString& query)
        : m_query(query.normalized(QString::NormalizationForm_C))
        , m_ascii(isAscii(m_query)) {
        if (m_ascii) {
            for (const QChar c : m_query)
                m_lowerAscii.append(char(lower(char(c.unicode()))));
        }
    }

    bool matches(const char* name, std::size_t length) const {
        if (m_query.isEmpty())
            return true;
        if (m_ascii && isAscii(name, length))
            return containsAscii(name, length);
        const QString text = PathCodec::decode(QByteArrayView(name, qsizetype(length)));
        return text.normalized(QString::NormalizationForm_C).contains(m_query, Qt::CaseInsensitive);
    }

private:
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
    static bool isAscii(const QString& text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    }
    static bool isAscii(const char* bytes, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            if (static_cast<unsigned char>(bytes[i]) >= 0x80)
                return false;
        }
        return true;
    }
    bool containsAscii(const char* name, std::size_t length) const {
        const auto needle = std::size_t(m_lowerAscii.size());
        if (needle > length)
            return false;
        const char first = m_lowerAscii.front();
        for (std::size_t i = 0; i + needle <= length; ++i) {
            if (lower(name[i]) != first)
                continue;
            std::size_t j = 1;
            while (j < needle && lower(name[i + j]) == m_lowerAscii[qsizetype(j)])
                ++j;
            if (j == needle)
                return true;
        }
        return false;
    }

    QString m_query;
    bool m_ascii;
    QByteArray m_lowerAscii;
};

bool hasPackageExtension(const char* name) {
    return FileItemReader::isPackageName(PathCodec::decode(QByteArrayView(name)));
}

} // namespace

const RecursiveFileSearchResult& RecursiveFileSearchResult::empty() {
    static const RecursiveFileSearchResult result;
    return result;
}

namespace RecursiveFileSearchErrors {

AppError unsupportedURL(const QUrl& url) {
    return serviceError(RecursiveFileSearchServiceError::unsupportedURL,
                        u"ローカルフォルダ以外は検索できません: "_s + url.toString(QUrl::FullyEncoded),
                        url.toString(QUrl::FullyEncoded));
}

AppError doesNotExist(const QString& path) {
    return serviceError(RecursiveFileSearchServiceError::doesNotExist,
                        u"検索するフォルダが存在しません: "_s + path, path);
}

AppError notDirectory(const QString& path) {
    return serviceError(RecursiveFileSearchServiceError::notDirectory,
                        u"フォルダではないため検索できません: "_s + path, path);
}

AppError invalidMaximumResults(qint64 maximumResults) {
    return serviceError(RecursiveFileSearchServiceError::invalidMaximumResults,
                        u"最大結果数には0以上を指定してください: "_s + QString::number(maximumResults), {});
}

} // namespace RecursiveFileSearchErrors

// One run of the breadth-first walk. Lives on the worker thread for the length of one search.
class RecursiveFileSearchService::Walk {
public:
    Walk(const RecursiveFileSearchService& service, const QString& query, bool includingHidden, int maximum,
         const Progress& progress, const CancellationToken& token)
        : m_service(service)
        , m_matcher(query)
        , m_includingHidden(includingHidden)
        , m_maximum(maximum)
        , m_progress(progress)
        , m_token(token)
        , m_lastReport(service.clock->steadyNow()) {
        m_result.items.reserve(std::min(maximum, 256));
    }

    Result<RecursiveFileSearchResult> run(const QString& root) {
        m_queue.push_back(PathCodec::encode(root));
        bool truncated = false;
        for (std::size_t index = 0; index < m_queue.size() && !truncated; ++index) {
            if (m_token.isCancelled())
                return fail(AppError::cancelled());
            // A copy: listing the folder appends to the queue, which may move its elements.
            const QByteArray folder = m_queue[index];
            auto listed = listFolder(folder);
            if (!listed)
                return fail(listed.error());
            truncated = *listed;
        }
        if (m_token.isCancelled())
            return fail(AppError::cancelled());
        m_result.isTruncated = truncated;
        return std::move(m_result);
    }

private:
    // Lists one folder and takes its hits. True when the limit stopped the walk.
    Result<bool> listFolder(const QByteArray& folder) {
        auto opened = openWithRetry(folder);
        if (!opened)
            return fail(opened.error());
        if (*opened < 0) {
            ++m_result.errorCount;
            return false;
        }
        auto dir = DirectoryReader::adopt(*opened);
        if (!dir) {
            ++m_result.errorCount;
            return false;
        }
        const int fd = dir->fd();
        std::optional<QString> folderPath; // decoded only when the folder has a hit
        for (;;) {
            if (m_token.isCancelled())
                return fail(AppError::cancelled());
            const dirent* entry = dir->next();
            if (!entry)
                break;
            const char* name = entry->d_name;
            if ((name[0] == '.' && !m_includingHidden) ||
                FileReplacementTransaction::isWorkItemName(QByteArrayView(name)))
                continue;
            if (isEnterableFolder(fd, *entry))
                m_queue.push_back(folder + (folder.endsWith('/') ? "" : "/") + QByteArray(name));
            reportByTime();
            if (!m_matcher.matches(name, std::strlen(name)))
                continue;
            if (!folderPath)
                folderPath = PathCodec::decode(folder);
            Result<FileItem> item = m_service.reader.readAt(fd, *folderPath, name);
            if (!item) {
                ++m_result.errorCount;
                continue;
            }
            if (m_result.items.size() >= m_maximum)
                return true;
            m_result.items.append(std::move(*item));
            if (m_result.items.size() - m_reportedCount >= kReportBatch)
                report();
        }
        if (dir->error() != 0)
            ++m_result.errorCount;
        return false;
    }

    // A folder to walk into: a real folder (not a symbolic link), not a package, not entered before.
    bool isEnterableFolder(int fd, const dirent& entry) {
        unsigned char type = entry.d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
            type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
        return type == DT_DIR && !hasPackageExtension(entry.d_name);
    }

    // An open descriptor, -errno when the folder cannot be listed, or the cancellation error.
    Result<int> openWithRetry(const QByteArray& folder) {
        int fd = m_service.openDirectory(folder);
        if (fd >= 0 || !m_service.isCloudFolder(PathCodec::decode(folder)))
            return enterOnce(fd);
        for (const milliseconds delay : m_service.cloudRetryDelays) {
            if (!m_token.sleepFor(delay) || m_token.isCancelled())
                return fail(AppError::cancelled());
            fd = m_service.openDirectory(folder);
            if (fd >= 0)
                break;
        }
        return enterOnce(fd);
    }

    // Refuses a folder already entered under another path (a bind mount of an ancestor would loop).
    int enterOnce(int fd) {
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0)
            return fd;
        if (!m_entered.insert({info.st_dev, info.st_ino}).second) {
            ::close(fd);
            return -ELOOP;
        }
        return fd;
    }

    void reportByTime() {
        if (m_result.items.size() > m_reportedCount &&
            m_service.clock->steadyNow() - m_lastReport >= kReportInterval)
            report();
    }

    void report() {
        if (m_progress)
            m_progress(RecursiveFileSearchResult{m_result.items, false, m_result.errorCount});
        m_lastReport = m_service.clock->steadyNow();
        m_reportedCount = m_result.items.size();
    }

    const RecursiveFileSearchService& m_service;
    NameMatcher m_matcher;
    bool m_includingHidden;
    int m_maximum;
    const Progress& m_progress;
    const CancellationToken& m_token;
    RecursiveFileSearchResult m_result;
    std::vector<QByteArray> m_queue;
    std::set<std::pair<dev_t, ino_t>> m_entered;
    steady_clock::time_point m_lastReport;
    qsizetype m_reportedCount = 0;
};

RecursiveFileSearchService::RecursiveFileSearchService()
    : openDirectory([](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    })
    , isCloudFolder([](const QString& path) {
        return FileProviderLocationPolicy::isCloudProviderMount(path, QDir::homePath());
    })
    , clock(&Clock::system()) {}

QFuture<Result<RecursiveFileSearchResult>>
RecursiveFileSearchService::search(const QUrl& in, const QString& query, bool includingHiddenItems,
                                   int maximumResults, Progress progress, CancellationTokenPtr token) {
    if (!token)
        token = std::make_shared<CancellationToken>();
    if (token->isCancelled())
        return QtFuture::makeReadyFuture(Result<RecursiveFileSearchResult>(fail(AppError::cancelled())));
    const std::optional<QString> root =
        in.isLocalFile() ? PathCodec::pathFromFileUrl(in.toString(QUrl::FullyEncoded)) : std::nullopt;
    return QtConcurrent::run(
        ThreadPools::forPath(ThreadPools::userInitiated(), root.value_or(QString())),
        [this, in, query, includingHiddenItems, maximumResults, progress = std::move(progress), token] {
            return searchInDirectoryTree(in, query, includingHiddenItems, maximumResults, progress, *token);
        });
}

Result<RecursiveFileSearchResult> RecursiveFileSearchService::searchInDirectoryTree(
    const QUrl& in, const QString& query, bool includingHiddenItems, int maximumResults,
    const Progress& progress, const CancellationToken& token) const {
    if (token.isCancelled())
        return fail(AppError::cancelled());
    if (maximumResults < 0)
        return fail(RecursiveFileSearchErrors::invalidMaximumResults(maximumResults));
    const auto root =
        in.isLocalFile() ? PathCodec::pathFromFileUrl(in.toString(QUrl::FullyEncoded)) : std::nullopt;
    if (!root)
        return fail(RecursiveFileSearchErrors::unsupportedURL(in));
    struct stat info {};
    if (::stat(PathCodec::encode(*root).constData(), &info) != 0)
        return fail(RecursiveFileSearchErrors::doesNotExist(*root));
    if (!S_ISDIR(info.st_mode))
        return fail(RecursiveFileSearchErrors::notDirectory(*root));
    if (FileItemReader::isPackageName(PathCodec::fileName(*root)))
        return RecursiveFileSearchResult::empty();
    return Walk(*this, query, includingHiddenItems, maximumResults, progress, token).run(*root);
}

} // namespace sorvandel
