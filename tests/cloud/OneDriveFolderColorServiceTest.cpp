/*
 * Checks the service that reads folder colours and online page addresses from the OneDrive
 * client's sync databases and publishes them by local path. A test prepares a temporary home
 * through the ClientHome fixture, calls refresh, and then compares metadata, myFilesURL,
 * visibleRoots and revision. A refresh returns true only when what it publishes has changed. Many
 * tests turn on whether a refresh does any work, which depends on a one-second throttle, a
 * signature of the files involved and the force argument, so they move the fixture's clock by
 * hand.
 */
#include "cloud/OneDriveFolderColorService.h"
#include "OneDriveFixture.h"
#include "cloud/OneDriveAccounts.h"
#include "platform/Clock.h"
#include "platform/PathCodec.h"
#include "platform/PropertyList.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using ColorService = OneDriveFolderColorService;

namespace {

// Returns the full timespec, so that the time can later be put back to the nanosecond. The zeroed
// st makes a failed stat come out as time zero.
struct timespec modificationTime(const QString& path) {
    struct stat st {};
    ::stat(PathCodec::encode(path).constData(), &st);
    return st.st_mtim;
}

void setModificationTime(const QString& path, const struct timespec& time) {
    // utimensat takes the access time first and the modification time second; both are set to the
    // same value here.
    const struct timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, PathCodec::encode(path).constData(), times, 0), 0);
}

} // namespace

TEST_F(ClientHome, HomeWithoutTheClientFindsNothing) {
    auto service = makeService();
    EXPECT_FALSE(service->refresh(true));
    EXPECT_FALSE(service->refresh(false));
    // A forced refresh that finds nothing is still no change, so the revision does not move from
    // 0.
    EXPECT_EQ(service->revision(), 0);
    EXPECT_FALSE(service->metadata(home.path(u"Library/CloudStorage/OneDrive/x"_s)).has_value());
    EXPECT_FALSE(service->myFilesURL({home.root()}).has_value());
    EXPECT_TRUE(service->visibleRoots().empty());
}

TEST_F(ClientHome, RefreshPublishesMetadataAndTopPages) {
    standardClient();
    auto service = makeService();
    EXPECT_TRUE(service->refresh(false));
    EXPECT_EQ(service->revision(), 1);
    const auto metadata = service->metadata(docs());
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->color, OneDriveFolderColor::green);
    ASSERT_TRUE(metadata->account.has_value());
    EXPECT_EQ(metadata->account->consumerCID, u"abc"_s);

    // Spellings with "..", a doubled "/" and a decomposed accent find the same entry.
    EXPECT_EQ(service->metadata(home.root() + u"/Library/CloudStorage//OneDrive-Personal/x/../Docs/"_s),
              metadata);
    const QUrl top(u"https://onedrive.live.com/my?id=/personal/abc/Documents"_s);
    // A folder and a file below it share one top page. A set of paths gets a page only if it is
    // not empty and each path lies under a known root, as the next two checks show.
    EXPECT_EQ(service->myFilesURL({docs(), docs() + u"/a/b.txt"_s}), top);
    EXPECT_FALSE(service->myFilesURL({}).has_value());
    EXPECT_FALSE(service->myFilesURL({docs(), u"/tmp/elsewhere"_s}).has_value());

    const auto roots = service->visibleRoots();
    const QString visible = cloudFolder();
    // The visible folder maps to itself as well as being the value for the storage folder, so a
    // look-up works from either path.
    EXPECT_EQ(roots.at(visible), visible);
    EXPECT_EQ(roots.at(storage()), visible);
    EXPECT_EQ(roots.size(), 3u);
}

TEST_F(ClientHome, DecomposedNamesInTheDatabaseMatchComposedLookups) {
    // The domain attribute is what marks a cloud storage folder as OneDrive's; without it the
    // database entries would have no folder to belong to.
    attributes[cloudFolder()] = domainValue;
    // "e" followed by U+0301 is the decomposed form of "é". Both spellings are looked up below, so
    // stored names and requested paths have to be brought to one form.
    writeDatabase(u"Personal"_s, 1, u"Cafe\u0301"_s);
    auto service = makeService();
    ASSERT_TRUE(service->refresh(true));
    EXPECT_TRUE(service->metadata(home.path(u"Library/CloudStorage/OneDrive-Personal/Café"_s)).has_value());
    EXPECT_TRUE(
        service->metadata(home.path(u"Library/CloudStorage/OneDrive-Personal/Cafe\u0301"_s)).has_value());
}

TEST_F(ClientHome, ThrottleAndSignatureAvoidWork) {
    standardClient();
    auto service = makeService();
    ASSERT_TRUE(service->refresh(false));
    // Reset after the first refresh, so that the counter shows only the work of later ones.
    calls = 0;
    EXPECT_FALSE(service->refresh(false));
    EXPECT_EQ(calls, 0) << "a second refresh within one second touches no file";

    clock.advance(1s);
    EXPECT_FALSE(service->refresh(false));
    // Once the second has passed the files are looked at again, but their unchanged signature
    // means there is nothing new to publish.
    EXPECT_GT(calls, 0);

    // A forced refresh reads again and reports no change when the maps are equal.
    EXPECT_FALSE(service->refresh(true));
    EXPECT_EQ(service->revision(), 1);
    setColor(u"Personal"_s, 4);
    // The clock has not moved since the last refresh, so an unforced one would be held back by the
    // throttle and miss the new colour.
    EXPECT_TRUE(service->refresh(true));
    EXPECT_EQ(service->metadata(docs())->color, OneDriveFolderColor::teal);
    EXPECT_EQ(service->revision(), 2);
}

// Each step changes one part of what the signature covers and then advances the clock by a second,
// so that the throttle cannot hide the result.
TEST_F(ClientHome, ChangesOfTheWalReplacedFilesFoldersAndAccountListsAreSeen) {
    standardClient();
    auto service = makeService();
    ASSERT_TRUE(service->refresh(false));
    const QString database = syncDatabasePath(home.root(), u"Personal"_s);

    // The database changes but keeps its size and time: unseen until its write-ahead log changes.
    const auto before = modificationTime(database);
    setColor(u"Personal"_s, 6);
    setModificationTime(database, before);
    clock.advance(1s);
    EXPECT_FALSE(service->refresh(false));
    // An empty log file is enough: its appearance changes the signature, and the re-read then
    // finds colour 6 in the database itself. home.write takes a path relative to the home, hence
    // the cut of the root and its slash.
    home.write(database.mid(home.root().size() + 1) + u"-wal"_s, {});
    clock.advance(1s);
    EXPECT_TRUE(service->refresh(false));
    EXPECT_EQ(service->metadata(docs())->color, OneDriveFolderColor::purple);

    // A replaced database file with the same size and time: the new file number tells.
    const QString copy = database + u".new"_s;
    ASSERT_TRUE(QFile::copy(database, copy));
    {
        // The inner scope closes the database before the time is set below; a write on closing
        // would otherwise change the time again.
        SyncDatabaseBuilder db(copy, {.createTables = false});
        db.exec("UPDATE od_ClientFolder_Records SET folderColor = 7");
    }
    setModificationTime(copy, modificationTime(database));
    // The rename puts the copy in place under the old name, with the copy's own inode number.
    ASSERT_EQ(::rename(PathCodec::encode(copy).constData(), PathCodec::encode(database).constData()), 0);
    clock.advance(1s);
    EXPECT_TRUE(service->refresh(false));
    EXPECT_EQ(service->metadata(docs())->color, OneDriveFolderColor::pink);

    // A touched account list re-reads the databases: the account changes the metadata.
    writePersonalAccount(u"Personal"_s, u"zzz"_s);
    clock.advance(1s);
    EXPECT_TRUE(service->refresh(false));
    EXPECT_EQ(service->metadata(docs())->account->consumerCID, u"zzz"_s);

    // A removed OneDrive folder in the cloud storage folder.
    attributes.clear();
    clock.advance(1s);
    // Going from some entries to none also counts as a change, so the refresh returns true.
    EXPECT_TRUE(service->refresh(false));
    EXPECT_FALSE(service->metadata(docs()).has_value());
}

TEST_F(ClientHome, LaterDatabaseWinsAndDisagreeingTopPagesAreDropped) {
    attributes[cloudFolder()] = domainValue;
    writeDatabase(u"Business1"_s, 1);
    writeDatabase(u"Personal"_s, 2);
    {
        // Business1 claims the same folder with another top page; its sub-scope "Team" is its own.
        SyncDatabaseBuilder db(syncDatabasePath(home.root(), u"Business1"_s), {.createTables = false});
        db.scope(u"team"_s, storage() + u"/Team"_s, u"https://c-my.sharepoint.com/personal/me"_s, u"T"_s);
    }
    // The account list ties each database to an account by its folder name: "AccountInfo_Personal"
    // belongs to "Personal".
    const QString list = OneDriveAccounts::accountPreferenceFiles(home.root())[1];
    const QVariantMap entries{
        {u"AccountInfo_Personal"_s, QVariantMap{{u"UserEmail"_s, u"me@example.com"_s}, {u"cid"_s, u"abc"_s}}},
        {u"AccountInfo_Business1"_s, QVariantMap{{u"UserEmail"_s, u"me@c.com"_s},
                                                 {u"cid"_s, u"x"_s},
                                                 {u"TenantId"_s, u"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"_s}}},
    };
    home.write(list.mid(home.root().size() + 1), *PropertyList::encodeBinary(entries));

    auto service = makeService();
    ASSERT_TRUE(service->refresh(true));
    // "Personal" sorts after "Business1": its metadata wins.
    EXPECT_EQ(service->metadata(docs())->color, OneDriveFolderColor::orange);
    EXPECT_EQ(service->metadata(docs())->account->id, u"personal||abc"_s);
    // The drive's folder is claimed by both accounts with different top pages: no online root there,
    // and nothing shorter covers it. "Team" is claimed only by the business account.
    EXPECT_FALSE(service->myFilesURL({docs()}).has_value());
    // The page address is built from the scope's site: its path "/personal/me" plus "/Documents"
    // becomes the id, and the site itself precedes "/_layouts". The "x" below "Team" plays no part
    // in it.
    EXPECT_EQ(
        service->myFilesURL({cloudFolder() + u"/Team/x"_s}),
        QUrl(
            u"https://c-my.sharepoint.com/personal/me/_layouts/15/onedrive.aspx?id=/personal/me/Documents"_s));
}

TEST_F(ClientHome, BusyDatabaseKeepsOldMetadataAndRetriesWithoutWaiting) {
    standardClient();
    auto service = makeService();
    ASSERT_TRUE(service->refresh(false));
    SyncDatabaseBuilder writer(syncDatabasePath(home.root(), u"Personal"_s), {.createTables = false});
    // The open transaction keeps the service from reading the database, and the new colour stays
    // uncommitted until writer.commit().
    writer.exec("BEGIN EXCLUSIVE");
    writer.exec("UPDATE od_ClientFolder_Records SET folderColor = 8");
    clock.advance(1s);
    // Makes the signature differ, so that the refresh really tries to read the locked database and
    // does not stop at "nothing changed".
    home.write(u"Library/Application Support/OneDrive/settings/Personal/SyncEngineDatabase.db-wal"_s, "x");
    EXPECT_FALSE(service->refresh(false));
    EXPECT_FALSE(service->refresh(false)) << "retried at once, still busy";
    // A failed read must leave the published entries alone; dropping them would make colours
    // vanish whenever the client is writing.
    EXPECT_EQ(service->metadata(docs())->color, OneDriveFolderColor::green);
    writer.commit();
    // The clock has stood still since the first busy attempt, so this only succeeds if a busy
    // refresh does not start the throttle's second.
    EXPECT_TRUE(service->refresh(false)) << "no one-second wait after a busy database";
    EXPECT_EQ(service->metadata(docs())->color, OneDriveFolderColor::gray);
}

// Uses attributes on real folders in place of the fixture's map. The part after the provider's
// name and slash is the domain, and it becomes a folder name in the storage path, which is why
// "a/b" and ".." are turned down.
TEST_F(ClientHome, RealDomainAttributesSelectTheCloudStorageFolders) {
    const QString good = cloudFolder(u"OneDrive-Personal"_s);
    if (!setDomainAttribute(good, domainValue))
        GTEST_SKIP() << "the file system refuses user extended attributes";
    ASSERT_TRUE(setDomainAttribute(cloudFolder(u"Other"_s), "com.example.Provider/D"));
    ASSERT_TRUE(setDomainAttribute(cloudFolder(u"Slash"_s), "com.microsoft.OneDrive.FileProvider/a/b"));
    ASSERT_TRUE(setDomainAttribute(cloudFolder(u"Dots"_s), "com.microsoft.OneDrive.FileProvider/.."));
    // The control characters are removed and "E" remains as the domain. The literal is split
    // because a hex escape takes in every hex digit that follows, so "\x01E" would be read as one
    // character.
    ASSERT_TRUE(setDomainAttribute(cloudFolder(u"Controls"_s), "com.microsoft.OneDrive.FileProvider/\x01"
                                                               "E\n"));
    // The prefix is 36 bytes long, so the value is 36 + 4060 = 4096 bytes. A file system may
    // refuse one that large, so the result is only remembered for the message below; the expected
    // count is the same either way.
    const bool bigSet = setDomainAttribute(cloudFolder(u"Big"_s), "com.microsoft.OneDrive.FileProvider/" +
                                                                      QByteArray(4096 - 36, 'x'));
    cloudFolder(u"NoAttribute"_s);
    // No refresh is called: the visible roots are available without one.
    const ColorService service(home.root());
    const auto roots = service.visibleRoots();
    EXPECT_EQ(roots.at(good), good);
    EXPECT_EQ(roots.at(storage()), good);
    EXPECT_EQ(roots.at(storage(u"E"_s)), cloudFolder(u"Controls"_s));
    // Two folders are accepted, "OneDrive-Personal" and "Controls", and each contributes three
    // entries.
    EXPECT_EQ(roots.size(), 6u) << (bigSet ? "the 4096-byte attribute is left out" : "");
}

// Three threads refresh, one writes the database and three look things up. A look-up may see an
// older state but never a mixed or missing one.
TEST_F(ClientHome, ConcurrentRefreshesAndLookUpsSeeWholeStates) {
    standardClient();
    ColorService service(home.root(), Clock::system(), fakeCalls());
    // Publishes a first state before the threads start, because the readers count missing metadata
    // as a failure.
    ASSERT_TRUE(service.refresh(true));
    const QUrl top(u"https://onedrive.live.com/my?id=/personal/abc/Documents"_s);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            // Thread 0 forces each round while the other two alternate, so forced and throttled
            // refreshes overlap.
            for (int round = 0; round < 40; ++round)
                service.refresh(round % 2 == 0 || i == 0);
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < 40; ++round) {
            SyncDatabaseBuilder db(syncDatabasePath(home.root(), u"Personal"_s), {.createTables = false});
            // Lets the writer wait for a lock held by a refresh, where it would otherwise fail at
            // once.
            db.database().setBusyTimeout(10s);
            // 3 is green and 10 is light orange, the only two colours the readers accept. The
            // database also starts out green.
            db.exec(round % 2 ? "UPDATE od_ClientFolder_Records SET folderColor = 3"
                              : "UPDATE od_ClientFolder_Records SET folderColor = 10");
        }
    });
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            qint64 lastRevision = 0;
            while (!stop) {
                const auto metadata = service.metadata(docs());
                if (!metadata || (metadata->color != OneDriveFolderColor::green &&
                                  metadata->color != OneDriveFolderColor::lightOrange))
                    ++failures;
                // A database busy at the online-root read contributes no online roots to that refresh.
                const auto url = service.myFilesURL({docs()});
                if (url && *url != top)
                    ++failures;
                const qint64 revision = service.revision();
                // Revisions may repeat between two rounds but must not go backwards.
                if (revision < lastRevision)
                    ++failures;
                lastRevision = revision;
            }
        });
    }
    // Threads 0 to 3 are the refreshers and the writer, which end by themselves. The readers loop
    // until stop is set, so joining them before that would hang.
    for (std::size_t i = 0; i < 4; ++i)
        threads[i].join();
    stop = true;
    for (std::size_t i = 4; i < threads.size(); ++i)
        threads[i].join();
    EXPECT_EQ(failures, 0);
    service.refresh(true);
    const auto color = service.metadata(docs())->color;
    EXPECT_TRUE(color == OneDriveFolderColor::green || color == OneDriveFolderColor::lightOrange);
}
