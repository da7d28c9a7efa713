// Recovery after a kill acts on what the records knew when they were written: a moved source loses only the
// entries its copy walked unchanged, whatever the user saved into it during the move; a replacement's old
// item only what it held as it was set aside; a partial copy only the entries that show they were made by
// its copy, and whatever else stands in it is left where the user sees it; and a folder that was shared
// when a record was written there is recovered as a shared one even after it was made private.
//
// The killed process is a child of the test, forked with the state as it is and ended with _exit at the
// point under test, as a kill leaves things: no destructor runs, every record line written stays.
#include "operations/CopiedEntries.h"
#include "operations/FileReplacementTransaction.h"
#include "operations/MadeItemRemoval.h"
#include "operations/ManagedFileOperationExecutor.h"
#include "operations/MovedSourceRemoval.h"
#include "operations/PrivateState.h"
#include "operations/RecoveryLeftovers.h"
#include "operations/SharedFolder.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "support/FoldersShared.h"
#include "support/ListedNames.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

class RecoveryAfterAKillTest : public TempHomeTest {};

QString workItemsFolder() {
    const Result<PrivateState::StateFolder> folder = PrivateState::openFolder("work-items", true);
    EXPECT_TRUE(folder);
    return folder ? folder->path : QString();
}

// Runs `work` in a child process, which `work` ends with _exit where it is killed, and waits for it. The
// child shares this process's launch identifier, so its record file is renamed to another launch's: it is
// then the file of a process that is gone. Returns the child's process id.
pid_t runKilled(const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    const QString folder = workItemsFolder();
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (!name.startsWith(QString::number(child) + u'-') || !name.endsWith(u".items"_s))
            continue;
        EXPECT_TRUE(QFile::rename(folder + u'/' + name,
                                  folder + u'/' + QString::number(child) + u'-' +
                                      QUuid::createUuid().toString(QUuid::WithoutBraces) + u".items"_s));
    }
    return child;
}

struct stat lstatOfItem(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(PathCodec::encode(path).constData(), &status), 0) << path.toStdString();
    return status;
}

// Where a moved source's removal is killed: before it starts, or right after it unlinked a.jpg.
enum class KilledAt { beforeTheRemoval, afterItsFirstUnlink };

// Runs the removal of the moved `source` in a child that is killed at `killedAt`.
void killRemovalOf(const MovedSourceRemoval::Source& source, KilledAt killedAt) {
    (void)runKilled([&] {
        MovedSourceRemoval removal{FileSystemCalls::renameNoReplace};
        if (killedAt == KilledAt::beforeTheRemoval) {
            removal.removeItem = [](const QString&, const MovedSourceRemoval::Hidden&) -> Result<void> {
                ::_exit(0);
            };
        } else {
            FileSystemCalls::systemCalls().unlinkAt = [](int folder, const char* name, int flags) {
                const int result = ::unlinkat(folder, name, flags);
                if (std::string_view(name) == "a.jpg")
                    ::_exit(0);
                return result;
            };
        }
        bool sourceStandsWhole = false;
        (void)removal.remove(source, {}, &sourceStandsWhole);
    });
}

// Presents a file system that gives no birth time, to the records and to recovery, for as long as it lives.
class NoBirthTimes {
public:
    NoBirthTimes()
        : m_saved(WorkItemRecords::identityStatCall()) {
        WorkItemRecords::identityStatCall() = [real = m_saved](int folder, const char* name, int flags,
                                                               struct statx* status) {
            const int result = real(folder, name, flags, status);
            status->stx_mask &= ~unsigned(STATX_BTIME);
            status->stx_btime = {};
            return result;
        };
    }
    ~NoBirthTimes() { WorkItemRecords::identityStatCall() = m_saved; }
    NoBirthTimes(const NoBirthTimes&) = delete;
    NoBirthTimes& operator=(const NoBirthTimes&) = delete;

private:
    WorkItemRecords::IdentityStatCall m_saved;
};

// Waits, polling with a deadline, until the clock the kernel stamps new items with has passed the birth
// of the item at `path`: every item made from then on is born later than it.
void waitForTheClockToPassTheBirthOf(const QString& path) {
    struct statx status {};
    ASSERT_EQ(
        ::statx(AT_FDCWD, PathCodec::encode(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status), 0);
    ASSERT_NE(status.stx_mask & STATX_BTIME, 0U) << "the test's file system gives no birth time";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > status.stx_btime.tv_sec ||
            (now.tv_sec == status.stx_btime.tv_sec && now.tv_nsec > long(status.stx_btime.tv_nsec)))
            return;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    }
}

// The path of the open folder `folder`, as the kernel knows it.
QByteArray folderPathOf(int folder) {
    char path[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t length = ::readlink(link.constData(), path, sizeof path);
    return length > 0 ? QByteArray(path, length) : QByteArray();
}

// The names in `folder`, hidden ones included, as they stand (no listing, so no recovery).
QStringList namesIn(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// In a child about to be killed: makes a recorded partial copy of Photos in dest, holding what its copy
// made (a.jpg and inner/b.jpg), runs `then` with its path while the copy's intent still stands, and ends
// the child as a kill would.
[[noreturn]] void withARecordedPartialOfPhotos(TempTree& tree,
                                               const std::function<void(const QString&)>& then) {
    const QString partial = tree.path(u"dest/"_s + WorkNames::partialTransferName(u"Photos"_s));
    WorkItemRecords::Making making(partial);
    if (::mkdir(PathCodec::encode(partial).constData(), 0700) != 0)
        ::_exit(1);
    making.made(lstatOfItem(partial));
    const QString relative = u"dest/"_s + PathCodec::fileName(partial);
    tree.write(relative + u"/a.jpg"_s, "a");
    tree.write(relative + u"/inner/b.jpg"_s, "b");
    then(partial);
    ::_exit(0);
}

} // namespace

// A copy of Photos is killed while it writes its partial copy, a.jpg and inner/b.jpg made. The listing that
// follows removes of the partial only what shows it was made by that copy: this user's entries born since
// the partial. An item of the user's that was moved into the partial from elsewhere (a rename keeps its
// older birth) is kept, in the partial now named Photos, and the listing's note says where. Where the file
// system gives no birth time nothing shows what the copy made: nothing of it is removed, and it stands as
// Photos with the note.
TEST_F(RecoveryAfterAKillTest, AKilledCopysPartialLosesOnlyWhatShowsItWasMadeByTheCopy) {
    struct Case {
        const char* name;
        // The user's older items moved in after the kill: from elsewhere/, to their place in the partial.
        QList<std::pair<QString, QString>> movedIn;
        bool birthTimes;                             // the file system gives birth times
        QStringList left;                            // what stands in the folder afterwards, as Photos/...
        QList<std::pair<QString, QByteArray>> files; // files among them, with what they hold
        QStringList inNote;                          // the places the note names, below the folder
    };
    const QList<Case> cases{
        {"only what the copy made", {}, true, {}, {}, {}},
        {"with items of the user's moved in",
         {{u"X"_s, u"/X"_s}, {u"Y"_s, u"/inner/Y"_s}},
         true,
         {u"Photos"_s, u"Photos/X"_s, u"Photos/X/photo.jpg"_s, u"Photos/inner"_s, u"Photos/inner/Y"_s},
         {{u"Photos/X/photo.jpg"_s, "the user's photo"}, {u"Photos/inner/Y"_s, "the user's note"}},
         {u"Photos/X"_s, u"Photos/inner/Y"_s}},
        {"without birth times",
         {},
         false,
         {u"Photos"_s, u"Photos/a.jpg"_s, u"Photos/inner"_s, u"Photos/inner/b.jpg"_s},
         {{u"Photos/a.jpg"_s, "a"}, {u"Photos/inner/b.jpg"_s, "b"}},
         {u"Photos/a.jpg"_s, u"Photos/inner"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FoldersShared rule(false);
        std::optional<NoBirthTimes> noBirthTimes;
        if (!c.birthTimes)
            noBirthTimes.emplace();
        TempTree tree({u"dest/"_s});
        tree.write(u"elsewhere/X/photo.jpg"_s, "the user's photo");
        tree.write(u"elsewhere/Y"_s, "the user's note");
        waitForTheClockToPassTheBirthOf(tree.path(u"elsewhere/Y"_s));

        (void)runKilled([&] { withARecordedPartialOfPhotos(tree, [](const QString&) {}); });
        const QStringList partials = namesIn(tree.path(u"dest"_s));
        ASSERT_EQ(partials.size(), 1);
        const QString partial = u"dest/"_s + partials.first();
        for (const auto& [from, to] : c.movedIn)
            ASSERT_TRUE(QFile::rename(tree.path(u"elsewhere/"_s + from), tree.path(partial + to)));

        EXPECT_EQ(listedNames(tree.path(u"dest"_s)),
                  c.left.isEmpty() ? QStringList() : QStringList{u"Photos"_s});
        QStringList left;
        for (const QString& name : namesIn(tree.path(u"dest"_s))) {
            left.append(name);
            for (const QString& inner : namesIn(tree.path(u"dest/"_s + name))) {
                left.append(name + u'/' + inner);
                for (const QString& below : namesIn(tree.path(u"dest/"_s + name + u'/' + inner)))
                    left.append(name + u'/' + inner + u'/' + below);
            }
        }
        left.sort();
        QStringList expected = c.left;
        expected.sort();
        EXPECT_EQ(left, expected);
        for (const auto& [file, contents] : c.files)
            EXPECT_EQ(tree.read(u"dest/"_s + file), contents) << file.toStdString();
        const std::optional<QString> note = RecoveryLeftovers::take(tree.path(u"dest"_s));
        EXPECT_EQ(note.has_value(), !c.inNote.isEmpty());
        for (const QString& place : c.inNote)
            EXPECT_TRUE(note.value_or(QString()).contains(tree.path(u"dest/"_s + place)))
                << note.value_or(QString()).toStdString();
        // A second listing finds nothing more to do, and nothing is left recorded.
        EXPECT_EQ(listedNames(tree.path(u"dest"_s)),
                  c.left.isEmpty() ? QStringList() : QStringList{u"Photos"_s});
        EXPECT_FALSE(RecoveryLeftovers::take(tree.path(u"dest"_s)));
        EXPECT_EQ(QDir(workItemsFolder()).entryList(QDir::Files), QStringList());
    }
}

// A copy of Photos is cancelled and its partial copy taken back, an item of the user's having been moved into
// it from elsewhere meanwhile; the program is killed inside the removal, once one made file went. The
// listing that follows settles the removal folder: of the partial only what shows it was made by the copy
// goes, and the user's X stands in Photos, which the note names.
TEST_F(RecoveryAfterAKillTest, APartialCopyKilledInItsRemovalKeepsWhatItsCopyDidNotMakeInView) {
    const FoldersShared rule(false);
    TempTree tree({u"dest/"_s});
    tree.write(u"elsewhere/X/photo.jpg"_s, "the user's photo");
    waitForTheClockToPassTheBirthOf(tree.path(u"elsewhere/X/photo.jpg"_s));

    (void)runKilled([&] {
        withARecordedPartialOfPhotos(tree, [&tree](const QString& partial) {
            CopiedEntries made;
            made.add({}, lstatOfItem(partial));
            for (const QString& entry : {u"/a.jpg"_s, u"/inner"_s, u"/inner/b.jpg"_s})
                made.add(PathCodec::encode(entry), lstatOfItem(partial + entry));
            if (::rename(PathCodec::encode(tree.path(u"elsewhere/X"_s)).constData(),
                         PathCodec::encode(partial + u"/X"_s).constData()) != 0)
                ::_exit(1);
            FileSystemCalls::systemCalls().unlinkAt = [](int folder, const char* name, int flags) {
                const int result = ::unlinkat(folder, name, flags);
                if (flags == 0)
                    ::_exit(0);
                return result;
            };
            QStringList releasedTo;
            (void)MadeItemRemoval::remove(partial, made, &releasedTo);
        });
    });
    ASSERT_EQ(namesIn(tree.path(u"dest"_s)).size(), 1);
    ASSERT_TRUE(namesIn(tree.path(u"dest"_s)).first().startsWith(FileSystemCalls::removalFolderPrefix()));

    EXPECT_EQ(listedNames(tree.path(u"dest"_s)), QStringList{u"Photos"_s});
    EXPECT_EQ(namesIn(tree.path(u"dest/Photos"_s)), QStringList{u"X"_s});
    EXPECT_EQ(tree.read(u"dest/Photos/X/photo.jpg"_s), "the user's photo");
    const std::optional<QString> note = RecoveryLeftovers::take(tree.path(u"dest"_s));
    EXPECT_TRUE(note.value_or(QString()).contains(tree.path(u"dest/Photos/X"_s)))
        << note.value_or(QString()).toStdString();
    EXPECT_EQ(listedNames(tree.path(u"dest"_s)), QStringList{u"Photos"_s});
    EXPECT_EQ(QDir(workItemsFolder()).entryList(QDir::Files), QStringList());
}

// The user saves new.txt into a folder while it is moved to another volume, and the program is killed
// between hiding the source and finishing its removal: before the removal starts, or inside the removal
// folder once a copied file went. The listings that follow remove of the source only what its copy
// walked, and new.txt stands in the source's folder under its own name. Nothing is left hidden, and no
// record or list of walked entries stays in the state folder.
TEST_F(RecoveryAfterAKillTest, AMovedSourceKilledInItsRemovalLosesNothingItsCopyDidNotWalk) {
    for (const KilledAt killedAt : {KilledAt::beforeTheRemoval, KilledAt::afterItsFirstUnlink}) {
        SCOPED_TRACE(killedAt == KilledAt::beforeTheRemoval ? "before the removal"
                                                            : "after its first unlink");
        const FoldersShared rule(false);
        TempTree tree;
        tree.write(u"src/Photos/a.jpg"_s, "a photo");
        tree.write(u"src/Photos/inner/b.jpg"_s, "another photo");
        Result<MovedSourceRemoval::Source> source =
            MovedSourceRemoval::takeSource(tree.path(u"src/Photos"_s));
        ASSERT_TRUE(source);
        // What the copy walked.
        source->copied.add({}, lstatOfItem(tree.path(u"src/Photos"_s)));
        for (const QString& entry : {u"/a.jpg"_s, u"/inner"_s, u"/inner/b.jpg"_s})
            source->copied.add(PathCodec::encode(entry), lstatOfItem(tree.path(u"src/Photos"_s + entry)));
        // Saved by the user after the copy walked the folder.
        tree.write(u"src/Photos/new.txt"_s, "saved during the move");

        killRemovalOf(*source, killedAt);

        EXPECT_EQ(listedNames(tree.path(u"src"_s)), QStringList{u"Photos"_s});
        EXPECT_EQ(listedNames(tree.path(u"src"_s)), QStringList{u"Photos"_s});
        EXPECT_EQ(listedNames(tree.path(u"src/Photos"_s)), QStringList{u"new.txt"_s});
        EXPECT_EQ(tree.read(u"src/Photos/new.txt"_s), "saved during the move");
        EXPECT_EQ(QDir(workItemsFolder()).entryList(QDir::Files), QStringList());
    }
}

// The same kill, but before the next listing the user made a new Photos in src: what is left of the moved
// one (new.txt, which its copy never walked) cannot go back under its name. It leaves its hidden work name
// for a free keep-both name beside it, and the listing's note says where; the new Photos is untouched.
TEST_F(RecoveryAfterAKillTest, AMovedSourcesRemnantWhoseNameWasTakenComesIntoViewWithANote) {
    for (const KilledAt killedAt : {KilledAt::beforeTheRemoval, KilledAt::afterItsFirstUnlink}) {
        SCOPED_TRACE(killedAt == KilledAt::beforeTheRemoval ? "before the removal"
                                                            : "after its first unlink");
        const FoldersShared rule(false);
        TempTree tree;
        tree.write(u"src/Photos/a.jpg"_s, "a photo");
        Result<MovedSourceRemoval::Source> source =
            MovedSourceRemoval::takeSource(tree.path(u"src/Photos"_s));
        ASSERT_TRUE(source);
        source->copied.add({}, lstatOfItem(tree.path(u"src/Photos"_s)));
        source->copied.add("/a.jpg", lstatOfItem(tree.path(u"src/Photos/a.jpg"_s)));
        tree.write(u"src/Photos/new.txt"_s, "saved during the move");

        killRemovalOf(*source, killedAt);
        tree.write(u"src/Photos/mine.txt"_s, "made after the kill");

        const QString kept = u"Photos"_s + u"のコピー"_s;
        EXPECT_EQ(listedNames(tree.path(u"src"_s)), (QStringList{u"Photos"_s, kept}));
        EXPECT_EQ(namesIn(tree.path(u"src/"_s + kept)), QStringList{u"new.txt"_s});
        EXPECT_EQ(tree.read(u"src/"_s + kept + u"/new.txt"_s), "saved during the move");
        EXPECT_EQ(namesIn(tree.path(u"src/Photos"_s)), QStringList{u"mine.txt"_s});
        EXPECT_EQ(RecoveryLeftovers::take(tree.path(u"src"_s)),
                  MadeItemRemoval::strandedNote(u"Photos"_s, tree.path(u"src/"_s + kept)));
        // Settled once: the next listing has nothing more to say, and nothing is left recorded.
        EXPECT_EQ(listedNames(tree.path(u"src"_s)), (QStringList{u"Photos"_s, kept}));
        EXPECT_FALSE(RecoveryLeftovers::take(tree.path(u"src"_s)));
        EXPECT_EQ(QDir(workItemsFolder()).entryList(QDir::Files), QStringList());
    }
}

// A move into a shared folder is killed once its partial copy was made. Another program of the user's makes
// New there; the other user removes the empty partial and renames New to the partial's name. The user then
// makes the folder private before listing it: the records say it was shared when they were written, so the
// listing removes nothing and shows New under the partial's name, whole.
TEST_F(RecoveryAfterAKillTest,
       AFolderSharedWhenItsRecordsWereWrittenIsRecoveredAsSharedAfterItIsMadePrivate) {
    TempTree tree({u"G/"_s});
    QString partial;
    const pid_t child = runKilled([&] {
        const FoldersShared sharedThen(true);
        const QString name = WorkNames::partialPrefix() + QString::number(::getpid()) + u"-ABC-Item"_s;
        WorkItemRecords::Making making(tree.path(u"G/"_s + name));
        if (::mkdir(PathCodec::encode(tree.path(u"G/"_s + name)).constData(), 0700) != 0)
            ::_exit(1);
        making.made(lstatOfItem(tree.path(u"G/"_s + name)));
        ::_exit(0);
    });
    partial = u"G/"_s + WorkNames::partialPrefix() + QString::number(child) + u"-ABC-Item"_s;
    ASSERT_TRUE(QDir().rmdir(tree.path(partial)));
    tree.write(u"G/New/work.txt"_s, "the user's work");
    ASSERT_TRUE(QFile::rename(tree.path(u"G/New"_s), tree.path(partial)));

    const FoldersShared privateNow(false);
    EXPECT_EQ(listedNames(tree.path(u"G"_s)), QStringList{PathCodec::fileName(partial)});
    EXPECT_EQ(tree.read(partial + u"/work.txt"_s), "the user's work");
}

// A replace of the user's 0777 folder Project is killed once the old folder was set aside and the new one
// placed: as it was about to remove the old one, in the removal's first pass right after its first entry
// went, between its passes before or after the entry that was not the old folder's came out of it; right
// after the rename aside, another user had moved the user's folder X into the old one. The recovery that
// follows removes of the old folder what is left of what it held as it was set aside: X comes out beside it
// under its own name, whole, and nothing is left, hidden or shown. When the list of what the old folder
// held is lost, nothing of it goes: it stands whole under a visible recovery name, X inside it.
TEST_F(RecoveryAfterAKillTest,
       AReplaceKilledBeforeRemovingItsOldItemLosesNothingPutIntoItAfterItWasSetAside) {
    enum class Kill { asTheRemovalStarts, afterItsFirstEntry, beforeXComesOut, onceXIsOut };
    const struct {
        const char* label;
        Kill kill;
        bool listLost;
        QStringList listed; // what dst shows afterwards
        QString xEndsAt;
    } cases[] = {
        {"the list kept", Kill::asTheRemovalStarts, false, {u"Project"_s, u"X"_s}, u"dst/X"_s},
        {"the list lost",
         Kill::asTheRemovalStarts,
         true,
         {u"Project"_s, u"Project（復元）"_s},
         u"dst/Project（復元）/X"_s},
        {"killed after the first entry went",
         Kill::afterItsFirstEntry,
         false,
         {u"Project"_s, u"X"_s},
         u"dst/X"_s},
        {"killed before X comes out", Kill::beforeXComesOut, false, {u"Project"_s, u"X"_s}, u"dst/X"_s},
        {"killed once X is out", Kill::onceXIsOut, false, {u"Project"_s, u"X"_s}, u"dst/X"_s},
    };
    const QByteArray marker = WorkNames::backupMarker().toUtf8();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const FoldersShared rule(false);
        TempTree tree;
        tree.write(u"src/Project/new.txt"_s, "new");
        tree.write(u"dst/Project/old.txt"_s, "old");
        tree.write(u"dst/Project/sub/older.txt"_s, "older");
        ASSERT_EQ(::chmod(PathCodec::encode(tree.path(u"dst/Project"_s)).constData(), 0777), 0);
        tree.write(u"dst/X/Photos/1.jpg"_s, "photo 1");

        (void)runKilled([&] {
            ManagedFileOperationExecutor executor;
            const auto move = executor.calls.moveItem;
            executor.calls.moveItem = [&](const QString& from, const QString& to) -> Result<void> {
                const Result<void> moved = move(from, to);
                if (moved && from == tree.path(u"dst/Project"_s) &&
                    PathCodec::fileName(to).contains(WorkNames::backupMarker()) &&
                    ::rename(PathCodec::encode(tree.path(u"dst/X"_s)).constData(),
                             PathCodec::encode(to + u"/X"_s).constData()) != 0)
                    ::_exit(1);
                return moved;
            };
            FileSystemCalls::SystemCalls& calls = FileSystemCalls::systemCalls();
            switch (c.kill) {
            case Kill::asTheRemovalStarts: {
                // The new one stands, the journal says so.
                const auto removeMade = executor.calls.removeMadeItem;
                executor.calls.removeMadeItem = [removeMade](const QString& path, const CopiedEntries& made,
                                                             QStringList* releasedTo) {
                    if (PathCodec::fileName(path).contains(WorkNames::backupMarker()))
                        ::_exit(0);
                    return removeMade(path, made, releasedTo);
                };
                break;
            }
            case Kill::afterItsFirstEntry:
                // An entry inside the old folder, which stands in the removal folder.
                calls.unlinkAt = [real = calls.unlinkAt, &marker](int folder, const char* entry, int flags) {
                    const int removed = real(folder, entry, flags);
                    if (removed == 0 && folderPathOf(folder).contains(marker))
                        ::_exit(0);
                    return removed;
                };
                break;
            case Kill::beforeXComesOut:
            case Kill::onceXIsOut:
                calls.renameAt2 = [real = calls.renameAt2, &marker, after = c.kill == Kill::onceXIsOut](
                                      int fromFolder, const char* from, int toFolder, const char* to,
                                      unsigned flags) {
                    const QByteArray moving(from);
                    const bool x = moving.contains(marker) && moving.endsWith("/X");
                    if (x && !after)
                        ::_exit(0);
                    const int moved = real(fromFolder, from, toFolder, to, flags);
                    if (x && moved == 0)
                        ::_exit(0);
                    return moved;
                };
                break;
            }
            FileConflictResolutionPlan replace;
            replace.defaultResolution = FileConflictResolution::replace;
            (void)executor.transfer({tree.path(u"src/Project"_s)}, tree.path(u"dst"_s),
                                    FileTransferOperation::copy, replace,
                                    std::make_shared<FileOperationCancellationToken>(), {});
            ::_exit(1);
        });
        if (c.listLost) {
            for (const QString& name : QDir(workItemsFolder()).entryList({u"*.walked"_s}, QDir::Files))
                ASSERT_TRUE(QFile::remove(workItemsFolder() + u'/' + name));
        }

        // As the listing would, once the replacement's writer is gone.
        EXPECT_TRUE(
            FileReplacementTransaction::recoverPendingTransactions(tree.path(u"dst"_s), std::nullopt, true));
        EXPECT_EQ(listedNames(tree.path(u"dst"_s)), c.listed);
        EXPECT_EQ(tree.read(u"dst/Project/new.txt"_s), "new");
        EXPECT_EQ(tree.read(c.xEndsAt + u"/Photos/1.jpg"_s), "photo 1");
        if (c.listLost) {
            EXPECT_EQ(tree.read(u"dst/Project（復元）/old.txt"_s), "old");
            EXPECT_EQ(tree.read(u"dst/Project（復元）/sub/older.txt"_s), "older");
        }
        EXPECT_EQ(QDir(workItemsFolder()).entryList(QDir::Files), QStringList());
    }
}
