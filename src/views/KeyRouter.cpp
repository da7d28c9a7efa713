#include "views/KeyRouter.h"

#include "views/FileItemViewHooks.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

namespace sorvandel {

KeyRouter::KeyRouter(QObject* parent)
    : QObject(parent) {}

KeyRouter& KeyRouter::instance() {
    static QPointer<KeyRouter> router;
    if (!router) {
        router = new KeyRouter(qApp);
        qApp->installEventFilter(router);
    }
    return *router;
}

int KeyRouter::addHandler(QObject* owner, int rank, Handler handler) {
    const int token = m_nextToken++;
    const auto position = std::upper_bound(m_handlers.begin(), m_handlers.end(), rank,
                                           [](int r, const Entry& entry) { return r < entry.rank; });
    m_handlers.insert(position, Entry{token, rank, owner, std::move(handler)});
    return token;
}

void KeyRouter::removeHandler(int token) {
    std::erase_if(m_handlers, [token](const Entry& entry) { return entry.token == token; });
}

Qt::KeyboardModifiers KeyRouter::significantModifiers(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool KeyRouter::isExactlyCommand(Qt::KeyboardModifiers modifiers) {
    return significantModifiers(modifiers) == Qt::ControlModifier;
}

bool KeyRouter::isTextEditingKey(const QKeyEvent* event) {
    static constexpr QKeySequence::StandardKey editing[] = {
        QKeySequence::SelectAll,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::Backspace,
        QKeySequence::Delete,
        QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectNextLine,
        QKeySequence::SelectPreviousLine,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument,
    };
    if (std::any_of(std::begin(editing), std::end(editing),
                    [event](QKeySequence::StandardKey key) { return event->matches(key); }))
        return true;
    // Word deletion and the line's ends, whatever the desktop's key bindings say.
    const Qt::KeyboardModifiers modifiers = significantModifiers(event->modifiers());
    const int key = event->key();
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && modifiers == Qt::ControlModifier)
        return true;
    return (key == Qt::Key_Home || key == Qt::Key_End) && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
}

bool KeyRouter::runHandlers(QKeyEvent* event, QObject* receiver) {
    std::erase_if(m_handlers, [](const Entry& entry) { return entry.owner.isNull(); });
    // A handler may add or remove handlers: walk a copy.
    const std::vector<Entry> handlers = m_handlers;
    for (const Entry& entry : handlers) {
        if (entry.owner && entry.handler(event, receiver))
            return true;
    }
    return false;
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease)
        m_lastKeyPress = nullptr;
    if (event->type() == QEvent::ShortcutOverride) {
        m_lastKeyPress = nullptr;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool popupCloses = QApplication::activePopupWidget() && key->matches(QKeySequence::Cancel);
        if (popupCloses ||
            (FileItemViewHooks::isEditableText(QApplication::focusWidget()) && isTextEditingKey(key))) {
            // The field's own key, or Escape for the open pop-up (a drop-down closes itself on it, where the
            // window's own Escape would close the window too): no handler and no shortcut; its KeyPress
            // reaches the widget.
            m_decision = Decision{key->key(), key->modifiers(), false};
            event->accept();
            return true;
        }
        const bool handled = runHandlers(key, watched);
        m_decision = Decision{key->key(), key->modifiers(), handled};
        if (handled) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        // A key press reaches the window object first and then the focused widget: decide once, at the
        // widget, unless the override already took the key.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool matches =
            m_decision && m_decision->key == key->key() && m_decision->modifiers == key->modifiers();
        if (!watched->isWidgetType()) {
            if (matches && m_decision->handled) {
                m_decision.reset();
                return true;
            }
            return false;
        }
        // An ignored key press travels on to the parents as the same event: decide only once.
        if (std::exchange(m_lastKeyPress, event) == event)
            return false;
        const std::optional<Decision> decision = std::exchange(m_decision, std::nullopt);
        if (matches)
            return decision->handled;
        return runHandlers(key, watched);
    }
    return false;
}

} // namespace sorvandel
