// Recovery after a kill acts on what the records knew when they were written: a moved source loses only the
// entries its copy walked unchanged, whatever the user saved into it during the move; a replacement's old
// item only what it held as it was set aside; a partial copy only the entries that show they were made by
// its copy, and whatever else stands in it is left where the user sees it; an item with contents under a
// work name that only an intent names loses nothing; a copy placed before its final access gets it; and a
// folder that was shared when a record was written there, or is shared as recovery opened it, is recovered
// as a shared one even after it was made private.
//
// The killed process is a child of the test, forked with the state as it is and ended with _exit at the
// point under test, as a kill leaves things: no destructor runs, every record line written stays.
#include "FolderExchange.h"
#include "operations/CopiedEntries.h"
#include "operations/FileConflictResolutionPlan.h"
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
#include "support/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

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

// What the launch after the kill lists first: the folder the killed work was in, or another folder (the home,
// the last session's), whose listing runs the launch's pass over the records of gone processes before the
// folder is listed.
enum class ListedFirst { theFolder, anotherFolder };

const char* labelOf(ListedFirst first) {
    return first == ListedFirst::theFolder ? "the folder listed first" : "another folder listed first";
}

// Runs what the launch's first listing runs before the folder is listed, when that is another folder. (This
// process has long run its own once-per-launch pass: the pass is called as that listing would.)
void listFirst(ListedFirst first) {
    if (first == ListedFirst::anotherFolder)
        WorkItemRecords::settleGoneProcesses();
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
// goes, and the user's X stands in Photos, which the note names. So it does when the launch lists another
// folder first: the partial's record stays until its own folder is listed.
TEST_F(RecoveryAfterAKillTest, APartialCopyKilledInItsRemovalKeepsWhatItsCopyDidNotMakeInView) {
    for (const ListedFirst first : {ListedFirst::theFolder, ListedFirst::anotherFolder}) {
        SCOPED_TRACE(labelOf(first));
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

        listFirst(first);
        EXPECT_EQ(listedNames(tree.path(u"dest"_s)), QStringList{u"Photos"_s});
        EXPECT_EQ(namesIn(tree.path(u"dest/Photos"_s)), QStringList{u"X"_s});
        EXPECT_EQ(tree.read(u"dest/Photos/X/photo.jpg"_s), "the user's photo");
        const std::optional<QString> note = RecoveryLeftovers::take(tree.path(u"dest"_s));
        EXPECT_TRUE(note.value_or(QString()).contains(tree.path(u"dest/Photos/X"_s)))
            << note.value_or(QString()).toStdString();
        EXPECT_EQ(listedNames(tree.path(u"dest"_s)), QStringList{u"Photos"_s});
        EXPECT_EQ(QDir(workItemsFolder()).entryList(QDir::Files), QStringList());
    }
}

// The user saves new.txt into a folder while it is moved to another volume, and the program is killed
// between hiding the source and finishing its removal: before the removal starts, or inside the removal
// folder once a copied file went. The listings that follow remove of the source only what its copy
// walked, and new.txt stands in the source's folder under its own name. Nothing is left hidden, and no
// record or list of walked entries stays in the state folder, whatever folder the launch lists first.
TEST_F(RecoveryAfterAKillTest, AMovedSourceKilledInItsRemovalLosesNothingItsCopyDidNotWalk) {
    for (const auto& [killedAt, first] :
         {std::pair{KilledAt::beforeTheRemoval, ListedFirst::theFolder},
          std::pair{KilledAt::afterItsFirstUnlink, ListedFirst::theFolder},
          std::pair{KilledAt::beforeTheRemoval, ListedFirst::anotherFolder},
          std::pair{KilledAt::afterItsFirstUnlink, ListedFirst::anotherFolder}}) {
        SCOPED_TRACE(std::string(killedAt == KilledAt::beforeTheRemoval ? "before the removal"
                                                                        : "after its first unlink") +
                     ", " + labelOf(first));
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

        listFirst(first);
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

namespace {

// The mode bits of the item at `path` (links not followed).
mode_t modeOf(const QString& path) {
    return lstatOfItem(path).st_mode & 07777;
}

// The pass over the records of processes now gone that the first listing of a launch runs, whatever folder
// it lists (WorkItemRecords::settleGoneProcessesOnce()), run again for each case of a table: the cases share
// this process.
void settleAsTheNextLaunchDoes() {
    WorkItemRecords::settleGoneProcesses();
}

// Copies src/Photos into dest through the engine in a child that is killed right after the copy's placing
// rename, before the copy is given its final access.
void killACopyOfPhotosOnceItIsPlaced(const TempTree& tree) {
    (void)runKilled([&tree] {
        ManagedFileOperationExecutor executor;
        executor.calls.moveItem = [move = executor.calls.moveItem](const QString& from, const QString& to) {
            Result<void> moved = move(from, to);
            if (moved && PathCodec::fileName(from).startsWith(WorkNames::partialPrefix()))
                ::_exit(0);
            return moved;
        };
        (void)executor.transfer({tree.path(u"src/Photos"_s)}, tree.path(u"dest"_s),
                                FileTransferOperation::copy, FileConflictResolutionPlan(), nullptr, {});
    });
}

// The one partial copy standing in `folder`, as a path below the tree (`relativeFolder`/name).
QString onlyPartialIn(const TempTree& tree, const QString& relativeFolder) {
    const QStringList names = namesIn(tree.path(relativeFolder));
    EXPECT_EQ(names.size(), 1) << names.join(u", "_s).toStdString();
    const QString name = names.value(0);
    EXPECT_TRUE(name.startsWith(WorkNames::partialPrefix())) << name.toStdString();
    return relativeFolder + u'/' + name;
}

} // namespace

// A copy of Photos into dest is killed as it writes its first file: its partial copy stands, with its
// identity and the intent written before it recorded. Another user removes the partial and renames an item of
// the user's, made since, onto the partial's name. No record holds that item's identity, and an intent alone
// vouches only for an item that holds nothing: an item with contents loses nothing, comes into view as
// Photos, and the listing's note says where. An empty one may be what the killed copy made before it
// recorded it, and goes.
TEST_F(RecoveryAfterAKillTest, AnItemWithContentsPutUnderAKilledCopysPartialNameIsKeptInViewWithANote) {
    enum class Kind { folderWithFiles, fileWithData, emptyFolder };
    const struct {
        const char* label;
        Kind kind;
        QList<std::pair<QString, QByteArray>> files; // what stands in dest afterwards, with what it holds
    } cases[] = {
        {"a folder holding the user's files",
         Kind::folderWithFiles,
         {{u"Photos/1.jpg"_s, "the user's photo"}, {u"Photos/inner/2.jpg"_s, "the user's other photo"}}},
        {"a file holding the user's data", Kind::fileWithData, {{u"Photos"_s, "the user's data"}}},
        {"an empty folder", Kind::emptyFolder, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const FoldersShared rule(false);
        TempTree tree({u"dest/"_s, u"elsewhere/"_s});
        tree.write(u"src/Photos/a.jpg"_s, "a photo");
        tree.write(u"src/Photos/b.jpg"_s, "another photo");

        (void)runKilled([&] {
            ManagedFileOperationExecutor executor;
            executor.copyEngine.calls.copyFileRange = [](int, int, size_t) -> ssize_t { ::_exit(0); };
            (void)executor.transfer({tree.path(u"src/Photos"_s)}, tree.path(u"dest"_s),
                                    FileTransferOperation::copy, FileConflictResolutionPlan(), nullptr, {});
        });
        const QString partial = onlyPartialIn(tree, u"dest"_s);
        ASSERT_TRUE(removeTree(tree.path(partial)));
        switch (c.kind) {
        case Kind::folderWithFiles:
            tree.write(u"elsewhere/Mine/1.jpg"_s, "the user's photo");
            tree.write(u"elsewhere/Mine/inner/2.jpg"_s, "the user's other photo");
            break;
        case Kind::fileWithData:
            tree.write(u"elsewhere/Mine"_s, "the user's data");
            break;
        case Kind::emptyFolder:
            ASSERT_TRUE(QDir().mkpath(tree.path(u"elsewhere/Mine"_s)));
            break;
        }
        ASSERT_TRUE(QFile::rename(tree.path(u"elsewhere/Mine"_s), tree.path(partial)));

        const bool kept = c.kind != Kind::emptyFolder;
        EXPECT_EQ(listedNames(tree.path(u"dest"_s)), kept ? QStringList{u"Photos"_s} : QStringList());
        for (const auto& [file, contents] : c.files)
            EXPECT_EQ(tree.read(u"dest/"_s + file), contents) << file.toStdString();
        const std::optional<QString> note = RecoveryLeftovers::take(tree.path(u"dest"_s));
        EXPECT_EQ(note, kept ? std::optional(MadeItemRemoval::unprovenNote(tree.path(u"dest/Photos"_s)))
                             : std::nullopt);
        // Settled once: the next listing has nothing more to say, and nothing is left recorded.
        EXPECT_EQ(listedNames(tree.path(u"dest"_s)), kept ? QStringList{u"Photos"_s} : QStringList());
        EXPECT_FALSE(RecoveryLeftovers::take(tree.path(u"dest"_s)));
        EXPECT_EQ(QDir(workItemsFolder()).entryList(QDir::Files), QStringList());
    }
}

// A copy is killed right after its placing rename, before it was given its final access: it stands under its
// name open to its owner only. The next launch gives it its source's mode, in a folder others may write as in
// a private one (the copy and the mode are the user's own), and nothing stays recorded.
TEST_F(RecoveryAfterAKillTest, ACopyKilledBeforeItsFinalAccessGetsItAtTheNextLaunch) {
    const struct {
        const char* label;
        bool folder;
        bool shared;
        mode_t mode;
    } cases[] = {
        {"a folder, in a private folder", true, false, 0755},
        {"a folder, in a shared folder", true, true, 0755},
        {"a file, in a private folder", false, false, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const FoldersShared rule(c.shared);
        TempTree tree({u"dest/"_s});
        tree.write(c.folder ? u"src/Photos/a.jpg"_s : u"src/Photos"_s, "a photo");
        ASSERT_EQ(::chmod(PathCodec::encode(tree.path(u"src/Photos"_s)).constData(), c.mode), 0);

        killACopyOfPhotosOnceItIsPlaced(tree);
        ASSERT_EQ(namesIn(tree.path(u"dest"_s)), QStringList{u"Photos"_s});
        ASSERT_EQ(modeOf(tree.path(u"dest/Photos"_s)) & 077, 0U) << "not killed before the final access";

        settleAsTheNextLaunchDoes();
        EXPECT_EQ(listedNames(tree.path(u"dest"_s)), QStringList{u"Photos"_s});
        EXPECT_EQ(modeOf(tree.path(u"dest/Photos"_s)), c.mode);
        EXPECT_EQ(tree.read(c.folder ? u"dest/Photos/a.jpg"_s : u"dest/Photos"_s), "a photo");
        EXPECT_EQ(QDir(workItemsFolder()).entryList(QDir::Files), QStringList());
    }
}

// The same kill, but the user opened the copy up themselves before the next launch, or another item of the
// user's stands under the copy's name by then: neither is given the recorded mode.
TEST_F(RecoveryAfterAKillTest, AFinalAccessGoesOnlyOnTheCopyItWasRecordedForWhileItIsStillClosed) {
    enum class Meanwhile { userOpenedIt, swappedForAnother };
    for (const Meanwhile meanwhile : {Meanwhile::userOpenedIt, Meanwhile::swappedForAnother}) {
        SCOPED_TRACE(meanwhile == Meanwhile::userOpenedIt ? "opened up by the user" : "another item");
        const FoldersShared rule(false);
        TempTree tree({u"dest/"_s, u"elsewhere/"_s});
        tree.write(u"src/Photos/a.jpg"_s, "a photo");
        ASSERT_EQ(::chmod(PathCodec::encode(tree.path(u"src/Photos"_s)).constData(), 0777), 0);

        killACopyOfPhotosOnceItIsPlaced(tree);
        ASSERT_EQ(modeOf(tree.path(u"dest/Photos"_s)), 0700U);
        mode_t expected = 0;
        if (meanwhile == Meanwhile::userOpenedIt) {
            ASSERT_EQ(::chmod(PathCodec::encode(tree.path(u"dest/Photos"_s)).constData(), 0750), 0);
            expected = 0750;
        } else {
            ASSERT_TRUE(QFile::rename(tree.path(u"dest/Photos"_s), tree.path(u"elsewhere/Photos"_s)));
            ASSERT_TRUE(QDir().mkpath(tree.path(u"dest/Photos"_s)));
            ASSERT_EQ(::chmod(PathCodec::encode(tree.path(u"dest/Photos"_s)).constData(), 0700), 0);
            expected = 0700;
        }

        settleAsTheNextLaunchDoes();
        EXPECT_EQ(listedNames(tree.path(u"dest"_s)), QStringList{u"Photos"_s});
        EXPECT_EQ(modeOf(tree.path(u"dest/Photos"_s)), expected);
        EXPECT_EQ(QDir(workItemsFolder()).entryList(QDir::Files), QStringList());
    }
}

// A partial copy was made and recorded while its folder was one others could write, and the folder was made
// private before the listing. The records say it was shared then: the listing removes nothing, not even
// what the copy made, shows the partial as a hidden item and says so in its note.
TEST_F(RecoveryAfterAKillTest, ARecordedPartialOfAFolderSharedWhenItWasRecordedStaysAfterItIsMadePrivate) {
    TempTree tree({u"dest/"_s});
    (void)runKilled([&] {
        const FoldersShared sharedThen(true);
        withARecordedPartialOfPhotos(tree, [](const QString&) {});
    });
    const QString partial = onlyPartialIn(tree, u"dest"_s);

    const FoldersShared privateNow(false);
    EXPECT_EQ(listedNames(tree.path(u"dest"_s)), QStringList{PathCodec::fileName(partial)});
    EXPECT_EQ(tree.read(partial + u"/a.jpg"_s), "a");
    EXPECT_EQ(tree.read(partial + u"/inner/b.jpg"_s), "b");
    EXPECT_EQ(RecoveryLeftovers::take(tree.path(u"dest"_s)), RecoveryLeftovers::message());
}

// Recovery judges whether a folder is shared on the folder it opened. A partial copy was recorded in dest
// while dest was private; dest is shared now. Once recovery has opened dest and is reading its journals,
// another user exchanges it by path with a private folder of theirs. The folder opened is the one judged,
// shared: its partial copy stays whole, and nothing in the exchanged-in folder is touched.
TEST_F(RecoveryAfterAKillTest, AFolderExchangedByPathIsJudgedSharedAsTheFolderOpened) {
    TempTree tree({u"dest/"_s, u"other/"_s});
    (void)runKilled([&] {
        const FoldersShared privateThen(false);
        withARecordedPartialOfPhotos(tree, [](const QString&) {});
    });
    const QString partialName = PathCodec::fileName(onlyPartialIn(tree, u"dest"_s));
    tree.write(u"other/theirs.txt"_s, "theirs");
    // A journal of this process's, which recovery opens and leaves alone: the moment of the exchange.
    tree.write(u"dest/Report.pdf"_s, "report");
    FileReplacementTransaction transaction(tree.path(u"dest/Report.pdf"_s));
    ASSERT_TRUE(transaction.writeJournal(FileReplacementTransaction::Phase::prepared));
    const ino_t opened = lstatOfItem(tree.path(u"dest"_s)).st_ino;
    const SharedFolder::Call rule = SharedFolder::call();
    SharedFolder::call() = [opened](int folder) {
        struct stat status {};
        return ::fstat(folder, &status) != 0 || status.st_ino == opened;
    };

    std::optional<FolderExchangeAtFirstJournal> exchange(std::in_place, tree.path(u"dest"_s),
                                                         tree.path(u"other"_s));
    (void)FileReplacementTransaction::recoverPendingTransactions(tree.path(u"dest"_s), std::nullopt, false);
    ASSERT_TRUE(exchange->exchanged());
    exchange.reset();
    SharedFolder::call() = rule;
    // The folder opened now stands under other's path.
    const QString partial = u"other/"_s + partialName;
    EXPECT_EQ(tree.read(partial + u"/a.jpg"_s), "a");
    EXPECT_EQ(tree.read(partial + u"/inner/b.jpg"_s), "b");
    EXPECT_EQ(namesIn(tree.path(u"dest"_s)), QStringList{u"theirs.txt"_s});
    EXPECT_EQ(tree.read(u"dest/theirs.txt"_s), "theirs");
}

// A copy was killed once it had made its partial copy, before the partial's identity was recorded: its intent
// alone names the empty item. It goes only while it is this user's: an item of another user's (as its
// examination presents it) stays, shown as a hidden item.
TEST_F(RecoveryAfterAKillTest, AnIntentVouchesOnlyForAnEmptyItemOfThisUsers) {
    for (const bool othersItem : {false, true}) {
        SCOPED_TRACE(othersItem ? "another user's item" : "this user's item");
        const FoldersShared rule(false);
        TempTree tree({u"dest/"_s});
        (void)runKilled([&] {
            const QString partial = tree.path(u"dest/"_s + WorkNames::partialTransferName(u"Photos"_s));
            WorkItemRecords::Making making(partial);
            if (::mkdir(PathCodec::encode(partial).constData(), 0700) != 0)
                ::_exit(1);
            ::_exit(0);
        });
        const QString partialName = PathCodec::fileName(onlyPartialIn(tree, u"dest"_s));
        const WorkItemRecords::IdentityStatCall real = WorkItemRecords::identityStatCall();
        if (othersItem) {
            WorkItemRecords::identityStatCall() = [real](int folder, const char* name, int flags,
                                                         struct statx* status) {
                const int result = real(folder, name, flags, status);
                if (result == 0 && QByteArrayView(name).startsWith(WorkNames::partialPrefix().toUtf8()))
                    status->stx_uid = 65534;
                return result;
            };
        }
        const QStringList listed = listedNames(tree.path(u"dest"_s));
        WorkItemRecords::identityStatCall() = real;
        EXPECT_EQ(listed, othersItem ? QStringList{partialName} : QStringList());
        EXPECT_EQ(namesIn(tree.path(u"dest"_s)), othersItem ? QStringList{partialName} : QStringList());
    }
}
