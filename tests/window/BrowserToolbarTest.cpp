/*
 * Tests the toolbar from its rules up to its widgets. Pure functions decide the enables and the
 * order of the primary group; the widget tests then pass a ToolbarState to setState and read the
 * controls by object name. Commands run through shared actions over a recording dispatcher, so a
 * click leaves a name in a list and changes no workspace. The same state has to reach both the
 * shared actions and the toolbar, which the show helper takes care of. Menus are not popped up:
 * the tests emit aboutToShow themselves before reading the organise menu.
 */
#include "window/BrowserToolbar.h"
#include "platform/DefaultsStore.h"
#include "preferences/AppPreferences.h"

#include "support/QtPrinters.h"
#include "support/RecordingDispatcher.h"

#include <QLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Only the number of paths enters the state; the paths themselves merely make the calls readable.
// Going forward is not switched on, which a later test relies on.
ToolbarState idleAt(const QStringList& selection = {}) {
    ToolbarState state;
    state.commands.canGoBack = true;
    state.commands.canGoUp = true;
    state.commands.selectionCount = int(selection.size());
    return state;
}

struct EnableCase {
    const char* name;
    ToolbarState state;
    ToolbarEnables expected;
};

// Expected values are written as differences from a default ToolbarEnables, so a case names just
// the flags it turns on.
ToolbarEnables with(std::function<void(ToolbarEnables&)> change) {
    // The enables of an idle folder with no selection.
    ToolbarEnables enables;
    change(enables);
    return enables;
}

// Takes the state by value and returns the changed copy, so the caller's own state stays as it
// was.
ToolbarState changed(ToolbarState state, std::function<void(ToolbarState&)> change) {
    change(state);
    return state;
}

// The objectNames of the primary group's controls, in order.
QStringList primaryOrder(BrowserToolbar& toolbar) {
    QStringList names;
    QLayout* layout = toolbar.findChild<QWidget*>(u"toolbarPrimaryGroup"_s)->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // Each item of this layout must hold a widget: a spacer would give null here, and the next
        // line dereferences it.
        QWidget* control = layout->itemAt(i)->widget();
        QString name = control->objectName();
        // An unnamed container must hold at least one QToolButton, since value(0) on an empty list
        // gives null.
        if (name.isEmpty()) {
            // A row of two buttons: named by its first.
            name = control->findChildren<QToolButton*>().value(0)->objectName();
        }
        names.append(name);
    }
    return names;
}

// A window's dispatcher that records what it runs, and the window's shared actions over it.
struct WindowCommands {
    // The order of these members matters. The dispatcher is built over calls, the preferences over
    // defaults, and the shared actions over dispatcher and preferences, so each must come after
    // what it is given.
    QStringList calls;
    sorvandel::testing::RecordingDispatcher dispatcher{calls, sorvandel::testing::everyBrowserCommand()};
    // Keeps the preferences in memory, so the tests neither read nor change stored settings.
    InMemoryDefaultsStore defaults;
    AppPreferences preferences{defaults};
    BrowserCommandActions shared{dispatcher, preferences};
};

// The toolbar and the shared actions shown the same workspace state, as the window shows them.
void show(BrowserToolbar& toolbar, WindowCommands& commands, const ToolbarState& state) {
    // Updating just one of the two would leave the shared actions and the toolbar's own controls
    // describing different workspaces.
    commands.shared.setState(state.commands);
    toolbar.setState(state);
}

// The entry of a popup menu with that objectName (a shared action is no child of the menu).
QAction* entry(const QMenu* menu, const QString& name) {
    for (QAction* action : menu->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

} // namespace

// The command table decides for every item but the OneDrive colour submenu, which also needs the
// sign-in setting, folders whose colours can be edited and an idle workspace.
TEST(ToolbarRules, TheOneDriveColoursFollowTheSelectionTheSettingAndTheBusyWorkspace) {
    // The selection lies in OneDrive and its colours can be edited in all three cases built here,
    // so the sign-in setting and the busy flag are the only differences between them.
    const auto oneDriveFolder = [](bool signIn, bool busy) {
        return changed(idleAt({u"/d/One"_s}), [=](ToolbarState& s) {
            s.selectionInOneDrive = s.canEditOneDriveColors = true;
            s.usesOneDriveSignIn = signIn;
            s.commands.isBusy = busy;
        });
    };
    // Two flags are told apart: showsOneDriveColors is on for a OneDrive folder whatever the
    // setting, while oneDriveColors needs sign-in on and no work in progress. The busy case
    // differs from the one before it by isBusy alone.
    const EnableCase cases[] = {
        {"idle, nothing selected", idleAt(), with([](ToolbarEnables&) {})},
        {"a file outside OneDrive", idleAt({u"/d/a.txt"_s}), with([](ToolbarEnables&) {})},
        {"a OneDrive folder with sign-in off", oneDriveFolder(false, false),
         with([](ToolbarEnables& e) { e.showsOneDriveColors = true; })},
        {"a OneDrive folder with sign-in on", oneDriveFolder(true, false),
         with([](ToolbarEnables& e) { e.showsOneDriveColors = e.oneDriveColors = true; })},
        {"a OneDrive folder with sign-in on while busy", oneDriveFolder(true, true),
         with([](ToolbarEnables& e) { e.showsOneDriveColors = true; })},
    };
    // The whole struct is compared, so a flag that is switched on by mistake fails the case as
    // well.
    for (const EnableCase& c : cases)
        EXPECT_EQ(ToolbarRules::enables(c.state), c.expected) << c.name;
}

TEST(ToolbarRules, TheWorkspaceControlComesFirstAndOnce) {
    using A = ToolbarAction;
    // The workspace control is added if the stored items lack it. If they have it further back it
    // moves to the front without a second copy, and the others keep their order. An empty list
    // still gives that one control.
    EXPECT_EQ(ToolbarRules::primaryControls({A::trash}), (QList<A>{A::workspaces, A::trash}));
    EXPECT_EQ(ToolbarRules::primaryControls({A::trash, A::workspaces, A::organize}),
              (QList<A>{A::workspaces, A::trash, A::organize}));
    EXPECT_EQ(ToolbarRules::primaryControls({}), QList<A>{A::workspaces});
}

TEST(BrowserToolbarTest, ThePrimaryGroupFollowsTheStoredItemsAndTheTrashButtonItsFolder) {
    BrowserToolbar toolbar;
    ToolbarState state = idleAt();
    state.items = {ToolbarAction::trash};
    toolbar.setState(state);
    EXPECT_EQ(primaryOrder(toolbar), (QStringList{u"workspaceControl"_s, u"trashButton"_s}));

    // The workspaces item is stored second but is expected first. The trash button of the first
    // state must be gone, so a new list replaces the old controls and does not add to them.
    state.items = {ToolbarAction::paneLayout, ToolbarAction::workspaces, ToolbarAction::newFolder};
    toolbar.setState(state);
    EXPECT_EQ(primaryOrder(toolbar),
              (QStringList{u"workspaceControl"_s, u"paneLayoutMenu"_s, u"newFolderButton"_s}));

    auto* emptyTrash = toolbar.findChild<QToolButton*>(u"emptyTrashButton"_s);
    // The toolbar is not shown in this test, so isVisible would be false either way; isVisibleTo
    // looks at the button's own setting.
    EXPECT_FALSE(emptyTrash->isVisibleTo(&toolbar));
    state.commands.canEmptyTrash = true;
    toolbar.setState(state);
    EXPECT_TRUE(emptyTrash->isVisibleTo(&toolbar));
}

TEST(BrowserToolbarTest, ControlsCallTheirCommandsAndStayOffWithout) {
    // Two selected items, which is what the batch rename entry further down is expected to be
    // enabled for.
    ToolbarState state = idleAt({u"/d/a"_s, u"/d/b"_s});
    state.items = allCases<ToolbarAction>();
    {
        // Without a window's dispatcher every command button stays off, whatever the state says.
        BrowserToolbar alone;
        alone.setState(state);
        EXPECT_FALSE(alone.findChild<QToolButton*>(u"backButton"_s)->isEnabled());
        EXPECT_FALSE(alone.findChild<QToolButton*>(u"newFolderButton"_s)->isEnabled());
    }
    WindowCommands commands;
    QStringList& calls = commands.calls;
    sorvandel::testing::RecordingDispatcher& dispatcher = commands.dispatcher;
    BrowserToolbar toolbar(&commands.shared);
    state.items = allCases<ToolbarAction>();
    // The ids are made fresh on each run, so the check on the dispatched argument compares with
    // the variable and not with a literal.
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    const QString longName = u"とても長い名前のワークスペース：二〇二六年度の決算資料と監査対応"_s;
    state.workspaces = {{first, u"デフォルト"_s}, {second, u"仕事"_s}, {third, longName}};
    state.activeWorkspaceID = first;
    show(toolbar, commands, state);

    toolbar.findChild<QToolButton*>(u"backButton"_s)->click();
    // Nothing to go forward to.
    EXPECT_FALSE(toolbar.findChild<QToolButton*>(u"forwardButton"_s)->isEnabled());
    // One button for each workspace, in the order of state.workspaces; the checks below index them
    // on that basis.
    const QList<QToolButton*> segments = toolbar.findChildren<QToolButton*>(u"workspaceSegment"_s);
    ASSERT_EQ(segments.size(), 3);
    EXPECT_TRUE(segments[0]->isChecked());
    EXPECT_EQ(segments[1]->text(), u"仕事"_s);
    // A long name is shortened with "…", never cut off; the whole name is its tooltip and its name.
    EXPECT_TRUE(segments[2]->text().endsWith(u"…"_s)) << segments[2]->text().toStdString();
    // With the ellipsis chopped off, what is left must be a true beginning of the name. How many
    // characters fit is left open, as that depends on the font.
    EXPECT_TRUE(longName.startsWith(segments[2]->text().chopped(1)));
    EXPECT_EQ(segments[2]->toolTip(), longName);
    EXPECT_EQ(segments[2]->accessibleName(), longName);
    // The dispatcher records the request without changing the state, so activeWorkspaceID is still
    // the first. A checkable button would normally check itself on a click, and the next check
    // makes sure that this does not stick.
    segments[1]->click();
    // The model did not switch: the picker goes on showing the active workspace.
    EXPECT_TRUE(segments[0]->isChecked());
    const QMenu* layout = toolbar.findChild<QToolButton*>(u"paneLayoutMenu"_s)->menu();
    entry(layout, u"showStackedPanes"_s)->trigger();
    entry(layout, u"showSinglePane"_s)->trigger();

    QMenu* organize = toolbar.organizeMenu();
    ASSERT_NE(organize, nullptr);
    // Opening the menu would emit this signal. The test sends it by hand so that the entries are
    // brought up to date without a popup on the screen.
    Q_EMIT organize->aboutToShow();
    QStringList titles;
    // Separators have no text of their own, so they are written as "-" to make the grouping part
    // of the comparison.
    for (QAction* item : organize->actions())
        titles.append(item->isSeparator() ? u"-"_s : item->text());
    EXPECT_EQ(titles, (QStringList{u"名前の一括変更…"_s, u"タグを編集…"_s, u"iCloudからダウンロード"_s,
                                   u"-"_s, u"ZIPを作成"_s, u"ZIPを展開"_s, u"-"_s, u"詳細検索…"_s,
                                   u"履歴と保存済み検索…"_s, u"プレビューペイン"_s}));
    QAction* batch = entry(organize, u"batchRename"_s);
    EXPECT_TRUE(batch->isEnabled());
    batch->trigger();
    // The calls appear in the order of the clicks above. The disabled forward button was not
    // pressed and leaves no entry.
    EXPECT_EQ(calls, (QStringList{u"goBack"_s, u"selectWorkspace"_s, u"showStackedPanes"_s,
                                  u"showSinglePane"_s, u"batchRename"_s}));
    // Index 1 is the selectWorkspace call, and its argument must be the id of the clicked segment.
    // std::get throws if the argument holds another type, which also fails the test.
    EXPECT_EQ(std::get<QUuid>(dispatcher.contexts[1].argument), second);
    // The toolbar's own controls run under its rules; the menus' shared items as every other control.
    QList<BrowserCommandSurface> surfaces;
    for (const CommandContext& context : dispatcher.contexts)
        surfaces.append(context.surface);
    using S = BrowserCommandSurface;
    // The first two calls, back and the workspace choice, come from the toolbar's own buttons. The
    // other three were triggered through menu entries and carry the standard surface.
    EXPECT_EQ(surfaces, (QList<S>{S::toolbar, S::toolbar, S::standard, S::standard, S::standard}));
}

// The two controls that are no rows of the table ask the window through signals, with or without the
// window's commands.
TEST(BrowserToolbarTest, TheFileOperationsAndWorkspaceSettingsButtonsAskTheWindow) {
    // Built without shared actions. These two buttons must work all the same, while the command
    // buttons in the test above stay disabled in such a toolbar.
    BrowserToolbar toolbar;
    ToolbarState state = idleAt();
    state.items = {ToolbarAction::fileOperations};
    toolbar.setState(state);
    QSignalSpy operations(&toolbar, &BrowserToolbar::fileOperationsRequested);
    QSignalSpy settings(&toolbar, &BrowserToolbar::workspaceSettingsRequested);
    auto* list = toolbar.findChild<QToolButton*>(u"fileOperationManagerButton"_s);
    ASSERT_TRUE(list->isEnabled());
    list->click();
    EXPECT_EQ(operations.count(), 1);
    // Both counters are read after each click, so a button that emitted the other signal, or both
    // of them, would be noticed.
    EXPECT_EQ(settings.count(), 0);
    toolbar.findChild<QToolButton*>(u"workspaceSettingsButton"_s)->click();
    EXPECT_EQ(operations.count(), 1);
    EXPECT_EQ(settings.count(), 1);
}

// The picker is named for what it chooses, and each of its buttons for its own view.
TEST(BrowserToolbarTest, EachViewModeButtonNamesItsView) {
    BrowserToolbar toolbar;
    ToolbarState state = idleAt();
    state.items = {ToolbarAction::viewMode};
    toolbar.setState(state);
    EXPECT_EQ(toolbar.findChild<QWidget*>(u"viewModePicker"_s)->accessibleName(), u"表示形式"_s);
    const std::pair<QString, QString> buttons[] = {{u"viewModeList"_s, u"リスト表示"_s},
                                                   {u"viewModeIcons"_s, u"アイコン表示"_s},
                                                   {u"viewModeColumns"_s, u"カラム表示"_s}};
    for (const auto& [name, title] : buttons) {
        auto* button = toolbar.findChild<QToolButton*>(name);
        // Stops here if a button is missing, because the next lines dereference it.
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_EQ(button->accessibleName(), title);
        EXPECT_EQ(button->toolTip(), title);
    }
}

// The navigation buttons, new folder and file, the trash button and the organise menu's items are rows
// of the command table: each follows its row's enabled test and runs its row.
TEST(BrowserToolbarTest, CommandControlsFollowAndRunTheirRows) {
    WindowCommands commands;
    QStringList& ran = commands.calls;
    BrowserToolbar toolbar(&commands.shared);
    ToolbarState state = idleAt({u"/d/a.zip"_s});
    state.items = allCases<ToolbarAction>();
    // These flags, with the one ZIP selected, turn on rows that an idle folder leaves off, so that
    // more of the controls are really clicked in the first pass.
    state.commands.canEmptyTrash = state.commands.hasDownloadableCloudSelection = true;
    state.commands.selectionIsOneZIP = true;
    // Shows a state and checks each command control against the table. With triggers set, the
    // enabled controls are also run; without it, enabled states and button tooltips are compared
    // and nothing is clicked.
    const auto check = [&](const ToolbarState& shown, bool triggers) {
        show(toolbar, commands, shown);
        Q_EMIT toolbar.organizeMenu()->aboutToShow();
        const QList<std::pair<QObject*, BrowserCommand>> controls = toolbar.commandControls();
        QSet<BrowserCommand> found;
        for (const auto& [control, command] : controls) {
            SCOPED_TRACE(control->objectName().toStdString());
            found.insert(command);
            // The expected value is asked of the table for the same state, so the test does not
            // repeat the rules of the single commands. It fails when a control and its row
            // disagree.
            const bool enabled =
                BrowserCommandTable::isEnabled(command, shown.commands, BrowserCommandSurface::toolbar);
            // A control is either a tool button or a menu action. The two have no common click, so
            // each branch has its own way to run it.
            if (auto* button = qobject_cast<QToolButton*>(control)) {
                EXPECT_EQ(button->isEnabled(), enabled);
                EXPECT_EQ(button->toolTip(), QString::fromUtf16(BrowserCommandTable::row(command).title));
                if (triggers && enabled) {
                    // Cleared before each click so that the comparison holds exactly one call: a
                    // control that ran twice, or ran another row, would fail.
                    ran.clear();
                    button->click();
                    EXPECT_EQ(ran, QStringList{QString::fromUtf16(BrowserCommandTable::row(command).name)});
                }
            } else {
                auto* item = qobject_cast<QAction*>(control);
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(item->isEnabled(), enabled);
                if (triggers && enabled) {
                    ran.clear();
                    item->trigger();
                    EXPECT_EQ(ran, QStringList{QString::fromUtf16(BrowserCommandTable::row(command).name)});
                }
            }
        }
        using C = BrowserCommand;
        // Compared as a set, so order and repeated rows do not matter, but a control that is
        // dropped or newly added does. A new command control has to be entered here. The workspace
        // choice is not among these rows, although it runs a command.
        EXPECT_EQ(found, (QSet<C>{C::goBack,
                                  C::goForward,
                                  C::goUpWithoutSelection,
                                  C::reload,
                                  C::emptyTrash,
                                  C::newFolder,
                                  C::newFile,
                                  C::moveToTrash,
                                  C::batchRename,
                                  C::editTags,
                                  C::downloadCloudItems,
                                  C::createZIP,
                                  C::extractZIP,
                                  C::detailedSearch,
                                  C::activityHistory,
                                  C::togglePreviewPane,
                                  C::showSinglePane,
                                  C::showSideBySidePanes,
                                  C::showStackedPanes,
                                  C::toggleHiddenFiles}));
    };
    check(state, true);
    // The second pass starts from the same selection and flags, so busy and loading are the only
    // changes. It checks that controls which were enabled before follow their rows when the
    // workspace is occupied.
    state.commands.isBusy = true;
    state.commands.isLoading = true;
    check(state, false);
}
