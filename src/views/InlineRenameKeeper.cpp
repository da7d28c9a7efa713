/*
 * Moves an unfinished edit between a live editor and a single stored draft. Model signals lead to
 * keepDraft, which copies the editor's state and silences it; setEditor hands the draft to the
 * next editor and uses it up whether or not the path matches.
 */
#include "views/InlineRenameKeeper.h"

#include "views/InlineFilenameEditor.h"

#include <QAbstractItemModel>

namespace sorvandel {

InlineRenameKeeper::InlineRenameKeeper(QAbstractItemModel* model, QObject* parent)
    : QObject(parent) {
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &InlineRenameKeeper::keepDraft);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                // Both ends belong to the range: for an editor in row 4, removing rows 2 to 4
                // keeps a draft, removing 5 to 7 does not. An invalid index has row -1, which lies
                // in no range.
                const int row = m_editorIndex.row();
                if (m_editor && row >= first && row <= last)
                    keepDraft();
            });
    // Many rows moved at once: the editor's row went if its index no longer holds.
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
        if (m_editor && !m_editorIndex.isValid())
            keepDraft();
    });
}

void InlineRenameKeeper::setEditor(InlineFilenameEditor* editor, const QString& path,
                                   const QModelIndex& index) {
    m_editor = editor;
    m_editorPath = path;
    m_editorIndex = index;
    if (!m_draft)
        return;
    const Draft draft = *std::exchange(m_draft, std::nullopt);
    if (draft.path == path)
        editor->resume(draft.text, draft.selectionStart, draft.selectionLength, draft.cursor);
}

void InlineRenameKeeper::keepDraft() {
    // A finished edit has already had its outcome, so its text must not come back as a draft.
    if (!m_editor || m_editor->hasFinished())
        return;
    Draft draft;
    draft.path = m_editorPath;
    draft.text = m_editor->text();
    draft.selectionStart = m_editor->selectionStart();
    draft.selectionLength = m_editor->selectionLength();
    draft.cursor = m_editor->cursorPosition();
    m_draft = draft;
    m_editor->abandon();
    m_editor = nullptr;
}

bool InlineRenameKeeper::dropDraft() {
    return std::exchange(m_draft, std::nullopt).has_value();
}

} // namespace sorvandel
