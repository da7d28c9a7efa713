#pragma once

#include "preferences/DisplayDensity.h"
#include "views/FilenameEditingDelegate.h"

#include <QFont>
#include <QSizeF>

namespace sorvandel {

// Paints one item of the icon grid from the list model's roles: a pale rounded highlight (the highlight
// colour at 28 %) when selected, the styled icon (side x side, its bottom 8 points below the item's top
// plus the side), the name on at most two lines cut in the middle, and the detail line (location, tag
// dots in their colours, cloud state) 2 points below it; hidden items at 55 % opacity. The item box is
// centred in the cell the grid gives. Makes the inline rename editor over the name. The name's full
// text is its tooltip only while it is cut. Main thread.
class FileIconDelegate final : public FilenameEditingDelegate {
    Q_OBJECT

public:
    explicit FileIconDelegate(QObject* parent = nullptr);

    // The measures of the next paint.
    void setGeometry(DisplayDensity density, double iconZoomScale, double fileFontSize,
                     bool showsRelativePath, const QString& currentDirectory);
    QSizeF itemSize() const { return m_itemSize; }
    double iconSide() const { return m_side; }
    const QFont& nameFont() const { return m_nameFont; }

    // The item box within a grid cell, and the name's rectangle within it.
    QRect itemRect(const QRect& cell) const;
    QRect nameRect(const QRect& cell) const;
    // The name as drawn in the name rectangle: up to two lines, cut in the middle when longer.
    QString shownName(const QString& name, int width) const;
    bool isNameCut(const QString& name, int width) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Centred over the name in the name font, one line high.
    void styleNameEditor(InlineFilenameEditor& editor) const override;
    QRect nameEditorRect(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Cut after two lines.
    std::optional<QString> cutNameToolTip(const QStyleOptionViewItem& option, const QModelIndex& index,
                                          const QPoint& at) const override;

private:
    QSizeF m_itemSize;
    double m_side = 80;
    double m_fontScale = 1;
    bool m_showsRelativePath = false;
    QString m_currentDirectory;
    QFont m_nameFont;
    QFont m_detailFont;
};

} // namespace sorvandel
