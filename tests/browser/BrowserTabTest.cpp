/*
 * Checks what a BrowserTab decides from its own state: which items a search shows, which pass the
 * detailed criteria, which focus it recalls for a folder and which location it saves for the
 * session. The fixture builds a tab on "/f" whose listing is answered by hand and whose search
 * service replies at once with preset results. Work is queued, so a flush follows each update or
 * listing before the items are read. The criteria are checked through the static
 * matchesDetailedCriteria, on made-up items and on real files.
 */
#include "BrowserTestSupport.h"

#include "browser/BrowserTab.h"
#include "files/FileItem.h"
#include "support/TempTree.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The kind text is given by hand, so a test can set it against the extension or leave it
// meaningless. The modification date stays unset, which the date cases rely on.
FileItem file(const QString& name, const QString& kind, std::optional<qint64> size = 1) {
    FileItem out;
    out.url = u"/f/"_s + name;
    out.name = name;
    out.kindDescription = kind;
    out.fileSize = size;
    return out;
}

// A folder carries no size at all, not a size of zero; how the size limits treat that is checked
// further down.
FileItem folder(const QString& name, const QString& kind = u"フォルダ"_s) {
    FileItem out = file(name, kind, std::nullopt);
    out.isDirectory = true;
    return out;
}

// A search service that answers at once with fixed results.
class FixedSearch final : public RecursiveFileSearching {
public:
    // Returns the preset results whatever the query, so any narrowing seen in a test is the tab's
    // own work. The recorded queries show which updates got as far as the service.
    QFuture<Result<RecursiveFileSearchResult>> search(const QUrl&, const QString& query, bool, int, Progress,
                                                      CancellationTokenPtr) override {
        queries.append(query);
        return QtFuture::makeReadyFuture(
            Result<RecursiveFileSearchResult>(RecursiveFileSearchResult{results}));
    }
    QList<FileItem> results;
    QStringList queries;
};

class BrowserTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto browser = std::make_unique<BrowserModel>(u"/f"_s, service, false, true, true, true, nullptr,
                                                      nullptr, monitors.environment(scheduler));
        BrowserTabEnvironment environment;
        environment.scheduler = &scheduler;
        // Starting a tree watch always fails here, and the searches in these tests must still give
        // their results.
        environment.startTreeMonitor =
            [](const QString& root, double, const MainThreadRelay&,
               std::function<void()>) -> Result<std::unique_ptr<DirectoryTreeMonitor>> {
            return fail(DirectoryTreeMonitorError::doesNotExist(root));
        };
        tab = std::make_unique<BrowserTab>(QUuid::createUuid(), std::move(browser), BrowserViewMode::list,
                                           FileSortOption::name, true, false, DetailedSearchCriteria{},
                                           std::nullopt, ListViewColumnConfiguration{}, search, environment);
        // Answers the tab's first load, request 0. A later reload in a test is therefore request
        // 1.
        service->complete(0, QList<FileItem>{folder(u"Photos"_s), file(u"report.txt"_s, u"テキスト文書"_s),
                                             file(u"song.mp3"_s, u"MP3 オーディオ"_s)});
        flushTurns();
    }
    // The search service has nothing left open, as it answers at once; only listings can still be
    // pending.
    void TearDown() override {
        tab.reset();
        service->completeAll(AppError::cancelled());
    }

    ManualScheduler scheduler;
    FakeMonitors monitors;
    std::shared_ptr<ManualDirectoryService> service = std::make_shared<ManualDirectoryService>();
    std::shared_ptr<FixedSearch> search = std::make_shared<FixedSearch>();
    std::unique_ptr<BrowserTab> tab;
};

// The items come from the service only with the subfolder scope and either a text or an active
// criterion; otherwise they come from the loaded folder. Text and criteria then narrow the
// folder's items, and the criteria narrow the service's results as well.
TEST_F(BrowserTabTest, ItemsForSearchChoosesItsSourceAndFilters) {
    // Neither name is in the folder's listing, so a "deep" item in the output can only have come
    // from the service.
    search->results = {file(u"deep.mp3"_s, u"MP3 オーディオ"_s), file(u"deep.txt"_s, u"テキスト文書"_s)};
    DetailedSearchCriteria audio;
    audio.kind = DetailedSearchKind::audio;
    struct Case {
        QString text;
        BrowserSearchScope scope;
        DetailedSearchCriteria criteria;
        QStringList expected;
    };
    // The cases run in this order on one tab, each setting text, scope and criteria anew. "REP"
    // finds report.txt, so case is ignored. With the audio filter and no text, the service returns
    // both deep files and the tab drops deep.txt. The last case leaves the folder scope and audio
    // filter set for the reload check below.
    const std::vector<Case> cases{
        {u" \n "_s, BrowserSearchScope::currentFolder, {}, {u"Photos"_s, u"report.txt"_s, u"song.mp3"_s}},
        {u"REP"_s, BrowserSearchScope::currentFolder, {}, {u"report.txt"_s}},
        {u"deep"_s, BrowserSearchScope::subfolders, {}, {u"deep.mp3"_s, u"deep.txt"_s}},
        {u""_s, BrowserSearchScope::subfolders, {}, {u"Photos"_s, u"report.txt"_s, u"song.mp3"_s}},
        {u""_s, BrowserSearchScope::subfolders, audio, {u"deep.mp3"_s}},
        {u""_s, BrowserSearchScope::currentFolder, audio, {u"song.mp3"_s}},
    };
    for (const Case& c : cases) {
        tab->setSearchText(c.text);
        tab->setSearchScope(c.scope);
        tab->setDetailedSearchCriteria(c.criteria);
        tab->updateRecursiveSearch(std::nullopt, std::nullopt, false, false);
        flushTurns();
        EXPECT_EQ(namesOf(tab->itemsForSearch()), c.expected) << c.text.toStdString();
    }
    // An empty text with an active kind filter searched with an empty query.
    EXPECT_EQ(search->queries, (QStringList{u"deep"_s, u""_s}));

    // A cached read follows a new listing.
    const QList<FileItem> before = tab->itemsForSearch();
    // The reload changes the listing but not the text, scope or criteria, so a result cached on
    // those alone would still show song.mp3. The list read earlier is a separate value and keeps
    // its old content.
    tab->browser().performNavigation(u"/f"_s, NavigationTransition::reload);
    service->complete(1, QList<FileItem>{file(u"new.mp3"_s, u"MP3 オーディオ"_s)});
    flushTurns();
    EXPECT_EQ(namesOf(before), QStringList{u"song.mp3"_s});
    EXPECT_EQ(namesOf(tab->itemsForSearch()), QStringList{u"new.mp3"_s});
}

TEST_F(BrowserTabTest, DetailedCriteriaOnKindSizeDateAndTag) {
    // Starts from default criteria and changes only what a case names, so a verdict comes from
    // that one condition. It is generic because each case passes its own lambda.
    const auto with = [](auto change) {
        DetailedSearchCriteria criteria;
        change(criteria);
        return criteria;
    };
    // The kind text says nothing of an archive, so only the extension can match, and it does so in
    // capitals.
    FileItem zip = file(u"A.ZIP"_s, u"何か"_s);
    // An image word in the kind text is enough for a folder to pass the image filter. The document
    // filter turns folders away even when their text is the word for document.
    FileItem pictureFolder = folder(u"pics"_s, u"画像フォルダ"_s);
    FileItem undated = file(u"old"_s, u"テキスト文書"_s);
    FileItem dated = undated;
    dated.modificationDate = QDateTime(QDate(2025, 6, 1), QTime(0, 0), Qt::UTC);
    FileItem tagged = undated;
    // The required tag is trimmed and compared without regard to case, so "  red " finds "Red". A
    // blank tag sets no condition, and even an untagged item passes.
    tagged.tags = {FinderTag{u"Red"_s, FinderTagColor::red}};
    // Five months before the dated item, so the time zone can't change the outcome of the cases
    // that use it.
    const QDateTime bound(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    // Built in local time, unlike the UTC dates above, because the day cases depend on where the
    // local day begins and ends.
    const auto modifiedAt = [&](QDate day, QTime time) {
        FileItem item = undated;
        item.modificationDate = QDateTime(day, time);
        return item;
    };
    struct Case {
        const char* what;
        FileItem item;
        DetailedSearchCriteria criteria;
        bool passes;
    };
    // A folder counts as size 0 against the limits: a minimum of 0 and a maximum of 0 let it pass,
    // a minimum of 1 and a maximum of -1 don't. An item without a date fails either date bound,
    // since it can't be shown to lie inside.
    const std::vector<Case> cases{
        {"zip by extension", zip, with([](auto& c) { c.kind = DetailedSearchKind::archive; }), true},
        {"document rejects folders", folder(u"d"_s, u"文書"_s),
         with([](auto& c) { c.kind = DetailedSearchKind::document; }), false},
        {"image folder by text", pictureFolder, with([](auto& c) { c.kind = DetailedSearchKind::image; }),
         true},
        {"folder min 0", folder(u"d"_s), with([](auto& c) { c.minimumSize = 0; }), true},
        {"folder min 1", folder(u"d"_s), with([](auto& c) { c.minimumSize = 1; }), false},
        {"folder max 0", folder(u"d"_s), with([](auto& c) { c.maximumSize = 0; }), true},
        {"folder max -1", folder(u"d"_s), with([](auto& c) { c.maximumSize = -1; }), false},
        {"file over max", file(u"big"_s, u"x"_s, 10), with([](auto& c) { c.maximumSize = 9; }), false},
        {"undated after", undated, with([&](auto& c) { c.modifiedAfter = bound; }), false},
        {"undated before", undated, with([&](auto& c) { c.modifiedBefore = bound; }), false},
        {"dated after", dated, with([&](auto& c) { c.modifiedAfter = bound; }), true},
        {"dated before", dated, with([&](auto& c) { c.modifiedBefore = bound; }), false},
        // The range covers whole local days, whatever time of day the stored dates hold.
        {"earlier the start day", modifiedAt(QDate(2025, 6, 1), QTime(8, 0)),
         with([&](auto& c) { c.modifiedAfter = QDateTime(QDate(2025, 6, 1), QTime(15, 30)); }), true},
        {"the day before the start day", modifiedAt(QDate(2025, 5, 31), QTime(23, 59, 59)),
         with([&](auto& c) { c.modifiedAfter = QDateTime(QDate(2025, 6, 1), QTime(0, 0, 1)); }), false},
        {"later the end day", modifiedAt(QDate(2025, 6, 1), QTime(20, 0)),
         with([&](auto& c) { c.modifiedBefore = QDateTime(QDate(2025, 6, 1), QTime(9, 0)); }), true},
        {"the day after the end day", modifiedAt(QDate(2025, 6, 2), QTime(0, 0)),
         with([&](auto& c) { c.modifiedBefore = QDateTime(QDate(2025, 6, 1), QTime(23, 59)); }), false},
        {"one day as both ends", modifiedAt(QDate(2025, 6, 1), QTime(12, 0)), with([&](auto& c) {
             // Taken as instants the range would be empty, running from 18:00 back to 06:00.
             // Widened to whole days it covers all of June 1, so the item at noon passes.
             c.modifiedAfter = QDateTime(QDate(2025, 6, 1), QTime(18, 0));
             c.modifiedBefore = QDateTime(QDate(2025, 6, 1), QTime(6, 0));
         }),
         true},
        {"tag with spaces", tagged, with([](auto& c) { c.requiredTag = u"  red "_s; }), true},
        {"tag missing", undated, with([](auto& c) { c.requiredTag = u"red"_s; }), false},
        {"blank tag", undated, with([](auto& c) { c.requiredTag = u"  "_s; }), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserTab::matchesDetailedCriteria(c.item, c.criteria), c.passes) << c.what;
}

// The kind filter reads the desktop's Japanese kind texts of real files; videos are "…動画" there.
TEST(BrowserTabKindTest, KindFilterMatchesTheJapaneseKindTexts) {
    TempTree tree({u"photo.png"_s, u"song.mp3"_s, u"clip.mp4"_s, u"pack.zip"_s, u"notes.txt"_s, u"sub/"_s});
    QHash<QString, FileItem> items;
    for (const QString& name :
         {u"photo.png"_s, u"song.mp3"_s, u"clip.mp4"_s, u"pack.zip"_s, u"notes.txt"_s, u"sub"_s}) {
        // Real files are needed, since make() fills in the kind text that the filter reads. The
        // assert after it stops the test before a failed result is dereferenced.
        Result<FileItem> made = FileItem::make(tree.path(name));
        ASSERT_TRUE(made) << name.toStdString();
        items.insert(name, *made);
    }
    // Gives all the files that pass, so a filter that accepts too much fails as surely as one that
    // misses its file. QHash has no fixed order, hence the sort.
    const auto matching = [&](DetailedSearchKind kind) {
        QStringList out;
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (BrowserTab::matchesDetailedCriteria(*it, DetailedSearchCriteria{kind}))
                out.append(it.key());
        }
        out.sort();
        return out;
    };
    // On failure the message shows the kind text the desktop gave, which is the first thing to
    // look at when a filter misses.
    EXPECT_EQ(matching(DetailedSearchKind::image), QStringList{u"photo.png"_s})
        << items[u"photo.png"_s].kindDescription.toStdString();
    EXPECT_EQ(matching(DetailedSearchKind::audio), QStringList{u"song.mp3"_s})
        << items[u"song.mp3"_s].kindDescription.toStdString();
    EXPECT_EQ(matching(DetailedSearchKind::video), QStringList{u"clip.mp4"_s})
        << items[u"clip.mp4"_s].kindDescription.toStdString();
    EXPECT_EQ(matching(DetailedSearchKind::archive), QStringList{u"pack.zip"_s});
    EXPECT_EQ(matching(DetailedSearchKind::folder), QStringList{u"sub"_s});
    EXPECT_EQ(matching(DetailedSearchKind::document), QStringList{u"notes.txt"_s})
        << items[u"notes.txt"_s].kindDescription.toStdString();
}

// Folders 0 to 32 make 33 entries, one over the limit, so the oldest, /d0, is dropped. The lookup
// cleans its path as well: "/d1/./sub/.." finds the entry of /d1.
TEST_F(BrowserTabTest, FocusMemoryKeepsThirtyTwoFolders) {
    for (int i = 0; i < 33; ++i)
        tab->rememberFocus({u"/d%1/x"_s.arg(i)}, u"/d%1"_s.arg(i));
    EXPECT_TRUE(tab->rememberedFocus(u"/d0"_s).isEmpty());
    EXPECT_EQ(tab->rememberedFocus(u"/d1/./sub/.."_s), QSet<QString>{u"/d1/x"_s});
    // An empty set clears what was remembered for the folder.
    tab->rememberFocus({}, u"/d1"_s);
    EXPECT_TRUE(tab->rememberedFocus(u"/d1"_s).isEmpty());
    // Remembering again makes a folder the newest.
    tab->rememberFocus({u"/d2/y/../z"_s}, u"/d2"_s);
    // Adds 31 folders, which with the refreshed /d2 fill the 32 places exactly. So /d2 survives
    // while /d3, now older, is pushed out; without the refresh /d2 would have gone before it.
    for (int i = 40; i < 71; ++i)
        tab->rememberFocus({u"/e%1/x"_s.arg(i)}, u"/e%1"_s.arg(i));
    EXPECT_EQ(tab->rememberedFocus(u"/d2"_s), QSet<QString>{u"/d2/z"_s});
    EXPECT_TRUE(tab->rememberedFocus(u"/d3"_s).isEmpty());
}

// A tab restored with a reference to a location that isn't open keeps saving that location, though
// its browser stands in /home/u. The first committed location replaces it for good.
TEST(BrowserTabSessionTest, APreservedReferenceIsSavedUntilTheFirstCommit) {
    ManualScheduler scheduler;
    FakeMonitors monitors;
    auto service = std::make_shared<ManualDirectoryService>();
    auto browser = std::make_unique<BrowserModel>(u"/home/u"_s, service, false, true, false, true, nullptr,
                                                  nullptr, monitors.environment(scheduler));
    SessionFileReference preserved;
    preserved.path = u"/Volumes/Gone/work/"_s;
    BrowserTab tab(QUuid::createUuid(), std::move(browser), BrowserViewMode::list, FileSortOption::name, true,
                   false, {}, preserved, {}, std::make_shared<FixedSearch>());
    // The preserved path wins over the browser's own and loses its trailing slash.
    EXPECT_EQ(tab.sessionURL(), u"/Volumes/Gone/work"_s);
    // Passing a location commits it: the path is cleaned, and the call without an argument then
    // gives the same answer.
    EXPECT_EQ(tab.sessionURL(u"/home/u/./docs"_s), u"/home/u/docs"_s);
    EXPECT_EQ(tab.sessionURL(), u"/home/u/docs"_s); // committed, the browser not there yet
    tab.browser().navigate(u"/home/u/docs"_s);
    service->complete(0, QList<FileItem>{});
    flushTurns();
    EXPECT_EQ(tab.sessionURL(), u"/home/u/docs"_s);
    // The reference itself is gone, so the old location can't come back in a later save.
    EXPECT_FALSE(tab.preservedSessionReference());
}

} // namespace
