/*
 * Turns key events into actions on a pane in three stages. handle() gathers the facts about
 * window, sheet, focus and preview into a context; keyMonitorDecision() derives from it a command,
 * a step of the monitor's own, or nothing; perform() carries that out. Commands go to the
 * dispatcher, while list movement and selecting a field's text are done here. The boolean result
 * travels back to KeyRouter through the handler registered in the constructor, and is false when
 * nothing was done.
 */
#include "window/BrowserKeyboardShortcutMonitor.h"

#include "browser/BrowserCommandDispatcher.h"
#include "files/QuickLookController.h"
#include "views/FileItemViewHooks.h"
#include "views/FileTableView.h"
#include "views/KeyRouter.h"
#include "window/SheetPresenter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace sorvandel {

// The rules are tried in order and the first match decides: active pane without a sheet, own
// window, text focus, the preview's closing key, list arrows, then the table's commands. Nothing
// is carried out here.
KeyMonitorDecision keyMonitorDecision(const KeyMonitorInputs& inputs, const KeyMonitorContext& context,
                                      const BrowserCommandDispatcher& dispatcher, int key,
                                      Qt::KeyboardModifiers modifiers) {
    if (!inputs.isActive || context.showsSheet)
        return {};
    const Qt::KeyboardModifiers significant = KeyRouter::significantModifiers(modifiers);
    const bool isListArrow =
        (key == Qt::Key_Up || key == Qt::Key_Down) && significant == Qt::NoModifier && inputs.list;
    if (!context.isOwnWindow) {
        // Keys sent to another window are ignored, except plain Up and Down while the preview is
        // showing, which still step through the pane's list.
        if (context.showsQuickLook && isListArrow)
            return KeyMonitorOwnStep::moveInList;
        return {};
    }
    // The keys are the command table's, with the rename key the user chose.
    const ShortcutChoice renameChoice = inputs.renameShortcutChoice;
    const std::optional<BrowserCommand> command = BrowserCommandTable::commandForKey(
        BrowserKeyReceiver::keyMonitor, key, modifiers, [renameChoice](ShortcutAction action) {
            return action == ShortcutAction::rename ? renameChoice : ShortcutChoice::standard;
        });
    // This comes before the arrow and command rules, so Up, Down and Return stay with the text
    // being edited; select-all acts on the field instead of the files.
    if (context.focusIsEditableText) {
        if (command == BrowserCommand::selectAll)
            return KeyMonitorOwnStep::selectFieldText;
        return {};
    }
    const auto enabled = [&dispatcher](BrowserCommand row) { return dispatcher.isEnabled(row, {}); };
    // The preview window shows without the keyboard: its closing key reaches it from here.
    if (context.showsQuickLook &&
        QKeySequence(QKeyCombination(significant, Qt::Key(key))) ==
            BrowserCommandTable::row(BrowserCommand::closeQuickLook).key &&
        enabled(BrowserCommand::closeQuickLook))
        return BrowserCommand::closeQuickLook;
    if (isListArrow)
        return KeyMonitorOwnStep::moveInList;
    if (!command)
        return {};
    switch (*command) {
    // run() returns true whatever the dispatcher does, so a disabled command has to be dropped
    // here for its key to count as unhandled.
    case BrowserCommand::switchPane:
    case BrowserCommand::moveToTrash:
        if (!enabled(*command))
            return {};
        return *command;
    case BrowserCommand::open: {
        // Return (rename on F2) opens whatever is selected; the open key only with a selection.
        const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (!isReturn && !enabled(*command))
            return {};
        return *command;
    }
    case BrowserCommand::selectAll:
    case BrowserCommand::goBack:
    case BrowserCommand::goForward:
    case BrowserCommand::rename:
        return *command;
    // Other commands found for the key are dropped; a new row for this receiver needs its own case
    // above.
    default:
        return {};
    }
}

BrowserKeyboardShortcutMonitor::BrowserKeyboardShortcutMonitor(QWidget* pane,
                                                               BrowserCommandDispatcher& dispatcher)
    : QObject(pane)
    , m_pane(pane)
    , m_dispatcher(dispatcher) {
    KeyRouter::instance().addHandler(
        this, KeyRouter::paneMonitor,
        [this](QKeyEvent* event, QObject* receiver) { return handle(event, receiver); });
}

bool BrowserKeyboardShortcutMonitor::isEditableText(const QWidget* widget) {
    return FileItemViewHooks::isEditableText(widget);
}

bool BrowserKeyboardShortcutMonitor::handle(QKeyEvent* event, QObject* receiver) {
    if (!m_pane || !m_pane->window())
        return false;
    QWidget* window = m_pane->window();
    KeyMonitorContext context;
    // A widget is matched by its top-level window and a QWindow by its handle; for other
    // receivers, the pane's window counts if it is active.
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        context.isOwnWindow = widget->window() == window;
    else if (auto* receiverWindow = qobject_cast<QWindow*>(receiver))
        context.isOwnWindow = receiverWindow == window->windowHandle();
    else
        context.isOwnWindow = window->isActiveWindow();
    // A modal widget elsewhere counts as a sheet, but a pane whose own window is the modal one
    // keeps its keys.
    context.showsSheet = SheetPresenter::isShownIn(window) ||
                         (QApplication::activeModalWidget() && QApplication::activeModalWidget() != window);
    // Asks the window, not the application, so its focus widget is known even while the preview is
    // the active window.
    context.focusIsEditableText = isEditableText(window->focusWidget());
    context.showsQuickLook = QuickLookController::shared()->isPanelVisible();

    return perform(decide(context, event->key(), event->modifiers()), event);
}

KeyMonitorDecision BrowserKeyboardShortcutMonitor::decide(const KeyMonitorContext& context, int key,
                                                          Qt::KeyboardModifiers modifiers) const {
    return keyMonitorDecision(m_inputs, context, m_dispatcher, key, modifiers);
}

// A decision with neither a command nor a step ends at the final false. Only list movement needs
// the event, so a null one fails just there.
bool BrowserKeyboardShortcutMonitor::perform(const KeyMonitorDecision& decision, QKeyEvent* event) {
    if (const auto* command = std::get_if<BrowserCommand>(&decision))
        return run(*command);
    if (const auto* step = std::get_if<KeyMonitorOwnStep>(&decision)) {
        switch (*step) {
        case KeyMonitorOwnStep::selectFieldText:
            return selectFieldText();
        case KeyMonitorOwnStep::moveInList:
            return event && navigateList(event);
        }
    }
    return false;
}

bool BrowserKeyboardShortcutMonitor::run(BrowserCommand command) {
    // The keys act on the active pane, which is this one. The trash key keeps the window's rule (not
    // while busy), where the item menu's entry trashes.
    const BrowserCommandSurface surface = command == BrowserCommand::moveToTrash
                                              ? BrowserCommandSurface::standard
                                              : BrowserCommandSurface::itemMenu;
    m_dispatcher.run(command, {.surface = surface});
    return true;
}

// These widget classes share no selectAll(), so each kind is tried in turn; focus on anything else
// returns false.
bool BrowserKeyboardShortcutMonitor::selectFieldText() const {
    QWidget* focus = m_pane && m_pane->window() ? m_pane->window()->focusWidget() : nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        line->selectAll();
    else if (auto* text = qobject_cast<QTextEdit*>(focus))
        text->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        plain->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
        spin->selectAll();
    else
        return false;
    return true;
}

bool BrowserKeyboardShortcutMonitor::navigateList(QKeyEvent* event) const {
    FileTableView* list = m_inputs.list;
    if (!list || !list->isVisible())
        return false;
    // The focus in another item view keeps its own arrows.
    auto* focused = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
    // With no focus, or focus on a button, the cast gives null and the list still moves.
    if (focused && focused != list)
        return false;
    const bool handled = list->handleVerticalNavigation(event);
    // Focus follows only a movement the list handled, so a declined arrow leaves it where it was.
    if (handled && !list->hasFocus())
        list->setFocus(Qt::OtherFocusReason);
    return handled;
}

} // namespace sorvandel
