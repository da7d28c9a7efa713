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

KeyMonitorAction decideKeyMonitorAction(const KeyMonitorInputs& inputs, const KeyMonitorContext& context,
                                        int key, Qt::KeyboardModifiers modifiers) {
    if (!inputs.isActive || context.showsSheet)
        return KeyMonitorAction::pass;
    const Qt::KeyboardModifiers significant = KeyRouter::significantModifiers(modifiers);
    if (!context.isOwnWindow) {
        const bool previewArrow = context.showsQuickLook && (key == Qt::Key_Up || key == Qt::Key_Down) &&
                                  significant == Qt::NoModifier && inputs.list;
        return previewArrow ? KeyMonitorAction::verticalNavigation : KeyMonitorAction::pass;
    }
    // The keys are the command table's, with the rename key the user chose.
    const ShortcutChoice renameChoice = inputs.renameShortcutChoice;
    const std::optional<BrowserCommand> command = BrowserCommandTable::commandForKey(
        BrowserKeyReceiver::keyMonitor, key, modifiers, [renameChoice](ShortcutAction action) {
            return action == ShortcutAction::rename ? renameChoice : ShortcutChoice::standard;
        });
    if (context.focusIsEditableText) {
        return command == BrowserCommand::selectAll ? KeyMonitorAction::selectAllText
                                                    : KeyMonitorAction::pass;
    }
    // The preview window shows without the keyboard: its closing key reaches it from here.
    if (context.showsQuickLook && inputs.canCloseQuickLook &&
        QKeySequence(QKeyCombination(significant, Qt::Key(key))) ==
            BrowserCommandTable::row(BrowserCommand::closeQuickLook).key)
        return KeyMonitorAction::closeQuickLook;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && significant == Qt::NoModifier && inputs.list)
        return KeyMonitorAction::verticalNavigation;
    if (!command)
        return KeyMonitorAction::pass;
    switch (*command) {
    case BrowserCommand::switchPane:
        return inputs.canSwitchPane ? KeyMonitorAction::switchPane : KeyMonitorAction::pass;
    case BrowserCommand::selectAll:
        return KeyMonitorAction::selectAll;
    case BrowserCommand::moveToTrash:
        return inputs.canMoveSelectionToTrash ? KeyMonitorAction::moveToTrash : KeyMonitorAction::pass;
    case BrowserCommand::open: {
        // Return (rename on F2) opens whatever is selected; the open key only with a selection.
        const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
        return isReturn || inputs.canOpenSelection ? KeyMonitorAction::open : KeyMonitorAction::pass;
    }
    case BrowserCommand::goBack:
        return KeyMonitorAction::navigateBack;
    case BrowserCommand::goForward:
        return KeyMonitorAction::navigateForward;
    case BrowserCommand::rename:
        return KeyMonitorAction::rename;
    default:
        return KeyMonitorAction::pass;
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
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        context.isOwnWindow = widget->window() == window;
    else if (auto* receiverWindow = qobject_cast<QWindow*>(receiver))
        context.isOwnWindow = receiverWindow == window->windowHandle();
    else
        context.isOwnWindow = window->isActiveWindow();
    context.showsSheet = SheetPresenter::isShownIn(window) ||
                         (QApplication::activeModalWidget() && QApplication::activeModalWidget() != window);
    QWidget* focus = window->focusWidget();
    context.focusIsEditableText = isEditableText(focus);
    context.showsQuickLook = QuickLookController::shared()->isPanelVisible();

    const KeyMonitorAction action =
        decideKeyMonitorAction(m_inputs, context, event->key(), event->modifiers());
    if (action != KeyMonitorAction::selectAllText)
        return perform(action, event);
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

bool BrowserKeyboardShortcutMonitor::perform(KeyMonitorAction action, QKeyEvent* event) {
    // The keys act on the active pane, which is this one.
    const auto run = [this](BrowserCommand command,
                            BrowserCommandSurface surface = BrowserCommandSurface::itemMenu) {
        m_dispatcher.run(command, {.surface = surface});
        return true;
    };
    switch (action) {
    case KeyMonitorAction::pass:
    case KeyMonitorAction::selectAllText:
        return false;
    case KeyMonitorAction::verticalNavigation:
        return event && navigateList(event);
    case KeyMonitorAction::switchPane:
        return run(BrowserCommand::switchPane);
    case KeyMonitorAction::selectAll:
        return run(BrowserCommand::selectAll);
    case KeyMonitorAction::moveToTrash:
        // The trash key keeps the window's rule (not while busy), where the item menu's entry trashes.
        return run(BrowserCommand::moveToTrash, BrowserCommandSurface::standard);
    case KeyMonitorAction::open:
        return run(BrowserCommand::open);
    case KeyMonitorAction::navigateBack:
        return run(BrowserCommand::goBack);
    case KeyMonitorAction::navigateForward:
        return run(BrowserCommand::goForward);
    case KeyMonitorAction::rename:
        return run(BrowserCommand::rename);
    case KeyMonitorAction::closeQuickLook:
        return run(BrowserCommand::closeQuickLook);
    }
    return false;
}

bool BrowserKeyboardShortcutMonitor::navigateList(QKeyEvent* event) const {
    FileTableView* list = m_inputs.list;
    if (!list || !list->isVisible())
        return false;
    // The focus in another item view keeps its own arrows.
    auto* focused = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
    if (focused && focused != list)
        return false;
    const bool handled = list->handleVerticalNavigation(event);
    if (handled && !list->hasFocus())
        list->setFocus(Qt::OtherFocusReason);
    return handled;
}

} // namespace sorvandel
