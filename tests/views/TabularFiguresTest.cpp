#include "views/TabularFigures.h"

#include "views/FileListDelegate.h"

#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

QFont latinFont() {
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(18);
    return font;
}

// The glyphs of a line from left to right: x and whether the glyph is the given character of its font.
struct PlacedGlyph {
    qreal x = 0;
    quint32 glyph = 0;
    QRawFont font;
    bool is(QChar character) const {
        return font.glyphIndexesForString(QString(character)).value(0) == glyph;
    }
};

QList<PlacedGlyph> glyphs(const TabularFigures::Line& line) {
    QList<PlacedGlyph> placed;
    for (const QGlyphRun& run : line.runs) {
        for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i)
            placed.append({run.positions()[i].x(), run.glyphIndexes()[i], run.rawFont()});
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    return placed;
}

} // namespace

TEST(TabularFigures, EveryDigitTakesASlotOfOneWidthAndTheRestKeepsItsSpacing) {
    const QString text = u"今日 12:05"_s; // the first two characters come from a fallback font
    const TabularFigures natural(latinFont());
    const TabularFigures slotted(latinFont(), 20.0);
    ASSERT_TRUE(slotted.isNeeded());
    const TabularFigures::Line before = natural.layOut(text, 1000);
    const TabularFigures::Line after = slotted.layOut(text, 1000);
    const QList<PlacedGlyph> a = glyphs(before);
    const QList<PlacedGlyph> b = glyphs(after);
    ASSERT_EQ(a.size(), 8);
    ASSERT_EQ(b.size(), 8);
    const qreal digit =
        QRawFont::fromFont(latinFont())
            .advancesForGlyphIndexes(QRawFont::fromFont(latinFont()).glyphIndexesForString(u"0"_s))
            .value(0)
            .x();
    const qreal excess = 20 - digit;
    // 今, 日 and the space stay where they were; each digit sits in the middle of its slot.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(b[i].x, a[i].x) << i;
    EXPECT_TRUE(b[3].is(u'1'));
    EXPECT_NEAR(b[3].x, a[3].x + excess / 2, 0.01);
    EXPECT_NEAR(b[4].x - b[3].x, 20, 0.01);         // 1 then 2: one slot apart
    EXPECT_NEAR(b[5].x, a[5].x + 2 * excess, 0.01); // the colon follows two slots
    EXPECT_NEAR(b[6].x - b[5].x, a[6].x - a[5].x + excess / 2, 0.01);
    EXPECT_NEAR(after.width, before.width + 4 * excess, 0.01);
    EXPECT_DOUBLE_EQ(after.height, before.height);
}

TEST(TabularFigures, ALineTooWideIsCutToTheWidth) {
    const QString text = u"2026/12/15 13:05"_s;
    const TabularFigures slotted(latinFont(), 20.0);
    const qreal whole = slotted.width(text);
    EXPECT_DOUBLE_EQ(slotted.layOut(text, whole).width, whole);
    const TabularFigures::Line cut = slotted.layOut(text, whole / 2);
    EXPECT_LE(cut.width, whole / 2);
    EXPECT_GT(cut.width, whole / 4);
    const QList<PlacedGlyph> placed = glyphs(cut);
    EXPECT_TRUE(std::any_of(placed.begin(), placed.end(), [](const auto& g) { return g.is(u'…'); }));
}

TEST(TabularFigures, TheListLaysOutDatesAndSizesInItsMediumTextFont) {
    FileListDelegate delegate;
    delegate.setScale(2, 1);
    const QFont& font = delegate.figures().font();
    EXPECT_EQ(font.pixelSize(), 36);
    EXPECT_EQ(font.weight(), QFont::Medium);
    // Whether or not the font's own digits share one width, dates of as many digits are as wide.
    EXPECT_NEAR(delegate.figures().width(u"2011/11/11 11:11"_s),
                delegate.figures().width(u"2000/08/08 20:08"_s), 0.01);
}
