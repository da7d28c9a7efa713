#include "FinderTrashEmptying.h"

#include "platform/MountTable.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"

#include <QtConcurrentRun>
#include <optional>

#include <qcoro/qcorofuture.h>

namespace sorvandel {

QStringList SystemFinderTrashEmptier::currentMountPoints() {
    QStringList points;
    const Result<MountTable> table = MountTable::current();
    if (!table)
        return points;
    for (const MountEntry& entry : table->entries())
        points.append(entry.mountPoint);
    return points;
}

Result<void> SystemFinderTrashEmptier::emptyTrashes(const QStringList& mountPoints) {
    std::optional<AppError> firstError;
    for (const QString& trash : Trash::userTrashFolders(mountPoints)) {
        const Result<void> emptied = Trash::emptyTrashFolder(trash);
        if (!emptied && !firstError)
            firstError = emptied.error();
    }
    if (firstError)
        return fail(*firstError);
    return {};
}

QCoro::Task<Result<void>> SystemFinderTrashEmptier::emptyTrash() {
    std::function<QStringList()> points = mountPoints ? mountPoints : &currentMountPoints;
    QFuture<Result<void>> future =
        QtConcurrent::run(ThreadPools::userInitiated(), [points] { return emptyTrashes(points()); });
    co_return co_await future;
}

} // namespace sorvandel
