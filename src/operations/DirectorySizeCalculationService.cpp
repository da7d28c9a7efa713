/*
 * Adds up files, folders and bytes over a list of items on the calling thread.
 * calculateOnCurrentTask() feeds each path to one Counter, which counts the item itself and then,
 * for a folder, whatever TreeWalk reports below it. The totals run on across all items, and
 * cancellation is the only thing that ends the loop early.
 */
#include "operations/DirectorySizeCalculationService.h"

#include "platform/PathCodec.h"
#include "platform/TreeWalk.h"

#include <sys/stat.h>

namespace sorvandel {

namespace {

// One count over several trees, walked by TreeWalk: any depth, one folder listed at a time.
class Counter {
public:
    // Keeps references to `progress` and `clock`, so both must outlive the counter. The interval
    // is measured from construction, so a count shorter than it gives no report from here.
    Counter(const DirectorySizeCalculationService::Progress& progress, const CancellationToken* token,
            const Clock& clock)
        : m_progress(progress)
        , m_token(token)
        , m_clock(clock)
        , m_lastReport(clock.steadyNow()) {}

    // False once the count is cancelled.
    bool countItem(const QByteArray& path) {
        if (cancelled())
            return false;
        struct stat status {};
        // An item that cannot be read returns true like a counted one, since false would abort the
        // whole count as cancelled.
        if (::lstat(path.constData(), &status) != 0)
            return true;
        count(status);
        if (!S_ISDIR(status.st_mode))
            return true;
        const TreeWalk::Outcome outcome =
            TreeWalk::walk(path, [this](const QByteArray&, const struct stat* info) {
                if (cancelled())
                    return TreeWalk::Step::Stop;
                if (info)
                    count(*info);
                return TreeWalk::Step::Continue;
            });
        return outcome != TreeWalk::Outcome::Stopped;
    }

    const DirectorySizeCalculationResult& totals() const { return m_totals; }

private:
    bool cancelled() const { return m_token && m_token->isCancelled(); }

    void count(const struct stat& status) {
        if (S_ISLNK(status.st_mode))
            return;
        if (S_ISDIR(status.st_mode)) {
            ++m_totals.folderCount;
            return;
        }
        ++m_totals.fileCount;
        m_totals.totalBytes += status.st_size > 0 ? status.st_size : 0;
        const auto now = m_clock.steadyNow();
        // With the start at 0 ms, a file counted at 100 ms reports nothing, one at 160 ms does,
        // and the next report can come at 310 ms at the earliest.
        if (now - m_lastReport >= DirectorySizeCalculationService::reportInterval) {
            m_lastReport = now;
            if (m_progress)
                m_progress(m_totals);
        }
    }

    const DirectorySizeCalculationService::Progress& m_progress;
    const CancellationToken* m_token;
    const Clock& m_clock;
    std::chrono::steady_clock::time_point m_lastReport;
    DirectorySizeCalculationResult m_totals;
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
    // Ignores the interval, so the last totals reported equal the ones returned.
    if (progress)
        progress(counter.totals());
    return counter.totals();
}

} // namespace sorvandel
