#pragma once

#include <QStringList>
#include <chrono>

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
// this user, emptied without following links or entering another volume. Network mounts are not looked
// at: a server that stopped answering would hold the emptying for ever.
// The home trash is emptied on the user-initiated pool; each other volume's trash on that volume's own
// pool (ThreadPools::forNetworkMount), so that a volume that stopped answering (a FUSE server of a local
// type may) holds only its own work. A volume whose trash has not been looked at within `answerWait` is
// left alone (its work, should the volume answer later, empties nothing) and named in the error; the
// volumes that answered are emptied to the end, however long that takes. Every trash is attempted; the
// error returned is the first failure, else, when every trash that answered was emptied, the one of the
// volumes that did not answer (isUnansweredVolumesError), which tells what was left alone.
class SystemFinderTrashEmptier final : public FinderTrashEmptying {
public:
    // How long the volumes' first looks are waited for.
    std::chrono::milliseconds answerWait{1000};

    QCoro::Task<Result<void>> emptyTrash() override;
    // The synchronous body: the home trash and the trashes of the volumes at `mountPoints`. Blocks until
    // the volumes that answered are emptied; call on a pool thread.
    Result<void> emptyTrashes(const QStringList& mountPoints) const;
    // The mount points of `table` whose trashes are emptied: neither a network mount nor one mounted
    // inside a network mount (reaching it would ask that server); an unreadable table gives none.
    static QStringList localMountPoints(const Result<MountTable>& table);
    // The error of an emptying that emptied every trash but those of the volumes at `mountPoints`:
    // "ボリューム「…」が応答しないため、そのゴミ箱は空にしていません。", each named by its folder's name.
    static AppError unansweredVolumesError(const QStringList& mountPoints);
    // Whether `error` is an unansweredVolumesError(): the rest of the Trash was emptied.
    static bool isUnansweredVolumesError(const AppError& error);
};

} // namespace sorvandel
