#include "files/DirectoryService.h"
#include "TaskWait.h"
#include "browser/FinderTrashEmptying.h"
#include "files/VirtualLocation.h"
#include "operations/FileReplacementTransaction.h"
#include "operations/JournalRegistry.h"
#include "operations/PrivateState.h"
#include "operations/RecoveryLeftovers.h"
#include "operations/SharedFolder.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/DirectoryEntries.h"
#include "platform/FileSystemCalls.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "platform/ThreadPools.h"
#include "platform/Trash.h"
#include "preferences/UserFacingErrorFormatter.h"
#include "support/FixtureMountTable.h"
#include "support/TempTree.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

QStringList sortedNames(const QList<FileItem>& items) {
    QStringList names;
    for (const FileItem& item : items)
        names.append(item.name);
    names.sort();
    return names;
}

} // namespace

TEST(DirectoryServiceTest, HiddenFilesOnlyWhenAskedAndWorkFilesNever) {
    test::TempTree tree{{u"visible.txt"_s, u".DS_Store"_s, u".sorvandel-partial-99999999-x-a.txt"_s,
                         u".a.sorvandel-replacement-123"_s, u".sorvandel-replacement-transaction-abc.json"_s,
                         u"plain.sorvandel-replacement-kept"_s, u"sub/"_s}};
    // A partial copy this program made (an item someone else gave such a name is shown, see
    // CraftedJournalTest).
    ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(u".sorvandel-partial-99999999-x-a.txt"_s)));
    // A journal of this program's, held by its record; the file under a journal's name above is held by
    // none and is shown with the hidden items.
    FileReplacementTransaction replacement(tree.path(u"visible.txt"_s));
    ASSERT_TRUE(replacement.writeJournal(FileReplacementTransaction::Phase::prepared));
    const DirectoryService service;
    const auto visible = service.load(tree.root(), false, nullptr);
    ASSERT_TRUE(visible);
    EXPECT_EQ(sortedNames(*visible),
              (QStringList{u"plain.sorvandel-replacement-kept"_s, u"sub"_s, u"visible.txt"_s}));
    const auto all = service.load(tree.root(), true, nullptr);
    ASSERT_TRUE(all);
    EXPECT_EQ(sortedNames(*all),
              (QStringList{u".DS_Store"_s, u".sorvandel-replacement-transaction-abc.json"_s,
                           u"plain.sorvandel-replacement-kept"_s, u"sub"_s, u"visible.txt"_s}));
}

TEST(DirectoryServiceTest, EmptyAndHiddenOnlyFolders) {
    test::TempTree tree{{u"empty/"_s, u"hidden/.a"_s}};
    const DirectoryService service;
    EXPECT_EQ(service.load(tree.path(u"empty"_s), true, nullptr)->size(), 0);
    EXPECT_EQ(service.load(tree.path(u"hidden"_s), false, nullptr)->size(), 0);
    EXPECT_EQ(service.load(tree.path(u"hidden"_s), true, nullptr)->size(), 1);
}

TEST(DirectoryServiceTest, ErrorsForFilesOtherLocationsAndUnreadableFolders) {
    test::TempTree tree{{u"file.txt"_s, u"dir/"_s}};
    DirectoryService service;
    const auto onFile = service.load(tree.path(u"file.txt"_s), false, nullptr);
    ASSERT_FALSE(onFile);
    EXPECT_EQ(onFile.error().description, u"フォルダを開けません: "_s + tree.path(u"file.txt"_s));
    const auto onWeb = service.load(u"https://example.com/x"_s, false, nullptr);
    ASSERT_FALSE(onWeb);
    EXPECT_EQ(onWeb.error().description, u"ローカルファイル以外は開けません: https://example.com/x"_s);
    // Nothing there, or a file on the way: the folder does not exist, and the sentence says so.
    for (const QString& missing : {tree.path(u"missing"_s), tree.path(u"file.txt/inner"_s)}) {
        const auto absent = service.load(missing, false, nullptr);
        ASSERT_FALSE(absent);
        EXPECT_EQ(absent.error().code, int(DirectoryServiceError::Case::doesNotExist));
        EXPECT_EQ(UserFacingErrorFormatter::message(absent.error(), u"フォルダを読み込み"_s),
                  u"フォルダを読み込みできませんでした。フォルダが見つかりません: "_s + missing);
    }

    service.readEntryNames = [](const QString& folder) -> Result<std::vector<QByteArray>> {
        return fail(AppError::fromErrno(EACCES, FileAccess::Reading, folder));
    };
    const auto denied = service.load(tree.path(u"dir"_s), false, nullptr);
    ASSERT_FALSE(denied);
    EXPECT_TRUE(denied.error().isFoundation(FoundationCode::fileReadNoPermission));
}

TEST(DirectoryServiceTest, TheTrashOfANewAccountOpensEmptyAndOwnerOnly) {
    test::TempHome home;
    // The Trash lists the trash of every local volume: here the test's own alone, whatever other volume
    // with a trash of this user stands on the machine or in the temporary folder.
    const test::FixtureMountTable mounts({{home.root()}});
    ASSERT_TRUE(qputenv("XDG_DATA_HOME", home.path(u"new/data"_s).toUtf8()));
    const QString files = Trash::homeTrashFilesPath();
    const DirectoryService service;
    const auto listed = service.load(files, true, nullptr);
    ASSERT_TRUE(listed) << listed.error().description.toStdString();
    EXPECT_TRUE(listed->isEmpty());
    for (const QString& folder :
         {home.path(u"new"_s), Trash::homeTrashPath(), files, Trash::homeTrashPath() + u"/info"_s}) {
        struct stat status {};
        ASSERT_EQ(::lstat(PathCodec::encode(folder).constData(), &status), 0) << folder.toStdString();
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder.toStdString();
    }
    // Any other missing folder is still an error, and nothing is made for it.
    EXPECT_FALSE(service.load(home.path(u"missing/files"_s), true, nullptr));
    EXPECT_FALSE(QFileInfo::exists(home.path(u"missing"_s)));
}

// The Trash holds this user's trashed items of every local volume of the mount table, and emptying it
// removes exactly what it listed: a .Trash folder without the sticky bit (anyone could have made it)
// and the trash of a network mount are neither listed nor emptied.
TEST(DirectoryServiceTest, TheTrashListsEveryLocalVolumesTrashAndEmptyingRemovesExactlyThat) {
    test::TempHome home;
    const QString uid = QString::number(::geteuid());
    const QString stick = u"usb/.Trash-"_s + uid + u"/files/stick.txt"_s;
    const QString stickRecord = u"usb/.Trash-"_s + uid + u"/info/stick.txt.trashinfo"_s;
    const QString folder = u"disk/.Trash/"_s + uid + u"/files/folder"_s;
    const QString loose = u"loose/.Trash/"_s + uid + u"/files/loose.txt"_s;
    const QString remote = u"nas/.Trash-"_s + uid + u"/files/remote.txt"_s;
    home.create({u".local/share/Trash/files/home.txt"_s, u".local/share/Trash/info/home.txt.trashinfo"_s,
                 stick, stickRecord, folder + u"/inner.txt"_s, loose, remote});
    ASSERT_EQ(::chmod(PathCodec::encode(home.path(u"disk/.Trash"_s)).constData(), 01777), 0);
    ASSERT_EQ(::chmod(PathCodec::encode(home.path(u"loose/.Trash"_s)).constData(), 0777), 0);
    const test::FixtureMountTable mounts({{home.root()},
                                          {home.path(u"usb"_s), "vfat"},
                                          {home.path(u"disk"_s)},
                                          {home.path(u"loose"_s)},
                                          {home.path(u"nas"_s), "nfs4", "server:/nas"}});
    const Result<MountTable> table = MountTable::current();
    ASSERT_TRUE(table);
    DirectoryService service;
    service.trashVolumes = [&table] { return Trash::localMountPoints(*table); };

    const auto listed = service.load(Trash::homeTrashFilesPath(), false, nullptr);
    ASSERT_TRUE(listed) << listed.error().description.toStdString();
    QStringList paths;
    for (const FileItem& item : *listed)
        paths.append(item.url);
    paths.sort();
    QStringList expected{home.path(u".local/share/Trash/files/home.txt"_s), home.path(stick),
                         home.path(folder)};
    expected.sort();
    EXPECT_EQ(paths, expected);
    // Each is an item of a trash with its record beside it, as putting it back and deleting it need.
    EXPECT_TRUE(Trash::isInTrash(home.path(stick)));
    EXPECT_EQ(Trash::infoPathOf(home.path(stick)), home.path(stickRecord));

    ASSERT_TRUE(SystemFinderTrashEmptier().emptyTrashes(SystemFinderTrashEmptier::localMountPoints(table)));
    const auto after = service.load(Trash::homeTrashFilesPath(), true, nullptr);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isEmpty());
    EXPECT_FALSE(home.exists(stickRecord));
    EXPECT_TRUE(home.exists(loose));
    EXPECT_TRUE(home.exists(remote));
}

// A volume that stops answering (a FUSE server, local or not) holds only its own trash's read: the Trash
// lists the home trash and the volumes that answered in time, and its note names the one that did not. A
// read still held is joined by the next listing; once it answered, the note is gone.
TEST(DirectoryServiceTest, TheTrashListsTheVolumesThatAnswerAndNamesTheOneThatDoesNot) {
    test::TempHome home;
    const QString uid = QString::number(::geteuid());
    home.create({u".local/share/Trash/files/home.txt"_s, u"disk/.Trash-"_s + uid + u"/files/disk.txt"_s});
    const QString stuck = home.path(u"stuck volume"_s);
    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
    int held = 0;
    DirectoryService service;
    // Long enough for the volume that answers, on a busy machine too; the stuck one costs it each listing.
    service.volumeTrashAnswerWait = std::chrono::seconds(2);
    service.trashVolumes = [&] { return QStringList{home.path(u"disk"_s), stuck}; };
    service.volumeTrashFolders = [&](const QString& mountPoint) {
        if (mountPoint != stuck)
            return Trash::userTrashFolders({mountPoint});
        std::unique_lock lock(mutex);
        ++held;
        releasedChanged.wait(lock, [&] { return released; });
        return QStringList();
    };
    const auto names = [&] {
        const Result<QList<FileItem>> listed = service.load(Trash::homeTrashFilesPath(), false, nullptr);
        QStringList found;
        for (const FileItem& item : listed.value_or(QList<FileItem>()))
            found.append(item.name);
        return found;
    };

    for (int listing = 0; listing < 2; ++listing) {
        EXPECT_EQ(names(), (QStringList{u"disk.txt"_s, u"home.txt"_s}));
        EXPECT_EQ(service.takeNote(Trash::homeTrashFilesPath()),
                  u"ボリューム「stuck volume」が応答しないため、そのゴミ箱の項目を表示していません。"_s);
    }
    // The browser waits for the silent volume to list the Trash again once it answers.
    bool answered = false;
    QCoro::Task<> waiting =
        service.untilLeftOutVolumesAnswer(Trash::homeTrashFilesPath()).then([&](bool value) {
            answered = value;
        });
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered) << "the wait ended while the volume was silent";
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(held, 1) << "the second listing did not join the held read";
        released = true;
    }
    releasedChanged.notify_all();
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return answered;
    }));
    ThreadPools::forNetworkMount(ThreadPools::userInitiated(), stuck)->waitForDone();
    // A listing waits for a volume only until it answers: a long wait costs nothing here.
    service.volumeTrashAnswerWait = std::chrono::seconds(30);
    EXPECT_EQ(names(), (QStringList{u"disk.txt"_s, u"home.txt"_s}));
    EXPECT_EQ(service.takeNote(Trash::homeTrashFilesPath()), std::nullopt);
    EXPECT_EQ(service.takeNote(home.path(u"disk"_s)), std::nullopt);
    // Listed whole, the Trash waits for nothing.
    EXPECT_EQ(test::awaitTask(service.untilLeftOutVolumesAnswer(Trash::homeTrashFilesPath())), false);
    ThreadPools::forNetworkMount(ThreadPools::userInitiated(), stuck)->waitForDone();
}

TEST(DirectoryServiceTest, RecoveryRunsBeforeListingAndTheFolderIsReadAgain) {
    test::TempTree tree{{u"doc.txt"_s, u".sorvandel-replacement-transaction-1.json"_s, u"other"_s}};
    DirectoryService service;
    QStringList seenCandidates;
    service.recoverPendingTransactions = [&](const QString& folder,
                                             const QStringList& candidates) -> Result<bool> {
        EXPECT_EQ(folder, tree.root());
        seenCandidates = candidates;
        // The repair puts the replaced item back under its name.
        tree.write(u"restored.txt"_s, "x");
        return true;
    };
    const auto items = service.load(tree.root(), true, nullptr);
    ASSERT_TRUE(items);
    EXPECT_EQ(seenCandidates, QStringList{tree.path(u".sorvandel-replacement-transaction-1.json"_s)});
    // The file under a journal's name is held by no record: it is shown as a hidden item.
    EXPECT_EQ(sortedNames(*items), (QStringList{u".sorvandel-replacement-transaction-1.json"_s, u"doc.txt"_s,
                                                u"other"_s, u"restored.txt"_s}));

    service.recoverPendingTransactions = [](const QString& folder, const QStringList&) -> Result<bool> {
        return fail(AppError::posix(EIO, folder));
    };
    EXPECT_EQ(service.load(tree.root(), false, nullptr)->size(), 3); // a failed recovery is ignored
}

TEST(DirectoryServiceTest, ListingRepairsAReplacementLeftByADeadProcess) {
    constexpr pid_t deadPid = 999'991;
    PrivateState::setProcessProbe([](pid_t pid) { return pid == deadPid ? ESRCH : 0; });
    const auto restoreProbe = qScopeGuard([] { PrivateState::setProcessProbe({}); });
    test::TempTree tree;
    tree.write(u"Report.pdf"_s, "old");
    // The dead writer had moved the old item aside and not yet put the new one in place.
    FileReplacementTransaction transaction(tree.path(u"Report.pdf"_s));
    ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"Report.pdf"_s), transaction.backupURL()));
    ASSERT_TRUE(transaction.writeJournal(FileReplacementTransaction::Phase::backedUp));
    auto journal = FileReplacementTransaction::decodedJournal(transaction.journalURL());
    ASSERT_TRUE(journal);
    journal->processIdentifier = deadPid;
    journal->launchIdentifier = QUuid::createUuid();
    // Recorded as the dead writer recorded it (a journal is rewritten only by the object that wrote it).
    ASSERT_EQ(::unlink(PathCodec::encode(transaction.journalURL()).constData()), 0);
    RecordedJournal recorded(transaction.journalURL(), transaction.identifier());
    ASSERT_TRUE(recorded.write(FileReplacementTransaction::encodeJournal(*journal)));
    const QString deadPartial = u".sorvandel-partial-%1-x-Report.pdf"_s.arg(deadPid);
    const QString livePartial = WorkNames::partialTransferName(u"Next.pdf"_s);
    tree.write(deadPartial, "half");
    tree.write(livePartial, "half");
    // Each made by a copy of this program, which records what it makes.
    for (const QString& partial : {deadPartial, livePartial})
        ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(partial)));

    const auto items = DirectoryService().load(tree.root(), true, nullptr);
    ASSERT_TRUE(items);
    ASSERT_EQ(sortedNames(*items), QStringList{u"Report.pdf"_s});
    EXPECT_EQ(items->front().fileSize, 3);
    EXPECT_EQ(tree.read(u"Report.pdf"_s), "old");
    EXPECT_FALSE(tree.exists(PathCodec::fileName(transaction.journalURL())));
    EXPECT_FALSE(tree.exists(deadPartial));
    EXPECT_TRUE(tree.exists(livePartial)); // its writer lives: kept on disk, but never listed
}

TEST(DirectoryServiceTest, ListsNamesThatAreNotUtf8AndLargeFoldersInOrder) {
    test::TempTree tree;
    const QByteArray native = PathCodec::encode(tree.root()) + "/caf\xff.txt";
    ::close(::open(native.constData(), O_CREAT | O_WRONLY, 0644));
    for (int i = 0; i < 50; ++i)
        tree.write(u"n"_s + QString::number(i), {});
    DirectoryService service;
    service.parallelThreshold = 8;
    const auto items = service.load(tree.root(), false, nullptr);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 51);
    const auto odd = std::find_if(items->cbegin(), items->cend(),
                                  [](const FileItem& item) { return item.name.startsWith(u"caf"_s); });
    ASSERT_NE(odd, items->cend());
    EXPECT_EQ(PathCodec::encode(odd->url), native);
    EXPECT_EQ(odd->name, PathCodec::fileName(odd->url)); // shown with the byte escaped, never dropped
    // The item's path leads back to the very same file.
    const Result<FileItem> reread = FileItemReader().read(odd->url);
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, *odd);
    // The parallel build keeps the file system's order.
    DirectoryService serial;
    serial.parallelThreshold = 1 << 20;
    const auto serialItems = serial.load(tree.root(), false, nullptr);
    ASSERT_TRUE(serialItems);
    QStringList a, b;
    for (const FileItem& i : *items)
        a.append(i.url);
    for (const FileItem& i : *serialItems)
        b.append(i.url);
    EXPECT_EQ(a, b);
}

TEST(DirectoryServiceTest, AsynchronousListingAndCancellation) {
    test::TempTree tree{{u"a"_s, u"b"_s}};
    DirectoryService service;
    const auto listed = test::awaitTask(service.contents(tree.root(), false));
    ASSERT_TRUE(listed.has_value());
    ASSERT_TRUE(listed->has_value());
    EXPECT_EQ((*listed)->size(), 2);

    auto before = std::make_shared<CancellationToken>();
    before->cancel();
    const auto early = test::awaitTask(service.contents(tree.root(), false, before));
    ASSERT_TRUE(early.has_value());
    EXPECT_TRUE(!early->has_value() && early->error().isCancelled());

    // Cancelled while entries are being built: never a partial list.
    auto during = std::make_shared<CancellationToken>();
    service.readEntryNames = [during](const QString& folder) {
        during->cancel();
        return DirectoryEntries::names(folder);
    };
    const auto late = test::awaitTask(service.contents(tree.root(), false, during));
    ASSERT_TRUE(late.has_value());
    EXPECT_TRUE(!late->has_value() && late->error().isCancelled());
}

TEST(DirectoryServiceTest, ALargeFolderHandsItsFirstEntriesOnBeforeTheWholeListing) {
    test::TempTree tree;
    for (int i = 0; i < 40; ++i)
        tree.write(u"n"_s + QString::number(i), {});
    DirectoryService service;
    service.parallelThreshold = 8;
    service.firstBatchSize = 5;
    // The whole listing, synchronously: the batch is five of its entries as the file system gave them
    // (the whole listing then comes in name order).
    QList<FileItem> batch;
    const auto items =
        service.load(tree.root(), false, nullptr, [&](QList<FileItem> first) { batch = first; });
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 40);
    ASSERT_EQ(batch.size(), 5);
    for (const FileItem& item : batch)
        EXPECT_TRUE(items->contains(item)) << item.name.toStdString();

    // Through the main loop: once, on the main thread, before the listing ends.
    struct Delivery {
        qsizetype size = 0;
        bool onMainThread = false;
    };
    const auto list = [&](DirectoryService& lister, CancellationTokenPtr token) {
        auto deliveries = std::make_shared<QList<Delivery>>();
        QCoro::Task<Result<QList<FileItem>>> task =
            lister.contentsInBatches(tree.root(), false, token, [deliveries](QList<FileItem> first) {
                deliveries->append({first.size(), QThread::currentThread() == qApp->thread()});
            });
        auto ended = std::make_shared<qsizetype>(-1);
        const auto result = test::awaitTask(task.then([deliveries, ended](Result<QList<FileItem>> listed) {
            *ended = deliveries->size();
            return listed;
        }));
        return std::tuple{result, *deliveries, *ended};
    };
    const auto [listed, deliveries, deliveredBeforeTheEnd] = list(service, {});
    ASSERT_TRUE(listed && *listed);
    EXPECT_EQ((*listed)->size(), 40);
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries[0].size, 5);
    EXPECT_TRUE(deliveries[0].onMainThread);
    EXPECT_EQ(deliveredBeforeTheEnd, 1);

    // A folder below the threshold comes whole; a listing cancelled while it runs hands no entries on,
    // even those built before.
    DirectoryService small;
    small.parallelThreshold = 100;
    EXPECT_TRUE(std::get<1>(list(small, {})).isEmpty());
    auto token = std::make_shared<CancellationToken>();
    DirectoryService cancelled;
    cancelled.parallelThreshold = 8;
    cancelled.firstBatchSize = 5;
    // The listing reads the folder only once it is cancelled: a listing quick enough to end before the
    // cancellation would leave nothing to test.
    cancelled.readEntryNames = [token](const QString& folder) {
        while (token->sleepFor(std::chrono::hours(1))) {
        }
        return DirectoryEntries::names(folder);
    };
    const auto [cancelledResult, cancelledDeliveries] = [&] {
        auto deliveries = std::make_shared<QList<Delivery>>();
        QCoro::Task<Result<QList<FileItem>>> task =
            cancelled.contentsInBatches(tree.root(), false, token, [deliveries](QList<FileItem> first) {
                deliveries->append({first.size(), true});
            });
        token->cancel();
        const auto result = test::awaitTask(std::move(task));
        return std::pair{result, *deliveries};
    }();
    ASSERT_TRUE(cancelledResult);
    EXPECT_TRUE(!*cancelledResult && cancelledResult->error().isCancelled());
    EXPECT_TRUE(cancelledDeliveries.isEmpty());
}

TEST(DirectoryServiceTest, VirtualApplicationsMergeDesktopEntries) {
    test::TempHome home;
    qputenv("XDG_DATA_DIRS", (home.path(u"sys1"_s) + u":"_s + home.path(u"sys2"_s)).toUtf8());
    const auto entry = [](const QString& name, const QString& extra = {}) {
        return (u"[Desktop Entry]\nType=Application\nName="_s + name + u"\nName[ja]="_s + name +
                u"（日本語）\n"_s + extra)
            .toUtf8();
    };
    home.write(u"xdgdata/applications/foo.desktop"_s, entry(u"Foo"_s));
    qputenv("XDG_DATA_HOME", home.path(u"xdgdata"_s).toUtf8());
    home.write(u"sys1/applications/foo.desktop"_s, entry(u"Other Foo"_s));
    home.write(u"sys1/applications/bar.desktop"_s, entry(u"Bar"_s));
    home.write(u"sys1/applications/hidden.desktop"_s, entry(u"Hidden"_s, u"NoDisplay=true\n"_s));
    home.write(u"sys1/applications/readme.txt"_s, "x");
    home.write(u"sys2/applications/baz.desktop"_s, entry(u"Baz"_s));

    const DirectoryService service;
    const auto items = service.load(VirtualLocation::applicationsURL(), false, nullptr);
    ASSERT_TRUE(items);
    EXPECT_EQ(sortedNames(*items), (QStringList{u"Bar（日本語）"_s, u"Baz（日本語）"_s, u"Foo（日本語）"_s}));
    const auto foo = std::find_if(items->cbegin(), items->cend(),
                                  [](const FileItem& item) { return item.name.startsWith(u"Foo"_s); });
    ASSERT_NE(foo, items->cend());
    EXPECT_EQ(foo->url, home.path(u"xdgdata/applications/foo.desktop"_s));

    // Without the user's own folder the others still merge; a missing source is left out.
    qputenv("XDG_DATA_HOME", home.path(u"nothing"_s).toUtf8());
    EXPECT_EQ(VirtualLocation::applicationsSourceDirectories().first(), home.path(u"sys1/applications"_s));
    EXPECT_EQ(service.load(VirtualLocation::applicationsURL(), false, nullptr)->size(), 3);
}

// A replacement whose process was killed after its transfer: in a private folder the listing finishes
// it and shows only the new item; in one where another user can rename the user's items it removes
// nothing, shows the old item and the journal as hidden items, and says once, for the banner, that they
// are left for the user to delete.
TEST(DirectoryServiceTest, ASharedFoldersListingShowsWhatAnInterruptedOperationLeftAndSaysSoOnce) {
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared folder" : "private folder");
        test::TempTree tree;
        tree.write(u"Report.pdf"_s, "old");
        FileReplacementTransaction transaction(tree.path(u"Report.pdf"_s));
        ASSERT_TRUE(transaction.writeJournal(FileReplacementTransaction::Phase::prepared));
        // As the replacement does, the old item is walked before it is set aside.
        transaction.walkReplacedItem();
        ASSERT_TRUE(FileSystemCalls::renameNoReplace(tree.path(u"Report.pdf"_s), transaction.backupURL()));
        tree.write(u"Report.pdf"_s, "new");
        ASSERT_TRUE(transaction.writeJournal(FileReplacementTransaction::Phase::transferred));
        // As a process that is gone wrote it.
        Result<FileReplacementTransaction::Journal> journal =
            FileReplacementTransaction::decodedJournal(transaction.journalURL());
        ASSERT_TRUE(journal);
        journal->processIdentifier = 999'991;
        journal->launchIdentifier = QUuid::createUuid();
        ASSERT_EQ(::unlink(PathCodec::encode(transaction.journalURL()).constData()), 0);
        ASSERT_TRUE(RecordedJournal(transaction.journalURL(), transaction.identifier())
                        .write(FileReplacementTransaction::encodeJournal(*journal)));
        PrivateState::setProcessProbe([](pid_t) { return ESRCH; });
        const SharedFolder::Call rule = SharedFolder::call();
        SharedFolder::call() = [shared](int) { return shared; };

        DirectoryService service;
        const auto listed = service.load(tree.root(), true, nullptr);
        ASSERT_TRUE(listed);
        QStringList expected{u"Report.pdf"_s};
        if (shared)
            expected << PathCodec::fileName(transaction.backupURL())
                     << PathCodec::fileName(transaction.journalURL());
        expected.sort();
        EXPECT_EQ(sortedNames(*listed), expected);
        EXPECT_EQ(tree.read(u"Report.pdf"_s), "new");
        EXPECT_EQ(service.takeNote(tree.root()),
                  shared ? std::optional(RecoveryLeftovers::message()) : std::nullopt);
        // Said once: neither asking again nor listing again brings it back.
        EXPECT_EQ(service.takeNote(tree.root()), std::nullopt);
        ASSERT_TRUE(service.load(tree.root(), true, nullptr));
        EXPECT_EQ(service.takeNote(tree.root()), std::nullopt);

        SharedFolder::call() = rule;
        PrivateState::setProcessProbe({});
    }
}
