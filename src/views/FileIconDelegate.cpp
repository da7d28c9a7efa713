/*
 * Measures and paints the items of the icon grid. setGeometry() derives sizes and fonts from the
 * display settings, and painting, size hints, the rename editor and the tooltip all read those
 * stored values, so it has to run again whenever a setting changes. Rectangles build on each
 * other: the item box comes from the cell, the name from the box, and the detail line from where
 * the drawn name ends.
 */
#include "views/FileIconDelegate.h"

#include "files/FileItem.h"
#include "files/FileLocationFormatter.h"
#include "views/FileIconItemText.h"
#include "views/FileIconLayout.h"
#include "views/FileListModel.h"
#include "views/FilenameTooltipTextField.h"
#include "views/InlineFilenameEditor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace sorvandel {

namespace {

constexpr int sideMargin = 4;
constexpr int detailHeight = 14;
constexpr int detailSpacing = 2;

// Rounds to whole pixels, so 13.6 becomes 14, and stays at 1 or more because Qt rejects a pixel
// size of zero or less.
QFont pixelFont(double size) {
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

} // namespace

FileIconDelegate::FileIconDelegate(QObject* parent)
    : FilenameEditingDelegate(parent) {
    // Gives the sizes and fonts usable values before the first call from outside.
    setGeometry(DisplayDensity::standard, 1, 18, false, {});
}

void FileIconDelegate::setGeometry(DisplayDensity density, double iconZoomScale, double fileFontSize,
                                   bool showsRelativePath, const QString& currentDirectory) {
    m_itemSize = FileIconLayout::itemSize(density, iconZoomScale, fileFontSize, showsRelativePath);
    m_side = FileIconLayout::iconSide(density, iconZoomScale);
    // A file font size of 18 is scale 1; at 27 the scale is 1.5 and the detail line becomes 21 px
    // high instead of 14.
    m_fontScale = fileFontSize / 18;
    m_showsRelativePath = showsRelativePath;
    m_currentDirectory = currentDirectory;
    m_nameFont = pixelFont(FileIconLayout::nameFontSize(fileFontSize));
    m_detailFont = pixelFont(FileIconLayout::detailFontSize(fileFontSize));
}

QRect FileIconDelegate::itemRect(const QRect& cell) const {
    const QSize size = m_itemSize.toSize();
    // Half the spare room goes on each side: a box 100 wide in a cell 120 wide starts 10 px in. In
    // a cell smaller than the box the offset is negative and the box overhangs.
    return QRect(cell.left() + (cell.width() - size.width()) / 2,
                 cell.top() + (cell.height() - size.height()) / 2, size.width(), size.height());
}

QRect FileIconDelegate::nameRect(const QRect& cell) const {
    const QRect item = itemRect(cell);
    // paint() starts the icon 8 px below the top of the box, so 14 leaves a gap of 6 under it:
    // with a side of 80 the name starts 94 px down. Change the two numbers together.
    const int top = item.top() + int(std::lround(m_side + 14));
    const int lineHeight = QFontMetrics(m_nameFont).lineSpacing();
    return QRect(item.left() + sideMargin, top, item.width() - 2 * sideMargin, 2 * lineHeight);
}

bool FileIconDelegate::isNameCut(const QString& name, int width) const {
    return FilenameTooltipTextField::isTruncated(name, m_nameFont, width, 2);
}

QString FileIconDelegate::shownName(const QString& name, int width) const {
    if (!isNameCut(name, width))
        return name;
    const QFontMetrics metrics(m_nameFont);
    // Cut in the middle to about two lines' worth, then shorter until the text takes two lines.
    for (int budget = 2 * width; budget > 0; budget -= std::max(4, width / 10)) {
        const QString cut = metrics.elidedText(name, Qt::ElideMiddle, budget);
        if (!isNameCut(cut, width))
            return cut;
    }
    // Reached when no budget gave a fitting text: cut to a single line's width.
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

void FileIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const auto item = index.data(FileListModel::ItemRole).value<FileItem>();
    const QRect box = itemRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) {
        QColor fill = option.palette.color(QPalette::Highlight);
        fill.setAlphaF(0.28f);
        QPainterPath path;
        path.addRoundedRect(QRectF(box), 6, 6);
        painter->fillPath(path, fill);
    }
    // Set after the highlight is filled, so only the icon and texts of a hidden item fade, not its
    // selection.
    if (item.isHidden)
        painter->setOpacity(0.55);

    const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
    const QRectF iconFrame(box.left() + (box.width() - m_side) / 2, box.top() + 8, m_side, m_side);
    if (!icon.isNull()) {
        // Keeps the proportions and rests the image on the frame's bottom edge: 200 x 100 in a
        // side of 80 is drawn 80 x 40, in the lower half. Icons of different shapes thus share a
        // base line above the names.
        QSizeF size = icon.deviceIndependentSize();
        size.scale(iconFrame.size(), Qt::KeepAspectRatio);
        const QRectF target(iconFrame.center().x() - size.width() / 2, iconFrame.bottom() - size.height(),
                            size.width(), size.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, icon);
    }

    const QRect name = nameRect(option.rect);
    painter->setFont(m_nameFont);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString shown = shownName(item.name, name.width());
    QTextLayout layout(shown, m_nameFont);
    QTextOption textOption(Qt::AlignHCenter);
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(textOption);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    // Stops at two lines whatever the text needs. Afterwards y is the height really used, so the
    // detail line moves up under a name of one line.
    while (lines < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(name.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    layout.draw(painter, name.topLeft());

    const std::optional<QString> location =
        m_showsRelativePath
            ? std::optional(FileLocationFormatter::relativeParentPath(item.url, m_currentDirectory))
            : std::nullopt;
    const QList<FileIconItemText::Run> runs =
        FileIconItemText::detailRuns(location, item.tags, item.cloudState);
    const QString plain = FileIconItemText::plainText(runs);
    if (!plain.isEmpty()) {
        const QRect detail(name.left(), name.top() + int(std::ceil(y)) + detailSpacing, name.width(),
                           int(std::lround(detailHeight * m_fontScale)));
        painter->setFont(m_detailFont);
        const QFontMetrics metrics(m_detailFont);
        QColor secondary = option.palette.color(QPalette::Text);
        secondary.setAlphaF(0.62f);
        const int total = metrics.horizontalAdvance(plain);
        // Eliding works on the joined text and loses the borders between runs, so a line that is
        // too long is drawn in the secondary colour throughout, tag dots included.
        if (total > detail.width()) {
            painter->setPen(secondary);
            painter->drawText(detail, Qt::AlignHCenter | Qt::AlignVCenter,
                              metrics.elidedText(plain, Qt::ElideMiddle, detail.width()));
        } else {
            int x = detail.left() + (detail.width() - total) / 2;
            for (const FileIconItemText::Run& run : runs) {
                painter->setPen(run.color.value_or(secondary));
                const int width = metrics.horizontalAdvance(run.text);
                // The spare pixel keeps a glyph's edge from being clipped; x advances by the bare
                // width, so the runs together take up the total they were centred by.
                painter->drawText(QRect(x, detail.top(), width + 1, detail.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter, run.text);
                x += width;
            }
        }
    }
    painter->restore();
}

QSize FileIconDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return m_itemSize.toSize();
}

void FileIconDelegate::styleNameEditor(InlineFilenameEditor& editor) const {
    editor.setFont(m_nameFont);
    editor.setAlignment(Qt::AlignHCenter);
}

QRect FileIconDelegate::nameEditorRect(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QRect name = nameRect(option.rect);
    const int height = QFontMetrics(m_nameFont).height() + 6;
    // Reaches 2 px beyond the name on the left, right and top, leaving room for the editor's own
    // edges around the text.
    return {name.left() - 2, name.top() - 2, name.width() + 4, height};
}

std::optional<QString> FileIconDelegate::cutNameToolTip(const QStyleOptionViewItem& option,
                                                        const QModelIndex& index, const QPoint& at) const {
    const QRect rect = nameRect(option.rect);
    if (!rect.contains(at))
        return std::nullopt;
    const QString name = index.data(FileListModel::ItemRole).value<FileItem>().name;
    // Asks with the same font, width and two-line limit that shownName() cuts by, so the tooltip
    // matches what is drawn.
    return FilenameTooltipTextField::toolTip(name, m_nameFont, rect.width(), 2);
}

} // namespace sorvandel
