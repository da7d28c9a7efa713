#include "FinderTrashEmptying.h"

#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"
#include "sidebar/WorkspacePaths.h"

#include <QtConcurrentRun>
#include <algorithm>
#include <optional>

#include <qcoro/qcorofuture.h>

namespace sorvandel {

QStringList SystemFinderTrashEmptier::localMountPoints(const Result<MountTable>& table) {
    QStringList points;
    if (!table)
        return points;
    QList<QStringList> remote;
    for (const MountEntry& entry : table->entries()) {
        if (entry.isRemote())
            remote.append(WorkspacePaths::components(PathCodec::standardize(entry.mountPoint)));
    }
    for (const MountEntry& entry : table->entries()) {
        const QStringList components = WorkspacePaths::components(PathCodec::standardize(entry.mountPoint));
        const bool throughNetwork = std::any_of(remote.begin(), remote.end(), [&](const QStringList& top) {
            return WorkspacePaths::beginsWith(components, top);
        });
        if (!throughNetwork)
            points.append(entry.mountPoint);
    }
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
    std::function<Result<MountTable>()> table =
        mountTable ? mountTable : [] { return MountTable::current(); };
    QFuture<Result<void>> future = QtConcurrent::run(
        ThreadPools::userInitiated(), [table] { return emptyTrashes(localMountPoints(table())); });
    co_return co_await future;
}

} // namespace sorvandel
