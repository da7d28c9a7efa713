#pragma once

#include <QAbstractItemDelegate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAbstractItemView;

namespace sorvandel {

class FileItemViewController;
class FileListModel;
class FilenameEditingDelegate;
class InlineFilenameEditor;
class InlineRenameKeeper;

// The inline rename of one item view (the list, the icon grid, a column's list): it takes each name field
// the view's delegate makes and, when the field reports its commit or cancel, closes it, gives the focus
// back to the view where the field held it, and then hands the outcome to the controller. With drafts kept,
// an InlineRenameKeeper carries what was typed in a field that a rebuild of the rows closed over to the next
// field of the same item. A child of its view, which it outlives by nothing; the controller and the model
// outlive it. Main thread.
class InlineRenameHost final : public QObject {
    Q_OBJECT

public:
    // Closes a field that has reported in the view, without the view's own closeEditor (which would end
    // it first): the view's base class does that.
    using CloseEditor = std::function<void(QWidget* editor)>;
    enum class Drafts { dropped, kept };

    // Kept drafts watch `model`: the host must then be made before the view and its selection model watch
    // it, so that a removal of the edited row is seen before Qt closes the editor as the current row moves
    // away.
    InlineRenameHost(QAbstractItemView* view, FileListModel* model, FileItemViewController& controller,
                     Drafts drafts, CloseEditor close);

    // Takes the name fields that `delegate` makes from now on.
    void watch(const FilenameEditingDelegate* delegate);
    // Whether a name field is open and has not reported yet.
    bool isRenaming() const;
    // The view's closeEditor for a field that has not reported yet (the current item changed, or Return):
    // a revert cancels it, anything else commits it, and the view closes nothing itself (true). False for
    // any other editor, which the view closes as usual.
    static bool endUnfinished(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);
    // Forgets a kept draft; true when there was one (its item is gone: the rename counts as cancelled).
    // Without kept drafts there never is one.
    bool dropDraft();
    bool holdsDraft() const;

private:
    void take(QWidget* widget);
    void finish(InlineFilenameEditor* editor, const std::optional<QString>& committedText);

    QAbstractItemView* m_view;
    FileListModel* m_model;
    FileItemViewController& m_controller;
    CloseEditor m_close;
    InlineRenameKeeper* m_keeper = nullptr;
    QPointer<InlineFilenameEditor> m_editor;
};

} // namespace sorvandel
