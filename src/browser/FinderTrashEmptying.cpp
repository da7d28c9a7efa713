#include "FinderTrashEmptying.h"

#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"

#include <QtConcurrentRun>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// The emptying of one volume's trash, run on that volume's pool while the emptier's worker waits for it.
// The worker gives the volume until a deadline to answer its first look; one that answers later finds
// itself abandoned and empties nothing, so the note that names it stays true. Thread-safe.
class VolumeEmptying {
public:
    // The volume's pool: the first look answered. False when the worker gave up on the volume.
    bool looked() {
        {
            const std::lock_guard lock(m_mutex);
            if (m_abandoned)
                return false;
            m_looked = true;
        }
        m_changed.notify_all();
        return true;
    }
    // The volume's pool: its trashes emptied (or not).
    void finish(Result<void> result) {
        {
            const std::lock_guard lock(m_mutex);
            m_result = std::move(result);
        }
        m_changed.notify_all();
    }

    // The worker: whether the volume answered its first look by `deadline`; when it did not, the volume
    // is abandoned at once.
    bool answeredBy(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_until(lock, deadline, [this] { return m_looked; });
        if (!m_looked)
            m_abandoned = true;
        return m_looked;
    }
    // The worker, once the volume answered: waits for the end of its emptying.
    Result<void> result() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_result.has_value(); });
        return *m_result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_looked = false;
    bool m_abandoned = false;
    std::optional<Result<void>> m_result;
};

void note(std::optional<AppError>& firstError, const Result<void>& result) {
    if (!result && !firstError)
        firstError = result.error();
}

} // namespace

QStringList SystemFinderTrashEmptier::localMountPoints(const Result<MountTable>& table) {
    return table ? Trash::localMountPoints(*table) : QStringList();
}

AppError SystemFinderTrashEmptier::unansweredVolumesError(const QStringList& mountPoints) {
    QStringList names;
    for (const QString& mountPoint : mountPoints) {
        const QString name = PathCodec::fileName(mountPoint);
        names.append(name.isEmpty() ? mountPoint : name);
    }
    return AppError::service(
        u"SystemFinderTrashEmptier"_s, 1,
        u"ボリューム「%1」が応答しないため、そのゴミ箱は空にしていません。"_s.arg(names.join(u"」「"_s)));
}

bool SystemFinderTrashEmptier::isUnansweredVolumesError(const AppError& error) {
    return error.domain == ErrorDomain::Service && error.serviceName == u"SystemFinderTrashEmptier"_s &&
           error.code == 1;
}

namespace {

// SystemFinderTrashEmptier::emptyTrashes with the emptier's settings, so that a worker needs no emptier.
Result<void> emptyAll(const QStringList& mountPoints, std::chrono::milliseconds answerWait) {
    // The other volumes start first, so that they are emptied while the home trash is.
    const auto deadline = std::chrono::steady_clock::now() + answerWait;
    std::vector<std::pair<QString, std::shared_ptr<VolumeEmptying>>> volumes;
    for (const QString& mountPoint : mountPoints) {
        auto emptying = std::make_shared<VolumeEmptying>();
        volumes.emplace_back(mountPoint, emptying);
        ThreadPools::forNetworkMount(ThreadPools::userInitiated(), mountPoint)->start([emptying, mountPoint] {
            // The first look at the volume: this user's trashes there, the home trash left out.
            QStringList trashes = Trash::userTrashFolders({mountPoint});
            trashes.removeAll(PathCodec::standardize(Trash::homeTrashPath()));
            if (!emptying->looked())
                return;
            std::optional<AppError> firstError;
            for (const QString& trash : trashes)
                note(firstError, Trash::emptyTrashFolder(trash));
            emptying->finish(firstError ? Result<void>(fail(*firstError)) : Result<void>());
        });
    }
    std::optional<AppError> firstError;
    for (const QString& home : Trash::userTrashFolders({}))
        note(firstError, Trash::emptyTrashFolder(home));
    QStringList unanswered;
    for (const auto& [mountPoint, emptying] : volumes) {
        if (emptying->answeredBy(deadline))
            note(firstError, emptying->result());
        else
            unanswered.append(mountPoint);
    }
    // A trash that could not be emptied is a failure; the silent volumes alone leave the rest emptied.
    if (firstError)
        return fail(*firstError);
    if (!unanswered.isEmpty())
        return fail(SystemFinderTrashEmptier::unansweredVolumesError(unanswered));
    return {};
}

} // namespace

Result<void> SystemFinderTrashEmptier::emptyTrashes(const QStringList& mountPoints) const {
    return emptyAll(mountPoints, answerWait);
}

QCoro::Task<Result<void>> SystemFinderTrashEmptier::emptyTrash() {
    QFuture<Result<void>> future = QtConcurrent::run(ThreadPools::userInitiated(), [wait = answerWait] {
        return emptyAll(localMountPoints(MountTable::current()), wait);
    });
    co_return co_await future;
}

} // namespace sorvandel
