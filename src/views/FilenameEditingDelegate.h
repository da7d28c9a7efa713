#pragma once

#include <QStyledItemDelegate>
#include <optional>

namespace sorvandel {

class InlineFilenameEditor;

// The part of an item view's delegate that edits a name in place, alike in the list, the icon grid and the
// columns: it makes an InlineFilenameEditor holding the item's file name (folders with the whole name
// selected, files the part before the extension), announces it through `renameEditorCreated` before the
// view shows it, and leaves the editor's keys and focus to the editor itself, which commits or cancels
// exactly once. Nothing reaches the model from the editor: the model is read-only and a rename leaves
// through the view's controller, and a refreshed item never overwrites what is typed. It also shows the
// whole name as the tooltip over a name drawn cut short. The delegate that derives from it says which
// cells edit a name, styles the field, where the field goes and where a name is drawn cut. Main thread.
class FilenameEditingDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const final;
    void setEditorData(QWidget* editor, const QModelIndex& index) const final;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const final;
    // Puts the name field on the rectangle nameEditorRect gives.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const final;
    // Over a name drawn cut short the tooltip is the whole name (cutNameToolTip); elsewhere it is the
    // model's where the delegate shows those (showsItemToolTips), else none.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) final;

Q_SIGNALS:
    // A name field was made for the item at `index`; the view takes it from here (the signal is direct).
    void renameEditorCreated(QWidget* editor, const QModelIndex& index) const;

protected:
    // Whether the cell at `index` edits its item's name; every cell does unless the delegate says otherwise.
    virtual bool editsName(const QModelIndex& index) const;
    // Gives a new name field the delegate's font (and alignment, where it has its own).
    virtual void styleNameEditor(InlineFilenameEditor& editor) const = 0;
    // Where the name field of the item at `index` goes, in the view's viewport coordinates.
    virtual QRect nameEditorRect(const QStyleOptionViewItem& option, const QModelIndex& index) const = 0;
    // The whole name, when the point `at` is over the item's name and the name is drawn cut short.
    virtual std::optional<QString> cutNameToolTip(const QStyleOptionViewItem& option,
                                                  const QModelIndex& index, const QPoint& at) const = 0;
    // Whether the model's own tooltips show where no cut name does; no tooltip shows there otherwise.
    virtual bool showsItemToolTips() const;
    // Passes the events of a name field by: it handles its own keys and focus loss.
    bool eventFilter(QObject* object, QEvent* event) override;
};

} // namespace sorvandel
