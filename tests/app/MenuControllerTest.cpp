#include "app/MenuController.h"
#include "platform/DefaultsStore.h"
#include "preferences/AppPreferences.h"
#include "preferences/KeyTable.h"
#include "views/FileTableView.h"
#include "window/BrowserKeyboardShortcutMonitor.h"
#include "window/BrowserToolbar.h"

#include "support/QtPrinters.h"
#include "support/RecordingDispatcher.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// The argument a command ran with, as the items show it.
QString argumentText(const CommandContext& context) {
    if (const auto* option = std::get_if<FileSortOption>(&context.argument))
        return u" "_s + toRawValue(*option);
    if (const auto* order = std::get_if<SortOrder>(&context.argument))
        return *order == SortOrder::ascending ? u" true"_s : u" false"_s;
    if (const auto* position = std::get_if<TabPosition>(&context.argument))
        return u" "_s + QString::number(position->index);
    if (const auto* application = std::get_if<OpenWithApplication>(&context.argument))
        return u" "_s + application->id;
    return {};
}

struct Fixture {
    InMemoryDefaultsStore defaults;
    AppPreferences preferences{defaults};
    QMainWindow window;
    QStringList ran;
    sorvandel::testing::RecordingDispatcher dispatcher{ran, sorvandel::testing::everyBrowserCommand()};
    BrowserCommandActions shared{dispatcher, preferences};
    std::unique_ptr<MenuController> menus;

    Fixture() { menus = std::make_unique<MenuController>(window.menuBar(), shared, MenuCommands{}); }
    // The rows run, by the names of their items, each with its argument.
    QStringList calls() const {
        QStringList out;
        for (qsizetype i = 0; i < ran.size(); ++i)
            out.append(ran.at(i) + argumentText(dispatcher.contexts.at(i)));
        return out;
    }
    void clearCalls() {
        ran.clear();
        dispatcher.contexts.clear();
    }
    // The window's state and the menus' own.
    void setState(const BrowserCommandState& commands, const MenuState& state = {}) {
        shared.setState(commands);
        menus->setState(state);
    }
    bool enabled(const QString& name) const { return menus->action(name)->isEnabled(); }
};

} // namespace

TEST(MenuController, EnabledStatesFollowTheWorkspace) {
    Fixture f;
    BrowserCommandState state;
    f.setState(state);
    for (const char* name :
         {"open", "duplicate", "showInfo", "rename", "moveToTrash", "closeTab", "closeTabFromTabMenu",
          "reopenClosedTab", "goBack", "goForward", "goUp", "undo", "redo", "pasteAsMove", "checkForUpdates"})
        EXPECT_FALSE(f.enabled(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(f.enabled(u"paste"_s));
    EXPECT_TRUE(f.enabled(u"newFolder"_s));

    state.selectionCount = 2;
    state.canCloseSelectedTab = true;
    state.canGoBack = true;
    state.hasTransferPayload = true;
    state.fileUndoActionName = u"コピー"_s;
    // The shared state alone: the menus' own items follow it too.
    f.shared.setState(state);
    EXPECT_TRUE(f.enabled(u"closeTabFromTabMenu"_s));
    EXPECT_TRUE(f.enabled(u"open"_s));
    EXPECT_TRUE(f.enabled(u"showInfo"_s));
    EXPECT_FALSE(f.enabled(u"rename"_s));
    EXPECT_TRUE(f.enabled(u"goBack"_s));
    EXPECT_TRUE(f.enabled(u"pasteAsMove"_s));
    EXPECT_EQ(f.menus->action(u"undo"_s)->text(), u"コピーを取り消す"_s);
    EXPECT_TRUE(f.enabled(u"undo"_s));

    // Busy: file-changing items off, paste stays; loading: navigation off.
    state.isBusy = true;
    state.isLoading = true;
    f.setState(state);
    for (const char* name :
         {"newFolder", "newFile", "duplicate", "moveToTrash", "pasteAsMove", "undo", "goBack"})
        EXPECT_FALSE(f.enabled(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(f.enabled(u"paste"_s));
    EXPECT_TRUE(f.enabled(u"open"_s));
}

TEST(MenuController, NumberedTabItemsOnlyWithSeveralTabs) {
    Fixture f;
    MenuState state;
    state.activePaneTabTitles = {u"a"_s};
    f.menus->setState(state);
    EXPECT_EQ(f.menus->action(u"selectTab1"_s), nullptr);
    EXPECT_EQ(f.menus->action(u"lastTab"_s), nullptr);
    bool hasLast = false;
    for (QAction* a : f.menus->actions())
        hasLast = hasLast || a->objectName() == u"lastTab"_s;
    EXPECT_FALSE(hasLast);

    for (int i = 0; i < 12; ++i)
        state.activePaneTabTitles.append(i == 1 ? u"/"_s : u"t%1"_s.arg(i));
    f.menus->setState(state);
    QStringList items;
    for (QAction* a : f.menus->menu(u"tabMenu"_s)->actions()) {
        if (a->objectName().startsWith(u"selectTab"_s) || a->objectName() == u"lastTab"_s)
            items.append(a->text() + u" "_s + a->shortcut().toString(QKeySequence::PortableText));
    }
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items.first(), u"1: a Ctrl+1"_s);
    EXPECT_EQ(items.at(2), u"3: / Ctrl+3"_s);
    EXPECT_EQ(items.last(), u"最後のタブ Ctrl+9"_s);
}

TEST(MenuController, ConfigurableKeysFollowTheSettings) {
    Fixture f;
    const auto key = [&](const char* name) {
        return f.menus->action(QString::fromLatin1(name))->shortcut().toString(QKeySequence::PortableText);
    };
    EXPECT_EQ(key("searchCurrentFolder"), u"Ctrl+F"_s);
    EXPECT_EQ(key("newFolder"), u"Ctrl+Shift+N"_s);
    EXPECT_EQ(key("rename"), u"Return"_s);
    EXPECT_EQ(key("goToFolder"), u"Ctrl+Shift+G"_s);
    EXPECT_EQ(key("showInfo"), u"Ctrl+I"_s);
    EXPECT_EQ(key("toggleHiddenFiles"), u"Ctrl+Shift+."_s);

    f.preferences.setShortcutChoice(ShortcutChoice::alternate, ShortcutAction::rename);
    f.preferences.setShortcutChoice(ShortcutChoice::alternate, ShortcutAction::search);
    f.preferences.setShortcutChoice(ShortcutChoice::disabled, ShortcutAction::hiddenFiles);
    EXPECT_EQ(key("rename"), u"F2"_s);
    EXPECT_EQ(key("searchCurrentFolder"), u"Ctrl+Alt+F"_s);
    EXPECT_EQ(key("toggleHiddenFiles"), QString());
    // The switch stays and runs its row without a key; its check follows the setting.
    f.menus->action(u"toggleHiddenFiles"_s)->trigger();
    EXPECT_EQ(f.calls(), QStringList{u"toggleHiddenFiles"_s});
    f.preferences.setShowsHiddenFiles(true);
    EXPECT_TRUE(f.menus->action(u"toggleHiddenFiles"_s)->isChecked());
    f.preferences.setShowsHiddenFiles(false);
    EXPECT_FALSE(f.menus->action(u"toggleHiddenFiles"_s)->isChecked());
}

// The command the pane's key monitor runs for a key, with everything it can do allowed (`list` is the
// pane's list); empty when it lets the key pass. The names are those of the menu items the monitor's
// actions stand for.
QString monitorCommand(ShortcutChoice rename, const QKeySequence& sequence, FileTableView& list) {
    KeyMonitorInputs inputs;
    inputs.isActive = true;
    inputs.renameShortcutChoice = rename;
    inputs.list = &list;
    QStringList ran;
    sorvandel::testing::RecordingDispatcher everything(ran, sorvandel::testing::everyBrowserCommand());
    everything.current.selectionCount = 1;
    everything.current.hasOtherPane = true;
    const QKeyCombination key = sequence[0];
    const KeyMonitorDecision decision =
        keyMonitorDecision(inputs, {}, everything, key.key(), key.keyboardModifiers());
    if (const auto* command = std::get_if<BrowserCommand>(&decision))
        return QString::fromUtf16(BrowserCommandTable::row(*command).name);
    if (const auto* step = std::get_if<KeyMonitorOwnStep>(&decision)) {
        switch (*step) {
        case KeyMonitorOwnStep::selectFieldText:
            return u"selectAll"_s;
        case KeyMonitorOwnStep::moveInList:
            return u"verticalNavigation"_s;
        }
    }
    return {};
}

// No key runs two different commands, across the menus and the window's key monitor, for every
// choice of the configurable keys. The monitor is asked about every key of the menus and about the
// keys it may take without a menu item.
TEST(MenuController, NoKeySequenceIsBoundTwice) {
    Fixture f;
    MenuState state;
    for (int i = 0; i < 10; ++i)
        state.activePaneTabTitles.append(u"t"_s);
    f.menus->setState(state);
    QList<QKeySequence> unmenuedKeys;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F2, Qt::Key_Tab, Qt::Key_Space,
                              Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right,
                              Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_A, Qt::Key_O}) {
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
              Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier,
              Qt::ControlModifier | Qt::AltModifier, Qt::KeyboardModifiers(Qt::AltModifier)})
            unmenuedKeys.append(QKeySequence(QKeyCombination(modifiers, key)));
    }
    const QList<ShortcutChoice> choices{ShortcutChoice::standard, ShortcutChoice::alternate,
                                        ShortcutChoice::disabled};
    for (ShortcutChoice choice : choices) {
        SCOPED_TRACE(int(choice));
        AppPreferences::ShortcutChoices all;
        for (ShortcutAction action :
             {ShortcutAction::search, ShortcutAction::newFolder, ShortcutAction::rename, ShortcutAction::path,
              ShortcutAction::info, ShortcutAction::hiddenFiles})
            all.insert(action, choice);
        f.preferences.setShortcutChoices(all);
        std::map<QString, QString> commandOf;
        auto bind = [&](const QKeySequence& sequence, const QString& command) {
            if (sequence.isEmpty() || command.isEmpty())
                return;
            const QString text = sequence.toString(QKeySequence::PortableText);
            const auto [it, inserted] = commandOf.emplace(text, command);
            EXPECT_TRUE(inserted || it->second == command)
                << text.toStdString() << " runs " << it->second.toStdString() << " and "
                << command.toStdString();
        };
        QList<QKeySequence> asked = unmenuedKeys;
        int bound = 0;
        for (QAction* action : f.menus->actions()) {
            for (const QKeySequence& sequence : action->shortcuts()) {
                bind(sequence,
                     action->objectName() == u"closeTabFromTabMenu"_s ? u"closeTab"_s : action->objectName());
                asked.append(sequence);
                ++bound;
            }
        }
        EXPECT_GT(bound, 25);
        int monitored = 0;
        FileTableView list;
        for (const QKeySequence& sequence : asked) {
            const QString command = monitorCommand(choice, sequence, list);
            bind(sequence, command);
            monitored += command.isEmpty() ? 0 : 1;
        }
        // Tab, Ctrl+A, the trash and open keys, back and forward, Up and Down at least.
        EXPECT_GE(monitored, 8);
    }
}

// The submenu opens at once with a waiting entry; the applications, found off the main thread, replace
// it; the answer to an earlier opening that arrives after a later one is dropped.
TEST(MenuController, TheOpenWithSubmenuFillsWhenItsApplicationsArrive) {
    Fixture f;
    BrowserCommandState state;
    state.selectionCount = 1;
    f.setState(state);
    QMenu* openWith = f.menus->menu(u"openWithMenu"_s);
    EXPECT_TRUE(openWith->menuAction()->isEnabled());
    const auto titles = [&] {
        QStringList shown;
        for (QAction* entry : openWith->actions())
            shown.append(entry->isEnabled() ? entry->text() : u"("_s + entry->text() + u")"_s);
        return shown;
    };
    Q_EMIT openWith->aboutToShow();
    // The selection's applications (no items of its own), for the menus.
    ASSERT_EQ(f.dispatcher.askedApplicationsFor, QList<QStringList>{QStringList{}});
    EXPECT_EQ(f.dispatcher.applicationsReceiver, f.menus.get());
    const auto first = f.dispatcher.answerApplications;
    EXPECT_EQ(titles(), QStringList{u"(読み込み中…)"_s});
    Q_EMIT openWith->aboutToShow();
    const auto second = f.dispatcher.answerApplications;
    const OpenWithApplication editor{u"/apps/e.desktop"_s, u"/apps/e.desktop"_s, u"エディタ"_s};
    second({editor});
    first({{u"/apps/old.desktop"_s, u"/apps/old.desktop"_s, u"古い"_s}});
    EXPECT_EQ(titles(), QStringList{u"エディタ"_s});
    openWith->actions().first()->trigger();
    EXPECT_EQ(f.calls(), QStringList{u"openWith /apps/e.desktop"_s});
    EXPECT_EQ(std::get<OpenWithApplication>(f.dispatcher.contexts.last().argument), editor);

    Q_EMIT openWith->aboutToShow();
    f.dispatcher.answerApplications({});
    EXPECT_EQ(titles(), QStringList{u"(対応するアプリケーションがありません)"_s});
    state.selectionCount = 0;
    f.setState(state);
    EXPECT_FALSE(openWith->menuAction()->isEnabled());
}

TEST(MenuController, TextFieldsComeFirstForTheEditingCommands) {
    Fixture f;
    auto* field = new QLineEdit(&f.window);
    f.window.setCentralWidget(field);
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    f.window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));

    BrowserCommandState state;
    state.fileUndoActionName = u"移動"_s;
    f.setState(state);
    // Nothing typed yet: the file history's name shows, and Ctrl+Z reaches the file undo.
    EXPECT_EQ(f.menus->action(u"undo"_s)->text(), u"移動を取り消す"_s);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.calls(), QStringList{u"undo"_s});

    QTest::keyClicks(field, u"abc"_s);
    // The menu looks at the field again as it opens.
    Q_EMIT f.menus->menu(u"editMenu"_s)->aboutToShow();
    EXPECT_EQ(f.menus->action(u"undo"_s)->text(), u"取り消す"_s);
    f.menus->action(u"undo"_s)->trigger();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(f.calls(), QStringList{u"undo"_s});

    // Paste goes into the field; paste as move never does.
    f.menus->action(u"paste"_s)->trigger();
    f.menus->action(u"copy"_s)->trigger();
    EXPECT_EQ(f.calls(), QStringList{u"undo"_s});
    state.hasTransferPayload = true;
    f.setState(state);
    f.menus->action(u"pasteAsMove"_s)->trigger();
    EXPECT_EQ(f.calls(), (QStringList{u"undo"_s, u"pasteAsMove"_s}));

    field->clearFocus();
    f.window.setFocus();
    f.menus->action(u"copy"_s)->trigger();
    EXPECT_EQ(f.calls().last(), u"copy"_s);
}

TEST(MenuController, Titles) {
    EXPECT_EQ(BrowserCommandActions::undoTitle(false, std::nullopt), u"取り消す"_s);
    EXPECT_EQ(BrowserCommandActions::undoTitle(true, u"名前変更"_s), u"取り消す"_s);
    EXPECT_EQ(BrowserCommandActions::redoTitle(false, u"名前変更"_s), u"名前変更をやり直す"_s);
    EXPECT_EQ(MenuController::numberedTabTitle(2, u"Documents"_s), u"2: Documents"_s);
}

// Every row of the command table has an item in the menus, except the toolbar's own commands; each item
// follows its row's enabled test and runs its row.
TEST(MenuController, CommandItemsFollowAndRunTheirRows) {
    Fixture f;
    MenuState state;
    state.activePaneTabTitles = {u"a"_s, u"b"_s};
    BrowserCommandState s;
    s.selectionCount = 1;
    s.hasSelectedDirectories = s.hasTransferPayload = s.canCloseSelectedTab = s.hasClosedTabs = true;
    s.canGoBack = s.canGoForward = s.canGoUp = true;
    s.fileUndoActionName = s.fileRedoActionName = u"移動"_s;
    f.setState(s, state);
    const QSet<BrowserCommand> toolbarOnly{BrowserCommand::goUpWithoutSelection,
                                           BrowserCommand::reload,
                                           BrowserCommand::emptyTrash,
                                           BrowserCommand::downloadCloudItems,
                                           BrowserCommand::createZIP,
                                           BrowserCommand::extractZIP,
                                           BrowserCommand::batchRename,
                                           BrowserCommand::editTags,
                                           BrowserCommand::detailedSearch,
                                           BrowserCommand::activityHistory,
                                           BrowserCommand::togglePreviewPane,
                                           BrowserCommand::showSinglePane,
                                           BrowserCommand::showSideBySidePanes,
                                           BrowserCommand::showStackedPanes,
                                           BrowserCommand::selectWorkspace,
                                           BrowserCommand::setViewMode};
    const std::map<QString, QString> arguments{
        {u"sortByName"_s, u"name"_s},     {u"sortByModificationDate"_s, u"modificationDate"_s},
        {u"sortBySize"_s, u"fileSize"_s}, {u"sortByKind"_s, u"kind"_s},
        {u"sortAscending"_s, u"true"_s},  {u"sortDescending"_s, u"false"_s},
        {u"selectTab1"_s, u"0"_s},        {u"selectTab2"_s, u"1"_s}};
    QSet<BrowserCommand> shown;
    for (const auto& [item, command] : f.menus->commandItems()) {
        const BrowserCommandRow& row = BrowserCommandTable::row(command);
        SCOPED_TRACE(item->objectName().toStdString());
        shown.insert(command);
        EXPECT_EQ(item->isEnabled(), row.isEnabled(s));
        // The open-with submenu's entries run the row with their application.
        if (command == BrowserCommand::openWith)
            continue;
        f.clearCalls();
        item->trigger();
        // The items of a row with an argument are titled by it (a sort key, a tab) and run the row with it.
        if (const auto argument = arguments.find(item->objectName()); argument != arguments.end()) {
            EXPECT_EQ(f.calls(), QStringList{QString::fromUtf16(row.name) + u' ' + argument->second});
            continue;
        }
        // The rest are the window's shared actions (but the tab menu's second close item, without a key).
        EXPECT_EQ(item == f.shared.action(command), item->objectName() != u"closeTabFromTabMenu"_s);
        // Undo and redo name the operation they take back or repeat.
        const QString title =
            command == BrowserCommand::undo   ? BrowserCommandActions::undoTitle(false, s.fileUndoActionName)
            : command == BrowserCommand::redo ? BrowserCommandActions::redoTitle(false, s.fileRedoActionName)
                                              : QString::fromUtf16(row.title);
        EXPECT_EQ(item->text(), title);
        EXPECT_EQ(f.calls(), QStringList{QString::fromUtf16(row.name)});
        // Run from the menu bar: the standard surface, no pane, no argument.
        EXPECT_EQ(f.dispatcher.contexts.last().surface, BrowserCommandSurface::standard);
        EXPECT_FALSE(f.dispatcher.contexts.last().pane);
    }
    // The rows of the item, column, chip and sidebar menus, of the sheets and of the pane's keys.
    const QSet<BrowserCommand> elsewhere{BrowserCommand::applySavedSearch,
                                         BrowserCommand::calculateSize,
                                         BrowserCommand::setLabelColor,
                                         BrowserCommand::setOneDriveColor,
                                         BrowserCommand::addToFavorites,
                                         BrowserCommand::freeUpSpace,
                                         BrowserCommand::share,
                                         BrowserCommand::openOnline,
                                         BrowserCommand::openFolderInNewTab,
                                         BrowserCommand::copyPath,
                                         BrowserCommand::selectAll,
                                         BrowserCommand::switchPane,
                                         BrowserCommand::closeQuickLook,
                                         BrowserCommand::togglePinTab,
                                         BrowserCommand::openTabInNewWindow,
                                         BrowserCommand::moveTabToOtherPane,
                                         BrowserCommand::closeOtherTabs,
                                         BrowserCommand::setDefaultListColumns,
                                         BrowserCommand::saveListColumnsForDirectory,
                                         BrowserCommand::resetListColumns,
                                         BrowserCommand::openFolderInNewWindow,
                                         BrowserCommand::connectNetworkShare,
                                         BrowserCommand::disconnectNetworkShare,
                                         BrowserCommand::forgetNetworkShare,
                                         BrowserCommand::openNetworkShareInNewTab,
                                         BrowserCommand::openNetworkShareInNewWindow,
                                         BrowserCommand::zoomIn,
                                         BrowserCommand::zoomOut};
    for (const BrowserCommandRow& row : BrowserCommandTable::rows())
        EXPECT_NE(shown.contains(row.command),
                  toolbarOnly.contains(row.command) || elsewhere.contains(row.command))
            << QString::fromUtf16(row.name).toStdString();

    // Busy and nothing selected: each item follows its row again.
    s = {};
    s.isBusy = true;
    f.setState(s, state);
    for (const auto& [item, command] : f.menus->commandItems())
        EXPECT_EQ(item->isEnabled(), BrowserCommandTable::isEnabled(command, s))
            << item->objectName().toStdString();
}

// A row that both the menu bar and a toolbar menu show is one action of the window: one enabled state
// over the state the window sets, one key that runs the row once (a second registration of the key
// would make it ambiguous and run nothing).
TEST(MenuController, TheMenuBarAndTheToolbarShareTheWindowsActions) {
    Fixture f;
    auto* toolbar = new BrowserToolbar(&f.shared);
    f.window.setCentralWidget(toolbar);
    ToolbarState shown;
    shown.items = {ToolbarAction::displayOptions, ToolbarAction::organize};
    toolbar->setState(shown);
    QMenu* display = f.window.findChild<QToolButton*>(u"displayOptionsMenu"_s)->menu();
    QAction* hidden = nullptr;
    for (QAction* item : display->actions()) {
        if (item->objectName() == u"toggleHiddenFiles"_s)
            hidden = item;
    }
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden, f.menus->action(u"toggleHiddenFiles"_s));
    EXPECT_EQ(hidden, f.shared.action(BrowserCommand::toggleHiddenFiles));
    // The toolbar's menus show no keys, the menu bar's do.
    EXPECT_FALSE(hidden->isShortcutVisibleInContextMenu());

    // Shown by the toolbar only, a shared item still follows the window's state.
    Q_EMIT toolbar->organizeMenu()->aboutToShow();
    QAction* zip = f.shared.action(BrowserCommand::createZIP);
    ASSERT_TRUE(toolbar->organizeMenu()->actions().contains(zip));
    BrowserCommandState state;
    state.selectionCount = 1;
    for (const bool busy : {false, true}) {
        state.isBusy = busy;
        f.setState(state);
        EXPECT_EQ(zip->isEnabled(), !busy);
        EXPECT_EQ(f.enabled(u"duplicate"_s), !busy);
    }

    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &f.window; }));
    f.clearCalls();
    QTest::keySequence(&f.window, hidden->shortcut());
    EXPECT_EQ(f.calls(), QStringList{u"toggleHiddenFiles"_s});
}
