#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace sorvandel {

// The application's one key filter. Qt sends a ShortcutOverride for a key before it tries the menus'
// shortcuts (QTest does too), so the window's key monitors run there: the first handler that takes the
// key acts, the override is accepted (no menu shortcut fires) and the KeyPress that follows is
// swallowed. A KeyPress that arrives without an override runs the handlers itself. Handlers run in
// order of their rank (lower first), then of registration.
// Text fields come first: while an editable text field has the focus, a key it uses for editing (word
// deletion, select all, moving and selecting by character, word, line or document, Home, End) is
// accepted for it before any handler or menu shortcut, and its KeyPress reaches the field. Copy, cut,
// paste, undo and redo are left to the menus, which hand them to the field first. Likewise, while a
// pop-up has the keyboard (an open drop-down), Escape is the pop-up's and closes only the pop-up.
// Main thread only.
class KeyRouter final : public QObject {
    Q_OBJECT
public:
    // Returns true when it handled the key (and did what it does).
    using Handler = std::function<bool(QKeyEvent* event, QObject* receiver)>;

    // The ranks of the handlers, in the order the keys reach them.
    enum Rank {
        paneMonitor = 0,
        listVerticalNavigation = 1,
        columnMonitor = 2,
        tabDrag = 3,
        editingFallback = 4
    };

    // The router of the running application, installed as its event filter on first use.
    static KeyRouter& instance();

    // Adds a handler that lives as long as `owner`; returns its token.
    int addHandler(QObject* owner, int rank, Handler handler);
    void removeHandler(int token);

    // The handlers' modifier tests. Keypad and Caps Lock state never count.
    static Qt::KeyboardModifiers significantModifiers(Qt::KeyboardModifiers modifiers);
    // Exactly Ctrl: no Shift, Alt or Meta besides it (Shift+Ctrl is the mapped Control key).
    static bool isExactlyCommand(Qt::KeyboardModifiers modifiers);
    // Whether a focused editable text field uses the key for its own editing.
    static bool isTextEditingKey(const QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyRouter(QObject* parent = nullptr);
    bool runHandlers(QKeyEvent* event, QObject* receiver);

    struct Entry {
        int token;
        int rank;
        QPointer<QObject> owner;
        Handler handler;
    };
    std::vector<Entry> m_handlers;
    int m_nextToken = 1;
    // The key of the last ShortcutOverride and whether a handler took it.
    struct Decision {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
    };
    std::optional<Decision> m_decision;
    const QEvent* m_lastKeyPress = nullptr;
};

} // namespace sorvandel
