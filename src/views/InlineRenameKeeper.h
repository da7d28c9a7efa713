#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <optional>

class QAbstractItemModel;

namespace sorvandel {

class InlineFilenameEditor;

// Keeps an unfinished inline rename across a rebuild of the view's rows. Qt closes the editor of a row
// that is reset or removed by hiding it, and the focus the editor loses then would end the edit as if
// it were confirmed, renaming the file to whatever had been typed so far (a folder's change arriving
// mid-typing does that). Watching the model, the keeper ends such an editor without a report and keeps
// what was typed; the editor the view opens again for the same item continues it. Main thread; lives
// with its view.
class InlineRenameKeeper final : public QObject {
    Q_OBJECT
public:
    InlineRenameKeeper(QAbstractItemModel* model, QObject* parent);

    // A new editor of the item at `path`, shown in the row of `index`: it continues what was typed for
    // that item in an editor that was closed, if any (a draft for another item is dropped).
    void setEditor(InlineFilenameEditor* editor, const QString& path, const QModelIndex& index);
    // Forgets a kept draft; true when there was one (its item is gone: the rename counts as cancelled).
    bool dropDraft();
    bool holdsDraft() const { return m_draft.has_value(); }

private:
    struct Draft {
        QString path;
        QString text;
        int selectionStart = -1;
        int selectionLength = 0;
        int cursor = 0;
    };

    void keepDraft();

    QPointer<InlineFilenameEditor> m_editor;
    QString m_editorPath;
    QPersistentModelIndex m_editorIndex;
    std::optional<Draft> m_draft;
};

} // namespace sorvandel
