/*
 * Checks the state behind a column view of folders: which columns are open, what each lists and
 * selects, and which one has the focus. Opening or reloading a column hands out a generation, and
 * a listing or failure is taken only if it brings back the folder and the generation the column
 * still waits for. Selecting in a column closes those to its right, while a selection or a move
 * coming from outside keeps them. Nearly every test starts from the same three columns, /r, /r/a
 * and /r/a/x, with the focus on the second.
 */
#include "browser/FileColumnBrowserState.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// The name is whatever follows the last slash, so the path must not end in one. Only folders get a
// navigation URL.
FileItem columnItem(const QString& path, bool folder = false) {
    FileItem made;
    made.url = path;
    made.name = path.section(u'/', -1);
    made.isDirectory = folder;
    if (folder)
        made.navigationURL = path;
    return made;
}

// A name without a dot becomes a folder and one with a dot a file, so "x" can open a column and
// "y.txt" cannot.
QList<FileItem> items(const QString& folder, const QStringList& names) {
    QList<FileItem> made;
    for (const QString& name : names)
        made.append(columnItem(folder + u"/"_s + name, !name.contains(u'.')));
    return made;
}

// /r with a, b, c.txt; /r/a with x, y.txt; /r/a/x with z.txt: three columns, the last one loaded.
FileColumnBrowserState threeColumns() {
    FileColumnBrowserState state =
        FileColumnBrowserState::root(u"/r"_s, items(u"/r"_s, {u"a"_s, u"b"_s, u"c.txt"_s}));
    // Selecting comes before opening: it closes what stands to the right, and the new column is
    // then added behind the selected one.
    state.setSelection({u"/r/a"_s}, 0);
    // The optional is opened without a check, which holds because the item is a folder and column
    // 0 exists.
    const QUuid first = *state.beginLoadingChildren(columnItem(u"/r/a"_s, true), 0);
    state.finishLoading(items(u"/r/a"_s, {u"x"_s, u"y.txt"_s}), u"/r/a"_s, first);
    state.setSelection({u"/r/a/x"_s}, 1);
    const QUuid second = *state.beginLoadingChildren(columnItem(u"/r/a/x"_s, true), 1);
    state.finishLoading(items(u"/r/a/x"_s, {u"z.txt"_s}), u"/r/a/x"_s, second);
    // The last selection was made in column 1, and the focus stays there although a third column
    // has been opened since.
    return state;
}

QStringList folders(const FileColumnBrowserState& state) {
    QStringList shown;
    for (const FileColumnBrowserState::Column& column : state.columns)
        shown.append(column.directoryURL);
    return shown;
}

TEST(FileColumnBrowserStateTest, SynchronizeRefreshesAShownFolderInPlaceOrStartsOver) {
    FileColumnBrowserState state = threeColumns();
    // Set by hand, to see that a new listing clears it.
    state.columns[1].errorMessage = u"失敗"_s;
    // The path is standardized before it is compared, so /r/./a/ finds the column of /r/a. That
    // column is refilled and the one to its right stays open.
    state.synchronize(u"/r/./a/"_s, items(u"/r/a"_s, {u"x"_s, u"new.txt"_s}));
    EXPECT_EQ(folders(state), (QStringList{u"/r"_s, u"/r/a"_s, u"/r/a/x"_s}));
    EXPECT_EQ(state.focusedColumnIndex, 1);
    EXPECT_EQ(state.columns[1].items.size(), 2);
    // Two items before and two after, so the name is what proves that the new listing was taken.
    EXPECT_EQ(state.columns[1].items[1].name, u"new.txt"_s);
    EXPECT_FALSE(state.columns[1].errorMessage);
    // /r/a/x is listed again, so its selection is kept.
    EXPECT_EQ(state.columns[1].selection, QSet<QString>{u"/r/a/x"_s});

    state.synchronize(u"/other/"_s, items(u"/other"_s, {u"q"_s}));
    // /other is not among the open columns, so they are all replaced by a single one, without the
    // trailing slash.
    ASSERT_EQ(state.columns.size(), 1);
    EXPECT_EQ(state.columns[0].directoryURL, u"/other"_s);
    // The leftmost column was not opened from an item, so it has none to show as its origin.
    EXPECT_FALSE(state.columns[0].pathItemURL);
    EXPECT_TRUE(state.columns[0].selection.isEmpty());
    EXPECT_EQ(state.focusedColumnIndex, 0);
    state.columns[0].selection = {u"/other/q"_s};
    state.synchronize(u"/other"_s, items(u"/other"_s, {u"q"_s, u"w"_s}));
    // A refresh in place keeps the selection in the root column as well.
    EXPECT_EQ(state.columns[0].selection, QSet<QString>{u"/other/q"_s});

    // A virtual location is kept as it stands: no path rule may fold its "//".
    const QString applications = u"sorvandel-virtual://applications"_s;
    state.synchronize(applications, {});
    EXPECT_EQ(folders(state), QStringList{applications});
}

TEST(FileColumnBrowserStateTest, SelectionRemovesTheColumnsToTheRightAndNamesASingleItem) {
    struct Case {
        const char* name;
        QSet<QString> selection;
        int index;
        std::optional<QString> result;
        qsizetype columnsLeft;
    };
    // An item is returned only when exactly one path is selected and the column lists it with the
    // same spelling, so /r/./b names nothing although it means /r/b. In a valid column everything
    // to the right closes even then, which leaves index + 1 columns. An invalid index leaves all
    // three.
    const Case cases[] = {
        {"empty on the root", {}, 0, std::nullopt, 1},
        {"two members", {u"/r/a"_s, u"/r/b"_s}, 0, std::nullopt, 1},
        {"one listed member", {u"/r/b"_s}, 0, u"/r/b"_s, 1},
        {"one member not listed", {u"/r/zzz"_s}, 0, std::nullopt, 1},
        {"a member in plain inequality", {u"/r/./b"_s}, 0, std::nullopt, 1},
        {"in the middle column", {u"/r/a/y.txt"_s}, 1, u"/r/a/y.txt"_s, 2},
        {"out of bounds", {u"/r/a"_s}, 3, std::nullopt, 3},
        {"negative", {u"/r/a"_s}, -1, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because selecting removes columns.
        FileColumnBrowserState state = threeColumns();
        const std::optional<FileItem> result = state.setSelection(c.selection, c.index);
        EXPECT_EQ(result ? std::optional<QString>(result->url) : std::nullopt, c.result);
        EXPECT_EQ(state.columns.size(), c.columnsLeft);
        // An index with no column must leave the focus where threeColumns() put it, on 1.
        if (state.isValidIndex(c.index)) {
            EXPECT_EQ(state.focusedColumnIndex, c.index);
            EXPECT_EQ(state.columns[c.index].selection, c.selection);
        } else {
            EXPECT_EQ(state.focusedColumnIndex, 1);
        }
    }
}

TEST(FileColumnBrowserStateTest, OnlyFoldersOpenAColumnAndOnlyTheLatestListingLands) {
    FileColumnBrowserState state = threeColumns();
    // A file gives no generation, and the refusal comes before any column is closed.
    EXPECT_FALSE(state.beginLoadingChildren(columnItem(u"/r/c.txt"_s), 0));
    EXPECT_EQ(state.columns.size(), 3);

    const std::optional<QUuid> first = state.beginLoadingChildren(columnItem(u"/r/b"_s, true), 0);
    ASSERT_TRUE(first);
    // Opening /r/b from the root column takes the place of /r/a and of the column behind it.
    ASSERT_EQ(state.columns.size(), 2);
    EXPECT_TRUE(state.columns[1].isLoading);
    EXPECT_EQ(state.columns[1].pathItemURL, u"/r/b"_s);
    // The focus was on 1 before and is still there; opening a column does not pass it on to the
    // new one.
    EXPECT_EQ(state.focusedColumnIndex, 1);

    // Removed and opened again: the first listing is stale although the folder is the same.
    state.setSelection({u"/r/b"_s}, 0);
    const QUuid second = *state.beginLoadingChildren(columnItem(u"/r/b"_s, true), 0);
    // Folder and column are the same as for the first request, and only the generation tells the
    // two apart. Without that check an old listing would fill the column and end its loading
    // state.
    state.finishLoading(items(u"/r/b"_s, {u"old"_s}), u"/r/b"_s, *first);
    EXPECT_TRUE(state.columns[1].isLoading);
    EXPECT_TRUE(state.columns[1].items.isEmpty());
    // A late failure is held to the same rule as a late listing.
    state.failLoading(u"古い失敗"_s, u"/r/b"_s, *first);
    EXPECT_FALSE(state.columns[1].errorMessage);

    // Reloaded in between: the listing of the earlier generation is dropped too.
    const QList<FileColumnReloadRequest> reload = state.beginReloadingVisibleChildColumns(u"/r"_s);
    // /r is named as the tab's folder and skipped, so only the column of /r/b is asked for.
    ASSERT_EQ(reload.size(), 1);
    // The reload gave the column a new generation, so the second one, valid until then, no longer
    // counts.
    state.finishLoading(items(u"/r/b"_s, {u"stale"_s}), u"/r/b"_s, second);
    EXPECT_TRUE(state.columns[1].items.isEmpty());
    // The folder comes back with a trailing slash and still matches, as paths are standardized
    // here too.
    state.finishLoading(items(u"/r/b"_s, {u"fresh"_s}), u"/r/b/"_s, reload[0].generation);
    EXPECT_FALSE(state.columns[1].isLoading);
    ASSERT_EQ(state.columns[1].items.size(), 1);
    EXPECT_EQ(state.columns[1].items[0].name, u"fresh"_s);

    // A failed reload keeps the items and shows the sentence.
    const QList<FileColumnReloadRequest> again = state.beginReloadingVisibleChildColumns(u"/r"_s);
    state.failLoading(u"読めません"_s, u"/r/b"_s, again[0].generation);
    EXPECT_FALSE(state.columns[1].isLoading);
    EXPECT_EQ(state.columns[1].errorMessage, u"読めません"_s);
    // The item is still "fresh" from before: a failure replaces the message, not the listing.
    EXPECT_EQ(state.columns[1].items.size(), 1);
}

TEST(FileColumnBrowserStateTest, ReloadSkipsTheTabsFolderWhereverItStands) {
    FileColumnBrowserState single = FileColumnBrowserState::root(u"/r"_s, {});
    // The only column shows the tab's own folder, so nothing is left to reload.
    EXPECT_TRUE(single.beginReloadingVisibleChildColumns(u"/r"_s).isEmpty());

    FileColumnBrowserState state = threeColumns();
    // Kept to show that the skipped column is not touched at all, since a new generation would
    // make it drop a listing already on its way.
    const QUuid middle = state.columns[1].loadGeneration;
    // The tab's folder is the middle column here, so the columns on both sides of it are reloaded.
    const QList<FileColumnReloadRequest> requests = state.beginReloadingVisibleChildColumns(u"/r/a"_s);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].directoryURL, u"/r"_s);
    EXPECT_EQ(requests[1].directoryURL, u"/r/a/x"_s);
    EXPECT_EQ(state.columns[1].loadGeneration, middle);
    EXPECT_TRUE(state.columns[0].isLoading);
    EXPECT_FALSE(state.columns[1].isLoading);
    // The old items stay visible while the new listing is awaited.
    EXPECT_EQ(state.columns[0].items.size(), 3);
    // The request carries the generation stored in the column, and its listing has to bring that
    // same one back.
    EXPECT_EQ(state.columns[0].loadGeneration, requests[0].generation);
}

TEST(FileColumnBrowserStateTest, ColumnsFollowMovedFoldersByWholeComponents) {
    struct Case {
        const char* name;
        QList<FileOperationTransfer> relocations;
        QString rootDirectory;
        QStringList folders;
        QStringList reloaded; // the folders listed again, in column order
        QString pathItem;     // of the second column
        QString selected;     // in the first column
        QString lastSelected; // in the second column
    };
    // A path follows a move when its leading components equal the source. So x.d does not carry x
    // along, nor /r/ax the folder /r/a. Where several sources match, the longest wins: /r/a/x goes
    // to /elsewhere/x although /r/a goes to /r/b2. The reloaded folders are those whose path
    // changed, apart from the root column, which is left out even when /r becomes /s.
    const QList<Case> cases = {
        {"the open folder renamed",
         {{u"/r/a"_s, u"/r/renamed"_s}},
         u"/r"_s,
         {u"/r"_s, u"/r/renamed"_s, u"/r/renamed/x"_s},
         {u"/r/renamed"_s, u"/r/renamed/x"_s},
         u"/r/renamed"_s,
         u"/r/renamed"_s,
         u"/r/renamed/x"_s},
        {"a deeper folder only",
         {{u"/r/a/x"_s, u"/r/a/x2"_s}},
         u"/r"_s,
         {u"/r"_s, u"/r/a"_s, u"/r/a/x2"_s},
         {u"/r/a/x2"_s},
         u"/r/a"_s,
         u"/r/a"_s,
         u"/r/a/x2"_s},
        {"a folder whose name only begins the same",
         {{u"/r/a/x.d"_s, u"/r/a/q"_s}, {u"/r/ax"_s, u"/r/q"_s}},
         u"/r"_s,
         {u"/r"_s, u"/r/a"_s, u"/r/a/x"_s},
         {},
         u"/r/a"_s,
         u"/r/a"_s,
         u"/r/a/x"_s},
        {"the deepest source decides",
         {{u"/r/a/x"_s, u"/elsewhere/x"_s}, {u"/r/a"_s, u"/r/b2"_s}},
         u"/r"_s,
         {u"/r"_s, u"/r/b2"_s, u"/elsewhere/x"_s},
         {u"/r/b2"_s, u"/elsewhere/x"_s},
         u"/r/b2"_s,
         u"/r/b2"_s,
         u"/elsewhere/x"_s},
        {"the tab's own folder moved with its parent",
         {{u"/r"_s, u"/s"_s}},
         u"/s"_s,
         {u"/s"_s, u"/s/a"_s, u"/s/a/x"_s},
         {u"/s/a"_s, u"/s/a/x"_s},
         u"/s/a"_s,
         u"/s/a"_s,
         u"/s/a/x"_s},
        {"an unrelated folder",
         {{u"/other"_s, u"/other2"_s}},
         u"/r"_s,
         {u"/r"_s, u"/r/a"_s, u"/r/a/x"_s},
         {},
         u"/r/a"_s,
         u"/r/a"_s,
         u"/r/a/x"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileColumnBrowserState state = threeColumns();
        // The second column's generation before the move, compared below.
        const QUuid untouched = state.columns[1].loadGeneration;
        const QList<FileColumnReloadRequest> requests = state.relocate(c.relocations, c.rootDirectory);
        EXPECT_EQ(folders(state), c.folders);
        QStringList reloaded;
        for (const FileColumnReloadRequest& request : requests)
            reloaded.append(request.directoryURL);
        EXPECT_EQ(reloaded, c.reloaded);
        EXPECT_EQ(state.columns[1].pathItemURL, c.pathItem);
        EXPECT_EQ(state.columns[0].selection, QSet<QString>{c.selected});
        EXPECT_EQ(state.columns[1].selection, QSet<QString>{c.lastSelected});
        // The item a column was opened from moves together with the selection to its left, so the
        // two still describe one path.
        EXPECT_EQ(state.columns[2].pathItemURL, c.lastSelected);
        // Items keep showing under their new paths until the new listing lands; nothing is an error.
        EXPECT_EQ(state.columns[2].items.size(), 1);
        // The item's own path is rewritten too: after /r/a becomes /r/renamed, z.txt is at
        // /r/renamed/x/z.txt.
        EXPECT_EQ(state.columns[2].items[0].url, c.folders[2] + u"/z.txt"_s);
        EXPECT_TRUE(state.isPathSelection(c.pathItem, 0));
        for (const FileColumnBrowserState::Column& column : state.columns)
            EXPECT_FALSE(column.errorMessage);
        // Both sides are yes or no: the second column keeps its generation exactly when its folder
        // is not among those listed again.
        EXPECT_EQ(state.columns[1].loadGeneration == untouched, !reloaded.contains(c.folders[1]));
        for (const FileColumnReloadRequest& request : requests) {
            // Each request must still lead back to a column that waits for it, or its listing
            // could not land.
            const std::optional<int> index =
                state.matchingLoadIndex(request.directoryURL, request.generation);
            ASSERT_TRUE(index);
            EXPECT_TRUE(state.columns[*index].isLoading);
        }
    }
}

TEST(FileColumnBrowserStateTest, AVanishedFolderClosesItsColumnAndThoseToItsRight) {
    FileColumnBrowserState state = threeColumns();
    const QList<FileColumnReloadRequest> requests = state.beginReloadingVisibleChildColumns(u"/r"_s);
    // One request for /r/a and one for /r/a/x, in column order.
    ASSERT_EQ(requests.size(), 2);
    // A listing no column waits for any more changes nothing.
    EXPECT_FALSE(state.closeVanished(u"/r/a"_s, QUuid::createUuid()));
    EXPECT_EQ(state.columns.size(), 3);
    // Closing /r/a takes /r/a/x with it, since that column was opened from an item of the one that
    // is gone.
    EXPECT_TRUE(state.closeVanished(requests[0].directoryURL, requests[0].generation));
    EXPECT_EQ(folders(state), QStringList{u"/r"_s});
    // The focus was on column 1, which no longer exists, so it moves to the one remaining.
    EXPECT_EQ(state.focusedColumnIndex, 0);
    EXPECT_FALSE(state.columns[0].errorMessage);
    // The leftmost column never closes.
    const QList<FileColumnReloadRequest> root = state.beginReloadingVisibleChildColumns(u"/elsewhere"_s);
    // /elsewhere is not shown, so no column is skipped and the root itself gets a request.
    ASSERT_EQ(root.size(), 1);
    // The generation is the awaited one, so it is the column's place alone that keeps it open.
    EXPECT_FALSE(state.closeVanished(root[0].directoryURL, root[0].generation));
    EXPECT_EQ(state.columns.size(), 1);
}

TEST(FileColumnBrowserStateTest, ExternalSelectionGoesToTheColumnListingItWithoutRemovingAny) {
    struct Case {
        const char* name;
        QSet<QString> selection;
        QString folder;
        int focused; // -1: unchanged
    };
    // A column that lists the whole selection comes first, wherever the named folder stands. If
    // there is none, the folder's own column takes it, as for /r/b with /r/a/x, which lie in two
    // different listings. If that folder is not shown either, or nothing is selected, the state
    // stays as it was.
    const Case cases[] = {
        {"found in the second column although the folder is the root", {u"/r/a/y.txt"_s}, u"/r"_s, 1},
        {"found standardized", {u"/r/a/./x"_s}, u"/r"_s, 1},
        {"split across columns falls back to the folder's column", {u"/r/b"_s, u"/r/a/x"_s}, u"/r/a/x"_s, 2},
        {"found nowhere, folder not shown", {u"/nowhere"_s}, u"/elsewhere"_s, -1},
        {"empty", {}, u"/r"_s, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileColumnBrowserState state = threeColumns();
        // A full copy, so that the unchanged cases compare every part of the state and not only
        // the focus.
        const FileColumnBrowserState before = state;
        state.applyExternalSelection(c.selection, c.folder);
        EXPECT_EQ(state.columns.size(), 3);
        if (c.focused < 0) {
            EXPECT_EQ(state, before);
            continue;
        }
        EXPECT_EQ(state.focusedColumnIndex, c.focused);
        // The selection is stored as it was given: /r/a/./x is found as /r/a/x but keeps its
        // spelling.
        EXPECT_EQ(state.columns[c.focused].selection, c.selection);
    }
}

// A locator answers from an index of the listings; one that cannot answer for a column, or whose answer
// does not describe the column's items, leaves the items to be scanned, so the results never change.
TEST(FileColumnBrowserStateTest, ALocatorGivesTheSameResultsAsScanning) {
    struct Case {
        const char* name;
        FileColumnBrowserState::ItemLocator locate;
    };
    const FileColumnBrowserState start = threeColumns();
    // Looks in the starting state rather than the one under test. That is enough, because
    // selecting removes columns but changes neither the items nor the positions of those that
    // stay.
    const auto truthful = [&](int index, const QString& url) -> qsizetype {
        const QList<FileItem>& listed = start.columns[index].items;
        for (qsizetype position = 0; position < listed.size(); ++position) {
            if (listed[position].url == url)
                return position;
        }
        // An index that is present and does not list the path answers -1, unlike the -2 below,
        // which says there is no index to ask.
        return -1;
    };
    // The stale index points to position 0 for every path. In /r/a that is x and not y.txt, so the
    // item found there has to be compared with the path before it is believed.
    const Case cases[] = {
        {"none", {}},
        {"an index", truthful},
        {"no index", [](int, const QString&) -> qsizetype { return -2; }},
        {"a stale index", [](int, const QString&) -> qsizetype { return 0; }},
    };
    for (const Case& c : cases) {
        FileColumnBrowserState state = start;
        EXPECT_EQ(state.setSelection({u"/r/a/y.txt"_s}, 1, c.locate), columnItem(u"/r/a/y.txt"_s)) << c.name;
        EXPECT_EQ(state.columns.size(), 2) << c.name;
        // A path in no listing must give nothing, even when the locator names a position for it.
        EXPECT_EQ(state.setSelection({u"/r/a/gone"_s}, 1, c.locate), std::nullopt) << c.name;

        // The selection of the first column that lists all of it, the directory's column otherwise.
        state = start;
        state.applyExternalSelection({u"/r/a/y.txt"_s}, u"/r"_s, c.locate);
        EXPECT_EQ(state.focusedColumnIndex, 1) << c.name;
        EXPECT_EQ(state.columns[1].selection, QSet<QString>{u"/r/a/y.txt"_s}) << c.name;
        // No column lists both paths, so each locator has to fail for every column before the
        // folder's own is taken.
        state.applyExternalSelection({u"/r/b"_s, u"/r/a/x"_s}, u"/r/a/x"_s, c.locate);
        EXPECT_EQ(state.focusedColumnIndex, 2) << c.name;
        EXPECT_EQ(state.columns.size(), 3) << c.name;
    }
}

TEST(FileColumnBrowserStateTest, TheLeftmostOfTwoColumnsOfOneFolderWins) {
    FileColumnBrowserState state = FileColumnBrowserState::root(u"/r"_s, items(u"/r"_s, {u"r"_s}));
    // /r/r opened as a column, then the same folder shown twice by a symlink-free twin name.
    state.columns.append(state.columns[0]);
    // Different items tell the two columns of /r apart in the checks below.
    state.columns[1].items = items(u"/r"_s, {u"other"_s});
    // The focus starts on the right one, so a result of 0 shows that it was moved.
    state.focusedColumnIndex = 1;
    state.synchronize(u"/r"_s, items(u"/r"_s, {u"fresh"_s}));
    EXPECT_EQ(state.focusedColumnIndex, 0);
    EXPECT_EQ(state.columns[0].items[0].name, u"fresh"_s);
    // Only the leftmost match is refreshed; its twin keeps what it had.
    EXPECT_EQ(state.columns[1].items[0].name, u"other"_s);
    // No column lists this path, so the folder decides, and the search for its column also stops
    // at the leftmost.
    state.applyExternalSelection({u"/nowhere"_s}, u"/r"_s);
    EXPECT_EQ(state.focusedColumnIndex, 0);
}

TEST(FileColumnBrowserStateTest, VerticalMovesStopAtTheEnds) {
    struct Case {
        const char* name;
        QStringList names;
        QSet<QString> selection;
        FileColumnVerticalMove move;
        std::optional<QString> expected;
    };
    const QStringList three = {u"a"_s, u"b"_s, u"c"_s};
    // With several items selected, a move starts from the edge it heads for: down from a and b
    // starts at b and reaches c, up from b and c starts at b and reaches a. Without a selection it
    // enters from the opposite end, down at the first item and up at the last. At an end it stays
    // on the item instead of wrapping round.
    const Case cases[] = {
        {"down, nothing selected", three, {}, FileColumnVerticalMove::down, u"a"_s},
        {"up, nothing selected", three, {}, FileColumnVerticalMove::up, u"c"_s},
        {"down on the last", three, {u"/f/c"_s}, FileColumnVerticalMove::down, u"c"_s},
        {"up on the first", three, {u"/f/a"_s}, FileColumnVerticalMove::up, u"a"_s},
        {"down from the lowest of two", three, {u"/f/a"_s, u"/f/b"_s}, FileColumnVerticalMove::down, u"c"_s},
        {"up from the highest of two", three, {u"/f/b"_s, u"/f/c"_s}, FileColumnVerticalMove::up, u"a"_s},
        {"single item", {u"a"_s}, {}, FileColumnVerticalMove::up, u"a"_s},
        {"empty column", {}, {}, FileColumnVerticalMove::down, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileColumnBrowserState state = FileColumnBrowserState::root(u"/f"_s, items(u"/f"_s, c.names));
        // Set directly, so that only the move is tested and not the rules of setSelection().
        state.columns[0].selection = c.selection;
        const std::optional<FileItem> found = state.itemForVerticalMove(c.move);
        EXPECT_EQ(found ? std::optional<QString>(found->name) : std::nullopt, c.expected);
    }
    FileColumnBrowserState outOfBounds = FileColumnBrowserState::root(u"/f"_s, items(u"/f"_s, three));
    // There is one column, so index 4 points to none, and the move must find nothing instead of
    // reading past the list.
    outOfBounds.focusedColumnIndex = 4;
    EXPECT_FALSE(outOfBounds.itemForVerticalMove(FileColumnVerticalMove::down));
}

TEST(FileColumnBrowserStateTest, HighlightsTellTheCurrentSelectionFromThePath) {
    FileColumnBrowserState state = threeColumns(); // focus 1, selection /r/a/x
    // /r/a is the item the second column was opened from, and its own column does not have the
    // focus, so it marks the path.
    EXPECT_EQ(state.selectionHighlight(u"/r/a"_s, 0), FileColumnSelectionHighlight::path);
    // /r/a/x is also the origin of the third column, but it is selected in the focused one, and
    // that takes precedence.
    EXPECT_EQ(state.selectionHighlight(u"/r/a/x"_s, 1), FileColumnSelectionHighlight::current);
    EXPECT_EQ(state.selectionHighlight(u"/r/b"_s, 0), FileColumnSelectionHighlight::none);
    // No column follows the third, so nothing in it can be part of the path.
    EXPECT_FALSE(state.isPathSelection(u"/r/a/x/z.txt"_s, 2));
    EXPECT_FALSE(state.isPathSelection(u"/r/a"_s, -1));
    // Set directly, because setSelection() would move the focus to this column and make the item
    // current.
    state.columns[2].selection = {u"/r/a/x/z.txt"_s};
    // Selected in a column that is not focused and not on the path: no highlight.
    EXPECT_EQ(state.selectionHighlight(u"/r/a/x/z.txt"_s, 2), FileColumnSelectionHighlight::none);
    state.focusedColumnIndex = 0;
    // The focused column's selected path item is current, not path.
    EXPECT_EQ(state.selectionHighlight(u"/r/a"_s, 0), FileColumnSelectionHighlight::current);
}

} // namespace
