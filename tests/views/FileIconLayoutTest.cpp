/*
 * Checks the arithmetic and text behind the icon view through plain function calls, with no view
 * or window. The layout tests cover item sizes, turning wheel movement into a scale, and where the
 * left and right keys go at the ends of a row. A wheel event passes through zoomDelta, zoomFactor
 * and zoomedScale in that order, and an empty result from the last means that the scale stays as
 * it is. The final test covers the detail line and the accessible label, which are built from the
 * same location, tags and cloud state.
 */
#include "views/FileIconLayout.h"
#include "views/FileIconItemText.h"
#include "views/FileItemStyling.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// At font size 18 and standard density the expected width is 80 times the zoom plus 20, and the
// height is the width plus 32, with 22 more for a location line. Zoom 0.4 with a location thus
// gives 32 + 20 = 52 wide and 52 + 32 + 22 = 106 high. A larger font changes the height only: size
// 27 keeps the width of 100 but needs 158.
TEST(FileIconLayoutTest, ItemSizesFollowDensityZoomFontAndLocationLine) {
    struct Case {
        DisplayDensity density;
        double zoom;
        double fontSize;
        bool location;
        QSizeF size;
    };
    const Case cases[] = {
        {DisplayDensity::standard, 1, 18, false, {100, 132}},
        {DisplayDensity::standard, 1, 18, true, {100, 154}},
        {DisplayDensity::standard, 2, 18, false, {180, 212}},
        {DisplayDensity::standard, 2, 18, true, {180, 234}},
        {DisplayDensity::compact, 1, 18, false, {85.6, 117.6}},
        {DisplayDensity::spacious, 1, 18, false, {114.4, 146.4}},
        {DisplayDensity::standard, 1, 27, false, {100, 158}},
        {DisplayDensity::standard, 0.4, 18, true, {52, 106}},
    };
    for (const Case& c : cases) {
        // Results are compared with a tolerance because sizes such as 85.6 have no exact binary
        // form.
        const QSizeF size = FileIconLayout::itemSize(c.density, c.zoom, c.fontSize, c.location);
        EXPECT_NEAR(size.width(), c.size.width(), 1e-9) << c.zoom << " " << c.fontSize;
        EXPECT_NEAR(size.height(), c.size.height(), 1e-9) << c.zoom << " " << c.fontSize;
    }
    EXPECT_DOUBLE_EQ(FileIconLayout::nameFontSize(18), 13);
    EXPECT_DOUBLE_EQ(FileIconLayout::detailFontSize(18), 11);
    EXPECT_DOUBLE_EQ(FileIconLayout::detailFontSize(36), 22);
}

TEST(FileIconLayoutTest, WheelNotchesZoomByTenPercentAndPreciseDeltasCountAsPoints) {
    struct Case {
        QPoint angle;
        QPoint pixel;
        double factor;
    };
    // An angle of 120 is worth 10 percent and a pixel 1 percent. Notches add up rather than
    // compound, so 240 gives 1.2 and not 1.21. In the case with a pixel delta of -3 the angle
    // alone would give 1.1, so the expected 0.97 shows that the pixel delta is the one used.
    const Case cases[] = {
        {{0, 120}, {}, 1.1},                            // one notch up
        {{0, -120}, {}, 0.9},                           // one notch down
        {{0, 240}, {}, 1.2},                            // two notches at once
        {{0, 60}, {}, 1.05},                            // a half notch of a fine wheel
        {{0, 120}, {0, 10}, 1.1},                       // a touchpad: the pixel delta wins
        {{0, 120}, {0, -3}, 0.97}, {{120, 0}, {}, 1.0}, // sideways only: no zoom
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FileIconLayout::zoomFactor(FileIconLayout::zoomDelta(c.angle, c.pixel)), c.factor, 1e-12)
            << c.angle.y() << " " << c.pixel.y();
}

TEST(FileIconLayoutTest, ZoomStaysWithinBoundsAndAStepAtABoundChangesNothing) {
    struct Case {
        double current;
        double factor;
        std::optional<double> result;
    };
    // The product is clamped to 0.4 through 4.0: 3.9 x 1.1 = 4.29 becomes 4.0, and 0.42 x 0.9 =
    // 0.378 becomes 0.4. If the clamped value equals the current one, or the factor is 1, the
    // result is empty.
    const Case cases[] = {
        {1.0, 1.1, 1.1},
        {3.9, 1.1, 4.0},
        {4.0, 1.1, std::nullopt},
        {0.42, 0.9, 0.4},
        {0.4, 0.9, std::nullopt},
        {0.4, 1.1, 0.44},
        {5.0, 0.9, 4.0}, // a larger scale from elsewhere is
                         // brought down on the next step
        {1.0, 1.0, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> scale = FileIconLayout::zoomedScale(c.current, c.factor);
        // Agreement on whether there is a result comes first; otherwise the fallback of 0 on the
        // next line could hide an empty result behind a number.
        ASSERT_EQ(scale.has_value(), c.result.has_value()) << c.current << " x " << c.factor;
        EXPECT_NEAR(scale.value_or(0), c.result.value_or(0), 1e-12) << c.current << " x " << c.factor;
    }
    // Many notches in either direction never leave the bounds.
    double scale = 1;
    // An empty result keeps the scale through value_or. Starting from 1, the upper bound is
    // reached at the 15th step, so the remaining steps test standing still there.
    for (int i = 0; i < 40; ++i)
        scale = FileIconLayout::zoomedScale(scale, 1.1).value_or(scale);
    EXPECT_DOUBLE_EQ(scale, 4.0);
    // Going down from 4.0, the lower bound is reached at the 22nd of the 40 steps.
    for (int i = 0; i < 40; ++i)
        scale = FileIconLayout::zoomedScale(scale, 0.9).value_or(scale);
    EXPECT_DOUBLE_EQ(scale, 0.4);
}

TEST(FileIconLayoutTest, LeftAndRightLeaveARowOnlyAtItsEnds) {
    // Seven items, three to a row: 0 1 2 / 3 4 5 / 6.
    const auto grid = [](int item) -> std::optional<QRectF> {
        // Integer division gives the row and the remainder the column: item 4 lies in column 1 of
        // row 1, at x 104 and y 136. The frames leave a gap of 4 in both directions.
        return QRectF((item % 3) * 104.0, (item / 3) * 136.0, 100, 132);
    };
    struct Case {
        QList<int> selected;
        bool forward;
        std::optional<int> target;
    };
    const Case cases[] = {
        {{2}, true, 3},            // last of a row: first of the next
        {{3}, false, 2},           // first of a row: last of the one above
        {{1}, true, std::nullopt}, // within a row: the grid's own move
        {{4}, false, std::nullopt},
        {{6}, true, std::nullopt},  // the very last item
        {{0}, false, std::nullopt}, // the very first
        {{0, 2}, true, 3},          // forward from the highest selected
        {{3, 5}, false, 2},         // backward from the lowest
        {{}, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileIconLayout::rowEdgeTarget(c.selected, c.forward, 7, grid), c.target)
            << c.selected.value(0) << (c.forward ? " right" : " left");
    // Rows a hair apart count as one row; an unknown frame leaves the key to the grid.
    const auto hair = [](int item) -> std::optional<QRectF> {
        // Item 1 lies only 0.4 lower than item 0, so item 0 is not the end of its row and no
        // target is given. Comparing tops exactly would wrongly see two rows.
        return QRectF(item * 104.0, item * 0.4, 100, 132);
    };
    EXPECT_EQ(FileIconLayout::rowEdgeTarget({0}, true, 2, hair), std::nullopt);
    const auto unknown = [](int) -> std::optional<QRectF> { return std::nullopt; };
    EXPECT_EQ(FileIconLayout::rowEdgeTarget({0}, true, 2, unknown), std::nullopt);
}

TEST(FileIconItemTextTest, DetailLineAndAccessibleLabel) {
    // Two tags are the smallest set that shows the separator between tags as well as the dot in
    // front of each.
    const QList<FinderTag> twoTags{{u"仕事"_s, FinderTagColor::red}, {u"個人"_s, FinderTagColor::blue}};
    struct Case {
        std::optional<QString> location;
        QList<FinderTag> tags;
        CloudItemState cloud;
        QString detail;
        QString label;
    };
    // The detail line joins location, tags and cloud state in that order with " · ", and a local
    // state adds nothing. The label joins the same parts with commas and puts a word before each
    // kind, since dots and colours mean nothing when read aloud. For an error both show only エラー;
    // the message itself appears in neither.
    const Case cases[] = {
        {std::nullopt, {}, CloudItemState::local(), u""_s, u"report.txt"_s},
        {std::nullopt, twoTags, CloudItemState::local(), u"● 仕事 · ● 個人"_s,
         u"report.txt, タグ: 仕事, 個人"_s},
        {u"a/b"_s, {}, CloudItemState::local(), u"a/b"_s, u"report.txt, 場所: a/b"_s},
        {u"a"_s,
         {twoTags.first()},
         CloudItemState::of(CloudItemState::Kind::downloaded),
         u"a · ● 仕事 · ダウンロード済み"_s,
         u"report.txt, 場所: a, タグ: 仕事, iCloud: ダウンロード済み"_s},
        {std::nullopt,
         {},
         CloudItemState::error(u"disk on fire"_s),
         u"エラー"_s,
         u"report.txt, iCloud: エラー"_s},
        {std::nullopt,
         {},
         CloudItemState::of(CloudItemState::Kind::notDownloaded),
         u"クラウド上"_s,
         u"report.txt, iCloud: クラウド上"_s},
    };
    for (const Case& c : cases) {
        const QList<FileIconItemText::Run> runs = FileIconItemText::detailRuns(c.location, c.tags, c.cloud);
        EXPECT_EQ(FileIconItemText::plainText(runs), c.detail);
        EXPECT_EQ(FileIconItemText::accessibleLabel(u"report.txt"_s, c.location, c.tags, c.cloud), c.label);
    }
    // The dots carry their tags' colours; everything else is plain.
    const QList<FileIconItemText::Run> runs =
        FileIconItemText::detailRuns(std::nullopt, twoTags, CloudItemState::local());
    // Two tags make five runs: dot, name, separator, dot, name. The dots are therefore at 0 and 3,
    // and the size is asserted first because the checks below index into the list.
    ASSERT_EQ(runs.size(), 5);
    EXPECT_EQ(runs[0].color, FileItemStyling::tagColor(FinderTagColor::red));
    EXPECT_FALSE(runs[1].color.has_value());
    EXPECT_FALSE(runs[2].color.has_value());
    EXPECT_EQ(runs[3].color, FileItemStyling::tagColor(FinderTagColor::blue));
}

} // namespace
