/*
 * Drives the activity sheet through its three pages of searches, locations and saved searches over
 * a store kept in memory. A test fills the store before it opens the sheet, because the rows come
 * from there, then finds rows and labels by object name and clicks them. The fixture turns the
 * sheet's signals into strings in one shared list, so a single comparison checks which signals
 * came, with what values and in what order. The text made from a location's URL is checked on its
 * own, without a sheet.
 */
#include "panels/ActivityHistoryView.h"

#include "files/WorkspaceActivityStore.h"
#include "panels/PanelTestSupport.h"
#include "platform/DefaultsStore.h"
#include "platform/PathCodec.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The signal handlers write into this fixture. Sheets are locals of the test body and go before
// the fixture does, so the captured pointer stays valid.
class ActivityHistoryViewTest : public ::testing::Test {
protected:
    // Connects before showing, so that no signal is missed. The caller owns the sheet; sheets
    // opened one after another add to the same list, so clear it between them.
    std::unique_ptr<ActivityHistoryView> open() {
        auto sheet = std::make_unique<ActivityHistoryView>(store);
        QObject::connect(sheet.get(), &ActivityHistoryView::searchChosen,
                         [this](const QString& query) { calls.append(u"search "_s + query); });
        QObject::connect(sheet.get(), &ActivityHistoryView::locationChosen,
                         [this](const QString& folder) { calls.append(u"location "_s + folder); });
        // Written by id and not by name, since two saved searches may share a name.
        QObject::connect(sheet.get(), &ActivityHistoryView::savedSearchChosen,
                         [this](const SavedSearch& search) {
                             calls.append(u"saved "_s + search.id.toString(QUuid::WithoutBraces));
                         });
        QObject::connect(sheet.get(), &ActivityHistoryView::closed, [this] { calls.append(u"close"_s); });
        sheet->show();
        return sheet;
    }

    // Each call makes a new id, so two results with the same name stay distinct.
    SavedSearch saved(const QString& name) {
        SavedSearch search;
        search.id = QUuid::createUuid();
        search.name = name;
        return search;
    }

    // The rows' titles as they read (the accessible name: the title without its shortcut marks).
    static QStringList texts(QWidget* page, const QString& rowName) {
        // The order is that in which findChildren walks the page, and the expected lists below
        // depend on it.
        QStringList result;
        for (QPushButton* button : page->findChildren<QPushButton*>(rowName))
            result.append(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name));
        return result;
    }

    // Declared before the store, which is constructed from it; members are built in this order and
    // destroyed in reverse.
    InMemoryDefaultsStore defaults;
    WorkspaceActivityStore store{defaults, u"BrowserSession.v1.activity"_s};
    QStringList calls;
};

} // namespace

TEST_F(ActivityHistoryViewTest, AnEmptyStoreShowsTheEmptyTextOfEachPageFromTheFirstPage) {
    auto sheet = open();
    EXPECT_EQ(sheet->pages()->currentIndex(), 0);
    QStringList tabs;
    QStringList empty;
    // The label has the same object name on each page, so it is looked up within one page at a
    // time.
    for (int i = 0; i < sheet->pages()->count(); ++i) {
        tabs.append(sheet->pages()->tabText(i));
        empty.append(sheet->pages()->widget(i)->findChild<QLabel*>(u"activityEmptyText"_s)->text());
    }
    EXPECT_EQ(tabs, (QStringList{u"検索履歴"_s, u"移動履歴"_s, u"保存済み検索"_s}));
    EXPECT_EQ(empty, (QStringList{u"検索履歴はありません"_s, u"移動履歴はありません"_s,
                                  u"保存済み検索はありません"_s}));
}

TEST_F(ActivityHistoryViewTest, ChoosingAnEntryReportsItThenCloses) {
    store.recordSearch(u"report"_s);
    store.recordSearch(u"請求書"_s);
    // The space and the non-ASCII letters must survive the way into a URL and back: both the row's
    // text and the announced folder have to equal this string.
    const QString folder = u"/tmp/a b/資料"_s;
    store.recordLocation(QUrl(PathCodec::fileUrlString(folder)));
    auto sheet = open();
    QWidget* searches = sheet->pages()->widget(0);
    // The newest entry comes first, so "report", recorded before the other, is the last row.
    EXPECT_EQ(texts(searches, u"searchHistoryRow"_s), (QStringList{u"請求書"_s, u"report"_s}));
    QWidget* locations = sheet->pages()->widget(1);
    EXPECT_EQ(texts(locations, u"locationHistoryRow"_s), QStringList{folder});
    saveScreenshot(sheet.get(), u"activity-history"_s);

    // One click gives two announcements, the choice and then the closing; the list comparison
    // fixes that order.
    searches->findChildren<QPushButton*>(u"searchHistoryRow"_s).last()->click();
    EXPECT_EQ(calls, (QStringList{u"search report"_s, u"close"_s}));
    EXPECT_FALSE(sheet->isVisible());

    // The first sheet still exists and writes to the same list, so its entries are cleared before
    // the second one is used.
    calls.clear();
    auto again = open();
    again->pages()->setCurrentIndex(1);
    again->pages()->widget(1)->findChild<QPushButton*>(u"locationHistoryRow"_s)->click();
    EXPECT_EQ(calls, (QStringList{u"location "_s + folder, u"close"_s}));
}

// A receiver may end the sheet from the announcement itself, row and all: the sheet does nothing more
// (the sanitizer build reports any use of it afterwards), and so announces no closing either.
TEST_F(ActivityHistoryViewTest, AReceiverMayDeleteTheSheetFromTheChoice) {
    store.recordSearch(u"report"_s);
    // A plain pointer, because the handler below deletes the sheet; a unique_ptr would delete it a
    // second time.
    auto* sheet = new ActivityHistoryView(store);
    QObject::connect(sheet, &ActivityHistoryView::closed, [this] { calls.append(u"close"_s); });
    QObject::connect(sheet, &ActivityHistoryView::searchChosen, [this, sheet](const QString& query) {
        calls.append(u"search "_s + query);
        // Runs while the row's click is still being delivered, so the button that was clicked is
        // destroyed inside its own signal.
        delete sheet;
    });
    sheet->show();
    sheet->pages()->widget(0)->findChild<QPushButton*>(u"searchHistoryRow"_s)->click();
    EXPECT_EQ(calls, QStringList{u"search report"_s});
}

// The two searches differ in their id alone, so a deletion that went by name would remove both or
// could not tell which one was meant.
TEST_F(ActivityHistoryViewTest, DeletingASavedSearchKeepsTheSheetOpenAndTheOtherNamesake) {
    const SavedSearch first = saved(u"同じ"_s);
    const SavedSearch second = saved(u"同じ"_s);
    store.setSavedSearches({first, second});
    auto sheet = open();
    sheet->pages()->setCurrentIndex(2);
    QWidget* page = sheet->pages()->widget(2);
    EXPECT_EQ(texts(page, u"applySavedSearchButton"_s), (QStringList{u"同じ"_s, u"同じ"_s}));

    page->findChildren<QToolButton*>(u"deleteSavedSearchButton"_s).first()->click();
    // The row may outlast the click that deletes it, so the test waits for the count to drop to
    // one instead of reading it at once.
    ASSERT_TRUE(
        waitUntil([&] { return page->findChildren<QPushButton*>(u"applySavedSearchButton"_s).size() == 1; }));
    EXPECT_EQ(store.savedSearches(), QList<SavedSearch>{second});
    EXPECT_TRUE(sheet->isVisible());
    // Deleting is not a choice: it announces neither a saved search nor a closing.
    EXPECT_TRUE(calls.isEmpty());

    page->findChild<QPushButton*>(u"applySavedSearchButton"_s)->click();
    EXPECT_EQ(calls, (QStringList{u"saved "_s + second.id.toString(QUuid::WithoutBraces), u"close"_s}));

    // The store is changed directly here, and rebuild() makes the sheet read it again. The page
    // found earlier stays the same widget; its contents are what change.
    store.removeSavedSearch(second.id);
    sheet->rebuild();
    EXPECT_EQ(page->findChild<QLabel*>(u"activityEmptyText"_s)->text(), u"保存済み検索はありません"_s);
}

TEST_F(ActivityHistoryViewTest, AnAmpersandInAnEntryIsShownAndMakesNoShortcut) {
    // Button text takes a single ampersand as a shortcut mark: unescaped, this entry would read
    // "RD会議" and answer to Alt+D.
    store.recordSearch(u"R&D会議"_s);
    store.recordLocation(QUrl(PathCodec::fileUrlString(u"/tmp/Tom & Jerry"_s)));
    SavedSearch search = saved(u"&Work"_s);
    store.setSavedSearches({search});
    auto sheet = open();
    EXPECT_EQ(texts(sheet->pages()->widget(0), u"searchHistoryRow"_s), QStringList{u"R&D会議"_s});
    EXPECT_EQ(texts(sheet->pages()->widget(1), u"locationHistoryRow"_s), QStringList{u"/tmp/Tom & Jerry"_s});
    EXPECT_EQ(texts(sheet->pages()->widget(2), u"applySavedSearchButton"_s), QStringList{u"&Work"_s});
    // Alt with the letter after an ampersand chooses nothing.
    QTest::keyClick(sheet.get(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(sheet->isVisible());
}

// For a file URL the percent escapes are decoded, %20 to a space and %E8%B3%87 to "資". A URL of
// another scheme is shown whole.
TEST(ActivityHistoryLocationTest, ShowsThePlainPathOfAFileURL) {
    EXPECT_EQ(ActivityHistoryView::locationText(QUrl(u"file:///tmp/a%20b/%E8%B3%87"_s)), u"/tmp/a b/資"_s);
    EXPECT_EQ(ActivityHistoryView::locationText(QUrl(u"sorvandel-virtual://applications"_s)),
              u"sorvandel-virtual://applications"_s);
}
