#pragma once

#include <QLabel>

namespace sorvandel {

// A plain text in at most `maxLines` lines of the width the label is given: broken at word boundaries
// where it can, else between any two characters (names and paths seldom have spaces), and shortened in
// the middle, where "…" stands, when it needs more lines than that; the full text is then its tooltip.
// Its width comes from the layout it sits in, never from the text, and its height follows the lines the
// text takes at that width. The shown text may be selected and copied. Main thread.
class MiddleTruncatedLabel final : public QLabel {
    Q_OBJECT

public:
    MiddleTruncatedLabel(QString text, int maxLines, QWidget* parent = nullptr);

    const QString& fullText() const { return m_fullText; }
    // Shows another text, shortened as needed at the present width.
    void setFullText(const QString& text);
    // Whether characters of the full text are left out at the present width.
    bool isCut() const;

    // The text as shown in `width` pixels of `font`: its lines joined by line feeds. The text unchanged
    // when `width` or `maxLines` is not positive.
    static QString lines(const QString& text, const QFont& font, int width, int maxLines);
    // The lines of `text` in `width` pixels of `font`, broken at word boundaries where possible, else
    // anywhere, without leaving anything out.
    static QStringList wrappedLines(const QString& text, const QFont& font, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString shownText(int width) const;
    void fitText();

    QString m_fullText;
    int m_maxLines;
};

} // namespace sorvandel
