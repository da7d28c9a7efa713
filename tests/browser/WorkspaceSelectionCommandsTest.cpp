// Batch rename, tags and label colours, ZIP archives, OneDrive folder colours and cloud requests, run
// from the workspace on temporary folders: the real services on disk, a fake colour writer and colour
// service, and the refusals while the workspace is busy.
#include "WorkspaceTestSupport.h"

#include "cloud/OneDriveFolderColorWriter.h"
#include "files/DirectoryService.h"
#include "operations/FileOperationHistoryFileSystem.h"
#include "operations/FileOperationManager.h"
#include "platform/PathCodec.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Runs a command to its end, calling `each` on every turn (answering listings); false on a timeout.
template <class T>
bool runTo(QCoro::Task<T> task, T& out, const std::function<void()>& each = {}) {
    // Shared with the continuation, so that a command ending after the timeout still writes into
    // live memory although this function has returned. The outer optional means "has ended"; where
    // T is itself an optional, a command that ended with nothing still counts as ended.
    auto result = std::make_shared<std::optional<T>>();
    auto continuation = task.then([result](T value) { *result = std::move(value); });
    const bool ended = waitUntil([&] {
        // The callback runs before the check, so a listing that the command waits for is answered
        // first and the command can go on in a later turn.
        if (each)
            each();
        return result->has_value();
    });
    // On a timeout the caller's variable keeps its old value. Tests therefore preset it to the
    // opposite of what they expect and assert the returned bool as well.
    if (ended)
        out = std::move(**result);
    return ended;
}

// Asks the file system that holds the given file, since support depends on the mount and not on
// the machine. Flags 0 create or replace the attribute. Any failure counts as no support, a
// missing file included, so the file has to exist; the probe is taken off again to leave the file
// as it was.
bool userXattrsSupported(const QString& path) {
    const QByteArray native = path.toUtf8();
    if (::setxattr(native.constData(), "user.sorvandel-probe", "1", 1, 0) != 0)
        return false;
    ::removexattr(native.constData(), "user.sorvandel-probe");
    return true;
}

// Hidden entries and those Qt calls system entries (broken links, for one) are listed too, so that
// comparing two results also shows a leftover temporary file. Sorting by name makes the lists
// comparable with ==.
QStringList names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Starts each test with a.txt and b.txt in "src". They are written in the constructor, before a
// test calls make(), so the first listing already holds them; a test that needs more files at the
// start writes them before make() as well.
class WorkspaceSelectionCommandsTest : public DiskWorkspaceTest<> {
protected:
    WorkspaceSelectionCommandsTest()
        : DiskWorkspaceTest(u"src"_s) {
        home.create({u"src/"_s});
        home.write(u"src/a.txt"_s, "alpha");
        home.write(u"src/b.txt"_s, "beta");
    }
};

} // namespace

// ----- Free names -----

TEST_F(WorkspaceSelectionCommandsTest, AvailableURLNumbersTheStemAndKeepsTheExtension) {
    // The taken names: a final slash makes a folder, the rest are files. "Photos.zip" and "Photos
    // 2.zip" are both there, so the search has to go past the first number and ends at "Photos
    // 3.zip".
    home.create({u"f/Photos/"_s, u"f/Budget.final/"_s, u"f/Photos.zip"_s, u"f/Photos 2.zip"_s,
                 u"f/アーカイブ.zip"_s, u"f/.hidden"_s, u"f/notes"_s, u"f/trailing."_s});
    ASSERT_EQ(::symlink("/nonexistent-target", home.path(u"f/link.txt"_s).toUtf8().constData()), 0);
    using Hint = BrowserItemCommands::DirectoryHint;
    // The number goes before the last dot and its extension, for folders too: "Budget.final" gives
    // "Budget 2.final". A name whose only dot is its first or last character has no extension to
    // keep, so ".hidden" gives ".hidden 2" and "trailing." gives "trailing. 2". "Photos" becomes
    // "Photos 2" although "Photos 2.zip" exists, since whole names are compared.
    const struct {
        QString name;
        Hint hint;
        QString expected;
    } cases[] = {
        {u"new.txt"_s, Hint::inferFromName, u"new.txt"_s},
        {u"Photos.zip"_s, Hint::inferFromName, u"Photos 3.zip"_s},
        {u"Photos"_s, Hint::isDirectory, u"Photos 2"_s},
        {u"Budget.final"_s, Hint::isDirectory, u"Budget 2.final"_s},
        {u"アーカイブ.zip"_s, Hint::notDirectory, u"アーカイブ 2.zip"_s},
        {u"notes"_s, Hint::notDirectory, u"notes 2"_s},
        {u".hidden"_s, Hint::inferFromName, u".hidden 2"_s},
        {u"trailing."_s, Hint::inferFromName, u"trailing. 2"_s},
        // A dangling link is something: it is never taken over.
        {u"link.txt"_s, Hint::inferFromName, u"link 2.txt"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserItemCommands::availableURL(c.name, home.path(u"f"_s), c.hint),
                  home.path(u"f/"_s + c.expected))
            << c.name.toStdString();
    }
}

// ----- Batch rename -----

TEST_F(WorkspaceSelectionCommandsTest, BatchRenameRenamesSelectsAndRecordsOneStep) {
    BrowserWorkspaceModel& ws = make();
    BatchRenameRule rule;
    rule.prefix = u"x-"_s;

    select(ws, {u"src/a.txt"_s});
    // Preset to true, so that the false expected below must come from the command.
    bool done = true;
    ASSERT_TRUE(runTo(ws.itemCommands().performBatchRename(rule), done));
    EXPECT_FALSE(done); // one item is renamed in place, not in a batch
    EXPECT_TRUE(home.exists(u"src/a.txt"_s));

    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s});
    // Watched from here on, after the refused call, so that the first recorded text belongs to the
    // batch of two. Each entry of the spy is one emission and holds its arguments, hence
    // first().first().
    QSignalSpy status(&ws.fileOperationActivity(), &FileOperationActivity::statusTextChanged);
    ASSERT_TRUE(runTo(ws.itemCommands().performBatchRename(rule), done));
    EXPECT_TRUE(done);
    EXPECT_EQ(status.first().first().value<std::optional<QString>>(), u"2項目の名前を変更中…"_s);
    EXPECT_EQ(home.read(u"src/x-a.txt"_s), "alpha");
    EXPECT_EQ(home.read(u"src/x-b.txt"_s), "beta");
    // The selection follows the files to their new paths; the old paths would name nothing in the
    // reloaded listing.
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(),
              (QSet<QString>{home.path(u"src/x-a.txt"_s), home.path(u"src/x-b.txt"_s)}));
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"一括名前変更"_s);
    EXPECT_FALSE(ws.transfers().isBusy());
    EXPECT_FALSE(ws.fileOperationActivity().statusText());
}

TEST_F(WorkspaceSelectionCommandsTest, FailedBatchRenameReportsAndLeavesFilesAndHistory) {
    // With the prefix "x-", a.txt would become x-a.txt, which is free, and b.txt would become
    // x-b.txt, which is taken. One taken name must stop the whole batch: a.txt has to keep its
    // name too, and the file in the way keeps its content.
    home.write(u"src/x-b.txt"_s, "in the way");
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s});
    BatchRenameRule rule;
    rule.prefix = u"x-"_s;
    bool done = true;
    ASSERT_TRUE(runTo(ws.itemCommands().performBatchRename(rule), done));
    EXPECT_FALSE(done);
    EXPECT_EQ(home.read(u"src/a.txt"_s), "alpha");
    EXPECT_EQ(home.read(u"src/x-b.txt"_s), "in the way");
    EXPECT_FALSE(home.exists(u"src/x-a.txt"_s));
    EXPECT_TRUE(ws.browserTabs().selectedTab()->browser().errorMessage());
    // Nothing stayed renamed, so there is no step to undo. An entry here would offer to reverse
    // renames that did not happen.
    EXPECT_FALSE(ws.transfers().fileUndoActionName());
    EXPECT_FALSE(ws.fileOperationActivity().isPerforming());
}

// ----- Tags and label colours -----

TEST_F(WorkspaceSelectionCommandsTest, LabelColourKeepsTagsWrittenElsewhereAfterTheListing) {
    if (!userXattrsSupported(home.path(u"src/a.txt"_s)))
        GTEST_SKIP() << "the file system refuses user extended attributes";
    const FileTagService tags;
    const QString a = home.path(u"src/a.txt"_s);
    // Written before the workspace is made, so that its first listing reads exactly this one tag.
    ASSERT_TRUE(tags.setTags({FinderTag{u"Work"_s, FinderTagColor::none}}, a));
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"src/a.txt"_s});
    // Another program tags the file after the tab listed it.
    ASSERT_TRUE(tags.setTags(
        {FinderTag{u"Work"_s, FinderTagColor::none}, FinderTag{u"Urgent"_s, FinderTagColor::red}}, a));
    // The listed item still has one tag while the file has two. The toggle below can therefore
    // give the right result only by reading the file again; working from the listed tags would
    // lose "Urgent" without noticing it, or add a second red one.
    ASSERT_EQ(ws.selectedItems().first().tags.size(), 1);

    // Red is already there under another name: every red tag goes, the others stay.
    bool done = false;
    ASSERT_TRUE(runTo(ws.itemCommands().toggleLabelColor(FinderTagColor::red), done));
    EXPECT_TRUE(done);
    EXPECT_EQ(*tags.tags(a), (QList<FinderTag>{FinderTag{u"Work"_s, FinderTagColor::none}}));

    // Now no tag is red, so the same command adds one instead of removing it. The new tag gets the
    // colour's own name and goes behind the two that were there.
    ASSERT_TRUE(tags.setTags(
        {FinderTag{u"Work"_s, FinderTagColor::none}, FinderTag{u"Later"_s, FinderTagColor::blue}}, a));
    select(ws, {u"src/a.txt"_s});
    ASSERT_TRUE(runTo(ws.itemCommands().toggleLabelColor(FinderTagColor::red), done));
    EXPECT_TRUE(done);
    EXPECT_EQ(*tags.tags(a), (QList<FinderTag>{FinderTag{u"Work"_s, FinderTagColor::none},
                                               FinderTag{u"Later"_s, FinderTagColor::blue},
                                               FinderTag{u"レッド"_s, FinderTagColor::red}}));
    // The tab was reloaded and shows them.
    const QList<FileItem>& listed = ws.browserTabs().selectedTab()->browser().items();
    // Looked up by path, since the toggle has reloaded the tab and positions in the listing are no
    // basis for finding the file.
    const auto shown =
        std::find_if(listed.begin(), listed.end(), [&](const FileItem& item) { return item.url == a; });
    ASSERT_NE(shown, listed.end());
    EXPECT_EQ(shown->tags.size(), 3);
    EXPECT_FALSE(ws.fileOperationActivity().isPerforming());

    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s});
    // The colour none clears every tag, named ones without a colour included: a.txt goes from
    // "Work", "Later" and "レッド" to an empty list.
    ASSERT_TRUE(runTo(ws.itemCommands().toggleLabelColor(FinderTagColor::none), done));
    EXPECT_TRUE(done);
    EXPECT_TRUE(tags.tags(a)->isEmpty());
}

TEST_F(WorkspaceSelectionCommandsTest, ApplyTagsWritesEveryItemAndReportsTheOnesThatFailed) {
    if (!userXattrsSupported(home.path(u"src/a.txt"_s)))
        GTEST_SKIP() << "the file system refuses user extended attributes";
    const QString b = home.path(u"src/b.txt"_s);
    harness.adjustEnvironment = [b](BrowserWorkspaceEnvironment& environment) {
        FileTagService service;
        // The real call is copied out before the member is replaced. The wrapper passes every
        // other path on to this copy; calling through the member would lead back into the wrapper.
        const Xattr::SetCall real = service.xattr.setCall;
        const QByteArray refused = b.toUtf8();
        service.xattr.setCall = [real, refused](const char* path, const char* name, const void* value,
                                                size_t size) {
            // QByteArray compares the text and not the pointer, so the match holds whichever
            // buffer the path arrives in. The refusal takes the form of the system call's own: -1
            // with errno set.
            if (refused == path) {
                errno = EACCES;
                return -1;
            }
            return real(path, name, value, size);
        };
        // The service is held by value in the environment, and the environment is adjusted before
        // make() builds the workspace from it.
        environment.fileTagService = service;
    };
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s});
    const QList<FinderTag> wanted{FinderTag{u"Plan"_s, FinderTagColor::green}};
    bool done = true;
    ASSERT_TRUE(runTo(ws.itemCommands().applyTags(wanted), done));
    // One failed item makes the whole answer false, yet the other keeps its new tags: writing goes
    // on per item and is not rolled back, unlike a batch rename.
    EXPECT_FALSE(done);
    // A fresh service without the wrapper reads what is really on disk, so the check does not
    // depend on the faked call.
    EXPECT_EQ(*FileTagService().tags(home.path(u"src/a.txt"_s)), wanted);
    EXPECT_TRUE(FileTagService().tags(b)->isEmpty());
    const std::optional<QString> banner = ws.browserTabs().selectedTab()->browser().errorMessage();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->contains(u"b.txt"_s)) << banner->toStdString();
    EXPECT_FALSE(ws.fileOperationActivity().isPerforming());
}

// ----- ZIP archives -----

TEST_F(WorkspaceSelectionCommandsTest, ZipMakesAFreeNameSelectsItAndClearsTheHistory) {
    // The folder "Photos" would give "Photos.zip"; that name and "Photos 2.zip" are taken, so the
    // archive must become "Photos 3.zip" and both old files stay.
    home.create({u"src/Photos/"_s});
    home.write(u"src/Photos/p.jpg"_s, "jpeg");
    home.write(u"src/Photos.zip"_s, "old");
    home.write(u"src/Photos 2.zip"_s, "old");
    BrowserWorkspaceModel& ws = make();

    // Something to undo, which a made archive clears.
    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s});
    BatchRenameRule rule;
    // The suffix goes between stem and extension: a.txt becomes a-1.txt. The rename is not undone
    // in this test, so the later steps select the files by these names.
    rule.suffix = u"-1"_s;
    bool renamed = false;
    ASSERT_TRUE(runTo(ws.itemCommands().performBatchRename(rule), renamed));
    ASSERT_TRUE(ws.transfers().fileUndoActionName());

    select(ws, {u"src/Photos"_s});
    std::optional<QString> archive;
    ASSERT_TRUE(runTo(ws.itemCommands().createZIPFromSelection(), archive));
    ASSERT_EQ(archive, home.path(u"src/Photos 3.zip"_s));
    EXPECT_EQ(ws.browserTabs().selectedTab()->selectedURLs(), QSet<QString>{*archive});
    // The undo history is empty now, while the manager's list of finished operations still has the
    // archive as its last record; the two are kept apart.
    EXPECT_FALSE(ws.transfers().fileUndoActionName());
    EXPECT_EQ(ws.transfers().fileOperationManager().records().last().kind,
              ManagedFileOperationKind::compress);

    // Extracted beside the archive, into a folder named after it.
    select(ws, {u"src/Photos 3.zip"_s});
    std::optional<QString> folder;
    // The archive holds the folder "Photos" itself and is unpacked into a folder named after the
    // archive, so the picture ends up at "Photos 3/Photos/p.jpg", one level deeper than it began.
    ASSERT_TRUE(runTo(ws.itemCommands().extractSelectedZIP(), folder));
    ASSERT_EQ(folder, home.path(u"src/Photos 3"_s));
    EXPECT_EQ(home.read(u"src/Photos 3/Photos/p.jpg"_s), "jpeg");

    // Two items make "アーカイブ.zip", then the next free name.
    for (const QString& expected : {u"アーカイブ.zip"_s, u"アーカイブ 2.zip"_s}) {
        // Both rounds select the same two files. The first finds "アーカイブ.zip" free, the second
        // finds it taken by the first and moves on to number 2, so the order of the expected names
        // matters.
        select(ws, {u"src/a-1.txt"_s, u"src/b-1.txt"_s});
        ASSERT_TRUE(runTo(ws.itemCommands().createZIPFromSelection(), archive));
        EXPECT_EQ(archive, home.path(u"src/"_s + expected));
    }
    EXPECT_FALSE(ws.transfers().isBusy());
}

// The free name of an archive and of its extraction folder is looked for on the folder's own pool: while
// that pool is held (a server that stopped answering), the window goes on and nothing is queued yet; the
// names found afterwards are the same.
TEST_F(WorkspaceSelectionCommandsTest, AZipsFreeNameIsLookedForOnTheFoldersPool) {
    // With a.zip taken, the first round makes "a 2.zip". The second round extracts that very
    // archive into "a 2", so the rounds depend on each other and must run in this order.
    home.write(u"src/a.zip"_s, "old");
    // One thread, so that the held task stands in front of the look-up whatever the machine's core count.
    auto folderPool = std::make_shared<QThreadPool>();
    folderPool->setMaxThreadCount(1);
    harness.adjustEnvironment = [folderPool, folder = home.path(u"src"_s)](BrowserWorkspaceEnvironment& env) {
        // Looking into "src" goes to the held pool, and other folders keep the pool they were
        // given. The comparison is on the exact path, so work that belongs to a different folder
        // is not held up.
        env.poolForPath = [folderPool, folder](QThreadPool* pool, const QString& path) {
            return path == folder ? folderPool.get() : pool;
        };
    };
    BrowserWorkspaceModel& ws = make();
    for (const bool extracting : {false, true}) {
        SCOPED_TRACE(extracting ? "extract" : "create");
        auto gate = std::make_shared<QSemaphore>();
        // The semaphore starts at zero, so this task occupies the pool's single thread until the
        // test releases it. It has to be started before the command, or the look-up would get the
        // thread first. The task shares ownership of the gate, which therefore outlives the round.
        folderPool->start([gate] { gate->acquire(); });
        select(ws, {extracting ? u"src/a 2.zip"_s : u"src/a.txt"_s});
        QCoro::Task<std::optional<QString>> command =
            extracting ? ws.itemCommands().extractSelectedZIP() : ws.itemCommands().createZIPFromSelection();
        // Gives the event loop a turn. A look-up that had run on another pool could come back here
        // and go on to the queue; held as it is, the command has to be still preparing.
        QCoreApplication::processEvents();
        EXPECT_TRUE(ws.transfers().isPreparingFileOperation());
        // The list keeps finished operations: it is empty in the first round and holds the first
        // round's archive in the second. One more would mean that the command was queued before
        // its name was known.
        EXPECT_TRUE(ws.transfers().fileOperationManager().records().size() == (extracting ? 1 : 0));
        // Released before waiting for the command, which cannot end while the thread is held. The
        // checks before this line are EXPECTs and do not leave the test, so the thread is freed
        // even when one of them fails; a pool waits for its tasks when it is destroyed.
        gate->release();
        std::optional<QString> made;
        ASSERT_TRUE(runTo(std::move(command), made));
        EXPECT_EQ(made, home.path(extracting ? u"src/a 2"_s : u"src/a 2.zip"_s));
        EXPECT_FALSE(ws.transfers().isBusy());
    }
}

// The undo steps of a batch rename and of a trash look at each item where it went once, off the main
// thread.
TEST_F(WorkspaceSelectionCommandsTest, TheHistoryOfABatchRenameAndATrashLooksAtTheItemsOffTheMainThread) {
    // Made before the workspace, so that every look counts. The numbers run on through the test:
    // two files renamed give 2, and the same two moved to the trash bring it to 4. A second look
    // at any item would raise them.
    const HistoryIdentityReads reads;
    BrowserWorkspaceModel& ws = make();
    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s});
    bool renamed = false;
    ASSERT_TRUE(runTo(ws.itemCommands().performBatchRename(BatchRenameRule{.prefix = u"x-"_s}), renamed));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"一括名前変更"_s);
    EXPECT_EQ(reads.elsewhere, 2);

    select(ws, {u"src/x-a.txt"_s, u"src/x-b.txt"_s});
    ASSERT_TRUE(finishes(ws.itemCommands().moveSelectionToTrash()));
    EXPECT_EQ(ws.transfers().fileUndoActionName(), u"ゴミ箱への移動"_s);
    EXPECT_EQ(reads.elsewhere, 4);
    EXPECT_EQ(reads.onMainThread, 0);
}

TEST_F(WorkspaceSelectionCommandsTest, AnExtractionThatLeftEntriesOutSaysSoInTheTab) {
    // Two entries of one name: only the first can come out, and the tab tells which one did not.
    QProcess python;
    // Python's zipfile stores both names as they are given, and "a.txt" and "./a.txt" lead to the
    // same file once extracted. The path after the script arrives as sys.argv[1]. If python3
    // cannot be started, waitForFinished returns false and the test fails there instead of being
    // skipped.
    python.start(u"python3"_s,
                 {u"-c"_s,
                  u"import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                  u"z.writestr('a.txt',b'first')\nz.writestr('./a.txt',b'second')\nz.close()\n"_s,
                  home.path(u"src/twice.zip"_s)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    BrowserWorkspaceModel& ws = make();
    std::optional<QString> folder;
    ASSERT_TRUE(runTo(ws.itemCommands().extractZIP(home.path(u"src/twice.zip"_s)), folder));
    ASSERT_EQ(folder, home.path(u"src/twice"_s));
    EXPECT_EQ(home.read(u"src/twice/a.txt"_s), "first");
    // The extraction completed: the tab says so in a note, not as a failure.
    EXPECT_EQ(ws.browserTabs().selectedTab()->browser().errorMessage(), std::nullopt);
    const std::optional<QString> banner = ws.browserTabs().selectedTab()->browser().noteMessage();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->contains(u"それぞれ最初の項目だけを展開しました: ./a.txt"_s))
        << banner->toStdString();
}

TEST_F(WorkspaceSelectionCommandsTest, OnlyOneSelectedZipNameIsExtracted) {
    home.write(u"src/notes.zip.txt"_s, "text");
    BrowserWorkspaceModel& ws = make();
    std::optional<QString> folder = u"untouched"_s;
    // Three ways to have nothing to extract: a name that contains ".zip" but ends in ".txt", no
    // selection, and two items. Each is turned away before the queue, which is why the list of
    // records is still empty at the end.
    for (const QStringList& selection :
         {QStringList{u"src/notes.zip.txt"_s}, QStringList{}, QStringList{u"src/a.txt"_s, u"src/b.txt"_s}}) {
        select(ws, selection);
        ASSERT_TRUE(runTo(ws.itemCommands().extractSelectedZIP(), folder));
        EXPECT_FALSE(folder);
    }
    EXPECT_TRUE(ws.transfers().fileOperationManager().records().isEmpty());
}

TEST_F(WorkspaceSelectionCommandsTest, CancelledZipLeavesNothingHalfMade) {
    // The archive's first write is held until the test has cancelled.
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<QSemaphore>();
    harness.adjustEnvironment = [started, release](BrowserWorkspaceEnvironment& environment) {
        ArchiveService service;
        service.write = [started, release](int fd, const void* data, size_t length) {
            // exchange returns the old value, so the first write alone waits and later ones pass
            // straight through. The wait blocks the thread that writes, and the flag is atomic
            // because the test reads it from the main thread.
            if (!started->exchange(true))
                release->acquire();
            return ::write(fd, data, length);
        };
        environment.archiveService = service;
    };
    BrowserWorkspaceModel& ws = make();
    // Taken before the command starts. Hidden names are in it, so a temporary file left by the
    // cancelled archive would show in the comparison at the end.
    const QStringList before = names(home.path(u"src"_s));
    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s});

    std::optional<QString> archive = u"untouched"_s;
    bool cancelled = false;
    ASSERT_TRUE(runTo(ws.itemCommands().createZIPFromSelection(), archive, [&] {
        // Called on every turn, so it waits until the write is held and the queue shows an active
        // record, and acts once. The order inside matters: the cancel is placed while the write is
        // still blocked and the gate opens afterwards. The other way round, so small an archive
        // could be complete before the cancel arrived.
        if (*started && !cancelled && ws.transfers().fileOperationManager().activeRecord()) {
            ws.transfers().cancelCurrentFileOperation();
            cancelled = true;
            release->release();
        }
    }));
    EXPECT_FALSE(archive);
    EXPECT_EQ(names(home.path(u"src"_s)), before);
    EXPECT_EQ(ws.transfers().fileOperationManager().records().last().state,
              ManagedFileOperationState::cancelled);
    EXPECT_FALSE(ws.browserTabs().selectedTab()->browser().errorMessage()); // a cancel is no failure
    EXPECT_FALSE(ws.transfers().isBusy());
}

// ----- Refusals while busy -----

TEST_F(WorkspaceSelectionCommandsTest, CommandsThatChangeFilesRefuseWhileTheQueueHoldsWork) {
    // No real archive: the extraction has to be refused before anything opens it.
    home.write(u"src/c.zip"_s, "zip");
    int writes = 0;
    harness.adjustEnvironment = [&writes](BrowserWorkspaceEnvironment& environment) {
        environment.writeOneDriveFolderColor = [&writes](OneDriveFolderColor, OneDriveColorWriteTarget,
                                                         std::function<bool()>) -> QCoro::Task<Result<void>> {
            ++writes;
            co_return Result<void>{};
        };
    };
    BrowserWorkspaceModel& ws = make();
    auto gate = std::make_shared<QSemaphore>();
    // Keeps the queue busy for as long as the gate is closed. The job copies nothing; it waits on
    // a worker thread, so the main thread stays free to run the commands under test.
    QCoro::Task<FileOperationBatchResult> blocker = ws.transfers().fileOperationManager().enqueue(
        ManagedFileOperationKind::copy, {home.path(u"src/a.txt"_s)}, std::nullopt,
        FileOperationManager::blockingJob([gate](const auto&, const auto&) {
            gate->acquire();
            return FileOperationBatchResult{};
        }));
    ASSERT_TRUE(ws.transfers().isBusy());
    // Set up after the blocking job was queued, as is the count of records below, so that both
    // measure the refused commands and not the job itself.
    QSignalSpy performing(&ws.fileOperationActivity(), &FileOperationActivity::isPerformingChanged);
    const qsizetype records = ws.transfers().fileOperationManager().records().size();

    select(ws, {u"src/a.txt"_s, u"src/b.txt"_s});
    bool done = true;
    ASSERT_TRUE(runTo(ws.itemCommands().performBatchRename(BatchRenameRule{.prefix = u"x"_s}), done));
    EXPECT_FALSE(done);
    ASSERT_TRUE(runTo(ws.itemCommands().applyTags({}), done));
    EXPECT_FALSE(done);
    ASSERT_TRUE(runTo(ws.itemCommands().toggleLabelColor(FinderTagColor::red), done));
    EXPECT_FALSE(done);
    ASSERT_TRUE(runTo(ws.setOneDriveFolderColor(OneDriveFolderColor::blue), done));
    EXPECT_FALSE(done);
    std::optional<QString> made = u"untouched"_s;
    ASSERT_TRUE(runTo(ws.itemCommands().createZIPFromSelection(), made));
    EXPECT_FALSE(made);
    made = u"untouched"_s;
    ASSERT_TRUE(runTo(ws.itemCommands().extractZIP(home.path(u"src/c.zip"_s)), made));
    EXPECT_FALSE(made);

    // No command even announced itself: the refusal comes before the activity starts, so the
    // window does not flicker into a busy state and back.
    EXPECT_EQ(performing.count(), 0);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(ws.transfers().fileOperationManager().records().size(), records);
    EXPECT_EQ(names(home.path(u"src"_s)), (QStringList{u"a.txt"_s, u"b.txt"_s, u"c.zip"_s}));
    // The gate must open before the wait below, which would otherwise run into its timeout.
    gate->release();
    // Turns the task with a result into one without, as finishes takes here. The task is passed as
    // a parameter because parameters live in the coroutine's own frame, while captures would
    // belong to the temporary lambda. Waiting for it lets the job end before the test's objects
    // go.
    EXPECT_TRUE(finishes([](QCoro::Task<FileOperationBatchResult> t) -> QCoro::Task<> {
        co_await std::move(t);
    }(std::move(blocker))));
}

// ----- Cloud requests -----

TEST_F(WorkspaceSelectionCommandsTest, RefusedEvictionTouchesNothingAndReportsOnce) {
    home.create({u"src/cloud/"_s});
    home.write(u"src/cloud/one.txt"_s, "one");
    QStringList invalidated;
    harness.adjustEnvironment = [&invalidated](BrowserWorkspaceEnvironment& environment) {
        environment.invalidateCloudStatus = [&invalidated](const QString& folder) {
            invalidated.append(folder);
        };
    };
    BrowserWorkspaceModel& ws = make();
    // Size, allocated blocks and modification time are compared with these later. Freed space
    // would show in the blocks even where the size stayed the same.
    struct stat before {};
    ASSERT_EQ(::stat(home.path(u"src/cloud/one.txt"_s).toUtf8().constData(), &before), 0);

    // A plain local file is neither downloaded nor freed: nothing happens at all.
    select(ws, {u"src/a.txt"_s});
    QSignalSpy performing(&ws.fileOperationActivity(), &FileOperationActivity::isPerformingChanged);
    EXPECT_TRUE(finishes(ws.cloudRequests().downloadSelectedCloudItems()));
    EXPECT_TRUE(finishes(ws.cloudRequests().freeUpSpaceForSelectedItems()));
    EXPECT_EQ(performing.count(), 0);

    select(ws, {u"src/cloud"_s});
    // The folder stands for the files inside it: one.txt is the one item that is refused, hence
    // the count of 1 and its name in the message, while the status is asked again for the folder.
    EXPECT_TRUE(finishes(ws.cloudRequests().freeUpSpaceForSelectedItems()));
    EXPECT_TRUE(finishes(ws.browserTabs().selectedTab()->browser().waitUntilLoaded()));
    const std::optional<QString> banner = ws.browserTabs().selectedTab()->browser().errorMessage();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->contains(u"1項目の空き領域を増やせませんでした。one.txt: "_s))
        << banner->toStdString();
    EXPECT_EQ(invalidated, QStringList{home.path(u"src/cloud"_s)});
    EXPECT_EQ(home.read(u"src/cloud/one.txt"_s), "one");
    struct stat after {};
    ASSERT_EQ(::stat(home.path(u"src/cloud/one.txt"_s).toUtf8().constData(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(ws.fileOperationActivity().isPerforming());

    // A download of a folder with nothing online-only asks nothing, reports nothing, and asks the
    // folder's badge again over the next 30 seconds.
    invalidated.clear();
    reload(ws);
    select(ws, {u"src/cloud"_s});
    EXPECT_TRUE(finishes(ws.cloudRequests().downloadSelectedCloudItems()));
    EXPECT_TRUE(finishes(ws.browserTabs().selectedTab()->browser().waitUntilLoaded()));
    EXPECT_FALSE(ws.browserTabs().selectedTab()->browser().errorMessage());
    // One request at once and five more within the following 30 seconds make the 6 below. The test
    // moves the scheduler's time forward itself, so it does not wait for real.
    EXPECT_EQ(invalidated.size(), 1);
    harness.scheduler.advance(std::chrono::seconds(30));
    EXPECT_EQ(invalidated.size(), 6);
}

// ----- OneDrive folder colours -----

namespace {

// A listed folder that exists in memory alone. The listing says that it is in OneDrive; the path
// "/od/<name>" is also what the tests select by.
FileItem oneDriveFolder(const QString& name) {
    FileItem item;
    item.url = u"/od/"_s + name;
    item.name = name;
    item.isDirectory = true;
    item.navigationURL = item.url;
    item.isInOneDrive = true;
    return item;
}

// Tabs on listings answered by the test (a OneDrive folder "/od" and a plain "/plain"), a fake colour
// service (metadata, a revision the test sets) and a fake writer answering by folder name.
class WorkspaceOneDriveColorTest : public TempHomeTest {
protected:
    WorkspaceOneDriveColorTest() {
        harness.configuration.initialURL = u"/od"_s;
        // Signed in from the start, since a colour change is refused without it; one test switches
        // this off to see that refusal.
        harness.preferences.setUsesOneDriveSignIn(true);
        harness.adjustEnvironment = [this](BrowserWorkspaceEnvironment& environment) {
            environment.oneDriveFolderMetadata = [](const QString& path) {
                OneDriveFolderMetadata metadata;
                metadata.account = account();
                // A page that is no OneDrive page: no write target can be made for this folder.
                metadata.editorURL = path.endsWith(u"Bad"_s)
                                         ? QUrl(u"http://example.com/"_s)
                                         : QUrl(u"https://onedrive.live.com/my?id=/personal/abc/Documents"_s);
                return std::optional(metadata);
            };
            // Notes whether the refresh was forced: a run that wrote colours asks with true, the
            // periodic check with false. The answer is whatever revision the test has set by then.
            environment.refreshOneDriveFolderColors = [this](bool force) {
                refreshes.append(force);
                return revision.load();
            };
            environment.writeOneDriveFolderColor =
                [this](OneDriveFolderColor color, OneDriveColorWriteTarget target,
                       std::function<bool()> isEnabled) -> QCoro::Task<Result<void>> {
                // Noted before any answer is chosen, so the list holds every folder that was
                // tried, refused and cancelled ones too. The last part of the path is enough:
                // ".../C" is noted as "C".
                writes.append(target.folderPath.section(u'/', -1));
                EXPECT_EQ(color, OneDriveFolderColor::teal);
                EXPECT_TRUE(isEnabled());
                EXPECT_TRUE(harness.workspace->fileOperationActivity().isPerforming());
                // A refusal set by the test answers for every folder and comes before the rule for
                // "C". Without one, C is cancelled and the others succeed.
                if (refusal)
                    co_return std::unexpected(OneDriveColorWriteError::make(*refusal));
                if (target.folderPath.endsWith(u"C"_s))
                    co_return std::unexpected(
                        OneDriveColorWriteError::make(OneDriveColorWriteError::cancelled));
                co_return Result<void>{};
            };
        };
    }
    ~WorkspaceOneDriveColorTest() override {
        // The functions in the environment write to members of this fixture. The workspace goes
        // first and background work is waited for here, while those members still exist; they are
        // destroyed once this body has ended.
        harness.workspace.reset();
        settleBackgroundWork();
    }

    static OneDriveAccountIdentity account() {
        return {u"personal||abc"_s, u"a@b.c"_s, u"abc"_s, u"個人用 — a@b.c"_s};
    }
    // Answers every open listing: the OneDrive folder's four folders, or one plain file.
    void answerListings() {
        // Goes by index and reads the size again each time, because completing a listing may start
        // another one. Such a call is then answered in the same pass, and no iterator is left
        // pointing into a list that has grown.
        for (std::size_t i = 0; i < harness.listing->calls.size(); ++i) {
            const auto& call = harness.listing->calls[i];
            if (call->result)
                continue;
            if (call->path == u"/od"_s) {
                harness.listing->complete(i, QList<FileItem>{oneDriveFolder(u"A"_s), oneDriveFolder(u"Bad"_s),
                                                             oneDriveFolder(u"C"_s), oneDriveFolder(u"D"_s)});
            } else {
                FileItem file;
                file.url = call->path + u"/plain.txt"_s;
                file.name = u"plain.txt"_s;
                harness.listing->complete(i, QList<FileItem>{file});
            }
        }
    }
    // Counts answered and open calls alike. Tests take the number before a step and compare it
    // afterwards, so that what matters is the difference.
    int listingsOf(const QString& path) const {
        return int(std::count_if(harness.listing->calls.begin(), harness.listing->calls.end(),
                                 [&](const auto& call) { return call->path == path; }));
    }
    BrowserWorkspaceModel& make() {
        BrowserWorkspaceModel& ws = harness.make();
        // Nothing but the test answers these listings, so the first one has to be completed before
        // waiting for the tab to load.
        answerListings();
        EXPECT_TRUE(finishes(ws.browserTabs().selectedTab()->browser().waitUntilLoaded()));
        return ws;
    }

    WorkspaceHarness harness;
    QList<bool> refreshes;
    std::atomic<qint64> revision = 0;
    QStringList writes;
    // What the writer answers for every folder, where set.
    std::optional<OneDriveColorWriteError::Code> refusal;
};

} // namespace

// A sign-in refused (run as root) would be refused for every folder the same way: the run stops at the
// first, says why, and leaves the window idle.
TEST_F(WorkspaceOneDriveColorTest, ARefusedSignInStopsTheRunAtTheFirstFolder) {
    refusal = OneDriveColorWriteError::signInRefused;
    BrowserWorkspaceModel& ws = make();
    // A set has no order, yet A is expected to be the one folder tried: the run has to take the
    // folders in an order of its own, not as the set happens to give them.
    ws.browserTabs().selectedTab()->setSelectedURLs({u"/od/A"_s, u"/od/C"_s, u"/od/D"_s});
    bool done = true;
    ASSERT_TRUE(
        runTo(ws.setOneDriveFolderColor(OneDriveFolderColor::teal), done, [this] { answerListings(); }));
    EXPECT_FALSE(done);
    EXPECT_EQ(writes, QStringList{u"A"_s});
    const std::optional<QString> banner = ws.browserTabs().selectedTab()->browser().errorMessage();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->contains(u"管理者（root）として実行しているため"_s)) << banner->toStdString();
    EXPECT_FALSE(ws.fileOperationActivity().isPerforming());
}

TEST_F(WorkspaceOneDriveColorTest, WritesFolderAfterFolderAndStopsWhenTheSignInIsCancelled) {
    BrowserWorkspaceModel& ws = make();
    QSet<QString> all;
    for (const QString& name : {u"A"_s, u"Bad"_s, u"C"_s, u"D"_s})
        all.insert(u"/od/"_s + name);
    ws.browserTabs().selectedTab()->setSelectedURLs(all);
    QSignalSpy status(&ws.fileOperationActivity(), &FileOperationActivity::statusTextChanged);
    const int listed = listingsOf(u"/od"_s);

    bool done = true;
    ASSERT_TRUE(
        runTo(ws.setOneDriveFolderColor(OneDriveFolderColor::teal), done, [this] { answerListings(); }));
    EXPECT_FALSE(done);
    // Bad has no place to write to and fails alone; the cancelled sign-in on C ends the run before D.
    EXPECT_EQ(writes, (QStringList{u"A"_s, u"C"_s}));
    // One forced refresh and one reload for the whole run, not one per folder. They happen
    // although the run ended early, because A did get its new colour.
    EXPECT_EQ(refreshes, QList<bool>{true});
    EXPECT_EQ(listingsOf(u"/od"_s), listed + 1);
    const std::optional<QString> banner = ws.browserTabs().selectedTab()->browser().errorMessage();
    ASSERT_TRUE(banner);
    // The count is 1 for Bad alone: C was cancelled and D never tried, and neither is reported as
    // failed.
    EXPECT_TRUE(banner->contains(u"1項目"_s)) << banner->toStdString();
    EXPECT_TRUE(banner->contains(u"Bad"_s)) << banner->toStdString();
    QStringList texts;
    // The text is an optional, and clearing it is an emission too; that one becomes an empty
    // string here.
    for (const QList<QVariant>& emitted : status)
        texts.append(emitted.first().value<std::optional<QString>>().value_or(QString()));
    EXPECT_EQ(texts.first(), u"OneDriveのフォルダーの色を保存中…"_s);
    EXPECT_TRUE(texts.contains(u"OneDriveの色を保存中（個人用 — a@b.c）…"_s));
    EXPECT_FALSE(ws.fileOperationActivity().isPerforming());

    // Signed out: refused before anything is written.
    writes.clear();
    harness.preferences.setUsesOneDriveSignIn(false);
    // No listings are answered during this call: the refusal comes first, so there is none to wait
    // for.
    ASSERT_TRUE(runTo(ws.setOneDriveFolderColor(OneDriveFolderColor::teal), done));
    EXPECT_FALSE(done);
    EXPECT_TRUE(writes.isEmpty());
}

// A cancelled sign-in is no failure: the note says which folders got the colour and how many were left
// as they were.
TEST_F(WorkspaceOneDriveColorTest, ACancelledSignInIsToldAsWhatWasDoneAndWhatWasNot) {
    // The folder whose sign-in was cancelled counts as left alone. In the first case A is done and
    // C and D remain, so 1 and 2; in the second the cancel comes at A already, so all 3 remain and
    // the sentence about saved colours is dropped.
    const struct {
        std::optional<OneDriveColorWriteError::Code> everyWrite;
        QString note;
    } cases[] = {
        {std::nullopt, // A is written; the sign-in is cancelled at C
         u"1項目のフォルダーの色を保存しました。OneDriveへのサインインをキャンセルしたため、2項目のフォルダーの色は変更していません。"_s},
        {OneDriveColorWriteError::cancelled,
         u"OneDriveへのサインインをキャンセルしたため、3項目のフォルダーの色は変更していません。"_s},
    };
    BrowserWorkspaceModel& ws = make();
    for (const auto& c : cases) {
        // An empty value hands the choice back to the writer's rule for "C"; a set one cancels at
        // the first folder.
        refusal = c.everyWrite;
        ws.browserTabs().selectedTab()->setSelectedURLs({u"/od/A"_s, u"/od/C"_s, u"/od/D"_s});
        bool done = true;
        ASSERT_TRUE(
            runTo(ws.setOneDriveFolderColor(OneDriveFolderColor::teal), done, [this] { answerListings(); }));
        EXPECT_FALSE(done);
        const BrowserModel& browser = ws.browserTabs().selectedTab()->browser();
        EXPECT_EQ(browser.errorMessage(), std::nullopt);
        EXPECT_EQ(browser.noteMessage().value_or(QString()), c.note);
        EXPECT_FALSE(ws.fileOperationActivity().isPerforming());
    }
}

TEST_F(WorkspaceOneDriveColorTest, PeriodicCheckReloadsOnlyCloudTabsAndOnlyWhenTheRevisionMoved) {
    BrowserWorkspaceModel& ws = make();
    const QUuid plainID = ws.browserTabs().addTab(u"/plain"_s, BrowserViewMode::list, false);
    answerListings();
    ASSERT_TRUE(finishes(ws.browserTabs().tab(plainID)->browser().waitUntilLoaded()));
    // Starts a check and answers listings until it is over. The answers are needed because a check
    // that finds a new revision lists tabs again.
    const auto tick = [&] {
        ws.refreshOneDriveColors();
        return waitUntil([&] {
            answerListings();
            return !ws.isCheckingOneDriveColors();
        });
    };
    // Counted after both tabs have loaded, so any later difference comes from a check.
    const int od = listingsOf(u"/od"_s);
    const int plain = listingsOf(u"/plain"_s);

    ASSERT_TRUE(tick()); // revision 0, as the tabs last showed: nothing reloads
    EXPECT_EQ(refreshes, QList<bool>{false});
    EXPECT_EQ(listingsOf(u"/od"_s), od);

    // A revision other than the one last shown reloads the OneDrive tab once. The plain tab has no
    // folder colours to renew and keeps its count.
    revision = 4;
    ASSERT_TRUE(tick());
    EXPECT_EQ(ws.oneDriveColorRevision(), 4);
    EXPECT_EQ(listingsOf(u"/od"_s), od + 1);
    EXPECT_EQ(listingsOf(u"/plain"_s), plain);

    // While the queue holds work no check starts.
    auto gate = std::make_shared<QSemaphore>();
    // The path is a label for the record; the job does not touch it and just waits at the gate.
    QCoro::Task<FileOperationBatchResult> blocker = ws.transfers().fileOperationManager().enqueue(
        ManagedFileOperationKind::copy, {u"/od/A"_s}, std::nullopt,
        FileOperationManager::blockingJob([gate](const auto&, const auto&) {
            gate->acquire();
            return FileOperationBatchResult{};
        }));
    // The revision has moved again, so a check that did start would have something to find. The
    // count of refreshes stays at the 2 from the ticks above, which shows that the service was not
    // even asked.
    revision = 5;
    ws.refreshOneDriveColors();
    EXPECT_FALSE(ws.isCheckingOneDriveColors());
    EXPECT_EQ(refreshes.size(), 2);
    // Opened and waited for before the test ends, so that no worker is still held while the
    // workspace is taken down.
    gate->release();
    EXPECT_TRUE(finishes([](QCoro::Task<FileOperationBatchResult> t) -> QCoro::Task<> {
        co_await std::move(t);
    }(std::move(blocker))));
}
