/*
 * Follows a rename field from its creation to the controller's renameEnded. The delegate's signal
 * brings the field to take, which records it, shows it to the keeper if there is one and connects
 * both outcomes to finish. endUnfinished closes nothing itself: it makes the field report, so that
 * this path ends in finish as well.
 */
#include "views/InlineRenameHost.h"

#include "views/FileItemViewController.h"
#include "views/FileListModel.h"
#include "views/FilenameEditingDelegate.h"
#include "views/InlineFilenameEditor.h"
#include "views/InlineRenameKeeper.h"

#include <QAbstractItemView>
#include <QApplication>

namespace sorvandel {

InlineRenameHost::InlineRenameHost(QAbstractItemView* view, FileListModel* model,
                                   FileItemViewController& controller, Drafts drafts, CloseEditor close)
    : QObject(view)
    , m_view(view)
    , m_model(model)
    , m_controller(controller)
    , m_close(std::move(close)) {
    if (drafts == Drafts::kept)
        m_keeper = new InlineRenameKeeper(model, this);
}

void InlineRenameHost::watch(const FilenameEditingDelegate* delegate) {
    connect(delegate, &FilenameEditingDelegate::renameEditorCreated, this, &InlineRenameHost::take);
}

bool InlineRenameHost::isRenaming() const {
    // The QPointer turns null when the field is destroyed, and an abandoned field counts as
    // finished although it may still exist.
    return m_editor && !m_editor->hasFinished();
}

bool InlineRenameHost::endUnfinished(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    auto* rename = qobject_cast<InlineFilenameEditor*>(editor);
    if (!rename || rename->hasFinished())
        return false;
    if (hint == QAbstractItemDelegate::RevertModelCache)
        rename->cancel();
    else
        rename->commit();
    return true;
}

bool InlineRenameHost::dropDraft() {
    return m_keeper && m_keeper->dropDraft();
}

bool InlineRenameHost::holdsDraft() const {
    return m_keeper && m_keeper->holdsDraft();
}

void InlineRenameHost::take(QWidget* widget) {
    auto* editor = qobject_cast<InlineFilenameEditor*>(widget);
    if (!editor)
        return;
    m_editor = editor;
    if (m_keeper) {
        // The keeper compares this path with its draft's, so it must name the item whose field was
        // just made.
        const QString path = m_controller.renamingPath().value_or(QString());
        m_keeper->setEditor(editor, path, m_model->index(m_model->row(path), 0));
    }
    connect(editor, &InlineFilenameEditor::committed, this,
            [this, editor](const QString& text) { finish(editor, text); });
    connect(editor, &InlineFilenameEditor::cancelled, this, [this, editor] { finish(editor, std::nullopt); });
}

void InlineRenameHost::finish(InlineFilenameEditor* editor, const std::optional<QString>& committedText) {
    // A late report from an older field must not clear the record of a newer one.
    if (m_editor == editor)
        m_editor = nullptr;
    // The field is still asked for its focus below, so m_close must not delete it at once.
    m_close(editor);
    // The focus goes back to the view where the field held it (or nothing did).
    if (m_view->window() && (editor->hasFocus() || !QApplication::focusWidget()))
        m_view->setFocus(Qt::OtherFocusReason);
    // Last, so that the controller finds the field closed and the focus settled; no value means
    // cancelled, while an empty text is still a commit.
    m_controller.renameEnded(committedText);
}

} // namespace sorvandel
