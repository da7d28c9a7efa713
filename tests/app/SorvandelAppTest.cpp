#include "app/SorvandelApp.h"
#include "app/AppWindowIdentifiers.h"
#include "app/MenuController.h"
#include "app/WindowRegistry.h"
#include "platform/DefaultsStore.h"
#include "preferences/AppPreferences.h"
#include "window/BrowserWindow.h"
#include "window/ContentView.h"

#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

class SorvandelAppTest : public TempHomeTest {
protected:
    void SetUp() override { DefaultsStore::setStandardForTesting(&standard); }
    void TearDown() override { DefaultsStore::setStandardForTesting(nullptr); }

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

} // namespace

TEST_F(SorvandelAppTest, ShowsOnlyTheBrowserWindowWithItsMenus) {
    SorvandelApp app(ordinary());
    app.buildWindows();
    app.buildWindows();
    BrowserWindow* window = app.browserWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(1080, 680));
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

TEST_F(SorvandelAppTest, ResetAllRestoresSettingsAndSwitchesSessionSavingOff) {
    suite.set(SorvandelApp::sessionKey(), u"{}"_s);
    suite.set(SorvandelApp::sessionKey() + u".workspaces"_s, u"[]"_s);
    SorvandelApp app(ordinary());
    app.buildWindows();
    app.preferences().setShowsHiddenFiles(true);
    ASSERT_TRUE(app.sessionPersistenceEnabled());

    app.resetActions().onResetAll();
    EXPECT_FALSE(app.preferences().showsHiddenFiles());
    EXPECT_FALSE(app.sessionPersistenceEnabled());
    EXPECT_FALSE(suite.contains(SorvandelApp::sessionKey()));
    EXPECT_TRUE(suite.contains(SorvandelApp::sessionKey() + u".workspaces"_s));
}
