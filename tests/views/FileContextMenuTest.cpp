/*
 * Builds real context menus from a prepared context and checks their entries, their enabled states
 * and what triggering them does, without showing a window. Most tests share one window object,
 * whose dispatcher records calls and command contexts instead of running anything. A test fills a
 * context, lets FileContextMenu::make turn it into a QMenu, then either flattens the menu to
 * strings or looks up actions by object name. The search for applications is answered by hand
 * through a callback kept in the dispatcher, so the tests decide when the answer arrives. The last
 * tests call the rules and the colour menu directly.
 */
#include "views/FileContextMenu.h"

#include "support/QtPrinters.h"
#include "support/RecordingDispatcher.h"
#include "support/RecordingViewRequests.h"

#include <QMenu>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

// Gives the entry a path under /d, the directory that context() sets as current, so
// item(u"a.txt"_s) has the url /d/a.txt. Only folders get a navigationURL, equal to their own url;
// for a file it keeps its default.
FileItem item(const QString& name, bool folder = false) {
    FileItem entry;
    entry.url = u"/d/"_s + name;
    entry.name = name;
    entry.isDirectory = folder;
    if (folder)
        entry.navigationURL = entry.url;
    return entry;
}

// The window of the menus: it offers every command, so the entries show the menu's own rules.
struct MenuWindow {
    // Must stay declared before the dispatcher: members are initialised in declaration order, and
    // the dispatcher is built from this list and writes its records into it.
    QStringList calls;
    sorvandel::testing::RecordingDispatcher dispatcher{calls, sorvandel::testing::everyBrowserCommand()};
};

MenuWindow& menuWindow() {
    // One instance lives until the process ends, so the dispatcher pointer handed to each context
    // outlives the menus made from it. Whatever one test records stays there for later tests of
    // the same process.
    static MenuWindow shared;
    return shared;
}

// The common starting point: a working dispatcher, quiet lookups and the directory /d. It is
// returned by value, so a test can change its own copy (pane, paste state, directory, dispatcher)
// without affecting another menu.
FileContextMenuContext context(const QList<FileItem>& items) {
    FileContextMenuContext result;
    result.dispatcher = &menuWindow().dispatcher;
    result.items = items;
    result.currentDirectory = u"/d"_s;
    result.lookups = sorvandel::testing::quietMenuLookups();
    result.commands.state.canShareByMail = true;
    return result;
}

// "title" for an enabled entry, "(title)" for a disabled one, "-" for a separator.
QStringList shown(const QMenu& menu) {
    QStringList entries;
    for (QAction* action : menu.actions()) {
        // Separators are actions too, so they must be sorted out before the text and enabled state
        // are read.
        if (action->isSeparator())
            entries.append(u"-"_s);
        else
            entries.append(action->isEnabled() ? action->text() : u"("_s + action->text() + u")"_s);
    }
    return entries;
}

// Looks only at the menu's own actions and does not descend into submenus. The result is null when
// no entry has that name; the trash test relies on this to see that an entry is missing, while the
// tests that dereference the result directly need the entry to exist.
QAction* find(const QMenu& menu, const QString& objectName) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == objectName)
            return action;
    }
    return nullptr;
}

} // namespace

// Compares whole lists, so a case fails on a changed text, order, separator or enabled state
// alike. An entry that cannot apply usually stays in place but disabled; a few, such as 圧縮, are
// left out altogether.
TEST(FileContextMenu, EntriesAndTheirEnabledStates) {
    // The upper-case extension checks that a zip file is recognised whatever the case of its
    // suffix.
    FileItem zip = item(u"a.ZIP"_s);
    FileItem oneDriveFolder = item(u"OneDrive"_s, true);
    // This flag changes the shape of the menu: the label entry gives way to the OneDrive colour
    // entry, and a section for keeping, freeing and sharing appears before the new-item entries.
    oneDriveFolder.isInOneDrive = true;
    struct Case {
        const char* what;
        QList<FileItem> items;
        bool canPaste;
        QStringList entries;
    };
    // The cases differ in few things at a time. With two files the entries for a new tab, folder
    // size and favourites are off, and one folder in the selection turns them on. Renaming is off
    // for none and for two items. The third case has no 圧縮 entry because of a.ZIP, not because of
    // the directory called Folder.zip; the rules test further down shows that a directory with
    // such a name can be compressed.
    const QList<Case> cases = {
        {"empty space",
         {},
         false,
         {u"(開く)"_s,
          u"(新規タブで開く)"_s,
          u"(新規ウィンドウで開く)"_s,
          u"(このアプリケーションで開く)"_s,
          u"(クイックルック)"_s,
          u"(情報を見る)"_s,
          u"(容量を計算する)"_s,
          u"(名前を変更...)"_s,
          u"(ラベル)"_s,
          u"-"_s,
          u"(コピー)"_s,
          u"(移動用にカット)"_s,
          u"(ペースト)"_s,
          u"-"_s,
          u"(ゴミ箱に入れる)"_s,
          u"-"_s,
          u"ファイルマネージャで表示"_s,
          u"ターミナルで開く"_s,
          u"(お気に入りに追加)"_s,
          u"-"_s,
          u"新規フォルダ..."_s,
          u"新規ファイル..."_s}},
        {"two files",
         {item(u"a.txt"_s), item(u"b.txt"_s)},
         true,
         {u"開く"_s,
          u"(新規タブで開く)"_s,
          u"(新規ウィンドウで開く)"_s,
          u"このアプリケーションで開く"_s,
          u"クイックルック"_s,
          u"情報を見る"_s,
          u"(容量を計算する)"_s,
          u"(名前を変更...)"_s,
          u"ラベル"_s,
          u"-"_s,
          u"コピー"_s,
          u"移動用にカット"_s,
          u"ペースト"_s,
          u"圧縮"_s,
          u"-"_s,
          u"ゴミ箱に入れる"_s,
          u"-"_s,
          u"ファイルマネージャで表示"_s,
          u"ターミナルで開く"_s,
          u"(お気に入りに追加)"_s,
          u"-"_s,
          u"新規フォルダ..."_s,
          u"新規ファイル..."_s}},
        {"one folder and a zip file",
         {item(u"Folder.zip"_s, true), zip},
         false,
         {u"開く"_s,
          u"新規タブで開く"_s,
          u"新規ウィンドウで開く"_s,
          u"このアプリケーションで開く"_s,
          u"クイックルック"_s,
          u"情報を見る"_s,
          u"容量を計算する"_s,
          u"(名前を変更...)"_s,
          u"ラベル"_s,
          u"-"_s,
          u"コピー"_s,
          u"移動用にカット"_s,
          u"(ペースト)"_s,
          u"-"_s,
          u"ゴミ箱に入れる"_s,
          u"-"_s,
          u"ファイルマネージャで表示"_s,
          u"ターミナルで開く"_s,
          u"お気に入りに追加"_s,
          u"-"_s,
          u"新規フォルダ..."_s,
          u"新規ファイル..."_s}},
        {"a OneDrive folder and a local file",
         {oneDriveFolder, item(u"local.txt"_s)},
         false,
         {u"開く"_s,
          u"新規タブで開く"_s,
          u"新規ウィンドウで開く"_s,
          u"このアプリケーションで開く"_s,
          u"クイックルック"_s,
          u"情報を見る"_s,
          u"容量を計算する"_s,
          u"(名前を変更...)"_s,
          u"(OneDriveのフォルダーの色)"_s,
          u"-"_s,
          u"コピー"_s,
          u"移動用にカット"_s,
          u"(ペースト)"_s,
          u"圧縮"_s,
          u"-"_s,
          u"ゴミ箱に入れる"_s,
          u"-"_s,
          u"ファイルマネージャで表示"_s,
          u"ターミナルで開く"_s,
          u"お気に入りに追加"_s,
          u"-"_s,
          u"(このデバイス上で常に保持する)"_s,
          u"空き領域を増やす"_s,
          u"共有…"_s,
          u"-"_s,
          u"新規フォルダ..."_s,
          u"新規ファイル..."_s}},
    };
    for (const Case& c : cases) {
        FileContextMenuContext menuContext = context(c.items);
        // Paste follows this flag rather than the selection: it is enabled for the two files,
        // where the flag is true, and disabled in the other cases.
        menuContext.commands.canPaste = c.canPaste;
        const std::unique_ptr<QMenu> menu = FileContextMenu::make(menuContext);
        EXPECT_EQ(shown(*menu), c.entries) << c.what;
    }
}

// Triggers entries as a click would and then compares the complete call log, so an additional,
// missing or reordered call fails the test.
TEST(FileContextMenu, EntriesRunTheirRowsThroughTheWindowsDispatcher) {
    QStringList& calls = menuWindow().calls;
    sorvandel::testing::RecordingDispatcher& dispatcher = menuWindow().dispatcher;
    FileContextMenuContext menuContext = context({item(u"a.txt"_s)});
    // Set to the secondary pane so that the check of the recorded contexts proves the pane was
    // carried from the menu's context into each command.
    menuContext.commands.pane = BrowserPaneID::secondary();
    const std::unique_ptr<QMenu> menu = FileContextMenu::make(menuContext);
    // Entries that say why they are off (the OneDrive colours) show it.
    EXPECT_TRUE(menu->toolTipsVisible());
    find(*menu, u"openAction"_s)->trigger();
    find(*menu, u"moveToTrashAction"_s)->trigger();
    QMenu* labels = find(*menu, u"labelAction"_s)->menu();
    // The size is asserted before indexing because the next lines reach up to index 6. Entry 0 has
    // no icon while entry 6 has one, and the position matches the colour value: triggering entry 6
    // must deliver FinderTagColor(6).
    ASSERT_EQ(labels->actions().size(), 8);
    EXPECT_TRUE(labels->actions()[0]->icon().isNull());
    EXPECT_FALSE(labels->actions()[6]->icon().isNull());
    labels->actions()[6]->trigger();
    QMenu* openWith = find(*menu, u"openWithAction"_s)->menu();
    // No submenu has been opened, yet a request is already waiting: making the menu starts the
    // search. That is also why the log below begins with an activation that belongs to no
    // triggered entry.
    ASSERT_TRUE(dispatcher.answerApplications);
    // Calling the stored callback plays the part of the finished search and fills the submenu
    // before the call returns, so its entries can be checked on the next line.
    dispatcher.answerApplications({{u"/apps/e.desktop"_s, u"/apps/e.desktop"_s, u"エディタ"_s}});
    ASSERT_EQ(openWith->actions().size(), 1);
    openWith->actions()[0]->trigger();
    // Each makes the menu's pane active first; the search for applications did too.
    EXPECT_EQ(calls, (QStringList{u"activate"_s, u"activate"_s, u"open"_s, u"activate"_s, u"moveToTrash"_s,
                                  u"activate"_s, u"setLabelColor"_s, u"activate"_s, u"openWith"_s}));
    // Takes the last request because the shared dispatcher may hold earlier ones from other menus.
    EXPECT_EQ(dispatcher.askedApplicationsFor.last(), QStringList{menuContext.items.first().url})
        << "the menu's own items";
    // Four commands ran, in the order open, trash, label, open with, so index 2 holds the colour
    // and index 3 the application. The search added an activation to the log but no command
    // context.
    ASSERT_EQ(dispatcher.contexts.size(), 4);
    for (const CommandContext& ran : dispatcher.contexts) {
        EXPECT_EQ(ran.pane, BrowserPaneID::secondary());
        EXPECT_EQ(ran.surface, BrowserCommandSurface::itemMenu);
    }
    // std::get throws if the argument holds another type, so these two lines check the kind of
    // argument as well as its value.
    EXPECT_EQ(std::get<FinderTagColor>(dispatcher.contexts[2].argument), FinderTagColor(6));
    EXPECT_EQ(std::get<OpenWithApplication>(dispatcher.contexts[3].argument).name, u"エディタ"_s);
}

// Keeps the selection at one plain file, for which these entries are otherwise enabled, so that
// only the set of offered commands can turn them off.
TEST(FileContextMenu, CommandsTheWindowDoesNotOfferAreDisabled) {
    FileContextMenuContext menuContext = context({item(u"a.txt"_s)});
    QStringList calls;
    // The list and this dispatcher are declared before the menus, so they are destroyed after them
    // and the pointer in the context stays valid while a menu exists.
    sorvandel::testing::RecordingDispatcher openOnly(calls, {BrowserCommand::open});
    menuContext.dispatcher = &openOnly;
    const std::unique_ptr<QMenu> menu = FileContextMenu::make(menuContext);
    EXPECT_TRUE(find(*menu, u"openAction"_s)->isEnabled());
    for (const QString& name : {u"copyAction"_s, u"moveToTrashAction"_s, u"newFolderAction"_s,
                                u"revealInFinderAction"_s, u"labelAction"_s, u"openWithAction"_s})
        EXPECT_FALSE(find(*menu, name)->isEnabled()) << name.toStdString();
    // Without a window nothing is.
    menuContext.dispatcher = nullptr;
    // A null dispatcher is an accepted input: the menu is still built with its open entry, which
    // is merely disabled.
    const std::unique_ptr<QMenu> alone = FileContextMenu::make(menuContext);
    EXPECT_FALSE(find(*alone, u"openAction"_s)->isEnabled());
}

// The applications are found off the main thread: the menu shows at once with a waiting entry, which
// the applications replace when they arrive; an answer for a menu already closed is dropped.
TEST(FileContextMenu, OpenWithShowsAtOnceAndFillsWhenTheApplicationsArrive) {
    sorvandel::testing::RecordingDispatcher& dispatcher = menuWindow().dispatcher;
    FileContextMenuContext menuContext = context({item(u"a.txt"_s)});
    const QList<OpenWithApplication> editor{{u"/apps/e.desktop"_s, u"/apps/e.desktop"_s, u"エディタ"_s}};
    std::unique_ptr<QMenu> menu = FileContextMenu::make(menuContext);
    QMenu* openWith = find(*menu, u"openWithAction"_s)->menu();
    ASSERT_TRUE(dispatcher.answerApplications);
    // The request names the submenu itself, the object the answer will fill, as its receiver.
    EXPECT_EQ(dispatcher.applicationsReceiver, openWith);
    EXPECT_EQ(shown(*openWith), QStringList{u"(読み込み中…)"_s});
    dispatcher.answerApplications(editor);
    EXPECT_EQ(shown(*openWith), QStringList{u"エディタ"_s});

    // The new menu is made before the assignment destroys the old one, so from here on the
    // dispatcher's callback belongs to the second request.
    menu = FileContextMenu::make(menuContext);
    // Copied out so that the answer can still be given after its menu is gone.
    const auto late = dispatcher.answerApplications;
    menu.reset();
    // There is no expectation to check here: the test passes if the late answer returns without
    // touching the destroyed submenu.
    late(editor);
}

TEST(FileContextMenu, OpenWithWithoutApplicationsSaysSo) {
    // With no items there is nothing to search for, so the submenu holds its single disabled
    // notice at once, without a waiting entry and without an answer from the dispatcher.
    const std::unique_ptr<QMenu> menu = FileContextMenu::make(context({}));
    QMenu* openWith = find(*menu, u"openWithAction"_s)->menu();
    ASSERT_EQ(openWith->actions().size(), 1);
    EXPECT_EQ(openWith->actions()[0]->text(), u"対応するアプリケーションがありません"_s);
    EXPECT_FALSE(openWith->actions()[0]->isEnabled());
}

// What is in a trash already cannot go there again: the item menu does not offer it, in the home trash or
// in this user's trash of another volume, nor on the trash folder's own background.
TEST(FileContextMenu, ItemsInATrashAreNotOfferedToTheTrash) {
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end. It has to be replaced before the menus are made, since it decides that the home trash
    // is /h/data/Trash.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/h/data");
    // Trash directories on other volumes carry the user's id in their path, so the real id of the
    // running process is needed. For id 1000 the cases become /mnt/v/.Trash-1000/files and
    // /mnt/v/.Trash/1000/files.
    const QString uid = QString::number(::geteuid());
    struct Case {
        QString itemPath; // empty: the menu of the folder's background
        QString folder;
        // Tells whether the entry is present, not whether it is enabled: on the background of /d
        // it is offered, although it is disabled there because nothing is selected.
        bool offered;
    };
    // Covers both sides of the path boundary. Anything below files is in the trash at any depth,
    // and the files directory itself counts too, but filesX merely begins with the same letters
    // and must still be offered the trash.
    const Case cases[] = {
        {u"/h/data/Trash/files/a.txt"_s, u"/h/data/Trash/files"_s, false},
        {u"/h/data/Trash/files/dir/b.txt"_s, u"/h/data/Trash/files/dir"_s, false},
        {u"/mnt/v/.Trash-"_s + uid + u"/files/a"_s, u"/mnt/v/.Trash-"_s + uid + u"/files"_s, false},
        {u"/mnt/v/.Trash/"_s + uid + u"/files/a"_s, u"/mnt/v/.Trash/"_s + uid + u"/files"_s, false},
        {{}, u"/h/data/Trash/files"_s, false},
        {u"/h/data/Trash/filesX/a"_s, u"/h/data/Trash/filesX"_s, true},
        {u"/mnt/v/.Trash-"_s + uid + u"/files"_s, u"/mnt/v/.Trash-"_s + uid, false},
        {u"/mnt/v/.Trash-"_s + uid + u"/filesX/a"_s, u"/mnt/v/.Trash-"_s + uid + u"/filesX"_s, true},
        {u"/d/a.txt"_s, u"/d"_s, true},
        {{}, u"/d"_s, true},
    };
    for (const Case& c : cases) {
        QList<FileItem> items;
        if (!c.itemPath.isEmpty()) {
            FileItem entry = item(u"x"_s);
            // Only the url is replaced and the name stays "x", so the outcome has to come from the
            // path.
            entry.url = c.itemPath;
            items.append(entry);
        }
        FileContextMenuContext menuContext = context(items);
        menuContext.currentDirectory = c.folder;
        const std::unique_ptr<QMenu> menu = FileContextMenu::make(menuContext);
        EXPECT_EQ(find(*menu, u"moveToTrashAction"_s) != nullptr, c.offered)
            << c.itemPath.toStdString() << " in " << c.folder.toStdString();
    }
    // A null value means the variable was not set before, which differs from being set to an empty
    // string, so it is removed rather than emptied. The checks above use EXPECT, which does not
    // leave the test on failure, so this restoring step is still reached.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

// Calls the rules directly with lookups given as lambdas. An empty selection fails all three of
// them, so none may pass merely because no item objects.
TEST(FileContextMenuRules, CompressKeepAndColourRules) {
    EXPECT_FALSE(FileContextMenuRules::canCompress({}));
    EXPECT_FALSE(
        FileContextMenuRules::canKeepOnDevice({}, [](const FileItem&) { return std::optional<bool>(); }));
    EXPECT_FALSE(
        FileContextMenuRules::canEditOneDriveColors({}, [](const QString&) { return std::nullopt; }));
    EXPECT_FALSE(FileContextMenuRules::canCompress({item(u"x.ZIP"_s)}));
    EXPECT_TRUE(FileContextMenuRules::canCompress({item(u"x.zip"_s, true), item(u"y.txt"_s)}));

    FileItem folder = item(u"f"_s, true);
    FileItem online = item(u"o.txt"_s);
    online.cloudState = CloudItemState::of(CloudItemState::Kind::notDownloaded);
    // A folder for which the lookup has no answer can be kept, while an answer of false rules it
    // out. Adding one file that is not downloaded makes the selection eligible again, even with
    // the same false answer.
    EXPECT_TRUE(FileContextMenuRules::canKeepOnDevice({folder},
                                                      [](const FileItem&) { return std::optional<bool>(); }));
    EXPECT_FALSE(FileContextMenuRules::canKeepOnDevice({folder},
                                                       [](const FileItem&) { return std::optional(false); }));
    EXPECT_TRUE(FileContextMenuRules::canKeepOnDevice({folder, online},
                                                      [](const FileItem&) { return std::optional(false); }));

    // A OneDrive folder whose metadata has both an editor URL and an account may have its colour
    // edited.
    folder.isInOneDrive = true;
    OneDriveFolderMetadata complete;
    complete.editorURL = QUrl(u"https://example.invalid/page"_s);
    complete.account = OneDriveAccountIdentity{};
    EXPECT_TRUE(
        FileContextMenuRules::canEditOneDriveColors({folder}, [&](const QString&) { return complete; }));
    // The metadata stays complete, so this flag alone must turn the result to false.
    folder.isOneDriveShortcutsFolder = true;
    EXPECT_FALSE(
        FileContextMenuRules::canEditOneDriveColors({folder}, [&](const QString&) { return complete; }));
}

// Checks the two reasons for a disabled menu through their tooltips, and how the present colours
// of the selection are marked.
TEST(OneDriveColorMenu, MarksSharedColoursAndExplainsWhyItIsDisabled) {
    FileItem red = item(u"r"_s, true);
    red.isInOneDrive = true;
    red.oneDriveFolderColor = OneDriveFolderColor::red;
    // Copied from the red folder, so the two differ only in path and colour.
    FileItem green = red;
    green.url = u"/d/g"_s;
    green.oneDriveFolderColor = OneDriveFolderColor::green;
    QObject owner;
    QAction* colours = OneDriveColorMenu::make({red, green}, false, {}, &owner, [](const QString&) {
        return std::optional<OneDriveFolderMetadata>();
    });
    EXPECT_EQ(colours->text(), u"OneDriveのフォルダーの色"_s);
    EXPECT_FALSE(colours->isEnabled());
    EXPECT_EQ(
        colours->toolTip(),
        u"読み取り専用です。色を変更するには、設定の「一般」でOneDriveへのサインインを有効にしてください。"_s);
    const QList<QAction*> entries = colours->menu()->actions();
    ASSERT_EQ(entries.size(), 16);
    EXPECT_EQ(entries[1]->text(), u"赤"_s);
    // The selection holds one red and one green folder, so both colours are marked as mixed and
    // red is not checked, because it does not apply to the whole selection. With the red folder
    // alone, further down, the same entry is checked.
    EXPECT_TRUE(entries[1]->property("mixed").toBool());
    EXPECT_TRUE(entries[3]->property("mixed").toBool());
    EXPECT_FALSE(entries[0]->property("mixed").toBool());
    EXPECT_FALSE(entries[1]->isChecked());

    // The second argument is now true, so the sign-in hint no longer applies; the lookup still
    // finds no metadata, and the tooltip gives the unconfirmed location as the reason instead.
    QAction* allowed = OneDriveColorMenu::make(
        {red}, true, {}, &owner, [](const QString&) { return std::optional<OneDriveFolderMetadata>(); });
    EXPECT_EQ(allowed->toolTip(), u"OneDrive上の場所が確認できるフォルダだけを選択してください。"_s);
    EXPECT_TRUE(allowed->menu()->actions()[1]->isChecked());
}

// The entries of window commands take their row's item-menu rule over the workspace's state, with the
// clicked items as the selection even when the workspace has selected something else (a column's menu).
// While the workspace is busy the menu still trashes, compresses and makes new items (each command's own
// guard decides then).
TEST(FileContextMenu, CommandEntriesFollowTheirRowsOverTheWorkspaceStateAndTheClickedItems) {
    struct Case {
        const char* what;
        QList<FileItem> items;
        bool busy;
        QStringList enabled;
        QStringList disabled;
    };
    const QList<Case> cases = {
        {"one file while idle",
         {item(u"a.txt"_s)},
         false,
         {u"openAction"_s, u"renameAction"_s, u"moveToTrashAction"_s, u"compressAction"_s,
          u"newFolderAction"_s},
         {u"openInNewTabAction"_s}},
        {"one file while busy",
         {item(u"a.txt"_s)},
         true,
         {u"openAction"_s, u"showInfoAction"_s, u"renameAction"_s, u"revealInFinderAction"_s,
          u"moveToTrashAction"_s, u"compressAction"_s, u"newFolderAction"_s, u"newFileAction"_s},
         {u"openInNewTabAction"_s}},
        {"two folders",
         {item(u"A"_s, true), item(u"B"_s, true)},
         false,
         {u"openInNewTabAction"_s, u"openInNewWindowAction"_s, u"moveToTrashAction"_s},
         {u"renameAction"_s}},
        {"empty space",
         {},
         false,
         {u"newFolderAction"_s, u"openInTerminalAction"_s},
         {u"openAction"_s, u"copyAction"_s, u"cutAction"_s, u"moveToTrashAction"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileContextMenuContext menuContext = context(c.items);
        // The workspace has selected three other items.
        menuContext.commands.state.selectionCount = 3;
        menuContext.commands.state.isBusy = c.busy;
        // Replaces the selection count with the number of clicked items and keeps the busy flag:
        // two folders give 2, empty space gives 0, and neither gives the 3 set above.
        const BrowserCommandState state = FileContextMenu::commandState(menuContext);
        EXPECT_EQ(state.selectionCount, c.items.size());
        EXPECT_EQ(state.isBusy, c.busy);
        const std::unique_ptr<QMenu> menu = FileContextMenu::make(menuContext);
        for (const QString& name : c.enabled)
            EXPECT_TRUE(find(*menu, name)->isEnabled()) << name.toStdString();
        for (const QString& name : c.disabled)
            EXPECT_FALSE(find(*menu, name)->isEnabled()) << name.toStdString();
        // The lists above name selected entries; this loop compares the remaining command entries
        // with the command table, using the same state and the item-menu surface, so the menu and
        // the table cannot drift apart.
        for (QAction* entry : menu->actions()) {
            const QVariant command = entry->property("browserCommand");
            // Entries without the property are not table commands. Copy, cut and paste are left
            // out of the comparison; paste, for one, follows a flag that is set outside this
            // state.
            if (!command.isValid() || entry->objectName() == u"copyAction"_s ||
                entry->objectName() == u"cutAction"_s || entry->objectName() == u"pasteAction"_s)
                continue;
            EXPECT_EQ(entry->isEnabled(),
                      BrowserCommandTable::isEnabled(BrowserCommand(command.toInt()), state,
                                                     BrowserCommandSurface::itemMenu))
                << entry->objectName().toStdString();
        }
    }
}
