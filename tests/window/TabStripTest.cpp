#include "window/TabStrip.h"

#include "browser/BrowserCommandDispatcher.h"
#include "browser/WorkspaceTestSupport.h"
#include "platform/DistributedNotificationCenter.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "window/BrowserPaneView.h"
#include "window/ContentView.h"
#include "window/TabButton.h"
#include "window/TabDragSession.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QStringList titles(const TabStrip& strip) {
    QStringList result;
    for (TabButton* button : strip.buttons())
        result.append(button->inputs().title);
    return result;
}

QStringList folders(const BrowserWorkspaceModel& workspace, const BrowserPaneID& pane) {
    QStringList result;
    for (const auto& tab : workspace.browserTabs().tabs(pane))
        result.append(tab->browser().currentURL());
    return result;
}

// The visible texts and enabled states of a menu, separators as "-".
QStringList menuEntries(QMenu& menu) {
    QStringList entries;
    for (QAction* action : menu.actions())
        entries.append(action->isSeparator() ? u"-"_s
                                             : action->text() + (action->isEnabled() ? u""_s : u" (off)"_s));
    return entries;
}

// One running instance as the strip sees it: a workspace with tabs at /a, /b and /c, its window's command
// dispatcher, a window holding the primary pane's strip, and the process-wide drag session of that
// instance with its own identifier, time and acknowledgement channel (shared between instances in one
// test). What becomes of a dragged tab, and a tab's "open in a new window", are wired as the application
// wires them, with new instances started by a stand-in that records their folders.
struct Instance {
    Instance(qint32 processIdentifier, DistributedNotificationCenter& notifications) {
        harness.existing = {u"/home/user"_s, u"/a"_s, u"/b"_s, u"/c"_s};
        harness.make();
        BrowserCommandTarget target;
        target.workspace = harness.workspace.get();
        target.openTabInNewWindow = [this](const QUuid& tab) {
            TabStrip::moveTabToNewWindow(ws().browserTabs(), tab, window.get(), starter());
        };
        dispatcher = std::make_unique<BrowserCommandDispatcher>(target);
        session = std::make_unique<TabDragSession>(
            TabDragSessionEnvironment{&harness.scheduler, processIdentifier, &notifications});
        QObject::connect(session.get(), &TabDragSession::detachRequested,
                         [this](const QUuid& tab, QWidget* w) {
                             events.append(u"detachToNewWindow"_s);
                             TabStrip::moveTabToNewWindow(ws().browserTabs(), tab, w, starter());
                         });
        QObject::connect(session.get(), &TabDragSession::tabTaken, [this](const QUuid& tab, QWidget* w) {
            events.append(u"remove"_s);
            TabStrip::releaseTab(ws().browserTabs(), tab, w);
        });
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 900, 120);
        strip = makeStrip(primary, window.get());
        window->show();
    }
    ~Instance() {
        window.reset();
        flushTurns();
    }

    // Records the folder of each instance started and answers with startSucceeds.
    SorvandelNewWindowLauncher::Starter starter() {
        return [this](const QString&, const QStringList& arguments) {
            launches.append(arguments.value(1));
            return startSucceeds;
        };
    }

    TabStrip* makeStrip(const BrowserPaneID& pane, QWidget* parent) {
        TabStripEnvironment environment;
        environment.dragSession = session.get();
        auto* made = new TabStrip(ws().browserTabs(), *dispatcher, pane, environment, parent);
        made->setGeometry(0, 0, parent->width(), TabStrip::stripHeight);
        return made;
    }

    BrowserWorkspaceModel& ws() { return *harness.workspace; }
    void openTabs(const QStringList& paths) {
        for (const QString& path : paths)
            ws().browserTabs().addTab(path, BrowserViewMode::list, false);
        strip->updateNow();
    }
    QUuid tabAt(qsizetype index, const BrowserPaneID& pane = primary) {
        return ws().browserTabs().tabs(pane).at(index)->id();
    }

    // Starts a drag of the tab the way a press and move on it would, without the platform's drag loop.
    QByteArray beginDrag(const QUuid& id) {
        std::optional<QByteArray> data = session->begin(*ws().browserTabs().transferState(id), window.get());
        EXPECT_TRUE(data.has_value());
        return data.value_or(QByteArray());
    }

    WorkspaceHarness harness;
    std::unique_ptr<BrowserCommandDispatcher> dispatcher;
    std::unique_ptr<TabDragSession> session;
    std::unique_ptr<QWidget> window;
    TabStrip* strip = nullptr;
    QStringList events;
    QStringList launches;
    bool startSucceeds = true;
};

// Drops `data` as a dragged tab at `position` of `target` (a tab or the strip's scroll area), as the
// platform delivers it. Returns whether the drop was taken.
bool drop(QWidget* target, const QByteArray& data, QPoint position) {
    QMimeData mime;
    mime.setData(TabDragSession::mimeType, data);
    QDragEnterEvent enter(position, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent event(QPointF(position), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// Each pane as the window fills it: its strip, a path field, and the sidebar beside the left one.
struct StripPaneFiller final : ContentView::Factory {
    Instance* instance = nullptr;
    QHash<QString, TabStrip*> strips;
    void setUpPane(BrowserPaneView* pane) override {
        TabStripEnvironment environment;
        environment.dragSession = instance->session.get();
        auto* strip =
            new TabStrip(instance->ws().browserTabs(), *instance->dispatcher, pane->paneID(), environment);
        strips.insert(pane->paneID().rawValue, strip);
        pane->setTabStrip(strip);
        pane->setAddressBar(new QLineEdit);
        if (pane->showsSidebar()) {
            auto* sidebar = new QWidget;
            sidebar->setMinimumWidth(210);
            pane->setSidebar(sidebar);
        }
    }
    QWidget* makeSharedSidebar() override { return nullptr; }
};

// Whether `widget` of the strip lies wholly inside the strip's visible width.
bool inStripView(const TabStrip& strip, const QWidget* widget) {
    const QWidget* viewport = strip.scrollArea()->viewport();
    const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    return viewport->rect().contains(shown);
}

// Shows `content` at `size` with two panes side by side, adds eleven tabs to the left one's first, and waits
// until its strip reports that the twelve overflow.
void showTwelveTabsInTheLeftOfTwoPanes(Instance& app, ContentView& content, QSize size) {
    app.ws().browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    content.resize(size);
    content.setPaneLayout(app.ws().browserTabs().paneLayout());
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    app.ws().browserTabs().activatePane(primary);
    for (int i = 0; i < 11; ++i)
        app.ws().browserTabs().addTab(i % 2 == 0 ? u"/a"_s : u"/b"_s, BrowserViewMode::list, false);
    ASSERT_TRUE(
        waitUntil([&] { return app.ws().browserTabs().tabStripOverflowingPanes().contains(primary); }));
}

class TabStripTest : public ::testing::Test {
protected:
    DistributedNotificationCenter bus{DistributedNotificationCenter::Transport::inProcess};
};

} // namespace

TEST(TabStripMetrics, OverflowsOnlyBeyondHalfAPixel) {
    struct Case {
        double content;
        double container;
        bool overflowing;
    };
    const std::vector<Case> cases{
        {300.5, 300, false}, {300.6, 300, true}, {300, 300, false}, {200, 300, false}, {500, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ((TabStripMetrics{c.content, c.container}.isOverflowing()), c.overflowing);
    }
}

TEST_F(TabStripTest, ShowsThePaneTabsWithTheirTitlesCloseButtonsAndPins) {
    Instance app(100, bus);
    // One tab: no close button, and a double click does nothing.
    ASSERT_EQ(app.strip->buttons().size(), 1);
    TabButton* only = app.strip->buttons().first();
    EXPECT_FALSE(only->inputs().canClose);
    EXPECT_FALSE(only->closeButton()->isVisibleTo(only));
    QTest::mouseDClick(only, Qt::LeftButton);
    flushTurns();
    EXPECT_EQ(app.ws().browserTabs().tabs().size(), 1);

    app.openTabs({u"/"_s, u"sorvandel-virtual://applications"_s, u"/a"_s});
    EXPECT_EQ(titles(*app.strip), (QStringList{u"user"_s, u"/"_s, u"アプリケーション"_s, u"a"_s}));
    const QUuid pinned = app.tabAt(3);
    app.ws().browserTabs().setTabPinned(pinned, true);
    app.strip->updateNow();
    // Pinned first, with the pin, no close button and no drag.
    TabButton* pin = app.strip->buttons().first();
    EXPECT_EQ(pin, app.strip->button(pinned));
    EXPECT_TRUE(pin->inputs().isPinned);
    EXPECT_FALSE(pin->inputs().canClose);
    EXPECT_EQ(pin->accessibleName(), u"タブ: a"_s);
    EXPECT_EQ(pin->accessibleValue(), u"ピン留め"_s);
    QTest::mousePress(pin, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(app.session->armed(), nullptr);
    QTest::mouseRelease(pin, Qt::LeftButton, {}, QPoint(20, 10));

    for (TabButton* button : app.strip->buttons()) {
        EXPECT_GE(button->width(), TabButton::minimumWidth);
        EXPECT_LE(button->width(), TabButton::maximumWidth);
        EXPECT_EQ(button->height(), TabButton::tabHeight);
    }

    // A click selects, a double click on a tab that can close closes it.
    TabButton* root = app.strip->button(app.tabAt(2));
    ASSERT_TRUE(root->inputs().canClose);
    QTest::mouseClick(root, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(app.ws().browserTabs().selectedTabID(), app.tabAt(2));
    app.strip->updateNow();
    EXPECT_EQ(root->accessibleValue(), u"選択中"_s);
    QTest::mouseDClick(root, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(folders(app.ws(), primary),
              (QStringList{u"/a"_s, u"/home/user"_s, u"sorvandel-virtual://applications"_s}));
    // The close button closes too.
    app.strip->updateNow();
    QTest::mouseClick(app.strip->buttons().at(2)->closeButton(), Qt::LeftButton);
    EXPECT_EQ(folders(app.ws(), primary), (QStringList{u"/a"_s, u"/home/user"_s}));
}

TEST_F(TabStripTest, TheContextMenuFollowsTheTabAndThePanes) {
    Instance app(100, bus);
    app.openTabs({u"/a"_s});
    TabButton* first = app.strip->buttons().first();
    std::unique_ptr<QMenu> menu(first->makeContextMenu(nullptr));
    EXPECT_EQ(menuEntries(*menu), (QStringList{u"タブをピン留め"_s, u"タブを複製"_s,
                                               u"新規ウィンドウで開く"_s, u"閉じたタブを再度開く (off)"_s,
                                               u"-"_s, u"現在のカラム設定を全ディレクトリに反映する"_s,
                                               u"現在のカラム設定をこのディレクトリで保存する"_s,
                                               u"現在のカラム設定をデフォルトに戻す"_s, u"-"_s,
                                               u"タブを閉じる"_s, u"ほかのタブを閉じる"_s}));

    // Pinned, icons, two panes, and a closed tab to reopen.
    app.ws().browserTabs().closeTab(app.tabAt(1));
    app.openTabs({u"/b"_s, u"/c"_s});
    const QUuid id = app.tabAt(0);
    app.ws().browserTabs().tab(id)->setViewMode(BrowserViewMode::icons);
    app.ws().browserTabs().setTabPinned(id, true);
    app.ws().browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    app.strip->updateNow();
    menu.reset(app.strip->button(id)->makeContextMenu(nullptr));
    EXPECT_EQ(menuEntries(*menu),
              (QStringList{u"ピン留めを外す"_s, u"タブを複製"_s, u"新規ウィンドウで開く (off)"_s,
                           u"反対側のペインへ移動 (off)"_s, u"閉じたタブを再度開く"_s, u"-"_s,
                           u"タブを閉じる (off)"_s, u"ほかのタブを閉じる (off)"_s}));

    // The menu's commands act on the workspace.
    menu->findChild<QAction*>(u"togglePinTabAction"_s)->trigger();
    EXPECT_FALSE(app.ws().browserTabs().tab(id)->isPinned());
    app.strip->updateNow();
    menu.reset(app.strip->button(id)->makeContextMenu(nullptr));
    menu->findChild<QAction*>(u"moveTabToOtherPaneAction"_s)->trigger();
    EXPECT_EQ(app.ws().browserTabs().pane(id), secondary);
    app.strip->updateNow();
    menu.reset(app.strip->buttons().first()->makeContextMenu(nullptr));
    menu->findChild<QAction*>(u"closeOtherTabsAction"_s)->trigger();
    EXPECT_EQ(app.ws().browserTabs().tabs(primary).size(), 1);

    // "Open in a new window" reaches the window's hook with the menu's tab.
    app.strip->updateNow();
    const QString kept = app.ws().browserTabs().tabs(primary).first()->browser().currentURL();
    menu.reset(app.strip->buttons().first()->makeContextMenu(nullptr));
    menu->findChild<QAction*>(u"openTabInNewWindowAction"_s)->trigger();
    EXPECT_EQ(app.launches, QStringList{kept});
}

TEST_F(TabStripTest, TheNewTabButtonOpensATabInItsPaneAtTheSelectedFolder) {
    Instance app(100, bus);
    app.ws().browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    TabStrip* second = app.makeStrip(secondary, app.window.get());
    app.ws().browserTabs().activatePane(primary);
    QTest::mouseClick(second->newTabButton(), Qt::LeftButton);
    EXPECT_EQ(app.ws().browserTabs().paneLayout().activePaneID, secondary);
    EXPECT_EQ(app.ws().browserTabs().tabs(secondary).size(), 2);
    EXPECT_EQ(app.ws().browserTabs().selectedTab()->browser().currentURL(), u"/home/user"_s);
    second->updateNow();
    EXPECT_EQ(second->buttons().size(), 2);
    EXPECT_EQ(second->newTabButton()->toolTip(), u"新規タブ"_s);
}

TEST_F(TabStripTest, AnOverflowingStripIsReportedAndEveryStripGrows) {
    Instance app(100, bus);
    app.ws().browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    TabStrip* second = app.makeStrip(secondary, app.window.get());
    second->setGeometry(0, 60, 900, TabStrip::stripHeight);
    app.window->resize(300, 120);
    app.strip->resize(300, TabStrip::stripHeight);
    app.ws().browserTabs().activatePane(primary);
    app.openTabs({u"/a"_s, u"/b"_s, u"/c"_s, u"/a"_s, u"/b"_s});
    ASSERT_TRUE(
        waitUntil([&] { return app.ws().browserTabs().tabStripOverflowingPanes().contains(primary); }));
    EXPECT_FALSE(app.ws().browserTabs().tabStripOverflowingPanes().contains(secondary));
    EXPECT_TRUE(app.strip->metrics().isOverflowing());
    app.strip->updateNow();
    second->updateNow();
    EXPECT_EQ(app.strip->height(), TabStrip::overflowingStripHeight);
    EXPECT_EQ(app.strip->scrollArea()->height(), TabStrip::overflowingStripHeight);
    EXPECT_EQ(second->height(), TabStrip::overflowingStripHeight);
    EXPECT_EQ(second->scrollArea()->height(), TabStrip::stripHeight);

    // The selected last tab was scrolled into view.
    TabButton* last = app.strip->button(app.ws().browserTabs().selectedTab(primary)->id());
    app.ws().browserTabs().selectTab(app.tabAt(5), primary);
    app.strip->updateNow();
    last = app.strip->button(app.tabAt(5));
    ASSERT_TRUE(waitUntil([&] {
        const int offset = app.strip->scrollArea()->horizontalScrollBar()->value();
        return last->x() + last->width() <= offset + app.strip->scrollArea()->viewport()->width();
    }));

    // Wide enough again: out of the set. A strip that goes takes its pane out as well.
    app.strip->resize(2000, TabStrip::stripHeight);
    ASSERT_TRUE(waitUntil([&] { return app.ws().browserTabs().tabStripOverflowingPanes().empty(); }));
    app.strip->resize(300, TabStrip::stripHeight);
    ASSERT_TRUE(waitUntil([&] { return !app.ws().browserTabs().tabStripOverflowingPanes().empty(); }));
    delete app.strip;
    app.strip = nullptr;
    ASSERT_TRUE(waitUntil([&] { return app.ws().browserTabs().tabStripOverflowingPanes().empty(); }));
}

// Twelve tabs in the left of two panes of a 1,366-pixel window: the strip says there are more with a
// scroll bar in the room it reserves, the wheel and the bar reach the last tab, and "+" stays in its pane.
TEST_F(TabStripTest, ManyTabsScrollWithinTheirPaneWithABarAndTheWheel) {
    Instance app(100, bus);
    StripPaneFiller filler;
    filler.instance = &app;
    ContentView content(filler);
    ASSERT_NO_FATAL_FAILURE(showTwelveTabsInTheLeftOfTwoPanes(app, content, QSize(1366, 700)));
    TabStrip* left = filler.strips.value(primary.rawValue);
    TabStrip* right = filler.strips.value(secondary.rawValue);
    ASSERT_TRUE(left && right);
    left->updateNow();
    right->updateNow();
    // Each pass lays out one level of nested layouts and posts the next.
    const auto settle = [] {
        for (int pass = 0; pass < 8; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    settle();
    ASSERT_EQ(left->buttons().size(), 12);
    EXPECT_EQ(right->height(), TabStrip::overflowingStripHeight);

    // Everything of the left strip lies inside the left pane.
    BrowserPaneView* leftPane = content.pane(primary);
    const QRect paneRect(leftPane->mapTo(&content, QPoint(0, 0)), leftPane->size());
    const QRect stripRect(left->mapTo(&content, QPoint(0, 0)), left->size());
    EXPECT_TRUE(paneRect.contains(stripRect))
        << stripRect.x() << "+" << stripRect.width() << " in " << paneRect.x() << "+" << paneRect.width();
    QScrollArea* area = left->scrollArea();
    const QRect visible(area->viewport()->mapTo(&content, QPoint(0, 0)), area->viewport()->size());
    EXPECT_TRUE(paneRect.contains(visible));

    // A bar shows there are more, in the room the taller strip keeps for it.
    QScrollBar* bar = area->horizontalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(left->height(), TabStrip::overflowingStripHeight);
    EXPECT_GE(area->viewport()->height(), TabStrip::stripHeight);

    // The wheel turns the strip to its end, where the last tab and "+" are in view.
    const auto inView = [&](QWidget* widget) {
        const QRect shown(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        return area->viewport()->rect().contains(shown);
    };
    EXPECT_FALSE(inView(left->newTabButton()));
    for (int turn = 0; turn < 40 && bar->value() < bar->maximum(); ++turn) {
        QWheelEvent wheel(QPointF(20, 20), area->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area->viewport(), &wheel);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(inView(left->buttons().last()));
    EXPECT_TRUE(inView(left->newTabButton()));
    // And the bar back to the first.
    bar->setValue(bar->minimum());
    EXPECT_TRUE(inView(left->buttons().first()));
    settle();
    const QString out = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR");
    if (!out.isEmpty())
        content.grab().save(QDir(out).filePath(u"tab-strip-many-tabs.png"_s));
}

// The tab the user is on stays in view in a narrow window of two panes with many tabs: after a new tab
// (with "+" beside it) and after a tab before it went to the other pane.
TEST_F(TabStripTest, TheSelectedTabStaysInViewAfterANewTabAndAMoveToTheOtherPane) {
    Instance app(100, bus);
    StripPaneFiller filler;
    filler.instance = &app;
    ContentView content(filler);
    ASSERT_NO_FATAL_FAILURE(showTwelveTabsInTheLeftOfTwoPanes(app, content, QSize(1000, 600)));
    TabStrip* left = filler.strips.value(primary.rawValue);
    ASSERT_TRUE(left);
    const auto selectedButton = [&] {
        return left->button(app.ws().browserTabs().selectedTab(primary)->id());
    };
    const auto selectedInView = [&] { return selectedButton() && inStripView(*left, selectedButton()); };
    const auto offset = [&] { return left->scrollArea()->horizontalScrollBar()->value(); };

    // What Ctrl+T does.
    app.dispatcher->run(BrowserCommand::newTab, {.pane = primary});
    ASSERT_EQ(app.ws().browserTabs().tabs(primary).size(), 13);
    EXPECT_TRUE(waitUntil([&] {
        return selectedButton() == left->buttons().last() && selectedInView() &&
               inStripView(*left, left->newTabButton());
    })) << offset();

    // A tab out of view to the left is selected: the strip scrolls to show it at its left edge. Then a tab
    // before it goes to the other pane.
    app.ws().browserTabs().selectTab(app.tabAt(3), primary);
    ASSERT_TRUE(waitUntil([&] { return selectedInView() && offset() == selectedButton()->x(); })) << offset();
    ASSERT_TRUE(app.ws().browserTabs().moveTab(app.tabAt(1), std::nullopt, secondary));
    EXPECT_TRUE(waitUntil([&] { return left->buttons().size() == 12 && selectedInView(); })) << offset();
}

// A strip the user scrolled away from its selected tab stays where it is while the other pane gets a tab
// and navigates; a change of its own tabs brings the selected tab back into view.
TEST_F(TabStripTest, AScrolledStripStaysPutWhenOnlyTheOtherPaneChanges) {
    Instance app(100, bus);
    StripPaneFiller filler;
    filler.instance = &app;
    ContentView content(filler);
    ASSERT_NO_FATAL_FAILURE(showTwelveTabsInTheLeftOfTwoPanes(app, content, QSize(1000, 600)));
    TabStrip* left = filler.strips.value(primary.rawValue);
    ASSERT_TRUE(left);
    QScrollBar* bar = left->scrollArea()->horizontalScrollBar();
    const auto selectedButton = [&] {
        return left->button(app.ws().browserTabs().selectedTab(primary)->id());
    };
    ASSERT_TRUE(waitUntil([&] { return selectedButton() && inStripView(*left, selectedButton()); }));
    flushTurns();
    // As the wheel leaves it: the selected tab out of view.
    bar->setValue(bar->maximum());
    ASSERT_FALSE(inStripView(*left, selectedButton()));

    BrowserTabs& tabs = app.ws().browserTabs();
    tabs.activatePane(secondary);
    tabs.addTab(u"/c"_s, BrowserViewMode::list, true);
    tabs.selectedTab(secondary)->browser().navigate(u"/a"_s);
    flushTurns();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the left strip scrolled for the right pane";

    tabs.selectTab(app.tabAt(2), primary);
    EXPECT_TRUE(waitUntil([&] { return inStripView(*left, selectedButton()); })) << bar->value();
}

TEST_F(TabStripTest, ADropOnATabGoesAfterItFrom45PixelsOnWhateverItsWidth) {
    Instance app(100, bus);
    app.openTabs({u"/a"_s, u"/b"_s, u"/c"_s});
    const QUuid home = app.tabAt(0), a = app.tabAt(1), b = app.tabAt(2), c = app.tabAt(3);
    TabButton* target = app.strip->button(b);
    target->setFixedWidth(200);
    struct Case {
        int x;
        QList<QUuid> order;
    };
    // Drag the first tab onto "b" at x; then put it back first.
    for (const Case& step : {Case{44, {a, home, b, c}}, Case{45, {a, b, home, c}}, Case{50, {a, b, home, c}},
                             Case{199, {a, b, home, c}}}) {
        SCOPED_TRACE(step.x);
        ASSERT_TRUE(app.ws().browserTabs().moveTab(home, a, primary) || app.tabAt(0) == home);
        const QByteArray envelope = app.beginDrag(home);
        EXPECT_TRUE(drop(target, envelope, QPoint(step.x, 10)));
        QList<QUuid> order;
        for (const auto& tab : app.ws().browserTabs().tabs(primary))
            order.append(tab->id());
        EXPECT_EQ(order, step.order);
        // Handled inside this process: nothing more happens after the wait, wherever the drag ended.
        app.session->scheduleRelease(QPoint(5000, 5000));
        app.harness.scheduler.advance(TabDragSession::releaseDelay);
        EXPECT_FALSE(app.session->pendingDrag());
        EXPECT_TRUE(app.launches.isEmpty());
    }
    // After the last tab: appended. On the strip itself: appended as well.
    app.strip->updateNow();
    drop(app.strip->button(c), app.beginDrag(a), QPoint(60, 10));
    EXPECT_EQ(app.tabAt(3), a);
    app.session->cancel();
    EXPECT_TRUE(drop(app.strip->scrollArea()->viewport(), app.beginDrag(b), QPoint(880, 10)));
    EXPECT_EQ(app.tabAt(3), b);
    app.session->cancel();
}

TEST_F(TabStripTest, ADropFromThisProcessMovesOnlyThePendingDragsTab) {
    Instance app(100, bus);
    app.openTabs({u"/a"_s, u"/b"_s});
    app.ws().browserTabs().showTwoPanes(BrowserSplitAxis::horizontal);
    TabStrip* second = app.makeStrip(secondary, app.window.get());
    const QUuid a = app.tabAt(1);
    const QByteArray envelope = app.beginDrag(a);

    // The same record with a token of no drag of ours: ignored and logged.
    BrowserTabTransferEnvelope forged = *BrowserTabTransferEnvelope::decode(envelope);
    forged.dragToken = QUuid::createUuid();
    LogCapture log;
    EXPECT_FALSE(second->receiveTab(forged, std::nullopt));
    EXPECT_EQ(app.ws().browserTabs().pane(a), primary);
    EXPECT_FALSE(log.messages(u"com.zefin.Sorvandel.browsing"_s).isEmpty());
    EXPECT_FALSE(app.session->pendingDrag()->dropWasHandled);

    // The pending drag's own record moves the tab into the other pane.
    EXPECT_TRUE(drop(second->scrollArea()->viewport(), envelope, QPoint(400, 10)));
    EXPECT_EQ(app.ws().browserTabs().pane(a), secondary);
    EXPECT_TRUE(app.session->pendingDrag()->dropWasHandled);

    // Bytes that are not a tab record are refused.
    EXPECT_FALSE(drop(second->scrollArea()->viewport(), "{\"sourceProcessIdentifier\":100}", QPoint(10, 10)));
}

TEST_F(TabStripTest, ATabDroppedOnAnotherInstanceArrivesThereAndLeavesTheSender) {
    Instance sender(100, bus);
    Instance receiver(200, bus);
    sender.openTabs({u"/a"_s});
    receiver.openTabs({u"/b"_s});
    const QUuid moving = sender.tabAt(1);
    sender.ws().browserTabs().tab(moving)->setSelectedURLs({u"/a/x"_s});
    // Another instance's record is outside data: a selection outside the tab's folder does not travel.
    BrowserTabTransferEnvelope envelope = *BrowserTabTransferEnvelope::decode(sender.beginDrag(moving));
    envelope.tab.selectedPaths = {u"/a/x"_s, u"/etc/passwd"_s, u"/a/../b/y"_s};
    const QByteArray bytes = *envelope.encode();

    QSignalSpy posted(&bus, &DistributedNotificationCenter::received);
    const QUuid b = receiver.tabAt(1);
    EXPECT_TRUE(drop(receiver.strip->button(b), bytes, QPoint(10, 10)));
    // The tab arrives once its folder was found here, off the main thread.
    ASSERT_TRUE(waitUntil([&] { return receiver.ws().browserTabs().tab(moving) != nullptr; }));
    EXPECT_EQ(receiver.tabAt(1), moving); // before "b"
    EXPECT_EQ(receiver.ws().browserTabs().tab(moving)->selectedURLs(), QSet<QString>{u"/a/x"_s});
    sender.session->scheduleRelease(QPoint(5000, 5000));

    // The acknowledgement names the sender and its token; the sender lets the tab go, once. It may have
    // been posted while the test waited for the tab.
    ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }));
    EXPECT_EQ(posted.first().at(0).toString(), TabDragSession::acknowledgementNotification);
    EXPECT_EQ(posted.first().at(1).toString(),
              u"100:"_s + envelope.dragToken.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(sender.events, QStringList{u"remove"_s});
    EXPECT_FALSE(sender.ws().browserTabs().tab(moving));
    EXPECT_FALSE(sender.session->pendingDrag());
    sender.harness.scheduler.advance(TabDragSession::releaseDelay);
    EXPECT_TRUE(sender.launches.isEmpty());
    EXPECT_EQ(receiver.ws().browserTabs().tabs().size(), 3);

    // The same record again: the receiver has the tab and refuses it, sending nothing.
    posted.clear();
    EXPECT_FALSE(receiver.strip->receiveTab(bytes, std::nullopt));
    flushTurns();
    EXPECT_TRUE(posted.isEmpty());

    // The window's only tab: the sender's window closes when it goes.
    Instance lone(300, bus);
    receiver.ws().browserTabs().closeTab(moving);
    const QUuid only = lone.tabAt(0);
    EXPECT_TRUE(drop(receiver.strip->scrollArea()->viewport(), lone.beginDrag(only), QPoint(880, 10)));
    ASSERT_TRUE(waitUntil([&] { return !lone.window->isVisible(); }));
    EXPECT_EQ(lone.ws().browserTabs().tabs().size(), 1);
}

TEST_F(TabStripTest, AcknowledgementsOfOtherDragsAreIgnored) {
    Instance app(100, bus);
    app.openTabs({u"/a"_s});
    const BrowserTabTransferEnvelope envelope =
        *BrowserTabTransferEnvelope::decode(app.beginDrag(app.tabAt(1)));
    const QString token = envelope.dragToken.toString(QUuid::WithoutBraces).toUpper();
    for (const QString& object :
         {u"101:"_s + token, u"100:"_s + QUuid::createUuid().toString(QUuid::WithoutBraces),
          u"100:"_s + token.toLower(), u"100"_s, QString()}) {
        SCOPED_TRACE(object.toStdString());
        app.session->receivedAcknowledgement(object);
        EXPECT_TRUE(app.session->pendingDrag());
    }
    EXPECT_TRUE(app.events.isEmpty());
    app.session->receivedAcknowledgement(u"100:"_s + token);
    EXPECT_EQ(app.events, QStringList{u"remove"_s});
}

TEST_F(TabStripTest, TheEndOfADragDecidesAfterHalfASecond) {
    struct Case {
        const char* name;
        bool handledHere;
        bool endsInside;
        bool escape;
        bool acknowledged;
        QStringList events;
    };
    const std::vector<Case> cases{
        {"outside every window", false, false, false, false, {u"detachToNewWindow"_s}},
        {"inside the source window", false, true, false, false, {}},
        {"handled by a strip of this process", true, false, false, false, {}},
        {"escape after the drop", false, false, true, false, {}},
        {"accepted by another instance", false, false, false, true, {u"remove"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance app(100, bus);
        app.openTabs({u"/a"_s});
        const QUuid id = app.tabAt(1);
        const BrowserTabTransferEnvelope envelope = *BrowserTabTransferEnvelope::decode(app.beginDrag(id));
        // One drag at a time.
        EXPECT_FALSE(
            app.session->begin(*app.ws().browserTabs().transferState(app.tabAt(0)), app.window.get()));
        if (c.handledHere)
            app.session->markDropHandled(id, envelope.dragToken);
        const QRect frame = app.window->frameGeometry();
        app.session->scheduleRelease(c.endsInside ? frame.center() : frame.bottomRight() + QPoint(50, 50));
        if (c.escape)
            QTest::keyClick(app.window.get(), Qt::Key_Escape);
        if (c.acknowledged)
            app.session->receivedAcknowledgement(
                TabDragSession::acknowledgementObject(100, envelope.dragToken));
        app.harness.scheduler.advance(TabDragSession::releaseDelay - 1ms);
        EXPECT_EQ(app.session->pendingDrag().has_value(), !c.escape && !c.acknowledged);
        app.harness.scheduler.advance(1ms);
        EXPECT_FALSE(app.session->pendingDrag());
        EXPECT_EQ(app.events, c.events);
        if (c.events == QStringList{u"detachToNewWindow"_s}) {
            // The tab's folder opens in a new instance; once it started, the tab leaves.
            EXPECT_EQ(app.launches, QStringList{u"/a"_s});
            EXPECT_TRUE(app.ws().browserTabs().tab(id));
            flushTurns();
            EXPECT_FALSE(app.ws().browserTabs().tab(id));
        }
    }
}

TEST_F(TabStripTest, MovingATabToANewWindowWaitsForTheStart) {
    Instance app(100, bus);
    app.openTabs({u"/a"_s, u"/b"_s});
    const QUuid a = app.tabAt(1), b = app.tabAt(2);
    BrowserTabs& tabs = app.ws().browserTabs();
    tabs.setTabPinned(b, true);
    TabStrip::moveTabToNewWindow(tabs, b, app.window.get(), app.starter());
    EXPECT_TRUE(app.launches.isEmpty()); // pinned

    app.startSucceeds = false;
    TabStrip::moveTabToNewWindow(tabs, a, app.window.get(), app.starter());
    ASSERT_EQ(app.launches, QStringList{u"/a"_s});
    flushTurns(); // the start failed: the tab stays
    EXPECT_TRUE(tabs.tab(a));
    app.startSucceeds = true;
    TabStrip::moveTabToNewWindow(tabs, a, app.window.get(), app.starter());
    EXPECT_TRUE(tabs.tab(a)); // until the start is reported
    flushTurns();
    EXPECT_FALSE(tabs.tab(a));

    // The last tab: the workspace keeps it and the window closes.
    tabs.setTabPinned(b, false);
    tabs.closeTab(b);
    TabStrip::moveTabToNewWindow(tabs, tabs.selectedTab()->id(), app.window.get(), app.starter());
    flushTurns();
    EXPECT_EQ(tabs.tabs().size(), 1);
    EXPECT_FALSE(app.window->isVisible());
}

TEST_F(TabStripTest, WithoutASessionBusNoTabComesFromAnotherInstance) {
    DistributedNotificationCenter none(DistributedNotificationCenter::Transport::none);
    LogCapture log;
    Instance receiver(200, none);
    Instance sender(100, bus);
    sender.openTabs({u"/a"_s});
    EXPECT_FALSE(
        drop(receiver.strip->scrollArea()->viewport(), sender.beginDrag(sender.tabAt(1)), QPoint(500, 10)));
    EXPECT_EQ(receiver.ws().browserTabs().tabs().size(), 1);
    EXPECT_GE(log.messages(u"com.zefin.Sorvandel.browsing"_s).size(), 2);
}

// At its own width a tab shows its whole title, in any font size: measured in whole pixels, many titles
// came out a fraction short and were cut ("Doc…nts"). Only a title beyond the widest tab is cut.
TEST(TabButtonTitle, FitsWholeAtItsOwnWidthAndOnlyTheWidestAreCut) {
    const QStringList titles{u"Documents"_s, u"Downloads"_s,    u"Pictures"_s,      u"someone"_s,
                             u"Archive"_s,   u"ダウンロード"_s, u"Projects 2026"_s, u"iiiilllmmmwww"_s};
    for (const double points : {9.0, 10.0, 10.5, 11.0, 12.0, 13.0}) {
        for (const bool canClose : {false, true}) {
            for (const QString& title : titles) {
                SCOPED_TRACE(title.toStdString() + " " + std::to_string(points) +
                             (canClose ? " closable" : ""));
                TabButton button;
                QFont font = button.font();
                font.setPointSizeF(points);
                button.setFont(font);
                button.setInputs({title, false, false, canClose});
                button.resize(button.sizeHint());
                EXPECT_EQ(button.shownTitle(), title);
            }
        }
    }
    TabButton wide;
    const QString longTitle = QString(u"とても長いフォルダの名前"_s).repeated(4);
    wide.setInputs({longTitle, false, true, false});
    wide.resize(wide.sizeHint());
    EXPECT_EQ(wide.width(), TabButton::maximumWidth);
    EXPECT_EQ(wide.shownTitle().count(u'…'), 1);
    EXPECT_TRUE(wide.shownTitle().startsWith(u"とても"_s));
}

TEST(TabDragImage, IsAtLeastATabsSizeAndShowsTheTitle) {
    const QImage small = TabDragSession::dragImage(u"書類"_s, QSize(40, 10), QPalette());
    EXPECT_EQ(small.size() / small.devicePixelRatio(), QSize(90, 32));
    const QImage wide = TabDragSession::dragImage(u"書類"_s, QSize(200, 32), QPalette());
    EXPECT_EQ(wide.size() / wide.devicePixelRatio(), QSize(200, 32));
    // Something is drawn where the title goes, and the corners stay clear.
    EXPECT_EQ(qAlpha(wide.pixel(0, 0)), 0);
    bool drawn = false;
    const QRgb fill = wide.pixel(100, 3);
    for (int x = 10; x < 60 && !drawn; ++x) {
        for (int y = 8; y < 24 && !drawn; ++y)
            drawn = wide.pixel(x, y) != fill;
    }
    EXPECT_TRUE(drawn);
}
