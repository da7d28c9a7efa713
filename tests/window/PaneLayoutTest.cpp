#include "panels/PermanentPreviewPane.h"
#include "window/BrowserPaneView.h"
#include "window/ContentView.h"
#include "window/PaneSplitter.h"

#include "support/QtPrinters.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

BrowserPaneLayout twoPanes(BrowserSplitAxis axis, double fraction = 0.5,
                           BrowserPaneID active = BrowserPaneID::primary()) {
    return {{BrowserPaneID::primary(), BrowserPaneID::secondary()}, active, axis, fraction};
}

// Fills each new pane with a path field, its sidebar where it shows one, and a preview pane when asked;
// a stacked split's shared column stays empty.
struct PaneFiller final : ContentView::Factory {
    bool withPreviewPanes = false;

    void setUpPane(BrowserPaneView* pane) override {
        auto* field = new QLineEdit;
        field->setObjectName(u"pathField"_s);
        pane->setAddressBar(field);
        if (pane->showsSidebar()) {
            auto* sidebar = new QWidget;
            sidebar->setObjectName(u"sidebar"_s);
            pane->setSidebar(sidebar);
        }
        if (withPreviewPanes) {
            pane->setPreviewPane(new PermanentPreviewPane([] {}));
            pane->setShowsPreviewPane(true);
        }
    }
    QWidget* makeSharedSidebar() override { return nullptr; }
};

// A content view whose owner records commits and activations the way the workspace would.
struct Root {
    QList<double> commits;
    QList<QString> activations;
    PaneFiller filler;
    std::unique_ptr<ContentView> view;

    explicit Root(bool withPreviewPanes = false) {
        filler.withPreviewPanes = withPreviewPanes;
        view = std::make_unique<ContentView>(filler);
        QObject::connect(view.get(), &ContentView::splitFractionCommitted,
                         [this](double f) { commits.append(f); });
        QObject::connect(view.get(), &ContentView::paneActivated,
                         [this](const BrowserPaneID& id) { activations.append(id.rawValue); });
        view->resize(1000, 600);
        view->show();
    }
};

} // namespace

TEST(ContentView, ArrangesOneOrTwoPanesFromTheLayout) {
    Root root;
    struct Case {
        const char* name;
        BrowserPaneLayout layout;
        bool split;
        bool secondary;
        bool primarySidebar;
    };
    const std::vector<Case> cases{
        {"single", BrowserPaneLayout::single(), false, false, true},
        {"secondary alone shows the primary pane",
         {{BrowserPaneID::secondary()}, BrowserPaneID::secondary()},
         false,
         false,
         true},
        {"three entries show the primary pane",
         {{BrowserPaneID::primary(), BrowserPaneID::secondary(), BrowserPaneID::primary()},
          BrowserPaneID::primary()},
         false,
         false,
         true},
        {"side by side", twoPanes(BrowserSplitAxis::horizontal), true, true, true},
        {"stacked", twoPanes(BrowserSplitAxis::vertical), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.view->setPaneLayout(c.layout);
        ASSERT_NE(root.view->pane(BrowserPaneID::primary()), nullptr);
        EXPECT_EQ(root.view->splitter() != nullptr, c.split);
        EXPECT_EQ(root.view->pane(BrowserPaneID::secondary()) != nullptr, c.secondary);
        EXPECT_EQ(root.view->pane(BrowserPaneID::primary())->showsSidebar(), c.primarySidebar);
        const BrowserPaneView* secondary = root.view->pane(BrowserPaneID::secondary());
        EXPECT_FALSE(secondary && secondary->showsSidebar());
        // Both panes carry the same child names; tests search inside each pane.
        for (BrowserPaneView* pane : root.view->panes())
            EXPECT_NE(pane->findChild<QLineEdit*>(u"pathField"_s), nullptr);
    }
}

TEST(ContentView, KeepsPaneViewsWhileTheShapeStaysAndMarksOnlyTheActiveOfTwo) {
    Root root;
    root.view->setPaneLayout(BrowserPaneLayout::single());
    EXPECT_FALSE(root.view->pane(BrowserPaneID::primary())->showsActiveOutline());

    root.view->setPaneLayout(twoPanes(BrowserSplitAxis::horizontal));
    BrowserPaneView* primary = root.view->pane(BrowserPaneID::primary());
    BrowserPaneView* secondary = root.view->pane(BrowserPaneID::secondary());
    EXPECT_TRUE(primary->showsActiveOutline());
    EXPECT_FALSE(secondary->showsActiveOutline());

    root.view->setPaneLayout(twoPanes(BrowserSplitAxis::horizontal, 0.3, BrowserPaneID::secondary()));
    EXPECT_EQ(root.view->pane(BrowserPaneID::primary()), primary);
    EXPECT_FALSE(primary->showsActiveOutline());
    EXPECT_TRUE(secondary->showsActiveOutline());
    EXPECT_EQ(root.view->splitter()->fraction(), 0.3);
}

TEST(ContentView, APressAnywhereInAPaneActivatesItAndTheControlStillGetsIt) {
    Root root;
    root.view->setPaneLayout(twoPanes(BrowserSplitAxis::horizontal));
    auto* field = root.view->pane(BrowserPaneID::secondary())->findChild<QLineEdit*>(u"pathField"_s);
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(root.activations, QList<QString>{u"secondary"_s});
    EXPECT_TRUE(field->hasFocus() || QApplication::focusWidget() == field || !root.view->isActiveWindow());

    // The left pane's sidebar serves the active pane: a press there activates nothing, and the outline
    // marks the content beside it only.
    BrowserPaneView* primary = root.view->pane(BrowserPaneID::primary());
    auto* sidebar = primary->findChild<QWidget*>(u"sidebar"_s);
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(sidebar->isVisible());
    QTest::mouseClick(sidebar, Qt::LeftButton);
    EXPECT_EQ(root.activations, QList<QString>{u"secondary"_s});
    auto* content = primary->findChild<QWidget*>(u"paneContent"_s);
    QTest::mouseClick(content, Qt::LeftButton, {}, content->rect().center());
    EXPECT_EQ(root.activations, (QList<QString>{u"secondary"_s, u"primary"_s}));
    root.view->setPaneLayout(twoPanes(BrowserSplitAxis::horizontal, 0.5, BrowserPaneID::primary()));
    auto* outline = primary->findChild<QWidget*>(u"activePaneOutline"_s);
    ASSERT_TRUE(outline && outline->isVisible());
    EXPECT_EQ(outline->geometry(), content->geometry());
    EXPECT_GT(content->x(), 0);
    // Two panes never get narrower than their minimums: the left one with its sidebar, the right one.
    EXPECT_EQ(root.view->splitter()->minimumSizeHint(),
              QSize(primary->sidebarWidth() + BrowserPaneView::minimumContentWidth + 6 +
                        BrowserPaneView::minimumContentWidth,
                    300));
}

// The main window's default width holds the sidebar and two panes side by side, each with its preview
// pane: every list keeps a readable width, wherever the divider stands, and the previews give way first.
TEST(ContentView, ListsBesideThePreviewKeepAReadableWidthInTwoPanesAtTheDefaultWidth) {
    Root root(true);
    root.view->resize(1280, 680);
    const auto settle = [] {
        // Each pass lays out one level of nested layouts and posts the next.
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::sendPostedEvents();
    };
    for (const double fraction : {0.5, 0.2, 0.8}) {
        SCOPED_TRACE(fraction);
        root.view->setPaneLayout(twoPanes(BrowserSplitAxis::horizontal, fraction));
        settle();
        ASSERT_EQ(root.view->panes().size(), 2);
        for (BrowserPaneView* pane : root.view->panes()) {
            SCOPED_TRACE(pane->objectName().toStdString());
            auto* items = pane->findChild<QWidget*>(u"itemArea"_s);
            auto* preview = pane->findChild<QWidget*>(u"permanentPreviewPane"_s);
            ASSERT_TRUE(items && preview && preview->isVisible());
            EXPECT_GE(items->width(), BrowserPaneView::minimumItemAreaWidth);
            EXPECT_GE(preview->width(), PermanentPreviewPane::minimumPaneWidth);
            EXPECT_LE(preview->width(), PermanentPreviewPane::paneWidth);
        }
    }
    EXPECT_LE(root.view->splitter()->minimumSizeHint().width(), 1280);

    // With room to spare the preview keeps its ideal width and the rest goes to the list.
    root.view->setPaneLayout(BrowserPaneLayout::single());
    settle();
    BrowserPaneView* single = root.view->pane(BrowserPaneID::primary());
    EXPECT_EQ(single->findChild<QWidget*>(u"permanentPreviewPane"_s)->width(),
              PermanentPreviewPane::paneWidth);
    EXPECT_GT(single->findChild<QWidget*>(u"itemArea"_s)->width(), 400);
}

// Side by side, the split shares out the panes' own area: the sidebar at the left pane's edge is left
// out, so the two contents are equally wide at 0.5, and a drag moves the divider with the pointer.
TEST(ContentView, TheSideBySideSplitLeavesTheSidebarOutOfThePanesShares) {
    Root root;
    root.view->resize(1280, 680);
    root.view->setPaneLayout(twoPanes(BrowserSplitAxis::horizontal, 0.5));
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::sendPostedEvents();
    const auto contentWidth = [&](const BrowserPaneID& pane) {
        return root.view->pane(pane)->findChild<QWidget*>(u"paneContent"_s)->width();
    };
    BrowserPaneView* primary = root.view->pane(BrowserPaneID::primary());
    ASSERT_GT(primary->sidebarWidth(), 0);
    EXPECT_EQ(primary->width(), primary->sidebarWidth() + contentWidth(BrowserPaneID::primary()));
    EXPECT_NEAR(contentWidth(BrowserPaneID::primary()), contentWidth(BrowserPaneID::secondary()), 1);
    EXPECT_EQ(contentWidth(BrowserPaneID::primary()) * 2 + PaneSplitter::dividerThickness +
                  primary->sidebarWidth(),
              1280);

    QWidget* divider = root.view->splitter()->divider();
    const QPoint centre = divider->rect().center();
    QTest::mousePress(divider, Qt::LeftButton, {}, centre);
    QTest::mouseMove(divider, centre + QPoint(110, 0));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, centre + QPoint(110, 0));
    ASSERT_FALSE(root.commits.isEmpty());
    const double shared = 1280 - primary->sidebarWidth();
    EXPECT_DOUBLE_EQ(root.commits.last(), 0.5 + 110 / shared);
}

TEST(ContentView, DividerProposalsAreClampedAndCommittedOnEveryChange) {
    Root root;
    root.view->setPaneLayout(twoPanes(BrowserSplitAxis::horizontal, 0.8));
    PaneSplitter* splitter = root.view->splitter();
    ASSERT_NE(splitter, nullptr);

    // Increment at 0.8 proposes 0.85, which stays at 0.8; a drag far to the left holds at 0.2.
    auto* accessible = QAccessible::queryAccessibleInterface(splitter->divider());
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QWidget* divider = splitter->divider();
    const QPoint centre = divider->rect().center();
    QTest::mousePress(divider, Qt::LeftButton, {}, centre);
    QTest::mouseMove(divider, centre - QPoint(5000, 0));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, centre - QPoint(5000, 0));
    ASSERT_GE(root.commits.size(), 2);
    EXPECT_EQ(root.commits.first(), 0.8);
    EXPECT_EQ(root.commits.last(), 0.2);
    EXPECT_EQ(splitter->fraction(), 0.2);

    // Keyboard steps of 0.05 on the focused divider.
    root.commits.clear();
    divider->setFocus();
    QTest::keyClick(divider, Qt::Key_Right);
    ASSERT_EQ(root.commits.size(), 1);
    EXPECT_DOUBLE_EQ(root.commits.first(), 0.25);
    EXPECT_EQ(accessible->text(QAccessible::Value), u"25パーセント"_s);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"ペイン分割位置"_s);
}

TEST(PaneSplitter, GeometryAndAccessibleValue) {
    EXPECT_EQ(PaneSplitter::accessibleValue(0.5), u"50パーセント"_s);
    EXPECT_EQ(PaneSplitter::accessibleValue(1.0 / 3.0), u"33パーセント"_s);
    EXPECT_EQ(ContentView::clampedFraction(0.2), 0.2);
    EXPECT_EQ(ContentView::clampedFraction(0.81), 0.8);
    EXPECT_EQ(ContentView::clampedFraction(0.5), 0.5);

    auto* primary = new QWidget;
    auto* secondary = new QWidget;
    PaneSplitter splitter(BrowserSplitAxis::vertical, primary, secondary);
    splitter.resize(400, 1000);
    splitter.setFraction(0.25);
    splitter.show();
    EXPECT_EQ(primary->geometry(), QRect(0, 0, 400, 247));
    EXPECT_EQ(splitter.divider()->geometry(), QRect(0, 247, 400, 6));
    EXPECT_EQ(secondary->geometry(), QRect(0, 253, 400, 747));
    // A region only a few points long never leaves the primary pane smaller than 1 point.
    splitter.resize(400, 4);
    EXPECT_EQ(primary->height(), 1);
}

TEST(ContentView, TitleFollowsTheFolder) {
    EXPECT_EQ(ContentView::windowTitle(u"/"_s), u"/"_s);
    EXPECT_EQ(ContentView::windowTitle(u"/home/u/資料"_s), u"資料"_s);
    EXPECT_EQ(ContentView::windowTitle(u"sorvandel-virtual://applications"_s), u"アプリケーション"_s);
}

TEST(BrowserPaneView, BannerAndPlaceholdersShowOnlyWhileAsked) {
    BrowserPaneView pane(BrowserPaneID::secondary(), false);
    pane.resize(600, 400);
    pane.show();
    EXPECT_EQ(pane.objectName(), u"pane-secondary"_s);
    EXPECT_EQ(pane.minimumSizeHint(), QSize(BrowserPaneView::minimumContentWidth, 300));
    auto* banner = pane.findChild<QWidget*>(u"errorBanner"_s);
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    pane.setErrorMessage(u"フォルダを読み込めませんでした"_s);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(banner->findChild<QLabel*>()->pixmap().isNull()); // its warning symbol
    pane.setErrorMessage(std::nullopt);
    EXPECT_FALSE(banner->isVisible());

    // The layers are independent: a disconnected volume with a search shows both placeholders.
    pane.setItemView(new QWidget);
    pane.setPlaceholders({false, true, true});
    EXPECT_FALSE(pane.findChild<QWidget*>(u"loadingIndicator"_s)->isVisible());
    EXPECT_TRUE(pane.findChild<QWidget*>(u"disconnectedVolumePlaceholder"_s)->isVisible());
    EXPECT_TRUE(pane.findChild<QWidget*>(u"noMatchPlaceholder"_s)->isVisible());
    for (const QString& name : {u"disconnectedVolumePlaceholder"_s, u"noMatchPlaceholder"_s})
        EXPECT_FALSE(pane.findChild<QWidget*>(name)->findChild<QLabel*>()->pixmap().isNull())
            << name.toStdString();
    EXPECT_TRUE(pane.itemView()->isVisible());
    QPointer<QWidget> first = pane.itemView();
    pane.setItemView(new QWidget);
    EXPECT_TRUE(first.isNull());
}

// A message the user must read wraps onto as many lines as it takes in a two-pane half, whole, with no
// tooltip; only one longer than the banner's line limit is shortened in the middle with "…", and shown
// whole as the tooltip; a short one stands as it is.
TEST(BrowserPaneView, ALongErrorMessageWrapsWholeAndOnlyAnOverlongOneIsShortened) {
    BrowserPaneView pane(BrowserPaneID::secondary(), false);
    // Half of a 1,128-pixel window beside its sidebar.
    pane.resize(480, 400);
    pane.show();
    auto* text = pane.findChild<QLabel*>(u"errorBannerText"_s);
    ASSERT_NE(text, nullptr);
    const auto settle = [] {
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents();
    };

    const QString refusal =
        u"Docs: 管理者（root）として実行しているため、OneDriveへのサインイン画面を開けません。"
        u"Webページを保護する仕組み（サンドボックス）がrootでは動かないためです。"
        u"通常のユーザーとして起動し直してください。"_s;
    pane.setErrorMessage(refusal);
    settle();
    EXPECT_EQ(QString(text->text()).remove(u'\n'), refusal) << text->text().toStdString();
    EXPECT_GE(text->text().count(u'\n'), 2) << "one line of a half pane holds far less";
    EXPECT_TRUE(text->toolTip().isEmpty());
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line shows";

    QString overlong = u"ゴミ箱への移動に失敗しました: "_s;
    for (int i = 0; i < 40; ++i)
        overlong += u"とても長い名前のファイル%1.txt、"_s.arg(i);
    pane.setErrorMessage(overlong);
    settle();
    EXPECT_TRUE(text->text().contains(u"…"_s)) << text->text().toStdString();
    EXPECT_EQ(text->text().count(u'\n'), BrowserPaneView::bannerLineLimit - 1);
    EXPECT_TRUE(text->text().startsWith(u"ゴミ箱への移動"_s));
    EXPECT_EQ(text->toolTip(), overlong);

    pane.setErrorMessage(u"フォルダを読み込めませんでした"_s);
    EXPECT_EQ(text->text(), u"フォルダを読み込めませんでした"_s);
    EXPECT_TRUE(text->toolTip().isEmpty());
}

TEST(BrowserPaneView, TheFocusInAReplacedItemViewMovesToItsSuccessor) {
    // The address bar comes after the item view in the focus chain, as in the window.
    BrowserPaneView pane(BrowserPaneID::primary(), false);
    auto* first = new QLineEdit;
    first->setObjectName(u"first"_s);
    pane.setItemView(first);
    auto* field = new QLineEdit;
    pane.setAddressBar(field);
    pane.resize(600, 400);
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());

    auto* second = new QLineEdit;
    pane.setItemView(second);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_FALSE(field->hasFocus());

    // A view without the focus hands nothing on.
    field->setFocus();
    auto* third = new QLineEdit;
    pane.setItemView(third);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(third->hasFocus());
}
