/*
 * Checks the sheet that edits detailed search criteria, together with the two static functions
 * that turn megabyte text into bytes and back. The sheet reads the criteria through a callback and
 * announces each edit; the fixture writes the announced value back, so the next read, or a second
 * sheet, sees it. The clock is replaced by a fixed time, which makes the dates that the toggles
 * fill in predictable. Saved searches go to a store kept in memory.
 */
#include "panels/DetailedSearchView.h"

#include "files/WorkspaceActivityStore.h"
#include "panels/PanelTestSupport.h"
#include "platform/DefaultsStore.h"
#include "support/QtPrinters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

class DetailedSearchViewTest : public ::testing::Test {
protected:
    // The query "report" and the subfolder scope given here are what a saved search is later
    // expected to contain.
    std::unique_ptr<DetailedSearchView> open() {
        auto sheet = std::make_unique<DetailedSearchView>([this] { return criteria; }, u"report"_s,
                                                          BrowserSearchScope::subfolders, store);
        QObject::connect(sheet.get(), &DetailedSearchView::criteriaEdited,
                         [this](const DetailedSearchCriteria& written) {
                             // Closes the circle: the sheet's callback returns this same member,
                             // so an edit is in force as soon as it is announced.
                             criteria = written;
                             ++writes;
                         });
        QObject::connect(sheet.get(), &DetailedSearchView::closed, [this] { ++closes; });
        // Set before the sheet is shown, so that a date toggle clicked later gets the fixture's
        // time.
        sheet->now = [this] { return now; };
        sheet->show();
        return sheet;
    }

    // Names the child that is absent in the failure message. The check is not fatal, because the
    // function has to return a value.
    template <class T>
    T* child(DetailedSearchView& sheet, const QString& name) {
        T* found = sheet.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    InMemoryDefaultsStore defaults;
    WorkspaceActivityStore store{defaults, u"BrowserSession.v1.activity"_s};
    DetailedSearchCriteria criteria;
    QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(14, 30), QTimeZone::utc());
    int writes = 0;
    int closes = 0;
};

} // namespace

// One megabyte is 1,000,000 bytes, and fractions of a byte are cut off, not rounded: 4.1 times a
// million falls just under 4,100,000 in a double and gives 4,099,999, and 0.0000015 gives 1.
TEST(DetailedSearchSizeTest, ParsesWholeCLocaleNumbersWithinTheByteRange) {
    struct Case {
        QString text;
        std::optional<qint64> bytes;
    };
    // The largest qint64 is about 9.22e18 bytes, so 9.2e12 megabytes fit and 9.3e12 do not; 1e400
    // is beyond a double already. The text with the embedded null is written as two literals, so
    // that the 2 does not become part of the escape, and has its length given.
    const QList<Case> cases = {
        {u"1.5"_s, 1'500'000},
        {u"2e3"_s, 2'000'000'000},
        {u"-1"_s, -1'000'000},
        {u"4.1"_s, 4'099'999},
        {u"0.0000015"_s, 1},
        {u"+3"_s, 3'000'000},
        {u"0x10"_s, 16'000'000},
        {u"9.2e12"_s, 9'200'000'000'000'000'000},
        {u""_s, std::nullopt},
        {u" 1"_s, std::nullopt},
        {u"\n1"_s, std::nullopt},
        {u"1 "_s, std::nullopt},
        {u"1,5"_s, std::nullopt},
        {u"1.5MB"_s, std::nullopt},
        {u"１"_s, std::nullopt},
        {QString::fromUtf16(u"1\0"
                            "2",
                            3),
         std::nullopt},
        {u"inf"_s, std::nullopt},
        {u"-infinity"_s, std::nullopt},
        {u"nan"_s, std::nullopt},
        {u"9.3e12"_s, std::nullopt},
        {u"-9.3e12"_s, std::nullopt},
        {u"1e400"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetailedSearchView::parseMegabytes(c.text), c.bytes) << c.text.toStdString();
}

// The text is coarser than the bound: 1,234,567 bytes show as 1.2, and reading that back gives
// 1,200,000. No bound shows as empty text.
TEST(DetailedSearchSizeTest, ShowsBoundsInMegabytesWithOneDecimal) {
    EXPECT_EQ(DetailedSearchView::megabytesText(1'500'000), u"1.5"_s);
    EXPECT_EQ(DetailedSearchView::megabytesText(1'234'567), u"1.2"_s);
    EXPECT_EQ(DetailedSearchView::megabytesText(-2'000'000), u"-2.0"_s);
    EXPECT_EQ(DetailedSearchView::megabytesText(std::nullopt), u""_s);
}

TEST_F(DetailedSearchViewTest, EveryCriterionGoesToTheTabAsItIsEdited) {
    criteria.minimumSize = 1'234'567;
    criteria.maximumSize = 9'000'000;
    auto sheet = open();
    auto* minimum = child<QLineEdit>(*sheet, u"minimumSizeField"_s);
    auto* maximum = child<QLineEdit>(*sheet, u"maximumSizeField"_s);
    EXPECT_EQ(minimum->text(), u"1.2"_s);
    EXPECT_EQ(maximum->text(), u"9.0"_s);

    child<QComboBox>(*sheet, u"detailedSearchKindPicker"_s)->setCurrentIndex(2);
    EXPECT_EQ(criteria.kind, DetailedSearchKind::document);
    QTest::keyClicks(child<QLineEdit>(*sheet, u"requiredTagField"_s), u"wk"_s);
    EXPECT_EQ(criteria.requiredTag, u"wk"_s);
    const int afterTyping = writes;
    // One write for the kind and one for each of the two letters; opening the sheet wrote nothing.
    EXPECT_EQ(afterTyping, 3);

    auto* afterToggle = child<QCheckBox>(*sheet, u"modifiedAfterToggle"_s);
    auto* afterPicker = child<QDateEdit>(*sheet, u"modifiedAfterPicker"_s);
    EXPECT_FALSE(afterPicker->isVisible());
    afterToggle->click();
    EXPECT_EQ(criteria.modifiedAfter, now);
    EXPECT_TRUE(afterPicker->isVisible());
    afterPicker->setDate(QDate(2026, 1, 2));
    // Picking a day changes the date alone; the time 14:30 and the time zone come from the value
    // set by the toggle.
    EXPECT_EQ(criteria.modifiedAfter, QDateTime(QDate(2026, 1, 2), QTime(14, 30), QTimeZone::utc()));
    child<QCheckBox>(*sheet, u"modifiedBeforeToggle"_s)->click();
    EXPECT_EQ(criteria.modifiedBefore, now);
    saveScreenshot(sheet.get(), u"detailed-search"_s);
    // Switching the toggle off removes the bound itself, not just its picker.
    afterToggle->click();
    EXPECT_FALSE(criteria.modifiedAfter.has_value());
    EXPECT_FALSE(afterPicker->isVisible());

    // The sizes are in force as they are typed: an emptied maximum removes the bound at once, a number
    // typed sets it; "閉じる" stores the untouched minimum as shown.
    maximum->selectAll();
    QTest::keyClick(maximum, Qt::Key_Backspace);
    EXPECT_FALSE(criteria.maximumSize.has_value());
    QTest::keyClicks(maximum, u"2.5"_s);
    EXPECT_EQ(criteria.maximumSize, 2'500'000);
    // Typing in one size field leaves the other bound exact, although its field shows the rounded
    // 1.2.
    EXPECT_EQ(criteria.minimumSize, 1'234'567);
    // Return closes the sheet and takes both sizes from their texts, so the untouched minimum
    // drops from 1,234,567 to 1,200,000.
    QTest::keyClick(maximum, Qt::Key_Return);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(criteria.minimumSize, 1'200'000);
    EXPECT_EQ(criteria.maximumSize, 2'500'000);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(DetailedSearchViewTest, ClearingResetsTheFiltersAndKeepsTheNameForSaving) {
    criteria.kind = DetailedSearchKind::image;
    criteria.minimumSize = 5;
    criteria.modifiedBefore = now;
    criteria.requiredTag = u"x"_s;
    auto sheet = open();
    // The name is not part of the criteria, so clearing them leaves it alone.
    child<QLineEdit>(*sheet, u"savedSearchNameField"_s)->setText(u"名前"_s);
    child<QPushButton>(*sheet, u"clearCriteriaButton"_s)->click();
    EXPECT_EQ(criteria, DetailedSearchCriteria{});
    EXPECT_TRUE(child<QLineEdit>(*sheet, u"minimumSizeField"_s)->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(*sheet, u"requiredTagField"_s)->text().isEmpty());
    EXPECT_EQ(child<QComboBox>(*sheet, u"detailedSearchKindPicker"_s)->currentText(), u"すべて"_s);
    EXPECT_FALSE(child<QCheckBox>(*sheet, u"modifiedBeforeToggle"_s)->isChecked());
    EXPECT_EQ(child<QLineEdit>(*sheet, u"savedSearchNameField"_s)->text(), u"名前"_s);
    EXPECT_TRUE(sheet->isVisible());

    // What was typed is in force already when Escape closes the sheet, and the sheet opened again
    // shows it.
    QTest::keyClicks(child<QLineEdit>(*sheet, u"minimumSizeField"_s), u"3"_s);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(criteria.minimumSize, 3'000'000);
    // The new sheet reads the criteria that the first one left in the fixture, and shows the typed
    // 3 with one decimal.
    const auto again = open();
    EXPECT_EQ(child<QLineEdit>(*again, u"minimumSizeField"_s)->text(), u"3.0"_s);
}

TEST_F(DetailedSearchViewTest, SavesTheSearchWithTheTypedSizesUnderATrimmedName) {
    auto sheet = open();
    auto* name = child<QLineEdit>(*sheet, u"savedSearchNameField"_s);
    auto* save = child<QPushButton>(*sheet, u"saveSearchButton"_s);
    EXPECT_FALSE(save->isEnabled());
    // Spaces and tabs alone do not count as a name, so saving stays off.
    QTest::keyClicks(name, u"  \t"_s);
    EXPECT_FALSE(save->isEnabled());
    name->clear();
    QTest::keyClicks(child<QLineEdit>(*sheet, u"minimumSizeField"_s), u"2"_s);
    name->setText(u"  大きい書類 "_s);
    save->click();
    ASSERT_EQ(store.savedSearches().size(), 1);
    const SavedSearch saved = store.savedSearches().first();
    EXPECT_EQ(saved.name, u"大きい書類"_s);
    EXPECT_EQ(saved.query, u"report"_s);
    EXPECT_EQ(saved.scope, BrowserSearchScope::subfolders);
    EXPECT_EQ(saved.criteria.minimumSize, 2'000'000);
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_TRUE(sheet->isVisible());
    // The search has also reached the defaults under the store's key, not just the list in the
    // store.
    EXPECT_TRUE(defaults.object(store.savedSearchesKey()).has_value());

    // Saving under a name already in use adds a second search with its own id and replaces
    // nothing.
    name->setText(u"大きい書類"_s);
    save->click();
    ASSERT_EQ(store.savedSearches().size(), 2);
    EXPECT_NE(store.savedSearches().at(0).id, store.savedSearches().at(1).id);
}
