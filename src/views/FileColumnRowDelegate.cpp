/*
 * Paints the rows of a column and computes their geometry. setMetrics turns font size, zoom and
 * density into one scale with the row height, icon and chevron sides and name font that depend on
 * it, and the other methods read those values. nameRect is the shared measure: painting, the
 * cut-name test, the tool tip and the rename field start from it, and leastRowWidth is its
 * inverse. What is highlighted comes from a callback asked at each paint, not from the view's
 * selection.
 */
#include "views/FileColumnRowDelegate.h"

#include "files/FileItem.h"
#include "views/FileListModel.h"
#include "views/InlineFilenameEditor.h"
#include "views/SymbolIcons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// The row's insets inside the list: leading 2, trailing 4 points.
constexpr int leadingInset = 2;
constexpr int trailingInset = 4;
constexpr int spacing = 6;
// Kept free between the name and the chevron, or at the end of the name when the row has no
// chevron.
constexpr int minimumSpacer = 4;

// The colour of a selection in a window that does not have the focus: a grey of the theme with a
// little of the highlight. The theme is judged by the text drawn over it: the list's base is
// transparent, and a transparent colour reads as black, which would turn a light theme's row slate.
QColor unemphasizedSelection(const QPalette& palette) {
    // Light text means a dark theme, so the dark grey is taken as the base.
    const bool darkTheme = palette.color(QPalette::Text).lightness() > 128;
    const QColor accent = palette.color(QPalette::Highlight);
    QColor mixed = darkTheme ? QColor(70, 70, 76) : QColor(220, 220, 224);
    // Four parts grey to one part highlight for each channel: 220 mixed with a highlight channel
    // of 0 gives 176.
    mixed.setRedF(mixed.redF() * 0.8f + accent.redF() * 0.2f);
    mixed.setGreenF(mixed.greenF() * 0.8f + accent.greenF() * 0.2f);
    mixed.setBlueF(mixed.blueF() * 0.8f + accent.blueF() * 0.2f);
    return mixed;
}

int iconSideAt(double scale) {
    return std::max(1, int(std::lround(24 * scale)));
}

int chevronSideAt(double scale) {
    // The floor of 6 keeps the chevron legible at small scales: at 0.4 the rounded side would be
    // 4.
    return std::max(6, int(std::lround(11 * scale)));
}

} // namespace

// Heights at scale 1; setMetrics multiplies them. The standard height stands after the switch, so
// a value outside the enum gets it too.
double columnRowHeight(DisplayDensity density) {
    switch (density) {
    case DisplayDensity::compact:
        return 20;
    case DisplayDensity::spacious:
        return 33;
    case DisplayDensity::standard:
        break;
    }
    return 25;
}

QString FileColumnRowDelegate::accessibleValue(FileColumnSelectionHighlight highlight) {
    switch (highlight) {
    case FileColumnSelectionHighlight::path:
        return u"カラム経路"_s;
    case FileColumnSelectionHighlight::current:
        return u"現在選択"_s;
    case FileColumnSelectionHighlight::none:
        break;
    }
    return {};
}

FileColumnRowDelegate::FileColumnRowDelegate(Highlight highlight, QObject* parent)
    : FilenameEditingDelegate(parent)
    , m_highlight(std::move(highlight)) {
    setMetrics(18, 1, DisplayDensity::standard);
}

void FileColumnRowDelegate::setMetrics(double fileFontSize, double uiZoomScale, DisplayDensity density) {
    // A font size of 18 at zoom 1 is scale 1. With zoom 1.5 and compact density the row is 30
    // high, the icon 36, the chevron 17 and the name font 27 pixels.
    m_scale = fileFontSize / 18.0 * uiZoomScale;
    m_rowHeight = std::max(1, int(std::lround(m_scale * columnRowHeight(density))));
    m_iconSide = iconSideAt(m_scale);
    m_chevronSide = chevronSideAt(m_scale);
    m_nameFont = QApplication::font();
    m_nameFont.setPixelSize(std::max(1, int(std::lround(18 * m_scale))));
    m_nameFont.setWeight(QFont::Medium);
}

// Has to change together with nameRect. A name 100 wide at scale 1 with a chevron needs 100 + 2 +
// 4 + 24 + 6 + 4 + 11 + 4 + 4 = 159, and nameRect gives exactly 100 back for a row of that width.
int FileColumnRowDelegate::leastRowWidth(double nameAdvance, double scale, bool hasChevron) {
    // What nameRect() leaves of a row for the name, the other way round.
    return int(std::ceil(nameAdvance)) + leadingInset + 4 + iconSideAt(scale) + spacing + 4 +
           (hasChevron ? chevronSideAt(scale) + minimumSpacer : minimumSpacer) + trailingInset;
}

QRect FileColumnRowDelegate::rowBox(const QRect& row) const {
    return row.adjusted(leadingInset, 0, -trailingInset, 0);
}

QRect FileColumnRowDelegate::nameRect(const QRect& row, bool hasChevron) const {
    const QRect box = rowBox(row);
    const int left = box.left() + 4 + m_iconSide + spacing;
    const int right = box.right() - 4 - (hasChevron ? m_chevronSide + minimumSpacer : minimumSpacer);
    // QRect's corners are inclusive, so taking at least the left edge for the right one leaves a
    // width of 1 in a row too narrow for a name, never a negative one.
    return QRect(QPoint(left, box.top()), QPoint(std::max(left, right), box.bottom()));
}

// Uses the font and the rectangle that paint uses, so the answer follows the drawn row; a name
// exactly as wide as its space is not cut.
bool FileColumnRowDelegate::isNameCut(const QString& name, const QRect& row, bool hasChevron) const {
    return QFontMetricsF(m_nameFont).horizontalAdvance(name) > nameRect(row, hasChevron).width();
}

void FileColumnRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto item = index.data(FileListModel::ItemRole).value<FileItem>();
    // An unset callback means no highlight.
    const FileColumnSelectionHighlight highlight =
        m_highlight ? m_highlight(item.url) : FileColumnSelectionHighlight::none;
    const bool navigable = item.canNavigate();
    const QPalette& palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The opacity holds until restore, so a hidden item's highlight, icon and chevron fade along
    // with its name.
    painter->setOpacity(item.isHidden ? 0.55 : 1.0);

    // One point off the top and the bottom leaves a gap of 2 between the highlights of
    // neighbouring rows.
    const QRect box = rowBox(option.rect).adjusted(0, 1, 0, -1);
    if (highlight != FileColumnSelectionHighlight::none) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(box), 6, 6);
        painter->fillPath(shape, highlight == FileColumnSelectionHighlight::current
                                     ? palette.color(QPalette::Highlight)
                                     : unemphasizedSelection(palette));
    }
    // White is used only on the full highlight colour; the grey of a path row keeps the theme's
    // text colour, by which that grey was chosen.
    const QColor text = highlight == FileColumnSelectionHighlight::current ? QColor(Qt::white)
                                                                           : palette.color(QPalette::Text);

    const QRect iconRect(rowBox(option.rect).left() + 4,
                         option.rect.top() + (option.rect.height() - m_iconSide) / 2, m_iconSide, m_iconSide);
    const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
    if (!icon.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Keeps the image's proportions inside the square: one of 48 by 24 is drawn 24 by 12 in an
        // icon of side 24, centred by the target below.
        const QSizeF fitted = QSizeF(icon.size()).scaled(QSizeF(iconRect.size()), Qt::KeepAspectRatio);
        const QRectF target(iconRect.center().x() + 0.5 - fitted.width() / 2,
                            iconRect.center().y() + 0.5 - fitted.height() / 2, fitted.width(),
                            fitted.height());
        painter->drawImage(target, icon);
    } else {
        // Stands in while the model has no image for the row, with a folder symbol for anything
        // that can be opened as a column.
        painter->drawPixmap(
            iconRect, SymbolIcons::icon(navigable ? u"folder.fill"_s : u"doc"_s).pixmap(iconRect.size()));
    }

    const QRect name = nameRect(option.rect, navigable);
    painter->setFont(m_nameFont);
    painter->setPen(text);
    // Cutting in the middle keeps both the start of the name and its extension readable.
    const QString shown = QFontMetrics(m_nameFont).elidedText(item.name, Qt::ElideMiddle, name.width());
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    if (navigable) {
        QColor tertiary = text;
        tertiary.setAlphaF(highlight == FileColumnSelectionHighlight::current ? 0.85f : 0.35f);
        // The + 1 makes up for right() being the last point inside the box. With a box ending at
        // 154 and a side of 11, the chevron covers 140 to 150, and the name ends 4 points before
        // it.
        const QRect chevron(rowBox(option.rect).right() - 4 - m_chevronSide + 1,
                            option.rect.top() + (option.rect.height() - m_chevronSide) / 2, m_chevronSide,
                            m_chevronSide);
        // The symbol is rendered for the device's pixel ratio so that it stays sharp on a scaled
        // screen; a painter without a device counts as 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawImage(chevron,
                           SymbolIcons::tintedImage(u"chevron.right"_s, m_chevronSide, tertiary, ratio));
    }
    painter->restore();
}

// The height is the same for every index, which the list's uniform item sizes depend on: the view
// measures one row and uses the result for all.
QSize FileColumnRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(std::max(option.rect.width(), 1), m_rowHeight);
}

void FileColumnRowDelegate::styleNameEditor(InlineFilenameEditor& editor) const {
    editor.setFont(m_nameFont);
    // The column's list is see-through (its base is clear) and the field would inherit that: over the
    // selected row, the part of the name left unselected would read as text on the highlight. The field
    // takes the application's colours for its base and text, as it has in the other views.
    const QPalette application = QApplication::palette(&editor);
    QPalette own = editor.palette();
    // Both roles are set in all three colour groups, so the field does not turn see-through when
    // its window loses the focus or it is disabled.
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text}) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            own.setColor(group, role, application.color(group, role));
    }
    editor.setPalette(own);
    editor.setAutoFillBackground(true);
}

QRect FileColumnRowDelegate::nameEditorRect(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Starts where the painted name starts, so the text does not jump when the field opens. The
    // right edge is then moved to the end of the row's box, over the chevron's place, to give
    // typing more room.
    QRect rect = nameRect(option.rect, false);
    rect.setRight(rowBox(option.rect).right());
    return rect;
}

// Gives the full name only when paint has to shorten it; no value means that the row has no cut
// name to show.
std::optional<QString> FileColumnRowDelegate::cutNameToolTip(const QStyleOptionViewItem& option,
                                                             const QModelIndex& index, const QPoint&) const {
    const auto item = index.data(FileListModel::ItemRole).value<FileItem>();
    if (!isNameCut(item.name, option.rect, item.canNavigate()))
        return std::nullopt;
    return item.name;
}

} // namespace sorvandel
