/*
 * Runs the undo and redo history of file operations against real files in temporary folders,
 * together with the file-system primitives below it. A typical test lays out the disk as a
 * finished operation would have left it, records that operation, and steps through it with
 * perform(), which waits for the asynchronous step to end. It then checks the files as well as the
 * two stacks, since a refused step must leave both in a known state. Failures are provoked through
 * process-wide hooks for stat calls, copying, trashing and removing. Each hook must be put back
 * before another test runs, so small guard objects hold them.
 */
#include "operations/FileOperationHistory.h"
#include "operations/FileOperationHistoryFileSystem.h"
#include "operations/FileOperationService.h"
#include "operations/ManagedFileOperationExecutor.h"

#include "FailingRemoval.h"
#include "TmpfsMount.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

using Kind = FileOperationHistoryError::Kind;
using Op = FileOperationHistory::Operation;
using Direction = FileOperationHistory::Direction;

// Whether `path` lies in `folder` under a hidden work name, beside the item or in the removal folder
// its removal moves it into.
bool isUnderWorkName(const QByteArray& path, const QByteArray& folder) {
    // The slash is added to the folder before comparing, so that /vol does not claim /vol2/x. The
    // folder itself is not under a work name either.
    if (!path.startsWith(folder + '/'))
        return false;
    QByteArray rest = path.mid(folder.size() + 1);
    // With folder /v, the path /v/.sorvandel-removal-1/.sorvandel-partial-2-split is first cut to
    // what follows /v/, then to .sorvandel-partial-2-split, which matches. The removal folder by
    // itself has no further slash: indexOf() gives -1, mid(0) keeps the whole name, and the answer
    // is false.
    if (rest.startsWith(".sorvandel-removal-"))
        rest = rest.mid(rest.indexOf('/') + 1);
    return rest.startsWith(".sorvandel-partial-");
}

// The read can fail, or succeed and find nothing; both are reported as a test failure. The
// function returns a value, so it can only use EXPECT, and the test goes on with a default
// identity.
FileIdentity identity(const QString& path) {
    const auto read = FileOperationHistoryFileSystem::itemIdentity(path, u"test"_s);
    EXPECT_TRUE(read && *read) << path.toStdString();
    return read && *read ? **read : FileIdentity{};
}

// A failure need not carry a history error. Without one there is no kind to compare, and the
// result is empty.
std::optional<Kind> kindOf(const FileOperationHistoryFailure& failure) {
    if (const FileOperationHistoryError* error = failure.error())
        return error->kind;
    return std::nullopt;
}

// Gives the kind of a refusal in a form that compares directly with a Kind. Success and a failure
// without a kind both come out empty, so a test that needs to know that a step succeeded must ask
// has_value() instead.
template <class T>
std::optional<Kind> refusal(const HistoryResult<T>& result) {
    return result ? std::nullopt : kindOf(result.error());
}

// Records in `history` the copy of one and two (folders of `home`) to copy-one and copy-two.
void recordCopyOfOneAndTwo(FileOperationHistory& history, const test::TempHome& home) {
    // A failing ASSERT leaves only this helper, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with an empty history.
    ASSERT_TRUE(history
                    .record(Op::copy({{home.path(u"one"_s), home.path(u"copy-one"_s)},
                                      {home.path(u"two"_s), home.path(u"copy-two"_s)}},
                                     u"コピー"_s))
                    .has_value());
}

// The history is a coroutine that continues on the calling thread, so waitFor() runs an event loop
// here until the step has ended. Tests that need to act while a step is running call
// performAsynchronously() themselves.
HistoryResult<FileOperationHistoryResult> perform(FileOperationHistory& history, Direction direction) {
    return QCoro::waitFor(history.performAsynchronously(direction));
}

// Holds every thread of a pool from its construction until release() or its destruction, so that work
// started meanwhile waits in the pool's queue.
class PoolHold {
public:
    // Queues as many blocking jobs as the pool has threads. The constructor does not wait for them
    // to start: jobs queued behind other work get their thread later, which is why allHeld() has
    // to be polled before relying on the hold.
    explicit PoolHold(QThreadPool* pool)
        : m_threads(pool->maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i) {
            // Each job owns a share of the state instead of pointing to the PoolHold. A job may
            // still be returning from acquire() when the PoolHold is already destroyed, and the
            // semaphore must outlive that.
            pool->start([state = m_state] {
                // Counted before blocking, so the count says how many threads are occupied. With
                // four threads, allHeld() turns true when the fourth job has started, and no
                // thread is left for other work.
                ++state->holding;
                state->gate.acquire();
            });
        }
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    bool allHeld() const { return m_state->holding == m_threads; }
    void release() {
        // The exchange lets only the first call hand out permits, so the destructor does nothing
        // after an explicit release(). One permit is given per job, and a job that starts only
        // after the release finds its permit waiting and ends at once.
        if (!std::exchange(m_released, true))
            m_state->gate.release(m_threads);
    }

private:
    struct State {
        QSemaphore gate;
        std::atomic<int> holding = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    int m_threads;
    bool m_released = false;
};

// Changes the disk without telling the history. QFile::rename() fails when the target exists
// instead of replacing it, so a wrong layout shows up here and not as a puzzling result later.
void rename(const test::TempTree& tree, const QString& from, const QString& to) {
    ASSERT_TRUE(QFile::rename(tree.path(from), tree.path(to)));
}

} // namespace

TEST(FileOperationHistoryPrimitives, IdentitiesTellSameItemsFromReplacedOnes) {
    test::TempTree tree({u"file"_s, u"dir/.hidden"_s, u"empty-but-hidden/.x"_s});
    // A path that runs through a regular file is answered as "nothing there", which is a
    // successful read with an empty identity, and not as an error.
    EXPECT_EQ(FileOperationHistoryFileSystem::itemIdentity(tree.path(u"file/below"_s), u"a"_s).value(),
              std::nullopt);

    const FileIdentity before = identity(tree.path(u"file"_s));
    const auto snapshot = FileOperationHistoryFileSystem::treeSnapshot(tree.path(u"dir"_s), u"a"_s);
    ASSERT_TRUE(snapshot.has_value());
    // The first node is the folder itself with an empty relative path. The others start with a
    // slash, so that appending one to the folder's path gives the full path. Hidden entries count,
    // and a plain file is a tree of one node.
    ASSERT_EQ(snapshot->nodes.size(), 2);
    EXPECT_EQ(snapshot->nodes[0].relativePath, QString());
    EXPECT_EQ(snapshot->nodes[1].relativePath, u"/.hidden"_s);
    EXPECT_EQ(FileOperationHistoryFileSystem::treeSnapshot(tree.path(u"file"_s), u"a"_s)->nodes.size(), 1);

    // Edited in place: still the same item, but no longer the same tree.
    tree.write(u"file"_s, "changed");
    tree.write(u"dir/.hidden"_s, "changed");
    EXPECT_TRUE(FileOperationHistoryFileSystem::validateExpectedItem(tree.path(u"file"_s), before, u"a"_s)
                    .has_value());
    // Snapshots and locations are parallel lists: the first snapshot is compared with the first
    // location. Only the hidden file inside dir was rewritten, so this refusal shows that the
    // entries below the top are compared too.
    const auto changed =
        FileOperationHistoryFileSystem::validateSnapshots({*snapshot}, {tree.path(u"dir"_s)}, u"a"_s);
    EXPECT_EQ(refusal(changed), Kind::itemChanged);

    // Deleted and recreated under the same name: another item. The old one stays alive under a second
    // name, so its inode number cannot be handed to the new one.
    ASSERT_EQ(::link(PathCodec::encode(tree.path(u"file"_s)).constData(),
                     PathCodec::encode(tree.path(u"keep-inode-busy"_s)).constData()),
              0);
    ASSERT_TRUE(QFile::remove(tree.path(u"file"_s)));
    tree.write(u"file"_s, "new");
    const auto replaced =
        FileOperationHistoryFileSystem::validateExpectedItem(tree.path(u"file"_s), before, u"a"_s);
    ASSERT_EQ(refusal(replaced), Kind::itemChanged);
    EXPECT_EQ(replaced.error().errorDescription(),
              u"操作対象が別の項目に置き換わっています: "_s + tree.path(u"file"_s));
    // A folder that looks empty in a plain listing is still refused, because the hidden entry in
    // it counts as content.
    const auto notEmpty =
        FileOperationHistoryFileSystem::removeEmptyDirectory(tree.path(u"empty-but-hidden"_s));
    ASSERT_EQ(refusal(notEmpty), Kind::folderNotEmpty);
    EXPECT_EQ(notEmpty.error().errorDescription(),
              u"フォルダが空ではないため削除できません: "_s + tree.path(u"empty-but-hidden"_s));
}

TEST(FileOperationHistoryPrimitives, GroupRenameSwapsNamesOrChangesNothing) {
    test::TempTree tree;
    tree.write(u"a"_s, "A");
    tree.write(u"b"_s, "B");
    // Neither rename can go first without hitting the other's name, so the group has to pass
    // through temporary names. The identities below stand in the order of these pairs and describe
    // the items at the source paths.
    const QList<FileOperationTransfer> swap{{tree.path(u"a"_s), tree.path(u"b"_s)},
                                            {tree.path(u"b"_s), tree.path(u"a"_s)}};
    const QList<FileIdentity> identities{identity(tree.path(u"a"_s)), identity(tree.path(u"b"_s))};
    const auto swapped =
        FileOperationHistoryFileSystem::renameExpectedItemsAtomically(swap, identities, u"x"_s);
    ASSERT_TRUE(swapped.has_value());
    EXPECT_EQ(tree.read(u"a"_s), QByteArray("B"));
    EXPECT_EQ(tree.read(u"b"_s), QByteArray("A"));
    // Hidden entries are listed as well, so a temporary name left over from the swap would show up
    // here.
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{u"a"_s, u"b"_s}));

    // The first pair could be renamed, the second has no source. The first must stay where it is,
    // which shows that the whole group is judged before it takes effect.
    const QList<FileOperationTransfer> vanished{{tree.path(u"a"_s), tree.path(u"c"_s)},
                                                {tree.path(u"gone"_s), tree.path(u"d"_s)}};
    // The successful swap returned the new identities in the order of its pairs: at(0) belongs to
    // the item now called b and at(1) to the one now called a. The pair that starts at a therefore
    // needs at(1).
    const auto refused = FileOperationHistoryFileSystem::renameExpectedItemsAtomically(
        vanished, {swapped->at(1), swapped->at(0)}, u"x"_s);
    ASSERT_EQ(refusal(refused), Kind::itemMissing);
    EXPECT_EQ(refused.error().errorDescription(), u"操作対象が見つかりません: "_s + tree.path(u"gone"_s));
    EXPECT_TRUE(tree.exists(u"a"_s));

    // The first pair names one place twice and would simply be dropped. The second is no local
    // path, and one such pair refuses the whole list.
    const auto dropped = FileOperationHistoryFileSystem::normalizedTransfers(
        {{tree.path(u"a"_s), tree.path(u"./a"_s)}, {u"https://x/y"_s, tree.path(u"a"_s)}});
    EXPECT_EQ(refusal(dropped), Kind::unsupportedURL);
    // On its own, the pair that goes nowhere leaves an empty list and no error. That is what lets
    // a move without effect be accepted and record nothing.
    EXPECT_TRUE(
        FileOperationHistoryFileSystem::normalizedTransfers({{tree.path(u"a"_s), tree.path(u"./a"_s)}})
            ->isEmpty());
}

TEST(FileOperationHistory, RecordingRefusesWhatTheDiskContradicts) {
    test::TempHome tree({u"old"_s, u"new"_s, u"full/x"_s, u"file"_s, u"src"_s, u"dst"_s});
    FileOperationHistory history;
    // An operation is recorded after it was carried out, so the disk has to show its result.
    // rename(old, new) is refused with locationOccupied because old still stands here, and the
    // move from gone to also-gone with itemMissing because nothing stands at its destination.
    const std::pair<Op, Kind> cases[] = {
        {Op::rename(tree.path(u"old"_s), tree.path(u"new"_s)), Kind::locationOccupied},
        {Op::rename(tree.path(u"new"_s), tree.path(u"new"_s)), Kind::sameLocation},
        {Op::createEmptyFolder(tree.path(u"full"_s)), Kind::folderNotEmpty},
        {Op::createEmptyFolder(tree.path(u"file"_s)), Kind::notDirectory},
        {Op::createEmptyFile(tree.path(u"full"_s)), Kind::isDirectory},
        {Op::move({{tree.path(u"src"_s), tree.path(u"dst"_s)}}), Kind::locationOccupied},
        {Op::move({{tree.path(u"gone"_s), tree.path(u"also-gone"_s)}}), Kind::itemMissing},
        {Op::createEmptyFile(u"https://example.com/f"_s), Kind::unsupportedURL},
    };
    for (const auto& [op, kind] : cases)
        EXPECT_EQ(refusal(history.record(op)), kind) << int(kind);
    EXPECT_TRUE(history.undoStack().isEmpty());
    EXPECT_EQ(history.record(Op::createEmptyFile(u"https://example.com/f"_s)).error().errorDescription(),
              u"ローカルファイル以外は履歴に記録できません: https://example.com/f"_s);

    // A move whose every item stayed where it was records nothing and keeps the redo stack.
    ASSERT_TRUE(history.record(Op::createEmptyFile(tree.path(u"file"_s))).has_value());
    // Undoing puts the entry on the redo stack, which gives the recording below something it could
    // wrongly clear.
    ASSERT_TRUE(perform(history, Direction::undo).has_value());
    ASSERT_TRUE(history.record(Op::move({{tree.path(u"src"_s), tree.path(u"./src"_s)}})).has_value());
    EXPECT_EQ(history.redoStack().size(), 1);
    EXPECT_EQ(history.redoActionName(), std::optional<QString>(u"新規ファイル"_s));
}

TEST(FileOperationHistory, EveryKindIsUndoneAndRedone) {
    // This is the disk after all the operations below were carried out. The names before, zero,
    // three and trashed do not exist yet; only the undo brings them into being. The folder moved
    // is built at its old place and then renamed into target, so that it carries its content
    // along.
    test::TempHome tree({u"renamed/"_s, u"created/"_s, u"created.txt"_s, u"moved/inner"_s, u"target/"_s,
                         u"copied/x"_s, u"copy/x"_s, u"one"_s, u"two"_s, u"Trash/files/gone"_s,
                         u"Trash/info/"_s});
    FileOperationHistory history;
    // The recorded path /x is deliberately not the one the history entry holds. The undo must put
    // the item at the entry's path, trashed, and the redo must write a record that names that
    // path.
    tree.write(u"Trash/info/gone.trashinfo"_s, "[Trash Info]\nPath=/x\n");
    ASSERT_TRUE(QDir().rename(tree.path(u"moved"_s), tree.path(u"target/moved"_s)));
    // Recorded in this order and undone from the end, so the trash is the first to go back. The
    // empty list given to Op::trash means that no item was put into recovery storage.
    const QList<Op> ops{
        Op::rename(tree.path(u"before"_s), tree.path(u"renamed"_s)),
        Op::createEmptyFolder(tree.path(u"created"_s)),
        Op::createEmptyFile(tree.path(u"created.txt"_s)),
        Op::move({{tree.path(u"moved"_s), tree.path(u"target/moved"_s)}}),
        Op::copy({{tree.path(u"copied"_s), tree.path(u"copy"_s)}}, u"コピー"_s),
        Op::batchRename(
            {{tree.path(u"zero"_s), tree.path(u"one"_s)}, {tree.path(u"three"_s), tree.path(u"two"_s)}}),
        Op::trash({{tree.path(u"trashed"_s), tree.path(u"Trash/files/gone"_s)}}, {}),
    };
    // The text streamed after the assertion calls record() once more to get its error, but gtest
    // evaluates it only when the assertion has failed, so a successful run records each operation
    // once.
    for (const Op& op : ops)
        ASSERT_TRUE(history.record(op).has_value())
            << history.record(op).error().errorDescription().toStdString();
    EXPECT_EQ(history.undoActionName(), std::optional<QString>(u"ゴミ箱への移動"_s));

    const QStringList afterUndo{u"before"_s, u"moved/inner"_s, u"copied/x"_s,
                                u"zero"_s,   u"three"_s,       u"trashed"_s};
    for (qsizetype i = 0; i < ops.size(); ++i) {
        const auto undone = perform(history, Direction::undo);
        ASSERT_TRUE(undone.has_value()) << i << undone.error().errorDescription().toStdString();
    }
    for (const QString& path : afterUndo)
        EXPECT_TRUE(tree.exists(path)) << path.toStdString();
    // The record in Trash/info must go together with the item. Otherwise the trash would list
    // something it no longer holds.
    for (const QString& path : {u"renamed"_s, u"created"_s, u"created.txt"_s, u"target/moved"_s, u"copy"_s,
                                u"one"_s, u"Trash/files/gone"_s, u"Trash/info/gone.trashinfo"_s})
        EXPECT_FALSE(tree.exists(path)) << path.toStdString();
    // Seven operations were recorded and seven undone, so an eighth undo finds an empty stack and
    // says so with a kind of its own.
    EXPECT_EQ(refusal(perform(history, Direction::undo)), Kind::nothingToUndo);

    for (qsizetype i = 0; i < ops.size(); ++i) {
        const auto redone = perform(history, Direction::redo);
        ASSERT_TRUE(redone.has_value()) << i << redone.error().errorDescription().toStdString();
    }
    // The redo of the copy leaves its source in place, so copied/x and copy/x must both stand.
    for (const QString& path : {u"renamed"_s, u"created"_s, u"created.txt"_s, u"target/moved/inner"_s,
                                u"copy/x"_s, u"copied/x"_s, u"one"_s, u"two"_s, u"Trash/files/gone"_s})
        EXPECT_TRUE(tree.exists(path)) << path.toStdString();
    EXPECT_TRUE(
        tree.read(u"Trash/info/gone.trashinfo"_s).contains("Path=" + tree.path(u"trashed"_s).toUtf8()));
    EXPECT_EQ(refusal(perform(history, Direction::redo)), Kind::nothingToRedo);
    EXPECT_EQ(history.undoStack().size(), ops.size());
}

TEST(FileOperationHistory, UndoAndRedoOfATrashKeepTheTrashRecordsInStep) {
    // The space in the file name makes the encoding of the Path line matter: a record written with
    // the plain path would not match the percent-encoded one expected below.
    test::TempHome home({u"docs/report 1.txt"_s});
    const QString original = home.path(u"docs/report 1.txt"_s);
    // Unlike the test before, the item goes through the real trash, so that the record beside it
    // is a genuine one and the history meets what it meets in use.
    const Result<QString> trashed = Trash::trashItem(original);
    ASSERT_TRUE(trashed.has_value()) << trashed.error().description.toStdString();
    const QString record = Trash::infoPathOf(*trashed);
    ASSERT_TRUE(QFile::exists(record));
    FileOperationHistory history;
    ASSERT_TRUE(history.record(Op::trash({{original, *trashed}}, {})).has_value());

    ASSERT_TRUE(perform(history, Direction::undo).has_value());
    EXPECT_TRUE(QFile::exists(original));
    EXPECT_FALSE(QFile::exists(*trashed));
    EXPECT_FALSE(QFile::exists(record));

    ASSERT_TRUE(perform(history, Direction::redo).has_value());
    EXPECT_TRUE(QFile::exists(*trashed));
    // The redo put the item back under the same trash name, so the new record stands at the same
    // path as the one the undo removed.
    QFile info(record);
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray written = info.readAll();
    EXPECT_TRUE(
        written.startsWith("[Trash Info]\nPath=" + PathCodec::percentEncodePath(PathCodec::encode(original))))
        << written.toStdString();
    EXPECT_TRUE(written.contains("\nDeletionDate="));

    // A stale record under the item's name refuses the redo before the item moves, and is kept.
    ASSERT_TRUE(perform(history, Direction::undo).has_value());
    // TempHome takes paths relative to its root. Cutting root.size() + 1 characters turns
    // /h/.local/share/Trash/info/n into .local/share/Trash/info/n when the root is /h.
    home.write(record.mid(home.root().size() + 1), "stale");
    const auto refused = perform(history, Direction::redo);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(kindOf(refused.error()), Kind::operationFailed);
    EXPECT_TRUE(QFile::exists(original));
    EXPECT_EQ(home.read(record.mid(home.root().size() + 1)), QByteArray("stale"));
    // The refused entry stays on the redo stack, so the step can be tried again once the stale
    // record is out of the way.
    EXPECT_EQ(history.redoActionName(), std::optional<QString>(u"ゴミ箱への移動"_s));
}

TEST(FileOperationHistory, ItemsChangedSinceAreNeverTouched) {
    test::TempHome tree({u"renamed"_s, u"folder/"_s, u"copy/x"_s, u"copied/x"_s});
    FileOperationHistory history;
    ASSERT_TRUE(
        history.record(Op::copy({{tree.path(u"copied"_s), tree.path(u"copy"_s)}}, u"複製"_s)).has_value());
    // The edit is to a file inside the copy, not to the copied folder itself. Undoing would take
    // the user's changes away, so the undo is refused and the entry stays.
    tree.write(u"copy/x"_s, "edited");
    EXPECT_EQ(refusal(perform(history, Direction::undo)), Kind::itemChanged);
    EXPECT_EQ(tree.read(u"copy/x"_s), QByteArray("edited"));
    EXPECT_EQ(history.undoActionName(), std::optional<QString>(u"複製"_s));
    // Empties the stack so that the next part starts with its own entry alone. Without it, the
    // refused entry would still be there and disturb the count at the end.
    history.removeAll();

    ASSERT_TRUE(history.record(Op::createEmptyFolder(tree.path(u"folder"_s))).has_value());
    tree.create({u"folder/new"_s});
    EXPECT_EQ(refusal(perform(history, Direction::undo)), Kind::folderNotEmpty);
    EXPECT_TRUE(tree.exists(u"folder/new"_s));
    history.removeAll();

    ASSERT_TRUE(history.record(Op::rename(tree.path(u"before"_s), tree.path(u"renamed"_s))).has_value());
    rename(tree, u"renamed"_s, u"elsewhere"_s);
    const auto missing = perform(history, Direction::undo);
    EXPECT_EQ(refusal(missing), Kind::itemMissing);
    EXPECT_TRUE(tree.exists(u"elsewhere"_s));
    rename(tree, u"elsewhere"_s, u"renamed"_s);
    // Recorded a second time because the undo that found its item missing dropped the first entry,
    // even though the item is back by now.
    ASSERT_TRUE(history.record(Op::rename(tree.path(u"before"_s), tree.path(u"renamed"_s))).has_value());
    tree.create({u"before"_s});
    EXPECT_EQ(refusal(perform(history, Direction::undo)), Kind::locationOccupied);
    EXPECT_TRUE(tree.exists(u"renamed"_s));
    // The count tells the two refusals apart: the missing item took its entry along (1 to 0), the
    // rename was recorded again (1), and the occupied location kept its entry (still 1). Had the
    // first refusal kept its entry too, there would be two.
    EXPECT_EQ(history.undoStack().size(), 1);
}

// Stands for a volume that went away under `gone` (nothing there answers but "not found") and is mounted
// on another device than the folder above it, while the test lives.
class VolumeAway {
public:
    VolumeAway(const QString& gone, const QString& above)
        : m_previous(FileOperationHistoryFileSystem::identityStatCall()) {
        // The paths are set before the hook is installed, since a stat call may arrive as soon as
        // it is. They are static because the replacement captures nothing, so only one VolumeAway
        // may exist at a time: a second would overwrite the paths of the first.
        goneBytes() = PathCodec::encode(gone);
        aboveBytes() = PathCodec::encode(above);
        FileOperationHistoryFileSystem::identityStatCall() = [](const char* path, struct statx* status) {
            const QByteArray asked(path);
            // Matches the gone folder and everything below it, but with the slash added not a
            // neighbour whose name merely begins the same way.
            if (asked == goneBytes() || asked.startsWith(goneBytes() + '/')) {
                errno = ENOENT;
                return -1;
            }
            const int read =
                ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, status);
            // In the test both folders really lie on one device. Changing the minor number for the
            // upper one makes the two differ, as a mount point differs from the folder that holds
            // it. Other paths get the true answer.
            if (read == 0 && asked == aboveBytes())
                ++status->stx_dev_minor;
            return read;
        };
    }
    // Puts back the call found at construction. Until then, every identity read in the process
    // goes through the replacement.
    ~VolumeAway() { FileOperationHistoryFileSystem::identityStatCall() = m_previous; }
    VolumeAway(const VolumeAway&) = delete;
    VolumeAway& operator=(const VolumeAway&) = delete;

private:
    static QByteArray& goneBytes() {
        static QByteArray bytes;
        return bytes;
    }
    static QByteArray& aboveBytes() {
        static QByteArray bytes;
        return bytes;
    }
    FileOperationHistoryFileSystem::IdentityStatCall m_previous;
};

TEST(FileOperationHistory, AStepWhoseItemsAreGoneForGoodLeavesTheHistoryAndOnlyThat) {
    struct Case {
        const char* name;
        Direction direction;
        // Changes the disk after the trash of vol/a.txt (in vol/Trash/files) was recorded, and undone for
        // a redo; the volume is made to look gone while `away` holds.
        std::function<void(const test::TempHome&)> change;
        bool volumeAway;
        std::optional<Kind> refused;
        // Whether the refused step is dropped from its stack. This is separate from the kind of
        // refusal: an itemMissing drops the entry when the item was deleted, but keeps it when the
        // whole volume is away, because the volume may come back with the item.
        bool entryLeaves;
    };
    const auto emptyTrash = [](const test::TempHome& home) {
        ASSERT_TRUE(QFile::remove(home.path(u"vol/Trash/files/a.txt"_s)));
    };
    const std::vector<Case> cases{
        {"the Trash was emptied", Direction::undo, emptyTrash, false, Kind::itemMissing, true},
        {"the item put back was deleted", Direction::redo,
         [](const test::TempHome& home) { ASSERT_TRUE(QFile::remove(home.path(u"vol/a.txt"_s))); }, false,
         Kind::itemMissing, true},
        {"another item stands in the Trash under its name", Direction::undo,
         [](const test::TempHome& home) {
             // The name is taken again by a different file. Something does stand there, so this is
             // a change and not a loss, and the entry is kept.
             ASSERT_TRUE(QFile::remove(home.path(u"vol/Trash/files/a.txt"_s)));
             home.write(u"vol/Trash/files/a.txt"_s, "other");
         },
         false, Kind::itemChanged, false},
        {"the item's volume went away", Direction::undo, {}, true, Kind::itemMissing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file older belongs to a step recorded first. It lies under the tested step on the
        // undo stack and shows that dropping one entry leaves the rest usable.
        test::TempHome home({u"older"_s, u"vol/Trash/files/a.txt"_s, u"vol/Trash/info/"_s});
        FileOperationHistory history;
        ASSERT_TRUE(history.record(Op::createEmptyFile(home.path(u"older"_s))).has_value());
        ASSERT_TRUE(
            history
                .record(Op::trash({{home.path(u"vol/a.txt"_s), home.path(u"vol/Trash/files/a.txt"_s)}}, {}))
                .has_value());
        // For a redo, the recorded trash has to be undone first. That puts the item back at
        // vol/a.txt, which is where the case then deletes it.
        const bool undone = c.direction == Direction::undo || perform(history, Direction::undo).has_value();
        ASSERT_TRUE(undone);
        if (c.change)
            c.change(home);
        // The volume goes away only after the recording and the preparations, which must see the
        // real disk, and it comes back right after the step, before anything is checked.
        std::optional<VolumeAway> away;
        if (c.volumeAway)
            away.emplace(home.path(u"vol"_s), home.root());
        const auto refused = perform(history, c.direction);
        away.reset();
        EXPECT_EQ(refusal(refused), c.refused);
        const QList<FileOperationHistory::Entry>& stack =
            c.direction == Direction::undo ? history.undoStack() : history.redoStack();
        // Before the step, the undo stack holds two entries (the new file and the trash), or the
        // redo stack holds one. A dropped entry therefore leaves 1 or 0, a kept one 2 or 1.
        EXPECT_EQ(stack.size(), c.entryLeaves ? (c.direction == Direction::undo ? 1 : 0)
                                              : (c.direction == Direction::undo ? 2 : 1));
        if (!c.entryLeaves) {
            EXPECT_EQ(history.undoActionName(), c.direction == Direction::undo
                                                    ? std::optional<QString>(u"ゴミ箱への移動"_s)
                                                    : std::optional<QString>(u"新規ファイル"_s));
            continue;
        }
        // The message says why, and the older step is the one offered now, and it is undone.
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().errorDescription().startsWith(u"操作対象が見つかりません: "_s));
        EXPECT_EQ(history.undoActionName(), std::optional<QString>(u"新規ファイル"_s));
        // The dropped entry did not move over to the other stack: a step that can never be undone
        // must not be offered as a redo either.
        EXPECT_EQ(history.redoActionName(), std::nullopt);
        ASSERT_TRUE(perform(history, Direction::undo).has_value());
        EXPECT_FALSE(home.exists(u"older"_s));
    }
}

TEST(FileOperationHistory, RedoOfARecreatedFolderKeepsLaterRedosValid) {
    test::TempHome tree({u"made/"_s});
    FileOperationHistory history;
    ASSERT_TRUE(history.record(Op::createEmptyFolder(tree.path(u"made"_s))).has_value());
    rename(tree, u"made"_s, u"named"_s);
    ASSERT_TRUE(history.record(Op::rename(tree.path(u"made"_s), tree.path(u"named"_s))).has_value());
    // Two undos bring the history back to its start: first named becomes made again, then made is
    // removed. The folder whose identity the rename was recorded with no longer exists after that.
    ASSERT_TRUE(perform(history, Direction::undo).has_value());
    const auto undone = perform(history, Direction::undo);
    ASSERT_TRUE(undone.has_value());
    EXPECT_FALSE(tree.exists(u"made"_s));
    // The redo creates a new folder with an identity of its own. The rename still waiting on the
    // redo stack has to learn that identity, or it would refuse the folder as replaced by another
    // item.
    const auto redone = perform(history, Direction::redo);
    ASSERT_TRUE(redone.has_value());
    EXPECT_EQ(redone->selectedURLs, QSet<QString>{tree.path(u"made"_s)});
    const auto renamed = perform(history, Direction::redo);
    ASSERT_TRUE(renamed.has_value()) << renamed.error().errorDescription().toStdString();
    EXPECT_TRUE(tree.exists(u"named"_s));
    // A folder that changed its place is reported as a pair of old and new path, in the direction
    // of the step just done, so that whoever shows the old path can follow it.
    EXPECT_EQ(renamed->directoryRelocations,
              (QList<FileOperationTransfer>{{tree.path(u"made"_s), tree.path(u"named"_s)}}));
}

TEST(FileOperationHistory, UndoAndRedoOfABatchRenameNameTheFoldersThatMoved) {
    test::TempHome tree({u"x-folder/inner/"_s, u"x-file.txt"_s});
    FileOperationHistory history;
    ASSERT_TRUE(history
                    .record(Op::batchRename({{tree.path(u"folder"_s), tree.path(u"x-folder"_s)},
                                             {tree.path(u"file.txt"_s), tree.path(u"x-file.txt"_s)}}))
                    .has_value());
    const auto undone = perform(history, Direction::undo);
    ASSERT_TRUE(undone.has_value()) << undone.error().errorDescription().toStdString();
    EXPECT_TRUE(tree.exists(u"folder/inner"_s));
    // The pair runs backwards for an undo and forwards for a redo. The renamed file is left out
    // because only folders are reported, and inner is left out because it moved along with its
    // parent.
    EXPECT_EQ(undone->directoryRelocations,
              (QList<FileOperationTransfer>{{tree.path(u"x-folder"_s), tree.path(u"folder"_s)}}));
    const auto redone = perform(history, Direction::redo);
    ASSERT_TRUE(redone.has_value()) << redone.error().errorDescription().toStdString();
    EXPECT_TRUE(tree.exists(u"x-folder/inner"_s));
    EXPECT_EQ(redone->directoryRelocations,
              (QList<FileOperationTransfer>{{tree.path(u"folder"_s), tree.path(u"x-folder"_s)}}));
}

TEST(FileOperationHistory, OneUndoAtATime) {
    test::TempHome tree({u"f"_s});
    FileOperationHistory history;
    ASSERT_TRUE(history.record(Op::createEmptyFile(tree.path(u"f"_s))).has_value());
    // Every thread of the undo's pool is held, so the undo still runs when the test asks for another: a
    // worker that ends before the undo awaits it would end the undo inside its own call.
    PoolHold hold(ThreadPools::forPath(ThreadPools::userInitiated(), tree.path(u"f"_s)));
    // The pool must be fully held before the undo starts. A thread still free would run the undo's
    // work at once, and it could be over before the second request.
    ASSERT_TRUE(test::waitUntil([&] { return hold.allHeld(); }));
    // The task begins to run at the call, not when it is awaited, so the history counts as busy
    // from here on.
    auto running = history.performAsynchronously(Direction::undo);
    EXPECT_TRUE(history.isRunning());
    // No step is offered while one is running, although the entry has not left the undo stack yet.
    EXPECT_EQ(history.undoActionName(), std::nullopt);
    // The redo stack is empty at this moment, so the answer operationInProgress instead of
    // nothingToRedo shows that the check for a running step comes first.
    const auto second = perform(history, Direction::redo);
    ASSERT_EQ(refusal(second), Kind::operationInProgress);
    EXPECT_EQ(second.error().errorDescription(), u"別の履歴操作を処理中です。"_s);
    EXPECT_EQ(refusal(history.record(Op::createEmptyFile(tree.path(u"f"_s)))), Kind::operationInProgress);
    // Clearing has no effect while a step is running: the entry still arrives on the redo stack
    // when the undo ends, as the check below shows.
    history.removeAll();
    // Must come before the wait. The undo's work is queued behind the held threads, and waiting
    // first would never end.
    hold.release();
    ASSERT_TRUE(QCoro::waitFor(std::move(running)).has_value());
    EXPECT_EQ(history.redoActionName(), std::optional<QString>(u"新規ファイル"_s));
    EXPECT_FALSE(tree.exists(u"f"_s));
}

TEST(FileOperationHistory, AnUndoneMoveAcrossVolumesKeepsTheCopyWhenTheSourceIsNoLongerWhole) {
    test::TempTree tree({u"whole/"_s, u"split/"_s});
    // A tmpfs is a file system of its own, so a rename cannot cross over to it. The undo has to
    // copy the item back and then remove the source, which is the path under test. Mounting needs
    // rights that a test machine may not give, hence the skip.
    test::TmpfsMount volume(u"1m"_s);
    if (!volume.isMounted())
        GTEST_SKIP() << "no permission to mount a tmpfs here";
    // Two folders that were moved onto the volume.
    for (const QString& name : {u"whole"_s, u"split"_s}) {
        ASSERT_TRUE(QDir().mkpath(volume.path() + u"/"_s + name));
        for (const QString& file :
             name == u"whole"_s ? QStringList{u"one"_s} : QStringList{u"one"_s, u"two"_s}) {
            QFile f(volume.path() + u"/"_s + name + u"/"_s + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(file.toUtf8());
        }
        // Frees the original name, as the move did. The history refuses to record a move whose old
        // place is still occupied.
        ASSERT_TRUE(QDir(tree.root()).rmdir(name));
    }
    FileOperationHistory history;
    ASSERT_TRUE(history.record(Op::move({{tree.path(u"whole"_s), volume.path() + u"/whole"_s}})).has_value());

    // The source is removed under a hidden work name beside it.
    {
        // Nothing of the source can be removed: it is still whole, so it gets its name back and its
        // copy goes again.
        test::FailingRemoval refused(
            [&](const QByteArray& path, bool) {
                // Only the removal of the source on the volume is made to fail, not that of the
                // copy in the tree, which the undo has to take away afterwards. The file one is
                // all that whole contains, so nothing of the source is lost.
                return isUnderWorkName(path, volume.path().toUtf8()) && path.endsWith("/one");
            },
            EPERM);
        const auto undone = perform(history, Direction::undo);
        ASSERT_FALSE(undone.has_value());
        EXPECT_FALSE(tree.exists(u"whole"_s));
        EXPECT_TRUE(QFile::exists(volume.path() + u"/whole/one"_s));
        // Listed with hidden entries, to show that the work name is gone and the source has its
        // own name back.
        EXPECT_EQ(QDir(volume.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{u"split"_s, u"whole"_s}));
    }

    ASSERT_TRUE(history.record(Op::move({{tree.path(u"split"_s), volume.path() + u"/split"_s}})).has_value());
    // The files go, the folder itself cannot: the copy is the one complete item and stays, and what is
    // left of the source goes back under its own name, where the user sees it.
    test::FailingRemoval stuck(
        [&](const QByteArray& path, bool folder) {
            // True for the folder split alone: its files are removed before it, and then the
            // folder refuses. The source is no longer whole, so from here on the copy must not be
            // taken away.
            return folder && isUnderWorkName(path, volume.path().toUtf8()) && path.endsWith("-split");
        },
        EPERM);
    const auto undone = perform(history, Direction::undo);
    ASSERT_FALSE(undone.has_value());
    // The disk now matches neither the state before the undo nor the one after it. The failure
    // says that the recorded steps no longer fit, and the history empties its stacks.
    EXPECT_TRUE(undone.error().discardHistory);
    EXPECT_EQ(tree.read(u"split/one"_s), "one");
    EXPECT_EQ(tree.read(u"split/two"_s), "two");
    EXPECT_TRUE(QDir(volume.path() + u"/split"_s).isEmpty());
    EXPECT_EQ(QDir(volume.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{u"split"_s, u"whole"_s}));
    const QString text = undone.error().errorDescription();
    // The message has to name both places, the complete item and the leftover, because the user
    // now finds the same name on both volumes.
    EXPECT_TRUE(text.contains(u"完全な項目は "_s + tree.path(u"split"_s) + u" にあり、"_s + volume.path() +
                              u"/split には削除できなかった一部が残っています。"_s))
        << text.toStdString();
    EXPECT_TRUE(history.undoStack().isEmpty());
}

// Watches the history's copies: whether anything stood at the final name while a copy was written.
class WatchedHistoryCopies {
public:
    // The engine's present state is saved before its calls are wrapped, so the destructor restores
    // the unwrapped ones. The replacements point to this object, which is why it cannot be copied
    // and must live until the copying is over.
    explicit WatchedHistoryCopies(QString finalPath)
        : m_saved(FileOperationHistoryFileSystem::copyEngine()) {
        FileCopyEngine& engine = FileOperationHistoryFileSystem::copyEngine();
        const auto realCopy = engine.calls.copyFileRange;
        // File data can be written by copyFileRange or by write, and both are wrapped so that
        // neither way goes unnoticed. Each wrapper looks at the final name first and then hands
        // over to the call it replaced.
        engine.calls.copyFileRange = [this, realCopy, finalPath](int in, int out, size_t length) {
            finalNameSeenWhileWriting = finalNameSeenWhileWriting || QFile::exists(finalPath);
            return realCopy(in, out, length);
        };
        const auto realWrite = engine.calls.write;
        engine.calls.write = [this, realWrite, finalPath](int fd, const void* data, size_t length) {
            finalNameSeenWhileWriting = finalNameSeenWhileWriting || QFile::exists(finalPath);
            return realWrite(fd, data, length);
        };
    }
    ~WatchedHistoryCopies() { FileOperationHistoryFileSystem::copyEngine() = m_saved; }
    WatchedHistoryCopies(const WatchedHistoryCopies&) = delete;
    WatchedHistoryCopies& operator=(const WatchedHistoryCopies&) = delete;

    // Set from within the copy calls and never reset, so one sighting is enough. Read it only
    // after the step has ended.
    bool finalNameSeenWhileWriting = false;

private:
    FileCopyEngine m_saved;
};

TEST(FileOperationHistory, AnUndoneMoveAcrossVolumesWritesUnderAHiddenNameAndHidesTheSourceBeforeRemovingIt) {
    test::TempTree tree({u"src/"_s});
    test::TmpfsMount volume(u"8m"_s);
    if (!volume.isMounted())
        GTEST_SKIP() << "no permission to mount a tmpfs here";
    ASSERT_TRUE(QDir().mkpath(volume.path() + u"/folder/inner"_s));
    {
        QFile file(volume.path() + u"/folder/inner/large.bin"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3 * 1024 * 1024, 'x'));
    }
    FileOperationHistory history;
    ASSERT_TRUE(
        history.record(Op::move({{tree.path(u"src/folder"_s), volume.path() + u"/folder"_s}})).has_value());

    // Watches the file's place in the tree, where the undo brings it back. While its data is being
    // written, the file must not be visible there, or someone could open half of it.
    WatchedHistoryCopies copies(tree.path(u"src/folder/inner/large.bin"_s));
    // Whenever the removal of the source is under way, its own name is already free.
    bool sourceNameSeenWhileRemoving = false;
    test::FailingRemoval watched(
        [&](const QByteArray&, bool) {
            sourceNameSeenWhileRemoving =
                sourceNameSeenWhileRemoving || QFile::exists(volume.path() + u"/folder"_s);
            // Never refuses a removal. The object serves only as an observer that is asked before
            // each one, so the error number passed with it is not used.
            return false;
        },
        0);
    const auto undone = perform(history, Direction::undo);
    ASSERT_TRUE(undone.has_value()) << undone.error().errorDescription().toStdString();
    EXPECT_FALSE(copies.finalNameSeenWhileWriting);
    EXPECT_FALSE(sourceNameSeenWhileRemoving);
    EXPECT_EQ(QFileInfo(tree.path(u"src/folder/inner/large.bin"_s)).size(), 3 * 1024 * 1024);
    // The source is gone from the volume, and no work name or removal folder is left in its place.
    // The next check asks the same of the folder that received the item.
    EXPECT_TRUE(
        QDir(volume.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QDir(tree.path(u"src"_s))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .filter(u".sorvandel-"_s)
                    .isEmpty());
}

TEST(FileOperationHistory, UndoingACopyOrANewFileTrashesWhatItMade) {
    test::TempHome home({u"original/x"_s, u"copy/x"_s, u"new.txt"_s});
    FileOperationHistory history;
    ASSERT_TRUE(history.record(Op::createEmptyFile(home.path(u"new.txt"_s))).has_value());
    ASSERT_TRUE(history.record(Op::copy({{home.path(u"original"_s), home.path(u"copy"_s)}}, u"コピー"_s))
                    .has_value());
    // The copy was recorded last, so it is undone first and the new file second. Both are items
    // the user may have put work into since, so they go to the trash instead of being deleted.
    ASSERT_TRUE(perform(history, Direction::undo).has_value());
    ASSERT_TRUE(perform(history, Direction::undo).has_value());
    EXPECT_FALSE(home.exists(u"copy"_s));
    EXPECT_FALSE(home.exists(u"new.txt"_s));
    // Both can still be restored from the trash.
    EXPECT_TRUE(home.exists(u".local/share/Trash/files/copy/x"_s));
    EXPECT_TRUE(home.exists(u".local/share/Trash/files/new.txt"_s));
    EXPECT_TRUE(home.exists(u".local/share/Trash/info/copy.trashinfo"_s));
    EXPECT_TRUE(home.exists(u"original/x"_s));
}

// Large recordings are checked off the main thread: the entry is the one record() makes, entries come
// in the order the recordings were asked for whichever check ends first, one that predates a clear is
// dropped, and a refusal is reported as it is by record().
TEST(FileOperationHistory, RecordingsCheckedOffTheMainThreadKeepTheirOrderAndRespectAClear) {
    // The folders many and copies are filled with 2000 files each, so that checking the first
    // recording takes clearly longer than checking the second, which has a single pair.
    test::TempHome home({u"many/"_s, u"copies/"_s, u"one"_s, u"one-copy"_s, u"moved"_s});
    QList<FileOperationTransfer> manyCopies;
    for (int i = 0; i < 2000; ++i) {
        const QString name = QString::number(i);
        home.write(u"many/"_s + name, "x");
        home.write(u"copies/"_s + name, "x");
        manyCopies.append({home.path(u"many/"_s + name), home.path(u"copies/"_s + name)});
    }
    FileOperationHistory history;
    // Both recordings are started before either is awaited, so their checks overlap. The larger
    // one is asked for first and must become the older entry even if its check ends last.
    QCoro::Task<HistoryResult<void>> slow = history.recordAsynchronously(Op::copy(manyCopies, u"コピー"_s));
    QCoro::Task<HistoryResult<void>> quick =
        history.recordAsynchronously(Op::copy({{home.path(u"one"_s), home.path(u"one-copy"_s)}}, u"複製"_s));
    EXPECT_TRUE(QCoro::waitFor(std::move(quick)).has_value());
    EXPECT_TRUE(QCoro::waitFor(std::move(slow)).has_value());
    ASSERT_EQ(history.undoStack().size(), 2);
    // Index 0 is the oldest entry. Its 2000 identities show that it is the large copy, and the
    // action name on top belongs to the small one.
    EXPECT_EQ(history.undoStack().at(0).identities.size(), 2000);
    EXPECT_EQ(history.undoActionName(), std::optional<QString>(u"複製"_s));

    QCoro::Task<HistoryResult<void>> cleared =
        history.recordAsynchronously(Op::copy({{home.path(u"one"_s), home.path(u"one-copy"_s)}}, u"複製"_s));
    // The clear comes after the recording was asked for but before it is finished. The entry is
    // dropped silently: the caller gets a success, since nothing was wrong with the operation.
    history.removeAll();
    EXPECT_TRUE(QCoro::waitFor(std::move(cleared)).has_value());
    EXPECT_TRUE(history.undoStack().isEmpty());

    // The file one still stands at its old place, so it cannot have been moved. The refusal comes
    // through the task with the same kind that record() gives.
    const HistoryResult<void> refused = QCoro::waitFor(
        history.recordAsynchronously(Op::move({{home.path(u"one"_s), home.path(u"moved"_s)}})));
    EXPECT_EQ(refusal(refused), Kind::locationOccupied);
    EXPECT_TRUE(history.undoStack().isEmpty());
}

// Stands for a volume without a usable trash, or for a trash that refuses one item, for the life of
// the object: the history's trash chain then goes on to recoverable deletion, or fails.
class ReplacedTrash {
public:
    // The handler takes the place of the trash in the whole process until the object is destroyed.
    // Whatever it refers to must live at least that long.
    explicit ReplacedTrash(FileOperationService::ItemHandler trash)
        : m_saved(FileOperationHistoryFileSystem::discardService()) {
        FileOperationHistoryFileSystem::discardService() = FileOperationService(std::move(trash));
    }
    ~ReplacedTrash() { FileOperationHistoryFileSystem::discardService() = m_saved; }
    ReplacedTrash(const ReplacedTrash&) = delete;
    ReplacedTrash& operator=(const ReplacedTrash&) = delete;

private:
    FileOperationService m_saved;
};

// When the second copy of a two-item copy cannot be taken away, the undo fails, the first copy comes
// back from wherever it went, and no part of either copy is lost.
TEST(FileOperationHistory, AFailedRemovalWhileUndoingACopyIsAFailureAndLosesNothing) {
    // This error means that there is no trash at all, which sends the undo on to recoverable
    // deletion. The first case returns a permission error instead, which means that a trash exists
    // but refuses the item, and there the undo stops.
    const auto noTrash = [](const QString& path) -> Result<QString> {
        return fail(Trash::missingTrashError(path));
    };
    struct Case {
        const char* name;
        FileOperationService::ItemHandler trash;
        std::optional<std::pair<QString, bool>> failingRemoval; // entry (relative to home), folder
        bool storedCopyStays;                                   // the complete copy is kept in storage
        QString reasonPart;
    };
    // The copies are undone from the last pair to the first: copy-b goes away without trouble,
    // then copy-a fails, and copy-b has to come back. The cases differ in how far copy-a got
    // before it failed.
    const QList<Case> cases{
        {"trash refuses the item",
         [](const QString& path) -> Result<QString> {
             // Refuses one item by name and sends the other to the real trash, so that there is
             // something in the trash for the undo to fetch back.
             if (PathCodec::fileName(path) == u"copy-a"_s)
                 return fail(AppError::fromErrno(EPERM, FileAccess::Writing, path));
             return FileOperationService::defaultTrashItem(path);
         },
         std::nullopt, false, u"copy-a"_s},
        {"no trash, nothing of the copy can be removed", noTrash, std::pair(u"copy-a/x"_s, false), false,
         u"copy-a"_s},
        {"no trash, the copy's folder stays", noTrash, std::pair(u"copy-a"_s, true), true,
         u"完全なコピーは "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home({u"one/x"_s, u"two/y"_s, u"copy-a/x"_s, u"copy-b/y"_s});
        // Written before the recording, so the history accepts it as the copy's state. The text
        // differs from the empty original one/x, which lets the checks below tell the saved copy
        // from one made anew.
        home.write(u"copy-a/x"_s, "edited since");
        FileOperationHistory history;
        ASSERT_TRUE(history
                        .record(Op::copy({{home.path(u"one"_s), home.path(u"copy-a"_s)},
                                          {home.path(u"two"_s), home.path(u"copy-b"_s)}},
                                         u"コピー"_s))
                        .has_value());
        ReplacedTrash trash(c.trash);
        std::optional<test::FailingRemoval> refused;
        if (c.failingRemoval) {
            // The entry under its own name, or under the hidden work name it is removed by.
            const QByteArray entry = c.failingRemoval->first.toUtf8();
            // The root ends in a slash here so that the entry can be appended, and chopped(1)
            // takes it off again for isUnderWorkName(), which adds its own. For the entry
            // copy-a/x, both /h/copy-a/x and /h/.sorvandel-partial-1-copy-a/x match.
            const QByteArray root = home.root().toUtf8() + '/';
            const bool ofFolder = c.failingRemoval->second;
            refused.emplace(
                [entry, root, ofFolder](const QByteArray& path, bool folder) {
                    return folder == ofFolder &&
                           (path == root + entry ||
                            (isUnderWorkName(path, root.chopped(1)) && path.endsWith('-' + entry)));
                },
                EPERM);
        }
        const auto undone = perform(history, Direction::undo);
        refused.reset();

        ASSERT_FALSE(undone.has_value());
        EXPECT_TRUE(undone.error().discardHistory);
        const QString text = undone.error().errorDescription();
        EXPECT_TRUE(text.startsWith(u"コピーを元に戻すに失敗しました: "_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.reasonPart)) << text.toStdString();
        EXPECT_TRUE(history.undoStack().isEmpty());
        // The originals and the copy that went first are whole, where they were.
        EXPECT_EQ(home.read(u"one/x"_s), "");
        EXPECT_EQ(home.read(u"two/y"_s), "");
        EXPECT_EQ(home.read(u"copy-b/y"_s), "");
        // Both folders are empty, so copy-b was taken back out of the trash together with its
        // record.
        EXPECT_TRUE(QDir(home.path(u".local/share/Trash/files"_s)).isEmpty());
        EXPECT_TRUE(QDir(home.path(u".local/share/Trash/info"_s)).isEmpty());
        // The failed copy is whole where it was, or whole in the storage the error names.
        const QString storage = home.path(u".local/share/sorvandel/Undo Recovery"_s);
        // Each stored item lies in a folder of its own inside the storage, whose name the test
        // cannot know, so it is found by listing.
        const QStringList stored = QDir(storage).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (c.storedCopyStays) {
            ASSERT_EQ(stored.size(), 1);
            const QString kept = storage + u"/"_s + stored.first() + u"/copy-a"_s;
            EXPECT_TRUE(text.contains(kept)) << text.toStdString();
            QFile copy(kept + u"/x"_s);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), "edited since");
            // What could not be removed is hidden, never a half item under the copy's name.
            EXPECT_FALSE(home.exists(u"copy-a"_s));
        } else {
            EXPECT_TRUE(stored.isEmpty()) << stored.join(u", "_s).toStdString();
            EXPECT_EQ(home.read(u"copy-a/x"_s), "edited since");
        }
    }
}

// An undo of a copy takes the copy as it was checked. What someone put into it after the check goes to the
// Trash along with it, and a note says so and where; a copy that held nothing else gets no note.
TEST(FileOperationHistory, AnUndoOfACopyTellsWhatWentToTheTrashWithTheCopy) {
    for (const bool movedIn : {false, true}) {
        SCOPED_TRACE(movedIn ? "an item moved into the copy" : "nothing moved in");
        test::TempHome home(
            {u"one/x"_s, u"one/sub/y"_s, u"copy-one/x"_s, u"copy-one/sub/y"_s, u"theirs/z"_s});
        FileOperationHistory history;
        ASSERT_TRUE(history.record(Op::copy({{home.path(u"one"_s), home.path(u"copy-one"_s)}}, u"コピー"_s))
                        .has_value());
        // Between the undo's check and its move to the Trash, an item reaches the copy.
        ReplacedTrash trash([&](const QString& path) -> Result<QString> {
            // The handler is called after the history has compared the copy with its record, so
            // the item moved in here escapes that check. It is then up to the undo to notice it
            // and tell the user.
            if (movedIn) {
                EXPECT_EQ(::rename(PathCodec::encode(home.path(u"theirs"_s)).constData(),
                                   PathCodec::encode(home.path(u"copy-one/sub/theirs"_s)).constData()),
                          0);
            }
            return FileOperationService::defaultTrashItem(path);
        });
        const auto undone = perform(history, Direction::undo);

        ASSERT_TRUE(undone.has_value()) << undone.error().errorDescription().toStdString();
        const QString trashed = home.path(u".local/share/Trash/files/copy-one"_s);
        EXPECT_FALSE(home.exists(u"copy-one"_s));
        EXPECT_EQ(QFileInfo::exists(trashed + u"/sub/theirs/z"_s), movedIn);
        // The note names the place in the trash where the foreign item now lies. The folder sub
        // around it belongs to the copy and is not mentioned by itself.
        EXPECT_EQ(
            undone->notes,
            movedIn ? QStringList{u"“copy-one”のコピーを取り消したとき、後から中に入れられた項目もいっしょに"
                                  u"ゴミ箱へ移しました: "_s +
                                  trashed + u"/sub/theirs"_s}
                    : QStringList());
    }
}

TEST(FileOperationHistory, AnUndoNeverMovesAFolderIntoItself) {
    // What a move that replaced the folder holding its source would have left: foo/foo is now foo.
    test::TempHome home({u"parent/foo/a.txt"_s});
    FileOperationHistory history;
    // The recording is accepted because the destination parent/foo exists and parent/foo/foo does
    // not. Undoing it would mean moving parent/foo to a place inside itself, which is noticed only
    // at the undo.
    ASSERT_TRUE(
        history.record(Op::move({{home.path(u"parent/foo/foo"_s), home.path(u"parent/foo"_s)}})).has_value());
    const auto undone = perform(history, Direction::undo);
    ASSERT_EQ(refusal(undone), Kind::insideItself);
    EXPECT_EQ(undone.error().errorDescription(),
              u"項目をそれ自身の中へ移動することはできません: "_s + home.path(u"parent/foo/foo"_s));
    EXPECT_TRUE(home.exists(u"parent/foo/a.txt"_s));
    EXPECT_FALSE(home.exists(u"parent/foo/foo"_s));
}

TEST(FileOperationHistoryPrimitives, AFailedGroupRenameRollsEveryItemBack) {
    test::TempTree tree({u"a"_s, u"b"_s});
    // The second pair points into a folder that does not exist. Both sources pass the identity
    // check, so the failure comes during the renaming itself, when the other item may already have
    // moved.
    const QList<FileOperationTransfer> transfers{{tree.path(u"a"_s), tree.path(u"c"_s)},
                                                 {tree.path(u"b"_s), tree.path(u"missing/d"_s)}};
    const auto failed = FileOperationHistoryFileSystem::renameExpectedItemsAtomically(
        transfers, {identity(tree.path(u"a"_s)), identity(tree.path(u"b"_s))}, u"一括名前変更を元に戻す"_s);
    ASSERT_EQ(refusal(failed), Kind::operationFailed);
    // Everything was put back, so the disk still fits the recorded steps and the history can be
    // kept.
    EXPECT_FALSE(failed.error().discardHistory);
    EXPECT_TRUE(failed.error().errorDescription().startsWith(u"一括名前変更を元に戻すに失敗しました: b（"_s))
        << failed.error().errorDescription().toStdString();
    // Both names are back and no temporary name is left.
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{u"a"_s, u"b"_s}));
}

TEST(FileOperationHistory, AFailedRedoOfACopyTakesAwayTheCopiesItMade) {
    test::TempHome home({u"one/x"_s, u"two/y"_s, u"copy-one/x"_s, u"copy-two/y"_s});
    // The second source holds a FIFO, which no copy can make.
    ASSERT_EQ(::mkfifo(PathCodec::encode(home.path(u"two/pipe"_s)).constData(), 0600), 0);
    FileOperationHistory history;
    ASSERT_NO_FATAL_FAILURE(recordCopyOfOneAndTwo(history, home));
    ASSERT_TRUE(perform(history, Direction::undo).has_value());
    // The redo copies one without trouble and then fails at two because of the FIFO. The first
    // copy was made by this redo alone and has to go again.
    const auto redone = perform(history, Direction::redo);
    ASSERT_FALSE(redone.has_value());
    EXPECT_TRUE(redone.error().errorDescription().startsWith(u"コピーをやり直すに失敗しました: "_s))
        << redone.error().errorDescription().toStdString();
    EXPECT_FALSE(home.exists(u"copy-one"_s));
    EXPECT_FALSE(home.exists(u"copy-two"_s));
    EXPECT_TRUE(home.exists(u"one/x"_s));
    EXPECT_TRUE(home.exists(u"two/y"_s));
    // The entry stays available, so the redo can succeed later, once the FIFO is out of the
    // source.
    EXPECT_EQ(history.redoActionName(), std::optional<QString>(u"コピー"_s));
}

// A redo of a copy fails at its second item, and the first copy cannot be taken back (a file inside it
// cannot be removed): the error says so, and names where that copy was left.
TEST(FileOperationHistory, AFailedRedoOfACopySaysWhereACopyItCouldNotTakeBackWasLeft) {
    test::TempHome home({u"one/x"_s, u"two/y"_s, u"copy-one/x"_s, u"copy-two/y"_s});
    ASSERT_EQ(::mkfifo(PathCodec::encode(home.path(u"two/pipe"_s)).constData(), 0600), 0);
    FileOperationHistory history;
    ASSERT_NO_FATAL_FAILURE(recordCopyOfOneAndTwo(history, home));
    ASSERT_TRUE(perform(history, Direction::undo).has_value());
    // Declared outside the block so that the result outlives the removal hook, which must be gone
    // before the checks and the clean-up.
    std::optional<HistoryResult<FileOperationHistoryResult>> redone;
    {
        // Matches plain files named x and lets folders pass. Taking back copy-one meets its file x
        // and fails there, so the copy stays complete.
        const test::FailingRemoval stuck(
            [](const QByteArray& path, bool folder) { return !folder && path.endsWith("/x"); }, EPERM);
        redone.emplace(perform(history, Direction::redo));
    }
    ASSERT_FALSE(redone->has_value());
    const QString text = redone->error().errorDescription();
    // The message gives the full path of what was left, followed by the reason in brackets.
    EXPECT_TRUE(text.contains(u"作成したコピーを取り消せず、次の場所に残っています: "_s +
                              home.path(u"copy-one"_s) + u"（"_s))
        << text.toStdString();
    EXPECT_TRUE(home.exists(u"copy-one/x"_s));
    EXPECT_FALSE(home.exists(u"copy-two"_s));
}

// A redo of a copy fails at its second item once the first copy stands under its name, open to others;
// meanwhile someone moved the user's folder mine into that first copy. Taking the first copy back removes
// only what the copy made: mine comes out beside it under its own name, whole, and the error says where.
TEST(FileOperationHistory, AFailedRedoOfACopyTakesBackOnlyWhatItsCopiesMade) {
    test::TempHome home({u"copy-one/x"_s, u"copy-two/y"_s});
    // The sources hold real data because the failure below is tied to the calls that write data.
    // An empty file would give those calls nothing to do.
    home.write(u"one/x"_s, "x");
    home.write(u"two/y"_s, "y");
    home.write(u"mine/keep.txt"_s, "the user's");
    FileOperationHistory history;
    ASSERT_NO_FATAL_FAILURE(recordCopyOfOneAndTwo(history, home));
    ASSERT_TRUE(perform(history, Direction::undo).has_value());

    const FileCopyEngine saved = FileOperationHistoryFileSystem::copyEngine();
    FileCopyEngine& engine = FileOperationHistoryFileSystem::copyEngine();
    // The first data written once the first copy stands: mine is moved into it, and the write fails.
    auto fails = [&home]() -> bool {
        // A copy gets its final name only when it is complete. As long as copy-one is missing, the
        // first copy is still being written and must go through, so the failure hits the second
        // one.
        if (!QFileInfo::exists(home.path(u"copy-one"_s)))
            return false;
        // Moves the folder only once. If the engine tries another way of writing after the first
        // failure, this runs again and only repeats the error.
        if (QFileInfo::exists(home.path(u"mine"_s))) {
            EXPECT_TRUE(QFile::rename(home.path(u"mine"_s), home.path(u"copy-one/mine"_s)));
        }
        errno = ENOSPC;
        return true;
    };
    // Both ways of writing data are replaced, as otherwise the engine could finish the second copy
    // by the one left untouched.
    const auto realCopy = engine.calls.copyFileRange;
    engine.calls.copyFileRange = [fails, realCopy](int in, int out, size_t length) -> ssize_t {
        return fails() ? -1 : realCopy(in, out, length);
    };
    const auto realWrite = engine.calls.write;
    engine.calls.write = [fails, realWrite](int fd, const void* data, size_t length) -> ssize_t {
        return fails() ? -1 : realWrite(fd, data, length);
    };
    const auto redone = perform(history, Direction::redo);
    // Restored directly after the step, before any assertion can leave the test early and pass the
    // failing engine on to the next one.
    FileOperationHistoryFileSystem::copyEngine() = saved;

    ASSERT_FALSE(redone.has_value());
    EXPECT_FALSE(home.exists(u"copy-one"_s));
    EXPECT_FALSE(home.exists(u"copy-two"_s));
    EXPECT_EQ(home.read(u"mine/keep.txt"_s), "the user's");
    EXPECT_TRUE(redone.error().errorDescription().contains(home.path(u"mine"_s)))
        << redone.error().errorDescription().toStdString();
}

TEST(FileOperationHistory, DroppedTrashEntriesTakeTheirRecoveryStorageWithThem) {
    test::TempHome home;
    const Result<QString> storagePath = FileOperationService::recoveryStorageDirectory();
    ASSERT_TRUE(storagePath);
    // Made relative to the home folder, because create() and exists() take relative paths, while
    // the recorded places must be absolute.
    const QString storage = storagePath->mid(home.root().size() + 1);
    home.create({storage + u"/ITEM/kept.txt"_s, storage + u"/OTHER/named.txt"_s, u"outside/ITEM/kept.txt"_s});
    FileOperationHistory history;
    const QString stored = home.path(storage + u"/ITEM/kept.txt"_s);
    // A place outside the storage (a record that names one) is never removed: the storage acts only
    // inside itself.
    const QString outside = home.path(u"outside/ITEM/kept.txt"_s);
    // The second list names the places that belong to the entry's recovery storage. One lies
    // inside the real storage and one outside, and both are reported as in use for as long as the
    // entry exists.
    ASSERT_TRUE(history
                    .record(Op::trash({{home.path(u"kept.txt"_s), stored}, {home.path(u"k.txt"_s), outside}},
                                      {stored, outside}))
                    .has_value());
    EXPECT_EQ(history.recoveryURLsInUse(), (QSet<QString>{stored, outside}));
    // Dropping the entry is what gives up the stored items: nothing could restore them any more.
    // OTHER is named by no entry and therefore stays.
    history.removeAll();
    EXPECT_FALSE(home.exists(storage + u"/ITEM"_s)); // the item and its emptied folder
    EXPECT_TRUE(home.exists(storage + u"/OTHER/named.txt"_s));
    EXPECT_TRUE(home.exists(u"outside/ITEM/kept.txt"_s));
    EXPECT_TRUE(history.recoveryURLsInUse().isEmpty());
}

// Names as long as a file name may be, in ASCII, in Japanese and in bytes that are not UTF-8 (with a
// line feed), are moved, trashed and brought back byte for byte.
TEST(FileOperationHistory, LongestNamesSurviveMoveTrashUndoAndRedo) {
    test::TempHome home({u"docs/"_s, u"other/"_s});
    // File names on Linux may hold 255 bytes. The Japanese character takes three bytes in UTF-8,
    // so 85 of them give 255 as well. The byte 0xFF occurs nowhere in UTF-8, so the third name
    // survives only if PathCodec carries it through unchanged.
    QByteArray raw(255, 'r');
    raw[0] = char(0xFF);
    raw[7] = '\n';
    const QList<QString> names{QString(255, u'a'), QString(85, QChar(u'長')), PathCodec::decode(raw)};
    // Asks the system directly with the encoded bytes, so that the answer does not depend on how
    // another layer converts a name that is not UTF-8.
    const auto exists = [](const QString& path) {
        struct stat st {};
        return ::lstat(PathCodec::encode(path).constData(), &st) == 0;
    };
    for (const QString& name : names) {
        SCOPED_TRACE(PathCodec::encode(name).toHex().toStdString());
        const QString original = home.path(u"docs"_s) + u'/' + name;
        const QString moved = home.path(u"other"_s) + u'/' + name;
        const int fd =
            ::open(PathCodec::encode(original).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        FileOperationHistory history;
        ASSERT_EQ(::rename(PathCodec::encode(original).constData(), PathCodec::encode(moved).constData()), 0);
        ASSERT_TRUE(history.record(Op::move({{original, moved}})).has_value());
        const Result<QString> trashed = Trash::trashItem(moved);
        ASSERT_TRUE(trashed.has_value()) << trashed.error().description.toStdString();
        // Adding .trashinfo to a name of 255 bytes would make 265, more than a name may hold. The
        // record is therefore looked up through infoPathOf() and not put together here.
        EXPECT_TRUE(exists(Trash::infoPathOf(*trashed)));
        ASSERT_TRUE(history.record(Op::trash({{moved, *trashed}}, {})).has_value());
        // The first undo takes the item from the trash to other, the second from there to docs.
        // The redo below goes the same two steps the other way and must end at the very same place
        // in the trash.
        for (int i = 0; i < 2; ++i) {
            const auto undone = perform(history, Direction::undo);
            ASSERT_TRUE(undone.has_value()) << undone.error().errorDescription().toStdString();
        }
        EXPECT_TRUE(exists(original));
        EXPECT_FALSE(exists(*trashed));
        for (int i = 0; i < 2; ++i) {
            const auto redone = perform(history, Direction::redo);
            ASSERT_TRUE(redone.has_value()) << redone.error().errorDescription().toStdString();
        }
        EXPECT_FALSE(exists(original));
        EXPECT_TRUE(exists(*trashed));
        EXPECT_TRUE(exists(Trash::infoPathOf(*trashed)));
    }
}

// A folder moved to another volume leaves its FIFO behind, which is right: the move is recorded all the
// same, its undo brings the moved entries back beside the FIFO, its redo takes them out again, and the
// steps recorded before it stay.
TEST(FileOperationHistory, AMoveThatLeftASpecialFileBehindIsRecordedAndUndone) {
    test::TempTree tree({u"src/dir/inner/"_s});
    test::TmpfsMount volume(u"1m"_s);
    if (!volume.isMounted())
        GTEST_SKIP() << "no permission to mount a tmpfs here";
    tree.write(u"src/dir/notes.txt"_s, "notes");
    tree.write(u"src/dir/inner/b.txt"_s, "b");
    ASSERT_EQ(::mkfifo(PathCodec::encode(tree.path(u"src/dir/pipe"_s)).constData(), 0600), 0);
    FileOperationHistory history;
    // An older step, recorded before the move. If the move were refused or the history cleared on
    // its account, this step would be lost, which the end of the test checks.
    ASSERT_TRUE(QDir().mkdir(tree.path(u"made"_s)));
    ASSERT_TRUE(history.record(Op::createEmptyFolder(tree.path(u"made"_s))).has_value());

    // The move is carried out by the real executor, so the history gets the transfers it would be
    // given in use. The FIFO that stays behind is reported as a note and not as a failure.
    const FileOperationBatchResult moved = ManagedFileOperationExecutor().transfer(
        {tree.path(u"src/dir"_s)}, volume.path(), FileTransferOperation::move, {}, {}, {});
    ASSERT_TRUE(moved.failures.isEmpty()) << moved.failures.first().message.toStdString();
    ASSERT_EQ(moved.notes.size(), 1);
    EXPECT_TRUE(moved.notes.first().contains(u"pipe"_s)) << moved.notes.first().toStdString();
    // The source folder still exists because of the FIFO in it. An ordinary item left at the old
    // place would have the recording refused as locationOccupied, but this remainder must not.
    const auto recorded = history.record(Op::move(moved.successfulTransfers));
    ASSERT_TRUE(recorded.has_value()) << recorded.error().errorDescription().toStdString();
    EXPECT_EQ(history.undoActionName(), std::optional<QString>(u"移動"_s));

    // The undo cannot simply put the folder back, since its name is taken by the one holding the
    // FIFO. The entries have to be merged into it without touching what is there.
    const auto undone = perform(history, Direction::undo);
    ASSERT_TRUE(undone.has_value()) << undone.error().errorDescription().toStdString();
    EXPECT_EQ(tree.read(u"src/dir/notes.txt"_s), "notes");
    EXPECT_EQ(tree.read(u"src/dir/inner/b.txt"_s), "b");
    struct stat pipe {};
    // lstat() looks at the entry itself, and nothing opens it: opening a FIFO without a partner at
    // the other end would block the test.
    ASSERT_EQ(::lstat(PathCodec::encode(tree.path(u"src/dir/pipe"_s)).constData(), &pipe), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
    EXPECT_FALSE(QFileInfo::exists(volume.path() + u"/dir"_s));

    const auto redone = perform(history, Direction::redo);
    ASSERT_TRUE(redone.has_value()) << redone.error().errorDescription().toStdString();
    // The redo takes out only what the undo had brought back. The FIFO is still there afterwards,
    // so the folder around it stays as well.
    EXPECT_FALSE(tree.exists(u"src/dir/notes.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(volume.path() + u"/dir/inner/b.txt"_s));
    ASSERT_EQ(::lstat(PathCodec::encode(tree.path(u"src/dir/pipe"_s)).constData(), &pipe), 0);

    // Undone again, and then the step recorded before the move: the history held it all along.
    ASSERT_TRUE(perform(history, Direction::undo).has_value());
    EXPECT_EQ(history.undoActionName(), std::optional<QString>(u"新規フォルダ"_s));
    ASSERT_TRUE(perform(history, Direction::undo).has_value());
    EXPECT_FALSE(tree.exists(u"made"_s));
}
