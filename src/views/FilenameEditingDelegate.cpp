/*
 * Puts a name field over an item and keeps Qt's usual editing path away from the model. When a
 * view starts an edit, createEditor makes and announces the field, and updateEditorGeometry places
 * it where the derived delegate says. The two data methods are empty on purpose, and the event
 * filter leaves keys and focus to the field. Tooltips are decided here too, with a name drawn cut
 * short coming first.
 */
#include "views/FilenameEditingDelegate.h"

#include "files/FileItem.h"
#include "platform/PathCodec.h"
#include "views/FileListModel.h"
#include "views/InlineFilenameEditor.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace sorvandel {

QWidget* FilenameEditingDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const {
    // Without an editor the view does not start an edit for this cell.
    if (!editsName(index))
        return nullptr;
    const QString path = index.data(FileListModel::PathRole).toString();
    const auto item = index.data(FileListModel::ItemRole).value<FileItem>();
    // Folders get their whole name selected, files the part before the extension.
    auto* editor = new InlineFilenameEditor(PathCodec::fileName(path), item.isDirectory, parent);
    styleNameEditor(*editor);
    // Sent after styling and before the return, so a directly connected receiver has the finished
    // field before the view shows it.
    Q_EMIT renameEditorCreated(editor, index);
    return editor;
}

void FilenameEditingDelegate::setEditorData(QWidget*, const QModelIndex&) const {
    // The editor keeps the text the user types; a refreshed item must not overwrite it.
}

void FilenameEditingDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // Names change only through the workspace (the view reports the commit); the model is read-only.
}

void FilenameEditingDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                   const QModelIndex& index) const {
    editor->setGeometry(nameEditorRect(option, index));
}

bool FilenameEditingDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip) {
        if (const std::optional<QString> tip = cutNameToolTip(option, index, event->pos())) {
            QToolTip::showText(event->globalPos(), *tip, view);
            return true;
        }
        // Returning true keeps the base class from showing the model's tooltip, and hiding removes
        // one left from a neighbouring item.
        if (!showsItemToolTips()) {
            QToolTip::hideText();
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool FilenameEditingDelegate::editsName(const QModelIndex&) const {
    return true;
}

bool FilenameEditingDelegate::showsItemToolTips() const {
    return false;
}

bool FilenameEditingDelegate::eventFilter(QObject* object, QEvent* event) {
    // False lets the event go on to the field. The base filter would itself commit or close the
    // editor on keys such as Enter, Tab and Escape and on focus loss.
    if (qobject_cast<InlineFilenameEditor*>(object))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace sorvandel
