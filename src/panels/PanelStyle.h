#pragma once

#include "files/FinderTag.h"

#include <QColor>
#include <QFont>
#include <QString>

class QBoxLayout;
class QDialog;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace sorvandel {

// The look shared by the feature sheets and the preview pane: one point of the layout is one logical
// pixel, fonts are set in pixels. Main thread (widgets).
namespace PanelStyle {

QFont title2Font();   // 17 px, semibold
QFont headlineFont(); // 13 px, semibold
QFont captionFont();  // 10 px

// A label in the secondary foreground (the palette's placeholder-text colour).
void makeSecondary(QWidget* widget);
// The red of error texts and destructive buttons.
QColor destructiveColor();
// A label drawn in red (error texts).
void makeDestructive(QWidget* widget);

// The sheet's one column: leading alignment, spacing 14, padded 20, at a fixed width; the dialog's
// height follows its content.
QVBoxLayout* sheetColumn(QDialog* sheet, int width);
// The sheet's title in the title-2 font, semibold.
QLabel* addTitle(QBoxLayout* column, const QString& text, const QFont& font);

// The colour of a tag's dot; transparent for none.
QColor tagDotColor(FinderTagColor color);
// The picker text of a colour ("なし", "グレイ", …).
QString tagColorTitle(FinderTagColor color);
// A filled circle of `side` pixels in the tag's colour; for none, an empty ring in the secondary colour
// when `ringsNone` is set.
QWidget* tagDot(FinderTagColor color, int side, bool ringsNone, QWidget* parent = nullptr);

} // namespace PanelStyle

} // namespace sorvandel
