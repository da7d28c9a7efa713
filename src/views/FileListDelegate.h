#pragma once

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace sorvandel {

// Paints the cells of the list view from the list model's roles: the name column with its styled icon,
// the name and the OneDrive badges; the other columns as secondary text (the size right-aligned, the tags
// as coloured dots with names); hidden items at 55 % opacity. Makes the inline rename editor for the name
// column. Sizes follow `scale` (file font size / 18 x zoom): 1 point = 1 logical pixel. Main thread.
class FileListDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit FileListDelegate(QObject* parent = nullptr);

    void setScale(double scale, double uiZoomScale);
    double scale() const { return m_scale; }

    // Whether `point` (in the view's viewport coordinates) hits the drawn icon, badges or text of the
    // cell at `index`, with 3 points to spare: a press there acts on the item, elsewhere in the row it
    // starts a rubber band.
    bool hitsContent(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& point) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // Over a name cut short in the name column, the tooltip is the full name; elsewhere in a cell it is
    // the model's (the path, with the OneDrive state of the item in the name column).
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    // A rename editor was made for the row's name cell.
    void renameEditorCreated(QWidget* editor, const QModelIndex& index) const;

protected:
    // The rename editor handles its own keys and focus (commit or cancel exactly once).
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    struct NameLayout {
        QRect icon;
        QRect text;
        QList<QRect> badges;
    };
    NameLayout nameLayout(const QRect& cell, int badgeCount) const;
    static bool usesSmallFont(int column);
    QFont fontFor(int column) const;
    QRect drawnTextRect(const QRect& textRect, const QString& text, const QFont& font,
                        Qt::Alignment alignment) const;

    // Draws `text` in one line in `rect` in the small or the main font, cut short in the middle where it
    // is too wide, vertically centred.
    void drawCellText(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text,
                      bool small) const;

    // The texts of cells painted lately, cut to their width and laid out, by text, width and font (the
    // fonts change only with the scale, which empties it). Laying a text out costs more than drawing it,
    // and the dates, sizes and kinds of a folder repeat from row to row and from one scroll step to the
    // next.
    struct TextKey {
        QString text;
        int width = 0;
        bool small = false;
        friend bool operator==(const TextKey&, const TextKey&) = default;
        friend size_t qHash(const TextKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.text, key.width, key.small);
        }
    };
    static constexpr qsizetype laidOutTextCapacity = 4096;
    mutable QCache<TextKey, QStaticText> m_laidOutTexts{laidOutTextCapacity};

    double m_scale = 1;
    double m_zoom = 1;
    QFont m_mainFont;
    QFont m_smallFont;
};

} // namespace sorvandel
