#include "FinderTrashEmptying.h"

#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"

#include <QtConcurrentRun>
#include <optional>

#include <qcoro/qcorofuture.h>

namespace sorvandel {

QStringList SystemFinderTrashEmptier::localMountPoints(const Result<MountTable>& table) {
    return table ? Trash::localMountPoints(*table) : QStringList();
}

Result<void> SystemFinderTrashEmptier::emptyTrashes(const QStringList& mountPoints) {
    std::optional<AppError> firstError;
    for (const QString& trash : Trash::userTrashFolders(mountPoints)) {
        const Result<void> emptied = Trash::emptyTrashFolder(trash, mountPoints);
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
