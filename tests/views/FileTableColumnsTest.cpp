/*
 * Checks how the file table lays out its columns, publishes the user's changes to them and
 * describes each column. The fixture's tests hand inputs to a table, then read its header back.
 * Widths are stored for an 18-point font without zoom and scaled for display, so what the view
 * publishes has to be scaled back. The view keeps no configuration of its own for the test to rely
 * on: a test copies the published one into the inputs and applies it again, as a window would. Two
 * plain tests at the end cover the fill arithmetic and the column catalogue without a view.
 */
#include "views/FileTableView.h"

#include "InstantLazyServices.h"
#include "support/QtPrinters.h"
#include "support/RecordingViewRequests.h"
#include "views/FileListColumns.h"
#include "views/FileListModel.h"

#include "preferences/AppPreferences.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;
using sorvandel::testing::instantLazyServices;

namespace {

// Gives each test a new view wired to a recorder, with inputs that take effect only once the test
// passes them to setInputs.
class FileTableColumnsTest : public ::testing::Test {
protected:
    sorvandel::testing::RecordingViewRequests requests;
    // Declared after the recorder, so it is destroyed first: the controller is given the
    // recorder's address in SetUp and must not outlive it.
    FileTableView view{Scheduler::mainThread(), nullptr, instantLazyServices()};
    // A reference, not a copy, so its size grows as the view publishes. An empty list means that
    // no layout so far was taken for the user's doing.
    const QList<ListViewColumnConfiguration>& published = requests.configurations;
    FileItemViewInputs in;

    void SetUp() override {
        view.controller().setRequests(&requests);
        view.resize(1400, 300);
        in.currentDirectory = u"/d"_s;
    }
    // A column's width: its section less the spacing between cells.
    int width(int section) const {
        // With a spacing of 12, a section of 252 is a column of 240. Tests that resize a section
        // have to add the same spacing back.
        return view.horizontalHeader()->sectionSize(section) - ListColumns::intercellWidth;
    }
    int width(FileListColumn column) const { return width(ListColumns::section(column)); }
    // The shown sections from left to right.
    QList<int> shownOrder() const {
        // Walks visual positions and maps each to its logical section, because moving a column
        // changes only the visual order while the section number stays. Hidden sections keep a
        // visual position too, so they have to be skipped.
        QList<int> order;
        QHeaderView* header = view.horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int section = header->logicalIndex(visual);
            if (!header->isSectionHidden(section))
                order.append(section);
        }
        return order;
    }
};

} // namespace

// The scale is the font size over 18, times the zoom. At 24 points the default of 190 becomes 190
// x 24 / 18 = 253.33, which is why the comparison has a tolerance. A stored width is scaled in the
// same way: 320 at zoom 1.5 gives 480.
TEST_F(FileTableColumnsTest, TheNameWidthScalesAsTheOtherColumns) {
    struct Case {
        double fontSize;
        double zoom;
        std::optional<double> storedName;
        double nameWidth;
    };
    const Case cases[] = {
        {18, 1, std::nullopt, 190},
        {18, 1, 320.0, 320},
        {24, 1, std::nullopt, 190 * 24.0 / 18},
        {18, 1.5, std::nullopt, 285},
        {18, 1.5, 320.0, 480},
        {12, 1, std::nullopt, 150}, // 190 x 2/3, raised to the minimum, which is not scaled
    };
    for (const Case& c : cases) {
        // A new table for each case, so that no width or scale is carried over from the case
        // before.
        FileTableView table(Scheduler::mainThread(), nullptr, instantLazyServices());
        FileItemViewInputs inputs;
        inputs.fileFontSize = c.fontSize;
        inputs.uiZoomScale = c.zoom;
        if (c.storedName)
            inputs.list.columnConfiguration.widthsAtEighteenPoints.insert(u"name"_s, *c.storedName);
        table.setInputs(inputs);
        EXPECT_NEAR(table.configuredNameColumnWidth(), c.nameWidth, 0.01) << c.fontSize << " " << c.zoom;
    }
}

// Zoomed in, the default columns no longer fit a list of 1,000 points: the names keep their scaled width
// and the rows scroll sideways, where before the name column took only what the others left.
TEST_F(FileTableColumnsTest, ZoomedInTheNamesKeepTheirRoomAndTheRowsScrollSideways) {
    view.resize(1000, 300);
    view.setInputs(in);
    view.show();
    // A child widget counts as visible only once its window is shown, so the scroll bar checks
    // need the window up first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());

    // Only the zoom changes. The names go from 190 to 285 and the dates from 170 to 255, while the
    // list stays 1,000 wide.
    in.uiZoomScale = 1.5;
    view.setInputs(in);
    QCoreApplication::processEvents();
    EXPECT_EQ(width(FileListColumn::name), 285);
    EXPECT_EQ(width(FileListColumn::modificationDate), 255);
    EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
    // The header's length is the sum of its shown sections, spacing included, so this compares the
    // whole row with the room there is for it.
    EXPECT_GT(view.horizontalHeader()->length(), view.viewport()->width());
    EXPECT_TRUE(published.isEmpty()) << "a zoom is not the user's resize";
}

TEST_F(FileTableColumnsTest, BuildsTheVisibleColumnsInOrderWithScaledWidths) {
    in.fileFontSize = 36; // scale 2
    in.list.columnConfiguration.visibleColumns = {FileListColumn::name, FileListColumn::kind,
                                                  FileListColumn::fileSize};
    in.list.columnConfiguration.widthsAtEighteenPoints = {{u"kind"_s, 100}};
    // The window is not shown in this test: order, widths and row height have to follow from the
    // inputs alone.
    view.setInputs(in);
    EXPECT_EQ(shownOrder(), (QList<int>{ListColumns::section(FileListColumn::name),
                                        ListColumns::section(FileListColumn::kind),
                                        ListColumns::section(FileListColumn::fileSize)}));
    EXPECT_EQ(width(FileListColumn::kind), 240); // stored 100 x 2, raised to the minimum 120 x 2
    EXPECT_EQ(width(FileListColumn::fileSize), 190);
    EXPECT_EQ(view.verticalHeader()->defaultSectionSize(), 51); // 25 x 2 and the spacing between rows

    // Search results show the location column right after the name.
    in.showsRelativePath = true;
    // The configuration is unchanged and does not name the location column. The flag alone brings
    // it in, 200 x 2 wide, and that is not published as a change of the user's.
    view.setInputs(in);
    EXPECT_EQ(shownOrder(), (QList<int>{ListColumns::section(FileListColumn::name), ListColumns::location,
                                        ListColumns::section(FileListColumn::kind),
                                        ListColumns::section(FileListColumn::fileSize)}));
    EXPECT_EQ(width(ListColumns::location), 400);
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(FileTableColumnsTest, PublishesTheUsersResizesAndMovesAtEighteenPoints) {
    in.fileFontSize = 36;
    view.setInputs(in);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(published.isEmpty()); // the name column's fill layout is not the user's
    // Stands in for the user's drag of a divider. At scale 2 the 240 shown has to be published as
    // 240 / 2 = 120; publishing the shown width would double the column when it is applied again.
    view.horizontalHeader()->resizeSection(ListColumns::section(FileListColumn::fileSize),
                                           240 + ListColumns::intercellWidth);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0].widthsAtEighteenPoints.value(u"fileSize"_s), 120);
    // The location column is not a stored column, so its width has no place in the configuration.
    EXPECT_FALSE(published[0].widthsAtEighteenPoints.contains(u"location"_s));

    // Moving the kind column before the size column publishes the new order.
    in.list.columnConfiguration = published.last();
    view.setInputs(in);
    QHeaderView* header = view.horizontalHeader();
    // moveSection takes visual positions, not section numbers, hence the two lookups.
    header->moveSection(header->visualIndex(ListColumns::section(FileListColumn::kind)),
                        header->visualIndex(ListColumns::section(FileListColumn::fileSize)));
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[1].visibleColumns,
              (QList<FileListColumn>{FileListColumn::name, FileListColumn::modificationDate,
                                     FileListColumn::kind, FileListColumn::fileSize, FileListColumn::tags}));

    // Moving the name column away from the front publishes nothing and puts it back.
    in.list.columnConfiguration = published.last();
    view.setInputs(in);
    // Visual position 0 is the name column, which has to stay first.
    header->moveSection(0, 3);
    EXPECT_EQ(published.size(), 2);
    // The column may be put back after the move has returned, so pending events run before the
    // order is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownOrder().first(), ListColumns::section(FileListColumn::name));
}

// The menu is addressed by position: 0 is the name, 2 the creation date and 6 the kind. The
// creation date starts hidden with a stored width of 200, which has to survive both showing it and
// hiding another column.
TEST_F(FileTableColumnsTest, HeaderMenuShowsAndHidesColumnsKeepingWidths) {
    in.list.columnConfiguration.widthsAtEighteenPoints = {{u"creationDate"_s, 200}};
    view.setInputs(in);
    const std::unique_ptr<QMenu> menu = view.makeHeaderColumnMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 9);
    QStringList titles;
    for (QAction* action : actions)
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{u"名前"_s, u"変更日"_s, u"作成日"_s, u"最後に開いた日"_s,
                                   u"追加日（Linuxでは常に空）"_s, u"サイズ"_s, u"種類"_s, u"タグ"_s,
                                   u"iCloud（Linuxでは常に空）"_s}));
    // The name is checked but disabled, so the menu offers no way to hide it.
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[2]->isChecked());
    actions[2]->trigger();
    ASSERT_EQ(published.size(), 1);
    // A column that is switched on goes to the end of the order, not to its place in the menu.
    EXPECT_EQ(published[0].visibleColumns.last(), FileListColumn::creationDate);
    in.list.columnConfiguration = published[0];
    view.setInputs(in);
    EXPECT_EQ(shownOrder().last(), ListColumns::section(FileListColumn::creationDate));
    EXPECT_EQ(width(FileListColumn::creationDate), 200);

    // The temporary menu lives until the end of this statement, long enough for its action to run.
    view.makeHeaderColumnMenu()->actions()[6]->trigger(); // hide the kind column
    ASSERT_EQ(published.size(), 2);
    EXPECT_FALSE(published[1].visibleColumns.contains(FileListColumn::kind));
    EXPECT_EQ(published[1].widthsAtEighteenPoints.value(u"creationDate"_s), 200);
}

// The default columns are those Linux fills, and they fit the list of the first window, 790 points
// beside the preview pane, with a vertical scroll bar and without a sideways one; the kind column shows the
// short common kinds whole (a longer one ends in "…"). A stored list that names an always empty column
// still shows it, and a width the user set stays as set.
TEST_F(FileTableColumnsTest, TheDefaultColumnsAreFilledOnLinuxAndFitTheFirstWindow) {
    EXPECT_EQ(in.list.columnConfiguration.visibleColumns, AppPreferences::defaultColumns());
    // Forty rows of 25 and their spacing are far taller than the 300 given below, so the vertical
    // scroll bar has to appear.
    for (int i = 0; i < 40; ++i) {
        FileItem item;
        item.name = u"f%1.txt"_s.arg(i);
        item.url = u"/d/"_s + item.name;
        in.items.append(item);
    }
    view.setInputs(in);
    EXPECT_EQ(shownOrder(), (QList<int>{ListColumns::section(FileListColumn::name),
                                        ListColumns::section(FileListColumn::modificationDate),
                                        ListColumns::section(FileListColumn::fileSize),
                                        ListColumns::section(FileListColumn::kind),
                                        ListColumns::section(FileListColumn::tags)}));
    view.resize(790, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Asserted first because the bar takes its width from the viewport; without it the checks that
    // follow would pass too easily.
    ASSERT_TRUE(view.verticalScrollBar()->isVisible());
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_LE(view.horizontalHeader()->length(), view.viewport()->width());
    EXPECT_GE(width(FileListColumn::name), ListColumns::nameDefaultWidth);

    // The list's text: the main font at 18 pixels, 6 pixels of the cell's spacing beside it.
    QFont text = QApplication::font();
    text.setPixelSize(18);
    text.setWeight(QFont::Medium);
    const QFontMetrics metrics(text);
    // Measured with the font of the machine that runs the test, so the result depends on the fonts
    // installed there.
    for (const QString& kind : {u"フォルダ"_s, u"PNG 画像"_s, u"C++ ソースコード"_s, u"テキスト"_s})
        EXPECT_LE(metrics.horizontalAdvance(kind) + 6, width(FileListColumn::kind)) << kind.toStdString();
    const QString date = u"2026/12/17 12:30"_s;
    EXPECT_LE(metrics.horizontalAdvance(date) + 6, width(FileListColumn::modificationDate));

    // A width the user set, wider than the list, stays.
    in.list.columnConfiguration.widthsAtEighteenPoints = {{u"kind"_s, 400}};
    view.setInputs(in);
    QCoreApplication::processEvents();
    EXPECT_EQ(width(FileListColumn::kind), 400);
    EXPECT_TRUE(view.horizontalScrollBar()->isVisible());

    // The stored form names columns by their raw values and may leave out the widths. The shown
    // order is that of the array, so the cloud column comes before the added date here.
    const Result<ListViewColumnConfiguration> stored = ListViewColumnConfiguration::fromJson(
        QJsonDocument::fromJson(R"({"visibleColumns": ["name", "cloud", "addedDate"]})").object());
    ASSERT_TRUE(stored.has_value());
    in.list.columnConfiguration = *stored;
    view.setInputs(in);
    EXPECT_EQ(shownOrder(), (QList<int>{ListColumns::section(FileListColumn::name),
                                        ListColumns::section(FileListColumn::cloud),
                                        ListColumns::section(FileListColumn::addedDate)}));
}

TEST_F(FileTableColumnsTest, TheNameColumnFillsTheWidth) {
    in.list.columnConfiguration.visibleColumns = {FileListColumn::name, FileListColumn::kind};
    view.setInputs(in);
    view.resize(1000, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Read from the viewport, not taken as 1,000, because a frame around it can use part of the
    // view's width.
    const int available = view.viewport()->width();
    // Each of the two columns carries one spacing, so 24 points go to spacing and the name takes
    // the rest.
    EXPECT_EQ(width(FileListColumn::name),
              available - width(FileListColumn::kind) - 2 * ListColumns::intercellWidth);
    EXPECT_EQ(view.horizontalHeader()->length(), available);
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    // The kind column is at least 120 wide, which leaves the name at most 300 - 120 - 24 = 156.
    // That is below its preferred 190, so it keeps 190 and the rows scroll.
    view.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(width(FileListColumn::name), 190);
    EXPECT_EQ(view.horizontalHeader()->length(),
              190 + width(FileListColumn::kind) + 2 * ListColumns::intercellWidth);
    EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(published.isEmpty());
}

// The name gets the available width less the other columns and one spacing for each visible
// column, but no less than its preferred width. In the first case that is 1000 - 400 - 4 x 12 =
// 552. In the second only 52 would be left, so the name keeps 300 and the table grows to 300 + 400
// + 48 = 748, wider than the 500 available. The last case prefers 0 and is raised to the minimum,
// 150 + 12 = 162.
TEST(NameColumnFill, TakesWhatTheOtherColumnsAndTheSpacingLeave) {
    struct Case {
        double available;
        double others;
        int visible;
        double preferred;
        ListColumns::NameColumnFill fill;
    };
    const Case cases[] = {
        // Four columns, 400 points for the three others, 12 points between cells.
        {1000, 400, 4, 300, {552, 1000, false}},
        {500, 400, 4, 300, {300, 748, true}},
        {748, 400, 4, 300, {300, 748, false}},
        {748, 400, 4, 300.4, {300.4, 748, false}}, // short by less than half a point: no scrolling
        {100, 0, 1, 0, {ListColumns::nameMinimumWidth, 162, true}},
    };
    for (const Case& c : cases) {
        const ListColumns::NameColumnFill fill =
            ListColumns::fillNameColumn(c.available, c.others, c.visible, c.preferred);
        EXPECT_DOUBLE_EQ(fill.nameWidth, c.fill.nameWidth) << c.available;
        EXPECT_DOUBLE_EQ(fill.tableWidth, c.fill.tableWidth) << c.available;
        EXPECT_EQ(fill.scrollsHorizontally, c.fill.scrollsHorizontally) << c.available;
    }
}

// The catalogue: each stored column at its own section under its raw value and title, the sorting ones
// (and only those) with their sort option, which leads back to the column.
TEST(ListColumnCatalogue, EveryColumnHasItsEntryAndEverySortOptionItsColumn) {
    struct Case {
        FileListColumn column;
        QString title;
        std::optional<FileSortOption> sort;
    };
    const Case cases[] = {
        {FileListColumn::name, u"名前"_s, FileSortOption::name},
        {FileListColumn::modificationDate, u"変更日"_s, FileSortOption::modificationDate},
        {FileListColumn::creationDate, u"作成日"_s, std::nullopt},
        {FileListColumn::lastOpenedDate, u"最後に開いた日"_s, std::nullopt},
        {FileListColumn::addedDate, u"追加日"_s, std::nullopt},
        {FileListColumn::fileSize, u"サイズ"_s, FileSortOption::fileSize},
        {FileListColumn::kind, u"種類"_s, FileSortOption::kind},
        {FileListColumn::tags, u"タグ"_s, std::nullopt},
        {FileListColumn::cloud, u"iCloud"_s, std::nullopt},
    };
    // A column added to the catalogue without a row in this table fails here instead of going
    // untested.
    ASSERT_EQ(std::size(cases), std::size_t(ListColumns::storedColumnCount));
    for (const Case& c : cases) {
        const int section = ListColumns::section(c.column);
        SCOPED_TRACE(toRawValue(c.column).toStdString());
        EXPECT_EQ(ListColumns::spec(section).rawValue, toRawValue(c.column));
        EXPECT_EQ(ListColumns::spec(section).title, c.title);
        EXPECT_EQ(ListColumns::spec(section).sortable, c.sort.has_value());
        EXPECT_EQ(ListColumns::column(section), c.column);
        EXPECT_EQ(ListColumns::sortOption(section), c.sort);
    }
    // The way back, from option to section to option, over all options: one that has no column of
    // its own would fail.
    for (FileSortOption option : allCases<FileSortOption>())
        EXPECT_EQ(ListColumns::sortOption(ListColumns::section(option)), option)
            << toRawValue(option).toStdString();
    // The location column has a section and a raw value, but it maps to no stored column and no
    // sort option. Callers have to expect an empty result for it.
    EXPECT_EQ(ListColumns::spec(ListColumns::location).rawValue, u"location"_s);
    EXPECT_FALSE(ListColumns::column(ListColumns::location));
    EXPECT_FALSE(ListColumns::sortOption(ListColumns::location));
}
