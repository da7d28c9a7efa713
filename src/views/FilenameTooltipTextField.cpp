/*
 * Decides whether a file name fits the space it is drawn in and offers the whole name as a tooltip
 * only when it does not.
 */
#include "views/FilenameTooltipTextField.h"

#include "views/MiddleTruncatedLabel.h"

#include <QFontMetricsF>
#include <cmath>

namespace sorvandel {

bool FilenameTooltipTextField::isTruncated(const QString& text, const QFont& font, int availableWidth,
                                           int maximumNumberOfLines) {
    if (availableWidth <= 0 || text.isEmpty())
        return false;
    // The text width is rounded up: a name 100.2 wide counts as cut at width 100 but not at 101.
    if (maximumNumberOfLines <= 1)
        return availableWidth < int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    return MiddleTruncatedLabel::wrappedLines(text, font, availableWidth).size() > maximumNumberOfLines;
}

std::optional<QString> FilenameTooltipTextField::toolTip(const QString& fullFilename, const QFont& font,
                                                         int width, int maximumNumberOfLines) {
    if (!isTruncated(fullFilename, font, width, maximumNumberOfLines))
        return std::nullopt;
    return fullFilename;
}

} // namespace sorvandel
