/*
 * Checks which keys the pane's shortcut monitor takes and which it lets through. The first test
 * calls the decision function directly with a table of keys, flags and contexts; the other two
 * send key events through real windows, where menu actions share the monitor's shortcuts. A
 * recording dispatcher supplies the set of commands on offer and logs those that run, so comparing
 * its log with the menu's shows who got a key. The helpers at the top turn one set of flags into
 * both the monitor's inputs and the dispatcher's offers, which keeps the two consistent.
 */
#include "views/FileTableView.h"
#include "views/KeyRouter.h"
#include "window/BrowserKeyboardShortcutMonitor.h"
#include "window/SheetPresenter.h"

#include "support/QtPrinters.h"
#include "support/RecordingDispatcher.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// The expected decisions, by the row a key runs or the monitor's own step; `pass` lets the key on.
namespace A {
// A default-constructed decision means the monitor leaves the key alone; the table compares
// against it like any other result.
const KeyMonitorDecision pass{};
// A decision converts from either kind of value: a step the monitor carries out itself, as here
// and in the next constant, or a command for the dispatcher, as in the rest.
const KeyMonitorDecision selectAllText = KeyMonitorOwnStep::selectFieldText;
const KeyMonitorDecision verticalNavigation = KeyMonitorOwnStep::moveInList;
const KeyMonitorDecision switchPane = BrowserCommand::switchPane;
const KeyMonitorDecision selectAll = BrowserCommand::selectAll;
const KeyMonitorDecision moveToTrash = BrowserCommand::moveToTrash;
const KeyMonitorDecision open = BrowserCommand::open;
const KeyMonitorDecision navigateBack = BrowserCommand::goBack;
const KeyMonitorDecision navigateForward = BrowserCommand::goForward;
const KeyMonitorDecision rename = BrowserCommand::rename;
const KeyMonitorDecision closeQuickLook = BrowserCommand::closeQuickLook;
} // namespace A

// The defaults describe an active pane with each command on offer but no list. Cases override
// single fields with designated initialisers, which must follow the order of declaration, so
// reordering these fields breaks rows that set two of them.
struct Flags {
    bool active = true;
    // In the table, standard makes Return rename and lets F2 pass; alternate makes Return open and
    // F2 rename; disabled lets Return pass.
    ShortcutChoice rename = ShortcutChoice::standard;
    bool canOpen = true;
    bool canTrash = true;
    bool canSwitch = true;
    // Off by default, so rows for Up and Down must ask for a list before they can expect
    // navigation.
    bool list = false;
    bool canCloseQuickLook = true;
};

// `list` stands for the pane's list where the flags have one.
KeyMonitorInputs inputsFor(const Flags& flags, FileTableView* list = nullptr) {
    KeyMonitorInputs inputs;
    inputs.isActive = flags.active;
    inputs.renameShortcutChoice = flags.rename;
    // The table hands the same list to every case, so the flag and not the pointer decides whether
    // the monitor sees one.
    if (flags.list)
        inputs.list = list;
    return inputs;
}

// A workspace with one selected item in two panes, not busy: every row the monitor runs is enabled
// unless the flags take it away.
BrowserCommandState enablingState() {
    return {.selectionCount = 1, .canGoBack = true, .canGoForward = true, .hasOtherPane = true};
}

// The rows the dispatcher offers under the flags.
std::set<BrowserCommand> offeredFor(const Flags& flags) {
    // Starts from the full set and takes away, so commands without a flag, such as rename, goBack
    // and selectAll, stay on offer in every case.
    std::set<BrowserCommand> offered = sorvandel::testing::everyBrowserCommand();
    if (!flags.canOpen)
        offered.erase(BrowserCommand::open);
    if (!flags.canTrash)
        offered.erase(BrowserCommand::moveToTrash);
    if (!flags.canSwitch)
        offered.erase(BrowserCommand::switchPane);
    if (!flags.canCloseQuickLook)
        offered.erase(BrowserCommand::closeQuickLook);
    return offered;
}

// A dispatcher whose enabled answers follow the flags.
struct FlagDispatcher {
    // The dispatcher writes its log here, so this list is declared first: it exists before the
    // dispatcher is built and outlives it.
    QStringList ran;
    sorvandel::testing::RecordingDispatcher dispatcher;

    explicit FlagDispatcher(const Flags& flags)
        : dispatcher(ran, offeredFor(flags)) {
        // The state says a selection, a history and a second pane exist; what a flag takes away is
        // missing from the offered set instead.
        dispatcher.current = enablingState();
    }
};

} // namespace

// No event is sent here: each row states a key, its modifiers, the flags and the context, and the
// decision expected for them.
TEST(BrowserKeyboardShortcutMonitor, DecisionTable) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        Flags flags;
        KeyMonitorContext context;
        KeyMonitorDecision action;
    };
    // The contexts below are positional: the key came to the pane's own window, a sheet is up, a
    // text field has the focus, the preview window is up. This one keeps the defaults, an ordinary
    // key in the pane's window.
    const KeyMonitorContext plain;
    const KeyMonitorContext text{true, false, true};
    const KeyMonitorContext sheet{true, true, false};
    const KeyMonitorContext otherWindow{false, false, false};
    // Differs from the next one in its first flag: here the key arrives in the preview window
    // itself, there in the pane's window while the preview is up. Down moves the list from here,
    // but Escape is left to the preview; from the pane's window Escape closes it.
    const KeyMonitorContext previewWindow{false, false, false, true};
    const KeyMonitorContext previewUp{true, false, false, true};
    const KeyMonitorContext previewUpText{true, false, true, true};
    // Worked row: "Tab with one pane passes" sets canSwitch to false, offeredFor drops switchPane,
    // and the expected switchPane becomes pass. The alternate Return row is the exception to this
    // gating: with canOpen false it still expects open, while Ctrl+O under the same flag passes.
    const std::vector<Case> cases{
        {"select all", Qt::Key_A, ctrl, {}, plain, A::selectAll},
        {"select all in a text field selects its text", Qt::Key_A, ctrl, {}, text, A::selectAllText},
        {"Return in a text field passes", Qt::Key_Return, none, {}, text, A::pass},
        {"Tab in a text field passes", Qt::Key_Tab, none, {}, text, A::pass},
        {"a sheet takes every key", Qt::Key_A, ctrl, {}, sheet, A::pass},
        {"another window's key passes", Qt::Key_Return, none, {}, otherWindow, A::pass},
        {"inactive pane passes", Qt::Key_A, ctrl, {.active = false}, plain, A::pass},
        {"caps lock spoils nothing, keypad neither",
         Qt::Key_A,
         ctrl | Qt::KeypadModifier,
         {},
         plain,
         A::selectAll},
        {"select all with shift passes", Qt::Key_A, ctrl | Qt::ShiftModifier, {}, plain, A::pass},
        {"Tab switches two panes", Qt::Key_Tab, none, {}, plain, A::switchPane},
        {"Tab with one pane passes", Qt::Key_Tab, none, {.canSwitch = false}, plain, A::pass},
        {"Shift+Tab passes", Qt::Key_Backtab, Qt::ShiftModifier, {}, plain, A::pass},
        {"Tab with Shift held passes", Qt::Key_Tab, Qt::ShiftModifier, {}, plain, A::pass},
        {"Ctrl+Alt+O passes", Qt::Key_O, ctrl | Qt::AltModifier, {}, plain, A::pass},
        {"Ctrl+Shift+Backspace passes", Qt::Key_Backspace, ctrl | Qt::ShiftModifier, {}, plain, A::pass},
        {"alternate Shift+F2 renames",
         Qt::Key_F2,
         Qt::ShiftModifier,
         {.rename = ShortcutChoice::alternate},
         plain,
         A::rename},
        {"alternate Ctrl+F2 passes", Qt::Key_F2, ctrl, {.rename = ShortcutChoice::alternate}, plain, A::pass},
        {"trash", Qt::Key_Backspace, ctrl, {}, plain, A::moveToTrash},
        {"forward delete trashes", Qt::Key_Delete, ctrl, {}, plain, A::moveToTrash},
        {"trash with nothing to trash passes", Qt::Key_Backspace, ctrl, {.canTrash = false}, plain, A::pass},
        {"open", Qt::Key_O, ctrl, {}, plain, A::open},
        {"open with nothing selected passes", Qt::Key_O, ctrl, {.canOpen = false}, plain, A::pass},
        {"back with more modifiers", Qt::Key_Left, ctrl | Qt::AltModifier, {}, plain, A::navigateBack},
        {"forward", Qt::Key_Right, ctrl, {}, plain, A::navigateForward},
        {"plain Left passes", Qt::Key_Left, none, {}, plain, A::pass},
        {"Return renames", Qt::Key_Return, none, {}, plain, A::rename},
        {"Shift+Return renames", Qt::Key_Return, Qt::ShiftModifier, {}, plain, A::rename},
        {"keypad Enter renames", Qt::Key_Enter, Qt::KeypadModifier, {}, plain, A::rename},
        {"Ctrl+Return passes", Qt::Key_Return, ctrl, {}, plain, A::pass},
        {"alternate Return opens even with nothing selected",
         Qt::Key_Return,
         none,
         {.rename = ShortcutChoice::alternate, .canOpen = false},
         plain,
         A::open},
        {"alternate F2 renames", Qt::Key_F2, none, {.rename = ShortcutChoice::alternate}, plain, A::rename},
        {"standard F2 passes", Qt::Key_F2, none, {}, plain, A::pass},
        {"disabled Return passes",
         Qt::Key_Return,
         none,
         {.rename = ShortcutChoice::disabled},
         plain,
         A::pass},
        {"Up goes to the list", Qt::Key_Up, none, {.list = true}, plain, A::verticalNavigation},
        {"Up without a list passes", Qt::Key_Down, none, {}, plain, A::pass},
        {"Shift+Up passes", Qt::Key_Up, Qt::ShiftModifier, {.list = true}, plain, A::pass},
        {"Down in the preview window moves the list",
         Qt::Key_Down,
         none,
         {.list = true},
         previewWindow,
         A::verticalNavigation},
        {"Down in another window moves nothing", Qt::Key_Down, none, {.list = true}, otherWindow, A::pass},
        {"other keys of the preview window pass", Qt::Key_A, ctrl, {.list = true}, previewWindow, A::pass},
        {"Ctrl+C passes to the menus", Qt::Key_C, ctrl, {}, plain, A::pass},
        {"Escape closes the preview window", Qt::Key_Escape, none, {}, previewUp, A::closeQuickLook},
        {"Escape without the preview window passes", Qt::Key_Escape, none, {}, plain, A::pass},
        {"Shift+Escape passes", Qt::Key_Escape, Qt::ShiftModifier, {}, previewUp, A::pass},
        {"Escape in a text field is the field's", Qt::Key_Escape, none, {}, previewUpText, A::pass},
        {"Escape in the preview window is its own", Qt::Key_Escape, none, {}, previewWindow, A::pass},
        {"Escape with no close command passes",
         Qt::Key_Escape,
         none,
         {.canCloseQuickLook = false},
         previewUp,
         A::pass},
        {"Space with the preview window up passes to the view", Qt::Key_Space, none, {}, previewUp, A::pass},
    };
    // An empty, unshown list is enough, because the table checks the decision to navigate and not
    // the movement.
    FileTableView list;
    for (const Case& c : cases) {
        // Names the row in a failure message; EXPECT_EQ then lets the remaining rows run.
        SCOPED_TRACE(c.name);
        // Built anew for each row, so a command withdrawn for one case is back on offer for the
        // next.
        const FlagDispatcher answers(c.flags);
        EXPECT_EQ(
            keyMonitorDecision(inputsFor(c.flags, &list), c.context, answers.dispatcher, c.key, c.modifiers),
            c.action);
    }
}

// The real route: the monitor acts before a menu shortcut of the same window and swallows the key;
// keys it passes reach the menu and the focused widget.
TEST(BrowserKeyboardShortcutMonitor, ActsBeforeMenusOnlyInItsWindowWithoutASheet) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new QWidget(&window);
    auto* list = new QListWidget(pane);
    // Sits beside the pane, not in it: the field shares the window with the monitored pane but is
    // outside the widget the monitor is given.
    auto* field = new QLineEdit(&window);
    layout->addWidget(pane);
    layout->addWidget(field);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->addWidget(list);
    // The window's presenter, a child of the window as in the browser window.
    SheetPresenter sheets(&window, &window);
    int menuOpened = 0;
    auto* menuOpen = new QAction(&window);
    // The same key as the monitor's open command, so the two counters tell which route took it.
    menuOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    window.addAction(menuOpen);
    QObject::connect(menuOpen, &QAction::triggered, [&] { ++menuOpened; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Window shortcuts fire in the active window, so the menu half of the test depends on this.
    window.activateWindow();

    QStringList ran;
    sorvandel::testing::RecordingDispatcher dispatcher(ran, offeredFor({}));
    dispatcher.current = enablingState();
    BrowserKeyboardShortcutMonitor monitor(pane, dispatcher);
    // The log holds command names and is counted afresh at each call, so the numbers below are
    // running totals.
    const auto opened = [&] { return ran.count(u"open"_s); };
    const auto selectedAll = [&] { return ran.count(u"selectAll"_s); };
    monitor.setInputs(inputsFor({}));

    list->setFocus();
    QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened(), 1);
    // Still 0 because the monitor swallowed the key before the menu's shortcut could fire.
    EXPECT_EQ(menuOpened, 0);

    // Withdrawn while the monitor is live: it must consult the dispatcher at each key press. The
    // second Ctrl+O therefore leaves opened at 1 and raises menuOpened from 0 to 1.
    dispatcher.offered.erase(BrowserCommand::open);
    QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened(), 1);
    EXPECT_EQ(menuOpened, 1);

    field->setFocus();
    field->setText(u"abc"_s);
    // Starts with no selection, so the selected "abc" below can come from Ctrl+A alone.
    field->deselect();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedAll(), 0);
    EXPECT_EQ(field->selectedText(), u"abc"_s);

    // A sheet is up: the key reaches the sheet untouched.
    auto* dialog = new QDialog;
    auto* dialogField = new QLineEdit(dialog);
    sheets.present(dialog);
    dialogField->setFocus();
    QTest::keyClick(dialogField, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedAll(), 0);
    // Nor does the pane take a key of its own window while the sheet is up.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedAll(), 0);
    // The sheet has to go before the final check, which expects the pane to take keys again.
    dialog->reject();

    // Another window's keys pass.
    QWidget other;
    auto* otherList = new QListWidget(&other);
    other.show();
    QTest::keyClick(otherList, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedAll(), 0);

    list->setFocus();
    // The same key that was refused three times now counts once, which shows that the earlier
    // zeros came from the field, the sheet and the other window, not from a monitor that had
    // stopped working.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedAll(), 1);
}

// A focused text field (the search field, an inline rename) keeps the keys it edits with: neither the
// pane's monitor nor a menu shortcut of the same key runs a file command. Without a text field in focus
// the same keys reach the commands.
TEST(KeyRouter, ATextFieldKeepsItsEditingKeys) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new QWidget(&window);
    auto* list = new QListWidget(pane);
    (new QVBoxLayout(pane))->addWidget(list);
    auto* field = new QLineEdit(&window);
    layout->addWidget(pane);
    layout->addWidget(field);
    // Kept apart from the monitor's log, so a command run by the wrong route shows up under its
    // own name.
    QStringList menuRan;
    // These four keys are also word-wise editing or movement keys of a line edit, so each has
    // three possible takers: the field, the monitor and the menu.
    for (const auto& [key, name] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Backspace), u"trash"_s},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_Delete), u"delete"_s},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_Left), u"back"_s},
                                    std::pair{QKeySequence(Qt::CTRL | Qt::Key_Right), u"forward"_s}}) {
        auto* item = new QAction(&window);
        item->setShortcut(key);
        window.addAction(item);
        // The name is captured by value because the pairs last only as long as the loop, while the
        // action fires later.
        QObject::connect(item, &QAction::triggered, [&menuRan, name] { menuRan.append(name); });
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QStringList monitorRan;
    sorvandel::testing::RecordingDispatcher dispatcher(monitorRan, offeredFor({}));
    dispatcher.current = enablingState();
    BrowserKeyboardShortcutMonitor monitor(pane, dispatcher);
    monitor.setInputs(inputsFor({}));

    field->setFocus();
    // Whether a key belongs to a text field depends on the focus, so the test waits until the
    // focus has really moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));
    field->setText(u"abc def ghi"_s);
    // The cursor is at the end of "abc def ghi", so the last word goes and "abc def " remains,
    // with its trailing space.
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(field->text(), u"abc def "_s);
    // Moves from the end to before "def", so the deletion that follows removes that word and
    // leaves "abc" plus spaces. Trimming keeps the check independent of how many spaces remain.
    QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(field->text().trimmed(), u"abc"_s);
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(field->selectedText(), field->text());
    field->deselect();
    // Ctrl+Right must move the cursor instead of going forward; the cleared selection then lets
    // Ctrl+A prove itself.
    QTest::keyClick(field, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), field->text());
    // Both logs are still empty after all the editing keys above, including the four that the menu
    // also claims.
    EXPECT_EQ(monitorRan, QStringList());
    EXPECT_EQ(menuRan, QStringList());

    // A read-only field edits nothing: the command gets the key.
    field->setReadOnly(true);
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(monitorRan, QStringList{u"moveToTrash"_s});
    // The trash key keeps the menu bar's rule; the other keys take the item menu's.
    EXPECT_EQ(dispatcher.contexts.last().surface, BrowserCommandSurface::standard);
    field->setReadOnly(false);

    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }));
    // Drops the entry left by the read-only field, so the comparison below covers the list's two
    // keys alone.
    monitorRan.clear();
    QTest::keyClick(list, Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(monitorRan, (QStringList{u"moveToTrash"_s, u"goBack"_s}));
    // The last context belongs to goBack, the second key; it names the item menu's surface and no
    // pane.
    EXPECT_EQ(dispatcher.contexts.last().surface, BrowserCommandSurface::itemMenu);
    EXPECT_FALSE(dispatcher.contexts.last().pane);
    dispatcher.offered.erase(BrowserCommand::moveToTrash);
    QTest::keyClick(list, Qt::Key_Backspace, Qt::ControlModifier);
    // With moveToTrash withdrawn the monitor lets the key on and the menu's action runs. The
    // single entry also shows that the two earlier keys did not reach the menu as well.
    EXPECT_EQ(menuRan, QStringList{u"trash"_s});
}
