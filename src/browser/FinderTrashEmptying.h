#pragma once

#include <QStringList>
#include <functional>

#include <qcoro/qcorotask.h>

#include "platform/AppError.h"
#include "platform/MountTable.h"

namespace sorvandel {

// Empties the user's Trash. One asynchronous operation; a failure is the error to show. Called on the
// main thread; the result arrives there.
class FinderTrashEmptying {
public:
    virtual ~FinderTrashEmptying() = default;
    virtual QCoro::Task<Result<void>> emptyTrash() = 0;
};

// The freedesktop.org emptier: the home trash and the trash of every mounted local volume that belongs to
// this user, emptied on the user-initiated pool without following links or entering another volume.
// Network mounts are not looked at: a server that stopped answering would hold the shared pool, and the
// emptying would never end. Every trash is attempted; the first failure is returned after all were tried.
class SystemFinderTrashEmptier final : public FinderTrashEmptying {
public:
    // The mount table whose local volumes' trashes are emptied; default MountTable::current(), read off
    // the main thread together with the removal.
    std::function<Result<MountTable>()> mountTable;

    QCoro::Task<Result<void>> emptyTrash() override;
    // The synchronous body, for the pool.
    static Result<void> emptyTrashes(const QStringList& mountPoints);
    // The mount points of `table` whose trashes are emptied: neither a network mount nor one mounted
    // inside a network mount (reaching it would ask that server); an unreadable table gives none.
    static QStringList localMountPoints(const Result<MountTable>& table);
};

} // namespace sorvandel
