/*
 * Runs one in-place name edit behind two one-way flags. Taking the focus, or the queued call from
 * the constructor, leads to selectName, which acts once under m_selectedName. Return, Tab, Escape
 * and a loss of focus lead to commit or cancel, and whichever comes first sets m_hasFinished and
 * decides the outcome. Keys pass through event() before keyPressEvent, so that shortcuts and focus
 * movement do not take them first. A resumed edit must be set up before selectName has run, since
 * its stored selection is read there.
 */
#include "views/InlineFilenameEditor.h"

#include "views/FilenameEditSelection.h"

#include <QKeyEvent>
#include <QTimer>

namespace sorvandel {

using namespace Qt::StringLiterals;

InlineFilenameEditor::InlineFilenameEditor(const QString& initialName, bool selectsExtension, QWidget* parent)
    : QLineEdit(initialName, parent)
    , m_initialName(initialName)
    , m_selectsExtension(selectsExtension) {
    setObjectName(u"inlineRenameField"_s);
    setFrame(true);
    // With `this` as context the call is dropped if the field is destroyed first. setFocus
    // normally selects through focusInEvent; the direct selectName then does nothing.
    QTimer::singleShot(0, this, [this] {
        if (!window() || m_hasFinished)
            return;
        if (!hasFocus())
            setFocus(Qt::OtherFocusReason);
        selectName();
    });
}

void InlineFilenameEditor::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectName();
}

void InlineFilenameEditor::selectName() {
    // Once only: what was typed since must stay as it is.
    if (std::exchange(m_selectedName, true))
        return;
    if (m_resumedSelection) {
        if (m_resumedSelection->start >= 0)
            setSelection(m_resumedSelection->start, m_resumedSelection->length);
        else
            setCursorPosition(m_resumedSelection->cursor);
        return;
    }
    const FilenameEditSelection::Range range =
        FilenameEditSelection::range(m_initialName, m_selectsExtension);
    setSelection(range.location, range.length);
}

void InlineFilenameEditor::resume(const QString& text, int selectionStart, int selectionLength, int cursor) {
    // setText drops the selection and moves the cursor to the end, so the old position is stored
    // and applied later by selectName.
    setText(text);
    m_resumedSelection = ResumedSelection{selectionStart, selectionLength, cursor};
}

void InlineFilenameEditor::commit() {
    // The flag is set before the signal goes out: a slot that closes the field makes it lose the
    // focus, and the commit from focusOutEvent must then find the edit finished.
    if (std::exchange(m_hasFinished, true))
        return;
    Q_EMIT committed(text());
}

void InlineFilenameEditor::cancel() {
    if (std::exchange(m_hasFinished, true))
        return;
    Q_EMIT cancelled();
}

void InlineFilenameEditor::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        commit();
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

bool InlineFilenameEditor::event(QEvent* event) {
    // Tab would otherwise move the focus before keyPressEvent sees it; Escape must not close a dialog.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QLineEdit::event(event);
}

// Switching to another window leaves the edit open too, while a click into another widget that
// takes the focus commits it.
void InlineFilenameEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A focus lost to a popup (the input method's, a context menu) is not the end of the edit.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
}

} // namespace sorvandel
