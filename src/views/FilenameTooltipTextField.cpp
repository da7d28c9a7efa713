#include "views/FilenameTooltipTextField.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

namespace sorvandel {

namespace {

int wrappedLineCount(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

} // namespace

bool FilenameTooltipTextField::isTruncated(const QString& text, const QFont& font, int availableWidth,
                                           int maximumNumberOfLines) {
    if (availableWidth <= 0 || text.isEmpty())
        return false;
    if (maximumNumberOfLines <= 1)
        return availableWidth < int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    return wrappedLineCount(text, font, availableWidth) > maximumNumberOfLines;
}

std::optional<QString> FilenameTooltipTextField::toolTip(const QString& fullFilename, const QFont& font,
                                                         int width, int maximumNumberOfLines) {
    if (!isTruncated(fullFilename, font, width, maximumNumberOfLines))
        return std::nullopt;
    return fullFilename;
}

} // namespace sorvandel
