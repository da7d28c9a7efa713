#pragma once

#include "browser/BrowserCommandTable.h"
#include "preferences/ShortcutChoice.h"

#include <QObject>
#include <QPointer>
#include <variant>

class QKeyEvent;
class QWidget;

namespace sorvandel {

class BrowserCommandDispatcher;
class FileTableView;

// What the monitor itself does with a key that runs no row of the command table.
enum class KeyMonitorOwnStep {
    // The focused text field selects all its text.
    selectFieldText,
    // The pane's list moves by the key (Up or Down).
    moveInList,
};

// The monitor's decision for one key: the row it runs through the dispatcher, or a step of its own, or
// neither (std::monostate: the key passes on to the menus and the focused view).
using KeyMonitorDecision = std::variant<std::monostate, BrowserCommand, KeyMonitorOwnStep>;

// The state the window hands a pane's monitor on every update. Whether a row may take its key is not
// here: the decision asks the window's dispatcher when the key arrives.
struct KeyMonitorInputs {
    bool isActive = false;
    ShortcutChoice renameShortcutChoice = ShortcutChoice::standard;
    // The pane's list, whose Up and Down the monitor moves it by while it is shown and no other item
    // view has the focus (that one keeps its own arrows); the list then takes the focus. None while the
    // pane shows no list.
    QPointer<FileTableView> list;
};

// Where the key arrives.
struct KeyMonitorContext {
    // The event belongs to the pane's window, or has no window while the pane's window is active.
    bool isOwnWindow = true;
    // A sheet (a window-modal dialog) is up in the pane's window.
    bool showsSheet = false;
    // The focus is in an editable text field.
    bool focusIsEditableText = false;
    // The preview window is up: the list's Up and Down reach the pane from whatever window has them.
    bool showsQuickLook = false;
};

// The decision of the pane's key monitor for a key (Qt key code) and modifiers: the key becomes a row by
// the command table's keys under the user's rename choice, and the switch, trash, open (Ctrl+O only) and
// close-preview keys are taken only while the dispatcher enables their rows over the workspace as it is
// now; the other rows' keys are always taken (a disabled row then does nothing). Reads nothing but its
// arguments and the dispatcher's isEnabled. Keys follow the program's key table: Command is Ctrl,
// Delete is Backspace, Forward Delete is Delete.
KeyMonitorDecision keyMonitorDecision(const KeyMonitorInputs& inputs, const KeyMonitorContext& context,
                                      const BrowserCommandDispatcher& dispatcher, int key,
                                      Qt::KeyboardModifiers modifiers);

// The invisible key monitor of one pane: a KeyRouter handler that, while its pane is the active pane and
// its window shows no sheet (the window's SheetPresenter, a child of the window, is busy, or another
// modal dialog is up), turns the keys of the table into the window's commands (through its dispatcher,
// on the active pane: the trash key under the menu bar's rule, the others under the item menu's) and
// swallows them; everything else passes on to the menus and the focused view. Lives as long as its
// pane; the dispatcher outlives it. Main thread.
class BrowserKeyboardShortcutMonitor final : public QObject {
    Q_OBJECT
public:
    // `pane` is the pane's view.
    BrowserKeyboardShortcutMonitor(QWidget* pane, BrowserCommandDispatcher& dispatcher);

    void setInputs(KeyMonitorInputs inputs) { m_inputs = std::move(inputs); }
    const KeyMonitorInputs& inputs() const { return m_inputs; }
    // The decision for a key under this monitor's inputs and dispatcher.
    KeyMonitorDecision decide(const KeyMonitorContext& context, int key,
                              Qt::KeyboardModifiers modifiers) const;
    // Does what the monitor decided for a key (`event` is the key, for the list's arrows; the field's
    // text is selected in the window's focused widget); returns whether the key is taken.
    bool perform(const KeyMonitorDecision& decision, QKeyEvent* event = nullptr);

    // Whether the focused widget is a text field that edits (a non-read-only line edit, text edit, plain
    // text edit or spin box; an item view that is editing has given the focus to such an editor).
    static bool isEditableText(const QWidget* widget);

private:
    bool handle(QKeyEvent* event, QObject* receiver);
    // Runs the row on the active pane: the trash key under the menu bar's rule, the others under the
    // item menu's.
    bool run(BrowserCommand command);
    // The list's Up or Down; whether the list moved.
    bool navigateList(QKeyEvent* event) const;
    // Selects the text of the window's focused text field; whether there was one.
    bool selectFieldText() const;

    QPointer<QWidget> m_pane;
    BrowserCommandDispatcher& m_dispatcher;
    KeyMonitorInputs m_inputs;
};

} // namespace sorvandel
