#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace sorvandel {

// The tooltip rule of a shown file name: the full name is the tooltip only while the shown text is cut
// off, so a name that fits never gets a tooltip that repeats it. Both item views' delegates ask it on every
// tooltip event, so the answer follows the current width of the name's rectangle. Any thread (pure).
namespace FilenameTooltipTextField {

// Whether `text` in `font` needs more than `availableWidth` pixels on one line (a line limit of 0 or 1),
// or more than `maximumNumberOfLines` lines when wrapped at word boundaries or anywhere inside a word, as
// the views draw it. A width not above 0 or an empty text is never truncated.
bool isTruncated(const QString& text, const QFont& font, int availableWidth, int maximumNumberOfLines);

// The tooltip for a field showing `fullFilename` in a rectangle `width` wide: `fullFilename` when it is
// truncated there, none when it fits, is empty or the width is not above 0.
std::optional<QString> toolTip(const QString& fullFilename, const QFont& font, int width,
                               int maximumNumberOfLines);

} // namespace FilenameTooltipTextField

} // namespace sorvandel
