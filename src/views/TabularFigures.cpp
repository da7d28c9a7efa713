/*
 * Sets each digit of a laid-out line in a slot of equal width and shortens lines that are too
 * wide. QTextLayout shapes the text first; layOutWhole then moves the finished glyphs, so kerning,
 * fallback fonts and run order stay as Qt chose them. layOut and width both measure through
 * layOutWhole, so a measured width agrees with the line that layOut returns uncut.
 */
#include "views/TabularFigures.h"

#include <QFontMetricsF>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

namespace sorvandel {

namespace {

const QString digits = QStringLiteral("0123456789");

// Compares each digit's advance with that of "0", within floating-point tolerance; one digit that
// differs is enough to need slots.
bool digitsShareOneWidth(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal first = metrics.horizontalAdvance(digits[0]);
    return std::all_of(digits.begin(), digits.end(),
                       [&](QChar digit) { return qFuzzyCompare(metrics.horizontalAdvance(digit), first); });
}

// A glyph of a line, where it stands in the runs.
struct GlyphPlace {
    qsizetype run = 0;
    qsizetype glyph = 0;
    qreal x = 0;
};

} // namespace

// Whether slots are needed is settled once, from the font's own digits; a forced slot width skips
// the measuring.
TabularFigures::TabularFigures(const QFont& font, std::optional<qreal> slotWidth)
    : m_font(font)
    , m_slotWidth(slotWidth)
    , m_isNeeded(slotWidth.has_value() || !digitsShareOneWidth(font)) {}

TabularFigures::Line TabularFigures::layOutWhole(const QString& text) const {
    QTextLayout layout(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    Line line;
    if (!textLine.isValid())
        return line;
    line.width = textLine.naturalTextWidth();
    line.height = textLine.height();
    line.runs = layout.glyphRuns();
    if (!m_isNeeded)
        return line;

    // The digits of each run's font and the width of their slot in it (runs in a fallback font have
    // their own).
    struct RunDigits {
        QList<quint32> glyphs;
        QList<QPointF> advances;
        qreal slot = 0;
    };
    // Holds one entry per run, at the run's own index, so that a GlyphPlace can look up its
    // digits.
    QList<RunDigits> runDigits;
    QList<GlyphPlace> places;
    for (qsizetype run = 0; run < line.runs.size(); ++run) {
        const QRawFont font = line.runs[run].rawFont();
        RunDigits digitsOfRun;
        digitsOfRun.glyphs = font.glyphIndexesForString(digits);
        digitsOfRun.advances = font.advancesForGlyphIndexes(digitsOfRun.glyphs);
        for (const QPointF& advance : digitsOfRun.advances)
            digitsOfRun.slot = std::max(digitsOfRun.slot, advance.x());
        // A forced width replaces the measured one in every run, so digits drawn in different
        // fonts get the same slot.
        if (m_slotWidth)
            digitsOfRun.slot = *m_slotWidth;
        runDigits.append(digitsOfRun);
        const QList<QPointF> positions = line.runs[run].positions();
        for (qsizetype glyph = 0; glyph < positions.size(); ++glyph)
            places.append({run, glyph, positions[glyph].x()});
    }
    // Runs need not come in visual order, and the offset below must grow from left to right. The
    // stable sort keeps glyphs at the same x in their run order.
    std::stable_sort(places.begin(), places.end(),
                     [](const GlyphPlace& a, const GlyphPlace& b) { return a.x < b.x; });

    // From left to right, every digit takes its slot and pushes what follows by the slot's excess.
    QList<QList<QPointF>> positions;
    for (const QGlyphRun& run : line.runs)
        positions.append(run.positions());
    qreal offset = 0;
    for (const GlyphPlace& place : places) {
        QPointF& position = positions[place.run][place.glyph];
        const RunDigits& digitsOfRun = runDigits[place.run];
        const qsizetype digit =
            digitsOfRun.glyphs.indexOf(line.runs[place.run].glyphIndexes().at(place.glyph));
        // Glyph 0 stands for a character the font lacks, so it is not taken for a digit; such
        // glyphs only move along with the text.
        if (digit < 0 || digitsOfRun.glyphs[digit] == 0) {
            position.rx() += offset;
            continue;
        }
        // With a slot of 10, a digit 6 wide has an excess of 4: it moves by 2 and what follows by
        // 4. Two such digits at 0 and 6 end at 2 and 12, and the line grows from 12 to 20.
        const qreal excess = digitsOfRun.slot - digitsOfRun.advances[digit].x();
        position.rx() += offset + excess / 2;
        offset += excess;
    }
    for (qsizetype run = 0; run < line.runs.size(); ++run)
        line.runs[run].setPositions(positions[run]);
    line.width += offset;
    return line;
}

// Finds the cut by bisection, laying the text out anew for each try, since the width of a
// shortened text is only known once it is shaped.
TabularFigures::Line TabularFigures::layOut(const QString& text, qreal maxWidth) const {
    Line line = layOutWhole(text);
    if (line.width <= maxWidth)
        return line;
    // Keep as many characters as fit around an ellipsis in the middle, half from either end (a pair
    // of UTF-16 halves is kept or dropped whole).
    const auto cut = [&](qsizetype kept) {
        // The odd character goes to the head: 5 kept of "ABCDEFGHIJ" gives "ABC…IJ".
        qsizetype head = (kept + 1) / 2;
        qsizetype tail = kept - head;
        if (head > 0 && text[head - 1].isHighSurrogate())
            --head;
        if (tail > 0 && text[text.size() - tail].isLowSurrogate())
            --tail;
        return text.left(head) + QChar(0x2026) + text.right(tail);
    };
    // The cut at `fits` is the one held in `best`, and `tooMany` is a count known to be too wide,
    // at first the whole text. With 10 characters the first try keeps 5, the next 7 or 2.
    qsizetype fits = 0;
    qsizetype tooMany = text.size();
    // The ellipsis alone is the fallback, returned even where it is itself wider than `maxWidth`.
    Line best = layOutWhole(cut(0));
    while (tooMany - fits > 1) {
        const qsizetype middle = (fits + tooMany) / 2;
        Line candidate = layOutWhole(cut(middle));
        if (candidate.width <= maxWidth) {
            fits = middle;
            best = std::move(candidate);
        } else {
            tooMany = middle;
        }
    }
    return best;
}

qreal TabularFigures::width(const QString& text) const {
    return layOutWhole(text).width;
}

} // namespace sorvandel
