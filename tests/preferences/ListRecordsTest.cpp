/*
 * Checks the two records that describe a file list: its columns with their widths, and the
 * arrangement of panes. Both are decoded from JSON, and the tests separate what is repaired from
 * what is refused. For columns, missing keys, repeats and unusable widths are repaired, while
 * unknown column names and wrong types fail the record. A pane layout needs all its keys with the
 * right types, but its values are taken as they are.
 */
#include "preferences/BrowserPaneLayout.h"
#include "preferences/ListViewColumnConfiguration.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

using Columns = QList<FileListColumn>;
constexpr auto name = FileListColumn::name;
constexpr auto kind = FileListColumn::kind;
constexpr auto tags = FileListColumn::tags;
constexpr auto fileSize = FileListColumn::fileSize;

// Wraps an object or an array as a value for fromJson(). Malformed text also ends up as an empty
// array, so a literal must be valid JSON for a refusal to prove what the test intends.
QJsonValue parse(const char* json) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

} // namespace

TEST(ListViewColumnConfiguration, NormalizesColumns) {
    struct Case {
        Columns in;
        Columns out;
    };
    // An empty list becomes the default one. Otherwise repeats are dropped and name stands first,
    // added if absent: kind, kind, fileSize gives name, kind, fileSize.
    const Case cases[] = {
        {{}, defaultFileListColumns()},
        {{kind, kind, fileSize}, {name, kind, fileSize}},
        {{tags, name, tags}, {name, tags}},
        {{name}, {name}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListViewColumnConfiguration::normalizedColumns(c.in), c.out);
}

TEST(ListViewColumnConfiguration, KeepsOnlyPositiveFiniteWidthsOfKnownColumns) {
    // Just the 240 for "name" survives: the others are zero, negative, infinite or not a number,
    // and "size" is no column's raw string.
    const QMap<QString, double> widths{{u"name"_s, 240},
                                       {u"kind"_s, 0},
                                       {u"tags"_s, -3},
                                       {u"size"_s, 100},
                                       {u"cloud"_s, std::numeric_limits<double>::infinity()},
                                       {u"fileSize"_s, std::nan("")}};
    EXPECT_EQ(ListViewColumnConfiguration::normalizedWidths(widths),
              (QMap<QString, double>{{u"name"_s, 240}}));
}

TEST(ListViewColumnConfiguration, DecodesAndRepairs) {
    // Both keys are optional: an empty object gives the default columns and no widths.
    const auto missing = ListViewColumnConfiguration::fromJson(parse("{}"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->visibleColumns, defaultFileListColumns());
    EXPECT_TRUE(missing->widthsAtEighteenPoints.isEmpty());

    const auto empty = ListViewColumnConfiguration::fromJson(parse(R"({"visibleColumns": []})"));
    EXPECT_EQ(empty.value().visibleColumns, defaultFileListColumns());

    // Decoding applies the same normalization to both parts: name is put in front, the second kind
    // goes, and the zero width for tags is dropped while 80 for kind stays.
    const auto repeated = ListViewColumnConfiguration::fromJson(
        parse(R"({"visibleColumns": ["kind", "kind", "fileSize"], "widthsAtEighteenPoints": {"kind": 80,
                  "tags": 0}})"));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->visibleColumns, (Columns{name, kind, fileSize}));
    EXPECT_EQ(repeated->widthsAtEighteenPoints, (QMap<QString, double>{{u"kind"_s, 80}}));

    // An unknown column or a value of the wrong type is not repaired but fails the whole record,
    // unlike a number that is merely out of range.
    EXPECT_FALSE(ListViewColumnConfiguration::fromJson(parse(R"({"visibleColumns": ["kind", "colour"]})")));
    EXPECT_FALSE(
        ListViewColumnConfiguration::fromJson(parse(R"({"widthsAtEighteenPoints": {"kind": "80"}})")));
    EXPECT_FALSE(ListViewColumnConfiguration::fromJson(parse(R"({"visibleColumns": "kind"})")));
}

TEST(ListViewColumnConfiguration, RoundTripsThroughJsonWithBothKeys) {
    // The record must already be normalized to come back equal: with tags alone, decoding would
    // add name and the comparison would fail.
    const ListViewColumnConfiguration config{{name, tags}, {{u"tags"_s, 120.5}}};
    const QJsonObject json = config.toJson();
    EXPECT_TRUE(json.contains(u"visibleColumns"_s));
    EXPECT_TRUE(json.contains(u"widthsAtEighteenPoints"_s));
    EXPECT_EQ(ListViewColumnConfiguration::fromJson(json).value(), config);
    EXPECT_TRUE(ListViewColumnConfiguration{}.toJson().contains(u"widthsAtEighteenPoints"_s));
}

TEST(BrowserPaneLayout, RoundTripsAndKeepsTheFractionUnchecked) {
    // A fraction of 1.7 is more than the whole, yet it is neither clamped nor refused. Code that
    // uses a decoded layout cannot rely on a value between 0 and 1.
    BrowserPaneLayout layout{{BrowserPaneID::secondary(), BrowserPaneID::primary()},
                             BrowserPaneID::secondary(),
                             BrowserSplitAxis::vertical,
                             1.7};
    const auto decoded = BrowserPaneLayout::fromJson(layout.toJson());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, layout);
    EXPECT_EQ(decoded->splitFraction, 1.7);
    EXPECT_EQ(BrowserPaneLayout::fromJson(BrowserPaneLayout::single().toJson()).value(),
              BrowserPaneLayout::single());
}

TEST(BrowserPaneLayout, RejectsMissingKeysAndWrongTypes) {
    // Apart from the last entry, which is an array instead of an object, each line breaks one
    // thing: a missing fraction, an unknown or capitalized axis, or a pane ID or fraction of the
    // wrong type.
    const char* bad[] = {
        R"({"visiblePanes": ["primary"], "activePaneID": "primary", "splitAxis": "horizontal"})",
        R"({"visiblePanes": ["primary"], "activePaneID": "primary", "splitAxis": "diagonal", "splitFraction": 0.5})",
        R"({"visiblePanes": ["primary"], "activePaneID": "primary", "splitAxis": "Vertical", "splitFraction": 0.5})",
        R"({"visiblePanes": [1], "activePaneID": "primary", "splitAxis": "vertical", "splitFraction": 0.5})",
        R"({"visiblePanes": ["primary"], "activePaneID": 2, "splitAxis": "vertical", "splitFraction": 0.5})",
        R"({"visiblePanes": ["primary"], "activePaneID": "primary", "splitAxis": "vertical", "splitFraction": "0.5"})",
        R"(["primary"])",
    };
    for (const char* json : bad)
        EXPECT_FALSE(BrowserPaneLayout::fromJson(parse(json))) << json;
    // Pane IDs can be any strings, even empty, and the active pane need not be among the visible
    // ones.
    const auto anyPane = BrowserPaneLayout::fromJson(
        parse(R"({"visiblePanes": ["x"], "activePaneID": "", "splitAxis": "vertical", "splitFraction": 0})"));
    EXPECT_TRUE(anyPane);
}

TEST(BrowserPaneLayout, EqualityIsExact) {
    BrowserPaneLayout a{{BrowserPaneID::primary(), BrowserPaneID::secondary()},
                        BrowserPaneID::primary(),
                        BrowserSplitAxis::horizontal,
                        0.5};
    BrowserPaneLayout b = a;
    // The order of the panes is part of the value, so the same two panes swapped make a different
    // layout.
    std::swap(b.visiblePanes[0], b.visiblePanes[1]);
    EXPECT_NE(a, b);
    // NaN differs from itself, so such a layout is unequal even to itself; a shortcut that
    // compares addresses first would break this.
    a.splitFraction = std::nan("");
    EXPECT_NE(a, a);
}
