#pragma once

#include <QStringList>
#include <functional>

#include <qcoro/qcorotask.h>

#include "platform/AppError.h"

namespace sorvandel {

// Empties the user's Trash. One asynchronous operation; a failure is the error to show. Called on the
// main thread; the result arrives there.
class FinderTrashEmptying {
public:
    virtual ~FinderTrashEmptying() = default;
    virtual QCoro::Task<Result<void>> emptyTrash() = 0;
};

// The freedesktop.org emptier: the home trash and the trash of every mounted volume that belongs to this
// user, emptied on the user-initiated pool without following links or entering another volume. Every
// trash is attempted; the first failure is returned after all were tried.
class SystemFinderTrashEmptier final : public FinderTrashEmptying {
public:
    // The mount points whose volume trashes are emptied; default the mount table's, read off the main
    // thread together with the removal.
    std::function<QStringList()> mountPoints;

    QCoro::Task<Result<void>> emptyTrash() override;
    // The synchronous body, for the pool.
    static Result<void> emptyTrashes(const QStringList& mountPoints);
    static QStringList currentMountPoints();
};

} // namespace sorvandel
