#include "window/AddressBar.h"

#include "files/VirtualLocation.h"

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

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
    EXPECT_EQ(AddressBar::pathSegments(VirtualLocation::applicationsURL(), u"/"_s, u"Disk"_s),
              (QList<PathSegment>{
                  {u"アプリケーション"_s, VirtualLocation::applicationsURL(), u"square.grid.2x2"_s}}));
}

TEST(AddressBarSegments, TheScopeMenuMarksTheScopeInUse) {
    using S = BrowserSearchScope;
    EXPECT_EQ(AddressBar::searchScopeMenuItem(u"現在のフォルダ"_s, S::currentFolder, S::currentFolder),
              u"✓ 現在のフォルダ"_s);
    EXPECT_EQ(AddressBar::searchScopeMenuItem(u"サブフォルダを含む"_s, S::subfolders, S::currentFolder),
              u"サブフォルダを含む"_s);
}

class AddressBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddressBarCommands commands;
        commands.setAddressText = [this](const QString& text) {
            state.addressText = text;
            bar.setState(state);
        };
        commands.submitAddress = [this] { calls.append(u"submit "_s + state.addressText); };
        commands.navigate = [this](const QString& url) { calls.append(u"navigate "_s + url); };
        commands.setSearchText = [this](const QString& text) {
            state.searchText = text;
            bar.setState(state);
        };
        commands.recordSearch = [this](const QString& text) { calls.append(u"record "_s + text); };
        bar.setCommands(commands);
        state.currentURL = u"/home/書類"_s;
        state.addressText = u"/home/書類"_s;
        bar.setState(state);
        bar.resize(700, 38);
        bar.show();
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
    EXPECT_EQ(bar.pathField()->selectedText(), u"/home/書類"_s);
    QTest::keyClicks(bar.pathField(), u"/tmp"_s);
    QTest::keyClick(bar.pathField(), Qt::Key_Return);
    EXPECT_FALSE(bar.isEditingPath());

    bar.beginPathEditing();
    ASSERT_TRUE(waitUntil([&] { return bar.pathField()->hasFocus(); }));
    QTest::keyClicks(bar.pathField(), u"elsewhere"_s);
    QTest::keyClick(bar.pathField(), Qt::Key_Escape);
    EXPECT_FALSE(bar.isEditingPath());
    EXPECT_EQ(state.addressText, u"/home/書類"_s);

    QList<QToolButton*> chips = bar.breadcrumb()->findChildren<QToolButton*>(u"pathChip"_s);
    // Chips of an earlier folder wait hidden for their deletion.
    chips.removeIf([](QToolButton* chip) { return chip->isHidden(); });
    ASSERT_EQ(chips.size(), 3);
    chips[1]->click();
    EXPECT_EQ(calls, (QStringList{u"submit /tmp"_s, u"navigate /home"_s}));
}

TEST_F(AddressBarTest, TheSearchFieldRecordsOnReturnAndEmptiesOnEscape) {
    EXPECT_FALSE(bar.findChild<QToolButton*>(u"clearSearchButton"_s)->isVisibleTo(&bar));
    ASSERT_TRUE(waitUntil([&] { return bar.isActiveWindow(); }));
    bar.focusSearchField();
    EXPECT_TRUE(bar.searchField()->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return bar.searchField()->hasFocus(); }));
    QTest::keyClicks(bar.searchField(), u"memo"_s);
    EXPECT_TRUE(bar.findChild<QToolButton*>(u"clearSearchButton"_s)->isVisibleTo(&bar));
    QTest::keyClick(bar.searchField(), Qt::Key_Return);
    QTest::keyClick(bar.searchField(), Qt::Key_Escape);
    EXPECT_EQ(state.searchText, QString());
    EXPECT_FALSE(bar.searchField()->hasFocus());
    EXPECT_EQ(calls, QStringList{u"record memo"_s});

    // The placeholder follows the scope; the spinner shows once for loading and searching together.
    state.searchScope = BrowserSearchScope::subfolders;
    state.isLoading = true;
    state.isSearching = true;
    bar.setState(state);
    EXPECT_EQ(bar.searchField()->placeholderText(), u"サブフォルダを含めて検索"_s);
    EXPECT_TRUE(bar.findChild<QWidget*>(u"addressBarSpinner"_s)->isVisibleTo(&bar));
}
