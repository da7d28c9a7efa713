#include "window/BrowserPaneController.h"

#include "browser/BrowserTab.h"
#include "files/DirectoryService.h"
#include "files/FileItemSort.h"
#include "files/VirtualLocation.h"
#include "preferences/AppPreferences.h"
#include "views/FileColumnList.h"
#include "views/FileColumnView.h"
#include "views/FileIconView.h"
#include "views/FileTableView.h"
#include "views/InlineFilenameEditor.h"
#include "window/BrowserPaneView.h"
#include "window/FileItemPresentationCache.h"

#include "browser/BrowserTestSupport.h"
#include "platform/DefaultsStore.h"
#include "platform/PathCodec.h"
#include "support/QtPrinters.h"
#include "support/RecordingDispatcher.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"
#include "views/InstantLazyServices.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Recursive search results the test sets, returned at once.
class FixedSearch final : public RecursiveFileSearching {
public:
    QFuture<Result<RecursiveFileSearchResult>> search(const QUrl&, const QString&, bool, int, Progress,
                                                      CancellationTokenPtr) override {
        return QtFuture::makeReadyFuture(
            Result<RecursiveFileSearchResult>(RecursiveFileSearchResult{results}));
    }
    QList<FileItem> results;
};

// The item views of a pane that shows the column view or the list.
QWidget* columnOrTableView(BrowserViewMode mode) {
    if (mode == BrowserViewMode::columns)
        return new FileColumnView(nullptr, {}, Scheduler::mainThread(), nullptr,
                                  sorvandel::testing::instantLazyServices());
    return new FileTableView(Scheduler::mainThread(), nullptr, sorvandel::testing::instantLazyServices());
}

// The item view of every mode.
QWidget* anyItemView(BrowserViewMode mode) {
    if (mode == BrowserViewMode::icons)
        return new FileIconView(Scheduler::mainThread(), nullptr, sorvandel::testing::instantLazyServices());
    return columnOrTableView(mode);
}

FileItem fileAt(const QString& path) {
    Result<FileItem> item = FileItem::make(path);
    EXPECT_TRUE(item.has_value()) << path.toStdString();
    return item.value_or(FileItem{});
}

QStringList names(const QList<FileItem>& items) {
    QStringList result;
    for (const FileItem& item : items)
        result.append(item.name);
    return result;
}

// The real listing, changed as a test needs it:
// - reversed: turned around, promising no order, a listing the views must sort themselves;
// - endingOnALaterTurn: ending on a later turn of the main loop at the earliest. The real one ends inside
//   the navigation's own call when its worker has finished before the navigation awaits it; a test that
//   acts while a load runs needs the load still running when the navigation returns.
class AdjustedListing final : public DirectoryLoading {
public:
    enum class Adjustment { reversed, endingOnALaterTurn };
    explicit AdjustedListing(Adjustment adjustment)
        : m_adjustment(adjustment) {}

    QCoro::Task<Result<QList<FileItem>>> contents(QString of, bool includingHiddenFiles,
                                                  CancellationTokenPtr cancellation) override {
        QCoro::Task<Result<QList<FileItem>>> listing = real.contents(of, includingHiddenFiles, cancellation);
        Result<QList<FileItem>> items = co_await std::move(listing);
        if (m_adjustment == Adjustment::reversed && items)
            std::reverse(items->begin(), items->end());
        if (m_adjustment == Adjustment::endingOnALaterTurn) {
            NextTurn next;
            co_await next;
        }
        co_return items;
    }
    bool listsInNameOrder() const override {
        return m_adjustment != Adjustment::reversed && real.listsInNameOrder();
    }

private:
    Adjustment m_adjustment;
    DirectoryService real;
};

// A tab over a real temporary folder tree, listed by the real listing service (or `service`) without
// folder watches.
class TabFixture {
public:
    explicit TabFixture(const QString& folder,
                        std::shared_ptr<DirectoryLoading> service = std::make_shared<DirectoryService>()) {
        BrowserModelEnvironment environment;
        environment.closePreviewPanel = [] {};
        environment.launchApplication = [this](QString application) -> QCoro::Task<Result<void>> {
            launched.append(application);
            co_return Result<void>{};
        };
        auto browser = std::make_unique<BrowserModel>(
            folder, std::move(service), false, true, true, false,
            [this](QString path, std::function<bool()>) -> QCoro::Task<Result<void>> {
                opened.append(path);
                co_return Result<void>{};
            },
            nullptr, environment);
        BrowserTabEnvironment tabEnvironment;
        tabEnvironment.startTreeMonitor =
            [](const QString& root, double, const MainThreadRelay&,
               std::function<void()>) -> Result<std::unique_ptr<DirectoryTreeMonitor>> {
            return fail(DirectoryTreeMonitorError::doesNotExist(root));
        };
        tab = std::make_shared<BrowserTab>(
            QUuid::createUuid(), std::move(browser), BrowserViewMode::list, FileSortOption::name, true, false,
            DetailedSearchCriteria{}, std::nullopt, ListViewColumnConfiguration{}, search, tabEnvironment);
        settle();
    }
    ~TabFixture() {
        tab.reset();
        settleBackgroundWork();
    }

    // Waits until the browser has finished loading and the waiting hand-offs have run.
    void settle() {
        EXPECT_TRUE(waitUntil([&] { return !tab->browser().isLoading(); }));
        flushTurns();
    }

    std::shared_ptr<FixedSearch> search = std::make_shared<FixedSearch>();
    std::shared_ptr<BrowserTab> tab;
    QStringList opened;
    QStringList launched;
};

class BrowserPaneControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane = std::make_unique<BrowserPaneView>(BrowserPaneID::primary(), true);
        pane->resize(800, 500);
        answerRenames(view);
        view = new BrowserPaneController(pane.get(), preferences, dispatcher, [this](BrowserViewMode) {
            ++madeViews;
            return new FileTableView(Scheduler::mainThread(), nullptr,
                                     sorvandel::testing::instantLazyServices());
        });
    }
    void TearDown() override {
        pane.reset();
        flushTurns();
    }

    // The rename row as the workspace answers it: the pane edits the one selected item in place.
    void answerRenames(BrowserPaneController*& controller) {
        dispatcher.answers[BrowserCommand::rename] = [&controller] {
            if (controller && controller->tab() && controller->tab()->selectedURLs().size() == 1)
                controller->beginRename();
        };
    }

    QStringList tableRows() {
        view->synchronizeNow();
        FileTableView* table = view->itemView();
        if (!table)
            return {};
        QStringList rows;
        for (const QString& path : table->listModel()->paths())
            rows.append(PathCodec::fileName(path));
        return rows;
    }

    TempTree tree{{u"a/b/inner.txt"_s, u"a/c/"_s, u"a/Report.txt"_s, u"a/notes.txt"_s, u"a/Pack.ZIP"_s,
                   u"a/data.zip.txt"_s}};
    InMemoryDefaultsStore defaults;
    AppPreferences preferences{defaults};
    std::unique_ptr<BrowserPaneView> pane;
    BrowserPaneController* view = nullptr;
    QStringList calls;
    sorvandel::testing::RecordingDispatcher dispatcher{calls};
    int madeViews = 0;
};

} // namespace

// The side buttons of the mouse reach the pane's back and forward commands (the command table's rows in
// the program) once the pane is active, whichever item view it shows.
TEST_F(BrowserPaneControllerTest, TheSideButtonsOfEveryItemViewGoThroughThePanesCommands) {
    BrowserPaneView anyPane(BrowserPaneID::primary(), true);
    anyPane.resize(800, 500);
    auto* controller = new BrowserPaneController(&anyPane, preferences, dispatcher, anyItemView);
    TabFixture fixture(tree.path(u"a"_s));
    controller->setTab(fixture.tab);
    for (const BrowserViewMode mode :
         {BrowserViewMode::list, BrowserViewMode::icons, BrowserViewMode::columns}) {
        SCOPED_TRACE(int(mode));
        fixture.tab->setViewMode(mode);
        flushTurns();
        controller->synchronizeNow();
        QWidget* viewport = nullptr;
        if (FileTableView* table = controller->itemView())
            viewport = table->viewport();
        else if (FileIconView* icons = controller->iconView())
            viewport = icons->viewport();
        else if (FileColumnView* columns = controller->columnView())
            viewport = columns->columnList(0)->viewport();
        ASSERT_NE(viewport, nullptr);
        calls.clear();
        QTest::mouseClick(viewport, Qt::BackButton, {}, QPoint(5, 5));
        QTest::mouseClick(viewport, Qt::ForwardButton, {}, QPoint(5, 5));
        EXPECT_EQ(calls, (QStringList{u"activate"_s, u"goBack"_s, u"activate"_s, u"goForward"_s}));
    }
}

TEST_F(BrowserPaneControllerTest, TheIconModeShowsTheGridBoundToTheTabAndItsZoom) {
    BrowserPaneView iconPane(BrowserPaneID::primary(), true);
    iconPane.resize(800, 500);
    auto* controller = new BrowserPaneController(&iconPane, preferences, dispatcher, anyItemView);
    TabFixture first(tree.path(u"a"_s));
    first.tab->setViewMode(BrowserViewMode::icons);
    controller->setTab(first.tab);
    controller->synchronizeNow();
    FileIconView* icons = controller->iconView();
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(controller->itemView(), nullptr);
    EXPECT_EQ(icons->listModel()->rowCount(), 6);

    // The selection travels both ways; a zoom step goes to the tab and comes back as the new size.
    first.tab->setSelectedURLs({tree.path(u"a/notes.txt"_s)});
    flushTurns();
    ASSERT_EQ(icons->selectedItems().size(), 1);
    EXPECT_EQ(icons->selectedItems().first().name, u"notes.txt"_s);
    icons->controller().requests()->changeIconZoomScale(2.0);
    EXPECT_DOUBLE_EQ(first.tab->iconZoomScale(), 2.0);
    flushTurns();
    controller->synchronizeNow();
    EXPECT_EQ(controller->iconView(), icons);
    EXPECT_EQ(icons->gridSize(), QSize(184, 216));

    // Opening a folder from the grid browses into it.
    const FileItem folder = icons->listModel()->items().first();
    ASSERT_EQ(folder.name, u"b"_s);
    icons->controller().requests()->open(folder);
    first.settle();
    controller->synchronizeNow();
    EXPECT_EQ(icons->listModel()->items().size(), 1);

    // Back to the list: a new view of the other kind.
    first.tab->setViewMode(BrowserViewMode::list);
    flushTurns();
    controller->synchronizeNow();
    EXPECT_EQ(controller->iconView(), nullptr);
    ASSERT_NE(controller->itemView(), nullptr);
}

TEST_F(BrowserPaneControllerTest, ShowsTheTabsFolderInTheListAndMakesTheViewAnewOnlyForAnotherTabOrMode) {
    TabFixture first(tree.path(u"a"_s));
    view->setTab(first.tab);
    EXPECT_EQ(tableRows(), (QStringList{u"b"_s, u"c"_s, u"data.zip.txt"_s, u"notes.txt"_s, u"Pack.ZIP"_s,
                                        u"Report.txt"_s}));
    FileTableView* table = view->itemView();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->objectName(), u"fileTable"_s);
    EXPECT_EQ(pane->findChild<FileTableView*>(u"fileTable"_s), table);

    // Another sort, a selection, a search: the same view, new inputs.
    first.tab->setSortsAscending(false);
    first.tab->setSelectedURLs({tree.path(u"a/notes.txt"_s)});
    flushTurns();
    EXPECT_EQ(view->itemView(), table);
    // Folders first in both directions.
    EXPECT_EQ(tableRows(), (QStringList{u"c"_s, u"b"_s, u"Report.txt"_s, u"Pack.ZIP"_s, u"notes.txt"_s,
                                        u"data.zip.txt"_s}));
    EXPECT_EQ(madeViews, 1);

    first.tab->setViewMode(BrowserViewMode::icons);
    flushTurns();
    EXPECT_EQ(madeViews, 2);

    TabFixture second(tree.path(u"a/b"_s));
    view->setTab(second.tab);
    EXPECT_EQ(madeViews, 3);
    EXPECT_EQ(tableRows(), QStringList{u"inner.txt"_s});
}

TEST_F(BrowserPaneControllerTest, PlaceholdersFollowLoadingSearchAndVolume) {
    TabFixture fixture(tree.path(u"a"_s));
    view->setTab(fixture.tab);
    auto placeholders = [&] {
        view->synchronizeNow();
        return BrowserPaneController::placeholdersFor(*fixture.tab, view->filteredItems().isEmpty());
    };
    EXPECT_EQ(placeholders(), ItemAreaPlaceholders{});

    // Blanks alone count as a search for the placeholder but not for the location column.
    fixture.tab->setSearchText(u"zzz"_s);
    EXPECT_TRUE(placeholders().showsNoMatch);
    fixture.tab->setSearchText(u"  "_s);
    EXPECT_FALSE(placeholders().showsNoMatch); // the folder's items are shown
    EXPECT_FALSE(view->showsSearchResultLocations());

    // A load over a shown listing keeps the rows and shows no indicator.
    fixture.tab->setSearchText({});
    fixture.tab->browser().performNavigation(fixture.tab->browser().currentURL(),
                                             NavigationTransition::reload);
    EXPECT_FALSE(placeholders().showsLoadingIndicator);
    fixture.settle();

    // An unreadable folder: the banner shows the error, nothing is listed and the indicator goes away.
    fixture.tab->browser().navigate(tree.path(u"missing"_s));
    fixture.settle();
    view->synchronizeNow();
    EXPECT_TRUE(pane->findChild<QWidget*>(u"errorBanner"_s)->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->findChild<QProgressBar*>(u"loadingIndicator"_s)->isVisibleTo(pane.get()));
}

// Results from the subfolders show where each lies, whether a text or the detailed criteria alone
// searched for them; a search of the current folder needs no location.
TEST_F(BrowserPaneControllerTest, ResultsFromTheSubfoldersShowTheirLocationsAlsoUnderCriteriaAlone) {
    TabFixture fixture(tree.path(u"a"_s));
    view->setTab(fixture.tab);
    DetailedSearchCriteria documents;
    documents.kind = DetailedSearchKind::document;
    struct Case {
        const char* what;
        QString text;
        bool criteria;
        BrowserSearchScope scope;
        bool locations;
    };
    const Case cases[] = {
        {"text in the subfolders", u"x"_s, false, BrowserSearchScope::subfolders, true},
        {"criteria alone in the subfolders", {}, true, BrowserSearchScope::subfolders, true},
        {"criteria alone in the folder", {}, true, BrowserSearchScope::currentFolder, false},
        {"nothing in the subfolders", {}, false, BrowserSearchScope::subfolders, false},
    };
    for (const Case& c : cases) {
        fixture.tab->setSearchScope(c.scope);
        fixture.tab->setSearchText(c.text);
        fixture.tab->setDetailedSearchCriteria(c.criteria ? documents : DetailedSearchCriteria{});
        EXPECT_EQ(view->showsSearchResultLocations(), c.locations) << c.what;
    }
}

TEST_F(BrowserPaneControllerTest, GoingUpSelectsTheFolderLeftAndEnteringRestoresItsSelection) {
    TabFixture fixture(tree.path(u"a/b"_s),
                       std::make_shared<AdjustedListing>(AdjustedListing::Adjustment::endingOnALaterTurn));
    const std::shared_ptr<BrowserTab>& tab = fixture.tab;
    view->setTab(tab);
    tab->setSelectedURLs({tree.path(u"a/b/inner.txt"_s)});

    BrowserPaneController::navigateListToParent(tab);
    fixture.settle();
    EXPECT_EQ(tab->browser().currentURL(), tree.path(u"a"_s));
    EXPECT_EQ(tab->selectedURLs(), QSet<QString>{tree.path(u"a/b"_s)});
    EXPECT_EQ(tab->rememberedFocus(tree.path(u"a/b"_s)), QSet<QString>{tree.path(u"a/b/inner.txt"_s)});

    // Entering b again selects what was selected there once it has loaded.
    tab->setSelectedURLs({});
    BrowserPaneController::navigateListIntoDirectory(tab, fileAt(tree.path(u"a/b"_s)));
    fixture.settle();
    EXPECT_EQ(tab->browser().currentURL(), tree.path(u"a/b"_s));
    EXPECT_EQ(tab->selectedURLs(), QSet<QString>{tree.path(u"a/b/inner.txt"_s)});

    EXPECT_TRUE(fixture.opened.isEmpty());
}

TEST_F(BrowserPaneControllerTest, EnteringKeepsASelectionMadeMeanwhileAndSkipsItemsThatAreGone) {
    TabFixture fixture(tree.path(u"a/b"_s),
                       std::make_shared<AdjustedListing>(AdjustedListing::Adjustment::endingOnALaterTurn));
    const std::shared_ptr<BrowserTab>& tab = fixture.tab;
    tab->rememberFocus({tree.path(u"a/b/inner.txt"_s)}, tree.path(u"a/b"_s));
    BrowserPaneController::navigateListToParent(tab);
    fixture.settle();

    // A selection made before the load ends wins over the remembered one.
    tab->setSelectedURLs({});
    BrowserPaneController::navigateListIntoDirectory(tab, fileAt(tree.path(u"a/b"_s)));
    tab->setSelectedURLs({tree.path(u"a/notes.txt"_s)});
    fixture.settle();
    EXPECT_EQ(tab->selectedURLs(), QSet<QString>{tree.path(u"a/notes.txt"_s)});

    // Remembered items that are gone leave the selection empty.
    tab->setSelectedURLs({tree.path(u"a/b/inner.txt"_s)});
    BrowserPaneController::navigateListToParent(tab);
    fixture.settle();
    ASSERT_TRUE(QFile::remove(tree.path(u"a/b/inner.txt"_s)));
    tab->setSelectedURLs({});
    BrowserPaneController::navigateListIntoDirectory(tab, fileAt(tree.path(u"a/b"_s)));
    fixture.settle();
    EXPECT_TRUE(tab->selectedURLs().isEmpty());
}

TEST_F(BrowserPaneControllerTest, GoingUpStopsAtTheRoot) {
    TabFixture fixture(u"/"_s);
    BrowserPaneController::navigateListToParent(fixture.tab);
    fixture.settle();
    EXPECT_EQ(fixture.tab->browser().currentURL(), u"/"_s);
    EXPECT_TRUE(fixture.tab->rememberedFocus(u"/"_s).isEmpty());
}

// While a folder is still loading (one whose server stopped answering never ends), going up leaves the
// folder shown for its parent at once, with the folder left selected there.
TEST_F(BrowserPaneControllerTest, GoingUpWorksWhileAFolderIsStillLoading) {
    TabFixture fixture(tree.path(u"a/b"_s),
                       std::make_shared<AdjustedListing>(AdjustedListing::Adjustment::endingOnALaterTurn));
    const std::shared_ptr<BrowserTab>& tab = fixture.tab;
    tab->browser().navigate(tree.path(u"a/c"_s));
    ASSERT_TRUE(tab->browser().isLoading());
    BrowserPaneController::navigateListToParent(tab);
    fixture.settle();
    EXPECT_EQ(tab->browser().currentURL(), tree.path(u"a"_s));
    EXPECT_EQ(tab->selectedURLs(), QSet<QString>{tree.path(u"a/b"_s)});
}

TEST_F(BrowserPaneControllerTest, OpeningAFileGoesToTheZipHandlerOnlyForAZipExtension) {
    TabFixture fixture(tree.path(u"a"_s));
    QStringList zips;
    fixture.tab->browser().zipOpenHandler = [&](const QString& path) { zips.append(path); };
    BrowserPaneController::openItem(*fixture.tab, fileAt(tree.path(u"a/Pack.ZIP"_s)));
    BrowserPaneController::openItem(*fixture.tab, fileAt(tree.path(u"a/data.zip.txt"_s)));
    flushTurns();
    EXPECT_EQ(zips, QStringList{tree.path(u"a/Pack.ZIP"_s)});
    EXPECT_EQ(fixture.opened, QStringList{tree.path(u"a/data.zip.txt"_s)});
    // A file reached through the list's "enter" opens too; no folder is entered.
    BrowserPaneController::navigateListIntoDirectory(fixture.tab, fileAt(tree.path(u"a/notes.txt"_s)));
    flushTurns();
    EXPECT_EQ(fixture.opened.last(), tree.path(u"a/notes.txt"_s));
    EXPECT_EQ(fixture.tab->browser().currentURL(), tree.path(u"a"_s));
}

TEST_F(BrowserPaneControllerTest, RenameCommitTrimsTheNameAndBlankNamesChangeNothing) {
    TabFixture fixture(tree.path(u"a"_s));
    view->setTab(fixture.tab);
    fixture.tab->setSelectedURLs({tree.path(u"a/notes.txt"_s)});
    view->requestRename();
    EXPECT_EQ(view->inlineRenamingURL(), tree.path(u"a/notes.txt"_s));
    view->commitInlineRename(u"  new.txt \n"_s);
    EXPECT_FALSE(view->inlineRenamingURL().has_value());
    EXPECT_EQ(calls, (QStringList{u"rename"_s, u"activate"_s, u"rename new.txt"_s}));

    calls.clear();
    view->requestRename();
    view->commitInlineRename(u"   "_s);
    EXPECT_FALSE(view->inlineRenamingURL().has_value());
    EXPECT_EQ(calls, QStringList{u"rename"_s});

    // Two selected items: a rename request does nothing.
    fixture.tab->setSelectedURLs({tree.path(u"a/notes.txt"_s), tree.path(u"a/Report.txt"_s)});
    view->requestRename();
    EXPECT_FALSE(view->inlineRenamingURL().has_value());

    // Another folder ends an edit under way.
    fixture.tab->setSelectedURLs({tree.path(u"a/notes.txt"_s)});
    view->requestRename();
    fixture.tab->browser().navigate(tree.path(u"a/c"_s));
    fixture.settle();
    EXPECT_FALSE(view->inlineRenamingURL().has_value());
}

TEST_F(BrowserPaneControllerTest, TheListsSelectionActivatesThePaneBeforeTheTabTakesIt) {
    TabFixture fixture(tree.path(u"a"_s));
    view->setTab(fixture.tab);
    view->synchronizeNow();
    QStringList order;
    QObject::connect(fixture.tab.get(), &BrowserTab::selectedURLsChanged,
                     [&] { order.append(u"selection"_s); });
    calls.clear();
    view->itemView()->controller().requests()->select({tree.path(u"a/c"_s)});
    order.prepend(calls.value(0));
    EXPECT_EQ(order, (QStringList{u"activate"_s, u"selection"_s}));
    EXPECT_EQ(fixture.tab->selectedURLs(), QSet<QString>{tree.path(u"a/c"_s)});
}

// A selected item leaves the listing (it was moved away, by a drop into the other pane, say): the tab
// keeps what is still listed, and the pane is not made active, since nothing was done in it. After a drag
// into the other pane, the pane the drag came from took the window's commands back when its listing lost
// the moved item.
TEST_F(BrowserPaneControllerTest, ASelectedItemLeavingTheListingLeavesTheSelectionWithoutActivatingThePane) {
    TabFixture fixture(tree.path(u"a"_s));
    view->setTab(fixture.tab);
    view->synchronizeNow();
    fixture.tab->setSelectedURLs({tree.path(u"a/notes.txt"_s), tree.path(u"a/Report.txt"_s)});
    view->synchronizeNow();
    ASSERT_TRUE(QFile::remove(tree.path(u"a/notes.txt"_s)));
    calls.clear();
    fixture.tab->browser().performNavigation(fixture.tab->browser().currentURL(),
                                             NavigationTransition::reload);
    ASSERT_TRUE(waitUntil([&] { return !tableRows().isEmpty() && !tableRows().contains(u"notes.txt"_s); }));
    flushTurns();
    EXPECT_EQ(fixture.tab->selectedURLs(), QSet<QString>{tree.path(u"a/Report.txt"_s)});
    EXPECT_FALSE(calls.contains(u"activate"_s)) << calls.join(u", "_s).toStdString();
}

// Tab makes the other pane active, and the arrows typed after it are queued behind it: the list of the
// pane made active has the focus before the next event is read, not one turn later. Another control
// stands for the list of the pane that was active.
TEST_F(BrowserPaneControllerTest, APaneMadeActiveTakesTheFocusAtOnceButLeavesATextField) {
    TabFixture fixture(tree.path(u"a"_s));
    view->setTab(fixture.tab);
    view->synchronizeNow();
    auto* otherList = new QTableView(pane.get());
    auto* field = new QLineEdit(pane.get());
    pane->show();
    pane->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return pane->isActiveWindow(); }));
    otherList->setFocus();
    ASSERT_TRUE(otherList->hasFocus());

    view->setState(PaneState{.isActive = true, .visiblePaneCount = 2});
    EXPECT_TRUE(view->itemView()->hasFocus());

    // Made inactive and active again while a name is typed: the field keeps the keys.
    view->setState(PaneState{.isActive = false, .visiblePaneCount = 2});
    field->setFocus();
    view->setState(PaneState{.isActive = true, .visiblePaneCount = 2});
    EXPECT_TRUE(field->hasFocus());
}

// The item view runs its commands through the window's dispatcher, handed over when the view is made:
// the pane first becomes active.
TEST_F(BrowserPaneControllerTest, TheItemViewsCommandsGoThroughTheDispatcherWithThePaneFirst) {
    TabFixture fixture(tree.path(u"a"_s));
    view->setTab(fixture.tab);
    fixture.tab->setSelectedURLs({tree.path(u"a/notes.txt"_s)});
    view->synchronizeNow();
    ASSERT_NE(view->itemView(), nullptr);
    FileItemViewController& controller = view->itemView()->controller();
    ASSERT_EQ(controller.dispatcher(), &dispatcher);
    calls.clear();
    controller.run(BrowserCommand::rename);
    EXPECT_EQ(calls, (QStringList{u"activate"_s, u"rename"_s}));
    EXPECT_EQ(view->inlineRenamingURL(), tree.path(u"a/notes.txt"_s));
    ASSERT_EQ(dispatcher.contexts.size(), 1);
    EXPECT_EQ(dispatcher.contexts[0].pane, BrowserPaneID::primary());
    EXPECT_EQ(dispatcher.contexts[0].surface, BrowserCommandSurface::itemMenu);
    // The view's part of the commands: its pane, and nothing on the pasteboard.
    const FileItemCommandState& commands = view->itemView()->inputs().commands;
    EXPECT_EQ(commands.pane, BrowserPaneID::primary());
    EXPECT_FALSE(commands.canPaste);
}

TEST_F(BrowserPaneControllerTest, TheColumnViewFollowsGoingUpAndReturnsToTheSelectionLeft) {
    TempTree columnTree({u"top/b/one.txt"_s, u"top/b/two.txt"_s, u"top/c/"_s, u"top/notes.txt"_s});
    BrowserPaneView columnPane(BrowserPaneID::primary(), true);
    columnPane.resize(1000, 500);
    auto* controller = new BrowserPaneController(&columnPane, preferences, dispatcher, columnOrTableView);
    const auto columnFolders = [&] {
        QStringList folders;
        for (const auto& [mode, folder] : dispatcher.remembered) {
            if (mode == BrowserViewMode::columns)
                folders.append(folder);
        }
        return folders;
    };
    TabFixture fixture(columnTree.path(u"top"_s));
    const std::shared_ptr<BrowserTab>& tab = fixture.tab;
    tab->setViewMode(BrowserViewMode::columns);
    controller->setTab(tab);
    controller->synchronizeNow();
    FileColumnView* columns = controller->columnView();
    ASSERT_NE(columns, nullptr);
    const auto settle = [&] {
        fixture.settle();
        EXPECT_TRUE(waitUntil([&] { return columns->pendingListingCount() == 0; }));
        controller->synchronizeNow();
    };
    // The rows a column's list shows selected.
    const auto shownSelection = [&](int index) {
        QStringList rows;
        for (const QModelIndex& row : columns->columnList(index)->selectionModel()->selectedIndexes())
            rows.append(PathCodec::fileName(columns->columnList(index)->listModel()->item(row.row())->url));
        return rows;
    };

    // Down selects b (folders first) and opens its column; Right enters it with its first file, Down
    // moves on: the tab follows into b, keeping the column view there.
    columns->moveSelection(FileColumnNavigationCommand::down);
    settle();
    ASSERT_EQ(columns->columnCount(), 2);
    columns->moveSelection(FileColumnNavigationCommand::right);
    settle();
    columns->moveSelection(FileColumnNavigationCommand::down);
    settle();
    EXPECT_EQ(tab->browser().currentURL(), columnTree.path(u"top/b"_s));
    EXPECT_EQ(tab->selectedURLs(), QSet<QString>{columnTree.path(u"top/b/two.txt"_s)});
    EXPECT_EQ(columnFolders(), QStringList{columnTree.path(u"top/b"_s)});
    ASSERT_EQ(controller->columnView(), columns);

    // Going to the parent (the menu's command) lands in top with b selected: the root column takes that
    // selection and b's column stays open beside it.
    BrowserPaneController::navigateListToParent(tab);
    settle();
    EXPECT_EQ(tab->browser().currentURL(), columnTree.path(u"top"_s));
    EXPECT_EQ(tab->selectedURLs(), QSet<QString>{columnTree.path(u"top/b"_s)});
    EXPECT_EQ(tab->rememberedFocus(columnTree.path(u"top/b"_s)),
              QSet<QString>{columnTree.path(u"top/b/two.txt"_s)});
    ASSERT_EQ(columns->columnCount(), 2);
    EXPECT_EQ(columns->state().focusedColumnIndex, 0);
    EXPECT_EQ(shownSelection(0), QStringList{u"b"_s});
    EXPECT_EQ(shownSelection(1), QStringList{u"two.txt"_s});

    // Right returns into b with the selection left there, for the tab as for the column.
    columns->moveSelection(FileColumnNavigationCommand::right);
    settle();
    EXPECT_EQ(tab->browser().currentURL(), columnTree.path(u"top/b"_s));
    EXPECT_EQ(tab->selectedURLs(), QSet<QString>{columnTree.path(u"top/b/two.txt"_s)});
    EXPECT_EQ(columns->state().focusedColumnIndex, 1);
    EXPECT_EQ(shownSelection(1), QStringList{u"two.txt"_s});

    // Left goes up the columns' own way: top again with b selected, the tab's selection too.
    columns->moveSelection(FileColumnNavigationCommand::left);
    settle();
    EXPECT_EQ(tab->browser().currentURL(), columnTree.path(u"top"_s));
    EXPECT_EQ(tab->selectedURLs(), QSet<QString>{columnTree.path(u"top/b"_s)});
    EXPECT_EQ(shownSelection(0), QStringList{u"b"_s});
    EXPECT_EQ(columns->columnCount(), 2);
}

// Keys typed right after the parent shows are read in the turn after its listing commits: the folder
// left must be selected by then, in the column view as in the tab, or Return (rename) finds nothing.
// The Applications folder is a location that no path names: a selection in its column, a command on
// its items and an opening from it take the tab there as it is, and act there, never on a path made of
// its address; the opening starts the application of the entry. The folder lists only the test's own
// entry, and the tab's launcher only records.
TEST_F(BrowserPaneControllerTest, TheColumnViewsSelectionCommandsAndOpeningReachTheApplicationsFolder) {
    TempHome home;
    qputenv("XDG_DATA_DIRS", PathCodec::encode(home.path(u"xdg"_s)));
    home.write(u".local/share/applications/tool.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n");
    const QString applications = VirtualLocation::applicationsURL();
    const QString entry = home.path(u".local/share/applications/tool.desktop"_s);
    struct Case {
        const char* name;
        std::function<void(FileItemViewRequests&)> act;
        QStringList calls;
        QStringList launched;
    };
    const Case cases[] = {
        {"a selection",
         [&](FileItemViewRequests& r) { r.activateColumnSelection({entry}, applications); },
         {},
         {}},
        {"a command",
         [&](FileItemViewRequests& r) {
             r.runOnColumnItems({entry}, applications, BrowserCommand::open, {});
         },
         {u"open"_s},
         {}},
        {"an opening",
         [&](FileItemViewRequests& r) { r.openFromColumn(fileAt(entry), applications); },
         {},
         {entry}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserPaneView columnPane(BrowserPaneID::primary(), true);
        columnPane.resize(1000, 500);
        auto* controller = new BrowserPaneController(&columnPane, preferences, dispatcher, columnOrTableView);
        TabFixture fixture(tree.path(u"a"_s));
        fixture.tab->setViewMode(BrowserViewMode::columns);
        controller->setTab(fixture.tab);
        controller->synchronizeNow();
        ASSERT_NE(controller->columnView(), nullptr);
        FileItemViewRequests* requests = controller->columnView()->controller().requests();
        ASSERT_NE(requests, nullptr);
        calls.clear();
        c.act(*requests);
        const BrowserModel& browser = fixture.tab->browser();
        ASSERT_TRUE(waitUntil([&] { return browser.currentURL() == applications && !browser.isLoading(); }))
            << browser.currentURL().toStdString();
        fixture.settle();
        EXPECT_FALSE(browser.errorMessage().has_value())
            << browser.errorMessage().value_or(QString()).toStdString();
        EXPECT_EQ(fixture.tab->selectedURLs(), QSet<QString>{entry});
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(fixture.launched, c.launched);
        EXPECT_EQ(fixture.opened, QStringList()); // an application's entry is never opened as a document
    }
}

TEST_F(BrowserPaneControllerTest, ARenameAskedForAsTheParentShowsInTheColumnViewEditsTheFolderLeft) {
    TempTree columnTree({u"top/b/one.txt"_s, u"top/notes.txt"_s});
    BrowserPaneView columnPane(BrowserPaneID::primary(), true);
    columnPane.resize(1000, 500);
    BrowserPaneController* controller = nullptr;
    answerRenames(controller);
    controller =
        new BrowserPaneController(&columnPane, preferences, dispatcher, [](BrowserViewMode) -> QWidget* {
            return new FileColumnView(nullptr, {}, Scheduler::mainThread(), nullptr,
                                      sorvandel::testing::instantLazyServices());
        });
    TabFixture fixture(columnTree.path(u"top"_s));
    const std::shared_ptr<BrowserTab>& tab = fixture.tab;
    tab->setViewMode(BrowserViewMode::columns);
    controller->setTab(tab);
    controller->setState(PaneState{.isActive = true});
    controller->synchronizeNow();
    columnPane.show();
    FileColumnView* columns = controller->columnView();
    ASSERT_NE(columns, nullptr);
    const auto settle = [&] {
        fixture.settle();
        EXPECT_TRUE(waitUntil([&] { return columns->pendingListingCount() == 0; }));
        controller->synchronizeNow();
    };
    // As the workspace does: a tab that arrives in another folder starts there with nothing selected.
    // A rename is asked for as soon as the parent shows, as by Return typed right after the key.
    bool asksRename = false;
    QObject::connect(&tab->browser(), &BrowserModel::currentURLChanged, controller, [&] {
        tab->setSelectedURLs({});
        if (std::exchange(asksRename, false))
            QTimer::singleShot(0, controller, [&] { controller->requestRename(); });
    });

    struct Case {
        const char* name;
        std::function<void()> goUp;
    };
    const Case cases[] = {
        {"the parent-folder command", [&] { BrowserPaneController::navigateListToParent(tab); }},
        {"Left in the column view", [&] { columns->moveSelection(FileColumnNavigationCommand::left); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Into b through its column, with its file selected (the second time b's column is still open).
        if (columns->columnCount() < 2) {
            columns->moveSelection(FileColumnNavigationCommand::down);
            settle();
        }
        columns->moveSelection(FileColumnNavigationCommand::right);
        settle();
        ASSERT_EQ(tab->browser().currentURL(), columnTree.path(u"top/b"_s));
        ASSERT_EQ(tab->selectedURLs(), QSet<QString>{columnTree.path(u"top/b/one.txt"_s)});

        asksRename = true;
        c.goUp();
        settle();
        EXPECT_EQ(tab->browser().currentURL(), columnTree.path(u"top"_s));
        EXPECT_EQ(tab->selectedURLs(), QSet<QString>{columnTree.path(u"top/b"_s)});
        EXPECT_EQ(controller->inlineRenamingURL(), columnTree.path(u"top/b"_s));
        InlineFilenameEditor* editor = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            // The field of an earlier case may still wait for its deletion, hidden.
            for (InlineFilenameEditor* field :
                 columns->columnList(0)->findChildren<InlineFilenameEditor*>()) {
                if (field->isVisible() && !field->hasFinished())
                    editor = field;
            }
            return editor && editor->text() == u"b"_s;
        }));
        if (!editor)
            continue;
        QTest::keyClick(editor, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(controller->inlineRenamingURL());
    }
}

// A listing that comes in the order shown is shown as it is, the browser's own list; any other is sorted.
TEST(FileItemPresentationCache, ShowsAListingInNameOrderAsItIsAndSortsAnyOther) {
    TempTree tree({u"b.txt"_s, u"a.txt"_s, u"C.txt"_s, u"sub/x.txt"_s});
    for (const bool promised : {true, false}) {
        SCOPED_TRACE(promised);
        TabFixture fixture(
            tree.root(), promised ? std::shared_ptr<DirectoryLoading>(std::make_shared<DirectoryService>())
                                  : std::make_shared<AdjustedListing>(AdjustedListing::Adjustment::reversed));
        const BrowserModel& browser = fixture.tab->browser();
        ASSERT_EQ(browser.itemsAreInNameOrder(), promised);
        FileItemPresentationCache cache;
        const QList<FileItem>& shown = cache.items(*fixture.tab, FileSortOption::name, true);
        EXPECT_EQ(names(shown), (QStringList{u"sub"_s, u"a.txt"_s, u"b.txt"_s, u"C.txt"_s}));
        EXPECT_EQ(shown.constData() == browser.items().constData(), promised);
        // Another order is sorted either way.
        EXPECT_EQ(names(cache.items(*fixture.tab, FileSortOption::name, false)),
                  (QStringList{u"sub"_s, u"C.txt"_s, u"b.txt"_s, u"a.txt"_s}));
        EXPECT_EQ(names(cache.items(*fixture.tab, FileSortOption::name, true)),
                  (QStringList{u"sub"_s, u"a.txt"_s, u"b.txt"_s, u"C.txt"_s}));
    }
}

TEST(FileItemPresentationCache, RecomputesOnlyWhenTheKeyChanges) {
    TempTree tree({u"Report.txt"_s, u"notes.txt"_s, u"sub/report-old.txt"_s});
    TabFixture fixture(tree.root());
    BrowserTab& tab = *fixture.tab;
    FileItemPresentationCache cache;

    EXPECT_EQ(names(cache.items(tab, FileSortOption::name, true)),
              (QStringList{u"sub"_s, u"notes.txt"_s, u"Report.txt"_s}));
    const FileItem* stored = cache.items(tab, FileSortOption::name, true).constData();

    // Blanks count as no query; a trailing blank does not recompute.
    tab.setSearchText(u"   "_s);
    EXPECT_EQ(cache.items(tab, FileSortOption::name, true).constData(), stored);
    EXPECT_EQ(cache.key()->query, QString());

    // Current folder: case-insensitive name match, in either case.
    for (const QString& query : {u"rep"_s, u"REP"_s, u"rep "_s}) {
        tab.setSearchText(query);
        EXPECT_EQ(names(cache.items(tab, FileSortOption::name, true)), QStringList{u"Report.txt"_s})
            << query.toStdString();
    }

    // The direction recomputes.
    tab.setSearchText({});
    EXPECT_EQ(names(cache.items(tab, FileSortOption::name, false)),
              (QStringList{u"sub"_s, u"Report.txt"_s, u"notes.txt"_s}));

    // Subfolders with a query: the recursive results as they are, even where the folder has matches.
    fixture.search->results = {fileAt(tree.path(u"sub/report-old.txt"_s))};
    tab.setSearchScope(BrowserSearchScope::subfolders);
    tab.setSearchText(u"rep"_s);
    tab.updateRecursiveSearch(std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(finishes(tab.waitUntilSearchIdle()));
    EXPECT_EQ(names(cache.items(tab, FileSortOption::name, true)), QStringList{u"report-old.txt"_s});
    // An empty query in that scope: the folder's listing.
    tab.setSearchText({});
    EXPECT_EQ(cache.items(tab, FileSortOption::name, true).size(), 3);

    // A new listing recomputes with the same search and sort.
    tree.create({u"added.txt"_s});
    tab.browser().performNavigation(tab.browser().currentURL(), NavigationTransition::reload);
    fixture.settle();
    EXPECT_EQ(cache.items(tab, FileSortOption::name, true).size(), 4);
}

// A pane shows what its commands act on (select all, copy, trash): the tab's items for its search, the
// detailed criteria included, whether they come from the folder's listing or from the recursive search.
TEST(FileItemPresentationCache, ShowsTheItemsThatTheTabsCommandsActOn) {
    TempTree tree({u"Report.txt"_s, u"notes.txt"_s, u"sub/report-old.txt"_s});
    tree.write(u"notes.txt"_s, QByteArray(2000, 'x'));
    TabFixture fixture(tree.root());
    BrowserTab& tab = *fixture.tab;
    fixture.search->results = {fileAt(tree.path(u"sub"_s)), fileAt(tree.path(u"sub/report-old.txt"_s))};
    DetailedSearchCriteria folders;
    folders.kind = DetailedSearchKind::folder;
    DetailedSearchCriteria large;
    large.minimumSize = 1000;
    struct Case {
        const char* name;
        QString text;
        BrowserSearchScope scope;
        DetailedSearchCriteria criteria;
        QStringList shown;
    };
    const QList<Case> cases{
        {"folders here", {}, BrowserSearchScope::currentFolder, folders, {u"sub"_s}},
        {"large files here", {}, BrowserSearchScope::currentFolder, large, {u"notes.txt"_s}},
        {"text and a size", u"o"_s, BrowserSearchScope::currentFolder, large, {u"notes.txt"_s}},
        {"folders below", {}, BrowserSearchScope::subfolders, folders, {u"sub"_s}},
        {"no criteria",
         {},
         BrowserSearchScope::currentFolder,
         {},
         {u"sub"_s, u"notes.txt"_s, u"Report.txt"_s}},
    };
    FileItemPresentationCache cache;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        tab.setSearchText(test.text);
        tab.setSearchScope(test.scope);
        tab.setDetailedSearchCriteria(test.criteria);
        tab.updateRecursiveSearch(std::nullopt, std::nullopt, false, false);
        ASSERT_TRUE(finishes(tab.waitUntilSearchIdle()));
        const QList<FileItem> shown = cache.items(tab, FileSortOption::name, true);
        EXPECT_EQ(names(shown), test.shown);
        EXPECT_EQ(names(shown),
                  names(FileItemSort::sorted(tab.itemsForSearch(), FileSortOption::name, true)));
    }
}

TEST_F(BrowserPaneControllerTest, InTheColumnModeThePreviewSettingShowsTheSelectionInThePreviewColumn) {
    TempTree columnTree({u"top/b/one.txt"_s, u"top/notes.txt"_s, u"top/zeta.txt"_s});
    BrowserPaneView columnPane(BrowserPaneID::primary(), true);
    columnPane.resize(1000, 500);
    dispatcher.offered = {BrowserCommand::editTags};
    auto* controller = new BrowserPaneController(&columnPane, preferences, dispatcher, columnOrTableView);
    controller->setShowsPreviewPane(true);
    controller->setPreviewLoaders({[](const QString&, QSize) { return QuickLookPreview{}; },
                                   [](const QString&) -> std::optional<FileItem> { return std::nullopt; }});
    TabFixture fixture(columnTree.path(u"top"_s));
    const std::shared_ptr<BrowserTab>& tab = fixture.tab;
    tab->setViewMode(BrowserViewMode::columns);
    controller->setTab(tab);
    controller->synchronizeNow();
    FileColumnView* columns = controller->columnView();
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(controller->previewPane(), nullptr) << "no side pane in the column mode";
    EXPECT_FALSE(columnPane.showsPreviewPane());
    ASSERT_NE(columns->previewPane(), nullptr);
    EXPECT_TRUE(columns->inputs().columns.previewURLs.isEmpty());

    // A file selected in a column reaches the preview column with its listed item.
    const QString notes = columnTree.path(u"top/notes.txt"_s);
    columns->handleSelection({notes}, 0);
    controller->synchronizeNow();
    EXPECT_EQ(tab->selectedURLs(), QSet<QString>{notes});
    EXPECT_EQ(columns->inputs().columns.previewURLs, QStringList{notes});
    ASSERT_TRUE(columns->inputs().columns.previewItem);
    EXPECT_EQ(columns->inputs().columns.previewItem->url, notes);
    EXPECT_EQ(columns->previewPane()->accessibleDescription(), u"notes.txt"_s);
    EXPECT_EQ(columns->previewRevealRequest(), 1);

    // Several items arrive sorted by path; the pane's tag command is the window's.
    const QString zeta = columnTree.path(u"top/zeta.txt"_s);
    columns->handleSelection({zeta, notes}, 0);
    controller->synchronizeNow();
    EXPECT_EQ(columns->inputs().columns.previewURLs, (QStringList{notes, zeta}));
    EXPECT_EQ(columns->previewPane()->accessibleDescription(), u"2項目を選択中"_s);
    columns->controller().requests()->editPreviewTags();
    EXPECT_TRUE(calls.contains(u"editTags"_s));

    // Off: no preview column, no URLs, but still the listed item of a single selection.
    columns->handleSelection({notes}, 0);
    controller->setShowsPreviewPane(false);
    controller->synchronizeNow();
    EXPECT_EQ(columns->previewPane(), nullptr);
    EXPECT_FALSE(columns->inputs().columns.showsPreviewColumn);
    EXPECT_TRUE(columns->inputs().columns.previewURLs.isEmpty());
    EXPECT_TRUE(columns->inputs().columns.previewItem);
    EXPECT_FALSE(columnPane.showsPreviewPane());
}
