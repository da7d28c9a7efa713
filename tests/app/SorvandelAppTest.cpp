#include "app/SorvandelApp.h"
#include "app/MenuController.h"
#include "app/SavedWorkspaceManaging.h"
#include "app/SettingsView.h"
#include "app/WindowRegistry.h"
#include "browser/BrowserCommandTable.h"
#include "browser/BrowserWorkspaceModel.h"
#include "browser/OneShotAnswer.h"
#include "files/FileManagerHandOff.h"
#include "files/QuickLookController.h"
#include "files/WorkspaceActivityStore.h"
#include "operations/FileOperationManager.h"
#include "panels/PermanentPreviewPane.h"
#include "panels/PreviewPanelDriver.h"
#include "panels/TagEditorView.h"
#include "platform/DefaultsStore.h"
#include "platform/Trash.h"
#include "preferences/AppPreferences.h"
#include "sidebar/SidebarModel.h"
#include "sidebar/ui/SidebarItemModel.h"
#include "sidebar/ui/SidebarView.h"
#include "views/FileColumnList.h"
#include "views/FileColumnView.h"
#include "views/FileContextMenu.h"
#include "views/FileTableView.h"
#include "views/MiddleTruncatedLabel.h"
#include "window/AddressBar.h"
#include "window/AppWindowIdentifiers.h"
#include "window/BrowserPaneController.h"
#include "window/BrowserPaneView.h"
#include "window/BrowserToolbar.h"
#include "window/BrowserWindow.h"
#include "window/ContentView.h"
#include "window/PaneBars.h"
#include "window/PaneSplitter.h"
#include "window/SheetPresenter.h"
#include "window/TabButton.h"
#include "window/TabDragSession.h"
#include "window/TabStrip.h"

#include "browser/BrowserTestSupport.h"

#include "support/FileManagerStandIn.h"
#include "support/FixtureMountTable.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <set>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The entry of a menu with that objectName: the window's shared actions are no children of the menus.
QAction* menuEntry(const QMenu* menu, const QString& name) {
    for (QAction* action : menu->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

class SorvandelAppTest : public TempHomeTest {
protected:
    // The Trash and the sidebar see the home's volume alone, whatever else the machine has mounted.
    FixtureMountTable mounts{{{home.root()}}};

    void SetUp() override { DefaultsStore::setStandardForTesting(&standard); }
    void TearDown() override {
        settleBackgroundWork();
        DefaultsStore::setStandardForTesting(nullptr);
    }

    LaunchConfiguration ordinary() {
        LaunchConfiguration configuration;
        configuration.initialURL = home.root();
        configuration.preferencesDefaults = &suite;
        configuration.softwareUpdatesEnabled = false;
        return configuration;
    }

    InMemoryDefaultsStore standard;
    InMemoryDefaultsStore suite;
};

// A queued operation that runs until the gate is answered.
QCoro::Task<FileOperationBatchResult> heldUntilAnswered(std::shared_ptr<OneShotAnswer<bool>> gate) {
    auto answered = gate->answer();
    co_await answered;
    co_return FileOperationBatchResult{};
}

// A desktop file manager that takes every call and never answers it.
class SilentFileManager final : public FileManagerStandIn {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        calls.append(message.member());
        return true;
    }

    QStringList calls;
};

// What the banner of a pane shows: its text, and which of its symbols and buttons are shown.
struct ShownBanner {
    bool visible = false;
    QString text;
    bool errorSymbol = false;
    bool noteSymbol = false;
    bool errorCloseButton = false;
    bool noteCloseButton = false;
    bool offer = false;
};

ShownBanner shownBanner(const BrowserPaneView& pane) {
    const auto shown = [&](const QString& name) {
        const QWidget* widget = pane.findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(&pane);
    };
    ShownBanner banner;
    banner.visible = shown(u"errorBanner"_s);
    if (const auto* text = pane.findChild<MiddleTruncatedLabel*>(u"errorBannerText"_s))
        banner.text = text->fullText();
    banner.errorSymbol = shown(u"errorBannerSymbol"_s);
    banner.noteSymbol = shown(u"noteBannerSymbol"_s);
    banner.errorCloseButton = shown(u"dismissErrorButton"_s);
    banner.noteCloseButton = shown(u"dismissNoteButton"_s);
    banner.offer = shown(u"showOwnFileInfoButton"_s);
    return banner;
}

} // namespace

TEST_F(SorvandelAppTest, ShowsOnlyTheBrowserWindowWithItsMenus) {
    SorvandelApp app(ordinary());
    app.buildWindows();
    app.buildWindows();
    BrowserWindow* window = app.browserWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Its default size, its frame fitted into the screen.
    EXPECT_EQ(window->size(), QSize(1280, 680)
                                  .boundedTo(window->screen()->availableGeometry().size().shrunkBy(
                                      window->windowHandle()->frameMargins()))
                                  .expandedTo(window->minimumSize()));
    EXPECT_EQ(window->windowTitle(), QFileInfo(home.root()).fileName());
    EXPECT_EQ(app.windows().open(AppWindowIdentifiers::main), window);
    QStringList built;
    for (const QString& id : app.windows().identifiers()) {
        if (app.windows().window(id))
            built.append(id);
    }
    EXPECT_EQ(built, QStringList{AppWindowIdentifiers::main});

    QStringList titles;
    for (QAction* menu : window->menuBar()->actions())
        titles.append(menu->text());
    EXPECT_EQ(titles,
              (QStringList{u"Sorvandel"_s, u"ファイル"_s, u"編集"_s, u"表示"_s, u"タブ"_s, u"移動"_s}));
    ASSERT_NE(app.menus(), nullptr);
    EXPECT_FALSE(app.menus()->action(u"checkForUpdates"_s)->isEnabled());
    EXPECT_NE(window->content()->pane(BrowserPaneID::primary()), nullptr);
    EXPECT_EQ(window->content()->pane(BrowserPaneID::secondary()), nullptr);
}

TEST_F(SorvandelAppTest, MenuItemsRaiseTheWorkspacesRequests) {
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    MenuController& menus = *app.menus();
    menus.action(u"goToFolder"_s)->trigger();
    menus.action(u"newFolder"_s)->trigger();
    menus.action(u"newFile"_s)->trigger();
    EXPECT_EQ(workspace.pathFocusRequest(), 1);
    EXPECT_EQ(workspace.newFolderRequest(), 1);
    EXPECT_EQ(workspace.newFileRequest(), 1);

    menus.action(u"searchSubfolders"_s)->trigger();
    EXPECT_EQ(workspace.searchFocusRequest().sequence, 1);
    EXPECT_EQ(workspace.browserTabs().selectedTab()->searchScope(), BrowserSearchScope::subfolders);
    menus.action(u"searchCurrentFolder"_s)->trigger();
    EXPECT_EQ(workspace.searchFocusRequest().sequence, 2);
    EXPECT_EQ(workspace.browserTabs().selectedTab()->searchScope(), BrowserSearchScope::currentFolder);
}

TEST_F(SorvandelAppTest, ResetZoomResetsAnIconViewsZoomOrElseTheInterfaceZoom) {
    SorvandelApp app(ordinary());
    app.buildWindows();
    const BrowserWorkspaceModel::TabPointer tab = app.workspace()->browserTabs().selectedTab();
    app.preferences().setUiZoomPercent(150);
    tab->setViewMode(BrowserViewMode::icons);
    tab->setIconZoomScale(2.5);
    app.menus()->action(u"resetZoom"_s)->trigger();
    EXPECT_EQ(tab->iconZoomScale(), 1.0);
    EXPECT_EQ(app.preferences().uiZoomPercent(), 150);

    tab->setViewMode(BrowserViewMode::list);
    tab->setIconZoomScale(2.5);
    app.menus()->action(u"resetZoom"_s)->trigger();
    EXPECT_EQ(app.preferences().uiZoomPercent(), 100);
    EXPECT_EQ(tab->iconZoomScale(), 2.5);
}

TEST_F(SorvandelAppTest, ResetAllRestoresSettingsAndSwitchesSessionSavingOff) {
    suite.set(SorvandelApp::sessionKey(), u"{}"_s);
    suite.set(SorvandelApp::sessionKey() + u".workspaces"_s, u"[]"_s);
    SorvandelApp app(ordinary());
    app.buildWindows();
    app.preferences().setShowsHiddenFiles(true);
    ASSERT_TRUE(app.sessionPersistenceEnabled());
    BrowserWorkspaceModel& workspace = *app.workspace();
    workspace.browserTabs().addTab(std::nullopt, BrowserViewMode::list, true);
    workspace.browserTabs().closeTab(workspace.browserTabs().selectedTabID());
    flushTurns();
    ASSERT_TRUE(app.menus()->action(u"reopenClosedTab"_s)->isEnabled());

    app.resetActions().onResetAll();
    // The reset is announced: the menus no longer offer a closed tab, without waiting for another change.
    EXPECT_FALSE(app.menus()->action(u"reopenClosedTab"_s)->isEnabled());
    EXPECT_FALSE(app.preferences().showsHiddenFiles());
    EXPECT_FALSE(app.sessionPersistenceEnabled());
    EXPECT_FALSE(suite.contains(SorvandelApp::sessionKey()));
    EXPECT_TRUE(suite.contains(SorvandelApp::sessionKey() + u".workspaces"_s));

    // The running workspace must not write the session back on its next change either.
    app.workspace()->browserTabs().addTab(std::nullopt, BrowserViewMode::list, true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(suite.contains(SorvandelApp::sessionKey()));
    EXPECT_FALSE(app.workspace()->browserTabs().canReopenClosedTab());
}

TEST_F(SorvandelAppTest, TheSettingsResetsActOnTheWorkspaceAndTheSidebar) {
    home.create({u"a/"_s});
    const QString hidden = home.path(u"a"_s);
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    const BrowserWorkspaceModel::TabPointer tab = workspace.browserTabs().selectedTab();
    const ListViewColumnConfiguration defaultColumns = tab->listColumnConfiguration();
    // The buttons that act at once are clicked in the Settings window; the others follow the window's
    // own confirmation, which its own tests drive, and are called as the window calls them.
    const auto click = [&](const QString& button) {
        auto* settings = qobject_cast<SettingsView*>(app.windows().open(AppWindowIdentifiers::settings));
        ASSERT_NE(settings, nullptr);
        // Both buttons are on the display tab, whose page is there once the tab is shown.
        settings->tabs()->setCurrentIndex(1);
        auto* found = settings->findChild<QPushButton*>(button);
        ASSERT_NE(found, nullptr) << button.toStdString();
        found->click();
    };
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> reset;
        std::function<bool()> isReset;
    };
    const std::vector<Case> cases{
        {"icon zoom", [&] { tab->setIconZoomScale(2.5); }, [&] { click(u"resetIconZoomButton"_s); },
         [&] { return tab->iconZoomScale() == 1.0; }},
        {"view modes", [&] { tab->setViewMode(BrowserViewMode::icons); },
         [&] { app.resetActions().onResetDirectoryViewModes(); },
         [&] { return tab->viewMode() == BrowserViewMode::list; }},
        {"list columns",
         [&] {
             tab->setListColumnConfiguration(
                 {{FileListColumn::name, FileListColumn::kind}, {{u"name"_s, 300.0}}});
         },
         [&] { app.resetActions().onResetListColumnConfiguration(); },
         [&] { return tab->listColumnConfiguration() == defaultColumns; }},
        {"frequently used places", [&] { app.sidebar().hideFrequentlyUsedLocation(hidden); },
         [&] { click(u"restoreFrequentlyUsedButton"_s); },
         [&] { return !app.sidebar().isFrequentlyUsedLocationHidden(hidden); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        ASSERT_FALSE(c.isReset());
        c.reset();
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.isReset());
    }
}

TEST_F(SorvandelAppTest, ThePanesFollowTheWorkspaceOnEitherAxis) {
    home.create({u"書類/メモ.txt"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    BrowserWindow* window = app.browserWindow();
    ContentView* content = window->content();
    auto view = [&](const BrowserPaneID& pane) { return app.paneController(pane); };
    auto rows = [&](const BrowserPaneID& pane) {
        BrowserPaneController* paneView = view(pane);
        paneView->synchronizeNow();
        return paneView->itemView() ? paneView->itemView()->listModel()->paths() : QList<QString>{};
    };
    ASSERT_TRUE(
        waitUntil([&] { return rows(BrowserPaneID::primary()) == QList<QString>{home.path(u"書類"_s)}; }));
    EXPECT_EQ(view(BrowserPaneID::primary())->tab(), workspace.browserTabs().selectedTab());

    // The toolbar's pane-layout menu splits side by side: the second pane shows a copy of the tab.
    auto* layoutButton = window->findChild<QToolButton*>(u"paneLayoutMenu"_s);
    ASSERT_NE(layoutButton, nullptr);
    QMenu* layoutMenu = layoutButton->menu();
    ASSERT_NE(layoutMenu, nullptr);
    menuEntry(layoutMenu, u"showSideBySidePanes"_s)->trigger();
    flushTurns();
    ASSERT_NE(content->pane(BrowserPaneID::secondary()), nullptr);
    EXPECT_EQ(content->splitter()->axis(), BrowserSplitAxis::horizontal);
    EXPECT_TRUE(content->pane(BrowserPaneID::primary())->showsSidebar());
    EXPECT_FALSE(content->pane(BrowserPaneID::secondary())->showsSidebar());
    BrowserPaneController* secondary = view(BrowserPaneID::secondary());
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(secondary->tab(), workspace.browserTabs().selectedTab(BrowserPaneID::secondary()));
    EXPECT_NE(secondary->tab(), view(BrowserPaneID::primary())->tab());
    ASSERT_TRUE(
        waitUntil([&] { return rows(BrowserPaneID::secondary()) == QList<QString>{home.path(u"書類"_s)}; }));

    // Activating the other pane moves the outline, the title and the key monitor with it.
    workspace.browserTabs().activateOtherPane();
    flushTurns();
    EXPECT_TRUE(content->pane(BrowserPaneID::secondary())->showsActiveOutline());
    EXPECT_FALSE(content->pane(BrowserPaneID::primary())->showsActiveOutline());
    EXPECT_TRUE(secondary->keyMonitor()->inputs().isActive);
    EXPECT_FALSE(view(BrowserPaneID::primary())->keyMonitor()->inputs().isActive);
    secondary->tab()->browser().navigate(home.path(u"書類"_s));
    ASSERT_TRUE(waitUntil([&] { return window->windowTitle() == u"書類"_s; }));
    EXPECT_EQ(view(BrowserPaneID::primary())->tab()->browser().currentURL(), home.root());

    // A divider commit reaches the workspace, clamped.
    content->splitter()->setFraction(0.5);
    content->splitter()->propose(0.95);
    EXPECT_DOUBLE_EQ(workspace.browserTabs().paneLayout().splitFraction, 0.8);

    // Stacked, then one pane again.
    menuEntry(layoutMenu, u"showStackedPanes"_s)->trigger();
    flushTurns();
    EXPECT_EQ(content->splitter()->axis(), BrowserSplitAxis::vertical);
    EXPECT_FALSE(content->pane(BrowserPaneID::primary())->showsSidebar());
    menuEntry(layoutMenu, u"showSinglePane"_s)->trigger();
    flushTurns();
    EXPECT_EQ(content->pane(BrowserPaneID::secondary()), nullptr);
    EXPECT_EQ(view(BrowserPaneID::primary())->tab(), workspace.browserTabs().selectedTab());
}

TEST_F(SorvandelAppTest, TheWorkspaceSettingsWindowShowsAndChangesTheWorkspacesSavedWorkspaces) {
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    QWidget* window = app.windows().open(AppWindowIdentifiers::workspaceSettings);
    ASSERT_NE(window, nullptr);
    auto* list = window->findChild<QListWidget*>(u"workspaceSettingsList"_s);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), workspace.session().savedWorkspaces().size());

    // A workspace made by the model appears in the window; one moved in the window moves in the model.
    const std::optional<QUuid> made = workspace.session().createWorkspace(u"仕事"_s);
    ASSERT_TRUE(made);
    ASSERT_EQ(list->count(), 2);
    auto* managing = window->findChild<SavedWorkspaceManaging*>();
    ASSERT_NE(managing, nullptr);
    managing->moveWorkspaces({1}, 0);
    EXPECT_EQ(workspace.session().savedWorkspaces().first().id, *made);
    EXPECT_EQ(app.windows().open(AppWindowIdentifiers::workspaceSettings), window);
}

TEST_F(SorvandelAppTest, EachPaneHasBarsThatAnswerTheWorkspacesRequests) {
    home.create({u"書類/メモ.txt"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    ContentView* content = app.browserWindow()->content();
    workspace.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    flushTurns();
    auto bar = [&](const BrowserPaneID& pane) { return content->pane(pane)->findChild<AddressBar*>(); };
    ASSERT_NE(bar(BrowserPaneID::primary()), nullptr);
    ASSERT_NE(bar(BrowserPaneID::secondary()), nullptr);

    // A path request reaches every pane, the active one last: its field keeps the focus, and the other
    // pane's editing ends as its field loses it. A search request reaches the pane it names.
    ASSERT_EQ(workspace.browserTabs().paneLayout().activePaneID, BrowserPaneID::primary());
    QSignalSpy secondaryLost(bar(BrowserPaneID::secondary())->pathField(), &AddressPathField::focusLost);
    workspace.requestPathFocus();
    EXPECT_TRUE(bar(BrowserPaneID::primary())->isEditingPath());
    EXPECT_TRUE(bar(BrowserPaneID::primary())->pathField()->hasFocus());
    EXPECT_EQ(bar(BrowserPaneID::secondary())->isEditingPath(), secondaryLost.isEmpty());
    workspace.requestSearchFocus(BrowserSearchScope::subfolders);
    EXPECT_FALSE(bar(BrowserPaneID::primary())->isEditingPath());
    EXPECT_EQ(workspace.browserTabs().selectedTab()->searchScope(), BrowserSearchScope::subfolders);

    // The status bar counts the pane's listing; the banner's button clears the browser's error.
    auto* count = content->pane(BrowserPaneID::primary())->findChild<QLabel*>(u"statusCountText"_s);
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(waitUntil([&] { return count->text() == u"1項目"_s; })) << count->text().toStdString();
    BrowserModel& browser = workspace.browserTabs().selectedTab(BrowserPaneID::primary())->browser();
    browser.setErrorMessage(u"フォルダを開けません"_s);
    flushTurns();
    content->pane(BrowserPaneID::primary())->findChild<QToolButton*>(u"dismissErrorButton"_s)->click();
    EXPECT_EQ(browser.errorMessage(), std::nullopt);
}

TEST_F(SorvandelAppTest, TheOrganiseMenuOpensTheSheetsAndThePreviewPaneFollowsTheSelection) {
    home.create({u"メモ.txt"_s, u"表.csv"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    BrowserWindow* window = app.browserWindow();
    BrowserPaneController* view = app.paneController(BrowserPaneID::primary());
    ASSERT_TRUE(
        waitUntil([&] { return workspace.browserTabs().selectedTab()->browser().items().size() == 2; }));

    // The preview pane is on by default and shows the one selected item's information.
    workspace.browserTabs().selectedTab()->setSelectedURLs({home.path(u"メモ.txt"_s)});
    view->synchronizeNow();
    PermanentPreviewPane* pane = view->previewPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pane->information() != nullptr; }));
    EXPECT_EQ(pane->itemLoadCount(), 0);

    // Its tag button opens the tag editor for that item.
    pane->information()->findChild<QPushButton*>(u"previewEditTagsButton"_s)->click();
    auto* tags = qobject_cast<TagEditorView*>(window->sheets()->currentSheet());
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->urls(), QStringList{home.path(u"メモ.txt"_s)});
    tags->findChild<QPushButton*>(u"cancelTagsButton"_s)->click();
    flushTurns();

    // The organise menu's items open their sheets through the window's presenter.
    QMenu* organize = window->findChild<QMenu*>(u"phase3ActionsMenuItems"_s);
    ASSERT_NE(organize, nullptr);
    const auto open = [&](const QString& action) {
        Q_EMIT organize->aboutToShow();
        QAction* item = menuEntry(organize, action);
        EXPECT_TRUE(item && item->isEnabled()) << action.toStdString();
        if (item)
            item->trigger();
        flushTurns();
        return window->sheets()->currentSheet();
    };
    QDialog* search = open(u"detailedSearch"_s);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->objectName(), u"detailedSearchView"_s);
    search->reject();
    flushTurns();
    QDialog* history = open(u"activityHistory"_s);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->objectName(), u"activityHistoryView"_s);
    history->reject();
    flushTurns();
    workspace.browserTabs().selectedTab()->setSelectedURLs(
        {home.path(u"メモ.txt"_s), home.path(u"表.csv"_s)});
    flushTurns();
    QDialog* rename = open(u"batchRename"_s);
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->objectName(), u"batchRenameView"_s);
    rename->reject();
    flushTurns();

    QDialog* tagsAgain = open(u"editTags"_s);
    ASSERT_NE(tagsAgain, nullptr);
    EXPECT_EQ(tagsAgain->objectName(), u"tagEditorView"_s);
    tagsAgain->reject();
    flushTurns();

    // Switched off, the pane goes.
    Q_EMIT organize->aboutToShow();
    menuEntry(organize, u"togglePreviewPane"_s)->trigger();
    flushTurns();
    view->synchronizeNow();
    EXPECT_EQ(view->previewPane(), nullptr);
    Q_EMIT organize->aboutToShow();
    EXPECT_FALSE(menuEntry(organize, u"togglePreviewPane"_s)->isChecked());

    // The search field's scope menu opens the detailed search for its own pane, which becomes active.
    workspace.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    workspace.browserTabs().activatePane(BrowserPaneID::primary());
    flushTurns();
    PaneBars* other = app.paneController(BrowserPaneID::secondary())->findChild<PaneBars*>();
    ASSERT_NE(other, nullptr);
    other->updateNow();
    QAction* detailed = other->addressBar()->findChild<QAction*>(u"detailedSearchScope"_s);
    ASSERT_TRUE(detailed && detailed->isEnabled());
    detailed->trigger();
    flushTurns();
    EXPECT_EQ(workspace.browserTabs().paneLayout().activePaneID, BrowserPaneID::secondary());
    ASSERT_NE(window->sheets()->currentSheet(), nullptr);
    EXPECT_EQ(window->sheets()->currentSheet()->objectName(), u"detailedSearchView"_s);
}

// The pane's item views reach the workspace for every file command, and the toolbar's operation list
// and Trash buttons do something.
TEST_F(SorvandelAppTest, PaneFileCommandsAndToolbarButtonsAreConnected) {
    home.create({u"フォルダ/"_s, u"メモ.txt"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    const BrowserWorkspaceModel::TabPointer tab = workspace.browserTabs().selectedTab();
    ASSERT_TRUE(waitUntil([&] { return tab->browser().items().size() == 2; }));
    BrowserPaneController* pane = app.paneController(BrowserPaneID::primary());
    ASSERT_NE(pane, nullptr);

    pane->synchronizeNow();
    ASSERT_NE(pane->itemView(), nullptr);
    EXPECT_EQ(pane->itemView()->controller().dispatcher(), &app.dispatcher());

    // The tab menu offers the selected folder; only folders become favourites.
    tab->setSelectedURLs({home.path(u"メモ.txt"_s)});
    flushTurns();
    EXPECT_FALSE(app.menus()->action(u"openSelectedDirectoriesInNewTabs"_s)->isEnabled());
    tab->setSelectedURLs({home.path(u"フォルダ"_s), home.path(u"メモ.txt"_s)});
    flushTurns();
    EXPECT_TRUE(app.menus()->action(u"openSelectedDirectoriesInNewTabs"_s)->isEnabled());
    const qsizetype favourites = app.sidebar().favorites().size();
    pane->itemView()->controller().run(BrowserCommand::addToFavorites);
    // The folder is looked at off the main thread before it is added.
    EXPECT_TRUE(waitUntil([&] { return app.sidebar().favorites().size() == favourites + 1; }));
    const QList<SidebarLocation>& after = app.sidebar().favorites();
    EXPECT_EQ(after.size(), favourites + 1);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const SidebarLocation& entry) {
        return entry.url == home.path(u"フォルダ"_s);
    }));

    BrowserWindow* window = app.browserWindow();
    auto* operations = window->findChild<QToolButton*>(u"fileOperationManagerButton"_s);
    ASSERT_NE(operations, nullptr);
    ASSERT_TRUE(operations->isEnabled());
    operations->click();
    ASSERT_TRUE(waitUntil([&] { return window->sheets()->currentSheet() != nullptr; }));
    EXPECT_EQ(window->sheets()->currentSheet()->objectName(), u"fileOperationManagerPopover"_s);
    app.toggleOperationList();
    EXPECT_TRUE(waitUntil([&] { return !window->sheets()->isBusy(); }));
    // Outside the Trash the empty-Trash button is not there to press.
    auto* emptyTrash = window->findChild<QToolButton*>(u"emptyTrashButton"_s);
    ASSERT_NE(emptyTrash, nullptr);
    EXPECT_FALSE(emptyTrash->isVisibleTo(window->toolbar()));
    EXPECT_FALSE(emptyTrash->isEnabled());
}

TEST_F(SorvandelAppTest, EmptyTrashAsksFirstAndACancelStillListsTheTrashAgain) {
    home.create({u".local/share/Trash/files/old.txt"_s, u".local/share/Trash/info/"_s});
    LaunchConfiguration configuration = ordinary();
    configuration.initialURL = home.path(u".local/share/Trash/files"_s);
    SorvandelApp app(configuration);
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    BrowserModel& browser = workspace.browserTabs().selectedTab()->browser();
    ASSERT_TRUE(waitUntil([&] { return browser.items().size() == 1 && !browser.isLoading(); }));
    ASSERT_TRUE(workspace.itemCommands().canEmptyTrash());
    SheetPresenter& sheets = *app.browserWindow()->sheets();
    // Asks, then answers with what `choose` does to the question.
    const auto answer = [&](const std::function<void(QMessageBox&)>& choose) {
        app.confirmAndEmptyTrash();
        auto* question = qobject_cast<QMessageBox*>(sheets.currentSheet());
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->objectName(), u"emptyTrashConfirmation"_s);
        choose(*question);
    };
    const std::function<void(QMessageBox&)> cancels[] = {
        [](QMessageBox& question) { QTest::keyClick(&question, Qt::Key_Escape); },
        [](QMessageBox& question) { question.defaultButton()->click(); }, // the cancel button
    };

    // Neither Escape nor the cancel button removes anything; each lists the tab again.
    for (const auto& cancel : cancels) {
        QSignalSpy loads(&browser, &BrowserModel::isLoadingChanged);
        answer(cancel);
        EXPECT_TRUE(waitUntil([&] { return loads.contains(QVariantList{true}) && !browser.isLoading(); }));
        EXPECT_TRUE(home.exists(u".local/share/Trash/files/old.txt"_s));
        EXPECT_EQ(browser.items().size(), 1);
        flushTurns();
    }

    // Confirmed: emptied, and the tab shows the empty Trash.
    answer([](QMessageBox& question) {
        question.findChild<QPushButton*>(u"emptyTrashConfirmButton"_s)->click();
    });
    EXPECT_TRUE(waitUntil([&] { return browser.items().isEmpty() && !browser.isLoading(); }));
    EXPECT_FALSE(home.exists(u".local/share/Trash/files/old.txt"_s));
}

// The menus, the toolbar, the item menu of the list and of the column view, the breadcrumb chips' menu
// and the pane's keys show every row of the command table that they offer with the row's enabled state,
// read from the workspace as it is, whatever the situation: nothing selected, a file, a folder, a busy
// queue, the Trash. The toolbar's new-item, trash and empty-Trash buttons reach their commands.
namespace {

// The context of the pane's item menu for its selection, as the list or the column view builds it.
FileContextMenuContext menuContext(const BrowserPaneController& pane) {
    FileContextMenuContext context;
    context.items = pane.itemView()->selectedItems();
    context.currentDirectory = pane.itemView()->inputs().currentDirectory;
    context.dispatcher = pane.itemView()->controller().dispatcher();
    context.commands = pane.itemView()->inputs().commands;
    context.lookups.makeOnlineItem = [](const QStringList&, QObject*) { return nullptr; };
    return context;
}

std::unique_ptr<QMenu> itemMenu(const BrowserPaneController& pane) {
    if (FileColumnView* columns = pane.columnView()) {
        FileColumnList* list = columns->columnList(int(columns->state().columns.size()) - 1);
        QList<FileItem> selected;
        for (const FileItem& item : pane.tab()->browser().items()) {
            if (pane.tab()->selectedURLs().contains(item.url))
                selected.append(item);
        }
        return list->makeContextMenu(selected);
    }
    return FileContextMenu::make(menuContext(pane));
}

// The item menu's entry of a window command: its row's item-menu rule, narrowed where the menu copies or
// cuts only items and pastes only what can be pasted now.
bool menuEnabled(BrowserCommand command, const BrowserCommandState& state) {
    bool enabled = BrowserCommandTable::isEnabled(command, state, BrowserCommandSurface::itemMenu);
    if (command == BrowserCommand::copy || command == BrowserCommand::cut)
        enabled = enabled && state.selectionCount > 0;
    if (command == BrowserCommand::paste)
        enabled = enabled && state.hasTransferPayload && state.canPrepareQueuedFileOperation;
    return enabled;
}

// The commands of the entries of a menu (its submenus' entries are the submenus' own business).
std::set<BrowserCommand> commandsOf(const QMenu& menu) {
    std::set<BrowserCommand> commands;
    for (QAction* entry : menu.actions()) {
        const QVariant command = entry->property("browserCommand");
        if (command.isValid())
            commands.insert(BrowserCommand(command.toInt()));
    }
    return commands;
}

// The sidebar's menu of the row with that title, in the window's first sidebar.
std::unique_ptr<QMenu> sidebarMenu(QWidget* window, const QString& title) {
    auto* sidebar = window->findChild<SidebarView*>();
    sidebar->updateNow();
    return sidebar->contextMenu(sidebar->rowOf(title));
}

SavedSearch savedSearch(const QString& query) {
    SavedSearch search;
    search.id = QUuid::createUuid();
    search.name = query;
    search.query = query;
    search.scope = BrowserSearchScope::subfolders;
    return search;
}

} // namespace

TEST_F(SorvandelAppTest, EverySurfaceShowsTheCommandTableStateOfTheWorkspace) {
    home.create(
        {u"a.txt"_s, u"Folder/"_s, u".local/share/Trash/files/old.txt"_s, u".local/share/Trash/info/"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    const BrowserWorkspaceModel::TabPointer tab = workspace.browserTabs().selectedTab();
    ASSERT_TRUE(waitUntil([&] { return tab->browser().items().size() == 2 && !tab->browser().isLoading(); }));
    BrowserToolbar* toolbar = app.browserWindow()->toolbar();
    const auto button = [&](const QString& name) { return toolbar->findChild<QToolButton*>(name); };
    app.sidebar().addFavorite(home.path(u"Folder"_s));
    ASSERT_TRUE(waitUntil([&] { return !app.sidebar().favorites().isEmpty(); })); // looked at off the thread
    // Every row some surface showed, over all situations.
    std::set<BrowserCommand> shown;
    const auto agree = [&](const char* situation) -> BrowserCommandState {
        SCOPED_TRACE(situation);
        flushTurns();
        const BrowserCommandState state = BrowserCommandState::of(workspace);
        EXPECT_EQ(app.browserWindow()->commandActions()->state(), state);
        EXPECT_EQ(toolbar->state().commands, state);
        for (const auto& [item, command] : app.menus()->commandItems()) {
            EXPECT_EQ(item->isEnabled(), BrowserCommandTable::isEnabled(command, state))
                << item->objectName().toStdString();
            shown.insert(command);
        }
        Q_EMIT toolbar->organizeMenu()->aboutToShow();
        for (const auto& [control, command] : toolbar->commandControls()) {
            auto* asButton = qobject_cast<QToolButton*>(control);
            const bool enabled =
                asButton ? asButton->isEnabled() : qobject_cast<QAction*>(control)->isEnabled();
            EXPECT_EQ(enabled, BrowserCommandTable::isEnabled(command, state, BrowserCommandSurface::toolbar))
                << control->objectName().toStdString();
            shown.insert(command);
        }
        // The toolbar's controls of the rows that take an argument (the view-mode picker, the display menu).
        for (QObject* control : toolbar->findChildren<QObject*>()) {
            const QVariant command = control->property("browserCommand");
            if (command.isValid())
                shown.insert(BrowserCommand(command.toInt()));
        }
        // The active pane's item menu for its selection, as its view builds it.
        BrowserPaneController* pane = app.paneController(workspace.browserTabs().paneLayout().activePaneID);
        pane->synchronizeNow();
        const std::unique_ptr<QMenu> menu = itemMenu(*pane);
        // A pane without an item view (still loading) offers no item menu of its own.
        EXPECT_TRUE(!pane->itemView() || FileContextMenu::commandState(menuContext(*pane)) == state);
        int commandEntries = 0;
        for (QAction* entry : menu->actions()) {
            if (entry->isSeparator())
                continue;
            // An entry without a row cannot exist.
            const QVariant command = entry->property("browserCommand");
            EXPECT_TRUE(command.isValid()) << entry->objectName().toStdString();
            if (!command.isValid())
                continue;
            ++commandEntries;
            EXPECT_EQ(entry->isEnabled(), menuEnabled(BrowserCommand(command.toInt()), state))
                << entry->objectName().toStdString();
        }
        // In the trash, putting items in the trash is not offered.
        EXPECT_GE(commandEntries, Trash::isInTrash(tab->browser().currentURL()) ? 17 : 18);
        const std::set<BrowserCommand> menuCommands = commandsOf(*menu);
        shown.insert(menuCommands.begin(), menuCommands.end());
        // The chips' menu.
        PaneBars* bars = pane->findChild<PaneBars*>();
        bars->updateNow();
        QToolButton* chip = bars->addressBar()->findChildren<QToolButton*>(u"pathChip"_s).last();
        Q_EMIT chip->customContextMenuRequested(QPoint());
        auto* chipMenu = bars->addressBar()->findChild<QMenu*>(u"pathChipMenu"_s);
        EXPECT_EQ(qsizetype(commandsOf(*chipMenu).size()), chipMenu->actions().size());
        for (QAction* entry : chipMenu->actions()) {
            const BrowserCommand command(BrowserCommand(entry->property("browserCommand").toInt()));
            EXPECT_EQ(entry->isEnabled(), BrowserCommandTable::isEnabled(command, state))
                << entry->objectName().toStdString();
            shown.insert(command);
        }
        delete chipMenu;
        // The status bar's buttons that run rows.
        for (QObject* control : bars->statusBar()->findChildren<QObject*>()) {
            const QVariant command = control->property("browserCommand");
            if (command.isValid())
                shown.insert(BrowserCommand(command.toInt()));
        }
        // The selected tab's menu in the pane's tab strip.
        auto* strip = pane->pane()->findChild<TabStrip*>();
        strip->updateNow();
        const std::unique_ptr<QMenu> tabMenu(
            strip->button(workspace.browserTabs().selectedTab()->id())->makeContextMenu(nullptr));
        for (QAction* entry : tabMenu->actions()) {
            if (entry->isSeparator())
                continue;
            const QVariant command = entry->property("browserCommand");
            EXPECT_TRUE(command.isValid()) << entry->objectName().toStdString();
            EXPECT_EQ(entry->isEnabled(),
                      BrowserCommandTable::isEnabled(BrowserCommand(command.toInt()), state))
                << entry->objectName().toStdString();
            shown.insert(BrowserCommand(command.toInt()));
        }
        // A favourite's menu in the sidebar: its entries that run a row (the others are the sidebar's own).
        const std::unique_ptr<QMenu> favouriteMenu = sidebarMenu(app.browserWindow(), u"Folder"_s);
        const std::set<BrowserCommand> favouriteCommands = commandsOf(*favouriteMenu);
        EXPECT_EQ(favouriteCommands, (std::set<BrowserCommand>{BrowserCommand::openFolderInNewTab,
                                                               BrowserCommand::openFolderInNewWindow,
                                                               BrowserCommand::revealInFinder}));
        for (QAction* entry : favouriteMenu->actions()) {
            const QVariant command = entry->property("browserCommand");
            EXPECT_TRUE(!command.isValid() ||
                        entry->isEnabled() ==
                            BrowserCommandTable::isEnabled(BrowserCommand(command.toInt()), state))
                << entry->objectName().toStdString();
        }
        shown.insert(favouriteCommands.begin(), favouriteCommands.end());
        // The search field's scope menu.
        QAction* detailed = bars->addressBar()->findChild<QAction*>(u"detailedSearchScope"_s);
        EXPECT_EQ(detailed->property("browserCommand").toInt(), int(BrowserCommand::detailedSearch));
        EXPECT_EQ(detailed->isEnabled(),
                  BrowserCommandTable::isEnabled(BrowserCommand::detailedSearch, state));
        // The pane's keys: the flagged ones follow their rows, the others are always taken (the key does
        // nothing where its row is off).
        const auto keyRuns = [&pane](BrowserCommand command, int key, Qt::KeyboardModifiers modifiers,
                                     KeyMonitorContext where = {}) {
            return pane->keyMonitor()->decide(where, key, modifiers) == KeyMonitorDecision(command);
        };
        EXPECT_EQ(keyRuns(BrowserCommand::open, Qt::Key_O, Qt::ControlModifier),
                  BrowserCommandTable::isEnabled(BrowserCommand::open, state));
        EXPECT_EQ(keyRuns(BrowserCommand::moveToTrash, Qt::Key_Backspace, Qt::ControlModifier),
                  BrowserCommandTable::isEnabled(BrowserCommand::moveToTrash, state));
        EXPECT_EQ(keyRuns(BrowserCommand::switchPane, Qt::Key_Tab, Qt::NoModifier),
                  BrowserCommandTable::isEnabled(BrowserCommand::switchPane, state));
        EXPECT_TRUE(keyRuns(BrowserCommand::closeQuickLook, Qt::Key_Escape, Qt::NoModifier,
                            {.showsQuickLook = true}));
        shown.insert({BrowserCommand::open, BrowserCommand::moveToTrash, BrowserCommand::switchPane,
                      BrowserCommand::selectAll, BrowserCommand::rename, BrowserCommand::goBack,
                      BrowserCommand::goForward, BrowserCommand::closeQuickLook});
        return state;
    };

    BrowserCommandState state = agree("nothing selected");
    EXPECT_TRUE(button(u"newFolderButton"_s)->isEnabled());
    EXPECT_TRUE(button(u"newFileButton"_s)->isEnabled());
    EXPECT_FALSE(button(u"trashButton"_s)->isEnabled());
    const auto requestsNewFolder = [&](const std::function<void()>& trigger) {
        const int folderRequests = workspace.newFolderRequest();
        trigger();
        EXPECT_EQ(workspace.newFolderRequest(), folderRequests + 1);
        flushTurns();
        if (QWidget* sheet = app.browserWindow()->sheets()->currentSheet())
            QTest::keyClick(sheet, Qt::Key_Escape);
        return waitUntil([&] { return !app.browserWindow()->sheets()->isBusy(); });
    };
    ASSERT_TRUE(requestsNewFolder([&] { button(u"newFolderButton"_s)->click(); }));
    ASSERT_TRUE(requestsNewFolder([&] {
        const std::unique_ptr<QMenu> menu =
            itemMenu(*app.paneController(workspace.browserTabs().paneLayout().activePaneID));
        menu->findChild<QAction*>(u"newFolderAction"_s)->trigger();
    }));

    tab->setSelectedURLs({home.path(u"a.txt"_s)});
    state = agree("one file");
    EXPECT_EQ(state.selectionCount, 1);
    EXPECT_TRUE(button(u"trashButton"_s)->isEnabled());
    // The sheets' buttons that run a row: the information panel's reveal and the activity history's
    // saved searches.
    SheetPresenter& sheets = *app.browserWindow()->sheets();
    const auto sheetButton = [&](QAction* command, const QString& name) {
        command->trigger();
        EXPECT_TRUE(waitUntil([&] { return sheets.currentSheet() != nullptr; }));
        return sheets.currentSheet() ? sheets.currentSheet()->findChild<QPushButton*>(name) : nullptr;
    };
    const auto closeSheet = [&] {
        sheets.currentSheet()->reject();
        return waitUntil([&] { return !sheets.isBusy(); });
    };
    QPushButton* reveal = sheetButton(app.menus()->action(u"showInfo"_s), u"revealInFinderButton"_s);
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->isEnabled(), BrowserCommandTable::isEnabled(BrowserCommand::revealInFinder, state));
    ASSERT_TRUE(closeSheet());
    workspace.activityStore().setSavedSearches({savedSearch(u"a"_s)});
    Q_EMIT toolbar->organizeMenu()->aboutToShow();
    QPushButton* apply =
        sheetButton(menuEntry(toolbar->organizeMenu(), u"activityHistory"_s), u"applySavedSearchButton"_s);
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->isEnabled(), BrowserCommandTable::isEnabled(BrowserCommand::applySavedSearch, state));
    shown.insert(BrowserCommand::applySavedSearch);
    ASSERT_TRUE(closeSheet());
    workspace.activityStore().setSavedSearches({});

    tab->setSelectedURLs({home.path(u"Folder"_s)});
    state = agree("a folder");
    EXPECT_TRUE(state.hasSelectedDirectories);

    // A queued operation runs, with two panes.
    workspace.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    workspace.browserTabs().activatePane(BrowserPaneID::primary());
    auto gate = std::make_shared<OneShotAnswer<bool>>();
    QCoro::Task<FileOperationBatchResult> queued = workspace.transfers().fileOperationManager().enqueue(
        ManagedFileOperationKind::copy, {home.path(u"a.txt"_s)}, home.root(),
        [gate](FileOperationCancellationTokenPtr, FileOperationManager::ProgressCallback) {
            return heldUntilAnswered(gate);
        });
    ASSERT_TRUE(waitUntil([&] { return workspace.transfers().fileOperationManager().isBusy(); }));
    state = agree("a busy queue and two panes");
    EXPECT_TRUE(state.operationQueueBusy);
    EXPECT_TRUE(state.isBusy);
    EXPECT_TRUE(state.hasOtherPane);
    EXPECT_FALSE(button(u"newFolderButton"_s)->isEnabled());
    // The queue takes a trash behind the copy: the toolbar's trash and the item menu's entries that
    // change files stay on; the menu bar's trash is off.
    EXPECT_TRUE(button(u"trashButton"_s)->isEnabled());
    EXPECT_FALSE(app.menus()->action(u"moveToTrash"_s)->isEnabled());
    {
        BrowserPaneController* active = app.paneController(workspace.browserTabs().paneLayout().activePaneID);
        const std::unique_ptr<QMenu> menu = itemMenu(*active);
        for (const char* entry : {"moveToTrashAction", "newFolderAction", "newFileAction", "compressAction"})
            EXPECT_TRUE(menu->findChild<QAction*>(QString::fromLatin1(entry))->isEnabled()) << entry;
        // The preview pane's tag button runs the tag editor's row, which is off while busy.
        ASSERT_TRUE(waitUntil([&] {
            active->synchronizeNow();
            return active->previewPane() && active->previewPane()->information();
        }));
        QPushButton* tags =
            active->previewPane()->information()->findChild<QPushButton*>(u"previewEditTagsButton"_s);
        EXPECT_FALSE(tags->isEnabled());
        tags->click();
        flushTurns();
        EXPECT_EQ(app.browserWindow()->sheets()->currentSheet(), nullptr);
    }
    gate->resolve(true);
    ASSERT_TRUE(waitUntil([&] { return !workspace.transfers().isBusy(); }));
    workspace.browserTabs().showSinglePane();

    // The column view's menus are the same menu, over the clicked items.
    tab->setViewMode(BrowserViewMode::columns);
    tab->setSelectedURLs({home.path(u"a.txt"_s)});
    ASSERT_TRUE(waitUntil([&] {
        BrowserPaneController* pane = app.paneController(BrowserPaneID::primary());
        pane->synchronizeNow();
        return pane->columnView() && pane->columnView()->columnList(0);
    }));
    agree("one file in the column view");
    tab->setViewMode(BrowserViewMode::list);

    // The Trash: the empty-Trash button exists there and asks before emptying it.
    EXPECT_FALSE(button(u"emptyTrashButton"_s)->isVisibleTo(toolbar));
    tab->browser().navigate(home.path(u".local/share/Trash/files"_s));
    ASSERT_TRUE(waitUntil([&] { return tab->browser().items().size() == 1 && !tab->browser().isLoading(); }));
    state = agree("the Trash");
    EXPECT_TRUE(state.canEmptyTrash);
    // Every row is shown by some surface: a command no control offers would have no row to test.
    for (const BrowserCommandRow& row : BrowserCommandTable::rows()) {
        const bool onlyForOneDrive =
            row.command == BrowserCommand::setOneDriveColor || row.command == BrowserCommand::freeUpSpace ||
            row.command == BrowserCommand::share || row.command == BrowserCommand::openOnline;
        // A network share's menu in the sidebar (its own test reads it).
        const bool onlyForAShare = row.command == BrowserCommand::connectNetworkShare ||
                                   row.command == BrowserCommand::disconnectNetworkShare ||
                                   row.command == BrowserCommand::forgetNetworkShare ||
                                   row.command == BrowserCommand::openNetworkShareInNewTab ||
                                   row.command == BrowserCommand::openNetworkShareInNewWindow;
        EXPECT_TRUE(onlyForOneDrive || onlyForAShare || shown.contains(row.command))
            << QString::fromUtf16(row.name).toStdString();
    }
    QToolButton* emptyTrash = button(u"emptyTrashButton"_s);
    EXPECT_TRUE(emptyTrash->isVisibleTo(toolbar));
    ASSERT_TRUE(emptyTrash->isEnabled());
    emptyTrash->click();
    auto* question = qobject_cast<QMessageBox*>(app.browserWindow()->sheets()->currentSheet());
    ASSERT_NE(question, nullptr);
    question->findChild<QPushButton*>(u"emptyTrashConfirmButton"_s)->click();
    EXPECT_TRUE(waitUntil([&] { return tab->browser().items().isEmpty() && !tab->browser().isLoading(); }));
    EXPECT_FALSE(home.exists(u".local/share/Trash/files/old.txt"_s));
}

// The controls whose commands have rows of their own reach the workspace through them: the item menu's
// size and favourite entries, the chips' new tab, and the pane's select-all, switch, back and forward
// keys.
TEST_F(SorvandelAppTest, ThePanesControlsReachTheirCommandsThroughTheirRows) {
    home.create({u"a.txt"_s, u"Folder/b.txt"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    const BrowserWorkspaceModel::TabPointer tab = workspace.browserTabs().selectedTab();
    ASSERT_TRUE(waitUntil([&] { return tab->browser().items().size() == 2 && !tab->browser().isLoading(); }));
    BrowserPaneController* pane = app.paneController(BrowserPaneID::primary());
    const auto entry = [&](const QString& name) {
        pane->synchronizeNow();
        auto menu = std::shared_ptr<QMenu>(itemMenu(*pane));
        QAction* found = menu->findChild<QAction*>(name);
        return std::pair{menu, found};
    };

    tab->setSelectedURLs({home.path(u"Folder"_s)});
    flushTurns();
    const qsizetype favourites = app.sidebar().favorites().size();
    entry(u"addToFavoritesAction"_s).second->trigger();
    ASSERT_TRUE(waitUntil([&] { return app.sidebar().favorites().size() == favourites + 1; }));
    EXPECT_EQ(app.sidebar().favorites().last().url, home.path(u"Folder"_s));
    entry(u"calculateSizeAction"_s).second->trigger();
    EXPECT_TRUE(waitUntil(
        [&] { return app.windows().window(AppWindowIdentifiers::directorySizeCalculation) != nullptr; }));

    // The pane's keys.
    pane->keyMonitor()->perform(BrowserCommand::selectAll);
    EXPECT_EQ(tab->selectedURLs().size(), 2);
    tab->browser().navigate(home.path(u"Folder"_s));
    ASSERT_TRUE(waitUntil([&] { return !tab->browser().isLoading(); }));
    flushTurns();
    pane->keyMonitor()->perform(BrowserCommand::goBack);
    ASSERT_TRUE(
        waitUntil([&] { return tab->browser().currentURL() == home.root() && !tab->browser().isLoading(); }));
    flushTurns();
    pane->keyMonitor()->perform(BrowserCommand::goForward);
    ASSERT_TRUE(waitUntil([&] { return tab->browser().currentURL() == home.path(u"Folder"_s); }));
    workspace.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    workspace.browserTabs().activatePane(BrowserPaneID::primary());
    flushTurns();
    pane = app.paneController(BrowserPaneID::primary());
    ASSERT_EQ(pane->keyMonitor()->decide({}, Qt::Key_Tab, {}),
              KeyMonitorDecision(BrowserCommand::switchPane));
    pane->keyMonitor()->perform(BrowserCommand::switchPane);
    EXPECT_EQ(workspace.browserTabs().paneLayout().activePaneID, BrowserPaneID::secondary());

    // A chip's new tab opens its folder.
    PaneBars* bars = pane->findChild<PaneBars*>();
    bars->updateNow();
    const qsizetype tabs = workspace.browserTabs().tabs().size();
    QToolButton* chip = bars->addressBar()->findChildren<QToolButton*>(u"pathChip"_s).last();
    Q_EMIT chip->customContextMenuRequested(QPoint());
    auto* chipMenu = bars->addressBar()->findChild<QMenu*>(u"pathChipMenu"_s);
    chipMenu->findChild<QAction*>(u"openChipInNewTab"_s)->trigger();
    delete chipMenu;
    ASSERT_EQ(workspace.browserTabs().tabs().size(), tabs + 1);
    EXPECT_EQ(workspace.browserTabs().selectedTab()->browser().currentURL(), home.path(u"Folder"_s));

    // The list's Left key goes up through its row in the list's own pane, which it makes active first.
    ASSERT_EQ(workspace.browserTabs().paneLayout().activePaneID, BrowserPaneID::secondary());
    ASSERT_EQ(tab->browser().currentURL(), home.path(u"Folder"_s));
    pane->synchronizeNow();
    ASSERT_NE(pane->itemView(), nullptr);
    QTest::keyClick(pane->itemView(), Qt::Key_Left);
    EXPECT_EQ(workspace.browserTabs().paneLayout().activePaneID, BrowserPaneID::primary());
    EXPECT_TRUE(waitUntil([&] {
        return tab->browser().currentURL() == home.root() &&
               tab->selectedURLs() == QSet<QString>{home.path(u"Folder"_s)};
    }));
}

// A key changed in the settings changes on every surface that takes it: the menu item's key, the list's
// own key handling and the pane's key monitor. The information's key in the menu follows the choice
// while the list keeps Ctrl+I for it whatever the choice; rename on F2 makes F2 rename in the list and
// Return open.
TEST_F(SorvandelAppTest, AKeyChangedInTheSettingsChangesEverySurface) {
    home.create({u"a.txt"_s, u"Folder/b.txt"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    const BrowserWorkspaceModel::TabPointer tab = workspace.browserTabs().selectedTab();
    ASSERT_TRUE(waitUntil([&] { return tab->browser().items().size() == 2 && !tab->browser().isLoading(); }));
    tab->setSelectedURLs({home.path(u"a.txt"_s)});
    BrowserPaneController* pane = app.paneController(BrowserPaneID::primary());
    // The program's own panel, published in the command's own turn: with the desktop's file manager, the
    // panel would come only after the bus's answer, and a key that asks for nothing could not be told
    // from one whose answer has not come yet.
    app.preferences().setFileInfoPresentation(FileInfoPresentation::sorvandel);
    int informationRequests = 0;
    QObject::connect(
        &workspace, &BrowserWorkspaceModel::fileInfoRequestChanged,
        [&](const std::optional<FileInfoSnapshot>& request) { informationRequests += request ? 1 : 0; });
    // A key as the list gets it once the monitor and the menus have let it pass; waits for what it
    // does: the information panel's sheet when it asks for information (closed again), else nothing.
    const auto pressInList = [&](int key, Qt::KeyboardModifiers modifiers) {
        const int before = informationRequests;
        flushTurns();
        pane->synchronizeNow();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(pane->itemView(), &press);
        flushTurns();
        SheetPresenter& sheets = *app.browserWindow()->sheets();
        if (informationRequests > before && !waitUntil([&] { return sheets.currentSheet() != nullptr; }))
            return false;
        if (QDialog* sheet = sheets.currentSheet())
            sheet->reject();
        return waitUntil([&] { return !sheets.isBusy(); });
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

    // Ctrl+I shows the information in the list whatever key the menu gives it, Ctrl+Alt+I too (the
    // list takes Ctrl+I with more held); I alone asks for nothing.
    app.preferences().setShortcutChoice(ShortcutChoice::alternate, ShortcutAction::info);
    ASSERT_TRUE(pressInList(Qt::Key_I, ctrl));
    EXPECT_EQ(informationRequests, 1);
    ASSERT_TRUE(pressInList(Qt::Key_I, ctrl | Qt::AltModifier));
    EXPECT_EQ(informationRequests, 2);
    ASSERT_TRUE(pressInList(Qt::Key_I, {}));
    EXPECT_EQ(informationRequests, 2);
    EXPECT_EQ(app.menus()->action(u"showInfo"_s)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));

    app.preferences().setShortcutChoice(ShortcutChoice::disabled, ShortcutAction::info);
    ASSERT_TRUE(pressInList(Qt::Key_I, ctrl));
    EXPECT_EQ(informationRequests, 3);
    EXPECT_TRUE(app.menus()->action(u"showInfo"_s)->shortcut().isEmpty());

    app.preferences().setShortcutChoice(ShortcutChoice::alternate, ShortcutAction::rename);
    flushTurns();
    EXPECT_EQ(app.menus()->action(u"rename"_s)->shortcut(), QKeySequence(Qt::Key_F2));
    const KeyMonitorContext context;
    EXPECT_EQ(pane->keyMonitor()->decide(context, Qt::Key_Return, {}),
              KeyMonitorDecision(BrowserCommand::open));
    EXPECT_EQ(pane->keyMonitor()->decide(context, Qt::Key_F2, {}),
              KeyMonitorDecision(BrowserCommand::rename));
    ASSERT_TRUE(pressInList(Qt::Key_F2, {}));
    EXPECT_EQ(pane->inlineRenamingURL(), home.path(u"a.txt"_s));
}

// The sidebar's location menu and the sheets reach the workspace through their rows, with the
// location's or the panel's items in place of the selection: a favourite opens in a new tab and is
// revealed, the information panel reveals its items, a saved search applies from the activity history
// and from the sidebar. With no file manager on the test bus, a reveal opens the item's folder in a new
// tab with the item selected.
TEST_F(SorvandelAppTest, TheSidebarAndTheSheetsReachTheirCommandsThroughTheirRows) {
    home.create({u"a.txt"_s, u"Folder/b.txt"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    const BrowserWorkspaceModel::TabPointer tab = workspace.browserTabs().selectedTab();
    ASSERT_TRUE(waitUntil([&] { return tab->browser().items().size() == 2 && !tab->browser().isLoading(); }));
    app.sidebar().addFavorite(home.path(u"Folder"_s));
    ASSERT_TRUE(waitUntil([&] { return !app.sidebar().favorites().isEmpty(); })); // looked at off the thread
    const auto revealedIn = [&](qsizetype tabsBefore, const QString& folder, const QString& item) {
        return waitUntil([&] {
            const BrowserWorkspaceModel::TabPointer shown = workspace.browserTabs().selectedTab();
            return workspace.browserTabs().tabs().size() == tabsBefore + 1 &&
                   shown->browser().currentURL() == folder && !shown->browser().isLoading() &&
                   shown->selectedURLs() == QSet<QString>{item};
        });
    };

    qsizetype tabs = workspace.browserTabs().tabs().size();
    sidebarMenu(app.browserWindow(), u"Folder"_s)->findChild<QAction*>(u"openInNewTab"_s)->trigger();
    ASSERT_EQ(workspace.browserTabs().tabs().size(), tabs + 1);
    EXPECT_EQ(workspace.browserTabs().selectedTab()->browser().currentURL(), home.path(u"Folder"_s));

    // The favourite itself, not the new tab's selection.
    tabs = workspace.browserTabs().tabs().size();
    sidebarMenu(app.browserWindow(), u"Folder"_s)->findChild<QAction*>(u"revealInFinder"_s)->trigger();
    EXPECT_TRUE(revealedIn(tabs, home.root(), home.path(u"Folder"_s)));

    // The panel's items, though the selection changes while it is up.
    workspace.browserTabs().selectedTab()->setSelectedURLs({home.path(u"a.txt"_s)});
    flushTurns();
    app.menus()->action(u"showInfo"_s)->trigger();
    SheetPresenter& sheets = *app.browserWindow()->sheets();
    ASSERT_TRUE(waitUntil([&] { return sheets.currentSheet() != nullptr; }));
    QPointer<QWidget> panel = sheets.currentSheet();
    workspace.browserTabs().selectedTab()->setSelectedURLs({});
    flushTurns();
    ASSERT_TRUE(panel);
    tabs = workspace.browserTabs().tabs().size();
    panel->findChild<QPushButton*>(u"revealInFinderButton"_s)->click();
    EXPECT_TRUE(revealedIn(tabs, home.root(), home.path(u"a.txt"_s)));
    if (sheets.currentSheet())
        sheets.currentSheet()->reject();
    ASSERT_TRUE(waitUntil([&] { return !sheets.isBusy(); }));

    // A saved search from the activity history, then from the sidebar's row.
    const auto searches = [&](const QString& query) {
        return waitUntil([&] {
            const BrowserWorkspaceModel::TabPointer shown = workspace.browserTabs().selectedTab();
            return shown->searchText() == query && shown->searchScope() == BrowserSearchScope::subfolders;
        });
    };
    workspace.activityStore().setSavedSearches({savedSearch(u"a"_s)});
    QMenu* organize = app.browserWindow()->toolbar()->organizeMenu();
    Q_EMIT organize->aboutToShow();
    menuEntry(organize, u"activityHistory"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return sheets.currentSheet() != nullptr; }));
    sheets.currentSheet()->findChild<QPushButton*>(u"applySavedSearchButton"_s)->click();
    EXPECT_TRUE(searches(u"a"_s));
    ASSERT_TRUE(waitUntil([&] { return !sheets.isBusy(); }));
    workspace.activityStore().setSavedSearches({savedSearch(u"b"_s)});
    auto* sidebar = app.browserWindow()->findChild<SidebarView*>();
    sidebar->updateNow();
    const int row = sidebar->rowOf(u"b"_s);
    ASSERT_GE(row, 0);
    QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {},
                      sidebar->list()->visualRect(sidebar->model()->index(row)).center());
    EXPECT_TRUE(searches(u"b"_s));
}

// The status bar shows the text of a command at work and opens the progress window; the breadcrumb's
// chips open the terminal there.
TEST_F(SorvandelAppTest, TheStatusBarShowsACommandAtWorkAndAChipOpensTheTerminal) {
    home.create({u"not-a-terminal.txt"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    BrowserModel& browser = workspace.browserTabs().selectedTab()->browser();
    ASSERT_TRUE(waitUntil([&] { return !browser.isLoading(); }));
    PaneBars* bars = app.paneController(BrowserPaneID::primary())->findChild<PaneBars*>();
    ASSERT_NE(bars, nullptr);

    // What the bar shows each time the text changes: an undo with nothing to undo may end before this
    // turn does, so the bar is read as the text changes, not afterwards.
    QList<std::optional<QString>> shown;
    QObject::connect(&workspace.fileOperationActivity(), &FileOperationActivity::statusTextChanged, bars,
                     [&] {
                         bars->updateNow();
                         shown.append(bars->statusBarState().fileOperationStatusText);
                     });
    QCoro::Task<> undoing = workspace.transfers().undoLastFileOperation();
    ASSERT_TRUE(waitUntil([&] { return !workspace.transfers().isBusy(); }));
    EXPECT_EQ(shown, (QList<std::optional<QString>>{u"操作を取り消し中…"_s, std::nullopt}));
    EXPECT_FALSE(bars->statusBarState().fileOperationStatusText);

    // The operation's button opens the transfer progress window.
    ASSERT_EQ(app.windows().window(AppWindowIdentifiers::fileTransferProgress), nullptr);
    bars->statusBar()->findChild<QAbstractButton*>(u"showFileTransferProgressWindowButton"_s)->click();
    EXPECT_NE(app.windows().window(AppWindowIdentifiers::fileTransferProgress), nullptr);

    // A terminal that cannot be started says so in the banner, which shows the command was reached.
    app.preferences().setTerminalAppBundleIdentifier(u"custom"_s);
    app.preferences().setCustomTerminalAppPath(home.path(u"not-a-terminal.txt"_s));
    bars->updateNow();
    QToolButton* chip = bars->addressBar()->findChildren<QToolButton*>(u"pathChip"_s).last();
    Q_EMIT chip->customContextMenuRequested(QPoint());
    auto* menu = bars->addressBar()->findChild<QMenu*>(u"pathChipMenu"_s);
    ASSERT_NE(menu, nullptr);
    QAction* terminal = menu->findChild<QAction*>(u"openChipInTerminal"_s);
    ASSERT_TRUE(terminal && terminal->isEnabled());
    terminal->trigger();
    menu->close();
    // The terminal is started off the main thread: the refusal comes afterwards.
    EXPECT_TRUE(waitUntil([&] {
        return browser.errorMessage() &&
               browser.errorMessage()->contains(u"“not-a-terminal.txt”をターミナルとして開けません。"_s);
    })) << browser.errorMessage().value_or(QString()).toStdString();
}

// Every window and panel opens inside the available area of the screen the browser window is on, over the
// browser window: with the browser window low at the right of its screen, the settings, workspace
// settings, transfer progress and folder-size windows, the quick preview and a sheet are pulled in where
// they would reach past the screen's edges.
TEST_F(SorvandelAppTest, EveryWindowOpensInsideTheScreenOfTheBrowserWindow) {
    home.create({u"a.txt"_s});
    PreviewPanelDriver::install();
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWindow* browser = app.browserWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    const QRect area = browser->screen()->availableGeometry();
    // The browser window's middle near the bottom right corner of its screen.
    const QPoint middle = area.bottomRight() - QPoint(100, 60);
    browser->move(middle - QPoint(browser->frameGeometry().width(), browser->frameGeometry().height()) / 2);
    ASSERT_TRUE(waitUntil([&] {
        return (browser->frameGeometry().center() - middle).manhattanLength() <= 2;
    })) << browser->frameGeometry().center().x()
        << "," << browser->frameGeometry().center().y();
    const auto text = [](const QRect& r) {
        return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    const auto opensInside = [&](QWidget* window, const char* what) {
        ASSERT_NE(window, nullptr) << what;
        EXPECT_TRUE(waitUntil([&] { return window->isVisible(); })) << what;
        EXPECT_TRUE(area.contains(window->frameGeometry()))
            << what << ": " << text(window->frameGeometry()) << " outside " << text(area);
        EXPECT_EQ(window->screen(), browser->screen()) << what;
    };
    for (const QString& identifier :
         {AppWindowIdentifiers::settings, AppWindowIdentifiers::workspaceSettings,
          AppWindowIdentifiers::fileTransferProgress, AppWindowIdentifiers::directorySizeCalculation}) {
        QWidget* window = app.windows().open(identifier);
        opensInside(window, qPrintable(identifier));
        app.windows().dismiss(identifier);
    }

    const BrowserWorkspaceModel::TabPointer tab = app.workspace()->browserTabs().selectedTab();
    ASSERT_TRUE(waitUntil([&] { return tab->browser().items().size() == 1; }));
    browser->activateWindow();
    QuickLookController::shared()->toggle({home.path(u"a.txt"_s)});
    QWidget* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"quickLookPanel"_s && top->isVisible())
                preview = top;
        }
        return preview != nullptr;
    }));
    opensInside(preview, "the quick preview");
    QuickLookController::shared()->orderOut();

    auto* sheet = new QDialog;
    sheet->resize(520, 300);
    browser->sheets()->present(sheet);
    opensInside(sheet, "a sheet");
    sheet->reject();
}

// The whole window at 1,366 pixels with two panes and twelve tabs in the left one: every part of the left
// strip, its "+" among them, stays inside the left pane, and a bar says there are more tabs.
TEST_F(SorvandelAppTest, TwelveTabsStayInsideTheirPaneOfTheWindow) {
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWindow* window = app.browserWindow();
    window->resize(1366, 700);
    BrowserWorkspaceModel& workspace = *app.workspace();
    workspace.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    workspace.browserTabs().activatePane(BrowserPaneID::primary());
    for (int i = 0; i < 11; ++i)
        workspace.browserTabs().addTab(home.root(), BrowserViewMode::list, false);
    flushTurns();
    BrowserPaneView* left = window->content()->pane(BrowserPaneID::primary());
    ASSERT_NE(left, nullptr);
    auto* strip = left->findChild<TabStrip*>();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        flushTurns();
        return workspace.browserTabs().tabStripOverflowingPanes().contains(BrowserPaneID::primary());
    }));
    for (int pass = 0; pass < 8; ++pass)
        flushTurns();
    ASSERT_EQ(strip->buttons().size(), 12);
    const QRect paneRect(left->mapTo(window, QPoint(0, 0)), left->size());
    const auto inPane = [&](QWidget* widget) {
        return paneRect.contains(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
    };
    EXPECT_TRUE(inPane(strip));
    EXPECT_TRUE(inPane(strip->scrollArea()));
    EXPECT_TRUE(strip->scrollArea()->horizontalScrollBar()->isVisible());
    // Scrolled to the end, "+" shows inside the pane.
    strip->scrollArea()->horizontalScrollBar()->setValue(
        strip->scrollArea()->horizontalScrollBar()->maximum());
    QWidget* plus = strip->newTabButton();
    const QRect shown(plus->mapTo(window, QPoint(0, 0)), plus->size());
    const QRect visible(strip->scrollArea()->viewport()->mapTo(window, QPoint(0, 0)),
                        strip->scrollArea()->viewport()->size());
    EXPECT_TRUE(visible.contains(shown));
    EXPECT_TRUE(paneRect.contains(shown));
}

// An archive made on Windows ("\\" as its folder separator) is extracted whole, with a note that says so:
// the banner shows the completed operation's note as information, never as a failure.
TEST_F(SorvandelAppTest, AnExtractionThatCompletedWithANoteShowsTheNoteAsNoFailure) {
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s,
                                u"import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                u"i=zipfile.ZipInfo('folder\\\\sub\\\\file.txt')\ni.create_system=0\n"
                                u"z.writestr(i,b'hi')\nz.close()\n"_s,
                                home.path(u"win.zip"_s)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0);
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    ASSERT_TRUE(
        waitUntil([&] { return workspace.browserTabs().selectedTab()->browser().items().size() == 1; }));
    const std::optional<QString> folder =
        QCoro::waitFor(workspace.itemCommands().extractZIP(home.path(u"win.zip"_s)));
    ASSERT_EQ(folder, home.path(u"win"_s));
    EXPECT_EQ(home.read(u"win/folder/sub/file.txt"_s), QByteArray("hi"));

    BrowserPaneView* pane = app.browserWindow()->content()->pane(BrowserPaneID::primary());
    ASSERT_TRUE(waitUntil([&] { return shownBanner(*pane).visible; }));
    const ShownBanner banner = shownBanner(*pane);
    EXPECT_EQ(
        banner.text,
        u"1項目をZIP展開しました。 「\\」を区切りとして読み替えて展開しました: folder\\sub\\file.txt"_s);
    EXPECT_FALSE(banner.text.contains(u"できませんでした"_s));
    EXPECT_TRUE(banner.noteSymbol);
    EXPECT_FALSE(banner.errorSymbol);
    EXPECT_TRUE(banner.noteCloseButton);
    EXPECT_FALSE(banner.errorCloseButton);
    EXPECT_EQ(pane->findChild<QToolButton*>(u"dismissNoteButton"_s)->accessibleName(), u"お知らせを閉じる"_s);
    const QString out = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR");
    if (!out.isEmpty())
        app.browserWindow()->grab().save(QDir(out).filePath(u"banner-completed-with-note.png"_s));
    pane->findChild<QToolButton*>(u"dismissNoteButton"_s)->click();
    EXPECT_TRUE(waitUntil([&] { return !shownBanner(*pane).visible; }));
}

// A file manager that takes the request for information and never answers it: once the call times out,
// the banner says so and offers the program's own information window, which opens only when asked (the
// file manager may still show the items).
TEST_F(SorvandelAppTest, InformationThatTheFileManagerNeverAnswersIsOfferedInTheBanner) {
    SilentFileManager fileManager;
    ASSERT_TRUE(fileManager.registered);
    const std::chrono::milliseconds timeout = FileManagerHandOff::replyTimeout();
    FileManagerHandOff::setReplyTimeout(std::chrono::milliseconds(300));
    const auto restore = qScopeGuard([timeout] { FileManagerHandOff::setReplyTimeout(timeout); });
    home.create({u"メモ.txt"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    ASSERT_EQ(app.preferences().fileInfoPresentation(), FileInfoPresentation::finder);
    ASSERT_TRUE(
        waitUntil([&] { return workspace.browserTabs().selectedTab()->browser().items().size() == 1; }));
    workspace.browserTabs().selectedTab()->setSelectedURLs({home.path(u"メモ.txt"_s)});
    workspace.openCommands().requestFileInfo();

    BrowserPaneView* pane = app.browserWindow()->content()->pane(BrowserPaneID::primary());
    ASSERT_TRUE(waitUntil([&] { return shownBanner(*pane).offer; }));
    EXPECT_EQ(fileManager.calls, QStringList{u"ShowItemProperties"_s});
    const ShownBanner banner = shownBanner(*pane);
    EXPECT_EQ(banner.text, u"ファイルマネージャが応答しませんでした。"_s);
    EXPECT_TRUE(banner.errorSymbol);
    EXPECT_FALSE(workspace.fileInfoRequest().has_value());
    const QString out = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR");
    if (!out.isEmpty())
        app.browserWindow()->grab().save(QDir(out).filePath(u"banner-file-manager-unanswered.png"_s));

    pane->findChild<QPushButton*>(u"showOwnFileInfoButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return workspace.fileInfoRequest().has_value(); }));
    EXPECT_EQ(workspace.fileInfoRequest()->urls, QList<QString>{home.path(u"メモ.txt"_s)});
    EXPECT_TRUE(waitUntil([&] {
        QWidget* sheet = app.browserWindow()->sheets()->currentSheet();
        return sheet && sheet->objectName() == u"fileInfoView"_s && sheet->isVisible();
    }));
    EXPECT_TRUE(waitUntil([&] { return !shownBanner(*pane).visible; }));
}
