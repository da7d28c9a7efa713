/*
 * Shared looks for the panels: fonts sized in pixels, palette changes for secondary and error
 * text, the column and title of a sheet, and the dot that stands for a tag colour. The functions
 * keep no state; they change the widget passed in or return a new object.
 */
#include "panels/PanelStyle.h"

#include "views/FileItemStyling.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel::PanelStyle {

namespace {

QFont pixelFont(int pixels, bool semibold) {
    QFont font;
    font.setPixelSize(pixels);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

// Paints one tag colour as a circle. Without a colour it draws a ring or nothing, but takes up its
// square either way, so rows stay aligned.
class TagDot final : public QWidget {
public:
    TagDot(FinderTagColor color, int side, bool ringsNone, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
        , m_ringsNone(ringsNone) {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The ring's pen is 1 wide and centred on the outline, so half a pixel is taken off each
        // side. With side 9 the box runs from 0.5 to 8.5 and the stroke fills 0 to 9 without being
        // cut.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_color == FinderTagColor::none) {
            if (!m_ringsNone)
                return;
            painter.setPen(QPen(palette().color(QPalette::PlaceholderText), 1));
            painter.drawEllipse(box);
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(tagDotColor(m_color));
        painter.drawEllipse(box);
    }

private:
    FinderTagColor m_color;
    bool m_ringsNone;
};

} // namespace

QFont title2Font() {
    return pixelFont(17, true);
}

QFont headlineFont() {
    return pixelFont(13, true);
}

QFont captionFont() {
    return pixelFont(10, false);
}

// Labels draw with WindowText and buttons with ButtonText, so both roles are set and one call
// serves either kind.
void makeSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::PlaceholderText));
    widget->setPalette(palette);
}

QColor destructiveColor() {
    return QColor(0xd7, 0x2c, 0x2c);
}

void makeDestructive(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, destructiveColor());
    widget->setPalette(palette);
}

QVBoxLayout* sheetColumn(QDialog* sheet, int width) {
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ties the dialog's size to its layout: the user cannot resize it, and it grows when a hidden
    // warning label appears.
    column->setSizeConstraint(QLayout::SetFixedSize);
    sheet->setMinimumWidth(width);
    sheet->setMaximumWidth(width);
    return column;
}

QLabel* addTitle(QBoxLayout* column, const QString& text, const QFont& font) {
    auto* title = new QLabel(text);
    title->setFont(font);
    // Markup in a title is shown as typed, not interpreted.
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    return title;
}

QColor tagDotColor(FinderTagColor color) {
    if (color == FinderTagColor::none)
        return Qt::transparent;
    return FileItemStyling::tagColor(color);
}

QString tagColorTitle(FinderTagColor color) {
    return color == FinderTagColor::none ? u"なし"_s : FinderTagColors::displayName(color);
}

QWidget* tagDot(FinderTagColor color, int side, bool ringsNone, QWidget* parent) {
    return new TagDot(color, side, ringsNone, parent);
}

} // namespace sorvandel::PanelStyle
