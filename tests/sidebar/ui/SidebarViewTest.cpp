/*
 * Drives a sidebar with synthetic clicks, drops and context menus, then checks its rows and what
 * the model, the controller and the browser tabs made of it. The fixture's build() creates model,
 * workspace, controller and view in that order, because the later ones are built on the earlier. A
 * test then changes state, lets it settle with flush(), or with rescan() where volumes or shares
 * changed, and reads the outcome. Listings, mounts and volume scans answer when the test lets
 * them, so the state between a request and its result can be checked too. Outward effects such as
 * new windows and sheets end in lists of the fixture.
 */
#include "sidebar/SidebarTestSupport.h"

#include "browser/WorkspaceTestSupport.h"
#include "files/VirtualLocation.h"
#include "files/WorkspaceActivityStore.h"
#include "operations/FileDragDrop.h"
#include "sidebar/ui/SidebarController.h"
#include "sidebar/ui/SidebarItemModel.h"
#include "sidebar/ui/SidebarView.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

using Kind = SidebarRow::Kind;

// A sidebar view on a real sidebar model (temporary home, fake volumes and mounter) and a workspace whose
// listings the test completes by hand. Menus answer with the action the test names; new windows, reveals
// and sheets are recorded.
class SidebarViewTest : public SidebarTest {
protected:
    SidebarViewTest()
        : harness(configuration()) {}

    // The view goes first, and with it the sheets that build() parented to it, while the workspace
    // its controller was given still exists. If build() never ran, view is null and the delete
    // does nothing.
    ~SidebarViewTest() override {
        delete view;
        harness.workspace.reset();
    }

    BrowserWorkspaceConfiguration configuration() const {
        BrowserWorkspaceConfiguration c;
        c.initialURL = home.root();
        return c;
    }

    // Each scan returns a copy of the snapshot as it stands at that moment. Changing the snapshot
    // alone therefore shows nothing: a scan has to follow, through rescan() or after a successful
    // mount.
    SidebarModel::Environment withVolumes() {
        SidebarModel::Environment env = environment();
        env.scanVolumes = [this](const MountTable&, const QList<DesktopMount>&, const CancellationToken&) {
            return std::optional<VolumeSnapshot>(snapshot);
        };
        return env;
    }

    // Builds the model, the workspace (its first listing answered) and the view.
    void build(std::optional<BrowserPaneID> hostPane = std::nullopt) {
        // The model must exist before the controller below, which is built from *model. The same
        // holds for the workspace, which workspace() dereferences.
        makeModel(withVolumes());
        // Set before make(), so that the workspace is made with the recording hand-off. It reports
        // acceptance at once, so a reveal is finished when the call returns.
        harness.adjustEnvironment = [this](BrowserWorkspaceEnvironment& environment) {
            environment.showItemsInFileManager = [this](const QStringList& paths,
                                                        FileManagerHandOff::Completion done) {
                revealed.append(paths);
                done(FileManagerHandOff::Answer::accepted);
            };
        };
        harness.make();
        harness.completeListings();
        SidebarEnvironment env;
        env.commands.openFolderInNewWindow = [this](const QString& folder) { newWindows.append(folder); };
        // A plain prefix test: folder "c" of the temporary home and whatever lies below it count
        // as online, while "a" and "b" do not. The favourite menus are tested against this
        // difference.
        env.appliesOnline = [this](const QString& folder) { return folder.startsWith(path(u"c"_s)); };
        env.commands.openOnline = [this](const QStringList& items) { online.append(items); };
        auto* controller = new SidebarController(workspace(), harness.preferences, *model,
                                                 std::move(hostPane), std::move(env));
        // The lambda reads view when the signal arrives, not when it is connected, so connecting
        // before the view exists is fine as long as no sheet is requested until then. Qt::Dialog
        // is passed again because setParent() without flags would turn the dialog into an embedded
        // child. open() returns at once, where exec() would block the test.
        QObject::connect(controller, &SidebarController::sheetRequested, [this](QDialog* dialog) {
            sheets.append(dialog);
            dialog->setParent(view, Qt::Dialog);
            dialog->open();
        });
        view = new SidebarView(controller);
        // Clicks and drops take their points from the rows' visual rectangles, so a row must lie
        // inside the viewport to be hit. A test that adds many rows needs to keep within this
        // height.
        view->resize(220, 900);
        // Stands in for a menu's blocking run: the chosen action is found by object name and
        // triggered before the runner returns. With no action of that name nothing is triggered
        // and the result is null, as for a dismissed menu.
        view->setMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
            shownMenus.append(actionNames(menu));
            QAction* chosen = menu.findChild<QAction*>(answer);
            if (chosen)
                chosen->trigger();
            return chosen;
        });
        view->show();
        flush();
    }

    BrowserWorkspaceModel& workspace() { return *harness.workspace; }
    SidebarController& controller() { return *view->controller(); }

    // The predicate is true at its first call, so this handles queued turns and does not wait for
    // a particular state. updateNow() comes last so that the rows reflect what those turns
    // changed. Work on other threads is not waited for here: use rescan() or settleFavoriteLooks()
    // for that.
    void flush() {
        waitUntil([&] {
            flushTurns();
            return true;
        });
        view->updateNow();
    }
    // Lets a volume scan run and its result arrive.
    void rescan() {
        // The order matters. The scan is started, the pool is drained so that its result is
        // posted, and flush() then delivers that result on this thread. Flushing before the wait
        // could miss it.
        model->refreshVolumes();
        ThreadPools::utility()->waitForDone();
        flush();
    }

    // Uses object names, not the visible texts, so that wording can change without touching the
    // expectations. Separators become "-" and keep their position in the list.
    static QStringList actionNames(const QMenu& menu) {
        QStringList names;
        for (QAction* action : menu.actions())
            names.append(action->isSeparator() ? u"-"_s : action->objectName());
        return names;
    }

    // Writes a row as its kind's number and its title, for example "3 a" for a favourite named a.
    // The numbers are the enum's values, so reordering SidebarRow::Kind changes the expected
    // tables.
    QStringList rowTable() const {
        QStringList rows;
        for (const SidebarRow& row : view->model()->rows())
            rows.append(QString::number(int(row.kind)) + u" "_s + row.title);
        return rows;
    }
    // Gives -1 for a title without a row, which the tests use to check that a row is gone. Row
    // numbers shift when rows come or go, so look them up again after a change.
    int row(const QString& title) const { return view->rowOf(title); }
    QPoint centre(int at) const { return view->list()->visualRect(view->model()->index(at)).center(); }
    // Two pixels above the last line of the row, which picks the "below this row" side of a drop.
    // For a row at y 0 and 28 high, bottom() is 27 and the point lies at y 25.
    QPoint lowerHalf(int at) const {
        const QRect rect = view->list()->visualRect(view->model()->index(at));
        return {rect.center().x(), rect.bottom() - 2};
    }
    void click(int at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, modifiers, centre(at));
    }
    // Builds the menu without running it, so nothing is triggered or added to shownMenus. A row
    // without a menu gives an empty list.
    QStringList menuOf(int at) {
        std::unique_ptr<QMenu> menu = view->contextMenu(at);
        return menu ? actionNames(*menu) : QStringList();
    }
    // The rows of the window's command table that the entries of the menu run, by the rows' names.
    QStringList commandsOf(int at) {
        // The row must have a menu, since the pointer is used directly.
        std::unique_ptr<QMenu> menu = view->contextMenu(at);
        QStringList names;
        for (QAction* action : menu->actions()) {
            // An action that lacks the property gives an invalid QVariant and is skipped, so
            // separators leave no trace here. This shows which command a shared entry name stands
            // for: on a share, "openInNewTab" runs "openNetworkShareInNewTab".
            const QVariant command = action->property("browserCommand");
            if (command.isValid())
                names.append(
                    QString::fromUtf16(BrowserCommandTable::row(BrowserCommand(command.toInt())).name));
        }
        return names;
    }
    // The answer is set before the event is sent, because the menu runner reads it while
    // sendEvent() is still on the stack. When this returns, the action has run and the rows are up
    // to date, but work it started on another thread may still be open.
    void choose(int at, const QString& action) {
        answer = action;
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre(at),
                                view->list()->viewport()->mapToGlobal(centre(at)));
        QCoreApplication::sendEvent(view->list()->viewport(), &event);
        flush();
    }
    // Drops `data` at a point of the list, as a drag would, through enter, move and drop.
    bool dropAt(const QMimeData& data, const QPoint& at, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* viewport = view->list()->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(viewport, &drop);
        flush();
        return drop.isAccepted();
    }
    // Puts group names in brackets between the favourites, so one comparison covers order and
    // membership: "[仕事]", "b" means that b lies in that group.
    QStringList favoriteTitles() const {
        QStringList titles;
        for (const FavoriteRow& entry : model->favoriteRows())
            titles.append(entry.kind == FavoriteRow::Kind::groupHeader ? u"["_s + entry.groupName + u"]"_s
                                                                       : entry.favorite.name);
        return titles;
    }
    // Asks the model and not the view, so a change made on the model can be checked without a
    // flush().
    QStringList visiblePlaces() const {
        QStringList titles;
        for (const QuickLocation& place : SidebarPlaces::frequentlyUsedLocations(*model))
            titles.append(place.title);
        return titles;
    }
    QString selectedFolder() { return workspace().browserTabs().selectedTab()->browser().currentURL(); }

    WorkspaceHarness harness;
    VolumeSnapshot snapshot;
    // Null until build() has run, so the helpers that use the view need build() first.
    SidebarView* view = nullptr;
    QStringList newWindows, revealed, online;
    // Guarded pointers: a sheet that is deleted after closing reads as null here instead of
    // dangling.
    QList<QPointer<QDialog>> sheets;
    QList<QStringList> shownMenus;
    QString answer;
};

TEST_F(SidebarViewTest, ListsItsSectionsInOrderAndEachOnlyWhenItHasSomething) {
    snapshot.externalVolumes = {SidebarLocation{u"/media/usb"_s, u"USB"_s, {}, false, false}};
    build();
    ASSERT_TRUE(addFavoriteNow(*model, path(u"a"_s)));
    ASSERT_TRUE(addFavoriteNow(*model, path(u"b"_s), std::nullopt, u"仕事"_s));
    workspace().activityStore().setSavedSearches(
        {SavedSearch{QUuid::createUuid(), u"報告書"_s, u"report"_s, BrowserSearchScope::subfolders, {}}});
    // The scan brings in the USB volume, and the flush at its end shows the favourites and the
    // saved search set just before.
    rescan();
    // The name of the home place depends on the account that runs the test, so it is read from the
    // model and not written into the table.
    const QString user = model->userDisplayName();
    EXPECT_EQ(rowTable(), (QStringList{
                              u"0 よく使う項目"_s,
                              u"1 "_s + user,
                              u"1 書類"_s,
                              u"1 デスクトップ"_s,
                              u"1 ゴミ箱"_s,
                              u"1 system"_s,
                              u"1 ダウンロード"_s,
                              u"1 アプリケーション"_s,
                              u"2 お気に入り"_s,
                              u"3 a"_s,
                              u"2 仕事"_s,
                              u"3 b"_s,
                              u"0 保存済み検索"_s,
                              u"4 報告書"_s,
                              u"0 場所"_s,
                              u"5 USB"_s,
                              u"6 ネットワーク"_s,
                          }));
    // The add buttons: the first group's plain identifier, the others' with their name.
    auto* firstAdd = view->findChild<QToolButton*>(u"addFavoriteButton"_s);
    auto* workAdd = view->findChild<QToolButton*>(u"addFavoriteButton.仕事"_s);
    ASSERT_NE(firstAdd, nullptr);
    ASSERT_NE(workAdd, nullptr);
    EXPECT_EQ(workAdd->toolTip(), u"現在のフォルダを仕事に追加"_s);
    ASSERT_NE(view->findChild<QToolButton*>(u"connectNetworkShareButton"_s), nullptr);

    // Without the setting, saved searches and volumes: favourites first, the network section stays.
    harness.preferences.setShowsFrequentlyUsed(false);
    workspace().activityStore().setSavedSearches({});
    snapshot.externalVolumes.clear();
    rescan();
    EXPECT_EQ(rowTable(),
              (QStringList{u"2 お気に入り"_s, u"3 a"_s, u"2 仕事"_s, u"3 b"_s, u"6 ネットワーク"_s}));
    // Tooltips are the folders' plain paths.
    EXPECT_EQ(view->model()->index(row(u"a"_s)).data(Qt::ToolTipRole).toString(), path(u"a"_s));
}

TEST_F(SidebarViewTest, AddButtonsAddTheSelectedTabsFolderUnlessItIsAFavouriteAlready) {
    build();
    ASSERT_TRUE(addFavoriteNow(*model, path(u"b"_s), std::nullopt, u"仕事"_s));
    // navigate() only starts the change of folder. The harness must answer the listing, and the
    // flush brings the add buttons in line with the new folder.
    workspace().browserTabs().selectedTab()->browser().navigate(path(u"a"_s));
    harness.completeListings();
    flush();
    auto* workAdd = view->findChild<QToolButton*>(u"addFavoriteButton.仕事"_s);
    ASSERT_TRUE(workAdd && workAdd->isEnabled());
    workAdd->click();
    // The folder is looked at off the main thread before it is added.
    ASSERT_TRUE(settleFavoriteLooks(*model));
    flush();
    // The first group is listed even while it is empty. The new favourite is appended to the group
    // whose button was pressed, behind "b".
    EXPECT_EQ(favoriteTitles(), (QStringList{u"[お気に入り]"_s, u"[仕事]"_s, u"b"_s, u"a"_s}));
    // Now a favourite in one group: every add button is off.
    EXPECT_FALSE(view->findChild<QToolButton*>(u"addFavoriteButton"_s)->isEnabled());
    // The buttons are looked up again instead of reusing workAdd, because changed rows get new
    // widgets and the old pointer may no longer be valid.
    EXPECT_FALSE(view->findChild<QToolButton*>(u"addFavoriteButton.仕事"_s)->isEnabled());
    // In the Applications folder the buttons are on and add nothing.
    workspace().browserTabs().selectedTab()->browser().navigate(VirtualLocation::applicationsURL());
    harness.completeListings();
    flush();
    auto* firstAdd = view->findChild<QToolButton*>(u"addFavoriteButton"_s);
    ASSERT_TRUE(firstAdd->isEnabled());
    firstAdd->click();
    ASSERT_TRUE(settleFavoriteLooks(*model));
    flush();
    // Still just "a" and "b". Settling the looks first makes sure that an addition still under way
    // would have been counted.
    EXPECT_EQ(model->favorites().size(), 2);
}

// A change of the workspace that leaves the rows as they were (another selection, a tab's search text)
// makes no row widget anew; a change of the rows does, and the buttons then follow it.
TEST_F(SidebarViewTest, RowWidgetsAreMadeAnewOnlyWhenTheRowsChange) {
    build();
    ASSERT_TRUE(addFavoriteNow(*model, path(u"b"_s), std::nullopt, u"仕事"_s));
    flush();
    // The baseline is taken after the flush, so the widgets made for the new favourite are not
    // counted against the changes below.
    const int built = view->rowWidgetRebuilds();
    auto* workAdd = view->findChild<QToolButton*>(u"addFavoriteButton.仕事"_s);
    ASSERT_NE(workAdd, nullptr);
    const std::shared_ptr<BrowserTab> tab = workspace().browserTabs().selectedTab();
    tab->setSelectedURLs({path(u"a"_s)});
    flush();
    tab->setSearchText(u"x"_s);
    flush();
    view->updateNow();
    EXPECT_EQ(view->rowWidgetRebuilds(), built);
    // The same pointer shows that the button itself survived, beyond the counter having stood
    // still.
    EXPECT_EQ(view->findChild<QToolButton*>(u"addFavoriteButton.仕事"_s), workAdd);

    // In a favourite's folder the add buttons are off: the rows changed.
    tab->browser().navigate(path(u"b"_s));
    harness.completeListings();
    flush();
    // Asks for more rebuilds than before, not for an exact number, since navigation and listing
    // may each cause an update.
    EXPECT_GT(view->rowWidgetRebuilds(), built);
    EXPECT_FALSE(view->findChild<QToolButton*>(u"addFavoriteButton.仕事"_s)->isEnabled());
}

TEST_F(SidebarViewTest, FrequentlyUsedPlacesMoveByDraggingAndHideFromTheirMenu) {
    build();
    EXPECT_EQ(menuOf(row(u"ゴミ箱"_s)),
              (QStringList{u"openInNewTab"_s, u"openInNewWindow"_s, u"-"_s, u"removeFromFrequentlyUsed"_s}));
    // Hiding goes through the menu, and the place's row is gone as soon as choose() returns. It
    // comes back further down through the model.
    choose(row(u"ゴミ箱"_s), u"removeFromFrequentlyUsed"_s);
    EXPECT_EQ(row(u"ゴミ箱"_s), -1);

    // "ダウンロード" dragged onto the upper half of the first place goes to the top.
    const std::unique_ptr<QMimeData> drag = view->rowDragData(row(u"ダウンロード"_s));
    ASSERT_NE(drag, nullptr);
    // The point is the centre of the section header. A place dropped there becomes the first of
    // its section.
    EXPECT_TRUE(dropAt(*drag, centre(row(u"よく使う項目"_s))));
    const QString user = model->userDisplayName();
    EXPECT_EQ(visiblePlaces(), (QStringList{u"ダウンロード"_s, user, u"書類"_s, u"デスクトップ"_s,
                                            u"system"_s, u"アプリケーション"_s}));
    // A place dropped on the favourites is not taken.
    EXPECT_FALSE(dropAt(*view->rowDragData(row(u"書類"_s)), centre(row(u"お気に入り"_s))));
    // The hidden place returns between its old neighbours "書類" and "デスクトップ" and not at the end,
    // while the dragged "ダウンロード" keeps its new position at the top.
    model->restoreFrequentlyUsedLocations();
    EXPECT_EQ(visiblePlaces(), (QStringList{u"ダウンロード"_s, user, u"書類"_s, u"ゴミ箱"_s,
                                            u"デスクトップ"_s, u"system"_s, u"アプリケーション"_s}));
}

TEST_F(SidebarViewTest, FavouritesMoveBetweenGroupsAndDroppedFoldersBecomeFavourites) {
    build();
    ASSERT_TRUE(addFavoriteNow(*model, path(u"a"_s)));
    ASSERT_TRUE(addFavoriteNow(*model, path(u"b"_s)));
    ASSERT_TRUE(addFavoriteNow(*model, path(u"c"_s), std::nullopt, u"仕事"_s));
    flush();
    // "a" dropped on the lower half of the other group's header lands first in that group.
    EXPECT_TRUE(dropAt(*view->rowDragData(row(u"a"_s)), lowerHalf(row(u"仕事"_s))));
    EXPECT_EQ(favoriteTitles(), (QStringList{u"[お気に入り]"_s, u"b"_s, u"[仕事]"_s, u"a"_s, u"c"_s}));

    // Two folders and a file dropped anywhere on the section: the folders join the first group in order.
    home.create({u"d/"_s, u"e/"_s});
    // Four paths, of which two become favourites: "file.txt" is no folder and "a" is a favourite
    // already, so it stays in its group. "e" is listed before "d" to show that the order of the
    // drop counts, not the alphabet.
    const std::unique_ptr<QMimeData> files =
        FileDragDrop::mimeData({path(u"e"_s), path(u"file.txt"_s), path(u"d"_s), path(u"a"_s)});
    EXPECT_TRUE(dropAt(*files, centre(row(u"c"_s)), Qt::ControlModifier));
    ASSERT_TRUE(settleFavoriteLooks(*model));
    flush();
    EXPECT_EQ(favoriteTitles(),
              (QStringList{u"[お気に入り]"_s, u"b"_s, u"e"_s, u"d"_s, u"[仕事]"_s, u"a"_s, u"c"_s}));
    // Not on the other sections.
    home.create({u"f/"_s});
    EXPECT_FALSE(dropAt(*FileDragDrop::mimeData({path(u"f"_s)}), centre(row(u"書類"_s))));
    EXPECT_FALSE(dropAt(*FileDragDrop::mimeData({path(u"f"_s)}), centre(row(u"ネットワーク"_s))));
    // Waits for folder looks before counting, so that a refused drop which had added "f" after all
    // would be noticed. The five are b, e, d, a and c.
    ASSERT_TRUE(settleFavoriteLooks(*model));
    EXPECT_EQ(model->favorites().size(), 5);
}

TEST_F(SidebarViewTest, FavouriteMenusFollowTheSeparatorsOfTheirGroup) {
    build();
    ASSERT_TRUE(addFavoriteNow(*model, path(u"a"_s)));
    ASSERT_TRUE(addFavoriteNow(*model, path(u"b"_s)));
    ASSERT_TRUE(addFavoriteNow(*model, path(u"c"_s), std::nullopt, u"仕事"_s));
    flush();
    // The first separator is made through the menu and the second directly on the model. "c" is
    // the last of its group, so its separator has no favourite below it.
    choose(row(u"a"_s), u"addSeparatorBelow"_s);
    model->addFavoriteSeparator(path(u"c"_s), u"仕事"_s);
    flush();
    const QStringList open{u"openInNewTab"_s, u"openInNewWindow"_s, u"revealInFinder"_s};
    // The one separator between "a" and "b" can be removed from both sides: "a" offers to remove
    // it below, "b" above. "b" may still get one of its own below.
    EXPECT_EQ(menuOf(row(u"a"_s)), (open + QStringList{u"editFavorite"_s, u"removeSeparatorBelow"_s, u"-"_s,
                                                       u"removeFavorite"_s}));
    EXPECT_EQ(menuOf(row(u"b"_s)),
              (open + QStringList{u"editFavorite"_s, u"addSeparatorBelow"_s, u"removeSeparatorAbove"_s,
                                  u"-"_s, u"removeFavorite"_s}));
    // "c" lies where the online command applies; its trailing separator is drawn at its bottom.
    EXPECT_EQ(menuOf(row(u"c"_s)),
              (open + QStringList{u"openOnline"_s, u"editFavorite"_s, u"removeSeparatorBelow"_s, u"-"_s,
                                  u"removeFavorite"_s}));
    // Tells where the row's separator line is drawn. The line between "a" and "b" belongs to the
    // top of "b", so "a" reports none, and a separator with no row after it falls to the bottom of
    // the last row.
    const auto edge = [&](const QString& title) {
        return SeparatorEdge(
            view->model()->index(row(title)).data(SidebarItemModel::separatorEdgeRole).toInt());
    };
    EXPECT_EQ(edge(u"a"_s), SeparatorEdge::none);
    EXPECT_EQ(edge(u"b"_s), SeparatorEdge::top);
    EXPECT_EQ(edge(u"c"_s), SeparatorEdge::bottom);

    // The first group can be renamed but not removed, which fits the removal further down, where
    // the favourites of a removed group end up in the first one.
    EXPECT_EQ(menuOf(row(u"お気に入り"_s)), QStringList{u"renameFavoriteGroup"_s});
    EXPECT_EQ(menuOf(row(u"仕事"_s)), (QStringList{u"renameFavoriteGroup"_s, u"removeFavoriteGroup"_s}));

    choose(row(u"b"_s), u"revealInFinder"_s);
    choose(row(u"c"_s), u"openOnline"_s);
    choose(row(u"a"_s), u"openInNewWindow"_s);
    EXPECT_EQ(revealed, QStringList{path(u"b"_s)});
    EXPECT_EQ(online, QStringList{path(u"c"_s)});
    EXPECT_EQ(newWindows, QStringList{path(u"a"_s)});
    choose(row(u"a"_s), u"openInNewTab"_s);
    EXPECT_EQ(selectedFolder(), path(u"a"_s));
    EXPECT_EQ(workspace().browserTabs().tabs().size(), 2);

    // These steps build on each other. Removing the group "仕事" moves "c" to the end of the first
    // group, giving a, b, c, and removing "a" then leaves b and c.
    choose(row(u"b"_s), u"removeSeparatorAbove"_s);
    choose(row(u"仕事"_s), u"removeFavoriteGroup"_s);
    choose(row(u"a"_s), u"removeFavorite"_s);
    EXPECT_EQ(favoriteTitles(), (QStringList{u"[お気に入り]"_s, u"b"_s, u"c"_s}));
    choose(row(u"お気に入り"_s), u"renameFavoriteGroup"_s);
    // Choosing an editing entry changes nothing in the model yet. It sets the controller's state
    // that says what is being edited.
    EXPECT_EQ(controller().renamingGroup(), u"お気に入り"_s);
    choose(row(u"b"_s), u"editFavorite"_s);
    ASSERT_TRUE(controller().editingFavorite());
    EXPECT_EQ(controller().editingFavorite()->url, path(u"b"_s));
}

TEST_F(SidebarViewTest, TheFavouriteEditorsSaveRenamesAndRegroupsWhereTheFavouriteNowLives) {
    build();
    ASSERT_TRUE(addFavoriteNow(*model, path(u"a"_s)));
    // A copy, not a reference: saving changes the model's list, and the controller needs the
    // favourite as it was before the edit.
    const SidebarLocation a = model->favorites().at(0);
    controller().saveFavorite(a, u"作業"_s, u"仕事"_s, path(u"b"_s));
    // The favourite is changed in place, so there is still one and no second entry for the new
    // folder.
    ASSERT_EQ(model->favorites().size(), 1);
    // The new folder is looked at off the main thread: the favourite moves there when it answers.
    ASSERT_TRUE(waitUntil([&] { return model->favorites().at(0).url == path(u"b"_s); }));
    EXPECT_EQ(model->favorites().at(0).name, u"作業"_s);
    EXPECT_EQ(model->favorites().at(0).group, u"仕事"_s);
    // A folder the model refuses keeps the old one, still renamed and regrouped.
    const SidebarLocation b = model->favorites().at(0);
    // "file.txt" is a file, so it cannot become the favourite's folder. Name and group are checked
    // without waiting, since they do not depend on the look at the folder.
    controller().saveFavorite(b, u"別名"_s, u"お気に入り"_s, path(u"file.txt"_s));
    EXPECT_EQ(model->favorites().at(0).url, path(u"b"_s));
    EXPECT_EQ(model->favorites().at(0).name, u"別名"_s);
    EXPECT_EQ(model->favorites().at(0).group, u"お気に入り"_s);
}

TEST_F(SidebarViewTest, AClickNavigatesTheActivePaneAndHighlightsTheRowUntilEveryLoadHasFinished) {
    build();
    ASSERT_TRUE(addFavoriteNow(*model, path(u"a"_s)));
    ASSERT_TRUE(addFavoriteNow(*model, path(u"b"_s)));
    // The volume points into the temporary home, so that a click on it leads to a folder the
    // harness can list.
    snapshot.externalVolumes = {SidebarLocation{path(u"c"_s), u"USB"_s, {}, false, false}};
    rescan();
    const auto highlighted = [&](const QString& title) {
        return view->model()->index(row(title)).data(SidebarItemModel::highlightedRole).toBool();
    };

    click(row(u"a"_s));
    // Checked without a flush and with the listing unanswered: the click itself sets the pending
    // selection, so the row lights up before the folder has loaded.
    EXPECT_EQ(controller().pendingSidebarSelection(), path(u"a"_s));
    EXPECT_TRUE(highlighted(u"a"_s));
    // A second click before the first load ends: B takes the highlight, A's wait ends without clearing it.
    click(row(u"b"_s));
    flush();
    EXPECT_EQ(controller().pendingSidebarSelection(), path(u"b"_s));
    EXPECT_FALSE(highlighted(u"a"_s));
    // Answers what is still open after both clicks. The tab ends in the folder clicked last, and
    // with no load left the pending selection is empty.
    harness.completeListings();
    flush();
    EXPECT_EQ(selectedFolder(), path(u"b"_s));
    EXPECT_EQ(controller().pendingSidebarSelection(), std::nullopt);
    EXPECT_FALSE(highlighted(u"b"_s));

    // Ctrl on a favourite opens a selected tab and highlights nothing; on a volume it is a plain click.
    click(row(u"a"_s), Qt::ControlModifier);
    flush();
    EXPECT_EQ(workspace().browserTabs().tabs().size(), 2);
    EXPECT_EQ(selectedFolder(), path(u"a"_s));
    EXPECT_EQ(controller().pendingSidebarSelection(), std::nullopt);
    harness.completeListings();
    // The count stays at two and a pending selection appears, the two signs that Ctrl was ignored
    // for the volume and the current tab navigated.
    click(row(u"USB"_s), Qt::ControlModifier);
    EXPECT_EQ(workspace().browserTabs().tabs().size(), 2);
    EXPECT_EQ(controller().pendingSidebarSelection(), path(u"c"_s));
    harness.completeListings();
    flush();
    EXPECT_EQ(selectedFolder(), path(u"c"_s));
    EXPECT_EQ(controller().pendingSidebarSelection(), std::nullopt);
    // A frequently used place counts for Ctrl also while its section is off.
    harness.preferences.setShowsFrequentlyUsed(false);
    EXPECT_TRUE(controller().opensInNewTabWithCommandClick(model->desktopURL()));
    EXPECT_FALSE(controller().opensInNewTabWithCommandClick(path(u"c"_s)));
}

TEST_F(SidebarViewTest, WithTwoPanesAClickActsOnTheActivePanesTab) {
    build(BrowserPaneID::primary());
    ASSERT_TRUE(addFavoriteNow(*model, path(u"a"_s)));
    workspace().browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    harness.completeListings();
    // The sidebar was built for the primary pane, and the other pane is made active before the
    // click. The host pane therefore must not decide where the folder opens.
    workspace().browserTabs().activatePane(BrowserPaneID::secondary());
    flush();
    click(row(u"a"_s));
    harness.completeListings();
    flush();
    EXPECT_EQ(workspace().browserTabs().selectedTab(BrowserPaneID::secondary())->browser().currentURL(),
              path(u"a"_s));
    EXPECT_EQ(workspace().browserTabs().selectedTab(BrowserPaneID::primary())->browser().currentURL(),
              home.root());
    EXPECT_EQ(controller().pendingSidebarSelection(), std::nullopt);
}

TEST_F(SidebarViewTest, SavedSearchesApplyToTheSelectedTabWithoutSelectingARow) {
    build();
    const QUuid id = QUuid::createUuid();
    workspace().activityStore().setSavedSearches(
        {SavedSearch{id, u"報告書"_s, u"report"_s, BrowserSearchScope::currentFolder, {}}});
    flush();
    click(row(u"報告書"_s));
    EXPECT_EQ(workspace().browserTabs().selectedTab()->searchText(), u"report"_s);
    EXPECT_EQ(controller().pendingSidebarSelection(), std::nullopt);
    EXPECT_EQ(menuOf(row(u"報告書"_s)), QStringList{u"removeSavedSearch"_s});
    choose(row(u"報告書"_s), u"removeSavedSearch"_s);
    // That was the last saved search, so the section's header goes along with the row.
    EXPECT_EQ(row(u"保存済み検索"_s), -1);
}

TEST_F(SidebarViewTest, TheHostingPanesOtherTabClearsItsSidebarsHighlight) {
    build(BrowserPaneID::primary());
    ASSERT_TRUE(addFavoriteNow(*model, path(u"a"_s)));
    flush();
    click(row(u"a"_s));
    ASSERT_EQ(controller().pendingSidebarSelection(), path(u"a"_s));
    // The pane shows another tab while the folder still loads: the highlight goes at once.
    workspace().browserTabs().addTab(path(u"b"_s), BrowserViewMode::list, true);
    flush();
    // No listing has been answered since the click, so it is the change of tab, and not a finished
    // load, that clears the selection.
    EXPECT_EQ(controller().pendingSidebarSelection(), std::nullopt);
}

// --- Network shares ----------------------------------------------------------------------------------

class SidebarShareTest : public SidebarViewTest {
protected:
    // Without a mount folder the share counts as not connected, so opening it has to mount it
    // first.
    NetworkShare remembered(const QString& url, const QString& name) {
        return NetworkShare{url, std::nullopt, name};
    }
    // The share comes up mounted at `folder` after the mounter's success.
    void mountSucceeds(const QString& remote, const QString& folder, const QString& name) {
        // The snapshot is changed before the mounter answers. No scan is requested here: the one
        // that follows the successful mount has to find the share in it. The turns in between let
        // that scan start before the pool is waited for, and the last flush delivers its result.
        snapshot.networkShares = {NetworkShare{remote, folder, name}};
        mounter.finish({});
        flushTurns();
        ThreadPools::utility()->waitForDone();
        flush();
    }
};

TEST_F(SidebarShareTest, ASharesTabOpensInThePaneOfTheRequestOnceItIsMounted) {
    build();
    workspace().browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    harness.completeListings();
    ASSERT_EQ(workspace().browserTabs().paneLayout().activePaneID, BrowserPaneID::primary());
    const NetworkShare share = remembered(u"smb://NAS/Docs/"_s, u"Docs"_s);
    controller().openNetworkShareInNewTab(share);
    EXPECT_EQ(mounter.mounted, QStringList{u"smb://NAS/Docs/"_s});
    EXPECT_EQ(controller().pendingNetworkShareTabRemoteURL(), u"smb://nas/Docs"_s);
    flush();
    // The remembered share was published unmounted: still pending.
    EXPECT_TRUE(controller().pendingNetworkShareTabPaneID());

    // Moves the focus away while the mount is pending. When the share arrives, the tab still opens
    // in the primary pane, where the request was made, and that pane becomes active again.
    workspace().browserTabs().activatePane(BrowserPaneID::secondary());
    const qsizetype tabs = workspace().browserTabs().tabs(BrowserPaneID::primary()).size();
    mountSucceeds(u"smb://nas/Docs"_s, path(u"c"_s), u"Docs"_s);
    EXPECT_EQ(workspace().browserTabs().paneLayout().activePaneID, BrowserPaneID::primary());
    EXPECT_EQ(workspace().browserTabs().tabs(BrowserPaneID::primary()).size(), tabs + 1);
    EXPECT_EQ(selectedFolder(), path(u"c"_s));
    EXPECT_FALSE(controller().pendingNetworkShareTabRemoteURL());

    // Connected now: the row is selectable, and its menu opens at once without connecting.
    const int at = row(u"Docs"_s);
    ASSERT_GE(at, 0);
    EXPECT_EQ(view->model()->rows().at(at).kind, Kind::connectedShare);
    EXPECT_EQ(menuOf(at),
              (QStringList{u"openInNewTab"_s, u"openInNewWindow"_s, u"-"_s, u"disconnectNetworkShare"_s}));
    EXPECT_EQ(commandsOf(at), (QStringList{u"openNetworkShareInNewTab"_s, u"openNetworkShareInNewWindow"_s,
                                           u"disconnectNetworkShare"_s}));
    choose(at, u"openInNewWindow"_s);
    EXPECT_EQ(newWindows, QStringList{path(u"c"_s)});
    // Still the one mount from the first request: a connected share opens from its folder without
    // asking the mounter again.
    EXPECT_EQ(mounter.mounted.size(), 1);
    choose(at, u"disconnectNetworkShare"_s);
    // Disconnecting goes by the folder where the share is mounted, not by its remote address.
    EXPECT_EQ(mounter.unmounted, QStringList{path(u"c"_s)});
}

TEST_F(SidebarShareTest, OnlyTheLastRequestOpensAndAnErrorDropsIt) {
    build();
    controller().openNetworkShareInNewTab(remembered(u"smb://nas/a"_s, u"a"_s));
    // One request can be pending at a time, so this one replaces the tab request for "a", although
    // the two want different things, a window and a tab.
    controller().openNetworkShareInNewWindow(remembered(u"smb://nas/b"_s, u"b"_s));
    // A's mount arrives: nothing opens, B still waits.
    snapshot.networkShares = {NetworkShare{u"smb://nas/a"_s, path(u"a"_s), u"a"_s}};
    rescan();
    EXPECT_EQ(workspace().browserTabs().tabs().size(), 1);
    EXPECT_TRUE(newWindows.isEmpty());
    EXPECT_EQ(controller().pendingNetworkShareTabRemoteURL(), u"smb://nas/b"_s);
    snapshot.networkShares.append(NetworkShare{u"SMB://NAS/b/"_s, path(u"b"_s), u"b"_s});
    rescan();
    EXPECT_EQ(newWindows, QStringList{path(u"b"_s)});
    EXPECT_EQ(workspace().browserTabs().tabs().size(), 1);

    // An error of any share drops the request; the alert shows it until "OK".
    controller().openNetworkShareInNewTab(remembered(u"smb://nas/c"_s, u"c"_s));
    // The message names another share than the pending one. Errors are not matched to requests, so
    // the request for "c" is dropped all the same.
    model->setConnectionErrorMessage(u"ネットワーク共有を開けませんでした: smb://other/x"_s);
    EXPECT_FALSE(controller().pendingNetworkShareTabRemoteURL());
    QMessageBox* alert = controller().connectionErrorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), u"ネットワーク共有"_s);
    EXPECT_EQ(alert->text(), u"ネットワーク共有を開けませんでした: smb://other/x"_s);
    alert->buttons().first()->click();
    flush();
    EXPECT_EQ(model->connectionErrorMessage(), std::nullopt);
    // The share does get mounted later, but its request is gone, so the number of tabs stays at
    // one.
    snapshot.networkShares.append(NetworkShare{u"smb://nas/c"_s, path(u"c"_s), u"c"_s});
    rescan();
    EXPECT_EQ(workspace().browserTabs().tabs().size(), 1);
}

TEST_F(SidebarShareTest, AClickOnAnUnmountedShareConnectsAndWithCtrlOpensItsTab) {
    build();
    model->connectNetworkShare(u"smb://nas/docs"_s);
    // Cancelling the mount still leaves the share remembered. This is how the tests get a
    // disconnected row without a failed connection to deal with.
    mounter.finish(fail(AppError::cancelled()));
    flush();
    // A share remembered and not mounted is named by its share and host.
    const int at = row(u"docs（nas）"_s);
    ASSERT_GE(at, 0);
    EXPECT_EQ(view->model()->rows().at(at).kind, Kind::disconnectedShare);
    EXPECT_EQ(menuOf(at), (QStringList{u"openInNewTab"_s, u"openInNewWindow"_s, u"-"_s,
                                       u"reconnectNetworkShare"_s, u"forgetNetworkShare"_s}));
    EXPECT_EQ(commandsOf(at), (QStringList{u"openNetworkShareInNewTab"_s, u"openNetworkShareInNewWindow"_s,
                                           u"connectNetworkShare"_s, u"forgetNetworkShare"_s}));
    auto* rowWidget = view->findChild<QWidget*>(u"networkShare.docs（nas）"_s);
    ASSERT_NE(rowWidget, nullptr);
    // The click goes to the row's own widget, not to the list's viewport. An x of 20 hits the row
    // near its left edge, clear of the connect button behind the title.
    QTest::mouseClick(rowWidget, Qt::LeftButton, {}, QPoint(20, rowWidget->height() / 2));
    // The first of the two mounts is the cancelled one above. A plain click connects again without
    // leaving a request for a tab.
    EXPECT_EQ(mounter.mounted.size(), 2);
    EXPECT_FALSE(controller().pendingNetworkShareTabRemoteURL());
    flush();
    // Found again after the flush, since a change of the rows replaces their widgets.
    rowWidget = view->findChild<QWidget*>(u"networkShare.docs（nas）"_s);
    ASSERT_NE(rowWidget, nullptr);
    QTest::mouseClick(rowWidget, Qt::LeftButton, Qt::ControlModifier, QPoint(20, rowWidget->height() / 2));
    // The mount from the plain click has not been answered yet, and the Ctrl click asks for one
    // more. What it adds is the pending tab.
    EXPECT_EQ(mounter.mounted.size(), 3);
    EXPECT_EQ(controller().pendingNetworkShareTabRemoteURL(), u"smb://nas/docs"_s);
    // Forgotten: the row goes.
    choose(row(u"docs（nas）"_s), u"forgetNetworkShare"_s);
    EXPECT_LT(row(u"docs（nas）"_s), 0);

    // The connect button of the section header opens the connect sheet once.
    view->findChild<QToolButton*>(u"connectNetworkShareButton"_s)->click();
    view->findChild<QToolButton*>(u"connectNetworkShareButton"_s)->click();
    EXPECT_TRUE(controller().showsNetworkConnection());
    ASSERT_EQ(sheets.size(), 1);
    sheets.first()->reject();
    EXPECT_FALSE(controller().showsNetworkConnection());
}

} // namespace

namespace {

// A remembered share's name that does not fit beside its "接続" button ends in "…" within the room the
// button leaves, the whole name its tooltip; a name that fits shows whole.
TEST_F(SidebarShareTest, ARememberedSharesNameTooLongForItsRowEndsInAnEllipsis) {
    build();
    const struct {
        const char* what;
        QString address;
        QString title;
        bool cut;
    } cases[] = {
        {"a long host", u"smb://fileserver-of-the-accounting-department/share"_s,
         u"share（fileserver-of-the-accounting-department）"_s, true},
        {"a short one", u"smb://nas/docs"_s, u"docs（nas）"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both shares end up in the same sidebar, as the first stays remembered while the second
        // is added. The cancelled mount makes the row a disconnected one, which carries the button
        // the name has to make room for.
        model->connectNetworkShare(c.address);
        mounter.finish(fail(AppError::cancelled()));
        flush();
        ASSERT_GE(row(c.title), 0);
        // The widget's object name holds the whole title, even where the label shows a shortened
        // one, so the row can be found in both cases.
        auto* rowWidget = view->findChild<QWidget*>(u"networkShare."_s + c.title);
        ASSERT_NE(rowWidget, nullptr);
        const auto* title = rowWidget->findChild<QLabel*>(u"sidebarRowTitle"_s);
        const auto* button = rowWidget->findChild<QPushButton*>();
        ASSERT_NE(title, nullptr);
        ASSERT_NE(button, nullptr);
        // Positions and widths mean nothing before the layout has run, so the comparisons wait
        // until the label is visible and has a width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return title->isVisible() && title->width() > 0; }));
        // right() is the last pixel inside the label. A label at x 10 with a width of 100 ends at
        // 109, so a button starting at 110 may touch it but not overlap.
        EXPECT_LE(title->geometry().right(), button->geometry().left());
        // The shown text must fit into the label's contents. Otherwise it would be clipped at the
        // edge, and the ellipsis itself could be out of sight.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
        EXPECT_EQ(title->text().endsWith(u'…'), c.cut) << title->text().toStdString();
        // A tooltip is set just for the shortened name. Where the label shows the full name, it
        // stays empty.
        EXPECT_EQ(title->toolTip(), c.cut ? c.title : QString());
        EXPECT_EQ(title->text() == c.title, !c.cut);
    }
}

} // namespace
