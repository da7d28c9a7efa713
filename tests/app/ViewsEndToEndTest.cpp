#include "platform/SqliteDefaultsStore.h"
#include "preferences/FileColumnWidthPreferencesStore.h"

#include "EndToEndFixture.h"

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// The roads of the item views on a laptop's 1,128 × 752 screen, where two panes leave each about 520
// points.
class NarrowScreenViewsEndToEnd : public EndToEnd {
protected:
    NarrowScreenViewsEndToEnd() { m_screen = u"1128x752x24"_s; }

    // The index of the primary pane's column that lists `name`, once one does; -1 when none does. Both
    // panes show columns of the same folder.
    int primaryColumnListing(const QString& name) const {
        int found = -1;
        waitUntil(
            [&] {
                const int count = widget(u"fileColumnList"_s, 0, u"pane-primary"_s).value(u"count"_s).toInt();
                for (int i = 0; i < count; ++i) {
                    const QJsonObject list = widget(u"fileColumnList"_s, i, u"pane-primary"_s);
                    if (probeTexts(list.value(u"items"_s)).contains(name)) {
                        found = i;
                        return true;
                    }
                }
                return false;
            },
            20000);
        return found;
    }

    // Stores the column widths `widths` (by folder of the home), starts the program, opens `folder` in
    // columns and splits the window into two panes, each narrower than the widest of those columns.
    void openInColumnsOfTwoPanes(const QString& folder, const QList<std::pair<QString, double>>& widths) {
        {
            Result<std::unique_ptr<SqliteDefaultsStore>> defaults = SqliteDefaultsStore::open(
                home.root() + u"/.config/sorvandel/defaults.sqlite3"_s, u"EndToEnd"_s);
            ASSERT_TRUE(defaults);
            FileColumnWidthPreferencesStore store(**defaults);
            for (const auto& [path, width] : widths)
                store.setWidth(width, home.path(path));
        }
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(openByKeys(folder)) << title().toStdString();
        ASSERT_NO_FATAL_FAILURE(chooseViewMode(u"viewModeColumns"_s, "\"columns\""));
        ASSERT_NO_FATAL_FAILURE(splitSideBySide());
        double widest = 0;
        for (const auto& entry : widths)
            widest = std::max(widest, entry.second);
        const auto viewportWidth = [&] {
            return probeRectOf(widget(u"fileColumnView"_s, 0, u"pane-primary"_s).value(u"viewport"_s))
                .width();
        };
        ASSERT_TRUE(waitUntil([&] { return viewportWidth() > 0 && viewportWidth() < widest; }, 20000))
            << "the pane is " << viewportWidth() << " wide, not narrower than the column";
    }

    // Whether the column listing `name` in the primary pane's column view shows its leading edge and its
    // short name `shortName` while the view stands still (the offset unchanged for a moment: the view
    // scrolls to a column it added in an animation, once the column is listed). `report` says what was
    // seen last.
    bool showsColumnFromItsStart(const QString& name, const QString& shortName, std::string& report) const {
        const int index = primaryColumnListing(name);
        if (index < 0) {
            report = "no column lists " + name.toStdString();
            return false;
        }
        int offset = -1;
        QDeadlineTimer held;
        const auto shows = [&] {
            const QJsonObject view = widget(u"fileColumnView"_s, 0, u"pane-primary"_s);
            const int now = view.value(u"horizontalOffset"_s).toInt(-1);
            if (now != offset) {
                offset = now;
                held.setRemainingTime(600);
            }
            const QRect viewport = probeRectOf(view.value(u"viewport"_s));
            const QRect column =
                probeRectOf(widget(u"fileColumn"_s, index, u"pane-primary"_s).value(u"geometry"_s));
            const std::optional<QJsonValue> row =
                probeItemRect(widget(u"fileColumnList"_s, index, u"pane-primary"_s), shortName);
            report = "viewport " + std::to_string(viewport.left()) + ".." + std::to_string(viewport.right()) +
                     " at offset " + std::to_string(offset) + ", column " + std::to_string(column.left()) +
                     ".." + std::to_string(column.right()) + ", " + shortName.toStdString() + " at " +
                     (row ? std::to_string(probeRectOf(*row).left()) : std::string("nowhere"));
            return offset >= 0 && held.hasExpired() && !viewport.isEmpty() &&
                   column.left() >= viewport.left() && column.left() < viewport.right() && row &&
                   viewport.contains(probeRectOf(*row).topLeft() + QPoint(24, 2));
        };
        return waitUntil(shows, 20000);
    }
};

// Columns fitted to long names, 859 points wide, open in a pane half as wide with their leading edge in
// view, where their folder's short names are, rather than scrolled to the tails of the two longest names:
// a folder's column opened beside its parent's, and the columns of a restarted session.
TEST_F(NarrowScreenViewsEndToEnd, AColumnWiderThanItsPaneOpensFromItsLeadingEdgeAlsoAfterARestart) {
    const QString folder = u"ドキュメント"_s;
    const QString inner = u"資料"_s;
    const QString longName = u"これはとても長いファイル名の例で一覧表示で名前の幅を確かめるための文書.txt"_s;
    const QString otherLongName = u"これも長い名前で列の幅を広げるためのもう一つのファイルの名前.txt"_s;
    home.create({folder + u"/"_s + longName, folder + u"/"_s + otherLongName, folder + u"/a.txt"_s,
                 folder + u"/b.txt"_s, folder + u"/"_s + inner + u"/"_s + longName,
                 folder + u"/"_s + inner + u"/c.txt"_s, folder + u"/"_s + inner + u"/d.txt"_s});
    ASSERT_NO_FATAL_FAILURE(openInColumnsOfTwoPanes(folder, {{folder, 859}, {folder + u"/"_s + inner, 859}}));

    // The inner folder's row in the left pane's column: a click opens its column beside it.
    const int first = primaryColumnListing(inner);
    ASSERT_GE(first, 0);
    const QJsonObject list = widget(u"fileColumnList"_s, first, u"pane-primary"_s);
    const std::optional<QJsonValue> row = probeItemRect(list, inner);
    ASSERT_TRUE(row) << probeReport(list);
    focusMainWindow();
    clickAt(probeItemPoint(list, *row));
    std::string report;
    EXPECT_TRUE(showsColumnFromItsStart(u"d.txt"_s, u"c.txt"_s, report)) << report;
    screenshot(u"wide-column-in-a-narrow-pane"_s);

    press(u"ctrl+q"_s);
    ASSERT_TRUE(m_program.waitForFinished(30000));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(reaches(folder)) << title().toStdString();
    EXPECT_TRUE(showsColumnFromItsStart(u"b.txt"_s, u"a.txt"_s, report)) << report;
    screenshot(u"wide-column-in-a-narrow-pane-restarted"_s);
}

// A short-named file clicked in a column fitted to long names, in a pane half as wide, keeps its column in
// view from its leading edge, where its name is, rather than scrolling to the preview column beside it; and
// Return opens the name field there, in view.
TEST_F(NarrowScreenViewsEndToEnd, AFileSelectedInAWideColumnKeepsItsColumnInViewFromItsLeadingEdge) {
    const QString folder = u"ドキュメント"_s;
    const QString longName = u"これはとても長いファイル名の例で一覧表示で名前の幅を確かめるための文書.txt"_s;
    home.create({folder + u"/"_s + longName, folder + u"/a.txt"_s, folder + u"/b.txt"_s});
    ASSERT_NO_FATAL_FAILURE(openInColumnsOfTwoPanes(folder, {{folder, 640}}));
    ASSERT_TRUE(waitUntil(
        [&] { return widget(u"fileColumnPreview"_s, 0, u"pane-primary"_s).value(u"found"_s).toBool(); },
        20000))
        << "no preview column";

    const int column = primaryColumnListing(u"b.txt"_s);
    ASSERT_GE(column, 0);
    const QJsonObject list = widget(u"fileColumnList"_s, column, u"pane-primary"_s);
    const std::optional<QJsonValue> row = probeItemRect(list, u"a.txt"_s);
    ASSERT_TRUE(row) << probeReport(list);
    focusMainWindow();
    clickAt(probeItemPoint(list, *row));
    QJsonObject selected;
    ASSERT_TRUE(waitForWidget(
        [&] { return widget(u"fileColumnList"_s, column, u"pane-primary"_s); },
        [](const QJsonObject& a) { return probeTexts(a.value(u"selected"_s)) == QStringList{u"a.txt"_s}; },
        selected))
        << probeReport(selected);
    std::string report;
    EXPECT_TRUE(showsColumnFromItsStart(u"b.txt"_s, u"a.txt"_s, report)) << report;
    screenshot(u"short-name-selected-in-a-wide-column"_s);

    press(u"Return"_s);
    QJsonObject field;
    ASSERT_TRUE(waitForWidget(
        [&] { return focused(); },
        [](const QJsonObject& a) { return a.value(u"name"_s).toString() == u"inlineRenameField"_s; }, field))
        << "no name field: " << probeReport(field);
    const QRect viewport =
        probeRectOf(widget(u"fileColumnView"_s, 0, u"pane-primary"_s).value(u"viewport"_s));
    const QRect shown = probeRectOf(field.value(u"geometry"_s));
    EXPECT_GE(shown.left(), viewport.left())
        << "the name field starts left of the pane: " << probeReport(field);
    EXPECT_LT(shown.left(), viewport.right()) << probeReport(field);
    screenshot(u"short-name-renamed-in-a-wide-column"_s);
    ASSERT_NO_FATAL_FAILURE(pressInto(u"inlineRenameField"_s, {u"Escape"_s}));
}

} // namespace
