#pragma once

#include <QLineEdit>
#include <QString>
#include <optional>

namespace sorvandel {

// A text field in which a name is edited in place. It selects the base name (all of it for folders or
// when asked) once: as it first takes the keyboard focus, so that keys typed right after the rename key
// replace just that, or one turn of the event loop after it is made (once placed), when it takes the
// focus itself if nothing gave it the focus by then. It reports the outcome exactly once: `committed` with
// the text as it stands (unchanged and empty texts too) on Return, Enter, Tab or when it loses focus,
// `cancelled` on Escape. After that it reports nothing more, whatever happens to it. objectName
// "inlineRenameField". Main thread.
class InlineFilenameEditor final : public QLineEdit {
    Q_OBJECT

public:
    InlineFilenameEditor(const QString& initialName, bool selectsExtension, QWidget* parent = nullptr);

    bool hasFinished() const { return m_hasFinished; }
    // Ends the edit as if confirmed / abandoned; does nothing once finished.
    void commit();
    void cancel();
    // Ends the edit without reporting anything: the row it edits is being rebuilt.
    void abandon() { m_hasFinished = true; }
    // Continues an edit begun in an editor that was closed: its text now, and its selection (start -1:
    // none, the cursor at `cursor`) where the base name would otherwise be selected.
    void resume(const QString& text, int selectionStart, int selectionLength, int cursor);

Q_SIGNALS:
    void committed(const QString& text);
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void selectName();

    QString m_initialName;
    bool m_selectsExtension;
    bool m_hasFinished = false;
    bool m_selectedName = false;
    struct ResumedSelection {
        int start;
        int length;
        int cursor;
    };
    std::optional<ResumedSelection> m_resumedSelection;
};

} // namespace sorvandel
