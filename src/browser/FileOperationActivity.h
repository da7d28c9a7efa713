#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace sorvandel {

// The direct file operation of one workspace that is in progress (create, rename, batch rename, tags,
// OneDrive colours, undo, redo, cloud requests) and the status text the window shows meanwhile. At most
// one runs: every command that raises it checks the transfers' busy guard (or isPerforming()) first,
// with no suspension between the check and begin().
//
// Ownership: the workspace owns it and gives it, at construction, to the transfers (undo and redo; their
// busy guard reads it), the item commands and the cloud requests; the workspace raises it for the
// OneDrive colours. Readers (the menus, the status bar) take it from the workspace.
//
// Thread: main thread only.
//
// Signals: each property has a NOTIFY signal carrying the new value, emitted after it is stored, on every
// assignment (equal values included), followed by changed().
class FileOperationActivity : public QObject {
    Q_OBJECT
public:
    explicit FileOperationActivity(QObject* parent = nullptr);

    // A direct operation runs.
    bool isPerforming() const { return m_isPerforming; }
    const std::optional<QString>& statusText() const { return m_statusText; }

    // Raises the state, then shows the text.
    void begin(const QString& statusText);
    // Lowers the state, then clears the text.
    void end();
    // The two halves on their own, for a command that changes its text while it runs or lowers the state
    // after clearing its text.
    void setPerforming(bool value);
    void setStatusText(std::optional<QString> text);

Q_SIGNALS:
    void isPerformingChanged(bool isPerforming);
    void statusTextChanged(const std::optional<QString>& statusText);
    void changed();

private:
    bool m_isPerforming = false;
    std::optional<QString> m_statusText;
};

} // namespace sorvandel
