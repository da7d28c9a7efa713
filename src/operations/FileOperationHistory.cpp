/*
 * Keeps the undo and redo stacks and moves entries between them. A recording is standardized,
 * checked against the disk and pushed, which empties the redo stack. An undo or redo passes
 * through prepare, which copies the top entry and sets the pending token, execute, which works on
 * that copy on a pool thread, and finish, which compares the token and changes the stacks. While
 * the token is set nothing is pushed or cleared, so the top entry at finish is still the one that
 * was copied. Both asynchronous methods test a QPointer after waiting, because the object may be
 * gone by then.
 */
#include "operations/FileOperationHistory.h"

#include "operations/FileOperationHistoryApplier.h"
#include "operations/FileOperationHistoryFileSystem.h"
#include "platform/Location.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"

#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QtConcurrentRun>
#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

using Error = FileOperationHistoryError;
using Kind = FileOperationHistoryError::Kind;
using OpKind = FileOperationHistory::Operation::Kind;
using namespace FileOperationHistoryFileSystem;

// The pool for the history's work on `operation`: the pool of the network mount of the first path it
// names on one, looking at both ends of the first transfer (a move between mounts touches both); the
// shared pool when it names none there.
QThreadPool* poolFor(const FileOperationHistory::Operation& operation) {
    QThreadPool* const shared = ThreadPools::userInitiated();
    QStringList paths{operation.from, operation.at};
    if (!operation.transfers.isEmpty())
        paths << operation.transfers.first().sourceURL << operation.transfers.first().destinationURL;
    // The first path with a pool of its own decides. For a move from the local disk to a mount the
    // source gives the shared pool, so the loop goes on to the destination and takes the mount's
    // pool. Later transfers are not looked at.
    for (const QString& path : std::as_const(paths)) {
        const QString local = Location::localPath(path).value_or(QString());
        if (QThreadPool* const pool = ThreadPools::forPath(shared, local); pool != shared)
            return pool;
    }
    return shared;
}

// Turns a file URL or path into the one form the history stores, which lets paths be compared as
// plain strings later. An address without a local path is refused, and the refusal names it as it
// was given.
HistoryResult<QString> normalizedURL(const QString& url) {
    const std::optional<QString> path = Location::localPath(url);
    if (!path)
        return historyRefusal(Kind::unsupportedURL, url);
    return *path;
}

// The identity of an item that must exist, read with the recording's action text.
HistoryResult<FileIdentity> existingIdentity(const QString& url, const QString& action) {
    // The lookup answers in two layers: an error when the disk could not be asked, and an empty
    // optional when nothing is there. Here the empty answer becomes a refusal too, so the caller
    // gets a real identity or an error.
    const auto identity = FileOperationHistoryFileSystem::itemIdentity(url, action);
    if (!identity)
        return std::unexpected(identity.error());
    if (!*identity)
        return historyRefusal(Kind::itemMissing, url);
    return **identity;
}

// Where `entry` expects its items before it is undone (or redone), each with the identity it expects.
QList<std::pair<QString, FileIdentity>> expectedItems(const FileOperationHistory::Entry& entry,
                                                      FileOperationHistory::Direction direction) {
    // After the operation the items stand at their destinations, so an undo expects them there and
    // a redo expects them at the sources.
    const bool undo = direction == FileOperationHistory::Direction::undo;
    const FileOperationHistory::Operation& op = entry.operation;
    QList<std::pair<QString, FileIdentity>> items;
    switch (op.kind) {
    case OpKind::rename:
        if (!entry.identities.isEmpty())
            items.append({undo ? op.to : op.from, entry.identities.first()});
        break;
    case OpKind::createEmptyFolder:
    case OpKind::createEmptyFile:
        // A redo makes its item anew: it expects none.
        if (undo && !entry.identities.isEmpty())
            items.append({op.at, entry.identities.first()});
        break;
    case OpKind::copy:
        for (qsizetype i = 0; i < op.transfers.size(); ++i) {
            // A copy has a tree at both ends, each with its own snapshot: an undo expects the
            // copies, a redo the originals. The first node of a snapshot is the root, and its
            // identity stands for the tree here.
            const QList<FileTreeSnapshot>& trees = undo ? entry.destinationSnapshots : entry.sourceSnapshots;
            if (i < trees.size() && !trees.at(i).nodes.isEmpty())
                items.append({undo ? op.transfers.at(i).destinationURL : op.transfers.at(i).sourceURL,
                              trees.at(i).nodes.first().identity});
        }
        break;
    case OpKind::move:
    case OpKind::trash:
    case OpKind::batchRename:
        // The shorter list ends the loop, so a transfer without a recorded identity is left out
        // instead of being read past the end.
        for (qsizetype i = 0; i < op.transfers.size() && i < entry.identities.size(); ++i)
            items.append({undo ? op.transfers.at(i).destinationURL : op.transfers.at(i).sourceURL,
                          entry.identities.at(i)});
        break;
    }
    return items;
}

// Whether the item `identity` that is missing at `path` is gone for good: the nearest folder above it
// that exists is on the item's own volume. A volume that went away (its folder now on another volume, or
// gone with it), or a folder that cannot be looked at, may still give the item back.
bool isGoneForGood(const QString& path, const FileIdentity& identity) {
    QString folder = PathCodec::parent(path);
    // Climbs until a folder exists. If /m/v/a/f is missing along with /m/v/a, the answer comes
    // from /m/v: on the item's device the item is gone for good, on another device its volume may
    // only be away.
    for (;;) {
        const auto found = FileOperationHistoryFileSystem::itemIdentity(folder, u"履歴の確認"_s);
        if (!found)
            return false;
        if (*found)
            return (*found)->isDirectory && (*found)->device == identity.device;
        const QString up = PathCodec::parent(folder);
        // A path that is its own parent has nothing above it. Without this test the climb would
        // never end when no folder can be found.
        if (up == folder)
            return false;
        folder = up;
    }
}

// Whether `failure`, which stopped undoing (or redoing) `entry`, says that an item the entry needs is
// gone for good.
bool namesAGoneItem(const FileOperationHistoryFailure& failure, const FileOperationHistory::Entry& entry,
                    FileOperationHistory::Direction direction) {
    const FileOperationHistoryError* error = failure.error();
    // A failure that discards the history empties both stacks in finish, so there is no single
    // entry left to judge. Of the others only a missing item can mean that the entry will never
    // work again.
    if (failure.discardHistory || !error || error->kind != Kind::itemMissing)
        return false;
    // The missing path must be one of the entry's own items. A missing destination folder is
    // reported with the same kind, but it can be created again, so it does not condemn the entry.
    for (const auto& [path, identity] : expectedItems(entry, direction)) {
        if (path == error->url)
            return isGoneForGood(path, identity);
    }
    return false;
}

} // namespace

FileOperationHistory::FileOperationHistory(QObject* parent)
    : QObject(parent) {}

// The stacks end with this object, so no later undo could use the storage their entries name.
FileOperationHistory::~FileOperationHistory() {
    cleanupRecoveryStorage(m_undoStack);
    cleanupRecoveryStorage(m_redoStack);
}

// Works on a copy of the operation and rewrites the paths its kind uses. Renames and creations
// return from inside the switch; the kinds with transfers share the code below it. The first path
// that cannot be standardized fails the whole operation.
HistoryResult<FileOperationHistory::Operation> FileOperationHistory::normalized(const Operation& operation) {
    Operation op = operation;
    switch (op.kind) {
    case OpKind::rename: {
        const auto from = normalizedURL(op.from);
        if (!from)
            return std::unexpected(from.error());
        const auto to = normalizedURL(op.to);
        if (!to)
            return std::unexpected(to.error());
        op.from = *from;
        op.to = *to;
        return op;
    }
    case OpKind::createEmptyFolder:
    case OpKind::createEmptyFile: {
        const auto at = normalizedURL(op.at);
        if (!at)
            return std::unexpected(at.error());
        op.at = *at;
        return op;
    }
    default:
        break;
    }
    const auto transfers = normalizedTransfers(op.transfers);
    if (!transfers)
        return std::unexpected(transfers.error());
    op.transfers = *transfers;
    QSet<QString> recovery;
    // The recovery places are standardized into a new set, and recoveryURLsInUse later hands them
    // out in this form.
    for (const QString& url : std::as_const(op.recoveryURLs)) {
        const auto path = normalizedURL(url);
        if (!path)
            return std::unexpected(path.error());
        recovery.insert(*path);
    }
    op.recoveryURLs = recovery;
    return op;
}

// Proves that the disk shows the result of the finished operation and notes the identities a later
// undo will compare. The first check that fails returns its error, and the half-filled entry is
// dropped with it.
HistoryResult<FileOperationHistory::Entry> FileOperationHistory::checkedEntry(const Operation& op) {
    const QString action = u"履歴の記録"_s;
    Entry entry;
    entry.operation = op;
    switch (op.kind) {
    case OpKind::rename: {
        if (op.from == op.to)
            return historyRefusal(Kind::sameLocation, op.from);
        const auto at = existingIdentity(op.to, action);
        if (!at)
            return std::unexpected(at.error());
        const auto before = itemIdentity(op.from, action);
        if (!before)
            return std::unexpected(before.error());
        // The old name may still lead to the renamed item itself: on a file system that ignores
        // letter case, after a.txt became A.txt both names give the same identity. A different
        // item at the old name would stand in the way of an undo, so the rename is not recorded.
        if (*before && !(**before == *at))
            return historyRefusal(Kind::locationOccupied, op.from);
        entry.identities = {*at};
        return entry;
    }
    case OpKind::createEmptyFolder: {
        const auto at = existingIdentity(op.at, action);
        if (!at)
            return std::unexpected(at.error());
        if (!at->isDirectory)
            return historyRefusal(Kind::notDirectory, op.at);
        // Undoing a creation removes the folder, so it is recorded only while there is nothing in
        // it that would be lost.
        const auto empty = isDirectoryEmpty(op.at);
        if (!empty)
            return std::unexpected(empty.error());
        if (!*empty)
            return historyRefusal(Kind::folderNotEmpty, op.at);
        entry.identities = {*at};
        return entry;
    }
    case OpKind::createEmptyFile: {
        const auto at = existingIdentity(op.at, action);
        if (!at)
            return std::unexpected(at.error());
        if (at->isDirectory)
            return historyRefusal(Kind::isDirectory, op.at);
        entry.identities = {*at};
        return entry;
    }
    case OpKind::move:
    case OpKind::trash:
    case OpKind::batchRename:
        for (const FileOperationTransfer& transfer : op.transfers) {
            const auto at = existingIdentity(transfer.destinationURL, action);
            if (!at)
                return std::unexpected(at.error());
            // Only a move requires its sources to be free. In a batch rename a source can rightly
            // be occupied: when a and b swap their names, each old name is the other item's new
            // one.
            if (op.kind == OpKind::move) {
                const auto source = itemIdentity(transfer.sourceURL, action);
                if (!source)
                    return std::unexpected(source.error());
                // A folder moved to another volume leaves its folder in place when something in it could
                // not go (a special file, an entry added meanwhile): the move is recorded all the same.
                if (*source && (*source)->isDirectory && at->isDirectory && (*source)->device != at->device)
                    entry.sourcesLeftInPlace.insert(transfer.sourceURL);
                else if (*source)
                    return historyRefusal(Kind::locationOccupied, transfer.sourceURL);
            }
            entry.identities.append(*at);
        }
        return entry;
    case OpKind::copy:
        for (const FileOperationTransfer& transfer : op.transfers) {
            const auto at = existingIdentity(transfer.destinationURL, u"コピー履歴の記録"_s);
            if (!at)
                return std::unexpected(at.error());
            // Both trees are read in full. The source tree lets a redo prove that it would copy
            // the same content again, and the destination tree lets an undo prove that the copy is
            // unchanged before it is taken away.
            const auto source = treeSnapshot(transfer.sourceURL, u"コピー元の確認"_s);
            if (!source)
                return std::unexpected(source.error());
            const auto destination = treeSnapshot(transfer.destinationURL, u"コピー先の確認"_s);
            if (!destination)
                return std::unexpected(destination.error());
            // The three lists grow together, so index i in each of them belongs to transfer i.
            entry.identities.append(*at);
            entry.sourceSnapshots.append(*source);
            entry.destinationSnapshots.append(*destination);
        }
        return entry;
    }
    return entry;
}

// Uses no member of the history, which allows recordAsynchronously to run it on a pool thread
// while the stacks stay with the main thread.
HistoryResult<std::optional<FileOperationHistory::Entry>>
FileOperationHistory::entryFor(const Operation& operation) {
    const auto op = normalized(operation);
    if (!op)
        return std::unexpected(op.error());
    const bool hasTransfers = op->kind == OpKind::move || op->kind == OpKind::copy ||
                              op->kind == OpKind::trash || op->kind == OpKind::batchRename;
    // An empty optional is a success with nothing to record. An entry without transfers would be
    // an undo step that does nothing.
    if (hasTransfers && op->transfers.isEmpty())
        return std::optional<Entry>();
    auto entry = checkedEntry(*op);
    if (!entry)
        return std::unexpected(entry.error());
    return std::optional<Entry>(std::move(*entry));
}

// A new operation makes the undone ones unreachable, so they go. Their storage is cleaned up
// before the clear, because the entries are what names it.
void FileOperationHistory::push(const Entry& entry) {
    m_undoStack.append(entry);
    cleanupRecoveryStorage(m_redoStack);
    m_redoStack.clear();
    Q_EMIT changed();
}

HistoryResult<void> FileOperationHistory::record(const Operation& operation) {
    // A push during a run would put the new entry on top of the undo stack, and finish would then
    // remove that one instead of the entry that was undone.
    if (m_pendingToken)
        return historyRefusal(Kind::operationInProgress);
    const auto entry = entryFor(operation);
    if (!entry)
        return std::unexpected(entry.error());
    if (*entry)
        push(**entry);
    return {};
}

QCoro::Task<HistoryResult<void>> FileOperationHistory::recordAsynchronously(Operation operation) {
    // A QCoro task starts at the call, so the clear count and the place in the queue are those of
    // the moment the recording was asked for, not of the moment its check ends.
    QPointer<FileOperationHistory> self(this);
    const quint64 clearCount = m_clearCount;
    const QFuture<void> previous = m_lastRecording;
    // Finished on every way out, so that the recordings after this one never wait for nothing.
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    m_lastRecording = turn->future();
    const auto endTurn = qScopeGuard([turn] { turn->finish(); });

    QThreadPool* const pool = poolFor(operation);
    QFuture<HistoryResult<std::optional<Entry>>> checking =
        QtConcurrent::run(pool, &entryFor, std::move(operation));
    const HistoryResult<std::optional<Entry>> entry = co_await checking;
    // The check has already run when the turn is awaited, so checks overlap and only the pushes
    // queue. If the earlier check takes five seconds and this one takes one, this one waits four
    // more and pushes second. The very first recording finds an invalid future and waits for
    // nothing.
    if (previous.isValid() && !previous.isFinished()) {
        QFuture<void> waiting = previous;
        co_await waiting;
    }
    // The pointer is tested first, since the count cannot be read from a destroyed object. A
    // changed count drops the entry without an error.
    if (!self || self->m_clearCount != clearCount)
        co_return {};
    if (!entry)
        co_return std::unexpected(entry.error());
    // An undo or redo may have begun during the waits, so the running state is looked at here,
    // directly before the push.
    if (self->m_pendingToken)
        co_return historyRefusal(Kind::operationInProgress);
    if (*entry)
        self->push(**entry);
    co_return {};
}

QSet<QString> FileOperationHistory::recoveryURLsInUse() const {
    QSet<QString> urls;
    // A running entry stays on its stack until finish, so its places are found here as well.
    for (const QList<Entry>* stack : {&m_undoStack, &m_redoStack}) {
        for (const Entry& entry : *stack)
            urls.unite(entry.operation.recoveryURLs);
    }
    return urls;
}

void FileOperationHistory::removeAll() {
    if (!m_pendingToken)
        clearHistory();
}

void FileOperationHistory::clearHistory(bool keepRecoveryStorage) {
    if (!keepRecoveryStorage) {
        cleanupRecoveryStorage(m_undoStack);
        cleanupRecoveryStorage(m_redoStack);
    }
    m_undoStack.clear();
    m_redoStack.clear();
    // Counted even when both stacks were empty already, so a recording whose check is still
    // running is dropped too.
    ++m_clearCount;
    Q_EMIT changed();
}

std::optional<QString> FileOperationHistory::undoActionName() const {
    if (m_pendingToken || m_undoStack.isEmpty())
        return std::nullopt;
    return m_undoStack.last().actionName();
}

std::optional<QString> FileOperationHistory::redoActionName() const {
    if (m_pendingToken || m_redoStack.isEmpty())
        return std::nullopt;
    return m_redoStack.last().actionName();
}

HistoryResult<FileOperationHistory::PendingOperation> FileOperationHistory::prepare(Direction direction) {
    if (m_pendingToken)
        return historyRefusal(Kind::operationInProgress);
    const QList<Entry>& stack = direction == Direction::undo ? m_undoStack : m_redoStack;
    if (stack.isEmpty())
        return historyRefusal(direction == Direction::undo ? Kind::nothingToUndo : Kind::nothingToRedo);
    // The entry is copied and stays on its stack, so a failed run has nothing to put back. The new
    // token marks this one run.
    PendingOperation pending{QUuid::createUuid(), direction, stack.last()};
    m_pendingToken = pending.token;
    Q_EMIT changed();
    return pending;
}

// Runs on a pool thread, so it is static and owns its argument. The applier gets the separate copy
// `entry` to update, while `pending.entry` keeps the identities as recorded, which the test for a
// gone item needs after a failure.
FileOperationHistory::ExecutionOutcome FileOperationHistory::execute(PendingOperation pending) {
    Entry entry = pending.entry;
    const auto failed = [&](FileOperationHistoryFailure failure) {
        failure.entryIsGone = namesAGoneItem(failure, pending.entry, pending.direction);
        return std::unexpected(std::move(failure));
    };
    if (pending.direction == Direction::redo) {
        auto applied = FileOperationHistoryApplier::applyRedo(entry);
        if (!applied)
            return failed(applied.error());
        return ExecutionSuccess{entry, applied->first, applied->second};
    }
    auto applied = FileOperationHistoryApplier::applyUndo(entry);
    if (!applied)
        return failed(applied.error());
    return ExecutionSuccess{entry, *applied, std::nullopt};
}

HistoryResult<FileOperationHistoryResult> FileOperationHistory::finish(const PendingOperation& pending,
                                                                       const ExecutionOutcome& outcome) {
    // Only the run that holds the current token may change the stacks. A second call with the same
    // token is refused, because the token is reset right below.
    if (m_pendingToken != pending.token)
        return historyRefusal(Kind::operationInProgress);
    m_pendingToken.reset();
    if (!outcome) {
        // After a failure the stored items may be the only complete ones, named in the error: they stay
        // for the user, and the daily purge of old storage takes them later.
        if (outcome.error().discardHistory) {
            // clearHistory signals the change itself, so only the other branch emits.
            clearHistory(true);
        } else {
            // An entry whose items are gone for good would fail the same way at every try and hold
            // every older step behind it. What it kept in recoverable-deletion storage stays for the
            // purge: another of its items may still be there.
            if (outcome.error().entryIsGone)
                (pending.direction == Direction::undo ? m_undoStack : m_redoStack).removeLast();
            // Emitted even if no entry was dropped, because the end of the run alone changes
            // isRunning and both action names.
            Q_EMIT changed();
        }
        return std::unexpected(outcome.error());
    }
    if (pending.direction == Direction::redo) {
        m_redoStack.removeLast();
        // The entry that comes back replaces the stored one: it holds the identities found after
        // the run, which the next undo will expect.
        m_undoStack.append(outcome->entry);
        if (outcome->identityReplacement)
            updateDependentRedoIdentities(outcome->identityReplacement->previous,
                                          outcome->identityReplacement->recreated);
    } else {
        m_undoStack.removeLast();
        m_redoStack.append(outcome->entry);
    }
    Q_EMIT changed();
    return outcome->result;
}

// Keeps later redo steps usable after an item was made anew. Create x, rename it to y, undo both:
// redoing the creation gives x a new inode, while the rename still waiting in the redo stack
// expects the old one and would be refused. Each identity there that equals the old one in all
// fields is replaced.
void FileOperationHistory::updateDependentRedoIdentities(const FileIdentity& previous,
                                                         const FileIdentity& recreated) {
    for (Entry& entry : m_redoStack) {
        for (FileIdentity& identity : entry.identities) {
            if (identity == previous)
                identity = recreated;
        }
    }
}

QCoro::Task<HistoryResult<FileOperationHistoryResult>>
FileOperationHistory::performAsynchronously(Direction direction) {
    // The token is set before the first wait, so of two requests in quick succession the second is
    // refused and cannot start on the same entry.
    auto pending = prepare(direction);
    if (!pending)
        co_return std::unexpected(pending.error());
    QPointer<FileOperationHistory> self(this);
    // A named future: a lambda temporary inside the awaited expression is destroyed twice by this
    // compiler's coroutines.
    QFuture<ExecutionOutcome> execution =
        QtConcurrent::run(poolFor(pending->entry.operation), &execute, *pending);
    const ExecutionOutcome outcome = co_await execution;
    // The work on the disk is done by now, but without the object there are no stacks left to
    // update.
    if (!self)
        co_return historyRefusal(Kind::operationInProgress);
    co_return self->finish(*pending, outcome);
}

} // namespace sorvandel
