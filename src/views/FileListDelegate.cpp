/*
 * Paints, measures and hit-tests the cells of the file list. setScale() sets up the fonts and
 * digit layout that the other methods rely on, and empties the cache of laid-out texts. Painting,
 * hit testing, the rename field, the tooltip and the column's fitting width take a name cell's
 * geometry from nameLayout(), so a change there moves them together. Other cells share textRect()
 * in the same way, with textStyle() choosing the font by column. Paint looks a text up in the
 * cache before laying it out, so repainting an unchanged cell costs little.
 */
#include "views/FileListDelegate.h"

#include "files/FileItem.h"
#include "views/FileListColumns.h"
#include "views/FileListModel.h"
#include "views/FilenameTooltipTextField.h"
#include "views/InlineFilenameEditor.h"
#include "views/SymbolIcons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// Unlike the icon and the fonts, the badges keep this side at every scale.
constexpr int badgeSide = 14;

// On a selected row the highlight's own text colour is used at full strength; elsewhere the normal
// text colour is thinned to 62% opacity, so it follows the palette.
QColor secondaryTextColor(const QStyleOptionViewItem& option) {
    if (option.state & QStyle::State_Selected)
        return option.palette.color(QPalette::HighlightedText);
    QColor colour = option.palette.color(QPalette::Text);
    colour.setAlphaF(0.62f);
    return colour;
}

} // namespace

FileListDelegate::FileListDelegate(QObject* parent)
    : FilenameEditingDelegate(parent) {
    // Gives the fonts and the digit layout valid values before anything is measured or painted.
    setScale(1, 1);
}

// Sizes are in pixels, rounded and at least 1 because a font refuses a pixel size of zero: a scale
// of 1.5 gives 27 for the main font and 18 for the small one. The digit layout is built from the
// main font, so it must come after that font is complete.
void FileListDelegate::setScale(double scale, double uiZoomScale) {
    m_scale = scale;
    m_zoom = uiZoomScale;
    m_mainFont = QApplication::font();
    m_mainFont.setPixelSize(std::max(1, int(std::lround(18 * scale))));
    m_mainFont.setWeight(QFont::Medium);
    m_smallFont = QApplication::font();
    m_smallFont.setPixelSize(std::max(1, int(std::lround(12 * scale))));
    m_figures = TabularFigures(m_mainFont);
    // The cache key holds no font, so layouts made at the old scale would otherwise be found again
    // and drawn at the wrong size.
    m_laidOutTexts.clear();
}

// Draws one line of text, laying it out on first use for this text, width, style and elision.
// Colour and alignment are left out of the key: the pen is the caller's, and the alignment is
// applied to the finished layout on each call, so a selected and an unselected row can share an
// entry.
void FileListDelegate::drawCellText(QPainter* painter, const QRect& rect, Qt::Alignment alignment,
                                    const QString& text, TextStyle style, Qt::TextElideMode elide) const {
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const TextKey key{text, rect.width(), style, elide};
    // Static text is laid out again if the painter's font differs from the one it was prepared
    // with, so the font is set before drawing even when the layout comes from the cache.
    painter->setFont(font(style));
    LaidOutText* laidOut = m_laidOutTexts.object(key);
    if (!laidOut) {
        laidOut = new LaidOutText;
        if (style == TextStyle::figures) {
            TabularFigures::Line line = m_figures.layOut(text, rect.width());
            laidOut->runs = std::move(line.runs);
            laidOut->size = QSizeF(line.width, line.height);
        } else {
            laidOut->text.setText(QFontMetrics(font(style)).elidedText(text, elide, rect.width()));
            // A file name may look like markup, "<b>a</b>" say; as plain text it is shown letter
            // for letter.
            laidOut->text.setTextFormat(Qt::PlainText);
            laidOut->text.setTextWidth(-1);
            laidOut->text.prepare(painter->transform(), font(style));
            laidOut->size = laidOut->text.size();
        }
        // The cache owns the layout from here on. If it refuses the entry it has already deleted
        // it, so the pointer must not be read again.
        if (!m_laidOutTexts.insert(key, laidOut))
            return;
    }
    const QSizeF size = laidOut->size;
    qreal x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() + 1 - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    // Vertically the text is centred whatever the alignment says, on a whole pixel below the top:
    // 21 points of text in a row of 24 start 1 down, not 1.5.
    const qreal y = rect.top() + std::floor((rect.height() - size.height()) / 2);
    if (style != TextStyle::figures) {
        painter->drawStaticText(QPointF(x, y), laidOut->text);
        return;
    }
    // The shift is undone by hand after the runs, which leaves the caller's transform as it was
    // without a full save and restore.
    painter->translate(x, y);
    for (const QGlyphRun& run : std::as_const(laidOut->runs))
        painter->drawGlyphRun(QPointF(0, 0), run);
    painter->translate(-x, -y);
}

// The location column has no stored column and so falls into the small style, along with tags and
// cloud.
FileListDelegate::TextStyle FileListDelegate::textStyle(int column) const {
    const std::optional<FileListColumn> stored = ListColumns::column(column);
    if (!stored || stored == FileListColumn::tags || stored == FileListColumn::cloud)
        return TextStyle::small;
    // Where the font's digits share one width already, the main font's layout serves.
    if ((ListColumns::isDateColumn(column) || stored == FileListColumn::fileSize) && m_figures.isNeeded())
        return TextStyle::figures;
    return TextStyle::main;
}

const QFont& FileListDelegate::font(TextStyle style) const {
    return style == TextStyle::small ? m_smallFont : m_mainFont;
}

int FileListDelegate::textWidth(const QString& text, TextStyle style) const {
    if (style == TextStyle::figures)
        return int(std::ceil(m_figures.width(text)));
    return QFontMetrics(font(style)).horizontalAdvance(text);
}

// Takes the spacing between columns off a header section, half on either side: a section 200 wide
// from 0 gives a cell 188 wide from 6.
QRect FileListDelegate::cellRect(const QRect& section) {
    constexpr int half = ListColumns::intercellWidth / 2;
    return section.adjusted(half, 0, -(ListColumns::intercellWidth - half), 0);
}

// The further 2 and 4 pixels are added back as numbers in sizeHint(); change both together.
QRect FileListDelegate::textRect(const QRect& section) {
    return cellRect(section).adjusted(2, 0, -4, 0);
}

// Works inwards from both ends: the icon at the left, the badges from the right edge leftwards
// (the first is the rightmost), the name in between. At scale 1, a section 300 wide from 0 with
// two badges has its icon at 8 to 31, badges starting at 276 and 260, and the name from 38 to 253.
FileListDelegate::NameLayout FileListDelegate::nameLayout(const QRect& section, int badgeCount) const {
    const QRect cell = cellRect(section);
    NameLayout layout;
    const int side = std::max(1, int(std::lround(24 * m_scale)));
    layout.icon = QRect(cell.left() + 2, cell.top() + (cell.height() - side) / 2, side, side);
    int right = cell.right() - 4;
    for (int i = 0; i < badgeCount; ++i) {
        layout.badges.append(
            QRect(right - badgeSide + 1, cell.top() + (cell.height() - badgeSide) / 2, badgeSide, badgeSide));
        right -= badgeSide + 2;
    }
    if (badgeCount > 0)
        right -= 4;
    // In a very narrow section the right end falls before the left one and the width is zero or
    // less, which drawCellText() takes as nothing to draw.
    layout.text = QRect(QPoint(layout.icon.right() + 1 + 6, cell.top()), QPoint(right, cell.bottom()));
    return layout;
}

// The part of `area` the text covers across, at the area's full height. Text wider than the area
// counts as filling it, since it is drawn cut short; the inner maximum keeps the clamp's bounds in
// order when the area has no width.
QRect FileListDelegate::drawnTextRect(const QRect& area, const QString& text, TextStyle style,
                                      Qt::Alignment alignment) const {
    const int width = std::clamp(textWidth(text, style), 1, std::max(1, area.width()));
    int left = area.left();
    if (alignment & Qt::AlignRight)
        left = area.right() + 1 - width;
    else if (alignment & Qt::AlignHCenter)
        left = area.center().x() - width / 2;
    return QRect(left, area.top(), width, area.height());
}

// Tells a point on the icon, a badge or the text from one on the cell's blank part, with 3 pixels
// of slack around each. A cell without text is blank throughout, except for a name cell's icon and
// badges.
bool FileListDelegate::hitsContent(const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const QPoint& point) const {
    const int column = index.column();
    if (column == ListColumns::section(FileListColumn::name)) {
        const QStringList badges = index.data(FileListModel::BadgesRole).toStringList();
        const NameLayout layout = nameLayout(option.rect, int(badges.size()));
        if (layout.icon.adjusted(-3, -3, 3, 3).contains(point))
            return true;
        for (const QRect& badge : layout.badges) {
            if (badge.adjusted(-3, -3, 3, 3).contains(point))
                return true;
        }
        const QString text = index.data().toString();
        if (text.isEmpty())
            return false;
        return drawnTextRect(layout.text, text, TextStyle::main, Qt::AlignLeft)
            .adjusted(-3, -3, 3, 3)
            .contains(point);
    }
    const QString text = index.data().toString();
    if (text.isEmpty())
        return false;
    const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    return drawnTextRect(textRect(option.rect), text, textStyle(column), alignment)
        .adjusted(-3, -3, 3, 3)
        .contains(point);
}

void FileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // Only the cell's background comes from the style: the options it reads are set here, rather than
    // through initStyleOption(), which would also format the cell's text and turn its icon into a pixmap
    // for every cell painted, only for both to be dropped.
    QStyleOptionViewItem background = option;
    background.index = index;
    background.backgroundBrush = qvariant_cast<QBrush>(index.data(Qt::BackgroundRole));
    background.styleObject = nullptr;
    background.text.clear();
    background.icon = {};
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    // Saved after the background is drawn, so a hidden item's fading touches its content and not
    // the row's highlight. Every way out below needs its own restore().
    painter->save();
    if (index.data(FileListModel::IsHiddenRole).toBool())
        painter->setOpacity(0.55);
    const int column = index.column();
    const bool selected = option.state & QStyle::State_Selected;
    if (column == ListColumns::section(FileListColumn::name)) {
        const QStringList badges = index.data(FileListModel::BadgesRole).toStringList();
        const NameLayout layout = nameLayout(option.rect, int(badges.size()));
        const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
        if (!icon.isNull()) {
            // Fits the image into the icon's square with its proportions kept: 64 by 32 becomes 24
            // by 12 at scale 1. An image with no usable size fills the square instead.
            QSizeF size = icon.deviceIndependentSize();
            size.scale(QSizeF(layout.icon.size()), Qt::KeepAspectRatio);
            if (size.width() > layout.icon.width() || size.height() > layout.icon.height() || size.isEmpty())
                size = QSizeF(layout.icon.size());
            const QRectF target(layout.icon.center().x() + 0.5 - size.width() / 2,
                                layout.icon.center().y() + 0.5 - size.height() / 2, size.width(),
                                size.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, icon);
        }
        const QColor badgeColour = secondaryTextColor(option);
        for (int i = 0; i < badges.size(); ++i)
            painter->drawImage(layout.badges[i],
                               SymbolIcons::tintedImage(badges[i], badgeSide, badgeColour,
                                                        painter->device()->devicePixelRatioF()));
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Cutting the middle keeps the end of a long name, and with it the extension, in sight.
        drawCellText(painter, layout.text, Qt::AlignLeft, index.data().toString(), TextStyle::main,
                     Qt::ElideMiddle);
        painter->restore();
        return;
    }
    const QRect area = textRect(option.rect);
    const QColor colour = secondaryTextColor(option);
    if (column == ListColumns::section(FileListColumn::tags)) {
        // Each tag's dot has its own colour, so the cell is drawn piece by piece, `x` marking
        // where the next piece starts, and bypasses the cache of laid-out texts.
        painter->setFont(m_smallFont);
        const QFontMetrics metrics(m_smallFont);
        int x = area.left();
        const QVariantList tags = index.data(FileListModel::TagsRole).toList();
        for (int i = 0; i < tags.size() && x < area.right(); ++i) {
            const QVariantMap tag = tags[i].toMap();
            const QString separator = i > 0 ? u", "_s : QString();
            painter->setPen(colour);
            painter->drawText(QRect(x, area.top(), area.right() - x, area.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, separator);
            x += metrics.horizontalAdvance(separator);
            painter->setPen(tag.value(u"color"_s).value<QColor>());
            const QString dot = u"● "_s;
            painter->drawText(QRect(x, area.top(), area.right() - x, area.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, dot);
            x += metrics.horizontalAdvance(dot);
            painter->setPen(colour);
            const QString name = tag.value(u"name"_s).toString();
            // The dot may already have carried `x` past the right edge, hence the floor of 0.
            const QRect nameRect(x, area.top(), std::max(0, area.right() - x), area.height());
            painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(name, Qt::ElideRight, nameRect.width()));
            // Advances by the uncut name, so a name that had to be shortened pushes `x` past the
            // edge and ends the loop: with the edge at 100, a 55-pixel name starting at 60 leads
            // to 115.
            x += metrics.horizontalAdvance(name);
        }
        painter->restore();
        return;
    }
    painter->setPen(colour);
    // A model that gives no alignment yields 0 here, which drawCellText() draws from the left.
    const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    drawCellText(painter, area, alignment, index.data().toString(), textStyle(column), Qt::ElideRight);
    painter->restore();
}

// The section width at which the cell's text is shown uncut, with the row's height passed through.
// For other columns than the name it reverses textRect(): 100 pixels of text ask for 118.
QSize FileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int column = index.column();
    const QString shown = index.data().toString();
    if (column != ListColumns::section(FileListColumn::name))
        return QSize(textWidth(shown, textStyle(column)) + ListColumns::intercellWidth + 2 + 4,
                     option.rect.height());
    // The name is cut short where its exact width exceeds its room: the width rounded up, not to the
    // nearest pixel.
    const int text = int(std::ceil(QFontMetricsF(font(TextStyle::main)).horizontalAdvance(shown)));
    // What nameLayout() leaves of a section for the name, the other way round: read from the layout of
    // a section wide enough for anything, so that the two never disagree.
    const QRect wide(0, 0, 1 << 16, std::max(1, option.rect.height()));
    const int badges = int(index.data(FileListModel::BadgesRole).toStringList().size());
    // At scale 1 this comes to 48 without badges and 84 with two, so a name 100 wide asks for 148
    // or 184.
    const int around = wide.width() - nameLayout(wide, badges).text.width();
    return QSize(text + around, option.rect.height());
}

bool FileListDelegate::editsName(const QModelIndex& index) const {
    return index.column() == ListColumns::section(FileListColumn::name);
}

void FileListDelegate::styleNameEditor(InlineFilenameEditor& editor) const {
    editor.setFont(m_mainFont);
}

// The field begins 3 pixels before the drawn name, within the 6 that part it from the icon, and
// ends before the badges.
QRect FileListDelegate::nameEditorRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const NameLayout layout =
        nameLayout(option.rect, int(index.data(FileListModel::BadgesRole).toStringList().size()));
    return layout.text.adjusted(-3, 0, 0, 0);
}

// Measures with the font and width that paint() cuts the name by, so the tooltip and the drawn
// text agree on what fits. Over the icon, the badges or another column there is none.
std::optional<QString> FileListDelegate::cutNameToolTip(const QStyleOptionViewItem& option,
                                                        const QModelIndex& index, const QPoint& at) const {
    if (index.column() != ListColumns::section(FileListColumn::name))
        return std::nullopt;
    const NameLayout layout =
        nameLayout(option.rect, int(index.data(FileListModel::BadgesRole).toStringList().size()));
    if (!layout.text.contains(at))
        return std::nullopt;
    return FilenameTooltipTextField::toolTip(index.data().toString(), m_mainFont, layout.text.width(), 1);
}

} // namespace sorvandel
