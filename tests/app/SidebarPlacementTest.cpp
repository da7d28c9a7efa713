#include "app/SorvandelApp.h"
#include "browser/BrowserWorkspaceModel.h"
#include "platform/DefaultsStore.h"
#include "sidebar/SidebarModel.h"
#include "sidebar/ui/SidebarItemModel.h"
#include "sidebar/ui/SidebarView.h"
#include "window/BrowserPaneView.h"
#include "window/BrowserWindow.h"
#include "window/ContentView.h"

#include "browser/BrowserTestSupport.h"

#include "support/QtPrinters.h"
#include "support/ScreenshotFolder.h"
#include "support/TempTree.h"

#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The real application's window with its sidebar, in each arrangement of the panes.
class SidebarPlacementTest : public TempHomeTest {
protected:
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

    static QList<SidebarView*> sidebarsIn(QWidget* widget) {
        return widget ? widget->findChildren<SidebarView*>() : QList<SidebarView*>();
    }

    // Clicks the sidebar row of that name.
    static void clickRow(SidebarView* sidebar, const QString& name) {
        sidebar->updateNow();
        const int row = sidebar->rowOf(name);
        ASSERT_GE(row, 0);
        const QRect rect = sidebar->list()->visualRect(sidebar->model()->index(row));
        QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Saves the window as a PNG for a person to look at.
    void keepScreenshot(QWidget* window, const QString& name) const {
        screenshots.save(window, u"sidebar-"_s + name + u".png"_s);
    }

    ScreenshotFolder screenshots;
    InMemoryDefaultsStore standard;
    InMemoryDefaultsStore suite;
};

} // namespace

TEST_F(SidebarPlacementTest, OneSidebarBesideOnePaneTheLeftOfTwoOrBothStackedPanes) {
    home.create({u"作業/"_s, u"Documents/"_s});
    SorvandelApp app(ordinary());
    app.buildWindows();
    BrowserWorkspaceModel& workspace = *app.workspace();
    BrowserWindow* window = app.browserWindow();
    ContentView* content = window->content();
    app.sidebar().addFavorite(home.path(u"作業"_s));
    ASSERT_TRUE(waitUntil([&] { return !app.sidebar().favorites().isEmpty(); })); // looked at off the thread
    flushTurns();

    // One pane: its own sidebar.
    EXPECT_EQ(sidebarsIn(window).size(), 1);
    EXPECT_EQ(sidebarsIn(content->pane(BrowserPaneID::primary())).size(), 1);
    keepScreenshot(window, u"single"_s);

    // Side by side: the left pane's only.
    workspace.browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    flushTurns();
    EXPECT_EQ(sidebarsIn(window).size(), 1);
    EXPECT_EQ(sidebarsIn(content->pane(BrowserPaneID::primary())).size(), 1);
    EXPECT_EQ(sidebarsIn(content->pane(BrowserPaneID::secondary())).size(), 0);
    // A click on the left pane's sidebar acts on the active right pane: the sidebar is no part of the
    // pane's content, so the press does not make the left pane active first.
    workspace.browserTabs().activatePane(BrowserPaneID::secondary());
    flushTurns();
    clickRow(sidebarsIn(content->pane(BrowserPaneID::primary())).first(), u"作業"_s);
    ASSERT_TRUE(waitUntil([&] {
        return workspace.browserTabs().selectedTab(BrowserPaneID::secondary())->browser().currentURL() ==
               home.path(u"作業"_s);
    }));
    EXPECT_EQ(workspace.browserTabs().paneLayout().activePaneID, BrowserPaneID::secondary());
    EXPECT_EQ(workspace.browserTabs().selectedTab(BrowserPaneID::primary())->browser().currentURL(),
              home.root());
    workspace.browserTabs().selectedTab(BrowserPaneID::secondary())->browser().navigate(home.root());
    ASSERT_TRUE(waitUntil([&] {
        return !workspace.browserTabs().selectedTab(BrowserPaneID::secondary())->browser().isLoading();
    }));

    // Stacked: one shared column beside both, neither pane has its own.
    workspace.browserTabs().showTwoPanes(BrowserSplitAxis::vertical);
    flushTurns();
    EXPECT_EQ(sidebarsIn(window).size(), 1);
    EXPECT_EQ(sidebarsIn(content->pane(BrowserPaneID::primary())).size(), 0);
    EXPECT_EQ(sidebarsIn(content->pane(BrowserPaneID::secondary())).size(), 0);
    QWidget* column = content->findChild<QWidget*>(u"sharedSidebarSlot"_s);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(sidebarsIn(column).size(), 1);
    EXPECT_GE(column->width(), 170);
    EXPECT_LE(column->width(), 300);
    // Its edge can be dragged, within 170 to 300; it starts at 210.
    auto* edge = content->findChild<QWidget*>(u"sharedSidebarEdge"_s);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(column->width(), 210);
    for (const auto& [drag, shown] : {std::pair{-100, 170}, std::pair{60, 230}, std::pair{200, 300}}) {
        const QPointF start = QRectF(edge->rect()).center();
        const QPointF end = start + QPointF(drag, 0);
        QMouseEvent press(QEvent::MouseButtonPress, start, edge->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, {});
        QMouseEvent move(QEvent::MouseMove, end, edge->mapToGlobal(end), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(edge, &press);
        QApplication::sendEvent(edge, &move);
        flushTurns();
        EXPECT_EQ(column->width(), shown) << drag;
    }
    keepScreenshot(window, u"stacked"_s);

    // A click on a favourite navigates the active pane's selected tab, here the lower pane.
    workspace.browserTabs().activatePane(BrowserPaneID::secondary());
    flushTurns();
    SidebarView* sidebar = sidebarsIn(column).first();
    clickRow(sidebar, u"作業"_s);
    ASSERT_TRUE(waitUntil([&] { return window->windowTitle() == u"作業"_s; }));
    EXPECT_EQ(workspace.browserTabs().selectedTab(BrowserPaneID::secondary())->browser().currentURL(),
              home.path(u"作業"_s));
    EXPECT_EQ(workspace.browserTabs().selectedTab(BrowserPaneID::primary())->browser().currentURL(),
              home.root());
    ASSERT_TRUE(waitUntil([&] { return !sidebar->controller()->pendingSidebarSelection(); }));
}
