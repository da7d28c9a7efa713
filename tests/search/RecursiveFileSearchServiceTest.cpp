/*
 * Checks the recursive file search on real temporary trees: what matches, in which order hits
 * arrive, where the limit cuts, which folders are not entered, and how errors, retries, cancelling
 * and progress behave. Most tests go through the Search fixture, whose run method makes the
 * blocking call and collects progress reports; the cancelling test uses search, which returns a
 * future. The service's openDirectory, isCloudFolder, cloudRetryDelays and clock can be replaced,
 * so tests produce failures and stop time without a special file system.
 */
#include "files/RecursiveFileSearchService.h"
#include "files/DirectoryService.h"
#include "operations/FileReplacementTransaction.h"
#include "operations/WorkItemRecords.h"
#include "platform/Clock.h"
#include "platform/PathCodec.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QTest>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using SearchResult = Result<RecursiveFileSearchResult>;

// The progress list and the token live as long as the fixture and are not reset between runs, so a
// test that counts reports should run one search per fixture.
struct Search {
    RecursiveFileSearchService service;
    CancellationToken token;
    QList<RecursiveFileSearchResult> progress;

    SearchResult run(const QString& root, const QString& query, bool hidden = false, int maximum = 1000) {
        return service.searchInDirectoryTree(
            QUrl::fromLocalFile(root), query, hidden, maximum,
            [this](const RecursiveFileSearchResult& r) { progress.append(r); }, token);
    }
};

// Cuts off the root and the slash after it, so a hit below the root reads like b/deep, and keeps
// the order of the hits. The result is read unchecked, so it must hold a value.
QStringList relative(const TempTree& tree, const SearchResult& result) {
    QStringList out;
    for (const FileItem& item : result->items)
        out.append(item.url.mid(tree.root().size() + 1));
    return out;
}

// A relative target is resolved from the folder that holds the link, not from the working
// directory. Returns void because ASSERT_EQ needs it; a failure leaves only this helper, and the
// calling test goes on.
void symlinkAt(const TempTree& tree, const char* target, const QString& name) {
    ASSERT_EQ(::symlink(target, PathCodec::encode(tree.path(name)).constData()), 0);
}

} // namespace

TEST(RecursiveFileSearchService, EmptyQueryFindsEverythingBreadthFirst) {
    TempTree tree({u"b/deep/file"_s, u"a.txt"_s, u".hidden/inner"_s, u".dot"_s});
    Search search;
    const SearchResult result = search.run(tree.root(), QString());
    ASSERT_TRUE(result.has_value());
    QStringList found = relative(tree, result);
    // Stops the test on a wrong size, because the iterator cbegin() + 2 below needs at least two
    // entries.
    ASSERT_EQ(found.size(), 4);
    // Level by level: the two top entries in listing order, then b's child, then its child.
    EXPECT_EQ(QSet<QString>(found.cbegin(), found.cbegin() + 2), (QSet<QString>{u"a.txt"_s, u"b"_s}));
    EXPECT_EQ(found.mid(2), (QStringList{u"b/deep"_s, u"b/deep/file"_s}));
    EXPECT_FALSE(result->isTruncated);
    EXPECT_EQ(result->errorCount, 0);

    // Three more than before: .dot, .hidden and .hidden/inner, so a hidden folder is entered and
    // not merely listed.
    const SearchResult withHidden = search.run(tree.root(), QString(), true);
    EXPECT_EQ(withHidden->items.size(), 7);
    EXPECT_TRUE(relative(tree, withHidden).contains(u".hidden/inner"_s));
}

TEST(RecursiveFileSearchService, MatchesCaseInsensitivelyButNotAccents) {
    TempTree tree({u"xABCy.txt"_s, u"äbc"_s, u"sub/photo.abc/"_s, u"cafe\u0301.txt"_s, u"日本語ファイル"_s});
    Search search;
    // äbc is left out, since a plain a in the query does not match ä.
    EXPECT_EQ(relative(tree, search.run(tree.root(), u"abc"_s)).size(), 2); // xABCy.txt and sub/photo.abc
    EXPECT_EQ(relative(tree, search.run(tree.root(), u"txt"_s)).size(), 2);
    // The file name spells its é as e plus the combining accent U+0301, so the two spellings have
    // to be brought to one form before they are compared.
    EXPECT_EQ(relative(tree, search.run(tree.root(), u"café"_s)), QStringList{u"cafe\u0301.txt"_s});
    // The stored name literally starts with the letters cafe, so a plain substring test on the raw
    // text would wrongly find it.
    EXPECT_TRUE(search.run(tree.root(), u"cafe"_s)->items.isEmpty());
    EXPECT_EQ(relative(tree, search.run(tree.root(), u"ファイル"_s)), QStringList{u"日本語ファイル"_s});
    // The root is never a hit.
    EXPECT_TRUE(search.run(tree.path(u"sub"_s), u"sub"_s)->items.isEmpty());
}

TEST(RecursiveFileSearchService, LimitTruncatesOnlyWhenOneMoreHitExists) {
    TempTree tree({u"m1"_s, u"m2"_s, u"m3"_s, u"other"_s});
    Search search;
    // Three names match and the limit is three. The flag says that a further hit exists, not that
    // the limit was reached, so a full list alone must not set it.
    const SearchResult exact = search.run(tree.root(), u"m"_s, false, 3);
    EXPECT_EQ(exact->items.size(), 3);
    EXPECT_FALSE(exact->isTruncated);
    const SearchResult cut = search.run(tree.root(), u"m"_s, false, 2);
    EXPECT_EQ(cut->items.size(), 2);
    EXPECT_TRUE(cut->isTruncated);
    // A limit of zero is valid: no items come back, but the flag still tells whether anything
    // matched, true for m and false for zzz.
    EXPECT_TRUE(search.run(tree.root(), u"m"_s, false, 0)->isTruncated);
    const SearchResult none = search.run(tree.root(), u"zzz"_s, false, 0);
    EXPECT_TRUE(none->items.isEmpty());
    EXPECT_FALSE(none->isTruncated);
}

TEST(RecursiveFileSearchService, RefusesBadRequestsInOrder) {
    TempTree tree({u"file"_s});
    Search search;
    // Takes the error without checking for one, so each request made through this lambda has to
    // fail.
    const auto error = [&](const QUrl& url, int maximum) {
        return search.service.searchInDirectoryTree(url, u"x"_s, false, maximum, {}, search.token).error();
    };
    // Both arguments are bad here, and the error about the limit wins, which fixes the order of
    // the checks: limit first, then the kind of URL.
    const AppError negative = error(QUrl(u"https://example.com/x"_s), -1);
    EXPECT_EQ(negative.code, int(RecursiveFileSearchServiceError::invalidMaximumResults));
    EXPECT_EQ(negative.description, u"最大結果数には0以上を指定してください: -1"_s);
    EXPECT_EQ(error(QUrl(u"https://example.com/x"_s), 5).description,
              u"ローカルフォルダ以外は検索できません: https://example.com/x"_s);
    // The space in the name must appear as typed, not percent-encoded as it would be in a URL.
    EXPECT_EQ(error(QUrl::fromLocalFile(tree.path(u"gone dir"_s)), 5).description,
              u"検索するフォルダが存在しません: "_s + tree.path(u"gone dir"_s));
    EXPECT_EQ(error(QUrl::fromLocalFile(tree.path(u"file"_s)), 5).description,
              u"フォルダではないため検索できません: "_s + tree.path(u"file"_s));
}

TEST(RecursiveFileSearchService, NeverEntersPackagesOrSymbolicLinks) {
    TempTree tree({u"Tool.app/Contents/match-inside"_s, u"real/match-deep"_s});
    // Points back at the root, so a search that followed links would go round in circles; the link
    // itself may still be a hit.
    symlinkAt(tree, ".", u"match-loop"_s);
    // A second way back up, from one level down; following it would report the top entries again.
    symlinkAt(tree, "..", u"real/up"_s);
    Search search;
    const SearchResult result = search.run(tree.root(), u"match"_s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(relative(tree, result), (QStringList{u"match-loop"_s, u"real/match-deep"_s}));
    const SearchResult packages = search.run(tree.root(), u"app"_s);
    EXPECT_EQ(relative(tree, packages), QStringList{u"Tool.app"_s});

    // A package chosen as the root is not entered either, and this counts as an empty result, not
    // as an error.
    const SearchResult packageRoot = search.run(tree.path(u"Tool.app"_s), QString());
    ASSERT_TRUE(packageRoot.has_value());
    EXPECT_TRUE(packageRoot->items.isEmpty());
    EXPECT_EQ(packageRoot->errorCount, 0);
}

TEST(RecursiveFileSearchService, NeverListsEngineWorkFilesEvenWithHiddenItems) {
    TempTree tree({u"report.txt"_s, u".sorvandel-partial-123-ABC-report.txt"_s,
                   u".report.txt.sorvandel-replacement-XYZ"_s, u".report-visible"_s});
    ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(u".sorvandel-partial-123-ABC-report.txt"_s)));
    // A journal this program wrote and holds a record of.
    FileReplacementTransaction replacement(tree.path(u"report.txt"_s));
    ASSERT_TRUE(replacement.writeJournal(FileReplacementTransaction::Phase::prepared));
    Search search;
    // Only report.txt and .report-visible may remain. The partial and replacement names contain
    // report as well and hidden items are switched on, so nothing but their role as work files
    // keeps them out.
    EXPECT_EQ(relative(tree, search.run(tree.root(), u"report"_s, true)).size(), 2);
    // The record goes with the item, so that it vouches for no later item of another test on its inode.
    WorkItemRecords::releaseAt(tree.path(u".sorvandel-partial-123-ABC-report.txt"_s));
}

// One rule for the engine's work files: the search finds exactly the names a listing of the folder shows,
// so a visible name that merely holds a marker is found, a work item the program recorded making never
// is, and an item under a work name or a journal's name that nobody recorded is, as the user's.
TEST(RecursiveFileSearchService, FindsExactlyWhatTheListingShows) {
    TempTree tree({u"report.txt"_s, u".sorvandel-partial-1-A-report.txt"_s, u".sorvandel-archive-1-A"_s,
                   u".sorvandel-extract-1-A"_s, u".report.txt.sorvandel-replacement-XYZ"_s,
                   u".report.sorvandel-replacement-transaction-XYZ.json"_s,
                   u"report.sorvandel-replacement-kept"_s, u"my.sorvandel-partial-notes"_s,
                   u".report-visible"_s});
    ASSERT_TRUE(WorkItemRecords::recordMadeAt(tree.path(u".sorvandel-partial-1-A-report.txt"_s)));
    Search search;
    QStringList found = relative(tree, search.run(tree.root(), QString(), true));
    // Hidden items are on here just as in the search above, otherwise the two lists could not
    // agree.
    const Result<QList<FileItem>> listed = DirectoryService().load(tree.root(), true, nullptr);
    ASSERT_TRUE(listed.has_value());
    QStringList shown;
    for (const FileItem& item : *listed)
        shown.append(item.name);
    // The search and the listing each have their own order, so both are sorted first. The tree is
    // flat, which makes relative paths and plain names comparable.
    found.sort();
    shown.sort();
    EXPECT_EQ(found, shown);
    // Pins the names as well, since two lists that agree could both be wrong. Of the nine items
    // created, the recorded partial item and .report.txt.sorvandel-replacement-XYZ are missing;
    // the test makes no record for the latter.
    EXPECT_EQ(found,
              (QStringList{u".report-visible"_s, u".report.sorvandel-replacement-transaction-XYZ.json"_s,
                           u".sorvandel-archive-1-A"_s, u".sorvandel-extract-1-A"_s,
                           u"my.sorvandel-partial-notes"_s, u"report.sorvandel-replacement-kept"_s,
                           u"report.txt"_s}));
}

TEST(RecursiveFileSearchService, UnreadableFoldersAreCountedAndSiblingsStillSearched) {
    TempTree tree({u"locked/hit-hidden"_s, u"open/hit"_s});
    Search search;
    const QByteArray locked = PathCodec::encode(tree.path(u"locked"_s));
    const auto realOpen = search.service.openDirectory;
    // A failure is reported as a negative errno value. Faking it here does not depend on
    // permission bits, which root would get past.
    search.service.openDirectory = [&](const QByteArray& path) {
        return path == locked ? -EACCES : realOpen(path);
    };
    const SearchResult result = search.run(tree.root(), u"hit"_s);
    // hit-hidden would match too, but its folder could not be read; that costs one count in
    // errorCount and does not end the search.
    EXPECT_EQ(relative(tree, result), QStringList{u"open/hit"_s});
    EXPECT_EQ(result->errorCount, 1);

    // Even a root that cannot be opened gives a result with one error counted, unlike a missing
    // root, which is refused outright.
    search.service.openDirectory = [](const QByteArray&) { return -EACCES; };
    const SearchResult root = search.run(tree.root(), u"hit"_s);
    EXPECT_TRUE(root->items.isEmpty());
    EXPECT_EQ(root->errorCount, 1);
}

TEST(RecursiveFileSearchService, CloudFoldersAreRetriedTwice) {
    TempTree tree({u"cloud/hit"_s});
    Search search;
    search.service.isCloudFolder = [](const QString&) { return true; };
    // Two delays allow two retries, so a folder is tried three times in all.
    search.service.cloudRetryDelays = {1ms, 3ms};
    const auto realOpen = search.service.openDirectory;
    // The first two attempts fail and the third opens the folder. The counter may drop below zero
    // afterwards, where the test for > 0 stays false.
    int failuresLeft = 2;
    search.service.openDirectory = [&](const QByteArray& path) {
        return failuresLeft-- > 0 ? -EIO : realOpen(path);
    };
    const SearchResult retried = search.run(tree.path(u"cloud"_s), u"hit"_s);
    EXPECT_EQ(retried->items.size(), 1);
    EXPECT_EQ(retried->errorCount, 0);

    // Three failures use up the first attempt and both retries; the folder is then counted as one
    // error, not as three.
    failuresLeft = 3;
    const SearchResult failed = search.run(tree.path(u"cloud"_s), u"hit"_s);
    EXPECT_TRUE(failed->items.isEmpty());
    EXPECT_EQ(failed->errorCount, 1);
}

TEST(RecursiveFileSearchService, CancellingDuringARetrySleepEndsAtOnce) {
    TempTree tree({u"cloud/hit"_s});
    RecursiveFileSearchService service;
    service.isCloudFolder = [](const QString&) { return true; };
    // With an hour to sleep, the test can only end soon if cancelling interrupts the wait.
    service.cloudRetryDelays = {1h};
    // Atomic because the search sets it from a worker thread while the test thread polls it.
    std::atomic<bool> opened = false;
    service.openDirectory = [&](const QByteArray&) {
        opened = true;
        return -EIO;
    };
    auto token = std::make_shared<CancellationToken>();
    auto future = service.search(QUrl::fromLocalFile(tree.root()), u"hit"_s, false, 10, {}, token);
    // Cancelling before the folder was tried would only show the early check; waiting for the
    // first failed attempt lets the search get as far as its retry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.load(); }));
    token->cancel();
    future.waitForFinished();
    ASSERT_FALSE(future.result().has_value());
    EXPECT_TRUE(future.result().error().isCancelled());

    auto cancelled = std::make_shared<CancellationToken>();
    cancelled->cancel();
    // With a token cancelled beforehand the future is already finished on return, so no waiting is
    // needed before reading it.
    auto immediate = service.search(QUrl::fromLocalFile(tree.root()), u"hit"_s, false, 10, {}, cancelled);
    EXPECT_TRUE(immediate.isFinished());
    EXPECT_TRUE(immediate.result().error().isCancelled());
}

TEST(RecursiveFileSearchService, ReportsProgressEvery32Hits) {
    QStringList paths;
    // Spreads 70 hits over the folders d0, d1 and d2, whose own names do not match hit and so add
    // nothing to the count.
    for (int i = 0; i < 70; ++i)
        paths.append(u"d%1/hit%2"_s.arg(i % 3).arg(i));
    TempTree tree(paths);
    Search search;
    // Time stands still, so only the hit count can trigger a report, however slow the machine is.
    ManualScheduler stoppedClock;
    search.service.clock = &stoppedClock;
    const SearchResult result = search.run(tree.root(), u"hit"_s);
    EXPECT_EQ(result->items.size(), 70);
    // Reports come at 32 and 64 hits, and each carries the whole list so far, not only the new
    // items. More reports are allowed, but the at() calls below need two.
    ASSERT_GE(search.progress.size(), 2);
    EXPECT_EQ(search.progress.at(0).items.size(), 32);
    EXPECT_EQ(search.progress.at(1).items.size(), 64);
    EXPECT_FALSE(search.progress.at(0).isTruncated);
}
