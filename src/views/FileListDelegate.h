#pragma once

#include "views/FilenameEditingDelegate.h"
#include "views/TabularFigures.h"

#include <QCache>
#include <QFont>
#include <QGlyphRun>
#include <QStaticText>

namespace sorvandel {

// Paints the cells of the list view from the list model's roles: the name column with its styled icon,
// the name and the OneDrive badges; the other columns as secondary text (the size right-aligned, the tags
// as coloured dots with names, the dates and the size with digits of one width); hidden items at 55 %
// opacity. A cell keeps half of the spacing between columns (ListColumns::intercellWidth) clear on either
// side of its section, and its text 2 points in from its leading and 4 from its trailing edge; the
// selection fills the whole row. Makes the inline rename editor for the name column. Sizes follow `scale`
// (file font size / 18 x zoom): 1 point = 1 logical pixel. Main thread.
class FileListDelegate final : public FilenameEditingDelegate {
    Q_OBJECT

public:
    explicit FileListDelegate(QObject* parent = nullptr);

    void setScale(double scale, double uiZoomScale);
    double scale() const { return m_scale; }
    // Lays out the texts of the date and size columns.
    const TabularFigures& figures() const { return m_figures; }

    // Whether `point` (in the view's viewport coordinates) hits the drawn icon, badges or text of the
    // cell at `index`, with 3 points to spare: a press there acts on the item, elsewhere in the row it
    // starts a rubber band.
    bool hitsContent(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& point) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The least width of a cell that draws its text whole: for a name, with its icon, badges and the
    // spaces around them as paint() lays them out. A double click on the header's divider fits to it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Only the name column edits the name, in the main font, over the name's text.
    bool editsName(const QModelIndex& index) const override;
    void styleNameEditor(InlineFilenameEditor& editor) const override;
    QRect nameEditorRect(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Over a name cut short in the name column, the tooltip is the full name; elsewhere in a cell it is
    // the model's (the path, with the OneDrive state of the item in the name column).
    std::optional<QString> cutNameToolTip(const QStyleOptionViewItem& option, const QModelIndex& index,
                                          const QPoint& at) const override;
    bool showsItemToolTips() const override { return true; }

private:
    struct NameLayout {
        QRect icon;
        QRect text;
        QList<QRect> badges;
    };
    // The main font; the small one (location, tags, cloud); the main one with the digits in slots of one
    // width (dates, size) where the font's own digits differ in width.
    enum class TextStyle { main, small, figures };

    // The cell inside a column's section: half the spacing between columns in from either side.
    static QRect cellRect(const QRect& section);
    // Where a column other than the name lays out its text.
    static QRect textRect(const QRect& section);
    NameLayout nameLayout(const QRect& section, int badgeCount) const;
    TextStyle textStyle(int column) const;
    const QFont& font(TextStyle style) const;
    int textWidth(const QString& text, TextStyle style) const;
    QRect drawnTextRect(const QRect& area, const QString& text, TextStyle style,
                        Qt::Alignment alignment) const;

    // Draws `text` in one line in `rect` in the style's font, vertically centred. Where it is too wide it
    // is cut short with "…" as `elide` says (a name in the middle, to keep its end; the other texts at
    // their end); figures are always cut in the middle.
    void drawCellText(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text,
                      TextStyle style, Qt::TextElideMode elide) const;

    // The texts of cells painted lately, cut to their width and laid out, by text, width, style and cut (the
    // fonts change only with the scale, which empties it). Laying a text out costs more than drawing it,
    // and the dates, sizes and kinds of a folder repeat from row to row and from one scroll step to the
    // next.
    struct TextKey {
        QString text;
        int width = 0;
        TextStyle style = TextStyle::main;
        Qt::TextElideMode elide = Qt::ElideMiddle;
        friend bool operator==(const TextKey&, const TextKey&) = default;
        friend size_t qHash(const TextKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.text, key.width, int(key.style), int(key.elide));
        }
    };
    // A static text, or glyph runs with the digits in their slots.
    struct LaidOutText {
        QStaticText text;
        QList<QGlyphRun> runs;
        QSizeF size;
    };
    static constexpr qsizetype laidOutTextCapacity = 4096;
    mutable QCache<TextKey, LaidOutText> m_laidOutTexts{laidOutTextCapacity};

    double m_scale = 1;
    double m_zoom = 1;
    QFont m_mainFont;
    QFont m_smallFont;
    TabularFigures m_figures;
};

} // namespace sorvandel
