#pragma once

#include "browser/FileColumnBrowserState.h"
#include "preferences/DisplayDensity.h"
#include "views/FilenameEditingDelegate.h"

#include <QFont>
#include <functional>

namespace sorvandel {

// The height of a column row at a metric scale of 1, by display density.
double columnRowHeight(DisplayDensity density);

// Paints one row of a column from the list model's roles: the icon (24 × s points, s = fileFontSize /
// 18 × uiZoomScale), 6 points, the name in the medium file font cut in the middle when it does not fit
// (its full text then the tooltip), and a chevron for items that can be entered; hidden items at 55 %
// opacity. The row is s × 20, 25 or 33 points high by density. Its highlight comes from the column
// state: the accent colour with white text for the current selection, the unemphasized selection colour
// for the folder open in the next column, nothing otherwise (a rounded rectangle of radius 6, inset 1
// point at top and bottom). Makes the inline rename editor over the name. Main thread.
class FileColumnRowDelegate final : public FilenameEditingDelegate {
    Q_OBJECT

public:
    using Highlight = std::function<FileColumnSelectionHighlight(const QString& url)>;

    explicit FileColumnRowDelegate(Highlight highlight, QObject* parent = nullptr);

    // What assistive technology reads as a row's value: "カラム経路" for the folder open in the next
    // column, "現在選択" for the current selection, nothing otherwise.
    static QString accessibleValue(FileColumnSelectionHighlight highlight);

    void setMetrics(double fileFontSize, double uiZoomScale, DisplayDensity density);
    double scale() const { return m_scale; }
    int rowHeight() const { return m_rowHeight; }
    int iconSide() const { return m_iconSide; }
    const QFont& nameFont() const { return m_nameFont; }

    // The least row width that shows a name `nameAdvance` points wide whole at the metric scale `scale`:
    // the name with the icon, the spaces, a folder's chevron and the insets around it.
    static int leastRowWidth(double nameAdvance, double scale, bool hasChevron);

    // The name's rectangle in a row, and whether the name is cut to fit it.
    QRect nameRect(const QRect& row, bool hasChevron) const;
    bool isNameCut(const QString& name, const QRect& row, bool hasChevron) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void styleNameEditor(InlineFilenameEditor& editor) const override;
    // The field takes all the width after the icon.
    QRect nameEditorRect(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Anywhere in a row whose name is cut.
    std::optional<QString> cutNameToolTip(const QStyleOptionViewItem& option, const QModelIndex& index,
                                          const QPoint& at) const override;

private:
    QRect rowBox(const QRect& row) const;

    Highlight m_highlight;
    double m_scale = 1;
    int m_rowHeight = 25;
    int m_iconSide = 24;
    int m_chevronSide = 12;
    QFont m_nameFont;
};

} // namespace sorvandel
