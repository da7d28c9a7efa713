/*
 * Tests the functions that turn a path into chips and a scope into a menu label, then a shown bar
 * driven by keys and clicks. For the bar, the fixture plays the owner: each edit the bar emits is
 * written into the fixture's AddressBarState and handed back through setState. Submissions,
 * navigations and recorded searches gather in one list as text, so a single comparison checks
 * their content, number and order. Keys need the focus, so those tests first wait for the window
 * to become active.
 */
#include "window/AddressBar.h"

#include "files/VirtualLocation.h"
#include "window/ContentView.h"

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

// Each chip carries the path up to its own folder. /Users/name/Documents under the root / gives
// Disk, Users, name and Documents, four chips, and only the root has a symbol.
TEST(AddressBarSegments, TheRootThenOneChipPerFolder) {
    const QList<PathSegment> segments =
        AddressBar::pathSegments(u"/Users/name/Documents"_s, u"/"_s, u"Disk"_s);
    ASSERT_EQ(segments.size(), 4);
    EXPECT_EQ(segments[0], (PathSegment{u"Disk"_s, u"/"_s, u"internaldrive"_s}));
    EXPECT_EQ(segments[1], (PathSegment{u"Users"_s, u"/Users"_s, std::nullopt}));
    EXPECT_EQ(segments[3], (PathSegment{u"Documents"_s, u"/Users/name/Documents"_s, std::nullopt}));
    EXPECT_EQ(AddressBar::pathSegments(u"/"_s, u"/"_s, u"Disk"_s).size(), 1);
    // Outside the root: the root alone; the Applications folder: one chip with its symbol.
    EXPECT_EQ(AddressBar::pathSegments(u"/mnt/x"_s, u"/media"_s, u"M"_s).size(), 1);
    // The virtual address is not split at its slashes, and no root chip stands before it.
    EXPECT_EQ(AddressBar::pathSegments(VirtualLocation::applicationsURL(), u"/"_s, u"Disk"_s),
              (QList<PathSegment>{
                  {u"アプリケーション"_s, VirtualLocation::applicationsURL(), u"square.grid.2x2"_s}}));
}

// The trash is one chip named as the sidebar names it, under the home folder, with the folders inside
// it after it; the window and the tab are named after it too.
TEST(AddressBarSegments, TheTrashIsOneChipNamedAsInTheSidebar) {
    // The place of the trash follows from these two variables, so both are saved, changed for the
    // calls and put back. The results are kept and compared only after that, so no check runs in
    // the changed environment.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", "/home/u");
    qunsetenv("XDG_DATA_HOME");
    // With XDG_DATA_HOME unset, the trash lies in .local/share under HOME.
    const QString trash = u"/home/u/.local/share/Trash/files"_s;
    const QList<PathSegment> inside = AddressBar::pathSegments(trash + u"/old/docs"_s, u"/"_s, u"Disk"_s);
    const QList<PathSegment> atTrash = AddressBar::pathSegments(trash, u"/"_s, u"Disk"_s);
    const QString title = ContentView::windowTitle(trash);
    const QString folderTitle = ContentView::windowTitle(trash + u"/old"_s);
    qputenv("XDG_DATA_HOME", "/data");
    const QList<PathSegment> outsideHome =
        AddressBar::pathSegments(u"/data/Trash/files"_s, u"/"_s, u"Disk"_s);
    qputenv("HOME", savedHome);
    // A null array means the variable was not set; putting it back with qputenv would leave it set
    // but empty.
    if (savedData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedData);

    // The folders .local, share and Trash between the home folder and the trash get no chips.
    EXPECT_EQ(inside, (QList<PathSegment>{{u"Disk"_s, u"/"_s, u"internaldrive"_s},
                                          {u"home"_s, u"/home"_s, std::nullopt},
                                          {u"u"_s, u"/home/u"_s, std::nullopt},
                                          {u"ゴミ箱"_s, trash, std::nullopt},
                                          {u"old"_s, trash + u"/old"_s, std::nullopt},
                                          {u"docs"_s, trash + u"/old/docs"_s, std::nullopt}}));
    EXPECT_EQ(atTrash, inside.mid(0, 4));
    // Outside the home folder the trash follows the root directly: /data has no chip either.
    EXPECT_EQ(outsideHome, (QList<PathSegment>{{u"Disk"_s, u"/"_s, u"internaldrive"_s},
                                               {u"ゴミ箱"_s, u"/data/Trash/files"_s, std::nullopt}}));
    EXPECT_EQ(title, u"ゴミ箱"_s);
    EXPECT_EQ(folderTitle, u"old"_s);
}

TEST(AddressBarSegments, TheScopeMenuMarksTheScopeInUse) {
    using S = BrowserSearchScope;
    // The second argument is the item's own scope and the third the one in use; the mark appears
    // where they are equal.
    EXPECT_EQ(AddressBar::searchScopeMenuItem(u"現在のフォルダ"_s, S::currentFolder, S::currentFolder),
              u"✓ 現在のフォルダ"_s);
    EXPECT_EQ(AddressBar::searchScopeMenuItem(u"サブフォルダを含む"_s, S::subfolders, S::currentFolder),
              u"サブフォルダを含む"_s);
}

class AddressBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&bar, &AddressBar::addressTextEdited, [this](const QString& text) {
            state.addressText = text;
            bar.setState(state);
        });
        // The text comes from the state, which the edits above keep level with the field: typing
        // /tmp and then Return is recorded as "submit /tmp".
        QObject::connect(&bar, &AddressBar::addressSubmitted,
                         [this] { calls.append(u"submit "_s + state.addressText); });
        QObject::connect(&bar, &AddressBar::navigationRequested,
                         [this](const QString& url) { calls.append(u"navigate "_s + url); });
        QObject::connect(&bar, &AddressBar::searchTextEdited, [this](const QString& text) {
            state.searchText = text;
            bar.setState(state);
        });
        QObject::connect(&bar, &AddressBar::searchSubmitted,
                         [this](const QString& text) { calls.append(u"record "_s + text); });
        state.currentURL = u"/home/書類"_s;
        state.addressText = u"/home/書類"_s;
        bar.setState(state);
        bar.resize(700, 38);
        bar.show();
        // The window system may activate the window later, which is why tests that type wait for
        // isActiveWindow() first.
        bar.activateWindow();
    }
    AddressBar bar;
    AddressBarState state;
    QStringList calls;
};

TEST_F(AddressBarTest, ReturnSubmitsEscapeRestoresAndAChipNavigates) {
    // The focus moves at once, so that keys queued behind the request land in the field.
    ASSERT_TRUE(waitUntil([&] { return bar.isActiveWindow(); }));
    bar.beginPathEditing();
    EXPECT_TRUE(bar.pathField()->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return bar.pathField()->hasFocus(); }));
    // The whole path is selected, so the keys typed next replace it instead of adding to it.
    EXPECT_EQ(bar.pathField()->selectedText(), u"/home/書類"_s);
    QTest::keyClicks(bar.pathField(), u"/tmp"_s);
    QTest::keyClick(bar.pathField(), Qt::Key_Return);
    EXPECT_FALSE(bar.isEditingPath());

    bar.beginPathEditing();
    ASSERT_TRUE(waitUntil([&] { return bar.pathField()->hasFocus(); }));
    QTest::keyClicks(bar.pathField(), u"elsewhere"_s);
    QTest::keyClick(bar.pathField(), Qt::Key_Escape);
    EXPECT_FALSE(bar.isEditingPath());
    // Typing had put "elsewhere" into the state, and only addressTextEdited writes there: Escape
    // has to send the old path out through that signal, not just change the field.
    EXPECT_EQ(state.addressText, u"/home/書類"_s);

    QList<QToolButton*> chips = bar.breadcrumb()->findChildren<QToolButton*>(u"pathChip"_s);
    // Chips of an earlier folder wait hidden for their deletion.
    chips.removeIf([](QToolButton* chip) { return chip->isHidden(); });
    // The root, home and 書類; the chip clicked next, at index 1, is /home.
    ASSERT_EQ(chips.size(), 3);
    chips[1]->click();
    // The edit given up with Escape leaves no entry between these two.
    EXPECT_EQ(calls, (QStringList{u"submit /tmp"_s, u"navigate /home"_s}));
}

// In the Applications folder, Escape gives back the name a load shows, not its internal address.
TEST_F(AddressBarTest, EscapeInTheApplicationsFolderRestoresItsName) {
    state.currentURL = u"sorvandel-virtual://applications"_s;
    state.addressText = u"アプリケーション"_s;
    bar.setState(state);
    ASSERT_TRUE(waitUntil([&] { return bar.isActiveWindow(); }));
    bar.beginPathEditing();
    ASSERT_TRUE(waitUntil([&] { return bar.pathField()->hasFocus(); }));
    QTest::keyClicks(bar.pathField(), u"/tmp"_s);
    QTest::keyClick(bar.pathField(), Qt::Key_Escape);
    EXPECT_EQ(state.addressText, u"アプリケーション"_s);
}

// A path longer than the bar keeps its last chips whole and readable, with "…" for those left out
// before them, rather than squeezing every chip to a few characters; with room, every chip is back.
TEST_F(AddressBarTest, ALongPathShowsItsLastChipsWholeBehindAnEllipsis) {
    state.currentURL = u"/home/someone/projects/2026/reports/quarterly-summary-final"_s;
    bar.setState(state);
    const auto shownChips = [&] {
        // Handling a posted event may post another, such as a layout after a resize, so several
        // passes run before the chips are looked at.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents();
        QList<QToolButton*> chips = bar.breadcrumb()->findChildren<QToolButton*>(u"pathChip"_s);
        chips.removeIf([](QToolButton* chip) { return !chip->isVisible(); });
        return chips;
    };
    // The newest: those of the earlier folder wait for their deletion.
    const QList<QWidget*> ellipses = bar.breadcrumb()->findChildren<QWidget*>(u"pathEllipsis"_s);
    ASSERT_FALSE(ellipses.isEmpty());
    QWidget* ellipsis = ellipses.last();

    bar.resize(600, 38);
    QList<QToolButton*> chips = shownChips();
    ASSERT_FALSE(chips.isEmpty());
    // Seven is the full count: the root and six folders. Fewer means that some were left out.
    EXPECT_LT(chips.size(), 7);
    EXPECT_TRUE(ellipsis->isVisible());
    EXPECT_EQ(chips.last()->text(), u"quarterly-summary-final"_s);
    for (QToolButton* chip : chips) {
        // A chip narrower than its size hint would have its text cut; one that ends beyond the
        // breadcrumb would be clipped.
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
        EXPECT_LE(chip->geometry().right(), bar.breadcrumb()->width()) << chip->text().toStdString();
    }

    bar.resize(1400, 38);
    chips = shownChips();
    EXPECT_EQ(chips.size(), 7);
    EXPECT_FALSE(ellipsis->isVisible());
}

TEST_F(AddressBarTest, TheSearchFieldRecordsOnReturnAndEmptiesOnEscape) {
    // isVisibleTo asks whether the button itself is hidden within the bar, whatever the state of
    // the window.
    EXPECT_FALSE(bar.findChild<QToolButton*>(u"clearSearchButton"_s)->isVisibleTo(&bar));
    ASSERT_TRUE(waitUntil([&] { return bar.isActiveWindow(); }));
    bar.focusSearchField();
    EXPECT_TRUE(bar.searchField()->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return bar.searchField()->hasFocus(); }));
    QTest::keyClicks(bar.searchField(), u"memo"_s);
    EXPECT_TRUE(bar.findChild<QToolButton*>(u"clearSearchButton"_s)->isVisibleTo(&bar));
    QTest::keyClick(bar.searchField(), Qt::Key_Return);
    QTest::keyClick(bar.searchField(), Qt::Key_Escape);
    // Only searchTextEdited writes this text, so Escape has to report the emptied field through
    // it.
    EXPECT_EQ(state.searchText, QString());
    EXPECT_FALSE(bar.searchField()->hasFocus());
    // Return records the search once; emptying the field with Escape records nothing.
    EXPECT_EQ(calls, QStringList{u"record memo"_s});

    // The placeholder follows the scope; the spinner shows once for loading and searching together.
    state.searchScope = BrowserSearchScope::subfolders;
    // Both flags are set together, and the one spinner stands for them.
    state.isLoading = true;
    state.isSearching = true;
    bar.setState(state);
    EXPECT_EQ(bar.searchField()->placeholderText(), u"サブフォルダを含めて検索"_s);
    EXPECT_TRUE(bar.findChild<QWidget*>(u"addressBarSpinner"_s)->isVisibleTo(&bar));
}
