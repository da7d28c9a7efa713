/*
 * Creates the shared command actions once, then keeps them current along two paths. A settings
 * change goes through applySettings(), which rewrites the keys and the hidden-files check; a new
 * state or a focus change goes through refresh(), which recomputes enabling and the undo and redo
 * titles. A triggered action reaches trigger(), which tries the focused text widget for editing
 * commands and otherwise calls the dispatcher. Both refresh() and trigger() ask textTarget(), so
 * an undo enabled on a field's account also runs in that field.
 */
#include "window/BrowserCommandActions.h"

#include "preferences/AppPreferences.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// The editing rows that a focused text field takes first.
bool goesToTextFirst(BrowserCommand command) {
    using C = BrowserCommand;
    return command == C::copy || command == C::cut || command == C::paste || command == C::undo ||
           command == C::redo;
}

// A spin box is seen through the QLineEdit inside it, so its text gets the same undo and read-only
// checks as a plain field.
QLineEdit* lineEditOf(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

// The widget when it can take `operation` ("copy" never changes the text; "undo" and "redo" need a
// history step).
template <class Text>
QWidget* takes(Text* text, const QString& operation, bool canUndo, bool canRedo) {
    if (operation != u"copy"_s && text->isReadOnly())
        return nullptr;
    // A nullptr here sends trigger() on to the dispatcher: an editable field without an undo step
    // still takes paste, but undo becomes the file command.
    if (operation == u"undo"_s)
        return canUndo ? text : nullptr;
    if (operation == u"redo"_s)
        return canRedo ? text : nullptr;
    return text;
}

} // namespace

BrowserCommandActions::BrowserCommandActions(BrowserCommandDispatcher& dispatcher,
                                             AppPreferences& preferences, QObject* parent)
    : QObject(parent)
    , m_dispatcher(dispatcher)
    , m_preferences(preferences) {
    for (const BrowserCommandRow& row : BrowserCommandTable::rows()) {
        if (takesArgument(row.command))
            continue;
        auto* action = new QAction(QString::fromUtf16(row.title), this);
        action->setObjectName(QString::fromUtf16(row.name));
        // The toolbar's popup menus never showed keys; the menu bar's menus still do.
        action->setShortcutVisibleInContextMenu(false);
        const BrowserCommand command = row.command;
        connect(action, &QAction::triggered, this, [this, command] { trigger(command); });
        m_actions.insert(command, action);
    }
    // Return and F2 rename only inside the item views (through the window's key monitor): the item shows
    // its key but takes it only while its own menu has the focus.
    m_actions.value(BrowserCommand::rename)->setShortcutContext(Qt::WidgetShortcut);
    // The switches show where they stand: the hidden-files one the setting, the preview pane's what the
    // control showing it says.
    m_actions.value(BrowserCommand::toggleHiddenFiles)->setCheckable(true);
    m_actions.value(BrowserCommand::togglePreviewPane)->setCheckable(true);
    connect(&m_preferences, &AppPreferences::changed, this, [this] { applySettings(); });
    // Undo and redo follow the focused text field too.
    connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
    // The signals connected above report later changes only, so both passes run once here. They
    // look up undo, redo and the hidden-files switch without a null check, so those actions must
    // exist by now.
    applySettings();
    refresh();
}

QAction* BrowserCommandActions::action(BrowserCommand command) const {
    return m_actions.value(command);
}

// A row that needs an argument has to be listed here: the default case gives it a shared action,
// and trigger() would run it with empty arguments.
bool BrowserCommandActions::takesArgument(BrowserCommand command) {
    using C = BrowserCommand;
    switch (command) {
    case C::openWith:
    case C::setLabelColor:
    case C::setOneDriveColor:
    case C::selectWorkspace:
    case C::applySavedSearch:
    case C::connectNetworkShare:
    case C::disconnectNetworkShare:
    case C::forgetNetworkShare:
    case C::openNetworkShareInNewTab:
    case C::openNetworkShareInNewWindow:
    case C::setViewMode:
    case C::setSortOption:
    case C::setSortsAscending:
    case C::selectTab:
        return true;
    default:
        return false;
    }
}

// The state is stored first because refresh() reads it; the signal comes last so that receivers
// find the actions already updated.
void BrowserCommandActions::setState(const BrowserCommandState& state) {
    m_state = state;
    refresh();
    Q_EMIT stateChanged();
}

void BrowserCommandActions::refresh() {
    const bool textUndo = textTarget(u"undo"_s) != nullptr;
    const bool textRedo = textTarget(u"redo"_s) != nullptr;
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        // Suppose a field has a change to take back but nothing to redo: undo is enabled whatever
        // the file state, while redo is left to the dispatcher's rule.
        const bool text =
            (it.key() == BrowserCommand::undo && textUndo) || (it.key() == BrowserCommand::redo && textRedo);
        it.value()->setEnabled(text || m_dispatcher.isEnabled(it.key(), {.state = m_state}));
    }
    m_actions.value(BrowserCommand::undo)->setText(undoTitle(textUndo, m_state.fileUndoActionName));
    m_actions.value(BrowserCommand::redo)->setText(redoTitle(textRedo, m_state.fileRedoActionName));
}

void BrowserCommandActions::applySettings() {
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const BrowserCommandRow& row = BrowserCommandTable::row(it.key());
        it.value()->setShortcut(
            row.configurableKey
                ? BrowserCommandTable::key(row, m_preferences.shortcutChoice(*row.configurableKey))
                : row.key);
    }
    // Triggering a checkable action flips its check by itself; this puts it back in line with the
    // stored setting.
    m_actions.value(BrowserCommand::toggleHiddenFiles)->setChecked(m_preferences.showsHiddenFiles());
}

void BrowserCommandActions::trigger(BrowserCommand command) {
    if (goesToTextFirst(command)) {
        const QString operation = QString::fromUtf16(BrowserCommandTable::row(command).name);
        if (QWidget* text = textTarget(operation)) {
            // The row's name serves twice, as the operation textTarget() compares and as the slot
            // invoked by name, so these rows must be named exactly like the widgets' slots.
            QMetaObject::invokeMethod(text, operation.toLatin1().constData());
            return;
        }
    }
    m_dispatcher.run(command, {});
}

// The field wins over the file action, as in trigger(): a file action 移動 gives 移動を取り消す, but 取り消す
// alone while the field can undo.
QString BrowserCommandActions::undoTitle(bool textCanUndo, const std::optional<QString>& fileActionName) {
    if (textCanUndo || !fileActionName)
        return u"取り消す"_s;
    return *fileActionName + u"を取り消す"_s;
}

QString BrowserCommandActions::redoTitle(bool textCanRedo, const std::optional<QString>& fileActionName) {
    if (textCanRedo || !fileActionName)
        return u"やり直す"_s;
    return *fileActionName + u"をやり直す"_s;
}

// No focus, or focus on another kind of widget, gives nullptr. The multi-line editors keep their
// undo history in the document, so it is read from there.
QWidget* BrowserCommandActions::textTarget(const QString& operation) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    if (QLineEdit* line = lineEditOf(focus))
        return takes(line, operation, line->isUndoAvailable(), line->isRedoAvailable());
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return takes(text, operation, text->document()->isUndoAvailable(),
                     text->document()->isRedoAvailable());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return takes(plain, operation, plain->document()->isUndoAvailable(),
                     plain->document()->isRedoAvailable());
    return nullptr;
}

} // namespace sorvandel
