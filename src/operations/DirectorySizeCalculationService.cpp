#include "operations/DirectorySizeCalculationService.h"

#include "platform/DirectoryReader.h"
#include "platform/PathCodec.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvandel {

namespace {

// One count over several trees. Folders are listed one at a time (one descriptor open at any moment,
// whatever the depth); subfolders wait on a stack as full native paths.
class Counter {
public:
    Counter(const DirectorySizeCalculationService::Progress& progress, const CancellationToken* token,
            const Clock& clock)
        : m_progress(progress)
        , m_token(token)
        , m_clock(clock)
        , m_lastReport(clock.steadyNow()) {}

    bool countItem(const QByteArray& path) {
        if (cancelled())
            return false;
        struct stat status;
        if (::lstat(path.constData(), &status) != 0 || S_ISLNK(status.st_mode))
            return true;
        if (!S_ISDIR(status.st_mode)) {
            countFile(status.st_size);
            return true;
        }
        ++m_totals.folderCount;
        m_pending.push_back(path);
        while (!m_pending.empty()) {
            QByteArray folder = std::move(m_pending.back());
            m_pending.pop_back();
            if (!countFolderEntries(folder))
                return false;
        }
        return true;
    }

    const DirectorySizeCalculationResult& totals() const { return m_totals; }

private:
    bool cancelled() const { return m_token && m_token->isCancelled(); }

    void countFile(qint64 size) {
        ++m_totals.fileCount;
        m_totals.totalBytes += size > 0 ? size : 0;
        const auto now = m_clock.steadyNow();
        if (now - m_lastReport >= DirectorySizeCalculationService::reportInterval) {
            m_lastReport = now;
            if (m_progress)
                m_progress(m_totals);
        }
    }

    bool countFolderEntries(const QByteArray& folder) {
        auto dir = DirectoryReader::open(folder, DirectoryReader::Links::refuse);
        if (!dir)
            return true;
        while (const dirent* entry = dir->next()) {
            if (cancelled())
                return false;
            countEntry(dir->fd(), folder, entry);
        }
        return true;
    }

    void countEntry(int folderFd, const QByteArray& folder, const dirent* entry) {
        unsigned char type = entry->d_type;
        struct stat status;
        bool haveStatus = false;
        if (type == DT_UNKNOWN || (type != DT_DIR && type != DT_LNK)) {
            if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                return;
            haveStatus = true;
            type = S_ISDIR(status.st_mode) ? DT_DIR : (S_ISLNK(status.st_mode) ? DT_LNK : DT_REG);
        }
        if (type == DT_LNK)
            return;
        if (type == DT_DIR) {
            ++m_totals.folderCount;
            QByteArray child = folder;
            if (!child.endsWith('/'))
                child.append('/');
            child.append(entry->d_name);
            m_pending.push_back(std::move(child));
            return;
        }
        countFile(haveStatus ? status.st_size : 0);
    }

    const DirectorySizeCalculationService::Progress& m_progress;
    const CancellationToken* m_token;
    const Clock& m_clock;
    std::chrono::steady_clock::time_point m_lastReport;
    DirectorySizeCalculationResult m_totals;
    std::vector<QByteArray> m_pending;
};

} // namespace

Result<DirectorySizeCalculationResult>
DirectorySizeCalculationService::calculateOnCurrentTask(const QList<QString>& paths, const Progress& progress,
                                                        const CancellationToken* token, const Clock& clock) {
    Counter counter(progress, token, clock);
    for (const QString& path : paths) {
        if (!counter.countItem(PathCodec::encode(path)))
            return fail(AppError::cancelled());
    }
    if (progress)
        progress(counter.totals());
    return counter.totals();
}

} // namespace sorvandel
