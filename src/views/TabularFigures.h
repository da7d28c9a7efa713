#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <optional>

namespace sorvandel {

// Lays out one line of text with every digit (0-9) centred in a slot as wide as the widest digit, so that
// dates and sizes line up from row to row whatever figures the font has. Qt 6.4 cannot ask a font for its
// tabular figures, so the slots are made here; a font whose digits already share one width is left as it
// is (`isNeeded` false). Not thread-safe: one instance per thread (the list view's delegate owns one).
class TabularFigures {
public:
    // `slotWidth` forces slots of that width even where the font's digits share one width; by default a
    // slot is as wide as the widest digit of the font that draws it.
    explicit TabularFigures(const QFont& font = {}, std::optional<qreal> slotWidth = std::nullopt);

    const QFont& font() const { return m_font; }
    bool isNeeded() const { return m_isNeeded; }

    struct Line {
        QList<QGlyphRun> runs; // positions from the line's top left; the y of a glyph is its baseline
        qreal width = 0;
        qreal height = 0;
    };
    // `text` laid out in one line, cut short in the middle with an ellipsis where it is wider than
    // `maxWidth`.
    Line layOut(const QString& text, qreal maxWidth) const;
    qreal width(const QString& text) const;

private:
    Line layOutWhole(const QString& text) const;

    QFont m_font;
    std::optional<qreal> m_slotWidth;
    bool m_isNeeded = false;
};

} // namespace sorvandel
