/*
 * Fits a text to a width by laying it out repeatedly and searching for the longest shortened form
 * within the line limit. m_fullText is the source of each fit and the QLabel's own text holds just
 * the result, so a wider label gets its characters back. Resizes, font changes and new texts go
 * through fitText, while heightForWidth computes the same lines for a width that a layout is
 * trying out.
 */
#include "views/MiddleTruncatedLabel.h"

#include <QEvent>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// A cut in a text that does not split a surrogate pair.
qsizetype characterBoundary(const QString& text, qsizetype at) {
    // A low surrogate here means its other half lies just before the cut; stepping back moves the
    // whole pair behind it.
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate())
        return at - 1;
    return at;
}

} // namespace

QStringList MiddleTruncatedLabel::wrappedLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line ends, so it must be set before the line's start and
        // length are read.
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

MiddleTruncatedLabel::MiddleTruncatedLabel(QString text, int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_fullText(std::move(text))
    , m_maxLines(maxLines) {
    // Keeps a name that contains markup characters from being shown as rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false); // the lines are made here, at the label's own width
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(m_fullText);
}

QString MiddleTruncatedLabel::lines(const QString& text, const QFont& font, int width, int maxLines) {
    if (width <= 0 || maxLines <= 0)
        return text;
    const QStringList whole = wrappedLines(text, font, width);
    if (whole.size() <= maxLines)
        return whole.join(u'\n');
    // The most characters, taken from both ends, that fit with "…" between them.
    const auto shortened = [&](qsizetype kept) {
        // For 10 characters with 5 kept, the head is the first 3 and the tail starts at 8, giving
        // 3 + "…" + 2.
        const qsizetype head = characterBoundary(text, (kept + 1) / 2);
        const qsizetype tail = characterBoundary(text, text.size() - kept / 2);
        return text.left(head) + u'…' + text.mid(tail);
    };
    qsizetype low = 0;
    // The whole text did not fit, so at least one character goes. Rounding `middle` up keeps it
    // above `low`, so each step narrows the range: from 0 to 9 it tries 5, then 7 if that fits or
    // 2 if not.
    qsizetype high = text.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (wrappedLines(shortened(middle), font, width).size() <= maxLines)
            low = middle;
        else
            high = middle - 1;
    }
    return wrappedLines(shortened(low), font, width).mid(0, maxLines).join(u'\n');
}

void MiddleTruncatedLabel::setFullText(const QString& text) {
    if (text == m_fullText)
        return;
    m_fullText = text;
    setText(m_fullText);
    fitText();
    updateGeometry();
}

bool MiddleTruncatedLabel::isCut() const {
    // The line feeds added by wrapping are no cut: "ab" and "cd" on two lines still equal "abcd".
    return QString(text()).remove(u'\n') != m_fullText;
}

QString MiddleTruncatedLabel::shownText(int width) const {
    const QMargins margins = contentsMargins();
    return lines(m_fullText, font(), width - margins.left() - margins.right() - 2 * margin(), m_maxLines);
}

int MiddleTruncatedLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // The rectangle is far taller than the lines need, so it does not limit them, and without a
    // wrap flag they break just at the line feeds already made.
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20),
                                                    Qt::AlignLeft | Qt::AlignTop, shownText(width));
    return bounds.height() + margins.top() + margins.bottom() + 2 * margin();
}

void MiddleTruncatedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fitText();
}

void MiddleTruncatedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitText();
}

void MiddleTruncatedLabel::fitText() {
    const QString shown = shownText(width());
    if (shown != text())
        setText(shown);
    // isCut reads the label's text, so this must follow setText.
    setToolTip(isCut() ? m_fullText : QString());
}

} // namespace sorvandel
