/*
 * Checks the sidebar's favourites: adding, pointing them elsewhere, naming, grouping, reordering
 * and following folders that moved. Additions, changes of folder and local rebases depend on
 * whether a folder exists; that is looked up off the main thread, so the list changes only once
 * the answer is back. Tests of the outcome use the helpers ending in Now and compare right after
 * them, while tests of the waiting call the model directly, check that nothing has changed yet,
 * and then use waitUntil. Separators sit in the same list as the folders and so count in its
 * order, but they make no rows.
 */
#include "SidebarTestSupport.h"

#include "support/FixtureMountTable.h"
#include "support/HeldVolume.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>
#include <QUuid>
#include <atomic>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Marks a group header with # so that an expected list can tell it from a favourite of the same
// name.
QStringList rowIds(const QList<FavoriteRow>& rows) {
    QStringList ids;
    for (const FavoriteRow& row : rows)
        ids.append(row.kind == FavoriteRow::Kind::groupHeader ? u"#"_s + row.groupName : row.favorite.name);
    return ids;
}

TEST_F(SidebarTest, StartsWithTheDefaultGroupAlone) {
    SidebarModel& sidebar = makeModel();
    // A header row does not depend on its group having favourites, so an empty list still gives
    // one row.
    EXPECT_TRUE(sidebar.favorites().isEmpty());
    EXPECT_EQ(sidebar.favoriteGroups(), QStringList{u"お気に入り"_s});
    EXPECT_EQ(rowIds(sidebar.favoriteRows()), QStringList{u"#お気に入り"_s});
}

TEST_F(SidebarTest, AddsOnlyNewExistingFolders) {
    SidebarModel& sidebar = makeModel();
    // A plain file, a missing path, a web address and a virtual folder are refused in turn; none
    // of them is an existing folder on disk.
    EXPECT_FALSE(addFavoriteNow(sidebar, path(u"file.txt"_s)));
    EXPECT_FALSE(addFavoriteNow(sidebar, path(u"missing"_s)));
    EXPECT_FALSE(addFavoriteNow(sidebar, u"https://example.com/a"_s));
    EXPECT_FALSE(addFavoriteNow(sidebar, u"sorvandel-virtual://applications"_s));
    // Nothing of the favourites saved (the start saves keys of its own).
    EXPECT_FALSE(defaults.contains(key));
    EXPECT_FALSE(defaults.contains(key + u".metadata.v2"_s));

    ASSERT_TRUE(addFavoriteNow(sidebar, path(u"x/../a"_s)));
    EXPECT_EQ(urls(), QStringList{path(u"a"_s)}); // stored standardized
    EXPECT_EQ(sidebar.favorites().at(0).name, u"a"_s);
    // Both spellings reduce to the folder already listed, because duplicates are compared in
    // standardized form.
    EXPECT_FALSE(addFavoriteNow(sidebar, path(u"a/."_s)));
    EXPECT_FALSE(addFavoriteNow(sidebar, path(u"b/../a"_s)));
}

TEST_F(SidebarTest, AFolderIsLookedAtOffTheMainThreadBeforeItIsAdded) {
    SidebarModel::Environment env = environment();
    QThread* const mainThread = QThread::currentThread();
    // The hook below runs on whichever thread does the look, so the counter it shares with the
    // test is atomic.
    std::atomic<int> checkedOnMainThread = 0;
    env.isFolder = [&](const QString& candidate) {
        if (QThread::currentThread() == mainThread)
            ++checkedOnMainThread;
        return QFileInfo(candidate).isDir();
    };
    SidebarModel& sidebar = makeModel(std::move(env));

    // Nothing changed yet: the folder comes when the look answers, into the group asked for.
    sidebar.addFavorite(path(u"x/a"_s), std::nullopt, u"共有"_s);
    sidebar.addFavorite(path(u"x/missing"_s));
    EXPECT_TRUE(urls().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return urls() == QStringList{path(u"x/a"_s)}; }))
        << urls().join(u' ').toStdString();
    EXPECT_EQ(sidebar.favorites().at(0).group, u"共有"_s);
    EXPECT_EQ(checkedOnMainThread, 0);
    // The missing one never arrives; a second add of the same folder changes nothing.
    EXPECT_FALSE(addFavoriteNow(sidebar, path(u"x/a"_s)));
    EXPECT_EQ(urls(), QStringList{path(u"x/a"_s)});
}

// While a volume does not answer, adding a folder on it, pointing a favourite there and following a move
// onto it leave the window answering: each look waits off the main thread, and the favourites change once
// the volume answers.
TEST_F(SidebarTest, AVolumeThatDoesNotAnswerHoldsNoLookOnTheMainThread) {
    home.create({u"held/a/"_s, u"held/b/"_s, u"held/c/"_s});
    const QString held = path(u"held"_s);
    // Lists the held folder as a mount of its own with a disk file system type. Favourites rebased
    // onto a network mount are not looked at, and the third request below would then have nothing
    // to wait for.
    const FixtureMountTable mounts({{u"/"_s}, {held, "fuse.exfat", "/dev/held"}});
    SidebarModel& sidebar = makeModel();
    // Both favourites go in before the volume is held, since the edit and the rebase below need
    // entries to change.
    ASSERT_TRUE(addFavoriteNow(sidebar, path(u"a"_s)));
    ASSERT_TRUE(addFavoriteNow(sidebar, path(u"b"_s)));

    HeldVolume stopped(held);
    // From here until the release a look below this folder gets no answer, so the three calls that
    // follow have to return without one.
    stopped.hold();
    sidebar.addFavorite(path(u"held/a"_s));
    sidebar.setFavoriteURLWhenChecked(path(u"a"_s), path(u"held/b"_s));
    sidebar.rebaseFavorites(path(u"b"_s), path(u"held/c"_s));
    // Comes before the other checks: unless a look is really stuck on the volume, they would pass
    // for a model that does nothing at all.
    EXPECT_TRUE(stopped.waitUntilHeld()) << "nothing looked at the held volume";
    EXPECT_TRUE(HeldVolume::mainThreadAnswers()) << "the window stopped answering";
    EXPECT_EQ(stopped.mainThreadPaths(), QStringList()) << "the main thread looked at the held volume";
    EXPECT_EQ(urls(), (QStringList{path(u"a"_s), path(u"b"_s)})); // nothing before the answers

    stopped.release();
    // The edit turns a into held/b and the rebase turns b into held/c, each in its place, and the
    // added held/a goes behind them.
    EXPECT_TRUE(waitUntil([&] {
        return urls() == QStringList{path(u"held/b"_s), path(u"held/c"_s), path(u"held/a"_s)};
    })) << urls().join(u' ').toStdString();
    settleFavoriteLooks(sidebar);
}

TEST_F(SidebarTest, InsertsAfterItsGroupOrAtAClampedIndex) {
    SidebarModel& sidebar = makeModel();
    ASSERT_TRUE(addFavoriteNow(sidebar, path(u"a"_s), std::nullopt, u"B"_s));
    ASSERT_TRUE(addFavoriteNow(sidebar, path(u"b"_s), std::nullopt, u"C"_s));
    // Group B ends with a, so c goes in right behind it and pushes b of group C back, giving a, c,
    // b.
    ASSERT_TRUE(addFavoriteNow(sidebar, path(u"c"_s), std::nullopt, u"B"_s));
    EXPECT_EQ(urls(), (QStringList{path(u"a"_s), path(u"c"_s), path(u"b"_s)}));
    // A group named while adding a favourite is created by that, behind the default group and in
    // order of first use.
    EXPECT_EQ(sidebar.favoriteGroupNames(), (QStringList{u"お気に入り"_s, u"B"_s, u"C"_s}));

    // An index outside the list is clamped: -5 becomes 0, and 99 becomes 4, the end of the four
    // entries there are by then.
    ASSERT_TRUE(addFavoriteNow(sidebar, path(u"x"_s), -5));
    ASSERT_TRUE(addFavoriteNow(sidebar, path(u"y"_s), 99));
    EXPECT_EQ(urls().first(), path(u"x"_s));
    EXPECT_EQ(urls().last(), path(u"y"_s));
    // Without a group, the first group; nothing of it existed, so after the end.
    EXPECT_EQ(sidebar.favorites().first().group, u"お気に入り"_s);
}

TEST_F(SidebarTest, SeparatorsLandAfterTheirFavouriteAndAreRemovedByURL) {
    SidebarModel& sidebar = makeModel();
    addFavoriteNow(sidebar, path(u"a"_s), std::nullopt, u"B"_s);
    addFavoriteNow(sidebar, path(u"b"_s), std::nullopt, u"B"_s);
    const QString separator = sidebar.addFavoriteSeparator(path(u"a"_s), u"B"_s);
    ASSERT_TRUE(separator.startsWith(u"sorvandel-favorite-separator://"_s));
    // The scheme with its colon and slashes is 31 characters long, so mid(31) is the id behind it.
    EXPECT_FALSE(QUuid::fromString(separator.mid(31)).isNull());
    // Parsing alone would also accept a UUID in braces, which has 38 characters; the size pins the
    // form without them.
    EXPECT_EQ(separator.mid(31).size(), 36);
    // A separator goes directly behind the favourite it is given, not to the end of the group.
    EXPECT_EQ(urls(), (QStringList{path(u"a"_s), separator, path(u"b"_s)}));
    const SidebarLocation& entry = sidebar.favorites().at(1);
    EXPECT_TRUE(entry.isSeparator);
    EXPECT_EQ(entry.group, u"B"_s);
    EXPECT_EQ(entry.name, QString());
    // Separators are no rows.
    EXPECT_EQ(rowIds(sidebar.favoriteRows()), (QStringList{u"#お気に入り"_s, u"#B"_s, u"a"_s, u"b"_s}));

    EXPECT_TRUE(sidebar.removeFavorite(path(u"a"_s)));
    EXPECT_EQ(urls(), (QStringList{separator, path(u"b"_s)})); // the separator stays where it was
    // The id in the URL tells one separator from another, so it is removed the way a folder is,
    // and a second try finds nothing.
    EXPECT_TRUE(sidebar.removeFavorite(separator));
    EXPECT_FALSE(sidebar.removeFavorite(separator));
}

TEST_F(SidebarTest, MovingRowsRegroupsFavouritesWithTheirSeparators) {
    // The numbers in from count rows, headers included and separators not. The target is a gap
    // between rows, counted before the moved rows are taken out, so with five rows 5 means behind
    // the last one.
    struct Case {
        const char* name;
        QList<int> from;
        int to;
        QStringList expected; // name/group, separators as "-/group"
    };
    // Rows: [#A, a1(a), a2(b), #B, b1(c)], a separator after a1.
    const QList<Case> cases{
        {"favourite to the end joins the last group", {2}, 5, {u"a/A"_s, u"-/A"_s, u"c/B"_s, u"b/B"_s}},
        {"header above the first group's favourites", {3}, 1, {u"a/B"_s, u"-/B"_s, u"b/B"_s, u"c/B"_s}},
        {"favourite with its separator below another", {1}, 3, {u"b/A"_s, u"a/A"_s, u"-/A"_s, u"c/B"_s}},
        {"favourite above every header goes to the first group",
         {4},
         0,
         {u"c/A"_s, u"a/A"_s, u"-/A"_s, u"b/A"_s}},
    };
    // After a move each favourite belongs to the nearest header above it. In the second case the
    // rows become #A, #B, a, b, c, so all three favourites land in B. In the last case c stands
    // above both headers and takes the first group.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults outlive the model of each case; without clearing them the next case would
        // start from the favourites saved by the one before.
        defaults.clear();
        SidebarModel& sidebar = makeModel();
        // Renamed before anything is added, so that a and b, which name no group, go into A.
        sidebar.renameFavoriteGroup(u"お気に入り"_s, u"A"_s);
        addFavoriteNow(sidebar, path(u"a"_s));
        addFavoriteNow(sidebar, path(u"b"_s));
        addFavoriteNow(sidebar, path(u"c"_s), std::nullopt, u"B"_s);
        // Added last but placed behind a, so before the move the list reads a, separator, b, c.
        sidebar.addFavoriteSeparator(path(u"a"_s), u"A"_s);
        sidebar.moveFavoriteRows(c.from, c.to);
        QStringList got;
        for (const SidebarLocation& entry : sidebar.favorites())
            got.append((entry.isSeparator ? u"-"_s : entry.name) + u'/' + entry.group);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(sidebar.favoriteGroups(), (QStringList{u"A"_s, u"B"_s})); // group order never moves
    }
}

TEST_F(SidebarTest, AMoveThatChangesNothingSavesNothingAndLeadingSeparatorsGo) {
    SidebarModel& sidebar = makeModel();
    addFavoriteNow(sidebar, path(u"a"_s));
    addFavoriteNow(sidebar, path(u"b"_s));
    const int writes = defaults.writeCount();
    QSignalSpy published(&sidebar, &SidebarModel::favoritesChanged);
    // The rows are the header, a and b. Gaps 1 and 2 are the two sides of row 1, so either drop
    // puts a back where it was, and nothing may be saved or announced.
    sidebar.moveFavoriteRows({1}, 1);
    sidebar.moveFavoriteRows({1}, 2);
    EXPECT_EQ(defaults.writeCount(), writes);
    EXPECT_TRUE(published.isEmpty());

    sidebar.addFavoriteSeparator(std::nullopt, std::nullopt);
    sidebar.moveFavoriteRows({}, 0); // the separator is now last: it travels with b
    ASSERT_EQ(sidebar.favorites().size(), 3);
    // Puts c first so that its separator, which stays behind when c is removed, ends up ahead of
    // all other entries.
    addFavoriteNow(sidebar, path(u"c"_s), 0);
    const QString leading = sidebar.addFavoriteSeparator(path(u"c"_s), std::nullopt);
    sidebar.removeFavorite(path(u"c"_s));
    ASSERT_EQ(urls().first(), leading);
    sidebar.moveFavoriteRows({1}, 0); // a separator before every favourite has nothing to travel with
    EXPECT_FALSE(urls().contains(leading));
}

TEST_F(SidebarTest, ChangesAFavouritesFolderNameAndGroup) {
    SidebarModel& sidebar = makeModel();
    addFavoriteNow(sidebar, path(u"a"_s));
    addFavoriteNow(sidebar, path(u"b"_s));
    const QString separator = sidebar.addFavoriteSeparator(std::nullopt, std::nullopt);
    // Refused in turn: the folder it already has, a folder that is another favourite, a plain
    // file, and a separator, which has no folder to change.
    EXPECT_FALSE(setFavoriteURLNow(sidebar, path(u"a"_s), path(u"a"_s)));
    EXPECT_FALSE(setFavoriteURLNow(sidebar, path(u"a"_s), path(u"b"_s)));
    EXPECT_FALSE(setFavoriteURLNow(sidebar, path(u"a"_s), path(u"file.txt"_s)));
    EXPECT_FALSE(setFavoriteURLNow(sidebar, separator, path(u"c"_s)));
    ASSERT_TRUE(setFavoriteURLNow(sidebar, path(u"a"_s), path(u"c"_s)));
    // A favourite that was not renamed takes the name of its new folder.
    EXPECT_EQ(sidebar.favorites().at(0).name, u"c"_s);

    // A name of spaces is refused and not taken as a wish to go back to the folder's name; one
    // with text is trimmed and marked as custom.
    EXPECT_FALSE(sidebar.renameFavorite(path(u"c"_s), u"   "_s));
    ASSERT_TRUE(sidebar.renameFavorite(path(u"c"_s), u"  仕事 \n"_s));
    EXPECT_EQ(sidebar.favorites().at(0).name, u"仕事"_s);
    EXPECT_TRUE(sidebar.favorites().at(0).hasCustomName);
    ASSERT_TRUE(setFavoriteURLNow(sidebar, path(u"c"_s), path(u"x"_s)));
    EXPECT_EQ(sidebar.favorites().at(0).name, u"仕事"_s); // a custom name survives

    ASSERT_TRUE(sidebar.setFavoriteGroup(path(u"x"_s), u" 新 "_s));
    EXPECT_EQ(sidebar.favorites().at(0).group, u"新"_s);
    EXPECT_EQ(urls().at(0), path(u"x"_s)); // its place does not change
    // Blank text is accepted for a group, unlike for a name, and means the first group.
    ASSERT_TRUE(sidebar.setFavoriteGroup(path(u"x"_s), u" "_s));
    EXPECT_EQ(sidebar.favorites().at(0).group, u"お気に入り"_s);
    EXPECT_FALSE(sidebar.setFavoriteGroup(path(u"missing"_s), u"新"_s));
}

// The folder an edited favourite is pointed at is looked at off the main thread; the favourite changes
// only when a folder is found there, keeping its custom name, group and place.
TEST_F(SidebarTest, AnEditedFavouritesNewFolderIsLookedAtOffTheMainThread) {
    SidebarModel::Environment env = environment();
    QThread* const mainThread = QThread::currentThread();
    std::atomic<int> lookedAtOnMainThread = 0;
    // Looks are counted apart by thread: the main thread's count must stay 0, and this one tells
    // when the looks have been made.
    std::atomic<int> lookedAtElsewhere = 0;
    env.isFolder = [&](const QString& candidate) {
        ++(QThread::currentThread() == mainThread ? lookedAtOnMainThread : lookedAtElsewhere);
        return QFileInfo(candidate).isDir();
    };
    SidebarModel& sidebar = makeModel(std::move(env));
    ASSERT_TRUE(addFavoriteNow(sidebar, path(u"a"_s), std::nullopt, u"仕事"_s));
    ASSERT_TRUE(addFavoriteNow(sidebar, path(u"b"_s)));
    ASSERT_TRUE(sidebar.renameFavorite(path(u"a"_s), u"作業"_s));
    // Adding the two favourites caused looks of its own, so both counts start again and cover only
    // the edits below.
    lookedAtOnMainThread = 0;
    lookedAtElsewhere = 0;

    // Three targets to be turned down: a plain file, a missing path, and b, which is a favourite
    // already.
    for (const QString& refused : {path(u"file.txt"_s), path(u"missing"_s), path(u"b"_s)})
        sidebar.setFavoriteURLWhenChecked(path(u"a"_s), refused);
    sidebar.setFavoriteURLWhenChecked(path(u"a"_s), path(u"x/../c"_s));
    EXPECT_EQ(urls(), (QStringList{path(u"a"_s), path(u"b"_s)})); // nothing before the answer
    ASSERT_TRUE(waitUntil([&] {
        return urls() == QStringList{path(u"c"_s), path(u"b"_s)};
    })) << urls().join(u' ').toStdString();
    EXPECT_EQ(sidebar.favorites().at(0).name, u"作業"_s);
    EXPECT_EQ(sidebar.favorites().at(0).group, u"仕事"_s);
    EXPECT_EQ(lookedAtOnMainThread, 0);
    // Three refused targets and one accepted make four looks, so b is looked at too although it is
    // already listed.
    EXPECT_TRUE(waitUntil([&] { return lookedAtElsewhere == 4; }));
    // The refused folders never arrive, also not after their looks have ended.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(urls(), (QStringList{path(u"c"_s), path(u"b"_s)}));
}

TEST_F(SidebarTest, RenamesAndRemovesGroups) {
    SidebarModel& sidebar = makeModel();
    addFavoriteNow(sidebar, path(u"a"_s));
    addFavoriteNow(sidebar, path(u"b"_s), std::nullopt, u"B"_s);
    addFavoriteNow(sidebar, path(u"c"_s));
    // Refused in turn: the name it already has, a blank name, and the name of another group.
    // Groups are addressed by name, so two of the same name could not be told apart.
    EXPECT_FALSE(sidebar.renameFavoriteGroup(u"B"_s, u"B"_s));
    EXPECT_FALSE(sidebar.renameFavoriteGroup(u"B"_s, u"  "_s));
    EXPECT_FALSE(sidebar.renameFavoriteGroup(u"B"_s, u"お気に入り"_s));
    ASSERT_TRUE(sidebar.renameFavoriteGroup(u"B"_s, u"仕事"_s));
    EXPECT_EQ(sidebar.favoriteGroups(), (QStringList{u"お気に入り"_s, u"仕事"_s}));
    // The third favourite added, c, went in behind a of its own group, so the list is a, c, b and
    // index 2 is b.
    EXPECT_EQ(sidebar.favorites().at(2).group, u"仕事"_s);

    sidebar.removeFavoriteGroup(u"お気に入り"_s); // the first group stays
    EXPECT_EQ(sidebar.favoriteGroups().size(), 2);
    // The favourites of a removed group are kept and pass to the first group, so that one has to
    // remain.
    sidebar.removeFavoriteGroup(u"仕事"_s);
    EXPECT_EQ(sidebar.favoriteGroups(), QStringList{u"お気に入り"_s});
    EXPECT_EQ(urls(), (QStringList{path(u"a"_s), path(u"c"_s), path(u"b"_s)})); // members stay in place
    EXPECT_EQ(sidebar.favorites().at(2).group, u"お気に入り"_s);
}

TEST_F(SidebarTest, RenamingTheUnstoredDefaultGroupStoresTheNewName) {
    // The stored group list is empty, so the default group the model shows has no entry there to
    // rename. The new name must still reach both the group list and the favourite.
    defaults.set(key + u".groups.v1"_s, QVariantList{});
    SidebarModel& sidebar = makeModel();
    addFavoriteNow(sidebar, path(u"a"_s));
    ASSERT_TRUE(sidebar.renameFavoriteGroup(u"お気に入り"_s, u"家"_s));
    EXPECT_EQ(sidebar.favoriteGroups(), QStringList{u"家"_s});
    EXPECT_EQ(sidebar.favorites().at(0).group, u"家"_s);
}

TEST_F(SidebarTest, RebasesFavouritesBelowAMovedFolder) {
    SidebarModel& sidebar = makeModel();
    addFavoriteNow(sidebar, path(u"x/a"_s));
    addFavoriteNow(sidebar, path(u"x/a/b"_s));
    // Starts with the same letters as x/a but does not lie below it: a rebase has to match whole
    // path components, or this entry would turn into y/ab.
    addFavoriteNow(sidebar, path(u"x/ab"_s));
    sidebar.renameFavorite(path(u"x/a/b"_s), u"深い"_s);
    // No favourite lies at or below q, so the call reports that nothing changed.
    EXPECT_FALSE(rebaseFavoritesNow(sidebar, path(u"q"_s), path(u"r"_s)));
    // The favourites follow because y/a and y/a/b both exist on disk; the custom name goes along
    // with its entry.
    ASSERT_TRUE(rebaseFavoritesNow(sidebar, path(u"x/a"_s), path(u"y/a"_s)));
    EXPECT_EQ(urls(), (QStringList{path(u"y/a"_s), path(u"y/a/b"_s), path(u"x/ab"_s)}));
    EXPECT_EQ(sidebar.favorites().at(1).name, u"深い"_s);

    // A rewrite onto a folder that is already a favourite drops the later entry.
    addFavoriteNow(sidebar, path(u"x/a"_s));
    ASSERT_TRUE(rebaseFavoritesNow(sidebar, path(u"x/a"_s), path(u"y/a"_s)));
    EXPECT_EQ(urls(), (QStringList{path(u"y/a"_s), path(u"y/a/b"_s), path(u"x/ab"_s)}));
}

TEST_F(SidebarTest, RebasingThroughAChainOfRenamesCarriesEachFavouriteOnce) {
    // "a" became "ab" while "ab" became "abb" (the folders now on disk under those names).
    home.create({u"chain/a/"_s, u"chain/ab/"_s, u"chain/abb/"_s});
    SidebarModel& sidebar = makeModel();
    addFavoriteNow(sidebar, path(u"chain/a"_s));
    addFavoriteNow(sidebar, path(u"chain/ab"_s));
    // Each favourite is matched by the path it had before the whole batch and rewritten once.
    // Applying the pairs one after another would take chain/a to chain/ab and on to chain/abb,
    // where both favourites would meet and one would be dropped.
    ASSERT_TRUE(rebaseFavoritesNow(
        sidebar, QList<FileOperationTransfer>{{path(u"chain/a"_s), path(u"chain/ab"_s)},
                                              {path(u"chain/ab"_s), path(u"chain/abb"_s)}}));
    EXPECT_EQ(urls(), (QStringList{path(u"chain/ab"_s), path(u"chain/abb"_s)}));
}

TEST_F(SidebarTest, RebaseKeepsFavouritesWhoseTargetIsMissing) {
    SidebarModel& sidebar = makeModel();
    addFavoriteNow(sidebar, path(u"x/a/b"_s));
    // Only the moved folder itself exists at the target. The look is made at the favourite's own
    // new path, so finding z/a is not enough to rewrite the entry.
    home.create({u"z/a/"_s});
    ASSERT_FALSE(rebaseFavoritesNow(sidebar, path(u"x/a"_s), path(u"z/a"_s))); // z/a/b does not exist
    EXPECT_EQ(urls(), QStringList{path(u"x/a/b"_s)});
}

// A rename that moved favourites onto a network mount takes them there by their paths alone: the server
// may have stopped answering since, and a look at the new paths would hold the thread that looks.
TEST_F(SidebarTest, RebasingOntoANetworkMountLooksAtNothingOnIt) {
    SidebarModel::Environment env = environment();
    const QString share = path(u"share"_s); // not even there: a look would find nothing
    // Answers from the path alone, without touching the disk, so a share that is not there still
    // counts as remote.
    env.isOnRemoteVolume = [share](const QString& candidate) { return candidate.startsWith(share); };
    QStringList lookedAt;
    env.isFolder = [&](const QString& candidate) {
        lookedAt.append(candidate);
        return QFileInfo(candidate).isDir();
    };
    SidebarModel& sidebar = makeModel(std::move(env));
    addFavoriteNow(sidebar, path(u"x/a/b"_s));
    addFavoriteNow(sidebar, path(u"x/ab"_s));
    // Adding the favourites made looks of its own; emptying the list leaves only those the rebase
    // makes.
    lookedAt.clear();

    ASSERT_TRUE(rebaseFavoritesNow(sidebar, path(u"x/a"_s), path(u"share/a"_s)));
    // The entry moves although share/a/b does not exist, the opposite of a rebase onto a local
    // folder. The entry x/ab is again no part of x/a and stays.
    EXPECT_EQ(urls(), (QStringList{path(u"share/a/b"_s), path(u"x/ab"_s)}));
    // The filter keeps paths that contain the share's path, so a look anywhere else would not fail
    // the test.
    EXPECT_TRUE(lookedAt.filter(share).isEmpty()) << lookedAt.join(u' ').toStdString();
}

} // namespace
